/*
 * Converts Unix seconds to the 32-bit count since 1901 by adding kSecondsFrom1901To1970, and
 * converts back by subtracting it. Time-of-day parts and text come from localtime_r, gmtime_r and
 * strftime after that conversion back. Now() reads a replaceable clock pointer, so tests can fix
 * the time. Reading splits the calendar or monotonic clock into seconds and milliseconds for
 * interval measurement.
 */
#include "platform/time.h"

#include <chrono>
#include <ctime>

namespace platform {

namespace {
int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }
ClockFunction g_clock = &SystemClock;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12 here; FromLocalChecked checks it before calling.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool BrokenDown(uint32_t seconds, Time::Zone zone, std::tm& out) {
    std::time_t t =
        static_cast<std::time_t>(static_cast<int64_t>(seconds) - kSecondsFrom1901To1970);
    // When conversion fails, every caller falls back to 0 or an empty string.
    return (zone == Time::Zone::Local ? localtime_r(&t, &out) : gmtime_r(&t, &out)) != nullptr;
}

ClockReading Reading(std::chrono::nanoseconds sinceEpoch) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    ClockReading r;
    // Division truncates toward zero: -1500 ms gives -1 s and -500 ms, which the step below turns
    // into -2 s and 500 ms.
    r.seconds = ms / 1000;
    r.milliseconds = static_cast<int>(ms % 1000);
    if (r.milliseconds < 0) {  // a clock before its epoch still gives 0 to 999 ms
        r.milliseconds += 1000;
        r.seconds -= 1;
    }
    return r;
}
}  // namespace

ClockFunction SetClock(ClockFunction clock) {
    ClockFunction previous = g_clock;
    // Returns whatever was installed, the system clock included, so restoring means passing it
    // back.
    g_clock = clock ? clock : &SystemClock;
    return previous;
}

namespace {
// mktime of a local broken-down time; isdst -1 lets the C library decide.
std::time_t LocalToUnix(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
}  // namespace

Time Time::Now() { return FromUnix(g_clock()); }

Time Time::FromUnix(int64_t unixSeconds) {
    // Wraps modulo 2^32: Unix 0 becomes 2177452800, and one second before 1901 becomes 4294967295.
    return Time(static_cast<uint32_t>(static_cast<uint64_t>(unixSeconds + kSecondsFrom1901To1970)));
}

Time Time::FromLocal(int year, int month, int day, int hour, int minute, int second) {
    return FromUnix(static_cast<int64_t>(LocalToUnix(year, month, day, hour, minute, second)));
}

Time Time::FromLocalChecked(int year, int month, int day, int hour, int minute, int second) {
    // Years outside 1900..2038 cannot fit 32 bits since 1901 in any zone.
    if (year < 1900 || year > 2038 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return Time();
    }
    std::time_t t = LocalToUnix(year, month, day, hour, minute, second);
    int64_t since1901 = static_cast<int64_t>(t) + kSecondsFrom1901To1970;
    // Zero is excluded because it is the invalid time, and negatives precede 1901.
    if (since1901 <= 0 || since1901 > static_cast<int64_t>(UINT32_MAX)) return Time();
    return Time(static_cast<uint32_t>(since1901));
}

int Time::Hour(Zone zone) const {
    std::tm tm{};
    return BrokenDown(seconds_, zone, tm) ? tm.tm_hour : 0;
}

int Time::Minute(Zone zone) const {
    std::tm tm{};
    return BrokenDown(seconds_, zone, tm) ? tm.tm_min : 0;
}

int Time::Second() const {
    std::tm tm{};
    return BrokenDown(seconds_, Zone::Gmt, tm) ? tm.tm_sec : 0;
}

std::string Time::Format(const char* strftimeFormat) const {
    std::tm tm{};
    // strftime returns 0 when the text would not fit in 256 bytes, which also yields an empty
    // string.
    if (strftimeFormat == nullptr || !BrokenDown(seconds_, Zone::Local, tm)) return std::string();
    char buf[256];
    size_t n = std::strftime(buf, sizeof buf, strftimeFormat, &tm);
    return std::string(buf, n);
}

std::string Time::AsString() const { return Format("%x %X"); }

ClockReading LocalClockNow() {
    return Reading(std::chrono::system_clock::now().time_since_epoch());
}

ClockReading MonotonicNow() { return Reading(std::chrono::steady_clock::now().time_since_epoch()); }

int64_t ElapsedMilliseconds(ClockReading earlier, ClockReading later) {
    // Seconds and milliseconds are subtracted separately: 5 s 0 ms to 7 s 250 ms gives 2000 + 250
    // = 2250.
    return (later.seconds - earlier.seconds) * 1000 + (later.milliseconds - earlier.milliseconds);
}

}  // namespace platform
