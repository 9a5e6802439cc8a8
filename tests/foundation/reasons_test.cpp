/*
 * Checks the reason-code lookup of QW_RAIDXX_GLOBALS. WhyString maps each code that has a text to
 * its fixed string, and any other code to "Unknown error" with one trace line per miss. Each test
 * opens a TraceCapture and relies on it seeing only the lines written while it exists. The
 * expected table is kept here by hand, and its size is checked, so adding or removing a code means
 * changing both the table and the count.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/qw_raidxx_globals.h"
#include "support/trace_capture.h"

namespace {

// One expected pairing of a code with the exact text WhyString must return; EXPECT_STREQ compares
// every character, so the double space in code 53 and the trailing periods matter.
struct Reason {
    int code;
    const char* text;
};

// Every code that has a text, written out from the reason list.
const Reason kExpected[] = {
    {1, "Value out of range"},
    {2, "Media initialized improperly"},
    {3, "Partition location does not match media location"},
    {4, "Attempt to dereference a null pointer"},
    {5, "Attempt to poll while poll in progress"},
    {6, "Empty string passed when not expected"},
    {7, "Duplicate string passed when unique string expected"},
    {8, "Unable to manage device; factory doesn't recognize type"},
    {9, "Unable to locate managed subsystem with given device name"},
    {10, "ESI not supported - no information available from cabinet"},
    {11, "Wrong # of components - not a supported DAE Cabinet"},
    {12, "Wrong subsystem type - not a supported DAE Cabinet"},
    {13, "LCC says that this is not a DAE Cabinet"},
    {14, "LUN does not exist"},
    {15, "Illegal LUN Change Parameters"},
    {16, "Illegal default owner specified"},
    {17, "LUN does not have a parent subsystem"},
    {18, "LUN is not performing constant prefetching"},
    {19, "LUN is not performing variable prefetching"},
    {20, "Illegal Watermark Value"},
    {21, "Request ID unknown, no such request"},
    {22, "N-1 And Go Not Supported"},
    {23, "Illegal percentage value"},
    {24, "Firmware file not found on host"},
    {25, "Unable to open file"},
    {26, "No connection exists to the desired SP"},
    {27, "Subsystem has no host connections, or none match given host and device name"},
    {28, "Subsystem is not supported."},
    {29, "Subsystem is not accessible."},
    {30, "Attempt to contact server when already in contact."},
    {31, "Client received null data pointer."},
    {32, "Client reporting network transfer error."},
    {33, "Client received data on dataless request."},
    {34, "Net Error on client sending request to server."},
    {35, "Agent received non-collectable net data."},
    {36, "Agent received request failed validation."},
    {37, "Client non-data stream error."},
    {38, "Agent denied request -- Caller not privileged."},
    {39, "Client received incorrect data for given operation."},
    {40, "Client received too much data for given operation."},
    {41, "User request timed out."},
    {42, "User data transfer timed out."},
    {43, "User connect attempt timed out."},
    {44, "LUN has no partitions."},
    {45, "Time requested is invalid."},
    {46, "Page Mode Sense returned error."},
    {47, "Client and server versions incompatible."},
    {48, "Server wrong version to accept this request."},
    {49, "Unable to change setting when prefetch disabled"},
    {50, "FCHemlock SP mismatch: Unexpected SP type"},
    {51, "File already exists"},
    {52, "Licensed Internal Code (LIC) interface revision incompatible"},
    {53, "Cabling information from dual SPs differs.  May indicate disconnected cabinets"},
    {54, "Write cache not disabled."},
    {55, "Read cache not disabled."},
    {56, "All caches must be disabled."},
    {57, "SP A read cache not disabled."},
    {58, "SP B read cache not disabled."},
    {59, "SPA and SP B read caches not disabled."},
    {60, "Write cache and SP A read cache not disabled."},
    {61, "Write cache and SP B read cache not disabled."},
    {62, "The connection to SP B failed.  SP A is now servicing requests to SP B"},
    {63, "The connection to SP A failed.  SP B is now servicing requests to SP A"},
    {64, "Invalid LUN information returned from array."},
    {65, "LUN Setting not supported for this RAID type"},
    {66, "RAID 3 LUNs are not supported for this SP Model"},
    {67, "Verify Time Not Supported"},
    {68, "Insufficient RAID3 Memory allocated"},
    {69, "Host does not exist"},
    {70, "Agent not running"},
    {74, "This disk is either a vault or a database drive."},
    {75, "There are no disk selected."},
    {76, "Feature not supported for this system"},
    {77, "Feature not supported"},
};

// A known code must never trace, so a nonzero count means some listed code fell through to the
// unknown path; the size check catches an entry dropped from kExpected without notice.
TEST(ReasonTable, EveryCodeGivesItsTextWithoutTrace) {
    testsupport::TraceCapture trace;
    for (const Reason& r : kExpected) {
        EXPECT_STREQ(QW_RAIDXX_GLOBALS::WhyString(r.code), r.text) << r.code;
    }
    EXPECT_EQ(trace.Count(), 0u);
    EXPECT_EQ(sizeof kExpected / sizeof kExpected[0], 74u);
}

TEST(ReasonTable, CodesWithoutTextGiveUnknownErrorAndOneTraceLine) {
    // 0 lies below the first text, 71 to 73 are a gap inside the range, 78 is just past the last
    // text, and the negatives and both int extremes must still give the unknown text.
    const int codes[] = {0, 71, 72, 73, 78, -1, 1000, INT_MIN, INT_MAX};
    for (int code : codes) {
        // A fresh capture for each code lets the loop require exactly one trace line per miss.
        testsupport::TraceCapture trace;
        EXPECT_STREQ(QW_RAIDXX_GLOBALS::WhyString(code), "Unknown error") << code;
        ASSERT_EQ(trace.Count(), 1u) << code;
        // The line is the method name, a colon and a space, then the decimal code: -1 gives
        // "QW_RAIDXX_GLOBALS::WhyString: -1".
        EXPECT_EQ(trace.Lines()[0], "QW_RAIDXX_GLOBALS::WhyString: " + std::to_string(code));
    }
}

// Two calls for code 41 must return the same pointer, so the texts live in lasting storage rather
// than a per-call buffer, and a caller may keep the pointer.
TEST(ReasonTable, TextsLiveAsLongAsTheProgram) {
    const char* first = QW_RAIDXX_GLOBALS::WhyString(41);
    EXPECT_EQ(QW_RAIDXX_GLOBALS::WhyString(41), first);
    // NoErrorString is its own entry point; code 0 does not map to it, since WhyString(0) gives
    // "Unknown error".
    EXPECT_STREQ(QW_RAIDXX_GLOBALS::NoErrorString(), "No error");
}

}  // namespace
