// QW_LUN: one LUN of an SP subsystem, held as its four parts as the array
// reports them (performance, cache, state and media), a display name and a
// pointer to the subsystem that holds it. Every setter checks the new value,
// changes a copy of the LUN and hands the copy to the subsystem, which sends
// it to the array; the LUN itself keeps its values until the next poll.
#pragma once

#include <string>
#include <vector>

#include "foundation/qw_object.h"
#include "model/qw_lun_parts.h"

class QW_DiskDevice;
class QW_DiskPartition;
class QW_ERROR;
class QW_ObjectObserver;
class QW_SPSubsystemLink;

class QW_LUN : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_LUN)

public:
    QW_LUN() = default;
    QW_LUN(const QW_LUNPerformance& performance, const QW_LUNCache& cache, const QW_LUNState& state,
           const QW_LUNMedia& media);
    // The parts, the name and the subsystem pointer.
    QW_LUN(const QW_LUN& other) = default;
    ~QW_LUN() override = default;

    // The merge of a polled LUN: the four parts; 1 when any changed. The
    // name and the subsystem pointer are left alone.
    int operator=(const QW_LUN& other);
    // Copy worker: the parts (each notifying its own observers), the name,
    // then the time stamp (the LUN's observers notified).
    void _assign(const QW_LUN& other);
    // Merges of one polled part; 1 when it changed.
    int UpdateLUN(const QW_LUNPerformance& polled);
    int UpdateLUN(const QW_LUNState& polled);
    int UpdateLUN(const QW_LUNCache& polled);
    int UpdateLUN(const QW_LUNMedia& polled);

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;

    // 1 when both LUNs have the same number, RAID type and disks in the same order.
    int IsSameBinding(const QW_LUN& other) const;

    void SetSubsysBackPtr(QW_SPSubsystemLink* subsystem) { subsystem_ = subsystem; }
    QW_SPSubsystemLink* GetSubsysBackPtr() const { return subsystem_; }
    // Sets the display name and notifies the LUN's observers.
    void SetName(const std::string& name);
    std::string GetName() const { return name_; }

    QW_Object* RegisterPerformanceObserver(QW_ObjectObserver* o) { return performance_.RegisterObserver(o); }
    QW_ObjectObserver* DeregisterPerformanceObserver(QW_ObjectObserver* o) { return performance_.DeregisterObserver(o); }
    QW_Object* RegisterStateObserver(QW_ObjectObserver* o) { return state_.RegisterObserver(o); }
    QW_ObjectObserver* DeregisterStateObserver(QW_ObjectObserver* o) { return state_.DeregisterObserver(o); }
    QW_Object* RegisterMediaObserver(QW_ObjectObserver* o) { return media_.RegisterObserver(o); }
    QW_ObjectObserver* DeregisterMediaObserver(QW_ObjectObserver* o) { return media_.DeregisterObserver(o); }
    QW_Object* RegisterCacheObserver(QW_ObjectObserver* o) { return cache_.RegisterObserver(o); }
    QW_ObjectObserver* DeregisterCacheObserver(QW_ObjectObserver* o) { return cache_.DeregisterObserver(o); }

    const QW_LUNPerformance& GetPerformancePart() const { return performance_; }
    const QW_LUNCache& GetCachePart() const { return cache_; }
    const QW_LUNState& GetStatePart() const { return state_; }
    const QW_LUNMedia& GetMediaPart() const { return media_; }

    // Performance part.
    unsigned int GetHostReadRequests() const { return Perf(QW_LUNPerformance::kHostReadRequests); }
    unsigned int GetHostWriteRequests() const { return Perf(QW_LUNPerformance::kHostWriteRequests); }
    unsigned int GetHostBlocksRead() const { return Perf(QW_LUNPerformance::kHostBlocksRead); }
    unsigned int GetHostBlocksWritten() const { return Perf(QW_LUNPerformance::kHostBlocksWritten); }
    unsigned int GetReadCacheHits() const { return Perf(QW_LUNPerformance::kReadCacheHits); }
    unsigned int GetReadCacheMisses() const { return Perf(QW_LUNPerformance::kReadCacheMisses); }
    unsigned int GetBlocksPrefetched() const { return Perf(QW_LUNPerformance::kBlocksPrefetched); }
    unsigned int GetUnusedBlocksPrefetched() const { return Perf(QW_LUNPerformance::kUnusedPrefetchedBlocks); }
    unsigned int GetWriteHits() const { return Perf(QW_LUNPerformance::kWriteCacheHits); }
    unsigned int GetForcedFlushes() const { return Perf(QW_LUNPerformance::kForcedFlushes); }
    unsigned int GetReadHitPercentage() const { return Perf(QW_LUNPerformance::kReadHitRatio); }
    unsigned int GetWriteHitPercentage() const { return Perf(QW_LUNPerformance::kWriteHitRatio); }
    unsigned int GetSpareCounter1() const { return Perf(QW_LUNPerformance::kSpare1); }
    unsigned int GetSpareCounter2() const { return Perf(QW_LUNPerformance::kSpare2); }
    unsigned int GetStripeBoundaryCrossings() const { return Perf(QW_LUNPerformance::kStripeCrossings); }
    // Buckets 0 to 9; any other index gives 0.
    unsigned int GetReadHistogramBucket(int i) const;
    unsigned int GetReadHistogramOverflow() const { return performance_.GetReadHistogramOverflow(); }
    unsigned int GetWriteHistogramBucket(int i) const;
    unsigned int GetWriteHistogramOverflow() const { return performance_.GetWriteHistogramOverflow(); }
    unsigned int GetRebuildPercentage() const { return Perf(QW_LUNPerformance::kPercentRebuilt); }
    unsigned int GetBindPercentage() const { return Perf(QW_LUNPerformance::kPercentBound); }
    unsigned int GetSpareCounter3() const { return Perf(QW_LUNPerformance::kSpare3); }
    QW_TimeStamp GetPerformanceTimeStamp() const { return performance_.GetSampleTime(); }

    // Cache part.
    int IsReadCacheEnabled() const { return cache_.IsReadCacheEnabled(); }
    int IsWriteCacheEnabled() const { return cache_.IsWriteCacheEnabled(); }
    int GetWriteAsideSize() const { return cache_.GetWriteAsideSize(); }
    int GetIdleDelayTime() const { return cache_.GetIdleDelayTime(); }
    int GetIdleThreshold() const { return cache_.GetIdleThreshold(); }
    int GetPrefetchType() const { return cache_.GetPrefetchType(); }
    int IsRetainingPrefetchData() const { return cache_.IsRetainingPrefetchData(); }
    int GetPrefetchSize() const { return cache_.GetPrefetchSize(); }
    int GetPrefetchMultiplier() const { return cache_.GetPrefetchMultiplier(); }
    int GetSegmentSize() const { return cache_.GetSegmentSize(); }
    int GetSegmentMultiplier() const { return cache_.GetSegmentMultiplier(); }
    int GetMaxPrefetch() const { return cache_.GetMaxPrefetch(); }
    int GetPrefetchDisableSize() const { return cache_.GetPrefetchDisableSize(); }
    int GetPrefetchIdleCount() const { return cache_.GetPrefetchIdleCount(); }

    // State part.
    int GetLUNNumber() const { return state_.GetLunNumber(); }
    int GetRAIDType() const { return state_.GetRAIDType(); }
    std::string GetRAIDTypeAsString() const;
    int GetElementSize() const { return state_.GetElementSize(); }
    int GetRAID3MemorySize() const { return state_.GetRAID3MemorySize(); }
    int GetCurrentOwner() const { return state_.GetCurrentOwner(); }
    int GetDefaultOwner() const { return state_.GetDefaultOwner(); }
    unsigned char GetRebuildTime() const { return state_.GetRebuildTime(); }
    unsigned char GetVerifyTime() const { return state_.GetVerifyTime(); }
    int IsAutoTrespassEnabled() const { return state_.IsAutoTrespassEnabled(); }
    int IsAutoAssignEnabled() const { return state_.IsAutoAssignEnabled(); }
    int IsNMinusOneGoEnabled() const { return state_.IsNMinusOneGoEnabled(); }
    int IsBCV() const { return state_.GetBCV(); }
    int IsOWN() const { return state_.GetOWN(); }

    // Media part.
    int GetNumberOfPartitions() const { return media_.GetNumberOfPartitions(); }
    int GetNumberOfDisks() const { return media_.GetNumberOfPartitions(); }
    // Throws QW_ERROR (reason 1) for an index beyond the partitions.
    QW_DiskPartition& GetPartition(int i) const { return media_.GetPartition(static_cast<unsigned int>(i)); }

    // Settings: each checks the value against the RAID type and the
    // subsystem and sends a changed copy; the LUN keeps its values.
    QW_ERROR SetNMinusOneGoEnabled(int enable);
    QW_ERROR SetVerifyTime(unsigned char hours);
    QW_ERROR SetDefaultOwner(int spSuffix);
    QW_ERROR SetRebuildTime(unsigned char hours);
    QW_ERROR SetAutoTrespassEnabled(int enable);
    QW_ERROR SetAutoAssignEnabled(int enable);
    QW_ERROR SetReadCacheEnabled(int enable);
    QW_ERROR SetWriteCacheEnabled(int enable);
    QW_ERROR SetWriteAsideSize(int size);
    QW_ERROR SetIdleDelayTime(int time);
    QW_ERROR SetIdleThreshold(int threshold);
    QW_ERROR SetPrefetchType(int type);
    QW_ERROR SetRetainingPrefetchData(int retain);
    QW_ERROR SetPrefetchSize(int size);
    QW_ERROR SetSegmentSize(int size);
    QW_ERROR SetPrefetchMultiplier(int multiplier);
    QW_ERROR SetSegmentMultiplier(int multiplier);
    QW_ERROR SetMaxPrefetch(int maximum);
    QW_ERROR SetPrefetchDisableSize(int size);
    QW_ERROR SetPrefetchIdleCount(int count);
    QW_ERROR SetPrefetchTypeConstant(int disableSize, int idleCount, int prefetchSize, int segmentSize, int retain);
    QW_ERROR SetPrefetchTypeVariable(int disableSize, int idleCount, int prefetchMultiplier, int segmentMultiplier,
                                     int maxPrefetch, int retain);
    QW_ERROR ChangeBindParameters(int readCache, int writeCache, int autoAssign, int defaultOwner,
                                  unsigned char rebuildTime, unsigned char verifyTime, int nMinusOneGo);
    QW_ERROR SetPrefetchToDefaults();

    int IsNMinusOneGoSupported() const;
    int IsVerifyTimeSupported() const;
    int IsPrefetchSettable() const;

    // Actions.
    QW_ERROR Trespass(int spSuffix);
    QW_ERROR EnableBackgroundVerify(int enable);
    QW_ERROR Unbind();

    // The disk of partition i; throws QW_ERROR (reason 1) beyond the
    // partitions; nullptr without a subsystem or when the disk is not found.
    QW_DiskDevice* GetDisk(unsigned int i) const;
    int IsFaulted() const;
    // Throws QW_ERROR (reason 4) when a disk of the LUN is missing.
    int IsTransitioning() const;
    // One line per faulted disk: its name, " : " and its state text.
    std::vector<std::string> GetStatus() const;
    int IsHotSpareActive(int& servingLun, int& replacedPrefix, int& replacedSuffix) const;
    int IsHotSpareActive() const;
    int GetUserCapacity() const;

    QW_ERROR _checkSubsysBackPtr() const;

    // The object part, then the state, cache, performance and media parts as
    // complete records, then the name.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    unsigned int Perf(QW_LUNPerformance::Counter c) const { return performance_.GetCounter(c); }
    // Sends a copy of the LUN with that cache or state part.
    QW_ERROR SendCache(const QW_LUNCache& cache);
    QW_ERROR SendState(const QW_LUNState& state);
    // The subsystem check, then the RAID-type check of the prefetch
    // settings (reason 65 with that origin); false with the error set.
    bool PrefetchCheck(const char* origin, QW_ERROR& error) const;
    // Sends the cache part with one field replaced. With an origin the
    // prefetch checks apply first: requiredPrefetch 1 or 2 asks for constant
    // or variable prefetching (reasons 18 and 19), -1 for any (reason 49).
    QW_ERROR SetCacheField(int field, int value, const char* origin, int requiredPrefetch);

    QW_LUNPerformance performance_;
    QW_LUNCache cache_;
    QW_LUNState state_;
    QW_LUNMedia media_;
    std::string name_;
    QW_SPSubsystemLink* subsystem_ = nullptr;  // not owned, not streamed
};

// Hour counts to the rebuild and verify settings 0, 6, 12 and 18.
int ConvertHoursChecked(int hours, unsigned char& out);
int ConvertHours(int hours, unsigned char& out);
int NormalizeHours(int hours);
