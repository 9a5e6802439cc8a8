// Poll and the base merge of QW_Subsystem.
#include <strings.h>

#include <map>
#include <memory>
#include <tuple>

#include "foundation/qw_observer.h"
#include "foundation/qw_trace.h"
#include "manage/qw_factory.h"
#include "manage/qw_merge_list.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_subsystem.h"
#include "model/qw_cabinet.h"
#include "model/qw_cabinet_state.h"
#include "model/qw_disk_device.h"
#include "model/qw_disk_parts.h"
#include "model/qw_media.h"
#include "model/qw_unit_devices.h"

// Unforced calls count down: with interval 3 and countdown 3, the first two calls leave 2 and 1
// without polling, and the third reaches 0, polls and rearms the countdown to 3. A forced call
// polls at once.
QW_ERROR QW_Subsystem::Poll(int force, int requestForce, const std::string* host, const std::string* device) {
    if (force == 0) {
        // An interval of zero turns paced polling off, so only forced calls poll.
        if (pollInterval_ == 0) return QW_ERROR();
        // A countdown found at zero is only rearmed, and this call does not poll.
        if (pollCountdown_ == 0) {
            pollCountdown_ = pollInterval_;
            return QW_ERROR();
        }
        --pollCountdown_;
        // Observers hear of every countdown step, also of those that end without a poll.
        _notifyObservers();
        if (pollCountdown_ > 0) return QW_ERROR();
    }
    QW_ERROR result;
    {
        // Everything one poll changes reaches the observers together, after
        // the merge; the scope also restores the mode when the poll raises.
        QW_ObjectObserver::DelayedScope delayed;
        result = _specificPoll(requestForce, host, device);
        QW_ObjectObserver::PerformDelayedNotification();
    }
    // Only paced polls rearm the countdown, so a forced poll does not push back the next paced
    // one.
    if (force == 0) {
        pollCountdown_ = pollInterval_;
        _notifyObservers();
    }
    return result;
}

namespace {

// Holds the subsystem lock for one merge, also when the merge raises.
class MergeLock {
public:
    explicit MergeLock(QW_Subsystem& s) : s_(s) { s_.Lock(); }
    ~MergeLock() { s_.Unlock(); }
    MergeLock(const MergeLock&) = delete;
    MergeLock& operator=(const MergeLock&) = delete;

private:
    QW_Subsystem& s_;
};

}  // namespace

// With both host and device given, one connection is polled: the last whose host name matches
// regardless of case and whose device name matches exactly, or, when host is empty, the last with
// that device name. With either pointer null, every connection is polled. Failures do not stop the
// loop; the first failing result is returned.
QW_ERROR QW_Subsystem::_specificPoll(int requestForce, const std::string* host, const std::string* device) {
    QW_ERROR recorded;
    int polledAny = 0;
    std::vector<QW_FactoryHostConnection*> selected;
    if (host != nullptr && device != nullptr) {
        QW_FactoryHostConnection* match = nullptr;
        for (QW_FactoryHostConnection& c : connections_) {
            const bool byHost = strcasecmp(c.GetHostName().c_str(), host->c_str()) == 0 && c.GetDeviceName() == *device;
            const bool byDevice = host->empty() && c.GetDeviceName() == *device;
            if (byHost || byDevice) match = &c;  // the last match wins
        }
        if (match != nullptr) selected.push_back(match);
    } else {
        for (QW_FactoryHostConnection& c : connections_) selected.push_back(&c);
    }

    // The latest poll of each host, kept current as the polls go on.
    std::map<std::string, platform::Time> latest;
    // Built over all connections, not just the selected ones, so a request carries the newest poll
    // time of its host: connections of host A last polled at 10 and 20 both send 20.
    for (const QW_FactoryHostConnection& c : connections_) {
        auto [it, fresh] = latest.emplace(c.GetHostName(), c.GetLastPollTime());
        if (!fresh && it->second < c.GetLastPollTime()) it->second = c.GetLastPollTime();
    }
    for (QW_FactoryHostConnection* a : selected) {
        // The host is always in the map here, since every selected connection comes from
        // connections_.
        platform::Time lastPoll = latest[a->GetHostName()];
        QW_PollRequest request(a->GetHostName(), a->GetDeviceName(), isA(), lastPoll, a->GetContactPerson(),
                               a->GetDescription(), a->GetArrayName(), requestForce);
        QW_ERROR result;
        a->_getFactory()->ProcessRequest(result, &request);
        polledAny = 1;
        // Observers are told only when the connection turns from OK to failed or back.
        if ((a->GetConnectionStatus().IsOK() != 0) != (result.IsOK() != 0)) _notifyObservers();
        a->SetConnectionStatus(result);
        if (result.IsOK()) {
            // The host's entry is raised too, so a later connection of the same host in this loop
            // asks from the new time.
            a->SetLastPollTime(result.GetTimeStamp());
            platform::Time& hostLatest = latest[a->GetHostName()];
            if (hostLatest < a->GetLastPollTime()) hostLatest = a->GetLastPollTime();
        }

        // The merge runs even when the request failed, with whatever came back. The request's list
        // is emptied, so the request no longer refers to these objects.
        QW_ObjectList objects;
        request.GetReturnedObjects(objects);
        request.SetReturnedObjects(QW_ObjectList());
        QW_OwnedObjectList owned(objects);
        {
            // The lock covers the merge only, not the request to the factory.
            MergeLock lock(*this);
            _mergeObjects(owned.List());
        }
        // Only the first failure is kept.
        if (!result.IsOK() && recorded.IsOK()) recorded = result;
    }
    // polledAny stays 0 only when nothing was selected, for example when a host and device match
    // no connection.
    if (polledAny == 0 && recorded.IsOK()) return QW_MakeError("QW_Subsystem::_specificPoll", 27);
    return recorded;
}

namespace {

using Location = std::tuple<int, int, int>;

// The devices of the subsystem by type and location (the first of each),
// built once per merge so that placing n parts stays n log n.
class DeviceIndex {
public:
    explicit DeviceIndex(QW_Subsystem& s) : s_(s) {}
    QW_Device* Find(int type, int prefix, int suffix) {
        // Built on the first lookup, so a merge that brings only host connections never walks the
        // cabinets.
        if (!built_) Build();
        auto it = devices_.find(Location(type, prefix, suffix));
        return it == devices_.end() ? nullptr : it->second;
    }
    QW_Cabinet* Cabinet(int prefix) {
        if (!built_) Build();
        auto it = cabinets_.find(prefix);
        return it == cabinets_.end() ? nullptr : it->second;
    }

private:
    void Build() {
        built_ = true;
        // Cabinets are read through the virtual accessors, so a kind that overrides them decides
        // what is indexed.
        for (unsigned int i = 0; i < s_.GetNumberOfCabinets(); ++i) {
            QW_Cabinet* cabinet = s_.GetCabinetAt(i);
            cabinets_.emplace(cabinet->GetPrefix(), cabinet);
            for (unsigned int d = 0; d < cabinet->GetNumberOfDevices(); ++d) {
                QW_Device* device = cabinet->GetDeviceAt(d);
                if (device != nullptr)
                    devices_.emplace(Location(device->GetDeviceType(), device->GetPrefix(), device->GetSuffix()),
                                     device);
            }
        }
    }
    QW_Subsystem& s_;
    bool built_ = false;
    std::map<Location, QW_Device*> devices_;
    std::map<int, QW_Cabinet*> cabinets_;
};

struct UnitTexts {
    const char* none;
    const char* wrongType;
    const char* noParent;
};

// Places one polled unit onto the device of the same type and location. The unit is consumed only
// when that device exists and has exactly the polled class. The device is then assigned, and both
// the subsystem and the device's cabinet take the unit's time stamp.
template <class Unit>
bool MergeUnit(QW_Subsystem& s, DeviceIndex& index, QW_Object* object, const UnitTexts& texts) {
    auto* polled = dynamic_cast<Unit*>(object);
    if (polled == nullptr) {
        QW_Trace("QW_Subsystem::_mergeObjects() - Unknown object %d", object->isA());
        return false;
    }
    QW_Device* found = index.Find(polled->GetDeviceType(), polled->GetPrefix(), polled->GetSuffix());
    if (found == nullptr) {
        QW_Trace(texts.none, polled->GetPrefix(), polled->GetSuffix());
        return false;
    }
    // Comparing class IDs first rejects a device of another class, even one for which dynamic_cast
    // alone would succeed.
    auto* target = found->isA() == polled->isA() ? dynamic_cast<Unit*>(found) : nullptr;
    if (target == nullptr) {
        QW_Trace(texts.wrongType, found->isA());
        return false;
    }
    *target = *polled;
    // Assigning only the object part gives the subsystem the unit's time stamp and notifies its
    // observers, as _takeStamp does.
    static_cast<QW_Object&>(s) = *polled;
    // A unit whose device has no cabinet still counts as placed; a trace is the only sign of it.
    if (QW_Cabinet* parent = target->GetParent())
        static_cast<QW_Object&>(*parent) = *polled;
    else
        QW_Trace(texts.noParent, polled->GetPrefix(), polled->GetSuffix());
    return true;
}

// Media, performance and state parts share this path. Each part is looked up as a disk at its own
// location, the found device must be exactly a QW_DiskDevice, and UpdateDiskDevice takes the part
// in.
template <class Part>
bool MergeDiskPart(QW_Subsystem& s, DeviceIndex& index, QW_Object* object) {
    auto* part = dynamic_cast<Part*>(object);
    if (part == nullptr) {
        QW_Trace("QW_Subsystem::_mergeObjects() - Unknown object %d", object->isA());
        return false;
    }
    QW_Device* found = index.Find(QW_Device::kTypeDisk, part->GetPrefix(), part->GetSuffix());
    if (found == nullptr) {
        QW_Trace("QW_Subsystem::_mergeObjects() - No disk %d %d", part->GetPrefix(), part->GetSuffix());
        return false;
    }
    auto* disk = found->isA() == QW_DiskDevice_ClassId ? dynamic_cast<QW_DiskDevice*>(found) : nullptr;
    if (disk == nullptr) {
        QW_Trace("QW_Subsystem::_mergeObjects() -Our disk actually of type %d", found->isA());
        return false;
    }
    disk->UpdateDiskDevice(*part);
    static_cast<QW_Object&>(s) = *part;
    if (QW_Cabinet* parent = disk->GetParent())
        static_cast<QW_Object&>(*parent) = *part;
    else
        QW_Trace("QW_Subsystem::_mergeObjects() : No parent for disk %d %d", disk->GetPrefix(), disk->GetSuffix());
    return true;
}

}  // namespace

// Dispatches each object on its class ID and marks it when it is placed. The marked objects are
// deleted together after the loop, so the indices stay valid while iterating. Null entries,
// unknown classes and objects that find no target stay in the list and are traced at the end.
void QW_Subsystem::_mergeObjects(QW_ObjectList& objects) {
    if (objects.empty()) return;
    DeviceIndex index(*this);
    QW_MergeMarks consumed(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        QW_Object* object = objects[i];
        if (object == nullptr) {
            QW_Trace("QW_Subsystem::_mergeObjects() - NULL object %d", static_cast<int>(i));
            continue;
        }
        bool used = false;
        switch (object->isA()) {
            case QW_FanDevice_ClassId:
                used = MergeUnit<QW_FanDevice>(*this, index, object,
                                               {"QW_Subsystem::_mergeObjects() - No fan %d %d",
                                                "QW_Subsystem::_mergeObjects() - Our fan actually of type %d",
                                                "QW_Subsystem::_mergeObjects() : No parent for fan %d %d"});
                break;
            case QW_PowerDevice_ClassId:
                used = MergeUnit<QW_PowerDevice>(*this, index, object,
                                                 {"QW_Subsystem::_mergeObjects() - No power %d %d",
                                                  "QW_Subsystem::_mergeObjects() - Our pwr actually of type %d",
                                                  "QW_Subsystem::_mergeObjects() : No parent for power %d %d"});
                break;
            case QW_BatteryDevice_ClassId:
                used = MergeUnit<QW_BatteryDevice>(*this, index, object,
                                                   {"QW_Subsystem::_mergeObjects() - No battery %d %d",
                                                    "QW_Subsystem::_mergeObjects() -Our batt actually of type %d",
                                                    "QW_Subsystem::_mergeObjects() : No parent for batt %d %d"});
                break;
            case QW_LCCDevice_ClassId:
                used = MergeUnit<QW_LCCDevice>(*this, index, object,
                                               {"QW_Subsystem::_mergeObjects() - No LCC %d %d",
                                                "QW_Subsystem::_mergeObjects() - Our LCC actually of type %d",
                                                "QW_Subsystem::_mergeObjects() : No parent for LCC %d %d"});
                break;
            case QW_Media_ClassId:
                used = MergeDiskPart<QW_Media>(*this, index, object);
                break;
            case QW_DiskPerformance_ClassId:
                used = MergeDiskPart<QW_DiskPerformance>(*this, index, object);
                break;
            case QW_DiskState_ClassId:
                used = MergeDiskPart<QW_DiskState>(*this, index, object);
                break;
            case QW_CabinetState_ClassId: {
                auto* state = dynamic_cast<QW_CabinetState*>(object);
                if (state == nullptr) {
                    QW_Trace("QW_Subsystem::_mergeObjects() - Unknown object %d", object->isA());
                    break;
                }
                QW_Cabinet* cabinet = index.Cabinet(state->GetPrefix());
                if (cabinet == nullptr) {
                    QW_Trace("QW_Subsystem::_mergeObjects() - No Cab %d", state->GetPrefix());
                    break;
                }
                // Here only the subsystem is stamped, through _takeStamp; the cabinet itself is
                // left to UpdateCabinet.
                cabinet->UpdateCabinet(*state);
                _takeStamp(*state);
                used = true;
                break;
            }
            // Connections arrive with the factory connection class ID but are read through their
            // QW_HostConnection part.
            case QW_FactoryHostConnection_ClassId: {
                auto* polled = dynamic_cast<QW_HostConnection*>(object);
                if (polled == nullptr) {
                    QW_Trace("QW_Subsystem::_mergeObjects() - Unknown object %d", object->isA());
                    break;
                }
                _mergeHostConnection(*polled);
                used = true;
                break;
            }
            default:
                QW_Trace("QW_Subsystem::_mergeObjects() - Unknown object %d", object->isA());
                break;
        }
        if (used) consumed.Mark(i);
    }
    consumed.DeleteMarked(objects);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i] != nullptr)
            QW_Trace("QW_Subsystem::_mergeObjects() - undeleted object type %d at %d", objects[i]->isA(),
                     static_cast<int>(i));
    }
}

// Works in two passes. First, every connection with the same host name (regardless of case),
// device name and suffix is updated. Only when none matched is every connection with the same
// device name updated. The subsystem takes the polled time stamp even when nothing matched.
void QW_Subsystem::_mergeHostConnection(const QW_HostConnection& polled) {
    bool matched = false;
    for (QW_FactoryHostConnection& a : connections_) {
        if (strcasecmp(a.GetHostName().c_str(), polled.GetHostName().c_str()) == 0 &&
            a.GetDeviceName() == polled.GetDeviceName() && a.GetSuffix() == polled.GetSuffix()) {
            a.UpdateHostConnection(polled);
            matched = true;
        }
    }
    if (!matched) {
        for (QW_FactoryHostConnection& a : connections_) {
            if (a.GetDeviceName() == polled.GetDeviceName()) {
                a.UpdateHostConnection(polled);
                matched = true;
            }
        }
    }
    if (!matched) QW_Trace("QW_Subsystem::_mergeObjects no factory found");
    _takeStamp(polled);
}
