/*
 * Constructs, assigns, updates and serializes the two subsystem kinds without storage processors:
 * one holds a reason text, the other the error its connection reported. Each constructor makes the
 * given connection the only host connection. The Update methods compare field by field, merge the
 * host connections, and take the other's time stamp only when something changed, returning 1 then
 * and 0 otherwise.
 */
#include "manage/qw_subsystem_kinds.h"

QW_UnsupportedSubsys::QW_UnsupportedSubsys(const QW_FactoryHostConnection& connection, const std::string& reasonText)
    : reasonText_(reasonText) {
    AddHostConnection(connection);
}

QW_UnsupportedSubsys::QW_UnsupportedSubsys(const QW_FactoryHostConnection& connection) {
    AddHostConnection(connection);
}

QW_UnsupportedSubsys& QW_UnsupportedSubsys::operator=(const QW_UnsupportedSubsys& other) {
    if (&other != this) {
        reasonText_ = other.reasonText_;
        // The own field is set before the base part, whose object assignment notifies observers.
        _operator_assign(other);
    }
    return *this;
}

int QW_UnsupportedSubsys::UpdateUnsupportedSubsys(const QW_UnsupportedSubsys& other) {
    if (&other == this) return 0;
    int changed = 0;
    if (reasonText_ != other.reasonText_) {
        reasonText_ = other.reasonText_;
        changed = 1;
    }
    if (UpdateHostConnections(other) == 1) changed = 1;
    // Skipping the stamp when nothing changed means an unchanged update leaves the time stamp as
    // it was.
    if (changed) _takeStamp(other);
    return changed;
}

QW_ERROR QW_UnsupportedSubsys::_specificPoll(int, const std::string*, const std::string*) {
    // Sends no request; every poll of this kind fails with reason 28.
    return QW_MakeError("QW_UnsupportedSubsys::_specificPoll", 28);
}

void QW_UnsupportedSubsys::saveGuts(platform::OutStream& out) const {
    QW_Subsystem::saveGuts(out);
    out.PutString(reasonText_);
}

void QW_UnsupportedSubsys::restoreGuts(platform::InStream& in) {
    QW_Subsystem::restoreGuts(in);
    reasonText_ = in.GetString();
}

QW_InaccessibleSubsys::QW_InaccessibleSubsys(const QW_FactoryHostConnection& connection)
    : error_(connection.GetConnectionStatus()) {
    AddHostConnection(connection);
}

QW_InaccessibleSubsys& QW_InaccessibleSubsys::operator=(const QW_InaccessibleSubsys& other) {
    if (&other != this) {
        error_ = other.error_;
        _operator_assign(other);
    }
    return *this;
}

int QW_InaccessibleSubsys::UpdateInaccessibleSubsys(const QW_InaccessibleSubsys& other) {
    if (&other == this) return 0;
    int changed = error_.UpdateError(other.error_) == 1 ? 1 : 0;
    if (UpdateHostConnections(other) == 1) changed = 1;
    if (changed) _takeStamp(other);
    return changed;
}

void QW_InaccessibleSubsys::saveGuts(platform::OutStream& out) const {
    QW_Subsystem::saveGuts(out);
    out.PutEmbedded(error_);
}

void QW_InaccessibleSubsys::restoreGuts(platform::InStream& in) {
    QW_Subsystem::restoreGuts(in);
    in.GetEmbeddedMember(error_);
}
