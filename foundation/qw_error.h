// Error values. QW_ERROR is the persistent error record: thrown by the
// management libraries, returned by every request path and sent by the agent
// as the last object of each reply. QW_DebugErrorMessage carries the same
// information without being persistent; the command-line engine and the array
// access library use it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/qw_object.h"

class QW_DebugErrorMessage {
  public:
    // Holds no error: empty texts, "No error", debug values 0, OK flag 1.
    QW_DebugErrorMessage();
    // Holds an error (OK flag 0).
    QW_DebugErrorMessage(const std::string& applicationAndRevision, const std::string& origination,
                         const std::string& description, uint32_t debug1 = 0, uint32_t debug2 = 0,
                         uint32_t debug3 = 0, uint32_t debug4 = 0);
    QW_DebugErrorMessage(const QW_DebugErrorMessage&) = default;
    QW_DebugErrorMessage& operator=(const QW_DebugErrorMessage&) = default;
    ~QW_DebugErrorMessage() = default;

    // Two values are equal only when they are the same object.
    int operator==(const QW_DebugErrorMessage& other) const { return this == &other ? 1 : 0; }

    // Replaces every field; the value then holds an error.
    void SetError(const std::string& applicationAndRevision, const std::string& origination,
                  const std::string& description, uint32_t debug1 = 0, uint32_t debug2 = 0,
                  uint32_t debug3 = 0, uint32_t debug4 = 0);

    const char* GetApplicationAndRevision() const { return applicationAndRevision_.c_str(); }
    const char* GetErrorOrigination() const { return origination_.c_str(); }
    const char* GetDescription() const { return description_.c_str(); }
    uint32_t GetDebugValue1() const { return debug_[0]; }
    uint32_t GetDebugValue2() const { return debug_[1]; }
    uint32_t GetDebugValue3() const { return debug_[2]; }
    uint32_t GetDebugValue4() const { return debug_[3]; }
    int IsOK() const { return ok_; }

    // To standard error: the description; for an error also the banner, the
    // origination and the four debug values, one line each.
    void Print() const;

  private:
    friend class QW_ERROR;

    std::string applicationAndRevision_;
    std::string origination_;
    std::string description_;
    uint32_t debug_[4] = {0, 0, 0, 0};
    int ok_ = 1;
};

class QW_ERROR : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_ERROR)

  public:
    // Holds no error: time stamp now, "No error", OK flag 1.
    QW_ERROR();
    // Holds an error (OK flag 0). Note the argument order: origination before description.
    QW_ERROR(const std::string& applicationAndRevision, const std::string& origination,
             const std::string& description, uint32_t debug1 = 0, uint32_t debug2 = 0,
             uint32_t debug3 = 0, uint32_t debug4 = 0);
    explicit QW_ERROR(const QW_DebugErrorMessage& other);
    // Copies the time stamp and every field (no observers, no expansion items).
    QW_ERROR(const QW_ERROR& other);
    ~QW_ERROR() override;

    // Copies every field, then the time stamp, and notifies this object's observers.
    QW_ERROR& operator=(const QW_ERROR& other);
    // Copies every field; the time stamp stays and nobody is notified.
    QW_ERROR& operator=(const QW_DebugErrorMessage& other);

    const char* GetApplicationAndRevision() const { return applicationAndRevision_.c_str(); }
    const char* GetErrorOrigination() const { return origination_.c_str(); }
    const char* GetDescription() const { return description_.c_str(); }
    uint32_t GetDebugValue1() const { return debug_[0]; }
    uint32_t GetDebugValue2() const { return debug_[1]; }
    uint32_t GetDebugValue3() const { return debug_[2]; }
    uint32_t GetDebugValue4() const { return debug_[3]; }
    int IsOK() const { return ok_; }

    // The description becomes prefix + ": " + description ("SP B: User request timed out.").
    void AddPrefix(const std::string& prefix);
    // Accumulates another error: an OK value becomes a copy of it; an error
    // joins each text with ", " and the other's, and keeps the low 16 bits of
    // each of the other's debug values under its own shifted up by 16.
    void Append(const QW_ERROR& other);
    // Assigns other and returns 1 unless it is this object or all eight
    // fields are already equal (then 0, and nobody is notified).
    int UpdateError(const QW_ERROR& other);
    // As QW_DebugErrorMessage::Print.
    void Print() const;

    // The QW_Object part, the three texts (banner, description, origination),
    // four unsigned ints and the OK flag as an int. Any nonzero flag read is 1.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

  private:
    bool SameFields(const QW_ERROR& other) const;

    std::string applicationAndRevision_;
    std::string description_;
    std::string origination_;
    uint32_t debug_[4] = {0, 0, 0, 0};
    int ok_ = 1;
};

namespace qw_detail {
// The lines Print writes for either error value.
void PrintErrorLines(const char* applicationAndRevision, const char* origination,
                     const char* description, const uint32_t (&debug)[4], int ok);
}  // namespace qw_detail

// The raise idiom of the management libraries. The error names the
// management library's banner (QW_RaidWhatString), the origin tag ("Class::Method"),
// the reason text of the code (QW_RAIDXX_GLOBALS::WhyString) and up to four
// debug values.
QW_ERROR QW_MakeError(const char* origin, int reason, uint32_t debug1 = 0, uint32_t debug2 = 0,
                      uint32_t debug3 = 0, uint32_t debug4 = 0);
// Writes the trace line, then returns the error (for request paths, which
// return their error instead of throwing it).
QW_ERROR QW_TraceError(const char* origin, int reason, uint32_t debug1, uint32_t debug2,
                       uint32_t debug3, uint32_t debug4, const char* traceFormat, ...)
    __attribute__((format(printf, 7, 8)));
// Writes the trace line, then throws the error by value.
[[noreturn]] void QW_RaiseError(const char* origin, int reason, uint32_t debug1, uint32_t debug2,
                                uint32_t debug3, uint32_t debug4, const char* traceFormat, ...)
    __attribute__((format(printf, 7, 8)));
