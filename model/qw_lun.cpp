/*
 * Models one LUN as four parts (performance, cache, state and media) plus a name, and lets the LUN
 * be merged, queried, changed and saved. A poll merges through operator=, which merges each part
 * and reports whether any changed; _assign copies every part and the name without comparing. The
 * setters leave this LUN unchanged: each checks the subsystem back pointer and the RAID type,
 * builds a copy with a whole cache or state part rebuilt from field values, and sends that copy
 * through the subsystem's ChangeLun. Disk queries resolve each partition's prefix and suffix to a
 * disk device through the subsystem link. Free helpers at the end round hour counts to the few
 * settings used.
 */
#include "model/qw_lun.h"

#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_disk_device.h"
#include "model/qw_part_merge.h"
#include "model/qw_subsystem_link.h"

namespace {

// The cache part's values in field order, so that a setter can replace some.
using enum QW_LUNCache::Field;

// Indexed by the QW_LUNCache::Field enumerators, so ValuesOf must list the getters in exactly the
// enumerators' order, from kLun to kPrefetchIdleCount.
struct CacheValues {
    int v[kFieldCount];
};

// A getter placed out of order would shift every later slot, and the setters would then overwrite
// the wrong field without any error. Boolean getters are stored as 0 or 1.
CacheValues ValuesOf(const QW_LUNCache& c) {
    return {{c.GetLunNumber(), c.IsReadCacheEnabled(), c.IsWriteCacheEnabled(), c.GetWriteAsideSize(),
             c.GetIdleDelayTime(), c.GetIdleThreshold(), c.GetPrefetchType(), c.IsRetainingPrefetchData(),
             c.GetPrefetchSize(), c.GetPrefetchMultiplier(), c.GetSegmentSize(), c.GetSegmentMultiplier(),
             c.GetMaxPrefetch(), c.GetPrefetchDisableSize(), c.GetPrefetchIdleCount()}};
}

// Picks each argument by enumerator, so the constructor's parameter order need not match the field
// order; only ValuesOf depends on slot positions.
QW_LUNCache MakeCache(const CacheValues& c) {
    const int* v = c.v;
    return QW_LUNCache(v[kLun], v[kReadCache], v[kWriteCache], v[kWriteAside], v[kIdleDelay], v[kIdleThreshold],
                       v[kPrefetchType], v[kRetain], v[kPrefetchSize], v[kPrefetchMultiplier], v[kSegmentSize],
                       v[kSegmentMultiplier], v[kMaxPrefetch], v[kPrefetchDisableSize], v[kPrefetchIdleCount]);
}

// The state part's values, so that a setter can replace some.
struct StateValues {
    // Named members rather than an array because two fields are unsigned char. Aggregate
    // initialisation in ValuesOf fills them in declaration order.
    int lun, raidType, elementSize, raid3Memory, currentOwner, defaultOwner;
    unsigned char rebuildTime;
    int autoTrespass, autoAssign, nMinusOneGo;
    unsigned char verifyTime;
    int lunState, bcv, own;
};

// The braced list must follow StateValues' member order; swapping two int getters here would
// compile and silently swap their values.
StateValues ValuesOf(const QW_LUNState& s) {
    return {s.GetLunNumber(),      s.GetRAIDType(),         s.GetElementSize(),     s.GetRAID3MemorySize(),
            s.GetCurrentOwner(),   s.GetDefaultOwner(),     s.GetRebuildTime(),     s.IsAutoTrespassEnabled(),
            s.IsAutoAssignEnabled(), s.IsNMinusOneGoEnabled(), s.GetVerifyTime(),   s.GetLunState(),
            s.GetBCV(),            s.GetOWN()};
}

QW_LUNState MakeState(const StateValues& s) {
    return QW_LUNState(s.lun, s.raidType, s.elementSize, s.raid3Memory, s.currentOwner, s.defaultOwner,
                       s.rebuildTime, s.autoTrespass, s.autoAssign, s.nMinusOneGo, s.verifyTime, s.lunState, s.bcv,
                       s.own);
}

// Linear membership test; an empty list gives false.
bool RaidTypeIn(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

}  // namespace

QW_LUN::QW_LUN(const QW_LUNPerformance& performance, const QW_LUNCache& cache, const QW_LUNState& state,
               const QW_LUNMedia& media)
    : performance_(performance), cache_(cache), state_(state), media_(media) {}

// ---- merging -----------------------------------------------------------------------

int QW_LUN::operator=(const QW_LUN& other) {
    // Self-merge reports no change.
    if (&other == this) return 0;
    // Each merge is stored in its own constant, so all four parts are merged even after an earlier
    // one reports a change; a || chain would skip the later merges.
    const int performance = UpdateLUN(other.performance_);
    const int state = UpdateLUN(other.state_);
    const int cache = UpdateLUN(other.cache_);
    const int media = UpdateLUN(other.media_);
    // The QW_Object part is copied only when some part changed. The name is never merged here;
    // only _assign copies it.
    if (!(performance || state || cache || media)) return 0;
    QW_Object::operator=(other);
    return 1;
}

// Unconditional copy, used where the caller wants this LUN to equal other, name included, whatever
// changed.
void QW_LUN::_assign(const QW_LUN& other) {
    if (&other == this) return;
    state_._assign(other.state_);
    cache_._assign(other.cache_);
    performance_._assign(other.performance_);
    media_._assign(other.media_);
    name_ = other.name_;
    QW_Object::operator=(other);
}

// Each overload merges one part through QW_MergePart; operator= takes a nonzero result as a
// change.
int QW_LUN::UpdateLUN(const QW_LUNPerformance& polled) { return QW_MergePart(*this, performance_, polled); }

int QW_LUN::UpdateLUN(const QW_LUNState& polled) { return QW_MergePart(*this, state_, polled); }

int QW_LUN::UpdateLUN(const QW_LUNCache& polled) { return QW_MergePart(*this, cache_, polled); }

int QW_LUN::UpdateLUN(const QW_LUNMedia& polled) { return QW_MergePart(*this, media_, polled); }

// Nothing is collected unless since is earlier than this LUN's stamp; for example, since equal to
// the stamp adds nothing. The LUN itself is never added, only whatever its parts add.
void QW_LUN::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    if (!(since < GetTimeStamp())) return;
    performance_.CollectChangedObjects(list, since);
    cache_.CollectChangedObjects(list, since);
    state_.CollectChangedObjects(list, since);
    media_.CollectChangedObjects(list, since);
}

// Same binding means the same number, type, disk count and partition count, and the partitions
// match by prefix and suffix in order, so the same disks in another order count as a different
// binding.
int QW_LUN::IsSameBinding(const QW_LUN& other) const {
    if (GetLUNNumber() != other.GetLUNNumber() || GetRAIDType() != other.GetRAIDType() ||
        GetNumberOfDisks() != other.GetNumberOfDisks() || GetNumberOfPartitions() != other.GetNumberOfPartitions())
        return 0;
    for (int i = 0; i < GetNumberOfPartitions(); ++i) {
        const QW_DiskPartition& a = GetPartition(i);
        const QW_DiskPartition& b = other.GetPartition(i);
        if (a.GetPrefix() != b.GetPrefix() || a.GetSuffix() != b.GetSuffix()) return 0;
    }
    return 1;
}

// Unlike the other setters, the name changes locally and observers are told at once; nothing is
// sent to the subsystem.
void QW_LUN::SetName(const std::string& name) {
    name_ = name;
    _notifyObservers();
}

// Indexes outside 0..kBuckets-1 give 0 rather than an error, for example -1 or kBuckets itself.
unsigned int QW_LUN::GetReadHistogramBucket(int i) const {
    return (i >= 0 && i < QW_LUNPerformance::kBuckets) ? performance_.GetReadHistogram(i) : 0;
}

unsigned int QW_LUN::GetWriteHistogramBucket(int i) const {
    return (i >= 0 && i < QW_LUNPerformance::kBuckets) ? performance_.GetWriteHistogram(i) : 0;
}

std::string QW_LUN::GetRAIDTypeAsString() const { return QW_RAIDXX_GLOBALS::GetRAIDTypeAsString(GetRAIDType()); }

// ---- checks and setters -------------------------------------------------------------

QW_ERROR QW_LUN::_checkSubsysBackPtr() const {
    // A default QW_ERROR counts as success; callers test IsOK. Code 17 reports a missing back
    // pointer.
    if (subsystem_ != nullptr) return QW_ERROR();
    return QW_MakeError("QW_LUN::_checkSubsysBackPtr()", 17);
}

// Supported only for RAID 3 LUNs whose subsystem link is of the Skelm class; a missing subsystem
// or link gives 0.
int QW_LUN::IsNMinusOneGoSupported() const {
    if (GetRAIDType() != QW_LUNState::kRaid3 || subsystem_ == nullptr) return 0;
    const QW_SubsystemLink* link = subsystem_->GetSubsystemLink();
    return (link != nullptr && link->isA() == QW_SkelmSubsystem_ClassId) ? 1 : 0;
}

// Needs a subsystem that is not a Pellin one, and a RAID type other than RAID 0, hot spare or
// single disk.
int QW_LUN::IsVerifyTimeSupported() const {
    if (subsystem_ == nullptr || subsystem_->IsPellinSubsystem()) return 0;
    return RaidTypeIn(GetRAIDType(), {QW_LUNState::kRaid0, QW_LUNState::kHotSpare, QW_LUNState::kDisk}) ? 0 : 1;
}

// Depends only on the RAID type: RAID 3 and hot spares refuse prefetch and cache changes. No
// subsystem is needed for this answer.
int QW_LUN::IsPrefetchSettable() const {
    return RaidTypeIn(GetRAIDType(), {QW_LUNState::kRaid3, QW_LUNState::kHotSpare}) ? 0 : 1;
}

namespace {

// A setter's work after its checks: the changed copy goes to the subsystem.
QW_ERROR SendCopy(QW_SPSubsystemLink* subsystem, const QW_LUN& copy) { return subsystem->ChangeLun(copy, 0); }

}  // namespace

// The copy carries every part and the name; only the cache part is replaced. This method does not
// check subsystem_, so each caller checks the back pointer first.
QW_ERROR QW_LUN::SendCache(const QW_LUNCache& cache) {
    QW_LUN copy(*this);
    copy.cache_._assign(cache);
    return SendCopy(subsystem_, copy);
}

QW_ERROR QW_LUN::SendState(const QW_LUNState& state) {
    QW_LUN copy(*this);
    copy.state_._assign(state);
    return SendCopy(subsystem_, copy);
}

// Fills error and returns false on failure, reporting origin as the error's source; code 65 marks
// a RAID type whose prefetch cannot be set.
bool QW_LUN::PrefetchCheck(const char* origin, QW_ERROR& error) const {
    error = _checkSubsysBackPtr();
    if (!error.IsOK()) return false;
    if (!IsPrefetchSettable()) {
        error = QW_MakeError(origin, 65);
        return false;
    }
    return true;
}

// With a null origin only the back pointer is checked. With an origin, the prefetch checks run,
// and requiredPrefetch names the type the LUN must already have: kPrefetchConstant (error 18),
// kPrefetchVariable (error 19, which carries the current type), or -1 for any type but disabled
// (error 49).
QW_ERROR QW_LUN::SetCacheField(int field, int value, const char* origin, int requiredPrefetch) {
    QW_ERROR error;
    if (origin != nullptr) {
        if (!PrefetchCheck(origin, error)) return error;
        const int type = GetPrefetchType();
        if (requiredPrefetch == QW_LUNCache::kPrefetchConstant && type != QW_LUNCache::kPrefetchConstant)
            return QW_MakeError(origin, 18, static_cast<uint32_t>(type));
        if (requiredPrefetch == QW_LUNCache::kPrefetchVariable && type != QW_LUNCache::kPrefetchVariable)
            return QW_MakeError(origin, 19, static_cast<uint32_t>(type));
        // Any prefetching at all.
        if (requiredPrefetch == -1 && type == QW_LUNCache::kPrefetchDisabled) return QW_MakeError(origin, 49);
    } else {
        error = _checkSubsysBackPtr();
        if (!error.IsOK()) return error;
    }
    // All current cache values are kept and one is replaced, so a single send changes one field.
    // field is used as an index without a range check; callers pass enumerators.
    CacheValues v = ValuesOf(cache_);
    v.v[field] = value;
    return SendCache(MakeCache(v));
}

QW_ERROR QW_LUN::SetNMinusOneGoEnabled(int enable) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    // Error 22 when the LUN's type or subsystem does not allow this mode.
    if (!IsNMinusOneGoSupported()) return QW_MakeError("QW_LUN::SetNMinusOneGoEnabled()", 22);
    StateValues s = ValuesOf(state_);
    s.nMinusOneGo = enable;
    return SendState(MakeState(s));
}

QW_ERROR QW_LUN::SetVerifyTime(unsigned char hours) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    if (!IsVerifyTimeSupported()) return QW_MakeError("QW_LUN::SetVerifyTime()", 67);
    StateValues s = ValuesOf(state_);
    // The hours are stored as given; no rounding through the hour helpers below happens here.
    s.verifyTime = hours;
    return SendState(MakeState(s));
}

QW_ERROR QW_LUN::SetDefaultOwner(int spSuffix) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    // Error 16, carrying the suffix, when no SP with that suffix exists in the subsystem.
    if (subsystem_->GetSPBySuffix(spSuffix) == nullptr)
        return QW_MakeError("QW_LUN::SetDefaultOwner()", 16, static_cast<uint32_t>(spSuffix));
    if (GetRAIDType() == QW_LUNState::kHotSpare) return QW_MakeError("QW_LUN::SetDefaultOwner()", 65);
    StateValues s = ValuesOf(state_);
    s.defaultOwner = spSuffix;
    return SendState(MakeState(s));
}

QW_ERROR QW_LUN::SetRebuildTime(unsigned char hours) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    // Rebuild time has no meaning for RAID 0, hot spares or single disks, which are refused with
    // code 65.
    if (RaidTypeIn(GetRAIDType(), {QW_LUNState::kRaid0, QW_LUNState::kHotSpare, QW_LUNState::kDisk}))
        return QW_MakeError("QW_LUN::SetRebuildTime()", 65);
    StateValues s = ValuesOf(state_);
    s.rebuildTime = hours;
    return SendState(MakeState(s));
}

QW_ERROR QW_LUN::SetAutoTrespassEnabled(int enable) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    // No RAID-type check for this setting.
    StateValues s = ValuesOf(state_);
    s.autoTrespass = enable;
    return SendState(MakeState(s));
}

QW_ERROR QW_LUN::SetAutoAssignEnabled(int enable) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    if (GetRAIDType() == QW_LUNState::kHotSpare) return QW_MakeError("QW_LUN::SetAutoAssignEnabled()", 65);
    StateValues s = ValuesOf(state_);
    s.autoAssign = enable;
    return SendState(MakeState(s));
}

QW_ERROR QW_LUN::SetReadCacheEnabled(int enable) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    // The type check runs here with this setter's own origin; SetCacheField is then called without
    // an origin, so it checks only the back pointer again.
    if (!IsPrefetchSettable()) return QW_MakeError("QW_LUN::SetReadCacheEnabled()", 65);
    return SetCacheField(kReadCache, enable, nullptr, 0);
}

QW_ERROR QW_LUN::SetWriteCacheEnabled(int enable) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    if (!IsPrefetchSettable()) return QW_MakeError("QW_LUN::SetWriteCacheEnabled()", 65);
    return SetCacheField(kWriteCache, enable, nullptr, 0);
}

// These three fields have no RAID-type or prefetch-type check.
QW_ERROR QW_LUN::SetWriteAsideSize(int size) { return SetCacheField(kWriteAside, size, nullptr, 0); }
QW_ERROR QW_LUN::SetIdleDelayTime(int time) { return SetCacheField(kIdleDelay, time, nullptr, 0); }
QW_ERROR QW_LUN::SetIdleThreshold(int threshold) { return SetCacheField(kIdleThreshold, threshold, nullptr, 0); }

QW_ERROR QW_LUN::SetPrefetchType(int type) {
    // Changes the type alone; the sizes or multipliers keep their current values.
    return SetCacheField(kPrefetchType, type, "QW_LUN::SetPrefetchType()", 0);
}
QW_ERROR QW_LUN::SetRetainingPrefetchData(int retain) {
    return SetCacheField(kRetain, retain, "QW_LUN::SetRetainingPrefetchData()", 0);
}
QW_ERROR QW_LUN::SetPrefetchSize(int size) {
    // Works only while the type is already constant; SetPrefetchTypeConstant switches the type and
    // its sizes in one send.
    return SetCacheField(kPrefetchSize, size, "QW_LUN::SetPrefetchSize()", QW_LUNCache::kPrefetchConstant);
}
QW_ERROR QW_LUN::SetSegmentSize(int size) {
    return SetCacheField(kSegmentSize, size, "QW_LUN::SetSegmentSize()", QW_LUNCache::kPrefetchConstant);
}
QW_ERROR QW_LUN::SetPrefetchMultiplier(int multiplier) {
    // Works only while the type is already variable.
    return SetCacheField(kPrefetchMultiplier, multiplier, "QW_LUN::SetPrefetchMultiplier()",
                         QW_LUNCache::kPrefetchVariable);
}
QW_ERROR QW_LUN::SetSegmentMultiplier(int multiplier) {
    return SetCacheField(kSegmentMultiplier, multiplier, "QW_LUN::SetSegmentMultiplier()",
                         QW_LUNCache::kPrefetchVariable);
}
QW_ERROR QW_LUN::SetMaxPrefetch(int maximum) {
    return SetCacheField(kMaxPrefetch, maximum, "QW_LUN::SetMaxPrefetch()", QW_LUNCache::kPrefetchVariable);
}
QW_ERROR QW_LUN::SetPrefetchDisableSize(int size) {
    // Any prefetch type except disabled is accepted.
    return SetCacheField(kPrefetchDisableSize, size, "QW_LUN::SetPrefetchDisableSize()", -1);
}
QW_ERROR QW_LUN::SetPrefetchIdleCount(int count) {
    return SetCacheField(kPrefetchIdleCount, count, "QW_LUN::SetPrefetchIdleCount()", -1);
}

QW_ERROR QW_LUN::SetPrefetchTypeConstant(int disableSize, int idleCount, int prefetchSize, int segmentSize,
                                         int retain) {
    QW_ERROR error;
    // The type is written together with its values, so the current prefetch type is not checked;
    // the multiplier fields keep their current values.
    if (!PrefetchCheck("QW_LUN::SetPrefetchTypeConstant()", error)) return error;
    CacheValues v = ValuesOf(cache_);
    v.v[kPrefetchType] = QW_LUNCache::kPrefetchConstant;
    v.v[kPrefetchDisableSize] = disableSize;
    v.v[kPrefetchIdleCount] = idleCount;
    v.v[kPrefetchSize] = prefetchSize;
    v.v[kSegmentSize] = segmentSize;
    v.v[kRetain] = retain;
    return SendCache(MakeCache(v));
}

QW_ERROR QW_LUN::SetPrefetchTypeVariable(int disableSize, int idleCount, int prefetchMultiplier,
                                         int segmentMultiplier, int maxPrefetch, int retain) {
    QW_ERROR error;
    // Mirror of the constant case; the constant sizes keep their current values.
    if (!PrefetchCheck("QW_LUN::SetPrefetchTypeVariable()", error)) return error;
    CacheValues v = ValuesOf(cache_);
    v.v[kPrefetchType] = QW_LUNCache::kPrefetchVariable;
    v.v[kPrefetchDisableSize] = disableSize;
    v.v[kPrefetchIdleCount] = idleCount;
    v.v[kPrefetchMultiplier] = prefetchMultiplier;
    v.v[kSegmentMultiplier] = segmentMultiplier;
    v.v[kMaxPrefetch] = maxPrefetch;
    v.v[kRetain] = retain;
    return SendCache(MakeCache(v));
}

QW_ERROR QW_LUN::ChangeBindParameters(int readCache, int writeCache, int autoAssign, int defaultOwner,
                                      unsigned char rebuildTime, unsigned char verifyTime, int nMinusOneGo) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    // Only the owner's existence is checked; none of the single setters' RAID-type or support
    // checks run here. Cache and state go out together in one copy.
    if (subsystem_->GetSPBySuffix(defaultOwner) == nullptr)
        return QW_MakeError("QW_LUN::ChangeBindParameters()", 16, static_cast<uint32_t>(defaultOwner));
    CacheValues c = ValuesOf(cache_);
    c.v[kReadCache] = readCache;
    c.v[kWriteCache] = writeCache;
    StateValues s = ValuesOf(state_);
    s.autoAssign = autoAssign;
    s.defaultOwner = defaultOwner;
    s.rebuildTime = rebuildTime;
    s.verifyTime = verifyTime;
    s.nMinusOneGo = nMinusOneGo;
    QW_LUN copy(*this);
    copy.cache_._assign(MakeCache(c));
    copy.state_._assign(MakeState(s));
    return SendCopy(subsystem_, copy);
}

QW_ERROR QW_LUN::SetPrefetchToDefaults() {
    QW_ERROR error;
    if (!PrefetchCheck("QW_LUN::SetPrefetchToDefaults()", error)) return error;
    // The unchanged LUN is sent with the second argument 1 instead of the 0 the other setters
    // pass.
    return subsystem_->ChangeLun(*this, 1);
}

// ---- actions ------------------------------------------------------------------------

QW_ERROR QW_LUN::Trespass(int spSuffix) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    int target = spSuffix;
    // Suffix 0 asks for the other SP: owner 1 gives 2 and owner 2 gives 1; any other owner value
    // gives error 16 with 0.
    if (target == 0) {
        const int owner = GetCurrentOwner();
        target = owner == 1 ? 2 : owner == 2 ? 1 : 0;
        // Without a known owner there is no other SP to trespass to.
        if (target == 0) return QW_MakeError("QW_LUN::Trespass()", 16, 0);
    }
    // Already owned by the target: success without contacting the array.
    if (target == GetCurrentOwner()) return QW_ERROR();
    if (subsystem_->GetSPBySuffix(target) == nullptr)
        return QW_MakeError("QW_LUN::Trespass()", 16, static_cast<uint32_t>(target));
    return subsystem_->Trespass(1, target, GetLUNNumber());
}

QW_ERROR QW_LUN::EnableBackgroundVerify(int enable) {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    return subsystem_->EnableBackgroundVerify(GetLUNNumber(), enable);
}

QW_ERROR QW_LUN::Unbind() {
    QW_ERROR error = _checkSubsysBackPtr();
    if (!error.IsOK()) return error;
    return subsystem_->BindUnbindLUN(this, 0);
}

// ---- disks ---------------------------------------------------------------------------

QW_DiskDevice* QW_LUN::GetDisk(unsigned int i) const {
    const unsigned int count = static_cast<unsigned int>(GetNumberOfPartitions());
    // An index at or past the partition count raises an error carrying both numbers.
    if (i >= count)
        QW_RaiseError("QW_LUN::GetDisk", 1, i, count, 0, 0, "QW_LUN::GetDisk: %d %d", static_cast<int>(i),
                      static_cast<int>(count));
    // A missing subsystem or link gives nullptr with a trace rather than an error.
    if (subsystem_ == nullptr || subsystem_->GetSubsystemLink() == nullptr) {
        QW_Trace("QW_LUN::GetDisk(): Null subsys ptr");
        return nullptr;
    }
    QW_SubsystemLink* link = subsystem_->GetSubsystemLink();
    const QW_DiskPartition& p = GetPartition(static_cast<int>(i));
    // A device found under that prefix and suffix that is not a QW_DiskDevice also gives nullptr
    // through the dynamic_cast.
    auto* disk = dynamic_cast<QW_DiskDevice*>(link->GetDevice(QW_Device::kTypeDisk, p.GetPrefix(), p.GetSuffix()));
    if (disk == nullptr)
        QW_Trace("QW_LUN::GetDisk(), cannot find disk %d_%d for LUN %d Subsys %s", p.GetPrefix(), p.GetSuffix(),
                 GetLUNNumber(), link->GetName().c_str());
    return disk;
}

int QW_LUN::IsFaulted() const {
    const int count = GetNumberOfPartitions();
    for (int i = 0; i < count; ++i) {
        const QW_DiskDevice* disk = GetDisk(static_cast<unsigned int>(i));
        // A disk that cannot be found counts as a fault, and the scan stops there.
        if (disk == nullptr) {
            QW_Trace("QW_LUN::IsFaulted: %d %d", i, count);
            return 1;
        }
        if (disk->IsFaulted() == 1) return 1;
    }
    const int lunState = state_.GetLunState();
    // After the disks, LUN states 5, 6 and 7 also count as faulted.
    return (lunState == 5 || lunState == 6 || lunState == 7) ? 1 : 0;
}

int QW_LUN::IsTransitioning() const {
    const int count = GetNumberOfPartitions();
    int transitioning = 0;
    for (int i = 0; i < count; ++i) {
        const QW_DiskDevice* disk = GetDisk(static_cast<unsigned int>(i));
        // Unlike IsFaulted, a missing disk raises an error here.
        if (disk == nullptr)
            QW_RaiseError("QW_LUN::IsTransitioning", 4, static_cast<uint32_t>(i), static_cast<uint32_t>(count), 0, 0,
                          "QW_LUN::IsTransitioning: %d %d", i, count);
        if (disk->IsTransitioning() == 1) transitioning = 1;
    }
    // A rebuild short of 100 percent, or LUN state 1 or 8, also counts as transitioning.
    if (!transitioning && GetRebuildPercentage() != 100) transitioning = 1;
    if (!transitioning && (state_.GetLunState() == 1 || state_.GetLunState() == 8)) transitioning = 1;
    // A faulted LUN never reports transitioning; IsFaulted scans the disks a second time.
    if (transitioning && IsFaulted()) transitioning = 0;
    return transitioning;
}

// Only faulted disks appear, one line each as "name : state"; disks that cannot be found are
// skipped, so a healthy LUN gives an empty list.
std::vector<std::string> QW_LUN::GetStatus() const {
    std::vector<std::string> lines;
    const int count = GetNumberOfPartitions();
    for (int i = 0; i < count; ++i) {
        const QW_DiskDevice* disk = GetDisk(static_cast<unsigned int>(i));
        if (disk == nullptr) {
            QW_Trace("QW_LUN::GetStatus: %d %d", i, count);
            continue;
        }
        if (disk->IsFaulted() == 1) lines.push_back(disk->GetDeviceName() + " : " + disk->GetStateAsString());
    }
    return lines;
}

int QW_LUN::IsHotSpareActive(int& servingLun, int& replacedPrefix, int& replacedSuffix) const {
    // Outside a one-partition hot spare the out values are not written.
    if (GetRAIDType() != QW_LUNState::kHotSpare) return 0;
    if (GetNumberOfPartitions() != 1) {
        QW_Trace("QW_LUN::IsHotSpareActive() %d", GetNumberOfPartitions());
        return 0;
    }
    // The partition reports whether it is replacing a disk, and fills in which LUN and disk.
    return GetPartition(0).GetReplacement(servingLun, replacedPrefix, replacedSuffix);
}

int QW_LUN::IsHotSpareActive() const {
    int serving = 0, prefix = 0, suffix = 0;
    // Keeps only the yes or no answer; the out values are thrown away.
    return IsHotSpareActive(serving, prefix, suffix);
}

int QW_LUN::GetUserCapacity() const {
    // The mirrored and parity types give one disk's worth to redundancy.
    const int first = RaidTypeIn(GetRAIDType(), {QW_LUNState::kRaid1, QW_LUNState::kRaid3, QW_LUNState::kRaid5,
                                                 QW_LUNState::kRaid10})
                          ? 1
                          : 0;
    unsigned int sum = 0;
    // Summed as unsigned, then converted to int for the result.
    for (int i = first; i < GetNumberOfPartitions(); ++i) sum += GetPartition(i).GetSize();
    return static_cast<int>(sum);
}

// ---- persistence ---------------------------------------------------------------------

void QW_LUN::saveGuts(platform::OutStream& out) const {
    // Order: base, state, cache, performance, media, then name; restoreGuts reads in the same
    // order.
    QW_Object::saveGuts(out);
    out.PutEmbedded(state_);
    out.PutEmbedded(cache_);
    out.PutEmbedded(performance_);
    out.PutEmbedded(media_);
    out.PutString(name_);
}

void QW_LUN::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    // A part that fails to read stops the restore; parts already read stay restored and name_
    // keeps its previous value.
    if (!in.GetEmbeddedMember(state_) || !in.GetEmbeddedMember(cache_) || !in.GetEmbeddedMember(performance_) ||
        !in.GetEmbeddedMember(media_))
        return;
    name_ = in.GetString();
}

// ---- hour settings ---------------------------------------------------------------------

namespace {
// Rounds up to a setting: 0 stays 0, 1 to 6 give 6, 7 to 15 give 12, anything above gives 18. For
// example, 10 gives 12; a negative count gives 6.
int HoursSetting(int hours) {
    if (hours == 0) return 0;
    if (hours <= 6) return 6;
    if (hours <= 15) return 12;
    return 18;
}
}  // namespace

int ConvertHoursChecked(int hours, unsigned char& out) {
    // Outside 0..255, out is left untouched and 0 is returned.
    if (hours < 0 || hours > 255) return 0;
    out = static_cast<unsigned char>(HoursSetting(hours));
    return 1;
}

int ConvertHours(int hours, unsigned char& out) {
    // Outside 0..255 maps to 18 instead of failing, so this always returns 1.
    out = static_cast<unsigned char>((hours < 0 || hours > 255) ? 18 : HoursSetting(hours));
    return 1;
}

// Only the low 8 bits count: 256 becomes 0 and gives 0, while -1 becomes 255 and gives 18.
int NormalizeHours(int hours) { return HoursSetting(hours & 0xff); }
