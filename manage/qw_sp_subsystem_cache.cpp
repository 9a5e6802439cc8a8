// The SP subsystem's cache and memory settings: readers from SP 0's write
// cache and the SPs' read caches, and writers that check against the model
// and send one request to all host connections.
#include "foundation/qw_trace.h"
#include "manage/qw_cache_requests.h"
#include "manage/qw_sp_subsystem.h"
#include "model/qw_partition.h"
#include "model/qw_sp_device.h"

namespace {
// The cache state value treated as disabled; the readers also return it when no SP can be asked.
constexpr int kDisabled = 8;
}

unsigned int QW_SPSubsystem::GetHighWatermark() {
    // With no SP the readers trace and fall back: 0 for watermarks and mirroring, kDisabled for
    // the state and 2 for the page size.
    if (GetNumberOfSPs() == 0) {
        QW_Trace("QW_SPSubsystem::GetHighWatermark()");
        return 0;
    }
    // Subsystem-wide write cache values are read from the first SP only.
    return GetSPAt(0)->GetHighWatermark(0);
}

unsigned int QW_SPSubsystem::GetLowWatermark() {
    if (GetNumberOfSPs() == 0) {
        QW_Trace("QW_SPSubsystem::GetLowWatermark()");
        return 0;
    }
    return GetSPAt(0)->GetLowWatermark(0);
}

int QW_SPSubsystem::IsWriteCacheMirrored() {
    if (GetNumberOfSPs() == 0) {
        QW_Trace("QW_SPSubsystem::IsWriteCacheMirrored()");
        return 0;
    }
    return GetSPAt(0)->IsWriteCacheMirrored(0);
}

int QW_SPSubsystem::GetWriteCacheState() {
    if (GetNumberOfSPs() == 0) {
        QW_Trace("QW_SPSubsystem::GetWriteCacheState()");
        return kDisabled;
    }
    return GetSPAt(0)->GetWriteCacheState(0);
}

int QW_SPSubsystem::GetPageSize() {
    if (GetNumberOfSPs() == 0) {
        QW_Trace("QW_SPSubsystem::GetPageSize()");
        return 2;
    }
    return GetSPAt(0)->GetWriteCache(0)->GetPageSize();
}

int QW_SPSubsystem::GetReadCacheState(int spSuffix) {
    // Read caches belong to single SPs, so the SP is looked up by suffix; an unknown suffix reads
    // as disabled.
    QW_SPDevice* sp = GetSPBySuffix(spSuffix);
    if (sp == nullptr) {
        QW_Trace("QW_SPSubsystem::GetReadCacheState");
        return kDisabled;
    }
    return sp->GetReadCacheState(0);
}

// A full copy of SP 0's write cache lets each setter change only its own fields and send the rest
// as last polled.
QW_WriteCache QW_SPSubsystem::_writeCacheCopy() { return *GetSPAt(0)->GetWriteCache(0); }

QW_ERROR QW_SPSubsystem::_changeWriteCache(const QW_WriteCache& changed) {
    QW_WriteCacheRequest request("", "", changed);
    return SendToAllHostConnections(&request);
}

QW_ERROR QW_SPSubsystem::SetHighWatermark(unsigned int value) {
    const unsigned int low = GetLowWatermark();
    // High must lie between the current low and 100 inclusive. Example: low 40 rejects 30 with
    // error 20 carrying (30, 40). An unchanged value sends nothing.
    if (value < low || value > 100) return QW_MakeError("QW_SPSubsystem::SetHighWatermark()", 20, value, low);
    if (value == GetHighWatermark()) return QW_ERROR();
    QW_WriteCache copy = _writeCacheCopy();
    copy.SetHighWatermark(value);
    return _changeWriteCache(copy);
}

QW_ERROR QW_SPSubsystem::SetLowWatermark(unsigned int value) {
    const unsigned int high = GetHighWatermark();
    // Low may go from 0 up to the current high; the error carries high first, as in
    // SetHighWatermark.
    if (value > high || value > 100) return QW_MakeError("QW_SPSubsystem::SetLowWatermark()", 20, high, value);
    if (value == GetLowWatermark()) return QW_ERROR();
    QW_WriteCache copy = _writeCacheCopy();
    copy.SetLowWatermark(value);
    return _changeWriteCache(copy);
}

QW_ERROR QW_SPSubsystem::SetWatermarks(unsigned int high, unsigned int low) {
    // Here high must exceed low strictly, so (80, 80) is refused. A request goes out when either
    // value differs from the model.
    if (high <= low || low > 100 || high > 100)
        return QW_MakeError("QW_SPSubsystem::SetLowWatermark()", 20, high, low);
    if (high == GetHighWatermark() && low == GetLowWatermark()) return QW_ERROR();
    QW_WriteCache copy = _writeCacheCopy();
    copy.SetHighWatermark(high);
    copy.SetLowWatermark(low);
    return _changeWriteCache(copy);
}

QW_ERROR QW_SPSubsystem::SetWriteCacheMirrored(int mirrored) {
    // No request is sent when the model already shows the wanted mirroring.
    if (mirrored == IsWriteCacheMirrored()) return QW_ERROR();
    QW_WriteCache copy = _writeCacheCopy();
    copy.SetMirrored(mirrored);
    return _changeWriteCache(copy);
}

QW_ERROR QW_SPSubsystem::SetReadCacheState(int enable, int spSuffix) {
    // Sent without comparing against the model, for the given SP only.
    QW_CacheStateRequest request("", "", 0, enable, spSuffix);
    return SendToAllHostConnections(&request);
}

QW_ERROR QW_SPSubsystem::SetWriteCacheState(int enable) {
    // The same request kind with 1 where SetReadCacheState passes 0, and the suffix fixed at 1. It
    // is also sent without checking the current state.
    QW_CacheStateRequest request("", "", 1, enable, 1);
    return SendToAllHostConnections(&request);
}

namespace {

// The reason for the caches that still need disabling: write cache w, SP A's
// read cache a, SP B's read cache b (true = blocked).
int BlockerReason(bool w, bool a, bool b) {
    // Example: the write cache and SP B's read cache blocked give 61; nothing blocked gives 0.
    if (w && a && b) return 56;
    if (w && a) return 60;
    if (w && b) return 61;
    if (a && b) return 59;
    if (w) return 54;
    if (a) return 57;
    if (b) return 58;
    return 0;
}

}  // namespace

QW_ERROR QW_SPSubsystem::SetPageSize(int pageSize) {
    int reason = 0;
    QW_SPDevice* spA = GetSPBySuffix(1);
    QW_SPDevice* spB = GetSPBySuffix(2);
    // With SPs 1 and 2 both present, SP 1's write cache and both read caches are checked
    // separately. Otherwise all SPs are folded into "any write cache on" and "any read cache on",
    // where a read cache alone gives 55.
    if (spA != nullptr && spB != nullptr) {
        const bool w = spA->GetWriteCacheState(0) != kDisabled;
        const bool a = spA->GetReadCacheState(0) != kDisabled;
        const bool b = spB->GetReadCacheState(0) != kDisabled;
        reason = BlockerReason(w, a, b);
    } else {
        bool write = false, read = false;
        for (unsigned int i = 0; i < GetNumberOfSPs(); ++i) {
            QW_SPDevice* sp = GetSPAt(i);
            if (sp->GetWriteCacheState(0) != kDisabled) write = true;
            if (sp->GetReadCacheState(0) != kDisabled) read = true;
        }
        reason = write && read ? 56 : write ? 54 : read ? 55 : 0;
    }
    // Any enabled cache refuses the change, even when the page size already matches, since this
    // check comes before the comparison.
    if (reason != 0) return QW_MakeError("QW_SPSubsystem::SetPageSize", reason);
    QW_WriteCache copy = _writeCacheCopy();
    if (copy.GetPageSize() == pageSize) return QW_ERROR();
    copy.SetPageSize(pageSize);
    return _changeWriteCache(copy);
}

QW_ERROR QW_SPSubsystem::SetMemoryPartitions(int spSuffix, int pageSize, int writeCacheMB, int readCacheAMB,
                                             int readCacheBMB, int raid3MB, int extendedAMB, int extendedBMB) {
    const char* origin = "QW_SPSubsystem::SetMemoryPartitions";
    QW_SPDevice* sp = GetSPBySuffix(spSuffix);
    if (sp == nullptr) {
        QW_Trace("QW_SPSubsystem::SetMemoryPartitions, no SP %d", spSuffix);
        return QW_MakeError(origin, 4);
    }
    // A pageSize of 255 means keep the current read cache page size; that size replaces it just
    // before sending.
    const bool pageChange = pageSize != 255 && pageSize != sp->GetReadCachePageSize(0);
    const bool writeChange = static_cast<unsigned int>(writeCacheMB) != sp->GetWriteCacheSizeInMB(0);
    QW_SPDevice* spA = GetSPBySuffix(1);
    QW_SPDevice* spB = GetSPBySuffix(2);
    // Both SPs 1 and 2 must exist even when only one SP's settings change; both failures give
    // error 4.
    if (spA == nullptr || spB == nullptr) {
        QW_Trace("QW_SPSubsystem::SetMemoryPartitions, not 2 SPs");
        return QW_MakeError(origin, 4);
    }
    const bool readAChange = static_cast<unsigned int>(readCacheAMB) != spA->GetReadCacheSizeInMB(0);
    const bool readBChange = static_cast<unsigned int>(readCacheBMB) != spB->GetReadCacheSizeInMB(0);
    // A cache blocks only when its own size or the page size changes and it is not disabled. The
    // write cache is checked on the target SP, the read caches on SPs 1 and 2. Example: only
    // readCacheAMB changes while SP 1's read cache is on, giving error 57.
    const bool w = (pageChange || writeChange) && sp->GetWriteCacheState(0) != kDisabled;
    const bool a = (pageChange || readAChange) && spA->GetReadCacheState(0) != kDisabled;
    const bool b = (pageChange || readBChange) && spB->GetReadCacheState(0) != kDisabled;
    const int reason = BlockerReason(w, a, b);
    if (reason != 0) return QW_MakeError(origin, reason);
    if (pageSize == 255) pageSize = sp->GetReadCachePageSize(0);
    QW_MemoryPartitionRequest request("", "", spSuffix, pageSize, writeCacheMB, readCacheAMB, readCacheBMB, raid3MB,
                                      extendedAMB, extendedBMB);
    return SendToAllHostConnections(&request);
}
