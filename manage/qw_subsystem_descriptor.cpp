/*
 * Builds, copies and serializes the short description of one subsystem. saveGuts and restoreGuts
 * must handle the same fields in the same order, because the stream holds no field names.
 */
#include "manage/qw_subsystem_descriptor.h"

// The connection is held by value, so the caller's connection may go away afterwards; a factory
// connection passed here keeps only its QW_HostConnection part.
QW_SubsystemDescriptor::QW_SubsystemDescriptor(int subsystemClassId,
                                               const QW_HostConnection* connection, int kindValue,
                                               int spare1, int spare2, int spare3)
    : subsystemClassId_(subsystemClassId),
      connection_(connection ? *connection : QW_HostConnection()),
      kindValue_(kindValue),
      spare1_(spare1),
      spare2_(spare2),
      spare3_(spare3) {}

// The object part is copied first, so the copy carries the source's time stamp from the start.
QW_SubsystemDescriptor::QW_SubsystemDescriptor(const QW_SubsystemDescriptor& other)
    : QW_Object(other),
      subsystemClassId_(other.subsystemClassId_),
      connection_(other.connection_),
      kindValue_(other.kindValue_),
      spare1_(other.spare1_),
      spare2_(other.spare2_),
      spare3_(other.spare3_) {}

QW_SubsystemDescriptor::~QW_SubsystemDescriptor() = default;

QW_SubsystemDescriptor& QW_SubsystemDescriptor::operator=(const QW_SubsystemDescriptor& other) {
    if (&other == this) return *this;
    subsystemClassId_ = other.subsystemClassId_;
    connection_ = other.connection_;
    kindValue_ = other.kindValue_;
    spare1_ = other.spare1_;
    spare2_ = other.spare2_;
    spare3_ = other.spare3_;
    // Running last means that observers notified here already see all six new values.
    QW_Object::operator=(other);
    return *this;
}

void QW_SubsystemDescriptor::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // Each int goes out as its unsigned bit pattern, and restoreGuts casts it back, so a negative
    // value survives the round trip: -1 is written as 4294967295 and read back as -1.
    out.PutUInt(static_cast<uint32_t>(subsystemClassId_));
    out.PutEmbedded(connection_);
    out.PutUInt(static_cast<uint32_t>(kindValue_));
    out.PutUInt(static_cast<uint32_t>(spare1_));
    out.PutUInt(static_cast<uint32_t>(spare2_));
    out.PutUInt(static_cast<uint32_t>(spare3_));
}

// Reads in exactly the order saveGuts writes; a new field has to go in at the same place in both.
void QW_SubsystemDescriptor::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    subsystemClassId_ = static_cast<int>(in.GetUInt());
    // Agents describe their own connections, which carry a factory: the
    // record is of either connection class (one layout).
    in.GetEmbedded(connection_, QW_FactoryHostConnection_ClassId);
    kindValue_ = static_cast<int>(in.GetUInt());
    spare1_ = static_cast<int>(in.GetUInt());
    spare2_ = static_cast<int>(in.GetUInt());
    spare3_ = static_cast<int>(in.GetUInt());
}
