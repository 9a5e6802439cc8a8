// A time with milliseconds: the sample time of the performance parts.
#pragma once

#include <string>

#include "platform/time.h"

class QW_TimeStamp {
  public:
    // Now, 0 ms.
    QW_TimeStamp();
    QW_TimeStamp(const platform::Time& time, int milliseconds);
    // Local time; a year below 100 is taken as 19xx. A date or time of day
    // that does not exist gives the invalid time.
    QW_TimeStamp(int year, int month, int day, int hour, int minute, int second, int milliseconds);
    QW_TimeStamp(unsigned long secondsSince1901, int milliseconds);
    // Whole seconds since 1901 and the fraction in ms (the fraction plus
    // 0.0001, times 1000, truncated). A fraction that comes to 1000 ms
    // carries into the seconds. A value outside 0 to 2^32 gives the invalid time.
    explicit QW_TimeStamp(double secondsSince1901);
    QW_TimeStamp(const QW_TimeStamp&) = default;
    QW_TimeStamp& operator=(const QW_TimeStamp&) = default;

    static QW_TimeStamp Now();

    platform::Time GetTime() const { return time_; }
    int GetMilliseconds() const { return milliseconds_; }
    unsigned long GetSeconds() const { return time_.Seconds(); }
    int Hour(platform::Time::Zone zone = platform::Time::Zone::Local) const {
        return time_.Hour(zone);
    }
    int Minute(platform::Time::Zone zone = platform::Time::Zone::Local) const {
        return time_.Minute(zone);
    }
    int Second() const { return time_.Second(); }

    // 1 when the time is valid and the milliseconds are 0 to 999.
    int IsValid() const;
    // Seconds since 1901 plus ms / 1000.
    double AsDouble() const;
    // The time's text form (its default, or a strftime format) followed by
    // "." and the tenths of a second: "11/18/98 14:55:17.2".
    std::string AsString(const char* strftimeFormat = nullptr) const;

    // Ordering by AsDouble; equality compares time and ms exactly.
    bool operator<(const QW_TimeStamp& o) const { return AsDouble() < o.AsDouble(); }
    bool operator>(const QW_TimeStamp& o) const { return AsDouble() > o.AsDouble(); }
    bool operator<=(const QW_TimeStamp& o) const { return AsDouble() <= o.AsDouble(); }
    bool operator>=(const QW_TimeStamp& o) const { return AsDouble() >= o.AsDouble(); }
    bool operator==(const QW_TimeStamp& o) const {
        return time_ == o.time_ && milliseconds_ == o.milliseconds_;
    }
    bool operator!=(const QW_TimeStamp& o) const { return !(*this == o); }

    // Moves the time by whole seconds (32-bit arithmetic); ms unchanged.
    QW_TimeStamp& operator+=(unsigned long seconds);
    QW_TimeStamp& operator-=(unsigned long seconds);
    QW_TimeStamp operator+(unsigned long seconds) const;
    QW_TimeStamp operator-(unsigned long seconds) const;

  private:
    platform::Time time_;
    int milliseconds_ = 0;
};
