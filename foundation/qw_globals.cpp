/*
 * Shared helpers: big-endian reads and writes of 2-, 3- and 4-byte fields, which trace the
 * caller's tag and do nothing on a null pointer, plus clamps for stream values, day names, integer
 * texts and the test report lines. The report functions share g_testName, so QW_TestBegin must run
 * before QW_TestEnd or QW_TestFail for the test's name to be printed.
 */
#include "foundation/qw_globals.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/qw_trace.h"
#include "platform/time.h"

namespace {

// The tag is the whole trace line; it goes through "%s" so that a '%' in it
// is printed, not interpreted.
void TraceTag(const char* tag) { QW_Trace("%s", tag != nullptr ? tag : ""); }

}  // namespace

uint16_t QW_GetBigEndian16(const char* tag, const unsigned char* p) {
    if (p == nullptr) {
        TraceTag(tag);
        return 0;
    }
    // Most significant byte first: {0x12, 0x34} gives 0x1234.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t QW_GetBigEndian24(const char* tag, const unsigned char* p) {
    if (p == nullptr) {
        TraceTag(tag);
        return 0;
    }
    // {0x01, 0x02, 0x03} gives 0x010203.
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

uint32_t QW_GetBigEndian32(const char* tag, const unsigned char* p) {
    if (p == nullptr) {
        TraceTag(tag);
        return 0;
    }
    // Each byte is widened to uint32_t before shifting, so p[0] << 24 never shifts into an int's
    // sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void QW_PutBigEndian16(const char* tag, unsigned char* p, uint32_t value) {
    if (p == nullptr) {
        TraceTag(tag);
        return;
    }
    p[0] = static_cast<unsigned char>(value >> 8);
    p[1] = static_cast<unsigned char>(value);
}

void QW_PutBigEndian24(const char* tag, unsigned char* p, uint32_t value) {
    if (p == nullptr) {
        TraceTag(tag);
        return;
    }
    // Only the low 24 bits are stored: 0x01ABCDEF writes AB CD EF, and the top byte is lost.
    p[0] = static_cast<unsigned char>(value >> 16);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value);
}

void QW_PutBigEndian32(const char* tag, unsigned char* p, uint32_t value) {
    if (p == nullptr) {
        TraceTag(tag);
        return;
    }
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

int QW_GLOBALS::BooleanConvert(int value) {
    // Any other value, for example 5, is traced and treated as true.
    if (value == 0 || value == 1) return value;
    QW_Trace("QW_GLOBALS::BooleanConvert() %d", value);
    return 1;
}

unsigned QW_GLOBALS::DayOfWeekConvert(unsigned value) {
    if (value <= 7) return value;
    QW_Trace("QW_GLOBALS::DayOfWeekConvert() %d", static_cast<int>(value));
    return 0;
}

const char* QW_INCLUDE_GLOBALS::GetDayOfWeekASString(int day) {
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    // Days count from 1, so day 1 reads kDays[0], "Sunday".
    if (day >= 1 && day <= 7) return kDays[day - 1];
    QW_Trace("QW_INCLUDE_GLOBALS::GetDayOfWeekASString %d", day);
    return "Invalid";
}

std::string QW_IntToString(int value, int flag) {
    // Sixteen bytes fit the longest result, "0xffffffff" or "4294967295": ten characters plus the
    // terminator.
    char buf[16] = {};
    std::snprintf(buf, sizeof buf, flag == 1 ? "0x%x" : "%u", static_cast<unsigned>(value));
    return buf;
}

namespace {
std::string g_testName;

std::string NowText() { return platform::Time::Now().AsString(); }
}  // namespace

void QW_TestBegin(const char* name) {
    g_testName = name != nullptr ? name : "";
    std::printf("\nBEGIN %s:      %s\n\n", g_testName.c_str(), NowText().c_str());
    std::fflush(stdout);
}

void QW_TestEnd(int passed) {
    std::printf("END   %s: %s%s\n\n", g_testName.c_str(), passed == 1 ? "PASS " : "FAIL ",
                NowText().c_str());
    std::fflush(stdout);
    // The name is reset to a single blank, so a report made without a new QW_TestBegin prints a
    // blank name.
    g_testName.assign(1, ' ');
}

void QW_TestFail(const char* format, ...) {
    char message[504] = {};
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // vsnprintf cuts a message longer than 503 characters, and a null format leaves the
        // message empty.
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    std::printf("FAIL %s\n%s\n\n", NowText().c_str(), message);
    std::fflush(stdout);
    // Every failure also ends the test, printing the END line with FAIL.
    QW_TestEnd(0);
}
