/*
 * Tests the display-string accessors of QW_RAIDXX_GLOBALS, which turn location numbers, state
 * codes and type codes into fixed names. Each accessor is checked for its text and for its trace
 * output. A valid input writes no trace line, while an invalid one returns a fixed invalid text
 * and writes one line naming the accessor, the value and its bound. CheckCases runs table rows
 * under a TraceCapture, and the sweep tests probe every location, or the values just past each
 * range. The last tests cover fixed report texts, subsystem-name lines and the local host name, ID
 * and address.
 */
#include <arpa/inet.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qw_raidxx_globals.h"
#include "support/trace_capture.h"

namespace {

using G = QW_RAIDXX_GLOBALS;
using testsupport::TraceCapture;

// One call, its text, and the one trace line it writes ("" for none).
struct Case {
    // Label that SCOPED_TRACE shows when a row fails.
    const char* call;
    // Produces the text under test; the const char* each lambda returns is converted into a
    // std::string for the comparison.
    std::function<std::string()> run;
    const char* text;
    // Expected trace line; an empty string means the call must write no trace at all.
    const char* trace;
};

// Each row gets its own TraceCapture, so only the lines written by that one call are counted. A
// row that expects a trace first asserts exactly one line, so Lines()[0] is never read from an
// empty list.
void CheckCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        TraceCapture trace;
        EXPECT_EQ(c.run(), c.text);
        if (c.trace[0] == '\0') {
            EXPECT_EQ(trace.Count(), 0u);
        } else {
            ASSERT_EQ(trace.Count(), 1u);
            EXPECT_EQ(trace.Lines()[0], c.trace);
        }
    }
}

// The prefix picks the cabinet: 6 is the SCSI cabinet, whose units are named by letter, and 7 to
// 18 are enclosures 0 to 11 (prefix minus 7). The suffix picks the unit, so Fan(18,2) is enclosure
// 18 - 7 = 11, fan B. A rejected call traces the prefix, the prefix bound 19, the suffix and the
// suffix bound 14.
TEST(DisplayStrings, UnitNamesByLocation) {
    // Disks use two numbering schemes. In the SCSI rows, prefixes 1 to 5 give letters A to E and
    // suffixes 4 to 9 give 0 to 5, so Disk(5,7) is E and 7 - 4 = 3. In enclosures the suffixes run
    // 4 to 13, so Disk(18,13) is enclosure 11, disk 9.
    CheckCases({
        {"Fan(6,1)", [] { return G::FanString(6, 1); }, "FAN A", ""},
        {"Fan(6,3)", [] { return G::FanString(6, 3); }, "FAN C", ""},
        {"Fan(7,1)", [] { return G::FanString(7, 1); }, "Enclosure 0 Fan A", ""},
        {"Fan(18,2)", [] { return G::FanString(18, 2); }, "Enclosure 11 Fan B", ""},
        {"Fan(7,3)", [] { return G::FanString(7, 3); }, "Invalid FAN", "QW_RAIDXX_GLOBALS::FanString 7 19 3 14"},
        {"Fan(6,0)", [] { return G::FanString(6, 0); }, "Invalid FAN", "QW_RAIDXX_GLOBALS::FanString 6 19 0 14"},
        {"Fan(19,1)", [] { return G::FanString(19, 1); }, "Invalid FAN", "QW_RAIDXX_GLOBALS::FanString 19 19 1 14"},
        {"Fan(-1,1)", [] { return G::FanString(-1, 1); }, "Invalid FAN", "QW_RAIDXX_GLOBALS::FanString -1 19 1 14"},
        {"Power(6,3)", [] { return G::PowerString(6, 3); }, "VSC C", ""},
        {"Power(6,1)", [] { return G::PowerString(6, 1); }, "VSC A", ""},
        {"Power(7,2)", [] { return G::PowerString(7, 2); }, "Enclosure 0 Power B", ""},
        {"Power(18,1)", [] { return G::PowerString(18, 1); }, "Enclosure 11 Power A", ""},
        {"Power(5,1)", [] { return G::PowerString(5, 1); }, "Invalid Power Supply",
         "QW_RAIDXX_GLOBALS::PowerString 5 19 1 14"},
        {"Battery(6,1)", [] { return G::BatteryString(6, 1); }, "BBU", ""},
        {"Battery(6,2)", [] { return G::BatteryString(6, 2); }, "Invalid Battery",
         "QW_RAIDXX_GLOBALS::BatteryString 6 19 2 14"},
        {"Battery(8,1)", [] { return G::BatteryString(8, 1); }, "Enclosure 1 SPS A", ""},
        {"Battery(18,2)", [] { return G::BatteryString(18, 2); }, "Enclosure 11 SPS B", ""},
        {"LCC(7,1)", [] { return G::LCCString(7, 1); }, "Enclosure 0 LCC A", ""},
        {"LCC(18,2)", [] { return G::LCCString(18, 2); }, "Enclosure 11 LCC B", ""},
        {"LCC(6,1)", [] { return G::LCCString(6, 1); }, "Invalid LCC", "QW_RAIDXX_GLOBALS::LCCString 6 19 1 14"},
        {"SP(6,1)", [] { return G::SPString(6, 1); }, "SP A", ""},
        {"SP(7,2)", [] { return G::SPString(7, 2); }, "SP B", ""},
        {"SP(8,1)", [] { return G::SPString(8, 1); }, "Invalid SP", "QW_RAIDXX_GLOBALS::SPString 8 19 1 14"},
        {"SP(6,3)", [] { return G::SPString(6, 3); }, "Invalid SP", "QW_RAIDXX_GLOBALS::SPString 6 19 3 14"},
        {"Disk(1,4)", [] { return G::DiskString(1, 4); }, "Disk A0", ""},
        {"Disk(5,7)", [] { return G::DiskString(5, 7); }, "Disk E3", ""},
        {"Disk(5,9)", [] { return G::DiskString(5, 9); }, "Disk E5", ""},
        {"Disk(5,10)", [] { return G::DiskString(5, 10); }, "Invalid Disk",
         "QW_RAIDXX_GLOBALS::DiskString 5 19 10 14"},
        {"Disk(7,4)", [] { return G::DiskString(7, 4); }, "Enclosure 0 Disk 0", ""},
        {"Disk(18,13)", [] { return G::DiskString(18, 13); }, "Enclosure 11 Disk 9", ""},
        {"Disk(6,4)", [] { return G::DiskString(6, 4); }, "Invalid Disk", "QW_RAIDXX_GLOBALS::DiskString 6 19 4 14"},
        {"Disk(7,14)", [] { return G::DiskString(7, 14); }, "Invalid Disk",
         "QW_RAIDXX_GLOBALS::DiskString 7 19 14 14"},
        {"Disk(7,-3)", [] { return G::DiskString(7, -3); }, "Invalid Disk",
         "QW_RAIDXX_GLOBALS::DiskString 7 19 -3 14"},
        {"Enclosure(6)", [] { return G::EnclosureString(6); }, "SCSI Cabinet", ""},
        {"Enclosure(7)", [] { return G::EnclosureString(7); }, "Enclosure 0", ""},
        {"Enclosure(18)", [] { return G::EnclosureString(18); }, "Enclosure 11", ""},
        {"Enclosure(5)", [] { return G::EnclosureString(5); }, "Invalid Enclosure",
         "QW_RAIDXX_GLOBALS::EnclosureString 5 19"},
        {"Enclosure(INT_MIN)", [] { return G::EnclosureString(INT_MIN); }, "Invalid Enclosure",
         "QW_RAIDXX_GLOBALS::EnclosureString -2147483648 19"},
    });
}

// GetDeviceString takes a device type, a prefix and a suffix, and hands the location to the
// accessor for that type. In these rows type 0 is a disk, 2 a fan, 3 a power supply, 4 an SP, 5
// and 10 battery names, 9 an LCC, and 8 gives the PCMCIA card text. Types 1, 12 and -1 are
// rejected with a trace that names the type.
TEST(DisplayStrings, DeviceNameDispatchesByType) {
    CheckCases({
        {"Device(0,7,7)", [] { return G::GetDeviceString(0, 7, 7); }, "Enclosure 0 Disk 3", ""},
        {"Device(2,6,2)", [] { return G::GetDeviceString(2, 6, 2); }, "FAN B", ""},
        {"Device(3,9,1)", [] { return G::GetDeviceString(3, 9, 1); }, "Enclosure 2 Power A", ""},
        {"Device(4,7,2)", [] { return G::GetDeviceString(4, 7, 2); }, "SP B", ""},
        {"Device(5,6,1)", [] { return G::GetDeviceString(5, 6, 1); }, "BBU", ""},
        {"Device(10,8,1)", [] { return G::GetDeviceString(10, 8, 1); }, "Enclosure 1 SPS A", ""},
        {"Device(8,0,0)", [] { return G::GetDeviceString(8, 0, 0); }, "PCMCIA Card", ""},
        {"Device(9,7,2)", [] { return G::GetDeviceString(9, 7, 2); }, "Enclosure 0 LCC B", ""},
        {"Device(1,7,1)", [] { return G::GetDeviceString(1, 7, 1); }, "Invalid Device",
         "QW_RAIDXX_GLOBALS::GetDeviceString() - Invalid device type 1"},
        {"Device(12,0,0)", [] { return G::GetDeviceString(12, 0, 0); }, "Invalid Device",
         "QW_RAIDXX_GLOBALS::GetDeviceString() - Invalid device type 12"},
        {"Device(-1,7,1)", [] { return G::GetDeviceString(-1, 7, 1); }, "Invalid Device",
         "QW_RAIDXX_GLOBALS::GetDeviceString() - Invalid device type -1"},
        // The unit's own accessor traces a bad location.
        {"Device(4,9,1)", [] { return G::GetDeviceString(4, 9, 1); }, "Invalid SP",
         "QW_RAIDXX_GLOBALS::SPString 9 19 1 14"},
    });
}

// Every location of every unit kind: how many are named, that the names are
// distinct, and that exactly the unnamed ones (out-of-range ones included) trace.
TEST(DisplayStrings, EveryLocationIsNamedOrTracedOnce) {
    struct Kind {
        const char* name;
        // Each accessor is taken as a plain function pointer, which works because they are static
        // members with the same (int, int) signature.
        const char* (*fn)(int, int);
        const char* invalid;
        size_t named;     // locations with a name
        size_t distinct;  // different names among them
    };
    // The counts follow from the location ranges. Fan has 3 SCSI-cabinet fans plus 12 enclosures ×
    // 2 = 24. Disk has 5 letter rows × 6 = 30 plus 12 enclosures × 10 = 120. SP names only (6,1),
    // (6,2), (7,1) and (7,2), which give two distinct texts.
    const Kind kinds[] = {
        {"Fan", &G::FanString, "Invalid FAN", 3 + 24, 3 + 24},
        {"Power", &G::PowerString, "Invalid Power Supply", 3 + 24, 3 + 24},
        {"Battery", &G::BatteryString, "Invalid Battery", 1 + 24, 1 + 24},
        {"LCC", &G::LCCString, "Invalid LCC", 24, 24},
        {"SP", &G::SPString, "Invalid SP", 4, 2},  // the SCSI cabinet and enclosure 0 name SPs alike
        {"Disk", &G::DiskString, "Invalid Disk", 30 + 120, 30 + 120},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::set<std::string> names;
        size_t invalid = 0;
        TraceCapture trace;
        // The sweep covers prefixes -1 to 19 and suffixes -1 to 14, one past each end of the
        // ranges, giving 21 × 16 = 336 calls per kind.
        for (int prefix = -1; prefix <= 19; ++prefix) {
            for (int suffix = -1; suffix <= 14; ++suffix) {
                std::string text = kind.fn(prefix, suffix);
                // A result equal to the kind's invalid text counts as rejected; every other text
                // is collected, and the set removes duplicates.
                if (text == kind.invalid) {
                    ++invalid;
                } else {
                    names.insert(text);
                }
            }
        }
        EXPECT_EQ(names.size(), kind.distinct);
        // For LCC this gives 336 - 24 = 312 rejected calls. Each of them must write exactly one
        // trace line, so the trace count must equal the rejected count.
        EXPECT_EQ(invalid, 21u * 16u - kind.named);
        EXPECT_EQ(trace.Count(), invalid);
    }
}

TEST(DisplayStrings, NamesAreStableConstants) {
    // Two calls with the same location must return the same pointer, so the names come from fixed
    // storage and are not built anew on each call.
    const char* first = G::DiskString(9, 5);
    EXPECT_EQ(first, G::DiskString(9, 5));
    EXPECT_STREQ(first, "Enclosure 2 Disk 1");
}

// Each invalid text also has its own no-argument accessor, which returns the same text that the
// location accessors return on rejection.
TEST(DisplayStrings, InvalidTextsHaveTheirOwnAccessors) {
    EXPECT_STREQ(G::InvalidDeviceString(), "Invalid Device");
    EXPECT_STREQ(G::InvalidFanString(), "Invalid FAN");
    EXPECT_STREQ(G::InvalidPowerString(), "Invalid Power Supply");
    EXPECT_STREQ(G::InvalidBatteryString(), "Invalid Battery");
    EXPECT_STREQ(G::InvalidDiskString(), "Invalid Disk");
    EXPECT_STREQ(G::InvalidSPString(), "Invalid SP");
    EXPECT_STREQ(G::InvalidLCCString(), "Invalid LCC");
    EXPECT_STREQ(G::InvalidEnclosureString(), "Invalid Enclosure");
    EXPECT_STREQ(G::PCMCIAString(), "PCMCIA Card");
    EXPECT_STREQ(G::LoopFailedOverString(), "Fibre loop has failed over or is illegally cabled");
}

// The prefix and suffix are also decoded on their own. Prefixes 1 to 5 become A to E, 6 the SCSI
// cabinet text, and 7 to 18 the numbers 0 to 11. Suffixes 1 to 3 become A to C and 4 to 13 become
// 0 to 9. Zero and out-of-range values give a single space, but only out-of-range ones trace, with
// the bound 19 or 14.
TEST(DisplayStrings, LocationParts) {
    CheckCases({
        {"Prefix(0)", [] { return G::GetPrefixAsString(0); }, " ", ""},
        {"Prefix(1)", [] { return G::GetPrefixAsString(1); }, "A", ""},
        {"Prefix(5)", [] { return G::GetPrefixAsString(5); }, "E", ""},
        {"Prefix(6)", [] { return G::GetPrefixAsString(6); }, "SCSI Cabinet", ""},
        {"Prefix(7)", [] { return G::GetPrefixAsString(7); }, "0", ""},
        {"Prefix(18)", [] { return G::GetPrefixAsString(18); }, "11", ""},
        {"Prefix(19)", [] { return G::GetPrefixAsString(19); }, " ", "QW_RAIDXX_GLOBALS::GetPrefixAsString 19 19"},
        {"Prefix(-1)", [] { return G::GetPrefixAsString(-1); }, " ", "QW_RAIDXX_GLOBALS::GetPrefixAsString -1 19"},
        {"Suffix(0)", [] { return G::GetSuffixAsString(0); }, " ", ""},
        {"Suffix(1)", [] { return G::GetSuffixAsString(1); }, "A", ""},
        {"Suffix(3)", [] { return G::GetSuffixAsString(3); }, "C", ""},
        {"Suffix(4)", [] { return G::GetSuffixAsString(4); }, "0", ""},
        {"Suffix(13)", [] { return G::GetSuffixAsString(13); }, "9", ""},
        {"Suffix(14)", [] { return G::GetSuffixAsString(14); }, " ", "QW_RAIDXX_GLOBALS::GetSuffixAsString 14 14"},
        {"Suffix(-5)", [] { return G::GetSuffixAsString(-5); }, " ", "QW_RAIDXX_GLOBALS::GetSuffixAsString -5 14"},
    });
}

// A column of the state and type tables: the texts of the values it names,
// in order from the first, and which neighbours fall outside.
struct Column {
    const char* name;
    // Accessor under test, given the code to name.
    const char* (*fn)(int);
    // The code that texts[0] names; texts[i] belongs to first + i.
    int first;
    std::vector<const char*> texts;
    const char* invalid;
    const char* traceTag;  // nullptr: the accessor never traces
    // Bound printed after the rejected value in the trace line; it is given per column and is not
    // always last + 1 (DiskState prints 15, Series 0).
    int traceBound;
};

TEST(DisplayStrings, StateAndTypeColumns) {
    // Each column names codes from first to first + texts.size() - 1. DeviceState names 1 to 7,
    // while DiskState, ConnectionState, RAIDType, MemoryBank and Series start at 0.
    const Column columns[] = {
        {"DeviceState", &G::DeviceStateString, 1,
         {"Empty", "Removed", "Present", "Faulted", "Charging", "Powering Up", "Formatting"}, "Invalid",
         "QW_RAIDXX_GLOBALS::DeviceStateString", 8},
        {"DiskState", &G::DiskStateString, 0,
         {"Empty", "Removed", "Faulted", "Powering Up", "Unbound", "Ready", "Rebuilding", "Enabled", "Binding",
          "Formatting", "Hot Spare Ready", "Equalizing", "Unsupported", "Unformatted"},
         "Invalid", "QW_RAIDXX_GLOBALS::DiskStateString", 15},
        {"CacheState", &G::GetCacheStateAsString, 1,
         {"Syncing", "Enabling", "Enabled", "Quiescing", "Frozen", "Dumping", "Disabling", "Disabled", "Invalid"},
         "Invalid", "QW_RAIDXX_GLOBALS::GetCacheStateAsString", 10},
        {"ConnectionState", &G::GetConnectionStateAsString, 0,
         {"Missing", "Present", "Degraded", "Bypassed", "Failed"}, "Invalid",
         "QW_RAIDXX_GLOBALS::GetConnectionStateAsString", 5},
        {"RAIDType", &G::GetRAIDTypeAsString, 0,
         {"Invalid", "RAID5", "Disk", "RAID1", "RAID0", "RAID3", "Hot Spare", "RAID1/0"}, "Invalid",
         "QW_RAIDXX_GLOBALS::GetRAIDTypeAsString", 8},
        {"MemoryBank", &G::GetMemoryBankAsString, 0,
         {"Invalid", "FCJuniper Front End Bank", "FCJuniper Back End Bank", "FCJuniper Control RAM Bank",
          "SCSI Bank", "PCMCIA Bank", "FCIronwood Bank"},
         "Invalid", "QW_RAIDXX_GLOBALS::GetMemoryBankAsString", 7},
        {"Series", &G::GetSeriesNumberString, 0,
         {"Not Applicable", "Ironwood/Juniper", "Kapok/Larch", "Alder", "Birch/Cedar", "Dogwood", "Ebony",
          "Hazel/Ilex"},
         "Not Applicable", "QW_RAIDXX_GLOBALS::GetSeriesNumberString", 0},
    };
    for (const Column& col : columns) {
        SCOPED_TRACE(col.name);
        // Every named code must return its text without tracing, including CacheState 9 and
        // RAIDType 0, whose names equal the invalid text.
        for (size_t i = 0; i < col.texts.size(); ++i) {
            TraceCapture trace;
            EXPECT_STREQ(col.fn(col.first + static_cast<int>(i)), col.texts[i]) << "value " << col.first + i;
            EXPECT_EQ(trace.Count(), 0u) << "value " << col.first + i;
        }
        // last is the highest named code, e.g. 1 + 7 - 1 = 7 for DeviceState.
        const int last = col.first + static_cast<int>(col.texts.size()) - 1;
        // Probes one below first, one above last, -1 and INT_MAX. Each must return the invalid
        // text and trace once with the column's tag, the value and the bound. When first is 0, -1
        // is probed twice.
        for (int value : {col.first - 1, last + 1, -1, INT_MAX}) {
            // 255 is a named RAID type (see SparseTypeValues), so it must not be probed as invalid
            // for that accessor.
            if (value == 255 && col.fn == &G::GetRAIDTypeAsString) continue;
            TraceCapture trace;
            EXPECT_STREQ(col.fn(value), col.invalid) << "value " << value;
            ASSERT_EQ(trace.Count(), 1u) << "value " << value;
            EXPECT_EQ(trace.Lines()[0], std::string(col.traceTag) + " " + std::to_string(value) + " " +
                                            std::to_string(col.traceBound));
        }
    }
}

// Codes outside the dense ranges. RAIDType names 255 but not 254 or 256. CacheState 9 returns the
// word Invalid without tracing. CabinetString maps pairs of codes onto shared names and traces
// nothing, even for 0, 8, 9, 33 or -1. GetCabinetTypeAsString formats any number, negative ones
// included, into a text with a trailing space.
TEST(DisplayStrings, SparseTypeValues) {
    CheckCases({
        {"RAIDType(255)", [] { return G::GetRAIDTypeAsString(255); }, "Unbound", ""},
        {"RAIDType(254)", [] { return G::GetRAIDTypeAsString(254); }, "Invalid",
         "QW_RAIDXX_GLOBALS::GetRAIDTypeAsString 254 8"},
        {"RAIDType(256)", [] { return G::GetRAIDTypeAsString(256); }, "Invalid",
         "QW_RAIDXX_GLOBALS::GetRAIDTypeAsString 256 8"},
        {"CacheState(9)", [] { return G::GetCacheStateAsString(9); }, "Invalid", ""},
        {"Cabinet(1)", [] { return G::CabinetString(1); }, "20 Slot Disk Array", ""},
        {"Cabinet(2)", [] { return G::CabinetString(2); }, "20 Slot Disk Array", ""},
        {"Cabinet(3)", [] { return G::CabinetString(3); }, "10 Slot Disk Array", ""},
        {"Cabinet(4)", [] { return G::CabinetString(4); }, "10 Slot Disk Array", ""},
        {"Cabinet(5)", [] { return G::CabinetString(5); }, "7 Slot Disk Array", ""},
        {"Cabinet(6)", [] { return G::CabinetString(6); }, "7 Slot Disk Array", ""},
        {"Cabinet(7)", [] { return G::CabinetString(7); }, "Pallix 10 Slot Disk Array", ""},
        {"Cabinet(10)", [] { return G::CabinetString(10); }, "30 Slot Disk Array", ""},
        {"Cabinet(11)", [] { return G::CabinetString(11); }, "30 Slot Disk Array", ""},
        {"Cabinet(32)", [] { return G::CabinetString(32); }, "Vessa's Skelm Disk Array", ""},
        {"Cabinet(0)", [] { return G::CabinetString(0); }, "Invalid Cabinet", ""},
        {"Cabinet(8)", [] { return G::CabinetString(8); }, "Invalid Cabinet", ""},
        {"Cabinet(9)", [] { return G::CabinetString(9); }, "Invalid Cabinet", ""},
        {"Cabinet(33)", [] { return G::CabinetString(33); }, "Invalid Cabinet", ""},
        {"Cabinet(-1)", [] { return G::CabinetString(-1); }, "Invalid Cabinet", ""},
        {"CabinetType(8)", [] { return G::GetCabinetTypeAsString(8); }, "Cabinet Type 8 ", ""},
        {"CabinetType(-2)", [] { return G::GetCabinetTypeAsString(-2); }, "Cabinet Type -2 ", ""},
    });
}

TEST(DisplayStrings, FixedReportTexts) {
    EXPECT_EQ(G::GetNotEnoughDisksString(), "Not enough disks for binding");
    EXPECT_EQ(G::GetNoDisksAvailableString(),
              "No disks available for binding or only vault and/or database disks available");
    // The separator is 80 dashes.
    EXPECT_EQ(G::GetSeparatorLine(), std::string(80, '-'));

    // OutputSubsystemName appends one line to the vector it is given and keeps the earlier
    // entries; an empty name is replaced by a fixed text.
    std::vector<std::string> lines{"earlier"};
    G::OutputSubsystemName("Array 7", lines);
    G::OutputSubsystemName("", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"earlier", "Subsystem Name: Array 7",
                                               "Subsystem Name: Subsystem has not been given a name"}));
}

TEST(DisplayStrings, LocalHost) {
    char buf[256] = {};
    // Passing sizeof buf - 1 leaves the zeroed last byte as a terminator, even if the name fills
    // the rest of the buffer.
    ASSERT_EQ(gethostname(buf, sizeof buf - 1), 0);
    const std::string name = G::GetLocalHostName();
    // An empty host name is expected to come back as a single space.
    EXPECT_EQ(name, buf[0] != '\0' ? std::string(buf) : std::string(" "));
    // The host ID is only checked for being non-empty.
    EXPECT_FALSE(G::GetLocalHostID().empty());

    const std::string address = G::GetLocalHostAddress();
    // A single space stands for no address; anything else must parse as dotted IPv4, which
    // inet_pton confirms by returning 1.
    if (address != " ") {
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
}

}  // namespace
