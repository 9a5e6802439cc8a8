// Calendar time as the agent protocol carries it: an unsigned 32-bit count of
// seconds since 1 January 1901 00:00:00 GMT.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Seconds between 1901-01-01 and the Unix epoch.
inline constexpr int64_t kSecondsFrom1901To1970 = 2177452800LL;

class Time {
  public:
    // Zero: 1901-01-01 00:00:00 GMT. Use Now() for the current time.
    constexpr Time() = default;
    constexpr explicit Time(uint32_t secondsSince1901) : seconds_(secondsSince1901) {}

    // The current time from the process clock (see SetClock).
    static Time Now();
    // Unix seconds to wire time; computed in 64 bits and wrapped to 32 on purpose.
    static Time FromUnix(int64_t unixSeconds);
    // Local broken-down time to wire time (mktime); isdst -1 lets the C library decide.
    static Time FromLocal(int year, int month, int day, int hour, int minute, int second);
    // As FromLocal, but a date or time of day that does not exist (month 13,
    // 30 February, hour 24, ...) or lies outside what 32 bits since 1901 can
    // hold gives the invalid time, zero, instead of being normalised.
    static Time FromLocalChecked(int year, int month, int day, int hour, int minute, int second);

    constexpr uint32_t Seconds() const { return seconds_; }
    int64_t ToUnix() const { return static_cast<int64_t>(seconds_) - kSecondsFrom1901To1970; }
    // Zero stands for "no time": the toolkit's invalid time.
    constexpr bool IsValid() const { return seconds_ != 0; }

    // Parts of the time of day, in local time or in GMT.
    enum class Zone { Local, Gmt };
    int Hour(Zone zone = Zone::Local) const;
    int Minute(Zone zone = Zone::Local) const;
    int Second() const;

    // The default text form: the C locale's "%x %X" in local time ("12/14/98 07:42:41").
    std::string AsString() const;
    // Any strftime format, in local time.
    std::string Format(const char* strftimeFormat) const;

    friend constexpr bool operator==(Time a, Time b) { return a.seconds_ == b.seconds_; }
    friend constexpr auto operator<=>(Time a, Time b) { return a.seconds_ <=> b.seconds_; }

  private:
    uint32_t seconds_ = 0;
};

// The clock behind Time::Now, in Unix seconds. Tests install a fixed clock;
// nullptr restores the system clock. Returns the previous clock.
using ClockFunction = int64_t (*)();
ClockFunction SetClock(ClockFunction clock);

// A clock reading in whole seconds and milliseconds (0 to 999).
struct ClockReading {
    int64_t seconds = 0;
    int milliseconds = 0;
};
// The local calendar clock with milliseconds (Unix seconds).
ClockReading LocalClockNow();
// A clock that never goes back, for measuring intervals.
ClockReading MonotonicNow();
// Milliseconds from one reading to a later one: 9 s 900 ms to 10 s 100 ms is 200.
int64_t ElapsedMilliseconds(ClockReading earlier, ClockReading later);

}  // namespace platform
