/*
 * Implements the four LUN parts: the poll merges, the checks on values read from a stream, and the
 * streaming. Each part's operator= takes a newly polled copy, compares it with what is held,
 * returns 0 when nothing counts as changed, and otherwise calls _assign and returns 1. _assign
 * copies the fields first and the object part last. Each restoreGuts reads the whole record into
 * locals and writes the members only when the stream has not failed, so a short record leaves the
 * fields as they were.
 */
#include "model/qw_lun_parts.h"

#include <algorithm>
#include <iterator>

#include "foundation/qw_error.h"
#include "foundation/qw_globals.h"
#include "model/qw_model_support.h"

using qw_model::KeepBelowTraceBound;

// ----------------------------------------------------------------- QW_LUNState

QW_LUNState::QW_LUNState(int lunNumber, int raidType, int elementSize, int raid3MemorySize, int currentOwner,
                         int defaultOwner, unsigned char rebuildTime, int autoTrespass, int autoAssign,
                         int nMinusOneAndGo, unsigned char verifyTime, int lunState, int bcv, int own)
    : lunNumber_(lunNumber),
      raidType_(raidType),
      elementSize_(elementSize),
      raid3MemorySize_(raid3MemorySize),
      currentOwner_(currentOwner),
      defaultOwner_(defaultOwner),
      rebuildTime_(rebuildTime),
      autoTrespass_(autoTrespass),
      autoAssign_(autoAssign),
      nMinusOneAndGo_(nMinusOneAndGo),
      verifyTime_(verifyTime),
      lunState_(lunState),
      bcv_(bcv),
      own_(own) {}

int QW_LUNState::operator=(const QW_LUNState& other) {
    // Merging a part with itself reports no change.
    if (&other == this) return 0;
    // Every field except the BCV and OWN flags is compared here; those two are handled by the test
    // below.
    bool equal = lunNumber_ == other.lunNumber_ && raidType_ == other.raidType_ &&
                 elementSize_ == other.elementSize_ && raid3MemorySize_ == other.raid3MemorySize_ &&
                 currentOwner_ == other.currentOwner_ && defaultOwner_ == other.defaultOwner_ &&
                 rebuildTime_ == other.rebuildTime_ && autoTrespass_ == other.autoTrespass_ &&
                 autoAssign_ == other.autoAssign_ && nMinusOneAndGo_ == other.nMinusOneAndGo_ &&
                 verifyTime_ == other.verifyTime_ && lunState_ == other.lunState_;
    // For a report from a non-owning SP (OWN not 1), differences in BCV and OWN are ignored. For
    // an owning report, the part also counts as unchanged only when BCV matches and OWN is already
    // set. For example, with all else equal, a held OWN of 0 and an incoming OWN of 1 lead to
    // _assign and a result of 1.
    if (equal && (other.own_ != 1 || (bcv_ == other.bcv_ && own_ != 0))) return 0;
    _assign(other);
    return 1;
}

void QW_LUNState::_assign(const QW_LUNState& other) {
    if (&other == this) return;
    lunNumber_ = other.lunNumber_;
    raidType_ = other.raidType_;
    elementSize_ = other.elementSize_;
    raid3MemorySize_ = other.raid3MemorySize_;
    currentOwner_ = other.currentOwner_;
    defaultOwner_ = other.defaultOwner_;
    rebuildTime_ = other.rebuildTime_;
    autoTrespass_ = other.autoTrespass_;
    autoAssign_ = other.autoAssign_;
    nMinusOneAndGo_ = other.nMinusOneAndGo_;
    lunState_ = other.lunState_;
    // A report without OWN 1 leaves the verify time, BCV and OWN as they are, so OWN never drops
    // back from 1 to 0 through a merge.
    if (other.own_ == 1) {
        verifyTime_ = other.verifyTime_;
        bcv_ = other.bcv_;
        own_ = 1;
    }
    QW_Object::operator=(other);
}

int QW_LUNState::RaidTypeConvert(unsigned int value) {
    // 255 is tested before the range check because it lies above the bound of 8 and would
    // otherwise become kInvalid.
    if (value == static_cast<unsigned int>(kUnbound)) return kUnbound;
    // 0 to 7 pass unchanged; for example, 9 becomes kInvalid (0).
    return KeepBelowTraceBound(value, 8, kInvalid, "QW_LUNState::RaidTypeConvert: %d,%d");
}

int QW_LUNState::DeviceSuffixConvert(unsigned int value) {
    // 0 to 13 pass unchanged; for example, 14 becomes 0.
    return KeepBelowTraceBound(value, 14, 0, "QW_LUNState::DeviceSuffixConvert: %d,%d");
}

int QW_LUNState::_booleanConvert(unsigned int value) {
    return qw_model::ZeroOrOne(value, "QW_LUNState::_booleanConvert: %d");
}

int QW_LUNState::LunStateConvert(unsigned int value) {
    // 0 to 8 pass unchanged; for example, 9 becomes 0.
    return KeepBelowTraceBound(value, 9, 0, "QW_LUNState::LunStateConvert: %d,%d");
}

// The field order here must match the reads in restoreGuts: six ints, the rebuild byte, three
// flags, the verify byte, then the state, BCV and OWN.
void QW_LUNState::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    for (int v : {lunNumber_, raidType_, elementSize_, raid3MemorySize_, currentOwner_, defaultOwner_})
        out.PutUInt(static_cast<unsigned int>(v));
    out.PutUChar(rebuildTime_);
    for (int v : {autoTrespass_, autoAssign_, nMinusOneAndGo_}) out.PutUInt(static_cast<unsigned int>(v));
    out.PutUChar(verifyTime_);
    for (int v : {lunState_, bcv_, own_}) out.PutUInt(static_cast<unsigned int>(v));
}

void QW_LUNState::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    // If the object part failed to load, no field is read.
    if (in.fail()) return;
    unsigned int a[6];
    for (unsigned int& v : a) v = in.GetUInt();
    unsigned char rebuild = in.GetUChar();
    unsigned int flags[3];
    for (unsigned int& v : flags) v = in.GetUInt();
    unsigned char verify = in.GetUChar();
    unsigned int b[3];
    for (unsigned int& v : b) v = in.GetUInt();
    // One failed read anywhere in the record keeps every field at its previous value.
    if (in.fail()) return;
    // The LUN number, element size and RAID3 memory size are taken unchecked; the other fields go
    // through converters that map out-of-range values to a fixed value.
    lunNumber_ = static_cast<int>(a[0]);
    raidType_ = RaidTypeConvert(a[1]);
    elementSize_ = static_cast<int>(a[2]);
    raid3MemorySize_ = static_cast<int>(a[3]);
    currentOwner_ = DeviceSuffixConvert(a[4]);
    defaultOwner_ = DeviceSuffixConvert(a[5]);
    rebuildTime_ = rebuild;
    autoTrespass_ = _booleanConvert(flags[0]);
    autoAssign_ = _booleanConvert(flags[1]);
    nMinusOneAndGo_ = QW_GLOBALS::BooleanConvert(static_cast<int>(flags[2]));
    verifyTime_ = verify;
    lunState_ = LunStateConvert(b[0]);
    bcv_ = QW_GLOBALS::BooleanConvert(static_cast<int>(b[1]));
    own_ = QW_GLOBALS::BooleanConvert(static_cast<int>(b[2]));
}

// ----------------------------------------------------------------- QW_LUNCache

QW_LUNCache::QW_LUNCache(int lunNumber, int readCacheEnabled, int writeCacheEnabled, int writeAsideSize,
                         int idleDelayTime, int idleThreshold, int prefetchType, int retainPrefetchData,
                         int prefetchSize, int prefetchMultiplier, int segmentSize, int segmentMultiplier,
                         int maxPrefetch, int prefetchDisableSize, int prefetchIdleCount)
    : v_{lunNumber,   readCacheEnabled, writeCacheEnabled,  writeAsideSize, idleDelayTime,
         idleThreshold, prefetchType,   retainPrefetchData, prefetchSize,   prefetchMultiplier,
         segmentSize, segmentMultiplier, maxPrefetch,       prefetchDisableSize, prefetchIdleCount} {}

int QW_LUNCache::operator=(const QW_LUNCache& other) {
    if (&other == this) return 0;
    // All fields are compared as one array, so any single differing field, such as the idle
    // threshold, makes the merge return 1.
    if (std::equal(std::begin(v_), std::end(v_), std::begin(other.v_))) return 0;
    _assign(other);
    return 1;
}

void QW_LUNCache::_assign(const QW_LUNCache& other) {
    if (&other == this) return;
    std::copy(std::begin(other.v_), std::end(other.v_), std::begin(v_));
    QW_Object::operator=(other);
}

int QW_LUNCache::_booleanConvert(unsigned int value) {
    return qw_model::ZeroOrOne(value, "QW_LUNCache::_booleanConvert: %d");
}

int QW_LUNCache::PrefetchTypeConvert(unsigned int value) {
    // 0 to 3 pass unchanged; a larger value, for example 7, becomes kPrefetchUnknown (3).
    return KeepBelowTraceBound(value, 4, kPrefetchUnknown, "QW_LUNCache::PrefetchTypeConvert: %d,%d");
}

void QW_LUNCache::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // Fields are written as kFieldCount unsigned values in Field enum order, with no count before
    // them.
    for (int v : v_) out.PutUInt(static_cast<unsigned int>(v));
}

void QW_LUNCache::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    unsigned int r[kFieldCount];
    for (unsigned int& v : r) v = in.GetUInt();
    if (in.fail()) return;
    // Every field is first copied raw; the four flag and type fields are then replaced by their
    // converted values. For example, a stored prefetch type of 5 ends up as 3.
    for (int i = 0; i < kFieldCount; ++i) v_[i] = static_cast<int>(r[i]);
    v_[kReadCache] = _booleanConvert(r[kReadCache]);
    v_[kWriteCache] = _booleanConvert(r[kWriteCache]);
    v_[kPrefetchType] = PrefetchTypeConvert(r[kPrefetchType]);
    v_[kRetain] = _booleanConvert(r[kRetain]);
}

// ----------------------------------------------------------- QW_LUNPerformance

QW_LUNPerformance::QW_LUNPerformance() : sampleTime_(platform::Time(1), 0) {}

QW_LUNPerformance::QW_LUNPerformance(int lunNumber) : sampleTime_(platform::Time(1), 0) {
    c_[kLunNumber] = static_cast<unsigned int>(lunNumber);
}

// valid_ keeps its default of 0, so merges treat this report through the progress-only comparison.
QW_LUNPerformance::QW_LUNPerformance(int lunNumber, unsigned int percentRebuilt, unsigned int percentBound)
    : sampleTime_(platform::Time::Now(), 0) {
    c_[kLunNumber] = static_cast<unsigned int>(lunNumber);
    c_[kPercentRebuilt] = percentRebuilt;
    c_[kPercentBound] = percentBound;
}

// The counter initializers must follow the Counter enum order, because c_ is read through those
// indexes.
QW_LUNPerformance::QW_LUNPerformance(
    int lunNumber, unsigned int hostReadRequests, unsigned int hostWriteRequests, unsigned int hostBlocksRead,
    unsigned int hostBlocksWritten, unsigned int readCacheHits, unsigned int readCacheMisses,
    unsigned int blocksPrefetched, unsigned int unusedPrefetchedBlocks, unsigned int writeCacheHits,
    unsigned int forcedFlushes, unsigned int readHitRatio, unsigned int writeHitRatio, unsigned int spare1,
    unsigned int spare2, unsigned int stripeCrossings, const unsigned int (&readHistogram)[10],
    unsigned int readOverflow, const unsigned int (&writeHistogram)[10], unsigned int writeOverflow,
    unsigned int arrayTimeStamp, unsigned int percentRebuilt, unsigned int percentBound, unsigned int spare3,
    const QW_TimeStamp& sampleTime)
    : c_{static_cast<unsigned int>(lunNumber),
         hostReadRequests,
         hostWriteRequests,
         hostBlocksRead,
         hostBlocksWritten,
         readCacheHits,
         readCacheMisses,
         blocksPrefetched,
         unusedPrefetchedBlocks,
         writeCacheHits,
         forcedFlushes,
         readHitRatio,
         writeHitRatio,
         spare1,
         spare2,
         stripeCrossings,
         arrayTimeStamp,
         percentRebuilt,
         percentBound,
         spare3},
      readOverflow_(readOverflow),
      writeOverflow_(writeOverflow),
      sampleTime_(sampleTime),
      valid_(1) {
    // Array members cannot be initialized from array references in the initializer list, so the
    // histograms are copied here.
    std::copy(std::begin(readHistogram), std::end(readHistogram), std::begin(readHistogram_));
    std::copy(std::begin(writeHistogram), std::end(writeHistogram), std::begin(writeHistogram_));
}

namespace {

// For example, bucket -1 or 10 raises reason 1. A negative bucket appears in the error data
// converted to uint32_t, so -1 shows as 4294967295.
void CheckBucket(int bucket, const char* origin, const char* trace) {
    if (bucket < 0 || bucket >= QW_LUNPerformance::kBuckets)
        QW_RaiseError(origin, 1, static_cast<uint32_t>(bucket), QW_LUNPerformance::kBuckets, 0, 0, trace, bucket,
                      QW_LUNPerformance::kBuckets);
}

}  // namespace

unsigned int QW_LUNPerformance::GetReadHistogram(int bucket) const {
    CheckBucket(bucket, "QW_LUNPerformance::GetReadHistogram", "QW_LUNPerformance::GetReadHistogram: %d %d");
    return readHistogram_[bucket];
}

unsigned int QW_LUNPerformance::GetWriteHistogram(int bucket) const {
    CheckBucket(bucket, "QW_LUNPerformance::GetWriteHistogram", "QW_LUNPerformance::GetWriteHistogram: %d %d");
    return writeHistogram_[bucket];
}

int QW_LUNPerformance::operator=(const QW_LUNPerformance& other) {
    if (&other == this) return 0;
    // A measured report is compared only on the 20 counters and the two overflow counts. A report
    // that differs only in histogram buckets or sample time returns 0 and leaves the old buckets
    // in place.
    if (other.valid_ == 1) {
        if (std::equal(std::begin(c_), std::end(c_), std::begin(other.c_)) &&
            readOverflow_ == other.readOverflow_ && writeOverflow_ == other.writeOverflow_)
            return 0;
        _assign(other);
        return 1;
    }
    // An unmeasured report is told apart by the bind and rebuild progress
    // only; when that moved, the report replaces the part as a whole, so the
    // part no longer claims measured counters it was not sent.
    if (c_[kLunNumber] == other.c_[kLunNumber] && c_[kPercentRebuilt] == other.c_[kPercentRebuilt] &&
        c_[kPercentBound] == other.c_[kPercentBound])
        return 0;
    _assign(other);
    return 1;
}

// The whole part is replaced, including the valid flag and the sample time, whichever kind of
// report triggered the merge.
void QW_LUNPerformance::_assign(const QW_LUNPerformance& other) {
    if (&other == this) return;
    std::copy(std::begin(other.c_), std::end(other.c_), std::begin(c_));
    std::copy(std::begin(other.readHistogram_), std::end(other.readHistogram_), std::begin(readHistogram_));
    std::copy(std::begin(other.writeHistogram_), std::end(other.writeHistogram_), std::begin(writeHistogram_));
    readOverflow_ = other.readOverflow_;
    writeOverflow_ = other.writeOverflow_;
    sampleTime_ = other.sampleTime_;
    valid_ = other.valid_;
    QW_Object::operator=(other);
}

// The stream order is counters 0 to 15, ten read buckets, read overflow, ten write buckets, write
// overflow, counters 16 to 19, then the time, milliseconds and valid flag. That is 42 counter
// values before the time.
void QW_LUNPerformance::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    for (int i = kLunNumber; i <= kStripeCrossings; ++i) out.PutUInt(c_[i]);
    for (unsigned int b : readHistogram_) out.PutUInt(b);
    out.PutUInt(readOverflow_);
    for (unsigned int b : writeHistogram_) out.PutUInt(b);
    out.PutUInt(writeOverflow_);
    for (int i = kArrayTimeStamp; i <= kSpare3; ++i) out.PutUInt(c_[i]);
    // The time stamp is written as two values, the time and its milliseconds.
    out.PutTime(sampleTime_.GetTime());
    out.PutUInt(static_cast<unsigned int>(sampleTime_.GetMilliseconds()));
    out.PutUInt(static_cast<unsigned int>(valid_));
}

void QW_LUNPerformance::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    unsigned int c[kCounterCount];
    unsigned int rh[kBuckets], wh[kBuckets];
    // Together with the loop for counters 16 to 19, this fills all kCounterCount locals before any
    // of them are copied.
    for (int i = kLunNumber; i <= kStripeCrossings; ++i) c[i] = in.GetUInt();
    for (unsigned int& b : rh) b = in.GetUInt();
    unsigned int ro = in.GetUInt();
    for (unsigned int& b : wh) b = in.GetUInt();
    unsigned int wo = in.GetUInt();
    for (int i = kArrayTimeStamp; i <= kSpare3; ++i) c[i] = in.GetUInt();
    platform::Time time = in.GetTime();
    unsigned int ms = in.GetUInt();
    unsigned int valid = in.GetUInt();
    if (in.fail()) return;
    std::copy(std::begin(c), std::end(c), std::begin(c_));
    std::copy(std::begin(rh), std::end(rh), std::begin(readHistogram_));
    std::copy(std::begin(wh), std::end(wh), std::begin(writeHistogram_));
    readOverflow_ = ro;
    writeOverflow_ = wo;
    sampleTime_ = QW_TimeStamp(time, static_cast<int>(ms));
    // Any nonzero stored flag, for example 5, becomes 1.
    valid_ = valid != 0 ? 1 : 0;
}

// ----------------------------------------------------------------- QW_LUNMedia

QW_LUNMedia::QW_LUNMedia(const QW_LUNMedia& other)
    : QW_Object(other), lunNumber_(other.lunNumber_), partitions_(other.partitions_) {}

int QW_LUNMedia::AddPartition(const QW_DiskPartition& partition) {
    partitions_.Append(partition);
    // The count after appending: the first partition added to an empty part returns 1.
    return GetNumberOfPartitions();
}

QW_DiskPartition& QW_LUNMedia::GetPartition(unsigned int index) const {
    // The index is unsigned, so a negative int passed in by a caller arrives as a large value and
    // fails this check. With three partitions, index 3 throws, carrying the index and the count.
    if (index >= partitions_.Count())
        throw QW_MakeError("QW_LUNMedia::GetPartition", 1, index, static_cast<uint32_t>(partitions_.Count()));
    return partitions_.At(index);
}

int QW_LUNMedia::operator=(const QW_LUNMedia& other) {
    if (&other == this) return 0;
    // Equal means the same LUN number and an equal partition list; when either differs, the whole
    // list is replaced.
    if (lunNumber_ == other.lunNumber_ && partitions_.Equal(other.partitions_)) return 0;
    _assign(other);
    return 1;
}

void QW_LUNMedia::_assign(const QW_LUNMedia& other) {
    if (&other == this) return;
    lunNumber_ = other.lunNumber_;
    partitions_ = other.partitions_;
    QW_Object::operator=(other);
}

void QW_LUNMedia::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutUInt(static_cast<unsigned int>(lunNumber_));
    // The LUN number is written first, then the partition list in its own format.
    partitions_.Save(out);
}

void QW_LUNMedia::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    unsigned int lun = in.GetUInt();
    // If the LUN number could not be read, the partitions are not read either.
    if (in.fail()) return;
    lunNumber_ = static_cast<int>(lun);
    // Existing partitions stay in place: restoring two partitions into a part that holds two
    // leaves four.
    partitions_.RestoreAppend(in);
}
