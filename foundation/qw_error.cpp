/*
 * Implements the persistent error record and the raise idiom. ok_ is 1 for "no error" and 0 for an
 * error; every constructor with texts sets 0. Append and UpdateError combine and refresh errors
 * held by request paths. The raise functions write a trace line, build the error from the banner,
 * the origin and the reason text, then either return it or throw it.
 */
#include "foundation/qw_error.h"

#include <cstdarg>

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_revision.h"
#include "foundation/qw_trace.h"
#include "platform/persist.h"

// ---- QW_ERROR ----

QW_ERROR::QW_ERROR() : description_(QW_RAIDXX_GLOBALS::NoErrorString()) {}

QW_ERROR::QW_ERROR(const std::string& applicationAndRevision, const std::string& origination,
                   const std::string& description, uint32_t debug1, uint32_t debug2,
                   uint32_t debug3, uint32_t debug4)
    : applicationAndRevision_(applicationAndRevision),
      description_(description),
      origination_(origination),
      debug_{debug1, debug2, debug3, debug4},
      ok_(0) {}

// The QW_Object part is default-constructed, not copied from the message, so the new error gets
// its own time stamp.
QW_ERROR::QW_ERROR(const QW_DebugErrorMessage& other)
    : applicationAndRevision_(other.applicationAndRevision_),
      description_(other.description_),
      origination_(other.origination_),
      debug_{other.debug_[0], other.debug_[1], other.debug_[2], other.debug_[3]},
      ok_(other.ok_) {}

QW_ERROR::QW_ERROR(const QW_ERROR& other)
    : QW_Object(other),
      applicationAndRevision_(other.applicationAndRevision_),
      description_(other.description_),
      origination_(other.origination_),
      debug_{other.debug_[0], other.debug_[1], other.debug_[2], other.debug_[3]},
      ok_(other.ok_) {}

QW_ERROR::~QW_ERROR() = default;

QW_ERROR& QW_ERROR::operator=(const QW_ERROR& other) {
    // Self-assignment returns early, before the base assignment can run.
    if (this == &other) return *this;
    applicationAndRevision_ = other.applicationAndRevision_;
    description_ = other.description_;
    origination_ = other.origination_;
    for (int i = 0; i < 4; ++i) debug_[i] = other.debug_[i];
    ok_ = other.ok_;
    // The base assignment runs last, after every field is in place, so whatever it triggers sees
    // the new values.
    QW_Object::operator=(other);
    return *this;
}

QW_ERROR& QW_ERROR::operator=(const QW_DebugErrorMessage& other) {
    applicationAndRevision_ = other.applicationAndRevision_;
    description_ = other.description_;
    origination_ = other.origination_;
    for (int i = 0; i < 4; ++i) debug_[i] = other.debug_[i];
    ok_ = other.ok_;
    return *this;
}

void QW_ERROR::AddPrefix(const std::string& prefix) { description_ = prefix + ": " + description_; }

void QW_ERROR::Append(const QW_ERROR& other) {
    // An OK accumulator becomes an exact copy, so the first appended error carries no leading ",
    // ".
    if (ok_ == 1) {
        *this = other;
        return;
    }
    // Read the other's fields before writing ours: other may be this object.
    std::string description = description_ + ", " + other.description_;
    std::string banner = applicationAndRevision_ + ", " + other.applicationAndRevision_;
    std::string origination = origination_ + ", " + other.origination_;
    uint32_t debug[4];
    // Ours 0x00001234 with the other's 0xABCD5678 gives 0x12345678. Our high 16 bits shift out, so
    // after three appends only the last two errors' low halves remain.
    for (int i = 0; i < 4; ++i) debug[i] = (debug_[i] << 16) | (other.debug_[i] & 0xFFFFu);
    description_ = std::move(description);
    applicationAndRevision_ = std::move(banner);
    origination_ = std::move(origination);
    for (int i = 0; i < 4; ++i) debug_[i] = debug[i];
    ok_ = 0;
}

// The QW_Object part, and with it the time stamp, takes no part in the comparison.
bool QW_ERROR::SameFields(const QW_ERROR& other) const {
    return applicationAndRevision_ == other.applicationAndRevision_ &&
           description_ == other.description_ && origination_ == other.origination_ &&
           debug_[0] == other.debug_[0] && debug_[1] == other.debug_[1] &&
           debug_[2] == other.debug_[2] && debug_[3] == other.debug_[3] && ok_ == other.ok_;
}

int QW_ERROR::UpdateError(const QW_ERROR& other) {
    // Returning 0 means no assignment took place, so callers can tell whether anything changed.
    if (this == &other || SameFields(other)) return 0;
    *this = other;
    return 1;
}

void QW_ERROR::Print() const {
    qw_detail::PrintErrorLines(applicationAndRevision_.c_str(), origination_.c_str(),
                               description_.c_str(), debug_, ok_);
}

// The write order is the read order of restoreGuts; both must change together.
void QW_ERROR::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutString(applicationAndRevision_);
    out.PutString(description_);
    out.PutString(origination_);
    for (uint32_t d : debug_) out.PutUInt(d);
    out.PutInt(ok_);
}

void QW_ERROR::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    applicationAndRevision_ = in.GetString();
    description_ = in.GetString();
    origination_ = in.GetString();
    for (uint32_t& d : debug_) d = in.GetUInt();
    ok_ = in.GetUInt() != 0 ? 1 : 0;
}

// ---- Raise idiom ----

QW_ERROR QW_MakeError(const char* origin, int reason, uint32_t debug1, uint32_t debug2,
                      uint32_t debug3, uint32_t debug4) {
    // A null origin becomes "", since a std::string must not be built from a null pointer.
    return QW_ERROR(QW_RaidWhatString(), origin != nullptr ? origin : "",
                    QW_RAIDXX_GLOBALS::WhyString(reason), debug1, debug2, debug3, debug4);
}

QW_ERROR QW_TraceError(const char* origin, int reason, uint32_t debug1, uint32_t debug2,
                       uint32_t debug3, uint32_t debug4, const char* traceFormat, ...) {
    va_list args;
    va_start(args, traceFormat);
    // The trace line is written before the error is built, so it appears even if building the
    // error throws.
    QW_VTrace(traceFormat, args);
    va_end(args);
    return QW_MakeError(origin, reason, debug1, debug2, debug3, debug4);
}

void QW_RaiseError(const char* origin, int reason, uint32_t debug1, uint32_t debug2,
                   uint32_t debug3, uint32_t debug4, const char* traceFormat, ...) {
    va_list args;
    va_start(args, traceFormat);
    QW_VTrace(traceFormat, args);
    va_end(args);
    throw QW_MakeError(origin, reason, debug1, debug2, debug3, debug4);
}
