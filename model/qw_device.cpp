/*
 * Implements the device base: state predicates grouped over the state codes, the device-state rule
 * that turns a polled Empty into Removed, two ways to take another device's values, and streaming.
 * operator= compares type, location and state and calls _assign only on a difference, so its
 * result tells a merge whether anything changed. _assign overwrites the location and passes the
 * state through _ruleState before the object part is copied. restoreGuts reads four unsigned
 * values and commits each through its range check only after every read succeeded.
 */
#include "model/qw_device.h"

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_model_support.h"

QW_Device::QW_Device(int type, int prefix, int suffix, int state)
    : deviceType_(type), prefix_(prefix), suffix_(suffix), state_(state) {}

QW_Device::QW_Device(const QW_Device& other)
    : QW_Object(other),
      deviceType_(other.deviceType_),
      prefix_(other.prefix_),
      suffix_(other.suffix_),
      state_(other.state_) {}

QW_Device::~QW_Device() = default;

int QW_Device::IsFaulted() const {
    return state_ == kStateInvalid || state_ == kStateRemoved || state_ == kStateFaulted ? 1 : 0;
}

int QW_Device::IsTransitioning() const {
    return state_ == kStateCharging || state_ == kStatePoweringUp || state_ == kStateFormatting ? 1 : 0;
}

int QW_Device::IsEmpty() const { return state_ == kStateEmpty ? 1 : 0; }
int QW_Device::IsRemoved() const { return state_ == kStateRemoved ? 1 : 0; }
int QW_Device::IsPresent() const { return state_ == kStatePresent ? 1 : 0; }
int QW_Device::IsCharging() const { return state_ == kStateCharging ? 1 : 0; }
int QW_Device::IsPoweringUp() const { return state_ == kStatePoweringUp ? 1 : 0; }
int QW_Device::IsFormatting() const { return state_ == kStateFormatting ? 1 : 0; }

std::string QW_Device::GetStateAsString() const { return QW_RAIDXX_GLOBALS::DeviceStateString(state_); }

std::string QW_Device::GetPrefixAsString() const { return QW_RAIDXX_GLOBALS::GetPrefixAsString(prefix_); }

std::string QW_Device::GetSuffixAsString() const { return QW_RAIDXX_GLOBALS::GetSuffixAsString(suffix_); }

void QW_Device::InitializeLocation(int prefix, int suffix) {
    qw_model::InitializeLocation(prefix_, suffix_, prefix, suffix, "QW_Device::InitializeLocation: %d %d");
}

// Only a Removed unit is cleared; any other state returns 0 and notifies nobody.
int QW_Device::ClearRemoved() {
    if (state_ != kStateRemoved) return 0;
    state_ = kStateEmpty;
    _notifyObservers();
    return 1;
}

// Example: a Present unit (3) polled as Empty (1) becomes Removed (2), and a Removed unit polled
// as Empty stays Removed; an Invalid or already Empty unit polled as Empty stays Empty.
int QW_Device::_ruleState(int newState) const {
    if (state_ != kStateInvalid && state_ != kStateEmpty && newState == kStateEmpty) return kStateRemoved;
    return newState;
}

// Unlike ClearRemoved, a change of state here notifies no observers.
int QW_Device::UpdateState(int newState) {
    if (newState == state_) return 0;
    state_ = _ruleState(newState);
    return 1;
}

int QW_Device::operator=(const QW_Device& other) {
    if (&other == this) return 0;
    // Equality covers these four fields only, so a device that differs only in its object part
    // returns 0 and nothing is copied.
    if (deviceType_ == other.deviceType_ && prefix_ == other.prefix_ && suffix_ == other.suffix_ &&
        state_ == other.state_)
        return 0;
    _assign(other);
    return 1;
}

void QW_Device::_assign(const QW_Device& other) {
    if (&other == this) return;
    if (deviceType_ != other.deviceType_ || prefix_ != other.prefix_ || suffix_ != other.suffix_) {
        // The trace fires only when this device already had a real type and a nonzero prefix and
        // suffix, so filling a default-built device is silent.
        if (deviceType_ != kTypeNone && prefix_ != 0 && suffix_ != 0)
            QW_Trace("QW_Device::_operator=: %d %d %d %d %d %d", deviceType_, prefix_, suffix_, other.deviceType_,
                     other.prefix_, other.suffix_);
        deviceType_ = other.deviceType_;
        prefix_ = other.prefix_;
        suffix_ = other.suffix_;
    }
    // The rule compares against this device's own current state, so copying an Empty unit over a
    // present one yields Removed.
    state_ = _ruleState(other.state_);
    QW_Object::operator=(other);
}

void QW_Device::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutInt(deviceType_);
    out.PutInt(prefix_);
    out.PutInt(suffix_);
    out.PutInt(state_);
}

void QW_Device::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    // A failure in the object part leaves the device fields untouched.
    if (!in.good()) return;
    unsigned int type = in.GetUInt();
    unsigned int prefix = in.GetUInt();
    unsigned int suffix = in.GetUInt();
    unsigned int state = in.GetUInt();
    // The values sit in temporaries until all four reads succeed, so a short stream changes none
    // of the fields.
    if (!in.good()) return;
    deviceType_ = DeviceTypeConvert(type);
    prefix_ = DevicePrefixConvert(prefix);
    suffix_ = DeviceSuffixConvert(suffix);
    state_ = DeviceStateConvert(state);
}
