/*
 * Implements the fan, power, battery and LCC devices. Their names come from QW_RAIDXX_GLOBALS
 * string helpers keyed by prefix and suffix. The battery and LCC classes add their own fields to
 * the change-detecting operator=, _assign and streaming of QW_Device. Their operator= copies
 * everything and returns 1 when a subclass field differs, and otherwise leaves the decision to
 * QW_Device::operator=. Streaming writes the subclass fields after the base fields, and
 * restoreGuts converts them as it reads.
 */
#include "model/qw_unit_devices.h"

#include "foundation/qw_globals.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_model_support.h"

std::string QW_FanDevice::GetDeviceName() const { return QW_RAIDXX_GLOBALS::FanString(GetPrefix(), GetSuffix()); }

std::string QW_PowerDevice::GetDeviceName() const {
    return QW_RAIDXX_GLOBALS::PowerString(GetPrefix(), GetSuffix());
}

// ------------------------------------------------------------ QW_BatteryDevice

std::string QW_BatteryDevice::GetDeviceName() const {
    return QW_RAIDXX_GLOBALS::BatteryString(GetPrefix(), GetSuffix());
}

int QW_BatteryDevice::operator=(const QW_BatteryDevice& other) {
    if (&other == this) return 0;
    // Any difference in test day, hour or minute copies the whole device through _assign and
    // returns 1 without consulting the base comparison.
    if (testDay_ != other.testDay_ || testHour_ != other.testHour_ || testMinute_ != other.testMinute_) {
        _assign(other);
        return 1;
    }
    return QW_Device::operator=(other);
}

void QW_BatteryDevice::_assign(const QW_BatteryDevice& other) {
    if (&other == this) return;
    testDay_ = other.testDay_;
    testHour_ = other.testHour_;
    testMinute_ = other.testMinute_;
    // The base fields are copied after the battery fields through QW_Device::_assign.
    QW_Device::_assign(other);
}

void QW_BatteryDevice::saveGuts(platform::OutStream& out) const {
    QW_Device::saveGuts(out);
    out.PutUInt(static_cast<unsigned int>(testDay_));
    out.PutUInt(static_cast<unsigned int>(testHour_));
    out.PutUInt(static_cast<unsigned int>(testMinute_));
}

void QW_BatteryDevice::restoreGuts(platform::InStream& in) {
    QW_Device::restoreGuts(in);
    if (in.fail()) return;
    unsigned int day = in.GetUInt();
    unsigned int hour = in.GetUInt();
    unsigned int minute = in.GetUInt();
    if (in.fail()) return;
    // The day goes through DayOfWeekConvert; hour and minute are stored as read, with no range
    // check.
    testDay_ = static_cast<int>(QW_GLOBALS::DayOfWeekConvert(day));
    testHour_ = static_cast<int>(hour);
    testMinute_ = static_cast<int>(minute);
}

// ----------------------------------------------------------------- QW_LCCDevice

QW_LCCDevice::QW_LCCDevice(int prefix, int suffix, int state, int epo, int snt, int emb, int pmc,
                           const std::string& serialNumber, unsigned char microcodeRevision,
                           std::vector<int> portBypassValues)
    : QW_Device(kTypeLCC, prefix, suffix, state),
      epo_(epo),
      snt_(snt),
      emb_(emb),
      pmc_(pmc),
      serialNumber_(serialNumber),
      microcodeRevision_(microcodeRevision),
      portBypass_(std::move(portBypassValues)) {}

std::string QW_LCCDevice::GetDeviceName() const { return QW_RAIDXX_GLOBALS::LCCString(GetPrefix(), GetSuffix()); }

int QW_LCCDevice::GetPortBypassStatusValue(unsigned int index) const {
    // An index past the end is traced and answered with the last value, or 0 for an empty list;
    // for example, values {1, 0} and index 5 give 0.
    if (index < portBypass_.size()) return portBypass_[index];
    QW_Trace("QW_LCCDevice::GetPortBypassStatusValue %d %d", static_cast<int>(portBypass_.size()),
             static_cast<int>(index));
    return portBypass_.empty() ? 0 : portBypass_.back();
}

int QW_LCCDevice::operator=(const QW_LCCDevice& other) {
    if (&other == this) return 0;
    // When every LCC field matches, the base comparison decides; any difference copies everything
    // and reports 1.
    if (epo_ == other.epo_ && snt_ == other.snt_ && emb_ == other.emb_ && pmc_ == other.pmc_ &&
        serialNumber_ == other.serialNumber_ && microcodeRevision_ == other.microcodeRevision_ &&
        portBypass_ == other.portBypass_)
        return QW_Device::operator=(other);
    _assign(other);
    return 1;
}

void QW_LCCDevice::_assign(const QW_LCCDevice& other) {
    if (&other == this) return;
    epo_ = other.epo_;
    snt_ = other.snt_;
    emb_ = other.emb_;
    pmc_ = other.pmc_;
    serialNumber_ = other.serialNumber_;
    microcodeRevision_ = other.microcodeRevision_;
    portBypass_ = other.portBypass_;
    QW_Device::_assign(other);
}

int QW_LCCDevice::_booleanConvert(unsigned int value) {
    // Each flag and bypass value read from the stream passes through qw_model::ZeroOrOne with a
    // trace format.
    return qw_model::ZeroOrOne(value, "QW_LCCDevice::_booleanConvert: %d");
}

void QW_LCCDevice::saveGuts(platform::OutStream& out) const {
    QW_Device::saveGuts(out);
    out.PutUInt(static_cast<unsigned int>(epo_));
    out.PutUInt(static_cast<unsigned int>(snt_));
    out.PutUInt(static_cast<unsigned int>(emb_));
    out.PutUInt(static_cast<unsigned int>(pmc_));
    out.PutString(serialNumber_);
    out.PutUChar(microcodeRevision_);
    // The bypass list is written as its size followed by its values.
    out.PutUInt(static_cast<unsigned int>(portBypass_.size()));
    for (int v : portBypass_) out.PutUInt(static_cast<unsigned int>(v));
}

void QW_LCCDevice::restoreGuts(platform::InStream& in) {
    QW_Device::restoreGuts(in);
    if (in.fail()) return;
    unsigned int flags[4];
    for (unsigned int& f : flags) f = in.GetUInt();
    std::string serial = in.GetString();
    unsigned char revision = in.GetUChar();
    // The four flags, the serial number and the revision are written only after all of them were
    // read without failure.
    if (in.fail()) return;
    epo_ = _booleanConvert(flags[0]);
    snt_ = _booleanConvert(flags[1]);
    emb_ = _booleanConvert(flags[2]);
    pmc_ = _booleanConvert(flags[3]);
    serialNumber_ = std::move(serial);
    microcodeRevision_ = revision;
    // The list is cleared after the other fields are already replaced and then filled one value at
    // a time, so a failed read leaves it partial.
    portBypass_.clear();
    uint32_t count = in.GetCount(4);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned int v = in.GetUInt();
        if (in.fail()) return;
        // Each bypass value is converted as it is read, so the restored list can differ from the
        // values that were saved.
        portBypass_.push_back(_booleanConvert(v));
    }
}
