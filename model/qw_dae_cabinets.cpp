/*
 * Implements the disk-array enclosure (DAE) and the processor enclosure (DPE) that extends it.
 * Each holds fixed arrays of member devices, gives them locations from the cabinet prefix, and
 * registers pointers to them in the base cabinet's list. A flag prevents adding them twice. The
 * DPE adds a pair of SPs, stored as both a V7 and a V9 pair but registered from only the pair its
 * SP type selects, and a second fan. Its SP type can change only from unknown, which rebuilds the
 * device list. Assignment, polled updates and restoring all apply this rule before copying
 * members.
 */
#include "model/qw_dae_cabinets.h"

#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_cabinet_state.h"

namespace {

// Cabling information from dual SPs differs.
constexpr int kCablingReason = 53;

// Shared bounds check for the DAE getters: an index at or beyond the array size raises reason 1
// with the index and the size.
template <class T, size_t N>
T* Member(std::array<T, N>& members, unsigned int i, const char* origin) {
    if (i >= N)
        QW_RaiseError(origin, 1, i, static_cast<uint32_t>(N), 0, 0, "%s: %d %d", origin, static_cast<int>(i),
                      static_cast<int>(N));
    return &members[i];
}

}  // namespace

// ---- QW_DAECabinet ----------------------------------------------------------------------

QW_DAECabinet::QW_DAECabinet() { _initializeLocations(0); }

// The base cabinet gets the prefix for its state, and the members get locations under the same
// prefix.
QW_DAECabinet::QW_DAECabinet(int prefix) : QW_Cabinet(prefix) { _initializeLocations(prefix); }

QW_DAECabinet::QW_DAECabinet(int prefix, int faultFlag, int rackmountFlag, std::string serialNumber,
                             int connectionState, const DiskList& disks, const FanList& fans, const PowerList& power,
                             const LCCList& lccs, const BatteryList& batteries)
    : QW_Cabinet(prefix, faultFlag, rackmountFlag, std::move(serialNumber), connectionState) {
    // Locations are set first so that entries missing from a short list or null in it still carry
    // this cabinet's locations. The copied entries then bring their own locations.
    _initializeLocations(prefix);
    const std::string ctor = "QW_DAECabinet::QW_DAECabinet()";
    QW_CopyDeviceList(disks_, disks, ctor + " disks", ctor + " - NULL disk");
    QW_CopyDeviceList(fan_, fans, ctor + " fans", ctor + " - NULL fan");
    QW_CopyDeviceList(batteries_, batteries, ctor + " batteries", ctor + " - NULL batt");
    QW_CopyDeviceList(power_, power, ctor + " power supp", ctor + " - NULL pwr");
    QW_CopyDeviceList(lccs_, lccs, ctor + " LCCs", ctor + " - NULL lcc");
}

// The base copy starts with an empty device list. The members are copied and then registered here.
QW_DAECabinet::QW_DAECabinet(const QW_DAECabinet& other) : QW_Cabinet(other) {
    for (size_t i = 0; i < kDisks; ++i) disks_[i]._assign(other.disks_[i]);
    fan_[0]._assign(other.fan_[0]);
    for (size_t i = 0; i < kBatteries; ++i) batteries_[i]._assign(other.batteries_[i]);
    for (size_t i = 0; i < kPowerSupplies; ++i) power_[i]._assign(other.power_[i]);
    for (size_t i = 0; i < kLCCs; ++i) lccs_[i]._assign(other.lccs_[i]);
    _addDevicesToCabinet();
}

QW_DAECabinet::~QW_DAECabinet() { ClearDevices(); }

void QW_DAECabinet::_initializeLocations(int prefix) {
    // Disk slots are numbered from 4, so the first disk gets suffix 4. The fan, batteries, power
    // supplies and LCCs are numbered from 1.
    for (size_t i = 0; i < kDisks; ++i) disks_[i].InitializeLocation(prefix, static_cast<int>(i) + 4);
    fan_[0].InitializeLocation(prefix, 1);
    for (size_t i = 0; i < kBatteries; ++i) batteries_[i].InitializeLocation(prefix, static_cast<int>(i) + 1);
    for (size_t i = 0; i < kPowerSupplies; ++i) power_[i].InitializeLocation(prefix, static_cast<int>(i) + 1);
    for (size_t i = 0; i < kLCCs; ++i) lccs_[i].InitializeLocation(prefix, static_cast<int>(i) + 1);
    _addDevicesToCabinet();
}

// The registration order (disks, fan, batteries, power supplies, LCCs) fixes the order in which
// saveGuts writes the devices and restoreGuts reads them.
void QW_DAECabinet::_addDevicesToCabinet() {
    if (_informedBaseClass) {
        QW_Trace("QW_DAECabinet::_addDevicesToCabinet() - _informedBaseClass is TRUE");
        return;
    }
    for (QW_DiskDevice& d : disks_) AddDevice(&d);
    AddDevice(&fan_[0]);
    for (QW_BatteryDevice& b : batteries_) AddDevice(&b);
    for (QW_PowerDevice& p : power_) AddDevice(&p);
    for (QW_LCCDevice& l : lccs_) AddDevice(&l);
    _informedBaseClass = 1;
}

// The qualified call registers only the DAE members. The DPE version appends its own members after
// these.
void QW_DAECabinet::_resetDevices() {
    ClearDevices();
    _informedBaseClass = 0;
    QW_DAECabinet::_addDevicesToCabinet();
}

QW_DAECabinet& QW_DAECabinet::operator=(const QW_DAECabinet& other) {
    if (&other == this) return *this;
    // Members are copied unconditionally. The cabinet assignment then copies the state and time
    // stamp.
    for (size_t i = 0; i < kDisks; ++i) disks_[i]._assign(other.disks_[i]);
    fan_[0]._assign(other.fan_[0]);
    for (size_t i = 0; i < kBatteries; ++i) batteries_[i]._assign(other.batteries_[i]);
    for (size_t i = 0; i < kPowerSupplies; ++i) power_[i]._assign(other.power_[i]);
    for (size_t i = 0; i < kLCCs; ++i) lccs_[i]._assign(other.lccs_[i]);
    QW_Cabinet::operator=(other);
    return *this;
}

// The results of the cabinet merge and of every member assignment are or-ed together. The polled
// object part, and so its time stamp, is taken once if any of them reports a change.
int QW_DAECabinet::UpdateDAECabinet(const QW_DAECabinet& polled) {
    if (&polled == this) return 0;
    int changed = _updateCabinet(polled);
    for (size_t i = 0; i < kDisks; ++i) changed |= (disks_[i] = polled.disks_[i]);
    changed |= (fan_[0] = polled.fan_[0]);
    for (size_t i = 0; i < kBatteries; ++i) changed |= (batteries_[i] = polled.batteries_[i]);
    for (size_t i = 0; i < kPowerSupplies; ++i) changed |= (power_[i] = polled.power_[i]);
    for (size_t i = 0; i < kLCCs; ++i) changed |= (lccs_[i] = polled.lccs_[i]);
    if (!changed) return 0;
    QW_Object::operator=(polled);
    return 1;
}

// True only when the connection state is kMissing and every LCC is in the removed state. A missing
// cabinet with one LCC in any other state is false.
bool QW_DAECabinet::IsBuiltAsMissing() const {
    if (GetConnectionState() != QW_CabinetState::kMissing) return false;
    for (const QW_LCCDevice& lcc : lccs_)
        if (lcc.GetState() != QW_Device::kStateRemoved) return false;
    return true;
}

QW_DiskDevice* QW_DAECabinet::GetDisk(unsigned int i) { return Member(disks_, i, "QW_DAECabinet::GetDisk"); }
QW_FanDevice* QW_DAECabinet::GetFan(unsigned int i) { return Member(fan_, i, "QW_DAECabinet::GetFan"); }
QW_BatteryDevice* QW_DAECabinet::GetBattery(unsigned int i) {
    return Member(batteries_, i, "QW_DAECabinet::GetBattery");
}
QW_PowerDevice* QW_DAECabinet::GetPower(unsigned int i) { return Member(power_, i, "QW_DAECabinet::GetPower"); }
QW_LCCDevice* QW_DAECabinet::GetLCC(unsigned int i) { return Member(lccs_, i, "QW_DAECabinet::GetLCC"); }

// ---- QW_DPECabinet ----------------------------------------------------------------------

QW_DPECabinet::QW_DPECabinet() { _initializeLocations(0); }

// The DAE base sets up the shared members first, and this call then adds locations for the SP
// pairs and the second fan.
QW_DPECabinet::QW_DPECabinet(int prefix) : QW_DAECabinet(prefix) { _initializeLocations(prefix); }

QW_DPECabinet::QW_DPECabinet(int prefix, int spType) : QW_DAECabinet(prefix), spType_(spType) {
    _initializeLocations(prefix);
}

QW_DPECabinet::QW_DPECabinet(int prefix, int faultFlag, int rackmountFlag, std::string serialNumber,
                             int connectionState, const DiskList& disks, const FanList& fans, const PowerList& power,
                             const LCCList& lccs, const BatteryList& batteries, const SPList& sps)
    : QW_DAECabinet(prefix, faultFlag, rackmountFlag, std::move(serialNumber), connectionState, disks,
                    _createDAEFanList(fans), power, lccs, batteries) {
    // The SP type comes from the class of the first SP. A null or unknown first entry leaves
    // spType_ as it was, with a trace.
    if (sps.empty() || sps[0] == nullptr) {
        QW_Trace("QW_DPECabinet::QW_DPECabinet() : No SPs");
    } else if (sps[0]->isA() == QW_V7SPDevice::kClassId) {
        spType_ = kSPTypeV7;
    } else if (sps[0]->isA() == QW_V9SPDevice::kClassId) {
        spType_ = kSPTypeV9;
    } else {
        QW_Trace("QW_DPECAbinet::QW_DPECabinet() : Unknown SP type %d", static_cast<int>(sps[0]->isA()));
    }
    // Runs after the SP type is decided, because registration there chooses the V7 or V9 pair from
    // that type.
    _initializeLocations(prefix);

    if (sps.size() != 2)
        QW_Trace("QW_DPECabinet::QW_DPECabinet() dpesp %d %d", static_cast<int>(sps.size()), 2);
    // At most two SPs are copied. Each one goes into the pair of its own class, whatever type was
    // taken from the first entry.
    for (size_t i = 0; i < sps.size() && i < 2; ++i) {
        const QW_SPDevice* sp = sps[i];
        if (sp == nullptr) {
            QW_Trace("QW_DPECabinet::QW_DPECabinet() - NULL SP %d", static_cast<int>(i));
        } else if (const auto* v9 = dynamic_cast<const QW_V9SPDevice*>(sp)) {
            v9_[i]._assign(*v9);
        } else if (const auto* v7 = dynamic_cast<const QW_V7SPDevice*>(sp)) {
            v7_[i]._assign(*v7);
        } else {
            QW_Trace("QW_DPECabinet::QW_DPECabinet spType %d", static_cast<int>(sp->isA()));
        }
    }

    if (fans.size() != 2) QW_Trace("QW_DPECabinet::QW_DPECabinet() fans %d %d", static_cast<int>(fans.size()), 2);
    bool dpeFanFound = false;
    // Only the first fan with suffix 2 becomes the DPE fan. Later ones are ignored, and fans with
    // other suffixes went to the DAE part.
    for (size_t i = 0; i < fans.size(); ++i) {
        if (fans[i] == nullptr) {
            QW_Trace("QW_DPECabinet::QW_DPECabinet() - NULL fan %d", static_cast<int>(i));
        } else if (!dpeFanFound && fans[i]->GetSuffix() == 2) {
            dpeFan_._assign(*fans[i]);
            dpeFanFound = true;
        }
    }
}

QW_DPECabinet::QW_DPECabinet(const QW_DPECabinet& other) : QW_DAECabinet(other), spType_(other.spType_) {
    for (size_t i = 0; i < 2; ++i) {
        v7_[i]._assign(other.v7_[i]);
        v9_[i]._assign(other.v9_[i]);
    }
    dpeFan_._assign(other.dpeFan_);
    // Members copied from the other cabinet are registered in the list that the base copy left
    // empty.
    _addDevicesToCabinet();
}

QW_DPECabinet::~QW_DPECabinet() { ClearDevices(); }

// Keeps only the fans with suffix 1 for the DAE slot. The suffix-2 fan is picked up by the DPE
// constructor, and an empty result is traced.
QW_DAECabinet::FanList QW_DPECabinet::_createDAEFanList(const FanList& fans) {
    FanList daeFans;
    for (QW_FanDevice* f : fans) {
        if (f == nullptr)
            QW_Trace("QW_DPECabinet::_createDAEFanList NULL");
        else if (f->GetSuffix() == 1)
            daeFans.push_back(f);
    }
    if (daeFans.empty()) QW_Trace("QW_DPECabinet::_createDAEFanList no entries");
    return daeFans;
}

// Both pairs get locations 1 and 2, so whichever pair the type selects is already located.
void QW_DPECabinet::_initializeLocations(int prefix) {
    for (size_t i = 0; i < 2; ++i) {
        v7_[i].InitializeLocation(prefix, static_cast<int>(i) + 1);
        v9_[i].InitializeLocation(prefix, static_cast<int>(i) + 1);
    }
    dpeFan_.InitializeLocation(prefix, 2);
    _addDevicesToCabinet();
}

void QW_DPECabinet::_addDevicesToCabinet() {
    if (_informedBaseClass) {
        QW_Trace("QW_DPECabinet::_addDevicesToCabinet() - _informedBaseClass is TRUE");
        return;
    }
    // Only one of the two pairs enters the list, chosen by the current SP type, followed by the
    // DPE fan.
    for (size_t i = 0; i < 2; ++i) {
        if (_usesV7())
            AddDevice(&v7_[i]);
        else
            AddDevice(&v9_[i]);
    }
    AddDevice(&dpeFan_);
    _informedBaseClass = 1;
}

// Rebuilds the whole list after an SP type change: first the DAE members, then the pair for the
// new type and the DPE fan.
void QW_DPECabinet::_resetDevices() {
    QW_DAECabinet::_resetDevices();
    _informedBaseClass = 0;
    _addDevicesToCabinet();
}

int QW_DPECabinet::_spTypeConvert(unsigned int value) {
    // Values up to kSPTypeUnknown are kept. Anything larger is traced and becomes kSPTypeUnknown.
    if (value <= static_cast<unsigned int>(kSPTypeUnknown)) return static_cast<int>(value);
    QW_Trace("QW_DPECabinet::_spTypeConvert() %d", static_cast<int>(value));
    return kSPTypeUnknown;
}

// An equal type gives false and changes nothing. If this cabinet's type is unknown, it adopts the
// other's type, rebuilds the device list and returns true. Otherwise the two types are traced and
// this cabinet keeps its own type, returning false.
bool QW_DPECabinet::_applySPTypeRule(int otherType, const char* trace) {
    if (otherType == spType_) return false;
    if (spType_ == kSPTypeUnknown) {
        spType_ = otherType;
        _resetDevices();
        return true;
    }
    QW_Trace(trace, spType_, otherType);
    return false;
}

QW_DPECabinet& QW_DPECabinet::operator=(const QW_DPECabinet& other) {
    if (&other == this) return *this;
    // The type rule runs before the copy, so a cabinet of unknown type already lists the right SP
    // pair when the members arrive.
    _applySPTypeRule(other.spType_, "QW_DPECabinet::operator=() changing SP types %d %d");
    for (size_t i = 0; i < 2; ++i) {
        v9_[i]._assign(other.v9_[i]);
        v7_[i]._assign(other.v7_[i]);
    }
    dpeFan_._assign(other.dpeFan_);
    QW_DAECabinet::operator=(other);
    return *this;
}

int QW_DPECabinet::UpdateDPECabinet(const QW_DPECabinet& polled) {
    if (&polled == this) return 0;
    // Adopting a type from unknown counts as a change in its own right.
    int changed = _applySPTypeRule(polled.spType_, "QW_DPECabinet::UpdateDPECabinet() changing SP types %d %d") ? 1 : 0;
    changed |= UpdateDAECabinet(polled);
    if (_usesV7() != polled._usesV7()) {
        // The polled cabinet carries its SPs in the other model's pair; that
        // pair would overwrite the real SPs with defaults.
        QW_Trace("QW_DPECabinet::UpdateDPECabinet() SP merge skipped %d %d", spType_, polled.spType_);
    } else {
        for (size_t i = 0; i < 2; ++i) {
            if (_usesV7())
                changed |= (v7_[i] = polled.v7_[i]);
            else
                changed |= (v9_[i] = polled.v9_[i]);
        }
    }
    // The DPE fan is merged whatever the SP outcome. Any change from the type rule, the DAE part,
    // the SPs or this fan takes the polled time stamp once.
    changed |= (dpeFan_ = polled.dpeFan_);
    if (!changed) return 0;
    QW_Object::operator=(polled);
    return 1;
}

QW_SPDPEDevice* QW_DPECabinet::GetSPDPEDevice(unsigned int i) {
    // Indices 0 and 1 are valid. The pair returned depends on the current SP type.
    if (i > 1)
        QW_RaiseError("QW_DPECabinet::GetSPDPEDevice", 1, i, 2, 0, 0, "QW_DPECabinet::GetSPDPEDevice: %d %d",
                      static_cast<int>(i), 2);
    if (_usesV7()) return &v7_[i];
    return &v9_[i];
}

const QW_SPDPEDevice* QW_DPECabinet::GetSPDPEDevice(unsigned int i) const {
    return const_cast<QW_DPECabinet*>(this)->GetSPDPEDevice(i);
}

QW_FanDevice* QW_DPECabinet::GetFan(unsigned int i) {
    if (i > 1)
        QW_RaiseError("QW_DPECabinet::GetFan", 1, i, 2, 0, 0, "QW_DPECabinet::GetFan: %d %d", static_cast<int>(i), 2);
    // Index 0 is the DAE fan (suffix 1) and index 1 is the DPE fan (suffix 2).
    if (i == 0) return QW_DAECabinet::GetFan(0);
    return &dpeFan_;
}

bool QW_DPECabinet::_cablingAgrees() const {
    const QW_SPDPEDevice* a = GetSPDPEDevice(0);
    const QW_SPDPEDevice* b = GetSPDPEDevice(1);
    // If either SP has no valid loop state, the cabling is treated as agreeing, so there is no
    // extra fault.
    if (a->IsLoopStateValid() != 1 || b->IsLoopStateValid() != 1) return true;
    return a->GetLoopState().GetEnclosurePrefixes() == b->GetLoopState().GetEnclosurePrefixes();
}

int QW_DPECabinet::IsFaulted() const {
    const int cabinet = QW_Cabinet::IsFaulted();
    // Disagreeing cabling makes the cabinet faulted even when the cabinet check finds nothing.
    return _cablingAgrees() ? cabinet : 1;
}

std::vector<std::string> QW_DPECabinet::GetFaultStrings() const {
    if (!IsFaulted()) return {};
    std::vector<std::string> lines = QW_Cabinet::GetFaultStrings();
    if (!_cablingAgrees())
        lines.push_back(GetEnclosureName() + " : " + QW_RAIDXX_GLOBALS::WhyString(kCablingReason));
    return lines;
}

void QW_DPECabinet::saveGuts(platform::OutStream& out) const {
    // The SP type is written before the DAE part so that restoreGuts can select the SP pair before
    // any device is read.
    out.PutUInt(static_cast<uint32_t>(spType_));
    QW_DAECabinet::saveGuts(out);
}

void QW_DPECabinet::restoreGuts(platform::InStream& in) {
    // The type is read and bounded first, then applied through the type rule. An unknown cabinet
    // therefore rebuilds its list for the streamed type before the cabinet part reads the devices
    // into the list in order.
    const int type = _spTypeConvert(in.GetUInt());
    if (!in.good()) return;
    _applySPTypeRule(type, "QW_DPECabinet::restoreGuts() changing SP types %d %d");
    QW_DAECabinet::restoreGuts(in);
}
