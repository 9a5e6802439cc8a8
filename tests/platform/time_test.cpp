/*
 * Tests platform::Time, an unsigned 32-bit count of seconds from 1901 that converts to and from
 * Unix time, local dates and text. It also tests the replaceable clock behind Now and the
 * millisecond clock readings. The expected texts rely on the tests running with TZ=UTC and the C
 * locale.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformTime, UnixEpochIsTheOffsetFrom1901) {
    // From 1901 to 1970 there are 69 years of 365 days plus 17 leap days, 25202 days in all; times
    // 86400 seconds that gives 2177452800.
    EXPECT_EQ(platform::Time::FromUnix(0).Seconds(), 2177452800u);
    EXPECT_EQ(platform::Time(2177452800u).ToUnix(), 0);
}

TEST(PlatformTime, DefaultTextFormIsCLocaleDateAndTime) {
    // 1998-12-14 07:42:41 UTC; the tests run with TZ=UTC.
    platform::Time t = platform::Time::FromUnix(913621361);
    EXPECT_EQ(t.AsString(), "12/14/98 07:42:41");
}

}  // namespace

namespace {

TEST(PlatformTime, FromUnixWrapsToThirtyTwoBitsOnPurpose) {
    // 2^32 seconds after 1901 is 2037-02-06 06:28:16 UTC: the count starts again at 0.
    EXPECT_EQ(platform::Time::FromUnix(4294967296LL - 2177452800LL).Seconds(), 0u);
    EXPECT_EQ(platform::Time::FromUnix(4294967296LL - 2177452800LL + 5).Seconds(), 5u);
    // Before 1901 wraps the other way.
    EXPECT_EQ(platform::Time::FromUnix(-2177452800LL - 1).Seconds(), 4294967295u);
}

TEST(PlatformTime, LocalTimeRoundTripAndParts) {
    // Months are 1-based: 11 is November, as %m in the formatted text shows. With TZ=UTC the local
    // hour and the GMT hour agree.
    platform::Time t = platform::Time::FromLocal(1998, 11, 18, 14, 55, 17);
    EXPECT_EQ(t.ToUnix(), 911400917);
    EXPECT_EQ(t.Hour(), 14);
    EXPECT_EQ(t.Minute(), 55);
    EXPECT_EQ(t.Second(), 17);
    EXPECT_EQ(t.Hour(platform::Time::Zone::Gmt), 14);
    EXPECT_EQ(t.Format("%Y-%m-%d"), "1998-11-18");
}

TEST(PlatformTime, CheckedLocalTimeRefusesImpossibleDates) {
    struct Case {
        int y, mo, d, h, mi, s;
        bool valid;
    };
    // The invalid cases cover the century leap rule (2000 has February 29, 1900 does not) and each
    // field one past its range. They also cover the ends of the 32-bit span: 2037-02-06 06:28:15
    // is the last second before the count would wrap.
    const Case cases[] = {
        {1998, 11, 18, 14, 55, 17, true}, {2000, 2, 29, 0, 0, 0, true},
        {1999, 2, 29, 0, 0, 0, false},    {1900, 2, 29, 0, 0, 0, false},
        {1998, 13, 1, 0, 0, 0, false},    {1998, 0, 1, 0, 0, 0, false},
        {1998, 4, 31, 0, 0, 0, false},    {1998, 4, 30, 24, 0, 0, false},
        {1998, 4, 30, 23, 60, 0, false},  {1998, 4, 30, 23, 59, 60, false},
        {1998, 4, 0, 0, 0, 0, false},     {1900, 6, 1, 0, 0, 0, false},
        {2037, 2, 6, 6, 28, 15, true},    {2037, 2, 6, 6, 28, 16, false},
        {1901, 1, 1, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        platform::Time t = platform::Time::FromLocalChecked(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(t.IsValid(), c.valid)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
        if (c.valid) {
            EXPECT_EQ(t, platform::Time::FromLocal(c.y, c.mo, c.d, c.h, c.mi, c.s));
        }
    }
}

int64_t FixedClock() { return 913621361; }

TEST(PlatformTime, InjectedClockDrivesNow) {
    // SetClock returns the clock it replaces; restoring it keeps the fixed time from leaking into
    // later tests.
    platform::ClockFunction previous = platform::SetClock(&FixedClock);
    EXPECT_EQ(platform::Time::Now().AsString(), "12/14/98 07:42:41");
    platform::SetClock(previous);
    EXPECT_NE(platform::Time::Now().ToUnix(), 913621361);
}

TEST(PlatformClock, ElapsedMillisecondsAcrossASecondBoundary) {
    // Readings are {seconds, milliseconds}, so {0,999} to {3,0} is (3-0)*1000 + (0-999) = 2001.
    EXPECT_EQ(platform::ElapsedMilliseconds({9, 900}, {10, 100}), 200);
    EXPECT_EQ(platform::ElapsedMilliseconds({10, 100}, {10, 100}), 0);
    EXPECT_EQ(platform::ElapsedMilliseconds({0, 999}, {3, 0}), 2001);
}

TEST(PlatformClock, ReadingsHaveMillisecondsInRangeAndMonotonicNeverGoesBack) {
    platform::ClockReading local = platform::LocalClockNow();
    EXPECT_GE(local.milliseconds, 0);
    EXPECT_LT(local.milliseconds, 1000);
    EXPECT_GT(local.seconds, 900000000);
    platform::ClockReading a = platform::MonotonicNow();
    platform::ClockReading b = platform::MonotonicNow();
    EXPECT_GE(platform::ElapsedMilliseconds(a, b), 0);
}

}  // namespace
