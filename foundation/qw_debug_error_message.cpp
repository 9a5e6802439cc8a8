/*
 * Holds one error report and prints it to standard error: an application-and-revision text, where
 * the error arose, a description and four debug numbers. The description line is always printed.
 * The other six lines are printed only when ok_ is zero, which the full constructor and SetError
 * set.
 */
#include <cstdio>

#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"

namespace qw_detail {

namespace {

void PrintLine(const char* label, const char* text) {
    std::fputs(label, stderr);
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    // Each line is flushed at once, so lines written just before a crash or exit still reach the
    // stream.
    std::fflush(stderr);
}

}  // namespace

void PrintErrorLines(const char* applicationAndRevision, const char* origination,
                     const char* description, const uint32_t (&debug)[4], int ok) {
    PrintLine("", description);
    // A nonzero ok_ stops after the description line alone.
    if (ok) return;
    PrintLine("Application and revision: ", applicationAndRevision);
    PrintLine("Error origination: ", origination);
    for (int i = 0; i < 4; ++i) {
        char label[32];
        char value[16];
        // 32 bytes holds "Debug value 4: ". The 16-byte value buffer holds the largest 32-bit
        // number, which has 10 digits.
        std::snprintf(label, sizeof label, "Debug value %d: ", i + 1);
        std::snprintf(value, sizeof value, "%u", debug[i]);
        PrintLine(label, value);
    }
}

}  // namespace qw_detail

// ---- QW_DebugErrorMessage ----

QW_DebugErrorMessage::QW_DebugErrorMessage() : description_(QW_RAIDXX_GLOBALS::NoErrorString()) {}

QW_DebugErrorMessage::QW_DebugErrorMessage(const std::string& applicationAndRevision,
                                           const std::string& origination,
                                           const std::string& description, uint32_t debug1,
                                           uint32_t debug2, uint32_t debug3, uint32_t debug4)
    : applicationAndRevision_(applicationAndRevision),
      origination_(origination),
      description_(description),
      debug_{debug1, debug2, debug3, debug4},
      ok_(0) {}

void QW_DebugErrorMessage::SetError(const std::string& applicationAndRevision,
                                    const std::string& origination, const std::string& description,
                                    uint32_t debug1, uint32_t debug2, uint32_t debug3,
                                    uint32_t debug4) {
    *this = QW_DebugErrorMessage(applicationAndRevision, origination, description, debug1, debug2,
                                 debug3, debug4);
}

void QW_DebugErrorMessage::Print() const {
    qw_detail::PrintErrorLines(applicationAndRevision_.c_str(), origination_.c_str(),
                               description_.c_str(), debug_, ok_);
}
