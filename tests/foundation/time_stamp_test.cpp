/*
 * Checks QW_TimeStamp, which holds whole seconds plus a milliseconds part of 0 to 999. It covers
 * construction from local date parts, from a double and from the clock, the validity rules, text
 * with tenths of a second, ordering, and arithmetic on seconds that wraps at 32 bits.
 */
#include <gtest/gtest.h>

#include "foundation/qw_time_stamp.h"

namespace {

TEST(TimeStamp, LocalDateConstructorAndText) {
    QW_TimeStamp t(1998, 11, 18, 14, 55, 17, 250);
    EXPECT_EQ(t.IsValid(), 1);
    // Only the tenths digit of the milliseconds is printed, so 250 ms shows as ".2"; the fraction
    // is appended after a caller's own format too.
    EXPECT_EQ(t.AsString(), "11/18/98 14:55:17.2");
    EXPECT_EQ(t.AsString("%H:%M:%S"), "14:55:17.2");
    EXPECT_EQ(t.Hour(), 14);
    EXPECT_EQ(t.Minute(), 55);
    EXPECT_EQ(t.Second(), 17);
    EXPECT_EQ(t.GetMilliseconds(), 250);
    // A two-digit year is a year of the twentieth century.
    EXPECT_EQ(QW_TimeStamp(98, 11, 18, 14, 55, 17, 250), t);
}

TEST(TimeStamp, Validity) {
    struct Case {
        QW_TimeStamp t;
        int valid;
    };
    // Milliseconds outside 0..999, a default platform::Time, a day past the end of its month, hour
    // 24 and February 29 outside a leap year all make IsValid 0; February 29 of a leap year is
    // valid.
    const Case cases[] = {
        {QW_TimeStamp(platform::Time(1), 0), 1},       {QW_TimeStamp(platform::Time(1), 999), 1},
        {QW_TimeStamp(platform::Time(1), 1000), 0},    {QW_TimeStamp(platform::Time(1), -1), 0},
        {QW_TimeStamp(platform::Time(), 0), 0},        {QW_TimeStamp(1999, 2, 29, 0, 0, 0, 0), 0},
        {QW_TimeStamp(1998, 4, 31, 0, 0, 0, 0), 0},    {QW_TimeStamp(1998, 4, 30, 24, 0, 0, 0), 0},
        {QW_TimeStamp(2000, 2, 29, 23, 59, 59, 0), 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].t.IsValid(), cases[i].valid) << i;
}

TEST(TimeStamp, FromDoubleAndTheCarryIntoSeconds) {
    struct Case {
        double in;
        unsigned long seconds;
        int ms;
        int valid;
    };
    // 7.9999 rounds to 1000 ms, which carries into the seconds, while 7.999 keeps 999 ms; a
    // negative input and 2^32 do not fit the unsigned 32-bit seconds and give an invalid stamp of
    // zeros.
    const Case cases[] = {
        {2.5, 2, 500, 1},     {2.0, 2, 0, 1},
        {10.123, 10, 123, 1}, {7.9999, 8, 0, 1},  // rounds to 1000 ms: the next second
        {7.99999, 8, 0, 1},   {7.999, 7, 999, 1},
        {-1.0, 0, 0, 0},      {4294967296.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QW_TimeStamp t(c.in);
        EXPECT_EQ(t.GetSeconds(), c.seconds) << c.in;
        EXPECT_EQ(t.GetMilliseconds(), c.ms) << c.in;
        EXPECT_EQ(t.IsValid(), c.valid) << c.in;
    }
}

TEST(TimeStamp, OrderingEqualityAndArithmetic) {
    QW_TimeStamp a(100ul, 900);
    QW_TimeStamp b(101ul, 100);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(b >= a);
    EXPECT_DOUBLE_EQ(a.AsDouble(), 100.9);
    EXPECT_TRUE(a == QW_TimeStamp(100ul, 900));
    EXPECT_TRUE(a != QW_TimeStamp(100ul, 901));
    // Adding or subtracting an integer changes only the seconds; the 900 ms part carries through
    // unchanged.
    QW_TimeStamp c = a + 5;
    EXPECT_EQ(c.GetSeconds(), 105ul);
    EXPECT_EQ(c.GetMilliseconds(), 900);
    c -= 10;
    EXPECT_EQ(c.GetSeconds(), 95ul);
    EXPECT_EQ((c - 95).GetSeconds(), 0ul);
    EXPECT_EQ((QW_TimeStamp(0ul, 0) - 1).GetSeconds(), 4294967295ul);  // 32-bit wrap
}

int64_t FixedClock() { return 913621361; }

TEST(TimeStamp, NowHasZeroMilliseconds) {
    // SetClock returns the previous function, which is put back right after the two reads.
    platform::ClockFunction previous = platform::SetClock(&FixedClock);
    QW_TimeStamp now = QW_TimeStamp::Now();
    // A default-constructed stamp also reads the clock, so under the fixed clock it equals Now.
    QW_TimeStamp def;
    platform::SetClock(previous);
    EXPECT_EQ(now.GetTime(), platform::Time::FromUnix(913621361));
    EXPECT_EQ(now.GetMilliseconds(), 0);
    EXPECT_EQ(def, now);
    EXPECT_EQ(now.AsString(), "12/14/98 07:42:41.0");
}

}  // namespace
