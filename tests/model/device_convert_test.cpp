/*
 * Checks, row by row, the four static QW_Device conversion functions that turn a raw unsigned
 * value into a stored value. Each ConvertCase holds a function pointer, the input, the expected
 * result and the one trace line the call must emit, or nullptr when the value is kept and the
 * trace must stay empty. A TraceCapture lives only around the single call, so every trace line it
 * holds comes from that call. A kept value must leave no trace, and a replaced value must leave
 * exactly one line.
 */
#include <gtest/gtest.h>

#include <climits>

#include "model/qw_device.h"
#include "support/trace_capture.h"

namespace {

struct ConvertCase {
    const char* name;
    // A plain function pointer, so each function under test must be static or free and take the
    // raw value as unsigned int.
    int (*convert)(unsigned int);
    unsigned int value;
    int expected;
    const char* trace;  // nullptr: no trace expected
};

class DeviceConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(DeviceConvertTest, KeepsInRangeAndSubstitutesFallback) {
    const ConvertCase& c = GetParam();
    testsupport::TraceCapture trace;
    // Several rows share a name, so the input value is also streamed into the failure message to
    // tell which row failed.
    EXPECT_EQ(c.convert(c.value), c.expected) << c.name << " " << c.value;
    if (c.trace == nullptr) {
        EXPECT_EQ(trace.Count(), 0u);
    } else {
        // ASSERT rather than EXPECT, so that Lines()[0] is never read when no line was captured.
        ASSERT_EQ(trace.Count(), 1u);
        EXPECT_EQ(trace.Lines()[0], c.trace);
    }
}

// UINT_MAX stands for a wrapped -1. The expected traces print it as -1, so the functions log the
// raw value as signed, and the last row of each function checks that it also gets the fallback.
const unsigned int kMinusOne = UINT_MAX;

// The trace reads "input,bound", where the bound is the first value out of range. For example,
// type 13 gives 12 with "13,13". Type falls back to its highest kept value, 12, while prefix,
// suffix and state fall back to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceConvertTest,
    ::testing::Values(
        ConvertCase{"type", &QW_Device::DeviceTypeConvert, 0, 0, nullptr},
        ConvertCase{"type", &QW_Device::DeviceTypeConvert, 12, 12, nullptr},
        ConvertCase{"type", &QW_Device::DeviceTypeConvert, 13, 12, "QW_Device::DeviceTypeConvert: 13,13"},
        ConvertCase{"type", &QW_Device::DeviceTypeConvert, kMinusOne, 12, "QW_Device::DeviceTypeConvert: -1,13"},
        ConvertCase{"prefix", &QW_Device::DevicePrefixConvert, 18, 18, nullptr},
        ConvertCase{"prefix", &QW_Device::DevicePrefixConvert, 19, 0, "QW_Device::DevicePrefixConvert: 19,19"},
        ConvertCase{"prefix", &QW_Device::DevicePrefixConvert, kMinusOne, 0, "QW_Device::DevicePrefixConvert: -1,19"},
        ConvertCase{"suffix", &QW_Device::DeviceSuffixConvert, 13, 13, nullptr},
        ConvertCase{"suffix", &QW_Device::DeviceSuffixConvert, 14, 0, "QW_Device::DeviceSuffixConvert: 14,14"},
        ConvertCase{"suffix", &QW_Device::DeviceSuffixConvert, kMinusOne, 0, "QW_Device::DeviceSuffixConvert: -1,14"},
        ConvertCase{"state", &QW_Device::DeviceStateConvert, 7, 7, nullptr},
        ConvertCase{"state", &QW_Device::DeviceStateConvert, 8, 0, "QW_Device::DeviceStateConvert: 8,8"},
        ConvertCase{"state", &QW_Device::DeviceStateConvert, kMinusOne, 0, "QW_Device::DeviceStateConvert: -1,8"}));

}  // namespace
