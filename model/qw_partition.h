// Partitions: the start-and-size base shared by disk partitions (sectors)
// and memory partitions (MB), and the memory partitions of an SP: the write
// cache, the read cache and the RAID-3 memory.
//
// Every model class merges by a public compare-and-copy operator= that
// returns 1 when the object changed, and copies through its worker _assign,
// which ends by taking the source's time stamp and notifying the observers.
#pragma once

#include <string>

#include "foundation/qw_object.h"

class QW_Partition : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_Partition)
public:
    QW_Partition() = default;
    QW_Partition(unsigned int start, unsigned int size) : start_(start), size_(size) {}
    QW_Partition(const QW_Partition& other) = default;
    ~QW_Partition() override = default;

    unsigned int GetStart() const { return start_; }
    unsigned int GetSize() const { return size_; }

    // 0 when start and size are equal; otherwise _assign and 1.
    int operator=(const QW_Partition& other);
    void _assign(const QW_Partition& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    unsigned int start_ = 0;
    unsigned int size_ = 0;
};

class QW_MemoryPartition : public QW_Partition {
    QW_DECLARE_PERSISTENT(QW_MemoryPartition)
public:
    // Partition types.
    enum : int { kNone = 0, kWriteCache = 1, kReadCache = 2, kRaid3 = 3, kTrelk = 4, kExtended = 6 };

    QW_MemoryPartition() = default;
    QW_MemoryPartition(unsigned int start, unsigned int size, int type, const std::string& name, int bank,
                       int suffix);
    QW_MemoryPartition(const QW_MemoryPartition& other) = default;
    ~QW_MemoryPartition() override = default;

    int GetPartitionType() const { return type_; }
    std::string GetName() const { return name_; }
    int GetBank() const { return bank_; }
    int GetSuffix() const { return suffix_; }
    // A factory builds the partitions of the SP at the other end of its line
    // from the few values it knows of them, under a "Dummy" name; they stand
    // in only until that SP's own report.
    bool IsBuiltForPeer() const { return name_.compare(0, 5, "Dummy") == 0; }
    // True when other is such a stand-in and this partition was built by
    // its SP's own factory: the merge then keeps this one.
    bool KeepsOwnAgainst(const QW_MemoryPartition& other) const {
        return other.IsBuiltForPeer() && !name_.empty() && !IsBuiltForPeer();
    }

    // The prefix is ignored; a set suffix is traced, then replaced.
    virtual void InitializeLocation(int prefix, int suffix);
    // Places the partition in a bank; a set bank is traced, then replaced.
    virtual void InitializeParent(int bank);

    // Start and size merge first (copied and notified when they differ);
    // then a difference in type, name, bank or suffix, or a changed start or
    // size, copies everything again: 1. Otherwise 0. A stand-in built for
    // the peer never replaces what the SP's own factory built: 0.
    int operator=(const QW_MemoryPartition& other);
    void _assign(const QW_MemoryPartition& other);

    static int _memPartConvert(unsigned int value);     // 0..6, else 0
    static int _memBankConvert(unsigned int value);     // 0..6, else 0
    static int _partSuffixConvert(unsigned int value);  // 0..13, else 0

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int type_ = kNone;
    std::string name_;
    int bank_ = 0;
    int suffix_ = 0;
};

class QW_WriteCache : public QW_MemoryPartition {
    QW_DECLARE_PERSISTENT(QW_WriteCache)
public:
    QW_WriteCache() = default;
    // From an SP that reported its statistics: "WriteCache", valid.
    QW_WriteCache(unsigned int start, unsigned int size, int bank, int suffix, int pageSize, int mirrored,
                  unsigned int highWatermark, unsigned int lowWatermark, int totalPages, int peerTotalPages,
                  int unassignedPages, int dirtyPages, int pagesOwned, int highWatermarkFlushOn, int idleFlush,
                  int lowWatermarkFlushOff, int flushes, int blocksFlushed, int writeHitRatio, int cacheState);
    // Without statistics (the peer SP): "DummyCache", not valid.
    QW_WriteCache(unsigned int start, unsigned int size, int bank, int suffix, int pageSize, int mirrored,
                  unsigned int highWatermark, unsigned int lowWatermark, int cacheState);
    QW_WriteCache(const QW_WriteCache& other) = default;
    ~QW_WriteCache() override = default;

    int GetPageSize() const { return pageSize_; }
    int IsMirrored() const { return mirrored_; }
    unsigned int GetHighWatermark() const { return highWatermark_; }
    unsigned int GetLowWatermark() const { return lowWatermark_; }
    int GetTotalPages() const { return stats_[0]; }
    int GetPeerTotalPages() const { return stats_[1]; }
    int GetUnassignedPages() const { return stats_[2]; }
    int GetDirtyPages() const { return stats_[3]; }
    int GetPagesOwned() const { return stats_[4]; }
    int GetHighWatermarkFlushOn() const { return stats_[5]; }
    int GetIdleFlush() const { return stats_[6]; }
    int GetLowWatermarkFlushOff() const { return stats_[7]; }
    int GetWriteCacheFlushes() const { return stats_[8]; }
    int GetWriteCacheBlocksFlushed() const { return stats_[9]; }
    int GetWriteHitRatio() const { return stats_[10]; }
    int GetWriteCacheState() const { return cacheState_; }
    int IsStatisticsValid() const { return statisticsValid_; }

    // Settings a request carries to the array (the model changes only when
    // the next poll brings the array's answer).
    void SetPageSize(int pageSize) { pageSize_ = pageSize; }
    void SetMirrored(int mirrored) { mirrored_ = mirrored; }
    void SetHighWatermark(unsigned int percent) { highWatermark_ = percent; }
    void SetLowWatermark(unsigned int percent) { lowWatermark_ = percent; }

    // The statistics (and the valid flag) are compared and taken only from a
    // source whose statistics are valid.
    int operator=(const QW_WriteCache& other);
    void _assign(const QW_WriteCache& other);

    static int _pageSizeConvert(unsigned int value);    // 0..256, else 0
    static int _booleanConvert(unsigned int value);     // 0 or 1, else 0
    static int _cacheStateConvert(unsigned int value);  // 0..10, else 9

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

    static constexpr int kStatisticsCount = 11;

private:
    bool SettingsEqual(const QW_WriteCache& other) const;

    int pageSize_ = 0;
    int mirrored_ = 0;
    unsigned int highWatermark_ = 0;
    unsigned int lowWatermark_ = 0;
    int stats_[kStatisticsCount] = {};
    int cacheState_ = 9;
    int statisticsValid_ = 0;
};

class QW_ReadCache : public QW_MemoryPartition {
    QW_DECLARE_PERSISTENT(QW_ReadCache)
public:
    QW_ReadCache() = default;
    // "ReadCache", valid.
    QW_ReadCache(unsigned int start, unsigned int size, int bank, int suffix, int pageSize, int readHitRatio,
                 int cacheState);
    // Without statistics: "DummyCache", hit ratio 0, not valid.
    QW_ReadCache(unsigned int start, unsigned int size, int bank, int suffix, int pageSize, int cacheState);
    QW_ReadCache(const QW_ReadCache& other) = default;
    ~QW_ReadCache() override = default;

    int GetPageSize() const { return pageSize_; }
    int GetReadHitRatio() const { return readHitRatio_; }
    int GetReadCacheState() const { return cacheState_; }
    int IsStatisticsValid() const { return statisticsValid_; }

    // The hit ratio (and the valid flag) are compared and taken only from a
    // valid source.
    int operator=(const QW_ReadCache& other);
    void _assign(const QW_ReadCache& other);

    static int _pageSizeConvert(unsigned int value);    // 0..256, else 0
    static int _cacheStateConvert(unsigned int value);  // 0..10, else 9

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int pageSize_ = 0;
    int readHitRatio_ = 0;
    int cacheState_ = 9;
    int statisticsValid_ = 0;
};

class QW_R3Partition : public QW_MemoryPartition {
    QW_DECLARE_PERSISTENT(QW_R3Partition)
public:
    QW_R3Partition() = default;
    // "RAID3Partition", type 3.
    QW_R3Partition(unsigned int start, unsigned int size, int bank, int suffix);
    QW_R3Partition(const QW_R3Partition& other) = default;
    ~QW_R3Partition() override = default;

    // Plain assignment: copies (and notifies) whenever given another object.
    QW_R3Partition& operator=(const QW_R3Partition& other);
    // The merge: 1 when something changed.
    int UpdateR3Partition(const QW_R3Partition& other);
};
