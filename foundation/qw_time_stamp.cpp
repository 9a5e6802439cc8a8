/*
 * Pairs a platform::Time, which holds whole seconds, with a separate millisecond count.
 * Constructors take the current time, a local calendar date, or a seconds count since 1901.
 * Conversions give a double or a string, and whole-second arithmetic moves the seconds part
 * without touching the milliseconds.
 */
#include "foundation/qw_time_stamp.h"

#include <cmath>
#include <cstdint>

QW_TimeStamp::QW_TimeStamp() : time_(platform::Time::Now()) {}

QW_TimeStamp::QW_TimeStamp(const platform::Time& time, int milliseconds)
    : time_(time), milliseconds_(milliseconds) {}

QW_TimeStamp::QW_TimeStamp(int year, int month, int day, int hour, int minute, int second,
                           int milliseconds)
    : time_(platform::Time::FromLocalChecked(year < 100 ? year + 1900 : year, month, day, hour,
                                             minute, second)),
      milliseconds_(milliseconds) {}

QW_TimeStamp::QW_TimeStamp(unsigned long secondsSince1901, int milliseconds)
    : time_(static_cast<uint32_t>(secondsSince1901)), milliseconds_(milliseconds) {}

QW_TimeStamp::QW_TimeStamp(double secondsSince1901) {
    // The condition is written negated so that NaN fails it, because every comparison with NaN is
    // false. An early return leaves both members as they were default-initialised.
    if (!(secondsSince1901 >= 0.0 && secondsSince1901 < 4294967296.0)) return;  // NaN too
    double whole = std::floor(secondsSince1901);
    uint64_t seconds = static_cast<uint64_t>(whole);
    // Example: 2.3 is stored as 2.29999…, and 0.29999 × 1000 alone would truncate to 299; the
    // added 0.0001 makes it 300. Example: 12.99995 gives (0.99995 + 0.0001) × 1000 = 1000.05, so
    // ms is 1000 and carries below.
    int ms = static_cast<int>((secondsSince1901 - whole + 0.0001) * 1000.0);
    // Carrying keeps milliseconds within 0 to 999. In the example above the result becomes 13
    // seconds and 0 ms.
    if (ms >= 1000) {
        ms -= 1000;
        ++seconds;
    }
    time_ = platform::Time(static_cast<uint32_t>(seconds));
    milliseconds_ = ms;
}

QW_TimeStamp QW_TimeStamp::Now() { return QW_TimeStamp(); }

int QW_TimeStamp::IsValid() const {
    return time_.IsValid() && milliseconds_ >= 0 && milliseconds_ < 1000 ? 1 : 0;
}

double QW_TimeStamp::AsDouble() const {
    return static_cast<double>(time_.Seconds()) + milliseconds_ / 1000.0;
}

std::string QW_TimeStamp::AsString(const char* strftimeFormat) const {
    std::string text = strftimeFormat != nullptr ? time_.Format(strftimeFormat) : time_.AsString();
    // Clamping keeps the digit between '0' and '9' even when the milliseconds are out of range.
    int ms = milliseconds_ < 0 ? 0 : milliseconds_ > 999 ? 999 : milliseconds_;
    text += '.';
    // Only the tenths digit is written. For example 437 ms gives ".4" and 999 ms gives ".9"; the
    // value is truncated, not rounded.
    text += static_cast<char>('0' + ms / 100);
    return text;
}

QW_TimeStamp& QW_TimeStamp::operator+=(unsigned long seconds) {
    // The addition is done in 32 bits, so a sum past 2^32 wraps around.
    time_ = platform::Time(time_.Seconds() + static_cast<uint32_t>(seconds));
    return *this;
}

QW_TimeStamp& QW_TimeStamp::operator-=(unsigned long seconds) {
    time_ = platform::Time(time_.Seconds() - static_cast<uint32_t>(seconds));
    return *this;
}

QW_TimeStamp QW_TimeStamp::operator+(unsigned long seconds) const {
    QW_TimeStamp t(*this);
    t += seconds;
    return t;
}

QW_TimeStamp QW_TimeStamp::operator-(unsigned long seconds) const {
    QW_TimeStamp t(*this);
    t -= seconds;
    return t;
}
