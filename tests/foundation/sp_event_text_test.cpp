/*
 * Checks GetSPEventString, which turns an SP event code into a parenthesized text in two forms.
 * The C-string form answers any code, giving "(Event Unknown)" and one trace line for an unknown
 * one. The std::string form writes into the caller's text and returns 1 only when it replaces it.
 * Codes in kCStringOnly have C-string texts, but the string form returns 0 for them and leaves the
 * caller's text alone. Only the low 16 bits of a code count, and the last test sweeps all 65536 of
 * them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qw_raidxx_globals.h"
#include "support/trace_capture.h"

namespace {

using G = QW_RAIDXX_GLOBALS;
using testsupport::TraceCapture;

// The codes whose table text an event-log entry does not take over.
const int kCStringOnly[] = {0x601, 0x611, 0x637, 0x638, 0x661, 0x662, 0x663, 0x664, 0x907, 0x90d, 0x90e};

// One code and the text both forms must give. The samples sit at or next to the ends of each range
// and include texts with semicolons, quotes, slashes and periods.
struct EventCase {
    int code;
    const char* text;
};

// A sample from each range and the texts with unusual characters.
const EventCase kSamples[] = {
    {0x602, "(CRU Enabled)"},
    {0x616, "(Trelk Loaded)"},
    {0x624, "(Fan Pack Enable/Door Close)"},
    {0x66a, "(Soft Vault Load Failure)"},
    {0x689, "(Sector Reconstructed)"},
    {0x68e, "(Sector Reconstructed)"},
    {0x6ec, "(Host Overlapped Cmd. Det.)"},
    {0x6ed, "(FE Fibre INB Frame Dropped)"},
    {0x801, "(Soft SCSI Bus Error)"},
    {0x804, "(Write Memory Errors; Logging Disabled)"},
    {0x860, "(Recoverable Reset Event)"},
    {0x901, "(Hard SCSI Bus Error)"},
    {0x90a, "(Can't Assign - Cache Dirty)"},
    {0x90f, "(Cache Recovered w/ Errors)"},
    {0x934, "(PCMCIA Card Doesn't Match Subsystem, Cache Data Locked)"},
    {0x935, "(PCMCIA Card too small for currently configured write cache)"},
    {0x939, "(Non R3 LUN - Cannot Convert)"},
    {0xa02, "(SCSI Bus Dead)"},
    {0xa17, "(CRU Unformatted)"},
};

TEST(SPEventText, SampleTextsInBothForms) {
    for (const EventCase& c : kSamples) {
        SCOPED_TRACE(c.code);
        TraceCapture trace;
        EXPECT_STREQ(G::GetSPEventString(c.code), c.text);
        std::string text = "sent by the SP";
        // The text starts non-empty, so the equality check after it proves the string form
        // overwrites rather than appends.
        EXPECT_EQ(G::GetSPEventString(c.code, text), 1);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(trace.Count(), 0u);
    }
}

TEST(SPEventText, CStringOnlyCodesKeepTheGivenText) {
    // texts[i] pairs with kCStringOnly[i] by position, so both arrays must keep the same order and
    // length.
    const char* texts[] = {"(SP Powerup)",
                           "(SP PROM)",
                           "(SPS Recharging)",
                           "(SPS Enabled)",
                           "(User Enabled SPS Testing)",
                           "(User Disabled SPS Testing)",
                           "(SPS Test Initiating)",
                           "(Cache Disabled by SPS Test)",
                           "(Microcode Panic)",
                           "(SPS Removed)",
                           "(SPS 'READY' When Disabled)"};
    for (size_t i = 0; i < std::size(kCStringOnly); ++i) {
        SCOPED_TRACE(kCStringOnly[i]);
        TraceCapture trace;
        EXPECT_STREQ(G::GetSPEventString(kCStringOnly[i]), texts[i]);
        std::string text = "sent by the SP";
        // The 0 return and the untouched "sent by the SP" show that the caller's own text is kept
        // for these codes.
        EXPECT_EQ(G::GetSPEventString(kCStringOnly[i], text), 0);
        EXPECT_EQ(text, "sent by the SP");
        EXPECT_EQ(trace.Count(), 0u);
    }
}

TEST(SPEventText, UnknownCodes) {
    {
        TraceCapture trace;
        EXPECT_STREQ(G::GetSPEventString(0x605), "(Event Unknown)");
        // The trace line carries the code in decimal: 0x605 is 1541.
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_RAIDXX_GLOBALS::GetSPEventString 1541"});
    }
    {
        TraceCapture trace;
        EXPECT_STREQ(G::GetSPEventString(-1), "(Event Unknown)");
        // -1 cut to its low 16 bits is 0xffff, so the trace shows 65535 and not -1.
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_RAIDXX_GLOBALS::GetSPEventString 65535"});
    }
    {
        // The string form neither traces nor writes for an unknown code; 0 is included because it
        // lies outside every range.
        TraceCapture trace;
        std::string text = "kept";
        EXPECT_EQ(G::GetSPEventString(0x605, text), 0);
        EXPECT_EQ(G::GetSPEventString(0, text), 0);
        EXPECT_EQ(G::GetSPEventString(-1, text), 0);
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(trace.Count(), 0u);
    }
}

TEST(SPEventText, OnlyTheLow16BitsCount) {
    // Adding 65536 leaves the low 16 bits unchanged, so this reads as 0xa17; 0xffff0616 likewise
    // reads as 0x616.
    EXPECT_STREQ(G::GetSPEventString(0xa17 + 65536), "(CRU Unformatted)");
    EXPECT_STREQ(G::GetSPEventString(0x601 + 65536), "(SP Powerup)");
    EXPECT_STREQ(G::GetSPEventString(static_cast<int>(0xffff0616u)), "(Trelk Loaded)");
    std::string text;
    EXPECT_EQ(G::GetSPEventString(0x616 + 0x30000, text), 1);
    EXPECT_EQ(text, "(Trelk Loaded)");
}

// Over every 16-bit code: 167 known, 156 of them to the string form, all in
// the four ranges, each text in parentheses.
TEST(SPEventText, WholeCodeSpace) {
    int known = 0;
    int knownToString = 0;
    int outsideRanges = 0;
    TraceCapture trace;
    // Each code from 0 to 0xffff is tried once, and each unknown one writes one trace line, hence
    // the final count of 65536 - 167.
    for (int code = 0; code <= 0xffff; ++code) {
        std::string cText = G::GetSPEventString(code);
        if (cText == "(Event Unknown)") continue;
        ++known;
        bool inRange = (code >= 0x601 && code <= 0x6ed) || (code >= 0x801 && code <= 0x860) ||
                       (code >= 0x901 && code <= 0x939) || (code >= 0xa02 && code <= 0xa17);
        if (!inRange) ++outsideRanges;
        EXPECT_EQ(cText.front(), '(') << code;
        EXPECT_EQ(cText.back(), ')') << code;
        std::string sText;
        if (G::GetSPEventString(code, sText) == 1) {
            ++knownToString;
            EXPECT_EQ(sText, cText) << code;
        }
    }
    EXPECT_EQ(known, 167);
    // 156 is 167 minus the 11 codes of kCStringOnly, which the string form declines.
    EXPECT_EQ(knownToString, 156);
    EXPECT_EQ(outsideRanges, 0);
    EXPECT_EQ(trace.Count(), 65536u - 167u);
}

}  // namespace
