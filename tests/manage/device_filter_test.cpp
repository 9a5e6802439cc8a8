/*
 * Checks how QW_DeviceFilter matches a device type, prefix and suffix. The values 13, 19 and 14 in
 * those three places match every device tried, and any other value must equal the device's own.
 * Assignment copies all three places, yet == compares object identity, so a copy never equals its
 * source.
 */
#include "manage/qw_device_filter.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceFilter, AnyValuesMatchEveryDevice) {
    QW_DeviceFilter any(13, 19, 14);
    EXPECT_TRUE(any.Matches(0, 1, 4));
    EXPECT_TRUE(any.Matches(4, 7, 2));
    EXPECT_TRUE(any.Matches(12, 18, 13));
}

TEST(DeviceFilter, ConcretePlacesMustBeEqual) {
    QW_DeviceFilter prefix7(13, 7, 14);
    EXPECT_TRUE(prefix7.Matches(0, 7, 4));
    EXPECT_TRUE(prefix7.Matches(9, 7, 1));
    EXPECT_FALSE(prefix7.Matches(0, 8, 4));

    QW_DeviceFilter spB(4, 7, 2);
    EXPECT_TRUE(spB.Matches(4, 7, 2));
    EXPECT_FALSE(spB.Matches(4, 7, 1));
    EXPECT_FALSE(spB.Matches(0, 7, 2));
}

TEST(DeviceFilter, AssignmentCopiesAndEqualityIsIdentity) {
    QW_DeviceFilter a(0, 1, 4);
    QW_DeviceFilter b(13, 19, 14);
    b = a;
    EXPECT_EQ(b.GetDeviceType(), 0);
    EXPECT_EQ(b.GetPrefix(), 1);
    EXPECT_EQ(b.GetSuffix(), 4);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a == b);
}

}  // namespace
