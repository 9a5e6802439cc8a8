#include "platform/time.h"

#include <ctime>

namespace platform {

namespace {
int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }
ClockFunction g_clock = &SystemClock;
}  // namespace

ClockFunction SetClock(ClockFunction clock) {
    ClockFunction previous = g_clock;
    g_clock = clock ? clock : &SystemClock;
    return previous;
}

Time Time::Now() { return FromUnix(g_clock()); }

Time Time::FromUnix(int64_t unixSeconds) {
    return Time(static_cast<uint32_t>(static_cast<uint64_t>(unixSeconds + kSecondsFrom1901To1970)));
}

Time Time::FromLocal(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return FromUnix(static_cast<int64_t>(std::mktime(&tm)));
}

std::string Time::Format(const char* strftimeFormat) const {
    std::time_t t = static_cast<std::time_t>(ToUnix());
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return std::string();
    char buf[256];
    size_t n = std::strftime(buf, sizeof buf, strftimeFormat, &tm);
    return std::string(buf, n);
}

std::string Time::AsString() const { return Format("%x %X"); }

}  // namespace platform
