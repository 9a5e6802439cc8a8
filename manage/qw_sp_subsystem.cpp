/*
 * Implements the SP-based subsystem: a vector of SP pointers and a std::list of LUNs, with two
 * lookup caches rebuilt lazily, one by LUN number and one by position. Adding or removing a LUN
 * notifies registered observers, and an observer that answers 1 is deregistered and deleted.
 * Actions choose host connections by the SP suffix they serve and hand each request to that
 * connection's factory, or send it to all connections. Bind helpers assemble a QW_LUN whose
 * partitions lie on the given disks and send it as a bind request. Streaming writes the LUN count
 * and then each LUN, and restoring re-adds each LUN through AddLUN.
 */
#include "manage/qw_sp_subsystem.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <set>

#include "foundation/qw_memory.h"
#include "foundation/qw_trace.h"
#include "manage/qw_cache_requests.h"
#include "manage/qw_factory.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_lun_requests.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_transfer_requests.h"
#include "model/qw_disk_device.h"
#include "model/qw_sp_device.h"

QW_SPSubsystem::QW_SPSubsystem() = default;

// Only the LUN list and the number list are taken over; lunIndex_ and lunOrder_ hold iterators and
// pointers into the other subsystem's list, so they are not copied.
QW_SPSubsystem::QW_SPSubsystem(const QW_SPSubsystem& other)
    : QW_Subsystem(other), QW_SPSubsystemLink(other), luns_(other.luns_), lunNumbers_(other.lunNumbers_) {
    // The copies act through this subsystem, which may outlive the original.
    for (QW_LUN& lun : luns_) lun.SetSubsysBackPtr(this);
}

// SP pointers and observers are only dropped from their lists here, not deleted; the traces record
// how many were still held.
QW_SPSubsystem::~QW_SPSubsystem() {
    luns_.clear();
    lunIndex_.clear();
    lunOrder_.clear();
    if (!sps_.empty()) QW_Trace("QW_SPSubsystem::~QW_SPSubsystem(): %d SPs", static_cast<int>(sps_.size()));
    sps_.clear();
    if (!boundObservers_.empty())
        QW_Trace("QW_SPSubsystem::~QW_SPSubsystem(): Add Obs: %d", static_cast<int>(boundObservers_.size()));
    boundObservers_.clear();
    if (!removalObservers_.empty())
        QW_Trace("QW_SPSubsystem::~QW_SPSubsystem(): Rmv Obs: %d", static_cast<int>(removalObservers_.size()));
    removalObservers_.clear();
}

// After the LUN list is replaced, the cached index and order would still point into the old
// elements, so both are marked stale and rebuilt on the next lookup.
QW_SPSubsystem& QW_SPSubsystem::operator=(const QW_SPSubsystem& other) {
    if (&other == this) return *this;
    luns_ = other.luns_;
    for (QW_LUN& lun : luns_) lun.SetSubsysBackPtr(this);
    lunIndexValid_ = false;
    lunOrderValid_ = false;
    lunNumbers_ = other.lunNumbers_;
    _operator_assign(other);
    return *this;
}

// Each present SP's event log lends its entries to the next merge; empty SP slots are skipped.
void QW_SPSubsystem::_lendEventLogsToNextMerge() {
    for (QW_SPDevice* sp : sps_)
        if (sp != nullptr) sp->GetEventLog()->LendEntriesToNextMerge();
}

// Two subsystems match when every SP here has an SP with the same suffix in other, with equal own
// and peer signatures. An empty slot here means no match. SPs that exist only in other are not
// checked, and an empty sps_ gives 1.
int QW_SPSubsystem::IsSameSubsystem(const QW_SPSubsystem& other) const {
    for (const QW_SPDevice* sp : sps_) {
        if (sp == nullptr) return 0;
        const QW_SPDevice* peer = other.GetSPBySuffix(sp->GetSuffix());
        if (peer == nullptr || peer->GetSignature() != sp->GetSignature() ||
            peer->GetPeerSignature() != sp->GetPeerSignature())
            return 0;
    }
    return 1;
}

// ---- SPs and LUNs ----------------------------------------------------------

QW_SPDevice* QW_SPSubsystem::GetSPAt(unsigned int index) {
    // Both an out-of-range index and an empty slot are reported through QW_RaiseError before the
    // slot is read.
    if (index >= sps_.size()) {
        QW_RaiseError("QW_SPSubsystem::GetSPAt", 1, index, static_cast<uint32_t>(sps_.size()), 0, 0,
                      "QW_SPSubsystem::GetSPAt: %d %d", static_cast<int>(index), static_cast<int>(sps_.size()));
    }
    if (sps_[index] == nullptr) {
        QW_RaiseError("QW_SPSubsystem::GetSPAt", 4, index, 0, 0, 0, "QW_SPSubsystem::GetSPAt: NULL POINTER %d",
                      static_cast<int>(index));
    }
    return sps_[index];
}

// Linear search that returns the first SP with that suffix, or null; empty slots are skipped.
QW_SPDevice* QW_SPSubsystem::GetSPBySuffix(int suffix) {
    for (QW_SPDevice* sp : sps_)
        if (sp != nullptr && sp->GetSuffix() == suffix) return sp;
    return nullptr;
}

// The const overload reuses the non-const search, which changes nothing.
const QW_SPDevice* QW_SPSubsystem::GetSPBySuffix(int suffix) const {
    return const_cast<QW_SPSubsystem*>(this)->GetSPBySuffix(suffix);
}

// Positional access in list order. lunOrder_ is a vector of pointers, rebuilt only when marked
// stale, so repeated calls index it directly; for example, after LUNs 5, 2 and 9 are added,
// GetLUN(1) returns LUN 2.
QW_LUN* QW_SPSubsystem::GetLUN(unsigned int index) {
    if (index >= luns_.size()) {
        QW_RaiseError("QW_SPSubsystem::GetLUN", 1, index, static_cast<uint32_t>(luns_.size()), 0, 0,
                      "QW_SPSubsystem::GetLUN: %d %d", static_cast<int>(index), static_cast<int>(luns_.size()));
    }
    if (!lunOrderValid_) {
        lunOrder_.clear();
        for (QW_LUN& lun : luns_) lunOrder_.push_back(&lun);
        lunOrderValid_ = true;
    }
    return lunOrder_[index];
}

// Maps each LUN number to a vector of list iterators, because two entries can share a number. The
// const_cast lets a const lookup store non-const iterators in the cache. The index is rebuilt only
// when it is marked stale.
void QW_SPSubsystem::_indexLUNs() const {
    if (lunIndexValid_) return;
    lunIndex_.clear();
    auto& list = const_cast<std::list<QW_LUN>&>(luns_);
    for (auto it = list.begin(); it != list.end(); ++it) lunIndex_[it->GetLUNNumber()].push_back(it);
    lunIndexValid_ = true;
}

// Returns the first iterator recorded for that number, which is the earliest matching entry in
// list order, or null when there is none.
QW_LUN* QW_SPSubsystem::GetLUNByNumber(int lunNumber) {
    _indexLUNs();
    auto found = lunIndex_.find(lunNumber);
    if (found == lunIndex_.end() || found->second.empty()) return nullptr;
    return &*found->second.front();
}

const QW_LUN* QW_SPSubsystem::GetLUNByNumber(int lunNumber) const {
    return const_cast<QW_SPSubsystem*>(this)->GetLUNByNumber(lunNumber);
}

// A null SP is stored as well, but only a non-null SP gets the back pointer. The result is the new
// count, not the index: the first SP added returns 1.
unsigned int QW_SPSubsystem::AddSP(QW_SPDevice* sp) {
    sps_.push_back(sp);
    if (sp != nullptr) sp->SetSPBackPtr(this);
    return static_cast<unsigned int>(sps_.size());
}

// Renames every LUN to the subsystem name, " - " and its number, e.g. "Array - 7".
void QW_SPSubsystem::_nameChanged() {
    for (QW_LUN& lun : luns_) lun.SetName(GetName() + " - " + std::to_string(lun.GetLUNNumber()));
}

// Returns the LUN count after the append.
unsigned int QW_SPSubsystem::AddLUN(const QW_LUN& lun) {
    _appendLUN(lun, true);
    return static_cast<unsigned int>(luns_.size());
}

// Copies the LUN into the std::list, whose elements keep their addresses, so the caches can keep
// pointers to them. A stale cache is left alone because it will be rebuilt anyway. listNumber
// decides whether the number list also records the new number.
void QW_SPSubsystem::_appendLUN(const QW_LUN& lun, bool listNumber) {
    luns_.push_back(lun);
    auto last = std::prev(luns_.end());
    if (lunIndexValid_) lunIndex_[last->GetLUNNumber()].push_back(last);
    if (lunOrderValid_) lunOrder_.push_back(&*last);
    if (listNumber) lunNumbers_.AddComponentNumber(lun.GetLUNNumber());
    last->SetSubsysBackPtr(this);
    last->SetName(GetName() + " - " + std::to_string(last->GetLUNNumber()));
    // Observers are iterated over a copy, because an observer that answers 1 is removed from
    // boundObservers_ during the loop.
    std::vector<QW_LunObserver*> observers = boundObservers_;
    for (QW_LunObserver* observer : observers) {
        if (observer == nullptr) {
            QW_Trace("QW_SPSubsys::AddLUN(): Null Observer");
            continue;
        }
        // An answer of 1 means the observer is finished: it is deregistered and then deleted here.
        if (observer->Notify(this, &*last) == 1) {
            DeregisterLunBoundObserver(observer);
            delete observer;
        }
    }
}

unsigned int QW_SPSubsystem::RemoveLUNByNumber(int lunNumber) { return _removeLUN(lunNumber, true); }

// An unknown number is traced and returns the current count; no observer is notified. Removal
// observers see the LUN while it is still in the list.
unsigned int QW_SPSubsystem::_removeLUN(int lunNumber, bool listNumber) {
    QW_LUN* lun = GetLUNByNumber(lunNumber);
    if (lun == nullptr) {
        QW_Trace("QW_SPSubsystem::RemoveLUNByNumber(), no LUN %d", lunNumber);
        return static_cast<unsigned int>(luns_.size());
    }
    std::vector<QW_LunObserver*> observers = removalObservers_;
    for (QW_LunObserver* observer : observers) {
        if (observer == nullptr) {
            QW_Trace("QW_SPSubsys::RemoveLUNByNumber(): Null Observer");
            continue;
        }
        if (observer->Notify(this, lun) == 1) {
            DeregisterLunRemovalObserver(observer);
            delete observer;
        }
    }
    // The observers may have changed the list: remove that very entry if it
    // is still there.
    _indexLUNs();
    // The lookup may rebuild the index if an observer changed the list. The entry is matched by
    // address rather than by number, because duplicates share a number.
    bool removed = false;
    auto found = lunIndex_.find(lunNumber);
    if (found != lunIndex_.end()) {
        auto& entries = found->second;
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            if (&**e == lun) {
                luns_.erase(*e);
                entries.erase(e);
                // Erasing shifts positions, so the order cache becomes stale. The index stays
                // valid because the matching iterator is removed from it in the same step.
                lunOrderValid_ = false;
                removed = true;
                break;
            }
        }
        if (entries.empty()) lunIndex_.erase(found);
    }
    if (!removed) QW_Trace("QW_SPSubsystem::RemoveLUNByNumber() no LUN after observer called %d", lunNumber);
    // When listNumber is set, the number is taken from the number list even if no list entry was
    // found.
    if (listNumber) lunNumbers_.RemoveComponentNumber(lunNumber);
    return static_cast<unsigned int>(luns_.size());
}

// A null or unregistered observer is traced and ignored; only the first occurrence is removed.
void QW_SPSubsystem::DeregisterLunBoundObserver(QW_LunObserver* observer) {
    auto it = std::find(boundObservers_.begin(), boundObservers_.end(), observer);
    if (it == boundObservers_.end() || observer == nullptr) {
        QW_Trace("QW_SPSubsystem::DeregisterLunBoundObserver, NULL Observer");
        return;
    }
    boundObservers_.erase(it);
}

// Same rule as for bound observers, applied to the removal list.
void QW_SPSubsystem::DeregisterLunRemovalObserver(QW_LunObserver* observer) {
    auto it = std::find(removalObservers_.begin(), removalObservers_.end(), observer);
    if (it == removalObservers_.end() || observer == nullptr) {
        QW_Trace("QW_SPSubsystem::DeregisterLunRemovalObserver, NULL Observer");
        return;
    }
    removalObservers_.erase(it);
}

// Returns 1 only for the four class identifiers listed.
int QW_SPSubsystem::IsPellinSubsystem() const {
    switch (isA()) {
        case 0x38:
        case 0x3c:
        case 0x3e:
        case 0x40:
            return 1;
        default:
            return 0;
    }
}

// RAID 3 is refused as soon as any present SP has one of the listed model numbers. Empty slots are
// skipped, and with no SPs the answer is 1.
int QW_SPSubsystem::IsRAID3Supported() const {
    for (const QW_SPDevice* sp : sps_) {
        if (sp == nullptr) continue;
        switch (sp->GetModelNumber()) {
            case 6310:
            case 6350:
            case 6351:
            case 6380:
                return 0;
            default:
                break;
        }
    }
    return 1;
}

// Free RAID3 memory is the partition size of the SP at index 0 minus the RAID3 memory of every LUN
// with RAID type 5, the type BindRAID3LUN uses. The result is clamped at 0: a partition of 64 with
// LUNs using 20 and 30 gives 14, and one using 70 gives 0.
int QW_SPSubsystem::GetAvailableRAID3Memory() {
    const unsigned int partition = GetSPAt(0)->GetR3PartitionSizeInMB(0);
    unsigned int used = 0;
    for (const QW_LUN& lun : luns_)
        if (lun.GetRAIDType() == 5) used += static_cast<unsigned int>(lun.GetRAID3MemorySize());
    return used >= partition ? 0 : static_cast<int>(partition - used);
}

// An unknown suffix is traced and reported as disabled (0).
int QW_SPSubsystem::IsStatisticsLoggingEnabled(int spSuffix) const {
    const QW_SPDevice* sp = GetSPBySuffix(spSuffix);
    if (sp == nullptr) {
        QW_Trace("QW_SPSubsystem::IsStatisticsLoggingEnabled");
        return 0;
    }
    return sp->IsStatisticsLoggingEnabled();
}

// ---- Actions ---------------------------------------------------------------

template <class Build>
QW_ERROR QW_SPSubsystem::_firstSuccess(int startReason, const char* origin,
                                       bool (*qualifies)(const QW_FactoryHostConnection&, int), int arg,
                                       Build build) {
    // The result starts as the startReason error, so that error is returned when no connection
    // qualifies. Qualifying connections are tried in order, each with a fresh request carrying its
    // own host and device names. The loop stops at the first OK result; otherwise the last failure
    // is returned.
    QW_ERROR result = QW_MakeError(origin, startReason);
    for (unsigned int i = 0; i < GetNumberOfHostConnections(); ++i) {
        QW_FactoryHostConnection* c = _getFactoryHostConnectionAt(i);
        if (!qualifies(*c, arg)) continue;
        auto request = build(c->GetHostName(), c->GetDeviceName());
        c->_getFactory()->ProcessRequest(result, &request);
        if (result.IsOK()) break;
    }
    return result;
}

namespace {
// OfSP accepts connections of the SP whose suffix is arg; AnyConnection ignores arg.
bool OfSP(const QW_FactoryHostConnection& c, int sp) { return c.GetSuffix() == sp; }
bool AnyConnection(const QW_FactoryHostConnection&, int) { return true; }
}  // namespace

// The target SP is the default owner when binding and the current owner when unbinding. The first
// connection of that SP decides the result, and no other connection is tried. If the SP has no
// connection, the request goes to all connections. The request is built once and only its names
// are changed.
QW_ERROR QW_SPSubsystem::BindUnbindLUN(QW_LUN* lun, int bind) {
    if (lun == nullptr) return QW_MakeError("QW_SPSubsystem::BindUnbindLUN", 4);
    QW_BindUnbindRequest request("", "", *lun, bind);
    const int owner = bind ? lun->GetDefaultOwner() : lun->GetCurrentOwner();
    for (unsigned int i = 0; i < GetNumberOfHostConnections(); ++i) {
        QW_FactoryHostConnection* c = _getFactoryHostConnectionAt(i);
        if (c->GetSuffix() != owner) continue;
        request.SetHostName(c->GetHostName());
        request.SetDeviceName(c->GetDeviceName());
        QW_ERROR result;
        c->_getFactory()->ProcessRequest(result, &request);
        return result;
    }
    return SendToAllHostConnections(&request);
}

// An unknown number returns error 14 carrying the number.
QW_ERROR QW_SPSubsystem::UnbindNumberedLUN(int lunNumber) {
    QW_LUN* lun = GetLUNByNumber(lunNumber);
    if (lun == nullptr) return QW_MakeError("QW_SPSubsystem::UnbindNumberedLUN no LUN", 14, lunNumber);
    return BindUnbindLUN(lun, 0);
}

// The change is refused unless the RAID type and element size match the known LUN; otherwise it is
// sent to all connections.
QW_ERROR QW_SPSubsystem::ChangeLun(const QW_LUN& changedCopy, int prefetchDefaults) {
    const QW_LUN* known = GetLUNByNumber(changedCopy.GetLUNNumber());
    if (known == nullptr) {
        QW_Trace("QW_SPSubsystem::ChangeLun no LUN %d", changedCopy.GetLUNNumber());
        return QW_MakeError("QW_SPSubsystem::ChangeLun no LUN", 14, changedCopy.GetLUNNumber());
    }
    if (known->GetRAIDType() != changedCopy.GetRAIDType() || known->GetElementSize() != changedCopy.GetElementSize())
        return QW_MakeError("QW_SPSubsystem::ChangeLun illegal LUN", 15, known->GetElementSize());
    QW_ChangeLunRequest request("", "", changedCopy, prefetchDefaults);
    return SendToAllHostConnections(&request);
}

// Only the first connection of the LUN's current owner is used. With no such connection, error 26
// carries the owner's suffix.
QW_ERROR QW_SPSubsystem::EnableBackgroundVerify(int lunNumber, int enable) {
    const char* origin = "QW_SPSubsystem::EnableBackgroundVerify";
    const QW_LUN* lun = GetLUNByNumber(lunNumber);
    if (lun == nullptr) return QW_MakeError(origin, 14, lunNumber);
    const int owner = lun->GetCurrentOwner();
    for (unsigned int i = 0; i < GetNumberOfHostConnections(); ++i) {
        QW_FactoryHostConnection* c = _getFactoryHostConnectionAt(i);
        if (c->GetSuffix() != owner) continue;
        QW_BackgroundVerifyRequest request(c->GetHostName(), c->GetDeviceName(), lunNumber, enable, owner);
        QW_ERROR result;
        c->_getFactory()->ProcessRequest(result, &request);
        return result;
    }
    return QW_MakeError(origin, 26, owner);
}

// For code 1, a LUN number missing from the number list is traced and replaced by 255. For
// example, code 1 with unknown LUN 40 sends 255. The lambda captures by reference, so each request
// carries the replaced value.
QW_ERROR QW_SPSubsystem::Trespass(int code, int spSuffix, int lunNumber) {
    int lun = lunNumber;
    if (code == 1 && lunNumbers_.ContainsComponentNumber(lunNumber) == 0) {
        QW_Trace("QW_SPSubsystem::Trespass(): invalid LUN %d", lunNumber);
        lun = 255;
    }
    return _firstSuccess(26, "QW_SPSubsystem::Trespass", OfSP, spSuffix,
                         [&](const std::string& host, const std::string& device) {
                             return QW_TrespassRequest(host, device, code, spSuffix, lun);
                         });
}

// In reset mode 1 any connection may take the request, though spSuffix is still placed in it. In
// every other mode only the named SP's connections qualify.
QW_ERROR QW_SPSubsystem::Reboot(int spSuffix, int resetMode) {
    return _firstSuccess(26, "QW_SPSubsystem::Reboot", resetMode == 1 ? AnyConnection : OfSP, spSuffix,
                         [&](const std::string& host, const std::string& device) {
                             return QW_RebootSPRequest(host, device, spSuffix, resetMode);
                         });
}

// A connection qualifies when hostName equals its caller host name or its host name, ignoring
// case, or equals its host address exactly. The result starts as error 27, the loop stops at the
// first OK result, and otherwise the last failure is returned.
QW_ERROR QW_SPSubsystem::DownloadFirmware(const std::string& fileName, const std::string& hostName, int spare,
                                          int downloadOption, int installOption) {
    QW_ERROR result = QW_MakeError("QW_SPSubsystem::DownloadFirmware()", 27);
    for (unsigned int i = 0; i < GetNumberOfHostConnections(); ++i) {
        QW_FactoryHostConnection* c = _getFactoryHostConnectionAt(i);
        if (!(strcasecmp(hostName.c_str(), c->GetCallerHostName().c_str()) == 0 ||
              strcasecmp(hostName.c_str(), c->GetHostName().c_str()) == 0 || hostName == c->GetHostAddress()))
            continue;
        QW_FirmwareRequest request(c->GetHostName(), c->GetDeviceName(), hostName, fileName, spare, downloadOption,
                                   installOption);
        c->_getFactory()->ProcessRequest(result, &request);
        if (result.IsOK()) break;
    }
    return result;
}

// The argument order differs: a becomes downloadOption and b becomes spare, with install option 0.
QW_ERROR QW_SPSubsystem::DownloadFirmware(const std::string& fileName, int a, int b) {
    return DownloadFirmware(fileName, "", b, a, 0);
}

// Uses spare 0, download option 1 and install option 1.
QW_ERROR QW_SPSubsystem::DownloadToSpecificDisks(const std::string& fileName, const std::string& hostName) {
    return DownloadFirmware(fileName, hostName, 0, 1, 1);
}

QW_ERROR QW_SPSubsystem::UploadDump(const std::string& dumpPath, const std::string& targetHost,
                                    const std::string& deviceName, const std::string& hostName, int disk,
                                    int spSelection) {
    // The caller chooses host and device, and the request goes through ProcessRequest rather than
    // a loop over connections.
    QW_UploadDumpRequest request(hostName, deviceName, targetHost, dumpPath, disk, spSelection);
    return ProcessRequest(&request);
}

QW_ERROR QW_SPSubsystem::CruBlockRead(const std::string& hostName, const std::string& deviceName,
                                      const std::string& path, const std::string& targetHost, int cruNumber,
                                      int startBlock, int blockCount) {
    QW_CruBlockReadRequest request(hostName, deviceName, path, targetHost, cruNumber, startBlock, blockCount);
    return ProcessRequest(&request);
}

QW_ERROR QW_SPSubsystem::EnableStatisticsLogging(int enable, int spSuffix) {
    // Enable and reset differ only in the first two request arguments: (0, enable) here and (1, 1)
    // for reset. Both go to all connections.
    QW_StatsLogRequest request("", "", 0, enable, spSuffix);
    return SendToAllHostConnections(&request);
}

QW_ERROR QW_SPSubsystem::ResetStatisticsLogging(int spSuffix) {
    QW_StatsLogRequest request("", "", 1, 1, spSuffix);
    return SendToAllHostConnections(&request);
}

QW_ERROR QW_SPSubsystem::SwitchCRU(int prefix, int suffix, int on) {
    // Sent to all connections.
    QW_CruOnOffRequest request("", "", prefix, suffix, on);
    return SendToAllHostConnections(&request);
}

// ---- Binds -----------------------------------------------------------------

QW_LUN QW_SPSubsystem::_buildUserLUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, int raidType,
                                     unsigned char rebuildTime, int elementSize, int partitionSize, int readCache,
                                     int writeCache, int autoAssign, int owner, int nMinusOneGo,
                                     unsigned char verifyTime) {
    // The owner fills both owner slots of the state. The Pellin check sets one state field to 2,
    // or 0 otherwise. Each disk gets one partition of partitionSize starting at block 0.
    QW_LUNPerformance performance(lunNumber, 0, 0);
    QW_LUNCache cache(lunNumber, readCache, writeCache, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QW_LUNState state(lunNumber, raidType, elementSize, IsPellinSubsystem() == 1 ? 2 : 0, owner, owner, rebuildTime,
                      0, autoAssign, nMinusOneGo, verifyTime, 0, 0, 0);
    QW_LUNMedia media(lunNumber);
    QW_LUNMedia filled(lunNumber);
    // One null disk makes the LUN use the empty media, so partitions already built are dropped:
    // {d1, null, d3} yields none.
    bool complete = true;
    for (QW_DiskDevice* disk : disks) {
        if (disk == nullptr) {
            QW_Trace("QW_SPSubsystem::_buildUserLUN() NULL Ptr!");
            complete = false;
            break;
        }
        filled.AddPartition(QW_DiskPartition(0, static_cast<unsigned int>(partitionSize), disk->GetPrefix(),
                                             disk->GetSuffix(), lunNumber, lunNumber, disk->GetPrefix(),
                                             disk->GetSuffix()));
    }
    return QW_LUN(performance, cache, state, complete ? filled : media);
}

QW_ERROR QW_SPSubsystem::_bindUserLUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, int raidType,
                                      unsigned char rebuildTime, int elementSize, int partitionSize, int readCache,
                                      int writeCache, int autoAssign, int owner, int nMinusOneGo,
                                      unsigned char verifyTime) {
    // The LUN lives on the stack only while BindUnbindLUN builds the bind request from it.
    QW_LUN lun = _buildUserLUN(disks, lunNumber, raidType, rebuildTime, elementSize, partitionSize, readCache,
                               writeCache, autoAssign, owner, nMinusOneGo, verifyTime);
    return BindUnbindLUN(&lun, 1);
}

QW_ERROR QW_SPSubsystem::BindDiskLUN(QW_DiskDevice* disk, int lunNumber, int readCache, int writeCache,
                                     int autoAssign, int owner, int partitionSize, int elementSize) {
    return _bindUserLUN({disk}, lunNumber, 2, 0, elementSize, partitionSize, readCache, writeCache, autoAssign,
                               owner, 0, 0);
}

// A vault or database disk is refused with error 74 before anything is built.
QW_ERROR QW_SPSubsystem::BindHotSpareLUN(QW_DiskDevice* disk, int lunNumber, int owner) {
    if (disk != nullptr && disk->IsVaultOrDatabaseDisk() == 1)
        return QW_MakeError("QW_SPSubsystem::BindHotSpareLUN", 74);
    return _bindUserLUN({disk}, lunNumber, 6, 0, 0, 0, 0, 0, 0, owner, 0, 0);
}

QW_ERROR QW_SPSubsystem::BindRAID0LUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, int elementSize,
                                      int readCache, int writeCache, int autoAssign, int owner, int partitionSize) {
    return _bindUserLUN(disks, lunNumber, 4, 0, elementSize, partitionSize, readCache, writeCache, autoAssign,
                               owner, 0, 0);
}

QW_ERROR QW_SPSubsystem::BindRAID1LUN(QW_DiskDevice* disk1, QW_DiskDevice* disk2, int lunNumber,
                                      unsigned char rebuildTime, unsigned char verifyTime, int readCache,
                                      int writeCache, int autoAssign, int owner, int partitionSize, int elementSize) {
    return _bindUserLUN({disk1, disk2}, lunNumber, 3, rebuildTime, elementSize, partitionSize, readCache,
                               writeCache, autoAssign, owner, 0, verifyTime);
}

QW_ERROR QW_SPSubsystem::BindRAID3LUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber,
                                      unsigned char rebuildTime, unsigned char verifyTime, int readCache,
                                      int writeCache, int autoAssign, int owner, int nMinusOneGo, int partitionSize) {
    const char* origin = "QW_SPSubsystem::BindRAID3LUN()";
    // On Pellin subsystems an SP model without RAID 3 support blocks the bind. At least 2 units of
    // RAID3 memory must remain free. The element size is fixed at 1.
    if (IsPellinSubsystem() == 1 && IsRAID3Supported() == 0) return QW_MakeError(origin, 66);
    if (GetAvailableRAID3Memory() < 2) return QW_MakeError(origin, 68);
    return _bindUserLUN(disks, lunNumber, 5, rebuildTime, 1, partitionSize, readCache, writeCache, autoAssign,
                               owner, nMinusOneGo, verifyTime);
}

QW_ERROR QW_SPSubsystem::BindRAID5LUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber,
                                      unsigned char rebuildTime, unsigned char verifyTime, int elementSize,
                                      int readCache, int writeCache, int autoAssign, int owner, int partitionSize) {
    return _bindUserLUN(disks, lunNumber, 1, rebuildTime, elementSize, partitionSize, readCache, writeCache,
                               autoAssign, owner, 0, verifyTime);
}

QW_ERROR QW_SPSubsystem::BindRAID10LUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber,
                                       unsigned char rebuildTime, unsigned char verifyTime, int elementSize,
                                       int readCache, int writeCache, int autoAssign, int owner, int partitionSize) {
    return _bindUserLUN(disks, lunNumber, 7, rebuildTime, elementSize, partitionSize, readCache, writeCache,
                               autoAssign, owner, 0, verifyTime);
}

// ---- Stream ----------------------------------------------------------------

void QW_SPSubsystem::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    // A change in the set of LUN numbers sends every LUN, not only the changed ones. Each LUN then
    // adds its own changed parts, and the base subsystem is collected last.
    lunNumbers_.CollectChangedObjects(list, since);
    if (lunNumbers_.ChangedSince(since) == 1)
        for (QW_LUN& lun : luns_) list.push_back(&lun);
    for (QW_LUN& lun : luns_) lun.CollectChangedObjects(list, since);
    QW_Subsystem::CollectChangedObjects(list, since);
}

// The base data comes first, then the count, then each LUN in list order; restoreGuts reads them
// in the same order.
void QW_SPSubsystem::saveGuts(platform::OutStream& out) const {
    QW_Subsystem::saveGuts(out);
    out.PutUInt(static_cast<uint32_t>(luns_.size()));
    for (const QW_LUN& lun : luns_) out.PutEmbedded(lun);
}

// Nothing is read if the base failed. Each LUN is re-added through AddLUN, so its name, back
// pointer, cache entries, number list entry and bound observers are handled as for a new LUN. A
// failed read stops the loop and keeps the LUNs already added.
void QW_SPSubsystem::restoreGuts(platform::InStream& in) {
    QW_Subsystem::restoreGuts(in);
    if (in.fail()) return;
    const uint32_t n = in.GetCount(12);
    for (uint32_t i = 0; i < n; ++i) {
        QW_LUN lun;
        if (!in.GetEmbeddedMember(lun)) return;
        AddLUN(lun);
    }
}
