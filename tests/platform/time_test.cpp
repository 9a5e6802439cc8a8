#include "platform/time.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformTime, UnixEpochIsTheOffsetFrom1901) {
    EXPECT_EQ(platform::Time::FromUnix(0).Seconds(), 2177452800u);
    EXPECT_EQ(platform::Time(2177452800u).ToUnix(), 0);
}

TEST(PlatformTime, DefaultTextFormIsCLocaleDateAndTime) {
    // 1998-12-14 07:42:41 UTC; the tests run with TZ=UTC.
    platform::Time t = platform::Time::FromUnix(913621361);
    EXPECT_EQ(t.AsString(), "12/14/98 07:42:41");
}

}  // namespace
