// The SP report commands against arrays built in memory: field layout, the
// SP each field reads, "N/A" for a missing SP, and the switch checks.
#include <gtest/gtest.h>

#include "cli/invocation.h"
#include "cli/sp_commands.h"
#include "cli_model.h"
#include "cli_test_util.h"
#include "manage/qw_multi_host_raidxx.h"

namespace {

using clitest::SpFigures;
using clitest::TestArray;

// Body runs a command's whole cycle on the given arrays and returns output.txt; ParseError only
// parses.
class SpReports : public clitest::InvocationTest {
protected:
    // Parses the arguments and writes the body for the arrays; the file's text.
    template <class C>
    std::string Body(const ArgList& arguments, std::vector<TestArray*> arrays) {
        C command(arguments);
        QW_DebugErrorMessage parsed = command.Parse();
        EXPECT_TRUE(parsed.IsOK()) << parsed.GetDescription();
        command.OpenOutputFile();
        SubsystemList list;
        // One subsystem per array, in the order given; the report writes one block per array in
        // that order.
        for (TestArray* a : arrays) list.push_back(&a->subsystem);
        command.Run(list);
        command.CloseOutputFile();
        return clitest::ReadFile("output.txt");
    }
    template <class C>
    std::string ParseError(const ArgList& arguments) {
        // The fixed word "OK" lets one EXPECT_EQ cover both success and each error text.
        C command(arguments);
        QW_DebugErrorMessage parsed = command.Parse();
        return parsed.IsOK() ? "OK" : parsed.GetDescription();
    }

};

// SP A and SP B, reached through SP A.
void TwoSps(TestArray& a, SpFigures fb = {}) {
    // Only five of fb's figures are overwritten; others the caller sets, such as mcode or
    // frontEndId, reach SP B unchanged, and SP A keeps every default.
    a.AddCabinet(0);
    SpFigures fa;
    a.AddSp(1, fa);
    fb.write = 48;
    fb.read = 24;
    fb.dirtyPages = 9;
    fb.totalPages = 600;
    fb.signature = 3000;
    a.AddSp(2, fb);
    a.Connect(1);
    a.Connect(2);
}

TEST_F(SpReports, SystemMemoryFieldsOfBothSps) {
    TestArray a;
    TwoSps(a);
    uint32_t userA = a.sps[0]->GetUserMemory(), userB = a.sps[1]->GetUserMemory();
    // Each total is write + read + Fast RAID-3 + 8 + 4 + 12: SP A's defaults give 64 + 32 + 16 + 8
    // + 4 + 12 = 136, and SP B's write 48 and read 24 give 112.
    uint32_t totalA = 64 + 32 + 16 + 8 + 4 + 12, totalB = 48 + 24 + 16 + 8 + 4 + 12;
    std::string expected = "\n";
    // Each field prints SP A's line, then SP B's; the system buffer is the total less the user
    // memory the SP object computes.
    expected += "System Buffer(spA): \t" + std::to_string(totalA - userA) + "\n";
    expected += "System Buffer(spB): \t" + std::to_string(totalB - userB) + "\n";
    expected += "Write Cache(spA):   \t64\n";
    expected += "Write Cache(spB):   \t48\n";
    expected += "Read Cache(spA):    \t32\n";
    expected += "Read Cache(spB):    \t24\n";
    expected += "Fast RAID-3(spA):   \t16\n";
    expected += "Fast RAID-3(spB):   \t16\n";
    // Available is user memory less write cache, read cache, Fast RAID-3 and a further 8.
    expected += "Available(spA):     \t" + std::to_string(userA - 64 - 32 - 16 - 8) + "\n";
    expected += "Available(spB):     \t" + std::to_string(userB - 48 - 24 - 16 - 8) + "\n";
    expected += "Total Memory(spA):  \t" + std::to_string(totalA) + "\n";
    expected += "Total Memory(spB):  \t" + std::to_string(totalB) + "\n";
    expected += "\n";  // the empty line that ends the report
    EXPECT_EQ(Body<SystemMemory>({}, {&a}), expected);
}

// Each switch prints one line per use, in order, and each array gets a block opened by an empty
// line; a lacks SP B and b lacks SP A, so those fields show N/A, and b's SP B shows the default
// write cache of 64.
TEST_F(SpReports, RepeatedSwitchPrintsTwiceAndMissingSpIsNotAvailable) {
    TestArray a;
    a.AddCabinet(0);
    a.AddSp(1);
    a.Connect(1);
    TestArray b;  // a second array, SP B only
    b.AddCabinet(0);
    b.AddSp(2);
    b.Connect(2);
    EXPECT_EQ(Body<SystemMemory>({"-atot", "-atot", "-bwrt"}, {&a, &b}),
              "\nTotal Memory(spA):  \t136\nTotal Memory(spA):  \t136\nWrite Cache(spB):   \tN/A\n"
              "\nTotal Memory(spA):  \tN/A\nTotal Memory(spA):  \tN/A\nWrite Cache(spB):   \t64\n\n");
}

// SP B is connected first, and the report reads its figures: mcode[0] = 8 shows as firmware
// 8.03.12 and statisticsLogging 0 as Disabled, while fields such as Package Type print N/A.
TEST_F(SpReports, SystemConfigReadsTheReportingSp) {
    TestArray a;
    SpFigures fb;
    fb.mcode[0] = 8;
    fb.statisticsLogging = 0;
    fb.maxRequests = 77;
    fb.reads = 1;
    fb.writes = 2;
    fb.time = platform::Time::FromUnix(911400917 + 86400 + 3600 * 3);  // Thursday 17:55:17
    a.AddCabinet(0);
    a.AddSp(1);
    a.AddSp(2, fb);
    a.Connect(2);  // reached through SP B
    a.Connect(1);
    EXPECT_EQ(Body<SystemConfig>({}, {&a}),
              "\n"
              "Current Date:       \t11/19/1998 Thursday\n"
              "TRELK Revision:     \t8.03.12\n"
              "Prom Code Rev:      \t2.10.05\n"
              "Statistics Logging: \tDisabled\n"
              "Package Type:       \tN/A\n"
              "Max. Requests:      \t77\n"
              "Total Reads:        \t1\n"
              "Total Writes:       \t2\n"
              "Queue Full Status:  \tN/A\n"
              "Recovered Errors:   \tN/A\n"
              "Target Negotiate:   \tN/A\n"
              "Mode Page 8:        \tN/A\n"
              "SP Time:            \t17:55:17\n"
              "\n");
}

// With only SP B modelled, the report falls back to it though the connection goes through SP A:
// mcode[0] = 9 gives 9.03.12, and the default logging shows Enabled.
TEST_F(SpReports, ReportingSpIsSpBWhenSpAIsMissing) {
    TestArray a;
    SpFigures fb;
    fb.mcode[0] = 9;
    a.AddCabinet(0);
    a.AddSp(2, fb);
    a.Connect(1);  // reached through SP A, which the model lacks
    EXPECT_EQ(Body<SystemConfig>({"-frev", "-stat"}, {&a}),
              "\nTRELK Revision:     \t9.03.12\nStatistics Logging: \tEnabled\n\n");
    TestArray none;  // no SP at all: every field N/A
    none.AddCabinet(0);
    none.Connect(1);
    // One switch can print several fields: -iocmp gives both Total Reads and Total Writes.
    EXPECT_EQ(Body<SystemConfig>({"-iocmp", "-spti"}, {&none}),
              "\nTotal Reads:        \tN/A\nTotal Writes:       \tN/A\nSP Time:            \tN/A\n\n");
}

// Cache-state texts come from the SP objects; dirty pages are SP A's default 7 and TwoSps' 9, and
// -und, which is in the default set, prints only an empty line.
TEST_F(SpReports, SystemCacheFields) {
    TestArray a;
    TwoSps(a);
    EXPECT_EQ(Body<SystemCache>({}, {&a}),
              "\n"
              "Write Cache:            \t" + a.sps[0]->GetWriteCacheStateAsString(0) + "\n" +
              "SPA Read Cache:         \t" + a.sps[0]->GetReadCacheStateAsString(0) + "\n" +
              "SPB Read Cache:         \t" + a.sps[1]->GetReadCacheStateAsString(0) + "\n" +
              "Mirrored Write Cache:   \tEnabled\n"
              "Cache Page Size:        \t8\n"
              "SPA Dirty Pages:        \t7\n"
              "SPB Dirty Pages:        \t9\n"
              "\n"  // -und: an empty line
              "\n");
}

TEST_F(SpReports, SystemCacheWithOnlySpA) {
    TestArray a;
    a.AddCabinet(0);
    a.AddSp(1);
    a.Connect(1);
    // -rd prints both SPs' read cache lines, SP B's as N/A, and -spbd prints SP B's dirty pages;
    // the three closing newlines end that line, form -und's empty line and end the report.
    EXPECT_EQ(Body<SystemCache>({"-rd", "-spbd", "-und"}, {&a}),
              "\nSPA Read Cache:         \t" + a.sps[0]->GetReadCacheStateAsString(0) +
                  "\nSPB Read Cache:         \tN/A\nSPB Dirty Pages:        \tN/A\n\n\n");
}

TEST_F(SpReports, SpCacheStatFieldsAndSilentWatermarks) {
    TestArray a;
    TwoSps(a);
    // Memory pages are SP A's default 500 and TwoSps' 600; the other figures come from what TwoSps
    // leaves unchanged, and the watermark switches print only empty lines.
    EXPECT_EQ(Body<SpCacheStat>({}, {&a}),
              "\n"
              "SP A Memory Pages:               \t500\n"
              "SP B Memory Pages:               \t600\n"
              "Unassigned Memory Pages:         \t3\n"
              "SP A Dirty Pages:                \t7\n"
              "SP B Dirty Pages:                \t9\n"
              "Avg. Read Hit Percentage:        \t90\n"
              "Avg. Write Hit Percentage:       \t80\n"
              "\n"   // -himk
              "\n"   // -lowmk
              "\n");
    // Selecting only the watermarks still writes the opening empty line, one empty line for each
    // and the closing one: four newlines.
    EXPECT_EQ(Body<SpCacheStat>({"-himk", "-lowmk"}, {&a}), "\n\n\n\n");
}

TEST_F(SpReports, NonSpSubsystemsAreSkipped) {
    TestArray a;
    TwoSps(a);
    clitest::TestPlainSubsystem plain;
    // Run is called directly so the list can begin with a subsystem that is not an SP array, which
    // adds nothing to the output, not even an empty line.
    SystemMemory command({"-atot"});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    command.Run({&plain, &a.subsystem});
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "\nTotal Memory(spA):  \t136\n\n");
}

// Switches match exactly, case included, so -ti and -ATOT fail; the error names the first bad
// switch, as -x after two valid sp switches shows.
TEST_F(SpReports, SwitchChecks) {
    EXPECT_EQ(ParseError<SystemConfig>({"-ti"}), "Invalid Switch: -ti");
    EXPECT_EQ(ParseError<SystemConfig>({"-dt", "-spti"}), "OK");
    EXPECT_EQ(ParseError<SystemCache>({"-und"}), "OK");
    EXPECT_EQ(ParseError<SpCacheStat>({"-himk", "-lowmk"}), "OK");
    EXPECT_EQ(ParseError<SystemMemory>({"-ATOT"}), "Invalid Switch: -ATOT");
    EXPECT_EQ(ParseError<Sp>({"-type", "-mem", "-x"}), "Invalid Switch: -x");
}

// With no subsystem on host1, Sp writes its title and host line before failing with "Unknown
// Subystem"; the host line carries the device name only when one is set.
TEST_F(SpReports, SpOnAHostWithoutArraysFailsLikeTheOtherReports) {
    ASSERT_TRUE(GetCliManager().GetSubsystemsOnHost("host1").empty());
    for (const char* device : {"", "dev0"}) {
        GetCliInvocation().deviceName = device;
        const std::string hostLine = device[0] ? "host1 dev0  \n" : "host1  \n";
        {
            // The braces end the command's lifetime before output.txt is read, since no
            // CloseOutputFile call follows Execute here.
            Sp command({});
            ASSERT_TRUE(command.Parse().IsOK());
            EXPECT_STREQ(command.Execute().GetDescription(), "Unknown Subystem");
        }
        EXPECT_EQ(clitest::ReadFile("output.txt"),
                  "\nStorage Processor Information\n============================\n\n" + hostLine);
    }
    SystemMemory other({});
    ASSERT_TRUE(other.Parse().IsOK());
    GetCliInvocation().deviceName = "";
    EXPECT_STREQ(other.Execute().GetDescription(), "Unknown Subystem");
}

// Class id 0x40 gives the thirty-slot text; SP B's mcode[0] = 0 makes both its revisions N/A, and
// its SCSI Id is its frontEndId of 6, against SP A's default of 5.
TEST_F(SpReports, SpBlocksPerSp) {
    TestArray a(0x40);
    SpFigures fb;
    fb.mcode[0] = 0;  // revision unknown
    fb.frontEndId = 6;
    TwoSps(a, fb);
    Sp command({"-type", "-rev", "-ser", "-id", "-sig", "-psig"});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    // WriteBody alone heads each SP's block with its name between empty lines and adds no closing
    // empty line.
    command.WriteBody({&a.subsystem});
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"),
              "\nSPA\n\n"
              "Type:             \tThirty Slot Storage Processor Disk Array\n"
              "Rev: Firmware     \t7.03.12\n"
              "Rev: Prom         \t2.10.05\n"
              "Serial Number:    \tN/A\n"
              "SCSI Id:          \t5\n"
              "Signature:        \t1000\n"
              "Peer Signature:   \t2000\n"
              "\nSPB\n\n"
              "Type:             \tThirty Slot Storage Processor Disk Array\n"
              "Rev: Firmware     \tN/A\n"
              "Rev: Prom         \tN/A\n"
              "Serial Number:    \tN/A\n"
              "SCSI Id:          \t6\n"
              "Signature:        \t3000\n"
              "Peer Signature:   \t2000\n");
}

TEST_F(SpReports, SpMemoryAndTypeTexts) {
    // Each class id has its own type text; an id outside the table, 0x1c here, shows as
    // UnSupported.
    struct Case {
        uint16_t classId;
        const char* type;
    } cases[] = {{0x0f, "DPE Storage Processor Disk Array"},         {0x38, "Seven Slot Storage Processor Disk Array"},
                 {0x3c, "Ten Slot Storage Processor Disk Array"},    {0x3e, "Twenty Slot Storage Processor Disk Array"},
                 {0x40, "Thirty Slot Storage Processor Disk Array"}, {0x1c, "UnSupported Storage Processor Disk Array"}};
    for (const Case& c : cases) {
        TestArray a(c.classId);
        a.AddCabinet(0);
        a.AddSp(1);
        a.Connect(1);
        Sp command({"-type"});
        ASSERT_TRUE(command.Parse().IsOK());
        command.OpenOutputFile();
        command.WriteBody({&a.subsystem});
        command.CloseOutputFile();
        EXPECT_EQ(clitest::ReadFile("output.txt"), std::string("\nSPA\n\nType:             \t") + c.type + "\n");
    }
    TestArray a;
    a.AddCabinet(0);
    QW_SPDevice* sp = a.AddSp(1);
    a.Connect(1);
    uint32_t total = 136, user = sp->GetUserMemory();
    Sp command({"-mem"});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    command.WriteBody({&a.subsystem});
    command.CloseOutputFile();
    // Free memory is the total less read, write and RAID-3 memory, the system part (total less
    // user) and 8, which is the same figure SystemMemory prints as Available.
    EXPECT_EQ(clitest::ReadFile("output.txt"),
              "\nSPA\n\n"
              "Mem: Total Memory \t136\n"
              "Mem: User Memory  \t" + std::to_string(user) + "\n" +
              "Mem: Read Cache   \t32\n"
              "Mem: Write Cache  \t64\n"
              "Mem: Raid3 Memory \t16\n"
              "Mem: Free Memory  \t" + std::to_string(total - 32 - 64 - 16 - (total - user) - 8) + "\n");
}

// A faulted SP shows "SP is faulted" in place of its SCSI id; a present SP without a connection
// shows N/A.
TEST_F(SpReports, ScsiIdOfFaultedAndUnreachableSps) {
    TestArray a;
    a.AddCabinet(0);
    SpFigures faulted;
    faulted.state = QW_Device::kStateFaulted;
    a.AddSp(1, faulted);
    a.AddSp(2);
    a.Connect(1);  // no connection goes to SP B
    Sp command({"-id"});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    command.WriteBody({&a.subsystem});
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"),
              "\nSPA\n\nSCSI Id:          \tSP is faulted\n\nSPB\n\nSCSI Id:          \tN/A\n");

    // Here CheckSPConnection returns 0 only for SP B once it is connected; the faulted SP A gives
    // present 0, the unconnected SP B present 1, and an array without SPs returns 1.
    int present = -1;
    EXPECT_EQ(Sp::CheckSPConnection(1, present, a.subsystem), 1);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(Sp::CheckSPConnection(2, present, a.subsystem), 1);
    EXPECT_EQ(present, 1);
    a.Connect(2);
    EXPECT_EQ(Sp::CheckSPConnection(2, present, a.subsystem), 0);
    TestArray empty;
    EXPECT_EQ(Sp::CheckSPConnection(1, present, empty.subsystem), 1);
    EXPECT_EQ(present, 1);
}

}  // namespace
