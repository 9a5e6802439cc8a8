// The four parts of a LUN, each located by the LUN number and each also sent
// on its own in poll replies: state (configuration and state), cache (cache
// and prefetch settings), performance (counters and histograms) and media
// (the disk partitions the LUN is bound on).
#pragma once

#include "foundation/qw_object.h"
#include "foundation/qw_time_stamp.h"
#include "model/qw_media.h"

class QW_LUNState : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_LUNState)
public:
    // RAID types (QW_RAIDXX_GLOBALS::GetRAIDTypeAsString).
    enum : int {
        kInvalid = 0,
        kRaid5 = 1,
        kDisk = 2,
        kRaid1 = 3,
        kRaid0 = 4,
        kRaid3 = 5,
        kHotSpare = 6,
        kRaid10 = 7,
        kUnbound = 255,
    };

    QW_LUNState() = default;
    QW_LUNState(int lunNumber, int raidType, int elementSize, int raid3MemorySize, int currentOwner,
                int defaultOwner, unsigned char rebuildTime, int autoTrespass, int autoAssign, int nMinusOneAndGo,
                unsigned char verifyTime, int lunState, int bcv, int own);
    QW_LUNState(const QW_LUNState& other) = default;
    ~QW_LUNState() override = default;

    int GetLunNumber() const { return lunNumber_; }
    int GetRAIDType() const { return raidType_; }
    int GetElementSize() const { return elementSize_; }
    int GetRAID3MemorySize() const { return raid3MemorySize_; }
    int GetCurrentOwner() const { return currentOwner_; }
    int GetDefaultOwner() const { return defaultOwner_; }
    unsigned char GetRebuildTime() const { return rebuildTime_; }
    int IsAutoTrespassEnabled() const { return autoTrespass_; }
    int IsAutoAssignEnabled() const { return autoAssign_; }
    int IsNMinusOneGoEnabled() const { return nMinusOneAndGo_; }
    unsigned char GetVerifyTime() const { return verifyTime_; }
    int GetLunState() const { return lunState_; }
    int GetBCV() const { return bcv_; }
    int GetOWN() const { return own_; }

    // The verify time and the BCV flag are taken only from a report of the
    // owning SP (OWN flag 1); the OWN flag, once set, stays set.
    int operator=(const QW_LUNState& other);
    void _assign(const QW_LUNState& other);

    static int RaidTypeConvert(unsigned int value);      // below 8 or 255 kept, else 0
    static int DeviceSuffixConvert(unsigned int value);  // below 14 kept, else 0
    static int _booleanConvert(unsigned int value);      // 0 or 1 kept, else 0
    static int LunStateConvert(unsigned int value);      // below 9 kept, else 0

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int lunNumber_ = 0;
    int raidType_ = 0;
    int elementSize_ = 0;
    int raid3MemorySize_ = 0;
    int currentOwner_ = 0;
    int defaultOwner_ = 0;
    unsigned char rebuildTime_ = 0;
    int autoTrespass_ = 0;
    int autoAssign_ = 0;
    int nMinusOneAndGo_ = 0;
    unsigned char verifyTime_ = 0;
    int lunState_ = 0;
    int bcv_ = 0;
    int own_ = 0;
};

class QW_LUNCache : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_LUNCache)
public:
    // The fields in stream order.
    enum Field : int {
        kLun,
        kReadCache,
        kWriteCache,
        kWriteAside,
        kIdleDelay,
        kIdleThreshold,
        kPrefetchType,
        kRetain,
        kPrefetchSize,
        kPrefetchMultiplier,
        kSegmentSize,
        kSegmentMultiplier,
        kMaxPrefetch,
        kPrefetchDisableSize,
        kPrefetchIdleCount,
        kFieldCount
    };
    // Prefetch types.
    enum : int { kPrefetchDisabled = 0, kPrefetchConstant = 1, kPrefetchVariable = 2, kPrefetchUnknown = 3 };

    QW_LUNCache() = default;
    QW_LUNCache(int lunNumber, int readCacheEnabled, int writeCacheEnabled, int writeAsideSize, int idleDelayTime,
                int idleThreshold, int prefetchType, int retainPrefetchData, int prefetchSize,
                int prefetchMultiplier, int segmentSize, int segmentMultiplier, int maxPrefetch,
                int prefetchDisableSize, int prefetchIdleCount);
    QW_LUNCache(const QW_LUNCache& other) = default;
    ~QW_LUNCache() override = default;

    int GetLunNumber() const { return v_[kLun]; }
    int IsReadCacheEnabled() const { return v_[kReadCache]; }
    int IsWriteCacheEnabled() const { return v_[kWriteCache]; }
    int GetWriteAsideSize() const { return v_[kWriteAside]; }
    int GetIdleDelayTime() const { return v_[kIdleDelay]; }
    int GetIdleThreshold() const { return v_[kIdleThreshold]; }
    int GetPrefetchType() const { return v_[kPrefetchType]; }
    int IsRetainingPrefetchData() const { return v_[kRetain]; }
    int GetPrefetchSize() const { return v_[kPrefetchSize]; }
    int GetPrefetchMultiplier() const { return v_[kPrefetchMultiplier]; }
    int GetSegmentSize() const { return v_[kSegmentSize]; }
    int GetSegmentMultiplier() const { return v_[kSegmentMultiplier]; }
    int GetMaxPrefetch() const { return v_[kMaxPrefetch]; }
    int GetPrefetchDisableSize() const { return v_[kPrefetchDisableSize]; }
    int GetPrefetchIdleCount() const { return v_[kPrefetchIdleCount]; }

    int operator=(const QW_LUNCache& other);
    void _assign(const QW_LUNCache& other);

    static int _booleanConvert(unsigned int value);      // 0 or 1 kept, else 0
    static int PrefetchTypeConvert(unsigned int value);  // below 4 kept, else 3

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int v_[kFieldCount] = {0, 0, 0, 0, 0, 0, kPrefetchUnknown, 0, 0, 0, 0, 0, 0, 0, 0};
};

class QW_LUNPerformance : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_LUNPerformance)
public:
    static constexpr int kBuckets = 10;

    // Counters 0, sample time 1 with 0 ms, not valid.
    QW_LUNPerformance();
    explicit QW_LUNPerformance(int lunNumber);
    // An unmeasured report of the bind or rebuild progress: sample time now, not valid.
    QW_LUNPerformance(int lunNumber, unsigned int percentRebuilt, unsigned int percentBound);
    // A measured report: valid.
    QW_LUNPerformance(int lunNumber, unsigned int hostReadRequests, unsigned int hostWriteRequests,
                      unsigned int hostBlocksRead, unsigned int hostBlocksWritten, unsigned int readCacheHits,
                      unsigned int readCacheMisses, unsigned int blocksPrefetched,
                      unsigned int unusedPrefetchedBlocks, unsigned int writeCacheHits, unsigned int forcedFlushes,
                      unsigned int readHitRatio, unsigned int writeHitRatio, unsigned int spare1,
                      unsigned int spare2, unsigned int stripeCrossings, const unsigned int (&readHistogram)[10],
                      unsigned int readOverflow, const unsigned int (&writeHistogram)[10],
                      unsigned int writeOverflow, unsigned int arrayTimeStamp, unsigned int percentRebuilt,
                      unsigned int percentBound, unsigned int spare3, const QW_TimeStamp& sampleTime);
    QW_LUNPerformance(const QW_LUNPerformance& other) = default;
    ~QW_LUNPerformance() override = default;

    // Fields 1 to 16 and 21 to 24 of the stream, in order.
    enum Counter : int {
        kLunNumber,
        kHostReadRequests,
        kHostWriteRequests,
        kHostBlocksRead,
        kHostBlocksWritten,
        kReadCacheHits,
        kReadCacheMisses,
        kBlocksPrefetched,
        kUnusedPrefetchedBlocks,
        kWriteCacheHits,
        kForcedFlushes,
        kReadHitRatio,
        kWriteHitRatio,
        kSpare1,
        kSpare2,
        kStripeCrossings,
        kArrayTimeStamp,
        kPercentRebuilt,
        kPercentBound,
        kSpare3,
        kCounterCount
    };

    int GetLunNumber() const { return static_cast<int>(c_[kLunNumber]); }
    unsigned int GetCounter(Counter c) const { return c_[c]; }
    unsigned int GetHostReadRequests() const { return c_[kHostReadRequests]; }
    unsigned int GetHostWriteRequests() const { return c_[kHostWriteRequests]; }
    unsigned int GetHostBlocksRead() const { return c_[kHostBlocksRead]; }
    unsigned int GetHostBlocksWritten() const { return c_[kHostBlocksWritten]; }
    unsigned int GetReadHitRatio() const { return c_[kReadHitRatio]; }
    unsigned int GetWriteHitRatio() const { return c_[kWriteHitRatio]; }
    unsigned int GetStripeBoundaryCrossings() const { return c_[kStripeCrossings]; }
    unsigned int GetPercentRebuilt() const { return c_[kPercentRebuilt]; }
    unsigned int GetPercentBound() const { return c_[kPercentBound]; }
    // Buckets 0..9; another bucket is traced and throws QW_ERROR (reason 1).
    unsigned int GetReadHistogram(int bucket) const;
    unsigned int GetReadHistogramOverflow() const { return readOverflow_; }
    unsigned int GetWriteHistogram(int bucket) const;
    unsigned int GetWriteHistogramOverflow() const { return writeOverflow_; }
    const QW_TimeStamp& GetSampleTime() const { return sampleTime_; }
    int IsValid() const { return valid_; }

    // A measured report is compared on its counters (not the histogram
    // buckets nor the sample time) and copied in full. From an unmeasured
    // report only the LUN number, percent rebuilt and percent bound are
    // compared and taken: it carries no counters.
    int operator=(const QW_LUNPerformance& other);
    void _assign(const QW_LUNPerformance& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    unsigned int c_[kCounterCount] = {};
    unsigned int readHistogram_[kBuckets] = {};
    unsigned int readOverflow_ = 0;
    unsigned int writeHistogram_[kBuckets] = {};
    unsigned int writeOverflow_ = 0;
    QW_TimeStamp sampleTime_;
    int valid_ = 0;
};

class QW_LUNMedia : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_LUNMedia)
public:
    QW_LUNMedia() = default;
    explicit QW_LUNMedia(int lunNumber) : lunNumber_(lunNumber) {}
    QW_LUNMedia(const QW_LUNMedia& other);
    ~QW_LUNMedia() override = default;

    int GetLunNumber() const { return lunNumber_; }
    // Appends a copy (of any LUN); returns the new count.
    int AddPartition(const QW_DiskPartition& partition);
    int GetNumberOfPartitions() const { return static_cast<int>(partitions_.Count()); }
    // Throws QW_ERROR (reason 1) for an index out of range.
    QW_DiskPartition& GetPartition(unsigned int index) const;
    void ClearPartitions() { partitions_.Clear(); }

    int operator=(const QW_LUNMedia& other);
    void _assign(const QW_LUNMedia& other);

    void saveGuts(platform::OutStream& out) const override;
    // Restored partitions are appended to those already held.
    void restoreGuts(platform::InStream& in) override;

private:
    int lunNumber_ = 0;
    QW_DiskPartitionList partitions_;
};
