/*
 * Implements the polled cabinet state. Assignment works as a merge that reports whether anything
 * differed, while _assign always copies. Streaming writes the five fields in a fixed order after
 * the object part. Restoring reads them into locals and normalizes each one before storing it.
 */
#include "model/qw_cabinet_state.h"

#include "foundation/qw_globals.h"
#include "foundation/qw_raidxx_globals.h"
#include "model/qw_device.h"
#include "model/qw_model_support.h"

std::string QW_CabinetState::GetEnclosureName() const { return QW_RAIDXX_GLOBALS::EnclosureString(prefix_); }

// Returns 0, leaving the time stamp as it is, for self-assignment or when all five fields match.
// Otherwise everything is copied through _assign and the result is 1. For example, a state that
// differs only in its serial number returns 1.
int QW_CabinetState::operator=(const QW_CabinetState& other) {
    if (&other == this) return 0;
    if (prefix_ == other.prefix_ && fault_ == other.fault_ && rackmount_ == other.rackmount_ &&
        serialNumber_ == other.serialNumber_ && connectionState_ == other.connectionState_)
        return 0;
    _assign(other);
    return 1;
}

// Copies every field unconditionally and then the object part, so the time stamp follows the
// source even when nothing differed.
void QW_CabinetState::_assign(const QW_CabinetState& other) {
    if (&other == this) return;
    prefix_ = other.prefix_;
    fault_ = other.fault_;
    rackmount_ = other.rackmount_;
    serialNumber_ = other.serialNumber_;
    connectionState_ = other.connectionState_;
    QW_Object::operator=(other);
}

// For example, 3 is kept as 3, while 7 is traced and becomes kNotReceived (5).
int QW_CabinetState::_connectionStateConvert(unsigned int value) {
    return qw_model::KeepBelowTraceBound(value, kNotReceived, kNotReceived,
                                         "QW_CabinetState::_connectionStateConvert:%d %d");
}

void QW_CabinetState::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // The order of these writes must match the reads in restoreGuts.
    out.PutUInt(static_cast<unsigned int>(prefix_));
    out.PutUInt(static_cast<unsigned int>(fault_));
    out.PutUInt(static_cast<unsigned int>(rackmount_));
    out.PutString(serialNumber_);
    out.PutUInt(static_cast<unsigned int>(connectionState_));
}

void QW_CabinetState::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    // All five values are read before any member changes. A stream that fails partway leaves the
    // state exactly as it was.
    unsigned int prefix = in.GetUInt();
    unsigned int fault = in.GetUInt();
    unsigned int rackmount = in.GetUInt();
    std::string serial = in.GetString();
    unsigned int connection = in.GetUInt();
    if (in.fail()) return;
    // Raw values are normalized: the prefix goes through the device prefix conversion, both flags
    // go through the boolean conversion, and the connection state is bounded.
    prefix_ = QW_Device::DevicePrefixConvert(prefix);
    fault_ = QW_GLOBALS::BooleanConvert(static_cast<int>(fault));
    rackmount_ = QW_GLOBALS::BooleanConvert(static_cast<int>(rackmount));
    serialNumber_ = std::move(serial);
    connectionState_ = _connectionStateConvert(connection);
}
