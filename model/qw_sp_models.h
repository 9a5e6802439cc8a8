// The four SP models. Each owns its memory banks and partitions as members,
// lists them in the SP device's lists, and fills in the memory operations:
// how much memory the four user partitions share, the largest size each may
// take, and how a new size for one is made to fit by changing the others.
// All memory arithmetic is unsigned and saturates: a difference that would
// go below 0 is 0 and a sum that would pass the largest value stops there.
//
//   QW_V7SPDevice       DPE SP, one bank (type 6)
//   QW_V9SPDevice       DPE SP, three banks (types 1, 2, 3)
//   QW_PellinSPDevice   10/20/30-slot SP, one bank (type 4)
//   QW_7PellinSPDevice  7-slot SP, one bank and its PCMCIA card's bank
#pragma once

#include <vector>

#include "model/qw_memory_bank.h"
#include "model/qw_partition.h"
#include "model/qw_pcmcia.h"
#include "model/qw_sp_device.h"
#include "model/qw_vtrelk.h"

// The SP of a disk-processor enclosure: adds the fibre-loop state and the
// requests that change the loop.
class QW_SPDPEDevice : public QW_SPDevice {
public:
    QW_SPDPEDevice() = default;
    QW_SPDPEDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                   const QW_SkelmLoopState& loopState, const QW_EventLog& eventLog);
    QW_SPDPEDevice(const QW_SPDPEDevice& other) = default;
    ~QW_SPDPEDevice() override = 0;

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;
    // Faulted as a device, or when the loop reports FLF, SLF or CC.
    int IsFaulted() const override;
    // The loop-failure text when only the loop is faulted.
    std::string GetStateAsString() const override;
    void InitializeLocation(int prefix, int suffix) override;

    int IsDN() const { return loop_.GetDN(); }
    int IsFLF() const { return loop_.GetFLF(); }
    int IsSLF() const { return loop_.GetSLF(); }
    int GetInvertedPLE() const { return loop_.GetInvertedPLE(); }
    int IsDM() const { return loop_.GetDM(); }
    int IsLFE() const { return loop_.GetLFE(); }
    int IsCC() const { return loop_.GetCC(); }
    int IsLoopStateValid() const { return loop_.IsValid(); }
    int GetNumberOfCableConnections() const { return loop_.GetNumberOfEnclosures(); }
    const QW_SkelmLoopState& GetLoopState() const { return loop_; }
    // The i-th enclosure prefix on the loop; throws QW_ERROR (reason 1) beyond the list.
    int GetCableConnectionPrefix(unsigned int i) const;
    // The enclosure number 0..11 of that prefix (0, traced, for any other prefix).
    int GetCableConnectionPrefixAsInteger(unsigned int i) const;
    int UpdateLoopState(const QW_SkelmLoopState& polled);

    QW_ERROR SendLoopMD();
    QW_ERROR SendLoopMFB();
    QW_ERROR SetLoopPLE(int value);
    QW_ERROR SetLoopLFE(int value);
    QW_ERROR SetLoopDM(int value);

    // Loop state and SP device merged, neither stopping the other.
    int operator=(const QW_SPDPEDevice& other);
    void _assign(const QW_SPDPEDevice& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    QW_ERROR SendLoop(int md, int mfb, int invertedPle, int lfe, int dm);

    QW_SkelmLoopState loop_;
};

// The one-bank models (V7 and Pellin SPs): a bank holding the write cache,
// the RAID-3 memory, the read cache, the TRELK and the extended memory. The
// assignable memory is the four user partitions and the bank's free
// memory; a new size is fitted by the shortfall rule. Traits give the bank
// type a default bank takes and the texts of the rule's traces.
template <class Base, class Traits>
class QW_OneBankSP : public Base {
public:
    unsigned int GetAssignableMemory() const override;
    int ChangeReadCacheValue(unsigned int value, unsigned int* write, unsigned int* raid3,
                             unsigned int* extended) override;
    int ChangeWriteCacheValue(unsigned int value, unsigned int* read, unsigned int* raid3,
                              unsigned int* extended) override;
    int ChangeRAID3Value(unsigned int value, unsigned int* read, unsigned int* write, unsigned int* extended) override;
    int ChangeExtendedMemoryValue(unsigned int value, unsigned int* read, unsigned int* write,
                                  unsigned int* raid3) override;

    QW_MemoryBank* GetBank() { return &bank_; }
    QW_MemoryPartition* GetTrelkPartition() { return &trelk_; }

    // The shortfall rule: value fits when the bank's assignable memory holds
    // it; what it needs beyond the free memory is taken from first, then
    // second, then third. 1 when it fits (the sizes given changed to make
    // room), 0 when it does not (a trace; first and second may be left 0).
    int _adjustMemoryPartitions(unsigned int value, unsigned int* first, unsigned int* second,
                                unsigned int* third) const;

protected:
    QW_OneBankSP() { _registerPartitions(); }
    // The members, then the arguments of the base's constructor.
    template <class... BaseArgs>
    QW_OneBankSP(const QW_MemoryBank& bank, const QW_WriteCache& writeCache, const QW_ReadCache& readCache,
                 const QW_R3Partition& raid3, const QW_MemoryPartition& trelk, const QW_MemoryPartition& extended,
                 const BaseArgs&... baseArgs)
        : Base(baseArgs...),
          bank_(bank),
          writeCache_(writeCache),
          readCache_(readCache),
          raid3_(raid3),
          trelk_(trelk),
          extended_(extended) {
        _registerPartitions();
    }
    QW_OneBankSP(const QW_OneBankSP& other)
        : Base(other),
          bank_(other.bank_),
          writeCache_(other.writeCache_),
          readCache_(other.readCache_),
          raid3_(other.raid3_),
          trelk_(other.trelk_),
          extended_(other.extended_) {
        _registerPartitions();
    }
    ~QW_OneBankSP() override = default;

    // The members' merges in member order, none stopping the others; 1 when any changed.
    int _mergeMembers(const QW_OneBankSP& other);
    // The members' copy assignments in member order.
    void _assignMembers(const QW_OneBankSP& other);

private:
    void _registerPartitions();

    QW_MemoryBank bank_;
    QW_WriteCache writeCache_;
    QW_ReadCache readCache_;
    QW_R3Partition raid3_;
    QW_MemoryPartition trelk_;
    QW_MemoryPartition extended_;
};

struct QW_V7Traits {
    static constexpr int kBankType = 6;
    static constexpr const char* kAdjustTrace = "QW_V7SPDevice::_adjustMemoryPartitions() %d %d";
    static constexpr const char* kWriteTrace = "QW_V7DPEDevice::ChangeWriteCacheValue() %d";
    static constexpr const char* kRaid3Trace = "QW_V7DPEDevice::ChangeRAID3Value() %d";
};

struct QW_PellinTraits {
    static constexpr int kBankType = 4;
    static constexpr const char* kAdjustTrace = "QW_PellinSPDevice::_adjustMemoryPartitions() %d %d";
    static constexpr const char* kWriteTrace = "QW_PellinDPEDevice::ChangeWriteCacheValue() %d";
    static constexpr const char* kRaid3Trace = "QW_PellinDPEDevice::ChangeRAID3Value() %d";
};

class QW_V7SPDevice : public QW_OneBankSP<QW_SPDPEDevice, QW_V7Traits> {
    QW_DECLARE_PERSISTENT(QW_V7SPDevice)
public:
    QW_V7SPDevice() = default;
    QW_V7SPDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                  const QW_MemoryBank& bank, const QW_WriteCache& writeCache, const QW_ReadCache& readCache,
                  const QW_R3Partition& raid3, const QW_MemoryPartition& trelk, const QW_MemoryPartition& extended,
                  const QW_SkelmLoopState& loopState, const QW_EventLog& eventLog);
    QW_V7SPDevice(const QW_V7SPDevice& other) = default;
    ~QW_V7SPDevice() override = default;

    int operator=(const QW_V7SPDevice& other);
    void _assign(const QW_V7SPDevice& other);
};

class QW_V9SPDevice : public QW_SPDPEDevice {
    QW_DECLARE_PERSISTENT(QW_V9SPDevice)
public:
    QW_V9SPDevice();
    QW_V9SPDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                  const QW_MemoryBank& bankA, const QW_MemoryBank& bankB, const QW_MemoryBank& bankC,
                  const QW_WriteCache& writeCache, const QW_ReadCache& readCache, const QW_R3Partition& raid3First,
                  const QW_R3Partition& raid3Second, const QW_MemoryPartition& trelk,
                  const QW_MemoryPartition& extended, const QW_SkelmLoopState& loopState,
                  const QW_EventLog& eventLog);
    QW_V9SPDevice(const QW_V9SPDevice& other);
    ~QW_V9SPDevice() override;

    // Also gives the three banks their types 1, 2 and 3.
    void InitializeLocation(int prefix, int suffix) override;

    unsigned int GetAssignableMemory() const override;
    unsigned int GetMaxReadCacheValue(int bothSPs) const override;
    unsigned int GetMaxWriteCacheValue(int bothSPs) const override;
    unsigned int GetMaxRAID3Value(int bothSPs) const override;
    unsigned int GetMaxExtendedMemoryValue(int bothSPs) const override;
    int ChangeReadCacheValue(unsigned int value, unsigned int* write, unsigned int* raid3,
                             unsigned int* extended) override;
    int ChangeWriteCacheValue(unsigned int value, unsigned int* read, unsigned int* raid3,
                              unsigned int* extended) override;
    int ChangeRAID3Value(unsigned int value, unsigned int* read, unsigned int* write, unsigned int* extended) override;
    int ChangeExtendedMemoryValue(unsigned int value, unsigned int* read, unsigned int* write,
                                  unsigned int* raid3) override;

    QW_MemoryBank* GetBankA() { return &bankA_; }
    QW_MemoryBank* GetBankB() { return &bankB_; }
    QW_MemoryBank* GetBankC() { return &bankC_; }

    int operator=(const QW_V9SPDevice& other);
    void _assign(const QW_V9SPDevice& other);

private:
    void _registerPartitions();
    // RAID-3 + write + free size of bank A; RAID-3 + read + free size of bank B.
    unsigned int BankASum() const;
    unsigned int BankBSum() const;

    QW_MemoryBank bankA_;
    QW_MemoryBank bankB_;
    QW_MemoryBank bankC_;
    QW_WriteCache writeCache_;
    QW_ReadCache readCache_;
    QW_R3Partition raid3First_;
    QW_R3Partition raid3Second_;
    QW_MemoryPartition trelk_;
    QW_MemoryPartition extended_;
};

class QW_PellinSPDevice : public QW_OneBankSP<QW_SPDevice, QW_PellinTraits> {
    QW_DECLARE_PERSISTENT(QW_PellinSPDevice)
public:
    QW_PellinSPDevice() = default;
    QW_PellinSPDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                      const QW_MemoryBank& bank, const QW_WriteCache& writeCache, const QW_ReadCache& readCache,
                      const QW_R3Partition& raid3, const QW_MemoryPartition& trelk,
                      const QW_MemoryPartition& extended, const QW_EventLog& eventLog);
    QW_PellinSPDevice(const QW_PellinSPDevice& other) = default;
    ~QW_PellinSPDevice() override = default;

    int operator=(const QW_PellinSPDevice& other);
    void _assign(const QW_PellinSPDevice& other);
};

class QW_7PellinSPDevice : public QW_SPDevice {
    QW_DECLARE_PERSISTENT(QW_7PellinSPDevice)
public:
    QW_7PellinSPDevice();
    QW_7PellinSPDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                       const QW_MemoryBank& bank, const QW_PCMCIA& card, const QW_WriteCache& writeCache,
                       const QW_ReadCache& readCache, const QW_R3Partition& raid3, const QW_MemoryPartition& extra,
                       const QW_MemoryPartition& extended, const QW_EventLog& eventLog);
    QW_7PellinSPDevice(const QW_7PellinSPDevice& other);
    ~QW_7PellinSPDevice() override;

    // Faulted as a device, or when its card is.
    int IsFaulted() const override;

    unsigned int GetAssignableMemory() const override;
    int ChangeReadCacheValue(unsigned int value, unsigned int* write, unsigned int* raid3,
                             unsigned int* extended) override;
    int ChangeWriteCacheValue(unsigned int value, unsigned int* read, unsigned int* raid3,
                              unsigned int* extended) override;
    int ChangeRAID3Value(unsigned int value, unsigned int* read, unsigned int* write, unsigned int* extended) override;
    int ChangeExtendedMemoryValue(unsigned int value, unsigned int* read, unsigned int* write,
                                  unsigned int* raid3) override;

    QW_PCMCIA* GetPCMCIA() { return &card_; }
    const QW_PCMCIA* GetPCMCIA() const { return &card_; }
    QW_MemoryBank* GetBank() { return &bank_; }
    QW_MemoryPartition* GetExtraPartition() { return &extra_; }

    int operator=(const QW_7PellinSPDevice& other);
    void _assign(const QW_7PellinSPDevice& other);

    // The SP device layout, then the extra partition.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    void _registerPartitions();
    // All assignable memory is given out: R = m - v - P - Q, taken from R,
    // then Q, then P as v grows.
    int Squeeze(unsigned int value, unsigned int* remainder, unsigned int* keptFirst, unsigned int* keptSecond,
                const char* trace) const;

    QW_MemoryBank bank_;
    QW_PCMCIA card_;
    QW_WriteCache writeCache_;
    QW_ReadCache readCache_;
    QW_R3Partition raid3_;
    QW_MemoryPartition extra_;
    QW_MemoryPartition extended_;
};
