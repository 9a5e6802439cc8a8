// Pushes a stream through the stream_roundtrip tool (restore every top-level
// object through the class registry, save them again) from a test. A golden
// vector that the library must restore and re-save unchanged needs one line:
//
//   EXPECT_TRUE(testsupport::RoundTripsUnchanged(ByteWriter().Header()...Bytes()));
//
// Stream files kept under tests/data/roundtrip/*.bin are checked the same way
// by CTest without any code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RoundTripResult {
    int status = -1;              // the tool's exit status (0 restored and saved)
    std::vector<uint8_t> output;  // the re-saved stream
    std::string error;            // what the tool wrote to standard error
};

// Runs the tool, found next to the test program (or in $QRVX_TOOL_DIR), on the stream.
RoundTripResult RunStreamRoundTrip(const std::vector<uint8_t>& stream);

// Success when the tool restores and re-saves the stream byte for byte.
::testing::AssertionResult RoundTripsUnchanged(const std::vector<uint8_t>& stream);

}  // namespace testsupport
