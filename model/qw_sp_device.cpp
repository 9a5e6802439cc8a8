/*
 * Models a storage processor that embeds an event log, a state part and a performance part. It
 * keeps pointer lists of write caches, read caches, RAID-3, extended and TRELK partitions and
 * memory banks, filled through the _add...toList methods. Report getters read these parts and
 * raise QW errors on a bad index or a null entry. Memory, time, trespass and reboot requests go
 * through the subsystem back pointer set by SetSPBackPtr, returning error 17 while it is null. A
 * polled SP merges part by part through operator= and the UpdateSPDevice overloads, and saveGuts
 * and restoreGuts stream everything in one matching order.
 */
#include "model/qw_sp_device.h"

#include <algorithm>

#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_memory_bank.h"
#include "model/qw_part_merge.h"
#include "model/qw_partition.h"
#include "model/qw_subsystem_link.h"

namespace {

// Entry i of a list of member pointers, with the range and null-entry
// errors of the SP device's accessors.
template <class T>
T* ListEntry(const std::vector<T*>& list, unsigned int i, const char* rangeOrigin, const char* rangeTrace,
             const char* nullOrigin, const char* nullTrace) {
    const unsigned int count = static_cast<unsigned int>(list.size());
    // The index is checked against the size before any entry is read. For a list of two entries, i
    // = 2 raises reason 1 with 2 and 2 as its values. A null entry at a valid index raises reason
    // 4 with the index.
    if (i >= count) QW_RaiseError(rangeOrigin, 1, i, count, 0, 0, rangeTrace, static_cast<int>(i), static_cast<int>(count));
    if (list[i] == nullptr) QW_RaiseError(nullOrigin, 4, i, 0, 0, 0, nullTrace, static_cast<int>(i));
    return list[i];
}

int FrontEndEntry(const std::vector<int>& list, unsigned int i, const char* origin) {
    // Front-end lists hold plain ints, so only the range is checked; past the end this throws a
    // reason-1 error carrying the index and the list size.
    if (i >= list.size()) throw QW_MakeError(origin, 1, i, static_cast<uint32_t>(list.size()));
    return list[i];
}

// Writes every entry of a list, its count first.
template <class T>
void SaveList(platform::OutStream& out, const std::vector<T*>& list) {
    // Null entries are written as they stand; RestoreList reads the same count back and fills the
    // existing entries in place.
    out.PutUInt(static_cast<uint32_t>(list.size()));
    for (const T* p : list) out.PutObject(p);
}

// Reads a list's count and its entries into the members already listed. A
// count beyond the list is refused before any entry of it is overwritten.
template <class T>
bool RestoreList(platform::InStream& in, const std::vector<T*>& list, const char* name) {
    // Entries past n keep their current contents, so a stream holding fewer entries than the list
    // overwrites only the first n. For example, a list of 2 and a count of 3 traces WC 3 2, marks
    // the stream failed and restores nothing.
    const uint32_t n = in.GetUInt();
    if (!in.good()) return false;
    if (n > list.size()) {
        QW_Trace("QW_SPDevice::restoreGuts() %s %d %d", name, static_cast<int>(n), static_cast<int>(list.size()));
        in.SetFail();
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Entries are restored into objects the list already points to, so a null entry cannot
        // take the data and the stream is failed instead.
        if (list[i] == nullptr) {
            in.SetFail();
            return false;
        }
        // A failed member read stops this list, leaving its later entries as they were.
        if (!in.GetEmbeddedMember(*list[i])) return false;
    }
    return true;
}

template <class T>
bool SameBank(const T& entry, const T& polled) {
    return entry.GetBank() == polled.GetBank();
}

template <class T>
int MergeByAssignment(T& entry, const T& polled) {
    // The part's assignment yields its change flag here, and that flag becomes the merge result.
    return entry = polled;
}

// Merges a polled part into the first list entry that matches it; on a
// change the SP takes the part's time of change and notifies. A part that
// matches no entry is traced and ignored.
template <class T, class Match, class Merge>
int MergeIntoEntry(QW_SPDevice& sp, const std::vector<T*>& list, const T& polled, Match match, Merge merge,
                   const char* missingTrace, int traceValue) {
    // Only the first matching entry merges, so a duplicate entry later in the list is never
    // updated; null entries are skipped.
    for (T* entry : list) {
        if (entry == nullptr || !match(*entry, polled)) continue;
        const int changed = merge(*entry, polled);
        // On a change, the SP's QW_Object part is assigned from the polled part itself, not from a
        // polled SP.
        if (changed) sp.QW_Object::operator=(polled);
        return changed;
    }
    QW_Trace(missingTrace, traceValue);
    return 0;
}

}  // namespace

// ---- construction -------------------------------------------------------------

QW_SPDevice::QW_SPDevice() : QW_Device(kTypeSP, 0, 0, kStateInvalid) {}

// The device state comes from the supplied state part, so the device and its state agree from the
// start.
QW_SPDevice::QW_SPDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                         const QW_EventLog& eventLog)
    : QW_Device(kTypeSP, prefix, suffix, state.GetDeviceState()),
      eventLog_(eventLog),
      state_(state),
      performance_(performance) {}

// The partition and bank lists are not copied from other, and the back pointer is copied as it
// stands, so the copy points at other's subsystem.
QW_SPDevice::QW_SPDevice(const QW_SPDevice& other)
    : QW_Device(kTypeSP, other.GetPrefix(), other.GetSuffix(), other.GetState()),
      eventLog_(other.eventLog_),
      state_(other.state_),
      performance_(other.performance_),
      subsystem_(other.subsystem_) {}

// _clearPartitionLists, shown below, only clears the vectors and deletes none of the parts they
// point to.
QW_SPDevice::~QW_SPDevice() {
    _clearBankList();
    _clearPartitionLists();
}

void QW_SPDevice::SetSPBackPtr(QW_SPSubsystemLink* subsystem) {
    subsystem_ = subsystem;
    // The event log gets the same subsystem, so after this call the log and the SP name one
    // subsystem.
    eventLog_.SetSubsystem(subsystem);
}

std::string QW_SPDevice::GetDeviceName() const { return QW_RAIDXX_GLOBALS::SPString(GetPrefix(), GetSuffix()); }

// Every list entry is dereferenced, so each must be non-null. The embedded parts and every cache,
// partition and bank take the device's prefix and suffix.
void QW_SPDevice::InitializeLocation(int prefix, int suffix) {
    QW_Device::InitializeLocation(prefix, suffix);
    eventLog_.InitializeLocation(prefix, suffix);
    state_.InitializeLocation(prefix, suffix);
    performance_.InitializeLocation(prefix, suffix);
    for (QW_WriteCache* p : writeCaches_) p->InitializeLocation(prefix, suffix);
    for (QW_ReadCache* p : readCaches_) p->InitializeLocation(prefix, suffix);
    for (QW_R3Partition* p : raid3_) p->InitializeLocation(prefix, suffix);
    for (QW_MemoryPartition* p : extended_) p->InitializeLocation(prefix, suffix);
    for (QW_MemoryPartition* p : trelk_) p->InitializeLocation(prefix, suffix);
    for (QW_MemoryBank* b : banks_) b->InitializeLocation(prefix, suffix);
}

// ---- lists ------------------------------------------------------------------------

unsigned int QW_SPDevice::_addWCtoList(QW_WriteCache* p) {
    // Each add returns the list's new size, which is the 1-based position of the entry just added;
    // a first add returns 1.
    writeCaches_.push_back(p);
    return Count(writeCaches_);
}

unsigned int QW_SPDevice::_addRCtoList(QW_ReadCache* p) {
    readCaches_.push_back(p);
    return Count(readCaches_);
}

unsigned int QW_SPDevice::_addR3toList(QW_R3Partition* p) {
    raid3_.push_back(p);
    return Count(raid3_);
}

unsigned int QW_SPDevice::_addExttoList(QW_MemoryPartition* p) {
    // A null partition takes type 0 for the check. A part of another type is only traced, with the
    // expected kind rather than its own type, and is appended anyway.
    const int type = p ? p->GetPartitionType() : 0;
    if (type != QW_MemoryPartition::kNone && type != QW_MemoryPartition::kExtended)
        QW_Trace("QW_SPDevice::_addExttoList() part %d", QW_MemoryPartition::kExtended);
    extended_.push_back(p);
    return Count(extended_);
}

unsigned int QW_SPDevice::_addTrelktoList(QW_MemoryPartition* p) {
    // Same check as _addExttoList, against the TRELK kind.
    const int type = p ? p->GetPartitionType() : 0;
    if (type != QW_MemoryPartition::kNone && type != QW_MemoryPartition::kTrelk)
        QW_Trace("QW_SPDevice::_addTrelktoList() part %d", QW_MemoryPartition::kTrelk);
    trelk_.push_back(p);
    return Count(trelk_);
}

unsigned int QW_SPDevice::_addBanktoList(QW_MemoryBank* p) {
    banks_.push_back(p);
    return Count(banks_);
}

// Only the vectors are emptied; the parts they pointed to are left as they are.
void QW_SPDevice::_clearPartitionLists() {
    writeCaches_.clear();
    readCaches_.clear();
    raid3_.clear();
    extended_.clear();
    trelk_.clear();
}

QW_WriteCache* QW_SPDevice::GetWriteCache(unsigned int i) const {
    return ListEntry(writeCaches_, i, "QW_SPDevice::GetWriteCache", "QW_SPDevice::GetWriteCache: %d %d",
                     "QW_SPDevice::GetWriteCache", "QW_SPDevice::GetWriteCache: NULL POINTER %d");
}

QW_ReadCache* QW_SPDevice::GetReadCache(unsigned int i) const {
    return ListEntry(readCaches_, i, "QW_SPDevice::GetReadCache", "QW_SPDevice::GetReadCache: %d %d",
                     "QW_SPDevice::GetReadCache", "QW_SPDevice::GetReadCache: NULL POINTER %d");
}

QW_R3Partition* QW_SPDevice::GetR3Partitition(unsigned int i) const {
    return ListEntry(raid3_, i, "QW_SPDevice::GetR3Partitition", "QW_SPDevice::GetR3Partitition: %d %d",
                     "QW_SPDevice::GetR3Partitition", "QW_SPDevice::GetR3Partitition: NULL POINTER %d");
}

QW_MemoryPartition* QW_SPDevice::GetExtendedPartitition(unsigned int i) const {
    return ListEntry(extended_, i, "QW_SPDevice::GetExtendedPartitition",
                     "QW_SPDevice::GetExtendedPartitition: %d %d", "QW_SPDevice::GetExtendedPartitition",
                     "QW_SPDevice::GetExtendedPartitition: NULL POINTER %d");
}

QW_MemoryPartition* QW_SPDevice::GetTrelkPartitition(unsigned int i) const {
    return ListEntry(trelk_, i, "QW_SPDevice::GetTrelkPartitition", "QW_SPDevice::GetTrelkPartitition: %d %d",
                     "QW_SPDevice::GetTrelkPartitition", "QW_SPDevice::GetTrelkPartitition: NULL POINTER %d");
}

QW_MemoryBank* QW_SPDevice::GetMemoryBank(unsigned int i) const {
    return ListEntry(banks_, i, "QWSPDevice::GetBankAt", "QW_SPDevice::GetBankAt: %d %d",
                     "QW_SPDevice::GetMemoryBank()", "QW_SPDevice::GetMemoryBank() - NULL POINTER %d");
}

// Null banks are skipped, and an SP with no banks reports 0.
int QW_SPDevice::GetTotalMemory() const {
    int total = 0;
    for (const QW_MemoryBank* b : banks_)
        if (b != nullptr) total += b->GetTotalSize();
    return total;
}

// ---- report getters ---------------------------------------------------------------

int QW_SPDevice::GetNumberOfFrontEnds() const { return performance_.GetNumberOfFrontEnds(); }
// Each index is checked against its own list in the performance part, so the three lists may
// differ in length without any read going past one of them.
int QW_SPDevice::GetFrontEndID(unsigned int i) const {
    return FrontEndEntry(performance_.GetFrontEndIDs(), i, "QW_SPDevice::GetFrontEndID");
}
int QW_SPDevice::GetFrontEndIdleTicks(unsigned int i) const {
    return FrontEndEntry(performance_.GetFrontEndIdleTicks(), i, "QW_SPDevice::GetFrontEndIdleTicks");
}
int QW_SPDevice::GetFrontEndBusyTicks(unsigned int i) const {
    return FrontEndEntry(performance_.GetFrontEndBusyTicks(), i, "QW_SPDevice::GetFrontEndBusyTicks");
}
unsigned int QW_SPDevice::GetIdleTicks() const { return Counter(QW_SPPerformance::kIdleTicks); }
unsigned int QW_SPDevice::GetBusyTicks() const { return Counter(QW_SPPerformance::kBusyTicks); }
unsigned int QW_SPDevice::GetTotalReads() const { return Counter(QW_SPPerformance::kReadRequests); }
unsigned int QW_SPDevice::GetTotalWrites() const { return Counter(QW_SPPerformance::kWriteRequests); }
unsigned int QW_SPDevice::GetBlocksRead() const { return Counter(QW_SPPerformance::kBlocksRead); }
unsigned int QW_SPDevice::GetBlocksWritten() const { return Counter(QW_SPPerformance::kBlocksWritten); }
unsigned int QW_SPDevice::GetSumQueueLengths() const { return Counter(QW_SPPerformance::kSumQueueLengths); }
unsigned int QW_SPDevice::GetArrivalsNonzero() const { return Counter(QW_SPPerformance::kArrivalsNonZeroQueue); }

// Each cache getter goes through GetReadCache or GetWriteCache, so a bad index or a null entry
// raises there before the part is read.
int QW_SPDevice::GetReadCachePageSize(unsigned int i) const { return GetReadCache(i)->GetPageSize(); }
int QW_SPDevice::GetReadHitPercentage(unsigned int i) const { return GetReadCache(i)->GetReadHitRatio(); }
unsigned int QW_SPDevice::GetReadCacheSizeInMB(unsigned int i) const { return GetReadCache(i)->GetSize(); }
int QW_SPDevice::GetReadCacheState(unsigned int i) const { return GetReadCache(i)->GetReadCacheState(); }
std::string QW_SPDevice::GetReadCacheStateAsString(unsigned int i) const {
    // The state code is turned into text by the shared globals, with the same mapping for read and
    // write caches.
    return QW_RAIDXX_GLOBALS::GetCacheStateAsString(GetReadCacheState(i));
}
int QW_SPDevice::IsWriteCacheMirrored(unsigned int i) const { return GetWriteCache(i)->IsMirrored(); }
unsigned int QW_SPDevice::GetHighWatermark(unsigned int i) const { return GetWriteCache(i)->GetHighWatermark(); }
unsigned int QW_SPDevice::GetLowWatermark(unsigned int i) const { return GetWriteCache(i)->GetLowWatermark(); }
int QW_SPDevice::GetWriteHitPercentage(unsigned int i) const { return GetWriteCache(i)->GetWriteHitRatio(); }
int QW_SPDevice::GetTotalPages(unsigned int i) const { return GetWriteCache(i)->GetTotalPages(); }
int QW_SPDevice::GetPeerTotalPages(unsigned int i) const { return GetWriteCache(i)->GetPeerTotalPages(); }
int QW_SPDevice::GetUnassignedPages(unsigned int i) const { return GetWriteCache(i)->GetUnassignedPages(); }
int QW_SPDevice::GetDirtyPages(unsigned int i) const { return GetWriteCache(i)->GetDirtyPages(); }
int QW_SPDevice::GetPagesOwned(unsigned int i) const { return GetWriteCache(i)->GetPagesOwned(); }
int QW_SPDevice::GetHighWatermarkFlushOn(unsigned int i) const { return GetWriteCache(i)->GetHighWatermarkFlushOn(); }
int QW_SPDevice::GetIdleFlush(unsigned int i) const { return GetWriteCache(i)->GetIdleFlush(); }
int QW_SPDevice::GetLowWatermarkFlushOff(unsigned int i) const { return GetWriteCache(i)->GetLowWatermarkFlushOff(); }
int QW_SPDevice::GetWriteCacheFlushes(unsigned int i) const { return GetWriteCache(i)->GetWriteCacheFlushes(); }
int QW_SPDevice::GetWriteCacheBlocksFlushed(unsigned int i) const {
    return GetWriteCache(i)->GetWriteCacheBlocksFlushed();
}
unsigned int QW_SPDevice::GetWriteCacheSizeInMB(unsigned int i) const { return GetWriteCache(i)->GetSize(); }
int QW_SPDevice::GetWriteCacheState(unsigned int i) const { return GetWriteCache(i)->GetWriteCacheState(); }
std::string QW_SPDevice::GetWriteCacheStateAsString(unsigned int i) const {
    return QW_RAIDXX_GLOBALS::GetCacheStateAsString(GetWriteCacheState(i));
}
unsigned int QW_SPDevice::GetR3PartitionSizeInMB(unsigned int i) const { return GetR3Partitition(i)->GetSize(); }
unsigned int QW_SPDevice::GetExtendedSizeInMB(unsigned int i) const { return GetExtendedPartitition(i)->GetSize(); }

// Observers attach to the embedded parts, not to the SP itself, so an observer registered here
// with performance_ must be deregistered from it too.
QW_Object* QW_SPDevice::RegisterPerformanceObserver(QW_ObjectObserver* o) { return performance_.RegisterObserver(o); }
QW_ObjectObserver* QW_SPDevice::DeregisterPerformanceObserver(QW_ObjectObserver* o) {
    return performance_.DeregisterObserver(o);
}
QW_Object* QW_SPDevice::RegisterStateObserver(QW_ObjectObserver* o) { return state_.RegisterObserver(o); }
QW_ObjectObserver* QW_SPDevice::DeregisterStateObserver(QW_ObjectObserver* o) { return state_.DeregisterObserver(o); }
QW_Object* QW_SPDevice::RegisterEventLogObserver(QW_ObjectObserver* o) { return eventLog_.RegisterObserver(o); }
QW_ObjectObserver* QW_SPDevice::DeregisterEventLogObserver(QW_ObjectObserver* o) {
    return eventLog_.DeregisterObserver(o);
}

// ---- memory limits ---------------------------------------------------------------------

unsigned int QW_SPDevice::_bothSPLimit(unsigned int (QW_SPDevice::*limit)(int) const, int bothSPs) const {
    // The limit method is first called with 0 on this SP, giving its single-SP value. With bothSPs
    // set and a subsystem present, each present SP of the subsystem, this one included, is asked
    // the same way and the smallest value wins. An SP that is null or not present is skipped. For
    // example, own 64 and peer 48 give 48.
    unsigned int m = (this->*limit)(0);
    if (bothSPs == 0 || subsystem_ == nullptr) return m;
    const unsigned int count = subsystem_->GetNumberOfSPs();
    for (unsigned int i = 0; i < count; ++i) {
        const QW_SPDevice* sp = subsystem_->GetSPAt(i);
        if (sp == nullptr || sp->GetState() != kStatePresent) continue;
        const unsigned int v = (sp->*limit)(0);
        if (v < m) m = v;
    }
    return m;
}

// With bothSPs set, the method hands itself to _bothSPLimit, which calls it back with 0. The
// recursion therefore stops after one level, and the result is the lowest assignable memory across
// the present SPs.
unsigned int QW_SPDevice::GetMaxReadCacheValue(int bothSPs) const {
    if (bothSPs == 0) return GetAssignableMemory();
    return _bothSPLimit(&QW_SPDevice::GetMaxReadCacheValue, bothSPs);
}

unsigned int QW_SPDevice::GetMaxWriteCacheValue(int bothSPs) const {
    if (bothSPs == 0) return GetAssignableMemory();
    return _bothSPLimit(&QW_SPDevice::GetMaxWriteCacheValue, bothSPs);
}

unsigned int QW_SPDevice::GetMaxRAID3Value(int bothSPs) const {
    if (bothSPs == 0) return GetAssignableMemory();
    return _bothSPLimit(&QW_SPDevice::GetMaxRAID3Value, bothSPs);
}

unsigned int QW_SPDevice::GetMaxExtendedMemoryValue(int bothSPs) const {
    if (bothSPs == 0) return GetAssignableMemory();
    return _bothSPLimit(&QW_SPDevice::GetMaxExtendedMemoryValue, bothSPs);
}

// The first SP in the subsystem that is not this one is the peer. With no back pointer this is
// traced and gives null, and a subsystem holding only this SP also gives null.
QW_SPDevice* QW_SPDevice::_getPeerSP() const {
    if (subsystem_ == nullptr) {
        QW_Trace("QW_SPDevice::_getPeerSP() NO PARENT");
        return nullptr;
    }
    const unsigned int count = subsystem_->GetNumberOfSPs();
    for (unsigned int i = 0; i < count; ++i) {
        QW_SPDevice* sp = subsystem_->GetSPAt(i);
        if (sp != this) return sp;
    }
    return nullptr;
}

// ---- page size ----------------------------------------------------------------------------

int QW_SPDevice::GetIOSizeInPercent() const {
    // The subsystem page size maps to a percentage: 2 gives 0, 4 gives 33, 8 gives 67 and 16 gives
    // 100. Any other size, and a missing subsystem, are traced and give 0.
    if (subsystem_ == nullptr) {
        QW_Trace("QW_SPDevice::GetIOSizeInPercent() %s", "NULL SUBSYSTEM");
        return 0;
    }
    const int pageSize = subsystem_->GetPageSize();
    switch (pageSize) {
        case 2: return 0;
        case 4: return 33;
        case 8: return 67;
        case 16: return 100;
        default: QW_Trace("QW_SPDevice::GetIOSizeInPercent() %d", pageSize); return 0;
    }
}

// Inverse of GetIOSizeInPercent, by thresholds at 25, 50 and 75, so each percentage it produces
// converts back: 33 gives 4, 67 gives 8 and 100 gives 16. Values above 100 are traced but still
// give 16.
int QW_SPDevice::ConvertPercentageToPageSize(unsigned int percent) {
    if (percent < 25) return 2;
    if (percent < 50) return 4;
    if (percent < 75) return 8;
    if (percent > 100) QW_Trace("QW_SPDevice::ConvertPercentageToPageSize() %d", static_cast<int>(percent));
    return 16;
}

// ---- requests -------------------------------------------------------------------------------

QW_ERROR QW_SPDevice::_checkSPBackPtr() const {
    // Every request below checks this first; without a back pointer it returns reason 17 and sends
    // nothing.
    if (subsystem_ != nullptr) return QW_ERROR();
    return QW_MakeError("QW_SPDevice::_checkSPBackPtr()", 17);
}

// Precondition: subsystem_ is non-null, as the setters check before calling. Read cache and
// extended sizes come from the SPs with suffixes 1 and 2, taking 0 when one is missing. Write
// cache and RAID-3 sizes come from this SP's entry 0, which raises if that list is empty.
QW_SPDevice::MemoryFigures QW_SPDevice::CurrentMemoryFigures() const {
    const QW_SPDevice* a = subsystem_->GetSPBySuffix(1);
    const QW_SPDevice* b = subsystem_->GetSPBySuffix(2);
    MemoryFigures f;
    f.pageSize = subsystem_->GetPageSize();
    f.write = static_cast<int>(GetWriteCacheSizeInMB(0));
    f.readA = a ? static_cast<int>(a->GetReadCacheSizeInMB(0)) : 0;
    f.readB = b ? static_cast<int>(b->GetReadCacheSizeInMB(0)) : 0;
    f.raid3 = static_cast<int>(GetR3PartitionSizeInMB(0));
    f.extendedA = a ? static_cast<int>(a->GetExtendedSizeInMB(0)) : 0;
    f.extendedB = b ? static_cast<int>(b->GetExtendedSizeInMB(0)) : 0;
    return f;
}

// The whole set of figures is sent with this SP's suffix, so a change to one field resends the
// rest unchanged.
QW_ERROR QW_SPDevice::SendMemoryPartitions(const MemoryFigures& f) {
    return subsystem_->SetMemoryPartitions(GetSuffix(), f.pageSize, f.write, f.readA, f.readB, f.raid3, f.extendedA,
                                           f.extendedB);
}

// The current figures are read first so that only the write size changes in the request; the other
// partitions keep their present sizes.
QW_ERROR QW_SPDevice::SetWriteCacheSizeInMB(int megabytes) {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    MemoryFigures f = CurrentMemoryFigures();
    f.write = megabytes;
    return SendMemoryPartitions(f);
}

QW_ERROR QW_SPDevice::SetR3PartitionSizeInMB(int megabytes) {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    MemoryFigures f = CurrentMemoryFigures();
    f.raid3 = megabytes;
    return SendMemoryPartitions(f);
}

QW_ERROR QW_SPDevice::SetReadCacheSizeInMB(int megabytes) {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    MemoryFigures f = CurrentMemoryFigures();
    // Read cache sizes are per SP: suffix 1 fills readA and suffix 2 fills readB. Any other suffix
    // is traced, and the unchanged figures are still sent.
    if (GetSuffix() == 1)
        f.readA = megabytes;
    else if (GetSuffix() == 2)
        f.readB = megabytes;
    else
        QW_Trace("QW_SPDevice::SetReadCacheSizeInMB bad suffix %d", GetSuffix());
    return SendMemoryPartitions(f);
}

QW_ERROR QW_SPDevice::SetExtendedSizeInMB(int megabytes) {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    MemoryFigures f = CurrentMemoryFigures();
    // As with the read cache, the suffix picks extendedA or extendedB, and any other suffix sends
    // the figures unchanged.
    if (GetSuffix() == 1)
        f.extendedA = megabytes;
    else if (GetSuffix() == 2)
        f.extendedB = megabytes;
    else
        QW_Trace("QW_SPDevice::SetExtendedSizeInMB bad suffix %d", GetSuffix());
    return SendMemoryPartitions(f);
}

QW_ERROR QW_SPDevice::SetMemoryPartitions(int pageSize, int raid3MB, int writeMB, int readAMB, int readBMB,
                                          int extendedAMB, int extendedBMB) {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    // raid3MB comes before writeMB among the parameters but after it in this brace list.
    return SendMemoryPartitions({pageSize, writeMB, readAMB, readBMB, raid3MB, extendedAMB, extendedBMB});
}

// The time request goes to every host connection of the subsystem's link, not only to this SP's.
QW_ERROR QW_SPDevice::SetTime(platform::Time time) {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    QW_SetTimeRequest request("", "", time, 0);
    return subsystem_->GetSubsystemLink()->SendToAllHostConnections(&request);
}

// Both trespass requests name this SP by its suffix; only the code, 0 or 2, differs between them.
QW_ERROR QW_SPDevice::SendTrespassCode0() {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    return subsystem_->Trespass(0, GetSuffix(), 255);
}

QW_ERROR QW_SPDevice::SendTrespassCode2() {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    return subsystem_->Trespass(2, GetSuffix(), 255);
}

// The option is passed through unchecked, together with this SP's suffix.
QW_ERROR QW_SPDevice::Reboot(int option) {
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    return subsystem_->Reboot(GetSuffix(), option);
}

// ---- merging --------------------------------------------------------------------------------

int QW_SPDevice::operator=(const QW_SPDevice& other) {
    // Returns a change flag rather than a reference; a self-merge returns 0.
    if (&other == this) return 0;
    // Every part is merged; none stops the others.
    const bool keepState = _keepsOwnStateAgainst(other);
    const int state = keepState ? 0 : UpdateSPDevice(other.state_);
    const int performance = UpdateSPDevice(other.performance_);
    const int log = UpdateSPDevice(other.eventLog_);
    const int device = keepState ? 0 : QW_Device::operator=(other);
    // Each merge result is stored before the test, so every part is merged even after an earlier
    // one reports a change.
    if (!(state || performance || log || device)) return 0;
    // The SP's QW_Object part follows other only when some part changed.
    QW_Object::operator=(other);
    return 1;
}

int QW_SPDevice::IsBuiltAsAbsent() const {
    // Absent means the state part is not valid and its device state is empty; both must hold.
    return state_.IsValid() != 1 && state_.GetDeviceState() == kStateEmpty ? 1 : 0;
}

int QW_SPDevice::HasOnlyEmptyBanks() const {
    // An SP with no banks counts as having only empty banks, since all_of holds on an empty range;
    // a null bank also counts as empty.
    return std::all_of(banks_.begin(), banks_.end(),
                       [](const QW_MemoryBank* b) {
                           return b == nullptr || (b->GetTotalSize() == 0 && b->GetFreeSize() == 0);
                       })
               ? 1
               : 0;
}

bool QW_SPDevice::_keepsOwnStateAgainst(const QW_SPDevice& polled) const {
    // While ownLineAnswers_ is false, the polled state always replaces this one.
    return ownLineAnswers_ && polled.IsBuiltAsAbsent() == 1;
}

bool QW_SPDevice::_keepsOwnBanksAgainst(const QW_SPDevice& polled) const {
    // Banks are kept only when the state is kept and the polled SP's banks hold no memory at all.
    return _keepsOwnStateAgainst(polled) && polled.HasOnlyEmptyBanks() == 1;
}

int QW_SPDevice::UpdateSPDevice(const QW_SPState& polled) {
    // On a change the device state follows the polled state, keeping QW_Device and state_ in step.
    const int changed = QW_MergePart(*this, state_, polled);
    if (changed) UpdateState(polled.GetDeviceState());
    return changed;
}

int QW_SPDevice::UpdateSPDevice(const QW_SPPerformance& polled) { return QW_MergePart(*this, performance_, polled); }

int QW_SPDevice::UpdateSPDevice(const QW_EventLog& polled) {
    // A self-merge returns 0 before the log is touched.
    if (&polled == &eventLog_) return 0;
    const int changed = eventLog_.UpdateEventLog(polled);
    if (changed) QW_Object::operator=(polled);
    return changed;
}

int QW_SPDevice::UpdateSPDevice(const QW_WriteCache& polled) {
    // Write and read caches are matched by bank number and merged by assignment.
    return MergeIntoEntry(*this, writeCaches_, polled, SameBank<QW_WriteCache>, MergeByAssignment<QW_WriteCache>,
                          "QW_SPDevice::UpdateSPDevice() - Missing WC %d", polled.GetBank());
}

int QW_SPDevice::UpdateSPDevice(const QW_ReadCache& polled) {
    return MergeIntoEntry(*this, readCaches_, polled, SameBank<QW_ReadCache>, MergeByAssignment<QW_ReadCache>,
                          "QW_SPDevice::UpdateSPDevice() - Missing RC %d", polled.GetBank());
}

int QW_SPDevice::UpdateSPDevice(const QW_R3Partition& polled) {
    // RAID-3 partitions match by bank but merge through UpdateR3Partition rather than assignment.
    return MergeIntoEntry(
        *this, raid3_, polled, SameBank<QW_R3Partition>,
        [](QW_R3Partition& entry, const QW_R3Partition& p) { return entry.UpdateR3Partition(p); },
        "QW_SPDevice::UpdateSPDevice() - Missing R3 %d", polled.GetBank());
}

int QW_SPDevice::UpdateSPDevice(const QW_MemoryBank& polled) {
    // Banks match by bank type, not by bank number, so only the first bank of a given type is
    // updated.
    return MergeIntoEntry(
        *this, banks_, polled,
        [](const QW_MemoryBank& entry, const QW_MemoryBank& p) { return entry.GetBankType() == p.GetBankType(); },
        [](QW_MemoryBank& entry, const QW_MemoryBank& p) { return entry.UpdateMemoryBank(p); },
        "QW_SPDevice::UpdateSPDevice() - Missing bank %d", polled.GetBankType());
}

int QW_SPDevice::UpdateSPDevice(const QW_MemoryPartition& polled) {
    // The extended partitions first, then the TRELK partitions.
    std::vector<QW_MemoryPartition*> both(extended_);
    both.insert(both.end(), trelk_.begin(), trelk_.end());
    auto sameBankAndType = [](const QW_MemoryPartition& entry, const QW_MemoryPartition& p) {
        return entry.GetBank() == p.GetBank() && entry.GetPartitionType() == p.GetPartitionType();
    };
    // The fallback runs only when no entry has the polled part's bank and type. For example, an
    // unmatched extended part on bank 2 overwrites the first untyped extended entry whose bank is
    // 0 or 2. A part of another type, or one with no such blank, falls through to MergeIntoEntry,
    // which traces it as missing.
    if (std::none_of(both.begin(), both.end(), [&](const QW_MemoryPartition* entry) {
            return entry != nullptr && sameBankAndType(*entry, polled);
        })) {
        // An SP built without the array's description (a subsystem made from
        // a descriptor) holds its extended and TRELK entries untyped; the
        // first part of their kind fills them in, so that it is not lost.
        const std::vector<QW_MemoryPartition*>* blanks = nullptr;
        if (polled.GetPartitionType() == QW_MemoryPartition::kExtended) blanks = &extended_;
        if (polled.GetPartitionType() == QW_MemoryPartition::kTrelk) blanks = &trelk_;
        if (blanks != nullptr) {
            for (QW_MemoryPartition* entry : *blanks) {
                if (entry == nullptr || entry->GetPartitionType() != QW_MemoryPartition::kNone) continue;
                // A blank with bank 0 accepts any bank; a blank with a bank set accepts only that
                // bank.
                if (entry->GetBank() != 0 && entry->GetBank() != polled.GetBank()) continue;
                const int changed = (*entry = polled);
                if (changed) QW_Object::operator=(polled);
                return changed;
            }
        }
    }
    return MergeIntoEntry(*this, both, polled, sameBankAndType, MergeByAssignment<QW_MemoryPartition>,
                          "QW_SPDevice::UpdateSPDevice() - Missing extended/trelk partition %d", polled.GetBank());
}

// Unlike operator=, this copies each part without change flags and leaves the partition and bank
// lists alone.
void QW_SPDevice::_assign(const QW_SPDevice& other) {
    if (&other == this) return;
    eventLog_ = other.eventLog_;
    // The log stays with the subsystem of the SP that holds it.
    eventLog_.SetSubsystem(subsystem_);
    state_._assign(other.state_);
    performance_._assign(other.performance_);
    // The device state is taken from the copied state before the device part is assigned.
    UpdateState(state_.GetDeviceState());
    QW_Device::_assign(other);
}

// ---- changes and persistence ---------------------------------------------------------------

void QW_SPDevice::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    // Nothing is collected unless the SP's timestamp is later than since.
    if (!(since < GetTimeStamp())) return;
    // The log is marked to send all its entries. It is then collected when it has any, when the SP
    // has no subsystem, or when its location matches the suffix of one of the link's host
    // connections.
    eventLog_.SetEntriesToSend(eventLog_.GetNumberOfEntries());
    bool askLog = eventLog_.GetEntriesToSend() != 0 || subsystem_ == nullptr;
    if (!askLog) {
        QW_SubsystemLink* link = subsystem_->GetSubsystemLink();
        const unsigned int connections = link ? link->GetNumberOfHostConnections() : 0;
        for (unsigned int i = 0; i < connections && !askLog; ++i)
            askLog = link->GetHostConnectionSuffixAt(i) == eventLog_.GetLocation();
    }
    if (askLog) eventLog_.CollectChangedObjects(list, since);
    // The state, the performance and every list entry are collected after the log, each given the
    // same since.
    state_.CollectChangedObjects(list, since);
    performance_.CollectChangedObjects(list, since);
    for (QW_WriteCache* p : writeCaches_) p->CollectChangedObjects(list, since);
    for (QW_ReadCache* p : readCaches_) p->CollectChangedObjects(list, since);
    for (QW_R3Partition* p : raid3_) p->CollectChangedObjects(list, since);
    for (QW_MemoryPartition* p : extended_) p->CollectChangedObjects(list, since);
    for (QW_MemoryPartition* p : trelk_) p->CollectChangedObjects(list, since);
    for (QW_MemoryBank* b : banks_) b->CollectChangedObjects(list, since);
}

// restoreGuts reads in this same order: device, log, state, performance, then the write cache,
// read cache, RAID-3, extended, TRELK and bank lists. Changing one order needs the other changed
// too.
void QW_SPDevice::saveGuts(platform::OutStream& out) const {
    QW_Device::saveGuts(out);
    eventLog_._sendAllWhenSending();
    out.PutEmbedded(eventLog_);
    out.PutEmbedded(state_);
    out.PutEmbedded(performance_);
    SaveList(out, writeCaches_);
    SaveList(out, readCaches_);
    SaveList(out, raid3_);
    SaveList(out, extended_);
    SaveList(out, trelk_);
    SaveList(out, banks_);
}

void QW_SPDevice::restoreGuts(platform::InStream& in) {
    // Each step ends the restore when it fails, so the later parts keep their previous values.
    QW_Device::restoreGuts(in);
    if (!in.GetEmbeddedMember(eventLog_)) return;
    if (!in.GetEmbeddedMember(state_)) return;
    if (!in.GetEmbeddedMember(performance_)) return;
    // The && chain stops at the first list that fails, leaving the later lists untouched. The
    // lists must already hold their entries, since RestoreList fills them in place.
    RestoreList(in, writeCaches_, "WC") && RestoreList(in, readCaches_, "RC") && RestoreList(in, raid3_, "R3") &&
        RestoreList(in, extended_, "Ext") && RestoreList(in, trelk_, "Trelk") && RestoreList(in, banks_, "Bank");
}
