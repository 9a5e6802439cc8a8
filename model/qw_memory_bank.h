// An SP memory bank: its persistent state (kind, name, sizes, SP) and the
// memory partitions its SP model placed in it. The partitions belong to the
// SP model; the bank only points at them, and they never travel with it.
#pragma once

#include <string>
#include <vector>

#include "foundation/qw_object.h"

class QW_MemoryPartition;

class QW_BankState : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_BankState)
public:
    // Bank types (QW_RAIDXX_GLOBALS::GetMemoryBankAsString gives their names).
    enum : int {
        kInvalid = 0,
        kFrontEnd = 1,
        kBackEnd = 2,
        kControlRam = 3,
        kScsi = 4,
        kPcmcia = 5,
        kSingle = 6,
    };

    QW_BankState();
    // The name is that of the type.
    QW_BankState(int type, int totalSize, int freeSize, int flag, int suffix);
    QW_BankState(const QW_BankState& other) = default;
    ~QW_BankState() override = default;

    int GetType() const { return type_; }
    std::string GetName() const { return name_; }
    int GetTotalSize() const { return totalSize_; }
    int GetFreeSize() const { return freeSize_; }
    int GetFlag() const { return flag_; }
    int GetSuffix() const { return suffix_; }

    // The prefix is ignored; a set suffix is traced, then replaced.
    void InitializeLocation(int prefix, int suffix);
    // A set type is traced, then replaced; the name stays.
    virtual void InitializeType(int type);

    int operator=(const QW_BankState& other);
    void _assign(const QW_BankState& other);

    static int _memBankConvert(unsigned int value);  // 0..6, else 0
    static int _booleanConvert(unsigned int value);  // 0 or 1, else 0

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int type_ = kInvalid;
    std::string name_;
    int totalSize_ = 0;
    int freeSize_ = 0;
    int flag_ = 0;
    int suffix_ = 0;
};

class QW_MemoryBank : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_MemoryBank)
public:
    QW_MemoryBank() = default;
    QW_MemoryBank(int type, int totalSize, int freeSize, int flag, int suffix);
    // Copies the bank state; the partition list starts empty.
    QW_MemoryBank(const QW_MemoryBank& other);
    // Empties the partition list without deleting the partitions.
    ~QW_MemoryBank() override;

    int GetBankType() const { return state_.GetType(); }
    std::string GetBankName() const { return state_.GetName(); }
    int GetTotalSize() const { return state_.GetTotalSize(); }
    int GetFreeSize() const { return state_.GetFreeSize(); }
    int GetFlag() const { return state_.GetFlag(); }
    int GetSuffix() const { return state_.GetSuffix(); }
    const QW_BankState& GetBankState() const { return state_; }

    virtual void InitializeLocation(int prefix, int suffix);
    // Sets the type and places every listed partition that has no bank yet in it.
    virtual void InitializeType(int type);

    // Appends a partition (not owned) and returns the new count. A null
    // partition is refused (traced) and the count is returned unchanged.
    int AddPartition(QW_MemoryPartition* partition);
    int GetNumberOfPartitions() const { return static_cast<int>(partitions_.size()); }
    // Throws QW_ERROR (reason 1) for an index out of range.
    QW_MemoryPartition* GetPartitionAt(unsigned int index) const;
    void _clearPartitions() { partitions_.clear(); }

    // Assignment: the bank state by its copy worker, then the time stamp and
    // the bank's observers; the partition list is not touched.
    QW_MemoryBank& operator=(const QW_MemoryBank& other);
    // The merge: 1 when the bank state changed.
    int UpdateMemoryBank(const QW_MemoryBank& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    QW_BankState state_;
    std::vector<QW_MemoryPartition*> partitions_;  // not owned
};
