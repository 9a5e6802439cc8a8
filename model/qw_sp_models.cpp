/*
 * Implements the SP layer for disk-processor enclosures and the four SP models. QW_SPDPEDevice
 * wraps a loop-state member around the SP device and folds it into fault status, change
 * collection, merging and persistence. It also turns changes to loop settings into requests sent
 * to every host connection. Each model's constructors register the model's own member partitions
 * with the SP device's lists and with the banks that hold them, so that registration must run
 * after the members are initialized. The Change*Value methods check a proposed size and rewrite
 * the caller's other sizes so that all of them fit. operator= merges member by member and returns
 * 1 when anything changed, while _assign copies without tracking changes.
 */
#include "model/qw_sp_models.h"

#include <algorithm>
#include <climits>

#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "manage/qw_feature_requests.h"
#include "model/qw_part_merge.h"
#include "model/qw_subsystem_link.h"

namespace {

// Memory sizes are unsigned MB values that never wrap: a sum stops at the
// largest value, a difference at 0.
unsigned int SatAdd(unsigned int a, unsigned int b) { return a > UINT_MAX - b ? UINT_MAX : a + b; }
unsigned int SatSub(unsigned int a, unsigned int b) { return a > b ? a - b : 0; }
// A bank's free size; a negative one counts as none.
unsigned int FreeSize(const QW_MemoryBank& bank) { return static_cast<unsigned int>(std::max(0, bank.GetFreeSize())); }

// Lowers a size to a limit minus the new value (0 when the value is beyond the limit).
void LowerTo(unsigned int* size, unsigned int limit, unsigned int value) {
    // With limit 64 and value 40 the target is 24, so a size of 30 drops to 24 and a size of 10
    // stays as it is; a value of 70 gives a target of 0.
    const unsigned int target = SatSub(limit, value);
    if (*size > target) *size = target;
}

// The assignable memory of the one-bank models: the four partitions and the
// bank's free memory.
unsigned int OneBankSum(const QW_SPDevice& sp, const QW_MemoryBank& bank) {
    // Each getter is called with 0, and the TRELK partition is not part of the sum; a bank whose
    // free size is negative adds nothing.
    unsigned int sum = SatAdd(sp.GetWriteCacheSizeInMB(0), sp.GetReadCacheSizeInMB(0));
    sum = SatAdd(sum, sp.GetR3PartitionSizeInMB(0));
    sum = SatAdd(sum, sp.GetExtendedSizeInMB(0));
    return SatAdd(sum, FreeSize(bank));
}

}  // namespace

// ---- QW_SPDPEDevice ---------------------------------------------------------------------

QW_SPDPEDevice::QW_SPDPEDevice(int prefix, int suffix, const QW_SPPerformance& performance,
                               const QW_SPState& state, const QW_SkelmLoopState& loopState,
                               const QW_EventLog& eventLog)
    : QW_SPDevice(prefix, suffix, performance, state, eventLog), loop_(loopState) {}

// The header declares this destructor pure, which keeps the class abstract; it still needs a body
// because each derived destructor calls it.
QW_SPDPEDevice::~QW_SPDPEDevice() = default;

// The loop's changed objects are collected only when since is earlier than this device's time
// stamp, and they go into the list before the SP device adds its own.
void QW_SPDPEDevice::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    if (since < GetTimeStamp()) loop_.CollectChangedObjects(list, since);
    QW_SPDevice::CollectChangedObjects(list, since);
}

int QW_SPDPEDevice::IsFaulted() const {
    // A device fault is enough on its own; otherwise each of the three loop flags counts only when
    // it is exactly 1.
    if (QW_Device::IsFaulted() == 1) return 1;
    return (loop_.GetFLF() == 1 || loop_.GetSLF() == 1 || loop_.GetCC() == 1) ? 1 : 0;
}

std::string QW_SPDPEDevice::GetStateAsString() const {
    // The loop-failure text is chosen only when the fault comes from the loop alone; a device
    // fault keeps the device's own state text.
    if (IsFaulted() == 1 && QW_Device::IsFaulted() == 0) return QW_RAIDXX_GLOBALS::LoopFailedOverString();
    return QW_Device::GetStateAsString();
}

void QW_SPDPEDevice::InitializeLocation(int prefix, int suffix) {
    // The loop takes the same prefix and suffix as the SP.
    QW_SPDevice::InitializeLocation(prefix, suffix);
    loop_.InitializeLocation(prefix, suffix);
}

int QW_SPDPEDevice::GetCableConnectionPrefix(unsigned int i) const {
    const std::vector<int>& prefixes = loop_.GetEnclosurePrefixes();
    const unsigned int n = static_cast<unsigned int>(prefixes.size());
    // An index at or past the loop's enclosure count is reported through QW_RaiseError with reason
    // 1, the index and the count.
    if (i >= n)
        QW_RaiseError("QW_SPDPEDevice::GetCableConnectionPrefix", 1, i, n, 0, 0,
                      "QW_SPDPEDevice::GetCableConnectionPrefix: %d %d", static_cast<int>(i), static_cast<int>(n));
    return prefixes[i];
}

int QW_SPDPEDevice::GetCableConnectionPrefixAsInteger(unsigned int i) const {
    const int prefix = GetCableConnectionPrefix(i);
    // Prefixes 7 through 18 map to 0 through 11, so prefix 9 gives 2; any other prefix is traced
    // and also gives 0, the same result as prefix 7.
    if (prefix >= 7 && prefix <= 18) return prefix - 7;
    QW_Trace("QW_SPDPEDevice::GetCableConnectionPrefixAsInteger: %d %d", static_cast<int>(i), prefix);
    return 0;
}

int QW_SPDPEDevice::UpdateLoopState(const QW_SkelmLoopState& polled) {
    // The polled loop state is merged into loop_ through QW_MergePart, with this SP passed along;
    // its result is returned unchanged.
    return QW_MergePart(*this, loop_, polled);
}

QW_ERROR QW_SPDPEDevice::SendLoop(int md, int mfb, int invertedPle, int lfe, int dm) {
    // Without a valid back pointer nothing is sent, and that check's error is returned.
    QW_ERROR check = _checkSPBackPtr();
    if (!check.IsOK()) return check;
    // The request carries two empty strings, this SP's suffix and the five loop values in the
    // order received, and goes to every host connection of the subsystem link.
    QW_LoopRequest request("", "", GetSuffix(), md, mfb, invertedPle, lfe, dm);
    return GetSubsystem()->GetSubsystemLink()->SendToAllHostConnections(&request);
}

// Each request carries the whole loop setting: the fields not being changed are read back from the
// current loop state, and md and mfb are 1 only in their own requests. SetLoopLFE(1), for example,
// sends md 0, mfb 0, the current inverted PLE, 1 and the current DM; SetLoopPLE puts its value in
// the inverted-PLE slot as given.
QW_ERROR QW_SPDPEDevice::SendLoopMD() { return SendLoop(1, 0, GetInvertedPLE(), IsLFE(), IsDM()); }
QW_ERROR QW_SPDPEDevice::SendLoopMFB() { return SendLoop(0, 1, GetInvertedPLE(), IsLFE(), IsDM()); }
QW_ERROR QW_SPDPEDevice::SetLoopPLE(int value) { return SendLoop(0, 0, value, IsLFE(), IsDM()); }
QW_ERROR QW_SPDPEDevice::SetLoopLFE(int value) { return SendLoop(0, 0, GetInvertedPLE(), value, IsDM()); }
QW_ERROR QW_SPDPEDevice::SetLoopDM(int value) { return SendLoop(0, 0, GetInvertedPLE(), IsLFE(), value); }

int QW_SPDPEDevice::operator=(const QW_SPDPEDevice& other) {
    // Self-assignment reports no change.
    if (&other == this) return 0;
    // Both merge results are stored before the test, so the SP device is merged even when the loop
    // already changed; QW_Object's part is copied only when either one reported a change.
    const int loop = (loop_ = other.loop_);
    const int sp = QW_SPDevice::operator=(other);
    if (!(loop || sp)) return 0;
    QW_Object::operator=(other);
    return 1;
}

// Copies the loop state and then the SP device, with no change result.
void QW_SPDPEDevice::_assign(const QW_SPDPEDevice& other) {
    if (&other == this) return;
    loop_._assign(other.loop_);
    QW_SPDevice::_assign(other);
}

void QW_SPDPEDevice::saveGuts(platform::OutStream& out) const {
    // The loop is written after the SP device's layout, and restoreGuts reads in this same order.
    QW_SPDevice::saveGuts(out);
    out.PutEmbedded(loop_);
}

void QW_SPDPEDevice::restoreGuts(platform::InStream& in) {
    QW_SPDevice::restoreGuts(in);
    // A stream that failed while the SP device part was read leaves the loop state untouched.
    if (in.good()) in.GetEmbeddedMember(loop_);
}

// ---- the one-bank models --------------------------------------------------------------

template <class Base, class Traits>
void QW_OneBankSP<Base, Traits>::_registerPartitions() {
    // Every constructor, the copy constructor included, calls this, so the lists and the bank
    // point at this object's own members. The bank holds its partitions in the order write cache,
    // RAID-3, read cache, TRELK, extended, which differs from the list order.
    this->_addWCtoList(&writeCache_);
    this->_addRCtoList(&readCache_);
    this->_addR3toList(&raid3_);
    this->_addExttoList(&extended_);
    this->_addTrelktoList(&trelk_);
    bank_.AddPartition(&writeCache_);
    bank_.AddPartition(&raid3_);
    bank_.AddPartition(&readCache_);
    bank_.AddPartition(&trelk_);
    bank_.AddPartition(&extended_);
    // Only a bank that still has no type takes the model's default (6 for V7, 4 for Pellin), so a
    // type that was copied or restored is kept.
    if (bank_.GetBankType() == QW_BankState::kInvalid) bank_.InitializeType(Traits::kBankType);
    this->_addBanktoList(&bank_);
}

template <class Base, class Traits>
unsigned int QW_OneBankSP<Base, Traits>::GetAssignableMemory() const {
    return OneBankSum(*this, bank_);
}

template <class Base, class Traits>
int QW_OneBankSP<Base, Traits>::_adjustMemoryPartitions(unsigned int value, unsigned int* first,
                                                        unsigned int* second, unsigned int* third) const {
    // Because m counts all four user partitions plus the free memory, subtracting the three given
    // sizes leaves what the partition being changed can take without touching the others.
    const unsigned int m = GetAssignableMemory();
    // A value above all of the assignable memory is rejected before any size is touched.
    if (value > m) {
        QW_Trace(Traits::kAdjustTrace, static_cast<int>(value), static_cast<int>(m));
        return 0;
    }
    const unsigned int free = SatSub(m, SatAdd(SatAdd(*first, *second), *third));
    if (value <= free) return 1;
    // Take m 100 with first 20, second 30 and third 10, so free is 40. A value of 50 leaves a
    // shortfall of 10, taken from first (20 to 10). A value of 75 leaves 35, which clears first
    // and takes 15 from second. A value of 100 leaves 60 and clears all three. Value exceeds free
    // here, so the subtraction cannot wrap.
    unsigned int shortfall = value - free;
    if (*first >= shortfall) {
        *first -= shortfall;
        return 1;
    }
    shortfall -= *first;
    *first = 0;
    if (*second >= shortfall) {
        *second -= shortfall;
        return 1;
    }
    shortfall -= *second;
    *second = 0;
    // By this point first and second are already 0, and they stay 0 when third cannot cover the
    // rest.
    if (*third < shortfall) {
        QW_Trace("_adjustMemoryPartitions()2 %d %d", static_cast<int>(*third), static_cast<int>(shortfall));
        return 0;
    }
    *third -= shortfall;
    return 1;
}

template <class Base, class Traits>
int QW_OneBankSP<Base, Traits>::ChangeReadCacheValue(unsigned int value, unsigned int* write, unsigned int* raid3,
                                                     unsigned int* extended) {
    // The read cache takes its room from the write cache, then extended memory, then RAID-3.
    return _adjustMemoryPartitions(value, write, extended, raid3);
}

template <class Base, class Traits>
int QW_OneBankSP<Base, Traits>::ChangeWriteCacheValue(unsigned int value, unsigned int* read, unsigned int* raid3,
                                                      unsigned int* extended) {
    // The write cache must also fit the limit GetMaxWriteCacheValue gives with argument 1 before
    // the shortfall rule runs; room then comes from the read cache, extended memory, then RAID-3.
    if (value > this->GetMaxWriteCacheValue(1)) {
        QW_Trace(Traits::kWriteTrace, static_cast<int>(value));
        return 0;
    }
    return _adjustMemoryPartitions(value, read, extended, raid3);
}

template <class Base, class Traits>
int QW_OneBankSP<Base, Traits>::ChangeRAID3Value(unsigned int value, unsigned int* read, unsigned int* write,
                                                 unsigned int* extended) {
    // RAID-3 is checked against GetMaxRAID3Value(1) and takes its room from extended memory, then
    // the read cache, then the write cache.
    if (value > this->GetMaxRAID3Value(1)) {
        QW_Trace(Traits::kRaid3Trace, static_cast<int>(value));
        return 0;
    }
    return _adjustMemoryPartitions(value, extended, read, write);
}

template <class Base, class Traits>
int QW_OneBankSP<Base, Traits>::ChangeExtendedMemoryValue(unsigned int value, unsigned int* read,
                                                          unsigned int* write, unsigned int* raid3) {
    // Extended memory has no limit of its own beyond the assignable memory and takes room from
    // RAID-3, then the read cache, then the write cache.
    return _adjustMemoryPartitions(value, raid3, read, write);
}

template <class Base, class Traits>
int QW_OneBankSP<Base, Traits>::_mergeMembers(const QW_OneBankSP& other) {
    // The bank is merged only when _keepsOwnBanksAgainst is false; every other member is merged
    // regardless, and |= keeps each result so that no merge is skipped once one reports a change.
    int changed = this->_keepsOwnBanksAgainst(other) ? 0 : bank_.UpdateMemoryBank(other.bank_);
    changed |= (writeCache_ = other.writeCache_);
    changed |= (readCache_ = other.readCache_);
    changed |= raid3_.UpdateR3Partition(other.raid3_);
    changed |= (trelk_ = other.trelk_);
    changed |= (extended_ = other.extended_);
    return changed;
}

template <class Base, class Traits>
void QW_OneBankSP<Base, Traits>::_assignMembers(const QW_OneBankSP& other) {
    // The bank and the RAID-3 partition use plain assignment, while the other partitions use
    // _assign.
    bank_ = other.bank_;
    writeCache_._assign(other.writeCache_);
    readCache_._assign(other.readCache_);
    raid3_ = other.raid3_;
    trelk_._assign(other.trelk_);
    extended_._assign(other.extended_);
}

// The template's member definitions live only in this file, so the two combinations that the V7
// and Pellin models use are instantiated here.
template class QW_OneBankSP<QW_SPDPEDevice, QW_V7Traits>;
template class QW_OneBankSP<QW_SPDevice, QW_PellinTraits>;

// ---- QW_V7SPDevice ----------------------------------------------------------------------

QW_V7SPDevice::QW_V7SPDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                             const QW_MemoryBank& bank, const QW_WriteCache& writeCache,
                             const QW_ReadCache& readCache, const QW_R3Partition& raid3,
                             const QW_MemoryPartition& trelk, const QW_MemoryPartition& extended,
                             const QW_SkelmLoopState& loopState, const QW_EventLog& eventLog)
    : QW_OneBankSP(bank, writeCache, readCache, raid3, trelk, extended, prefix, suffix, performance, state, loopState,
                   eventLog) {}

int QW_V7SPDevice::operator=(const QW_V7SPDevice& other) {
    if (&other == this) return 0;
    // The members are merged first, then the DPE layer (loop and SP device); both always run.
    int changed = _mergeMembers(other);
    changed |= QW_SPDPEDevice::operator=(other);
    if (!changed) return 0;
    QW_Object::operator=(other);
    return 1;
}

void QW_V7SPDevice::_assign(const QW_V7SPDevice& other) {
    if (&other == this) return;
    _assignMembers(other);
    QW_SPDPEDevice::_assign(other);
}

// ---- QW_V9SPDevice ----------------------------------------------------------------------

QW_V9SPDevice::QW_V9SPDevice() { _registerPartitions(); }

QW_V9SPDevice::QW_V9SPDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                             const QW_MemoryBank& bankA, const QW_MemoryBank& bankB, const QW_MemoryBank& bankC,
                             const QW_WriteCache& writeCache, const QW_ReadCache& readCache,
                             const QW_R3Partition& raid3First, const QW_R3Partition& raid3Second,
                             const QW_MemoryPartition& trelk, const QW_MemoryPartition& extended,
                             const QW_SkelmLoopState& loopState, const QW_EventLog& eventLog)
    : QW_SPDPEDevice(prefix, suffix, performance, state, loopState, eventLog),
      bankA_(bankA),
      bankB_(bankB),
      bankC_(bankC),
      writeCache_(writeCache),
      readCache_(readCache),
      raid3First_(raid3First),
      raid3Second_(raid3Second),
      trelk_(trelk),
      extended_(extended) {
    // Registration runs after every member has been initialized from its argument.
    _registerPartitions();
}

QW_V9SPDevice::QW_V9SPDevice(const QW_V9SPDevice& other)
    : QW_SPDPEDevice(other),
      bankA_(other.bankA_),
      bankB_(other.bankB_),
      bankC_(other.bankC_),
      writeCache_(other.writeCache_),
      readCache_(other.readCache_),
      raid3First_(other.raid3First_),
      raid3Second_(other.raid3Second_),
      trelk_(other.trelk_),
      extended_(other.extended_) {
    // The copy registers its own members, so its lists and banks point into this object.
    _registerPartitions();
}

QW_V9SPDevice::~QW_V9SPDevice() = default;

// Bank A holds the write cache and the first RAID-3 partition, bank B the read cache and the
// second, and bank C the TRELK and extended memory. No default bank type is set here;
// InitializeLocation gives the types.
void QW_V9SPDevice::_registerPartitions() {
    _addWCtoList(&writeCache_);
    _addRCtoList(&readCache_);
    _addR3toList(&raid3First_);
    _addR3toList(&raid3Second_);
    _addExttoList(&extended_);
    _addTrelktoList(&trelk_);
    bankA_.AddPartition(&writeCache_);
    bankA_.AddPartition(&raid3First_);
    bankB_.AddPartition(&readCache_);
    bankB_.AddPartition(&raid3Second_);
    bankC_.AddPartition(&trelk_);
    bankC_.AddPartition(&extended_);
    _addBanktoList(&bankA_);
    _addBanktoList(&bankB_);
    _addBanktoList(&bankC_);
}

void QW_V9SPDevice::InitializeLocation(int prefix, int suffix) {
    QW_SPDPEDevice::InitializeLocation(prefix, suffix);
    // The types are set on each call, replacing whatever type a bank had.
    bankA_.InitializeType(QW_BankState::kFrontEnd);
    bankB_.InitializeType(QW_BankState::kBackEnd);
    bankC_.InitializeType(QW_BankState::kControlRam);
}

// The two RAID-3 partitions always have one size; the first stands for both.
unsigned int QW_V9SPDevice::BankASum() const {
    return SatAdd(SatAdd(raid3First_.GetSize(), writeCache_.GetSize()), FreeSize(bankA_));
}

unsigned int QW_V9SPDevice::BankBSum() const {
    return SatAdd(SatAdd(raid3First_.GetSize(), readCache_.GetSize()), FreeSize(bankB_));
}

// Bank C is not counted. With RAID-3 8, write 16 and 8 free in bank A (32), and read 24, RAID-3 8
// and nothing free in bank B (32), the total is 64.
unsigned int QW_V9SPDevice::GetAssignableMemory() const { return SatAdd(BankASum(), BankBSum()); }

unsigned int QW_V9SPDevice::GetMaxReadCacheValue(int bothSPs) const {
    // With bothSPs 0 the limit is bank B's sum alone; any other value goes to _bothSPLimit along
    // with the base class's method of the same name.
    if (bothSPs == 0) return BankBSum();
    return _bothSPLimit(&QW_SPDevice::GetMaxReadCacheValue, bothSPs);
}

unsigned int QW_V9SPDevice::GetMaxWriteCacheValue(int bothSPs) const {
    if (bothSPs == 0) return BankASum();
    return _bothSPLimit(&QW_SPDevice::GetMaxWriteCacheValue, bothSPs);
}

unsigned int QW_V9SPDevice::GetMaxRAID3Value(int bothSPs) const {
    // A RAID-3 size takes room in both bank A and bank B, so its single-SP limit is the smaller
    // sum: sums of 32 and 40 give 32.
    if (bothSPs == 0) return std::min(BankASum(), BankBSum());
    return _bothSPLimit(&QW_SPDevice::GetMaxRAID3Value, bothSPs);
}

// This model offers no extended memory: its limit is 0, and ChangeExtendedMemoryValue rejects
// every value without a trace.
unsigned int QW_V9SPDevice::GetMaxExtendedMemoryValue(int /*bothSPs*/) const { return 0; }

int QW_V9SPDevice::ChangeReadCacheValue(unsigned int value, unsigned int* /*write*/, unsigned int* raid3,
                                        unsigned int* /*extended*/) {
    // The read cache is checked against bank B alone (argument 0), while the write cache and
    // RAID-3 below are checked with argument 1.
    if (value > GetMaxReadCacheValue(0)) {
        QW_Trace("QW_V9SPDevice::ChangeReadCacheValue() %d", static_cast<int>(value));
        return 0;
    }
    // Only RAID-3 is adjusted. With a RAID-3 limit of 32 and a read value of 20, RAID-3 is capped
    // at 12; the write and extended sizes are not touched.
    LowerTo(raid3, GetMaxRAID3Value(1), value);
    return 1;
}

int QW_V9SPDevice::ChangeWriteCacheValue(unsigned int value, unsigned int* /*read*/, unsigned int* raid3,
                                         unsigned int* /*extended*/) {
    if (value > GetMaxWriteCacheValue(1)) {
        QW_Trace("QW_V9SPDevice::ChangeWriteCacheValue() %d", static_cast<int>(value));
        return 0;
    }
    LowerTo(raid3, GetMaxRAID3Value(1), value);
    return 1;
}

int QW_V9SPDevice::ChangeRAID3Value(unsigned int value, unsigned int* read, unsigned int* write,
                                    unsigned int* /*extended*/) {
    if (value > GetMaxRAID3Value(1)) {
        QW_Trace("QW_V9SPDevice::ChangeRAID3Value() %d", static_cast<int>(value));
        return 0;
    }
    // A new RAID-3 size caps the write cache at the write limit (argument 1) minus the value, and
    // the read cache at bank B's sum minus the value. RAID-3 24 with limits of 32 and 40 caps
    // write at 8 and read at 16.
    LowerTo(write, GetMaxWriteCacheValue(1), value);
    LowerTo(read, GetMaxReadCacheValue(0), value);
    return 1;
}

int QW_V9SPDevice::ChangeExtendedMemoryValue(unsigned int /*value*/, unsigned int* /*read*/,
                                             unsigned int* /*write*/, unsigned int* /*raid3*/) {
    return 0;
}

int QW_V9SPDevice::operator=(const QW_V9SPDevice& other) {
    if (&other == this) return 0;
    int changed = 0;
    // The banks are merged only when this SP does not keep its own; the partitions and the DPE
    // layer are merged every time, and each result is kept through |=.
    if (!_keepsOwnBanksAgainst(other)) {
        changed |= bankA_.UpdateMemoryBank(other.bankA_);
        changed |= bankB_.UpdateMemoryBank(other.bankB_);
        changed |= bankC_.UpdateMemoryBank(other.bankC_);
    }
    changed |= (writeCache_ = other.writeCache_);
    changed |= (readCache_ = other.readCache_);
    changed |= raid3First_.UpdateR3Partition(other.raid3First_);
    changed |= raid3Second_.UpdateR3Partition(other.raid3Second_);
    changed |= (trelk_ = other.trelk_);
    changed |= (extended_ = other.extended_);
    changed |= QW_SPDPEDevice::operator=(other);
    if (!changed) return 0;
    QW_Object::operator=(other);
    return 1;
}

void QW_V9SPDevice::_assign(const QW_V9SPDevice& other) {
    if (&other == this) return;
    // The banks and RAID-3 partitions use plain assignment and the other partitions use _assign;
    // the DPE layer is copied last.
    bankA_ = other.bankA_;
    bankB_ = other.bankB_;
    bankC_ = other.bankC_;
    writeCache_._assign(other.writeCache_);
    readCache_._assign(other.readCache_);
    raid3First_ = other.raid3First_;
    raid3Second_ = other.raid3Second_;
    trelk_._assign(other.trelk_);
    extended_._assign(other.extended_);
    QW_SPDPEDevice::_assign(other);
}

// ---- QW_PellinSPDevice ------------------------------------------------------------------

QW_PellinSPDevice::QW_PellinSPDevice(int prefix, int suffix, const QW_SPPerformance& performance,
                                     const QW_SPState& state, const QW_MemoryBank& bank,
                                     const QW_WriteCache& writeCache, const QW_ReadCache& readCache,
                                     const QW_R3Partition& raid3, const QW_MemoryPartition& trelk,
                                     const QW_MemoryPartition& extended, const QW_EventLog& eventLog)
    : QW_OneBankSP(bank, writeCache, readCache, raid3, trelk, extended, prefix, suffix, performance, state,
                   eventLog) {}

int QW_PellinSPDevice::operator=(const QW_PellinSPDevice& other) {
    if (&other == this) return 0;
    // This follows the V7 pattern, but over the plain SP device, since this model has no loop.
    int changed = _mergeMembers(other);
    changed |= QW_SPDevice::operator=(other);
    if (!changed) return 0;
    QW_Object::operator=(other);
    return 1;
}

void QW_PellinSPDevice::_assign(const QW_PellinSPDevice& other) {
    if (&other == this) return;
    _assignMembers(other);
    QW_SPDevice::_assign(other);
}

// ---- QW_7PellinSPDevice -----------------------------------------------------------------

QW_7PellinSPDevice::QW_7PellinSPDevice() { _registerPartitions(); }

QW_7PellinSPDevice::QW_7PellinSPDevice(int prefix, int suffix, const QW_SPPerformance& performance,
                                       const QW_SPState& state, const QW_MemoryBank& bank, const QW_PCMCIA& card,
                                       const QW_WriteCache& writeCache, const QW_ReadCache& readCache,
                                       const QW_R3Partition& raid3, const QW_MemoryPartition& extra,
                                       const QW_MemoryPartition& extended, const QW_EventLog& eventLog)
    : QW_SPDevice(prefix, suffix, performance, state, eventLog),
      bank_(bank),
      card_(card),
      writeCache_(writeCache),
      readCache_(readCache),
      raid3_(raid3),
      extra_(extra),
      extended_(extended) {
    _registerPartitions();
}

QW_7PellinSPDevice::QW_7PellinSPDevice(const QW_7PellinSPDevice& other)
    : QW_SPDevice(other),
      bank_(other.bank_),
      card_(other.card_),
      writeCache_(other.writeCache_),
      readCache_(other.readCache_),
      raid3_(other.raid3_),
      extra_(other.extra_),
      extended_(other.extended_) {
    // Like the V9 copy, the new object registers its own members.
    _registerPartitions();
}

QW_7PellinSPDevice::~QW_7PellinSPDevice() = default;

// The write cache is placed both in the main bank and on the PCMCIA card. The extra partition sits
// in the bank but in no SP list, and there is no TRELK partition.
void QW_7PellinSPDevice::_registerPartitions() {
    _addWCtoList(&writeCache_);
    _addRCtoList(&readCache_);
    _addR3toList(&raid3_);
    _addExttoList(&extended_);
    bank_.AddPartition(&writeCache_);
    bank_.AddPartition(&raid3_);
    bank_.AddPartition(&readCache_);
    bank_.AddPartition(&extra_);
    bank_.AddPartition(&extended_);
    card_.AddPartition(&writeCache_);
    // Typed like the other models' banks, so that the polled banks and the
    // partitions placed in them find their entries in an SP that was built
    // without the array's description; a restore overwrites both types.
    if (bank_.GetBankType() == QW_BankState::kInvalid) bank_.InitializeType(QW_BankState::kScsi);
    // The card's bank is reached through the card and is typed the same way as the main bank.
    if (card_.GetMemoryBank()->GetBankType() == QW_BankState::kInvalid)
        card_.GetMemoryBank()->InitializeType(QW_BankState::kPcmcia);
    _addBanktoList(&bank_);
    // The main bank is listed before the card's bank.
    _addBanktoList(card_.GetMemoryBank());
}

int QW_7PellinSPDevice::IsFaulted() const {
    // A card fault alone marks the SP as faulted.
    return (QW_Device::IsFaulted() == 1 || card_.IsFaulted() == 1) ? 1 : 0;
}

// Only the main bank's free memory is counted; the card's bank and the extra partition are not.
unsigned int QW_7PellinSPDevice::GetAssignableMemory() const { return OneBankSum(*this, bank_); }

int QW_7PellinSPDevice::Squeeze(unsigned int value, unsigned int* remainder, unsigned int* keptFirst,
                                unsigned int* keptSecond, const char* trace) const {
    // Unlike the shortfall rule, the remainder's incoming value is ignored. Every accepted call
    // sets it to whatever the other three leave, so it also grows when the value shrinks.
    const unsigned int m = GetAssignableMemory();
    if (value > m) {
        QW_Trace(trace, static_cast<int>(value), static_cast<int>(m));
        return 0;
    }
    // Take m 100 with keptFirst 30 and keptSecond 20. Value 40 fits beside both, so the remainder
    // becomes 10. Value 60 clears the remainder and leaves keptSecond at 10. Value 80 clears both
    // and leaves keptFirst at 20. m - value cannot wrap, since value ≤ m was checked.
    if (value > SatSub(m, *keptFirst)) {
        *remainder = 0;
        *keptSecond = 0;
        *keptFirst = m - value;
    } else if (value > SatSub(SatSub(m, *keptFirst), *keptSecond)) {
        *remainder = 0;
        *keptSecond = SatSub(m - value, *keptFirst);
    } else {
        *remainder = SatSub(SatSub(m - value, *keptFirst), *keptSecond);
    }
    return 1;
}

int QW_7PellinSPDevice::ChangeReadCacheValue(unsigned int value, unsigned int* write, unsigned int* raid3,
                                             unsigned int* extended) {
    // The write cache absorbs the change first, then extended memory, then RAID-3.
    return Squeeze(value, write, raid3, extended, "QW_7PellinSPDevice::ChangeReadCacheValue: %d %d");
}

int QW_7PellinSPDevice::ChangeWriteCacheValue(unsigned int value, unsigned int* read, unsigned int* raid3,
                                              unsigned int* extended) {
    // The read cache absorbs the change first, then extended memory, then RAID-3.
    return Squeeze(value, read, raid3, extended, "QW_7PellinSPDevice::ChangeWriteCacheValue: %d %d");
}

int QW_7PellinSPDevice::ChangeRAID3Value(unsigned int value, unsigned int* read, unsigned int* write,
                                         unsigned int* extended) {
    // Extended memory absorbs the change first, then the read cache, then the write cache.
    return Squeeze(value, extended, write, read, "QW_7PellinSPDevice::ChangeRAID3Value: %d %d");
}

int QW_7PellinSPDevice::ChangeExtendedMemoryValue(unsigned int value, unsigned int* read, unsigned int* write,
                                                  unsigned int* raid3) {
    // The read cache absorbs the change first, then the write cache, then RAID-3.
    return Squeeze(value, read, raid3, write, "QW_7PellinSPDevice::ChangeExtendedMemoryValue: %d %d");
}

int QW_7PellinSPDevice::operator=(const QW_7PellinSPDevice& other) {
    if (&other == this) return 0;
    // The card is merged every time, even when _keepsOwnBanksAgainst keeps the main bank from
    // merging.
    int changed = (card_ = other.card_);
    if (!_keepsOwnBanksAgainst(other)) changed |= bank_.UpdateMemoryBank(other.bank_);
    changed |= (writeCache_ = other.writeCache_);
    changed |= (readCache_ = other.readCache_);
    changed |= raid3_.UpdateR3Partition(other.raid3_);
    changed |= (extra_ = other.extra_);
    changed |= (extended_ = other.extended_);
    changed |= QW_SPDevice::operator=(other);
    if (!changed) return 0;
    QW_Object::operator=(other);
    return 1;
}

void QW_7PellinSPDevice::_assign(const QW_7PellinSPDevice& other) {
    if (&other == this) return;
    // The bank and RAID-3 use plain assignment, and the card and the other partitions use _assign;
    // the SP device is copied last.
    bank_ = other.bank_;
    card_._assign(other.card_);
    writeCache_._assign(other.writeCache_);
    readCache_._assign(other.readCache_);
    raid3_ = other.raid3_;
    extra_._assign(other.extra_);
    extended_._assign(other.extended_);
    QW_SPDevice::_assign(other);
}

void QW_7PellinSPDevice::saveGuts(platform::OutStream& out) const {
    // Only the extra partition is added to the SP device's layout here, and restoreGuts reads it
    // back in the same place.
    QW_SPDevice::saveGuts(out);
    out.PutEmbedded(extra_);
}

void QW_7PellinSPDevice::restoreGuts(platform::InStream& in) {
    QW_SPDevice::restoreGuts(in);
    // A stream that failed during the SP device part leaves the extra partition as it was.
    if (in.good()) in.GetEmbeddedMember(extra_);
}
