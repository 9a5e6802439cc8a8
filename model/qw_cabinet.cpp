/*
 * Implements the abstract cabinet shared by every enclosure class. A concrete cabinet registers
 * pointers to its member devices through AddDevice, and the fault checks, change collection,
 * unformatted-disk search, LED flashing and streaming all walk that list in order. Polled updates
 * merge only the embedded state. When that state differs, they also copy the polled object part,
 * so the cabinet's time stamp moves. Restoring reads each streamed device into the device already
 * listed at its position, so the concrete class must register its devices before restoreGuts runs.
 */
#include "model/qw_cabinet.h"

#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_disk_device.h"
#include "model/qw_subsystem_link.h"

namespace {
// Joins the enclosure or device name to its description in every fault line, for example "name :
// state".
constexpr const char* kSeparator = " : ";
}

QW_Cabinet::QW_Cabinet() = default;

QW_Cabinet::QW_Cabinet(int prefix) : state_(prefix) {}

QW_Cabinet::QW_Cabinet(int prefix, int faultFlag, int rackmountFlag, std::string serialNumber, int connectionState)
    : state_(prefix, faultFlag, rackmountFlag, serialNumber, connectionState) {}

QW_Cabinet::QW_Cabinet(const QW_Cabinet& other) : QW_Object(other), state_(other.state_), parent_(other.parent_) {}

// The list only points at devices held elsewhere, so it is emptied here and nothing is deleted.
QW_Cabinet::~QW_Cabinet() { devices_.clear(); }

QW_Cabinet& QW_Cabinet::operator=(const QW_Cabinet& other) {
    if (&other == this) return *this;
    state_._assign(other.state_);
    QW_Object::operator=(other);
    return *this;
}

QW_Device* QW_Cabinet::GetDeviceAt(unsigned int index) const {
    const unsigned int count = GetNumberOfDevices();
    if (index >= count)
        QW_RaiseError("QW_Cabinet::GetDeviceAt", 1, index, count, 0, 0, "QW_Cabinet::GetDeviceAt: %d %d",
                      static_cast<int>(index), static_cast<int>(count));
    // AddDevice accepts null, so the list can hold a null entry; this check turns it into error
    // reason 4 instead of returning null.
    QW_Device* device = devices_[index];
    if (device == nullptr)
        QW_RaiseError("QW_Cabinet::GetDeviceAt", 4, index, 0, 0, 0, "QW_Cabinet::GetDeviceAt: NULL POINTER %d",
                      static_cast<int>(index));
    return device;
}

std::string QW_Cabinet::GetEnclosureName() const { return QW_RAIDXX_GLOBALS::EnclosureString(GetPrefix()); }

// A null device is still appended and counted, but gets no parent. Adding one device to an empty
// cabinet returns 1.
unsigned int QW_Cabinet::AddDevice(QW_Device* device) {
    devices_.push_back(device);
    if (device != nullptr) device->SetParent(this);
    return GetNumberOfDevices();
}

// The connection state is checked first. A cabinet that is not kPresent counts as faulted even
// when every device and the fault flag are clear. For example, a kDegraded cabinet with healthy
// devices returns 1.
int QW_Cabinet::IsFaulted() const {
    if (GetConnectionState() != QW_CabinetState::kPresent) return 1;
    for (const QW_Device* d : devices_)
        if (d != nullptr && d->IsFaulted() == 1) return 1;
    return state_.IsFaulted() == 1 ? 1 : 0;
}

// For kDegraded, the output holds the connection line plus the cabinet and device fault lines. For
// kMissing, kBypassed, kFailed or kNotReceived, only the connection line is produced. A kPresent
// cabinet can only be faulted through its flag or its devices.
std::vector<std::string> QW_Cabinet::GetFaultStrings() const {
    std::vector<std::string> lines;
    if (!IsFaulted()) return lines;
    const int connection = GetConnectionState();
    const std::string enclosure = GetEnclosureName();
    if (connection != QW_CabinetState::kPresent)
        lines.push_back(enclosure + kSeparator + QW_RAIDXX_GLOBALS::GetConnectionStateAsString(connection));
    if (connection == QW_CabinetState::kPresent || connection == QW_CabinetState::kDegraded) {
        if (state_.IsFaulted() == 1)
            lines.push_back(enclosure + kSeparator + QW_RAIDXX_GLOBALS::DeviceStateString(QW_Device::kStateFaulted));
        for (const QW_Device* d : devices_)
            if (d != nullptr && d->IsFaulted() == 1)
                lines.push_back(d->GetDeviceName() + kSeparator + d->GetStateAsString());
    }
    return lines;
}

// The whole cabinet is skipped unless its own time stamp is later than since. Device changes are
// therefore found only when the cabinet stamp also moved, which the update methods ensure by
// copying the polled object part.
void QW_Cabinet::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    if (!(since < GetTimeStamp())) return;
    state_.CollectChangedObjects(list, since);
    for (QW_Device* d : devices_)
        if (d != nullptr) d->CollectChangedObjects(list, since);
}

// The state assignment copies the fields only when they differ and returns 1 in that case. Only
// then is the polled object part, including its time stamp, taken as well.
int QW_Cabinet::UpdateCabinet(const QW_CabinetState& polled) {
    const int changed = (state_ = polled);
    if (changed) QW_Object::operator=(polled);
    return changed;
}

// Self-merge returns 0 without touching anything. Otherwise this behaves as UpdateCabinet does,
// but with another cabinet's state and object part.
int QW_Cabinet::_updateCabinet(const QW_Cabinet& other) {
    if (&other == this) return 0;
    const int changed = (state_ = other.state_);
    if (changed) QW_Object::operator=(other);
    return changed;
}

std::vector<QW_DiskDevice*> QW_Cabinet::GetUnformattedDisks() const {
    std::vector<QW_DiskDevice*> disks;
    for (QW_Device* d : devices_) {
        // Null entries and devices that are not disks are skipped.
        if (d == nullptr || d->GetDeviceType() != QW_Device::kTypeDisk) continue;
        // A disk-type device of another class is traced with its class id and skipped. The
        // static_cast below is reached only once the class id matches.
        if (d->isA() != QW_DiskDevice::kClassId) {
            QW_Trace("QW_Cabinet::GetUnformattedDisks() %d", static_cast<int>(d->isA()));
            continue;
        }
        auto* disk = static_cast<QW_DiskDevice*>(d);
        if (disk->NeedsFormat() == 1) disks.push_back(disk);
    }
    return disks;
}

// Without a parent subsystem, nothing is flashed and error reason 17 is returned. Otherwise only
// disk-type entries that really are disk devices are passed to the subsystem.
QW_ERROR QW_Cabinet::FlashLEDs(int on) {
    if (parent_ == nullptr) {
        QW_Trace("QW_Cabinet::FlashLEDs() No parent");
        return QW_MakeError("QW_Cabinet::FlashLED()", 17);
    }
    std::vector<QW_DiskDevice*> disks;
    for (QW_Device* d : devices_)
        if (d != nullptr && d->GetDeviceType() == QW_Device::kTypeDisk)
            if (auto* disk = dynamic_cast<QW_DiskDevice*>(d)) disks.push_back(disk);
    return parent_->FlashLEDs(disks, on);
}

// Returns a fixed error object rather than throwing one.
QW_ERROR QW_Cabinet::TestErrorHandling() {
    return QW_ERROR("", "", "This is a bogus error message to test error handling");
}

void QW_Cabinet::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutEmbedded(state_);
    // The count written here is what restoreGuts checks against the number of devices the
    // restoring cabinet holds.
    out.PutUInt(GetNumberOfDevices());
    for (const QW_Device* d : devices_) out.PutObject(d);
}

void QW_Cabinet::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    // Each read stops at the first failure. Devices before the failing one keep their restored
    // values, and later ones are left as they were.
    if (!in.GetEmbeddedMember(state_)) return;
    const uint32_t count = in.GetUInt();
    if (!in.good()) return;
    // The devices are members of the concrete cabinet: a stream cannot add
    // any, so a count beyond the list is refused before a device changes.
    if (count > devices_.size()) {
        QW_Trace("QW_Cabinet::restoreGuts: %d %d", static_cast<int>(count), static_cast<int>(devices_.size()));
        in.SetFail();
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A null list entry cannot receive data, so the stream is marked failed and the restore
        // stops there.
        if (devices_[i] == nullptr) {
            in.SetFail();
            return;
        }
        if (!in.GetEmbeddedMember(*devices_[i])) return;
    }
}
