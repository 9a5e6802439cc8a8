// The disk partitions: the piece of one disk that belongs to one LUN, and
// the media part of a disk, which lists the disk's partitions.
#pragma once

#include <memory>
#include <vector>

#include "model/qw_partition.h"

class QW_ERROR;

class QW_DiskPartition : public QW_Partition {
    QW_DECLARE_PERSISTENT(QW_DiskPartition)
public:
    QW_DiskPartition() = default;
    QW_DiskPartition(unsigned int start, unsigned int size, int prefix, int suffix, int lunNumber,
                     int servingLunNumber, int replacedPrefix, int replacedSuffix);
    QW_DiskPartition(const QW_DiskPartition& other) = default;
    ~QW_DiskPartition() override = default;

    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }
    int GetLUNNumber() const { return lunNumber_; }
    // Differs from the LUN number while a hot spare stands in for a disk of another LUN.
    int GetServingLUNNumber() const { return servingLunNumber_; }
    int GetReplacedPrefix() const { return replacedPrefix_; }
    int GetReplacedSuffix() const { return replacedSuffix_; }
    // 1 when this partition serves another LUN (a hot spare standing in for a
    // failed disk): gives that LUN's number and the replaced disk's location.
    int GetReplacement(int& servingLun, int& replacedPrefix, int& replacedSuffix) const {
        if (servingLunNumber_ == GetLUNNumber()) return 0;
        servingLun = servingLunNumber_;
        replacedPrefix = replacedPrefix_;
        replacedSuffix = replacedSuffix_;
        return 1;
    }

    void InitializeLocation(int prefix, int suffix);

    // Same location, LUN numbers and replaced location: the start-and-size
    // merge decides. Otherwise _assign and 1.
    int operator=(const QW_DiskPartition& other);
    void _assign(const QW_DiskPartition& other);

    // The comparison the partition lists use: start, size, location, LUN
    // number and serving LUN number (not the replaced location).
    bool ListEqual(const QW_DiskPartition& other) const;

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int prefix_ = 0;
    int suffix_ = 0;
    int lunNumber_ = 0;
    int servingLunNumber_ = 0;
    int replacedPrefix_ = 0;
    int replacedSuffix_ = 0;
};

// An ordered list of owned partitions (stable addresses), shared by the disk
// media and the LUN media.
class QW_DiskPartitionList {
public:
    QW_DiskPartitionList() = default;
    QW_DiskPartitionList(const QW_DiskPartitionList& other);
    QW_DiskPartitionList& operator=(const QW_DiskPartitionList& other);

    size_t Count() const { return items_.size(); }
    QW_DiskPartition& At(size_t i) const { return *items_[i]; }
    void Append(const QW_DiskPartition& partition) { items_.push_back(std::make_unique<QW_DiskPartition>(partition)); }
    void Clear() { items_.clear(); }
    // Same count and, position by position, QW_DiskPartition::ListEqual.
    bool Equal(const QW_DiskPartitionList& other) const;
    // Sum of the partitions' sizes.
    unsigned long long TotalSize() const;

    // Count, then each partition as an object record.
    void Save(platform::OutStream& out) const;
    // Reads a count and that many partitions, appending them; stops at the
    // first failure (a nil entry or an object of another class fails the stream).
    void RestoreAppend(platform::InStream& in);

private:
    std::vector<std::unique_ptr<QW_DiskPartition>> items_;
};

class QW_Media : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_Media)
public:
    QW_Media() = default;
    QW_Media(int prefix, int suffix) : prefix_(prefix), suffix_(suffix) {}
    QW_Media(const QW_Media& other);
    ~QW_Media() override = default;

    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }

    // Appends a copy when the media is located and the partition lies on it;
    // reasons 2 and 3 otherwise.
    virtual QW_ERROR AddPartition(const QW_DiskPartition& partition);
    int GetNumberOfPartitions() const { return static_cast<int>(partitions_.Count()); }
    // Throws QW_ERROR (reason 1) for an index out of range.
    QW_DiskPartition& GetPartition(unsigned int index) const;
    void ClearPartitions() { partitions_.Clear(); }
    unsigned long long GetTotalPartitionSize() const { return partitions_.TotalSize(); }

    void InitializeLocation(int prefix, int suffix);

    int operator=(const QW_Media& other);
    void _assign(const QW_Media& other);

    void saveGuts(platform::OutStream& out) const override;
    // Restored partitions are appended to those already held (traced).
    void restoreGuts(platform::InStream& in) override;

private:
    QW_DiskPartitionList partitions_;
    int prefix_ = 0;
    int suffix_ = 0;
};
