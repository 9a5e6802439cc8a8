// The disk report commands: the leading disk name, the switch checks, the
// per-disk layout, the count of disks and the LUN lookups.
#include <gtest/gtest.h>

#include "cli/disk_commands.h"
#include "cli/invocation.h"
#include "cli_model.h"
#include "cli_test_util.h"
#include "foundation/qw_raidxx_globals.h"

namespace {

using clitest::TestArray;

// Tests the two disk report commands, Disks and Diskstat, from parsing to the text they write.
// ParseTable checks how a leading disk name and the switches are split, which defaults apply and
// which origin a refusal names. The other tests build in-memory arrays with TestArray or DiskArray
// and run a command through Body. Body parses, opens the output file, runs against the given
// subsystems, closes the file and returns output.txt, so each test compares a whole report.
// Expected values are read from the same disk and LUN objects the command reports on, so only
// labels, order and formatting are fixed in the test.
class DiskReports : public clitest::InvocationTest {
protected:
    // Runs one command the way the CLI does: parse, open, run, close, then read. A failed parse is
    // only recorded, and the run goes on, so a bad row shows both the parse description and the
    // body that followed. The file is read only after CloseOutputFile.
    template <class C>
    std::string Body(const ArgList& arguments, std::vector<QW_Subsystem*> list) {
        C command(arguments);
        QW_DebugErrorMessage parsed = command.Parse();
        EXPECT_TRUE(parsed.IsOK()) << parsed.GetDescription();
        command.OpenOutputFile();
        command.Run(list);
        command.CloseOutputFile();
        return clitest::ReadFile("output.txt");
    }

};

// Each row builds a fresh command and calls Parse once. On OK rows the remaining argument list is
// compared, which shows that a leading disk name is removed and that an empty switch list is
// replaced by the command's defaults. With no name, Disks' defaults start with -total; with a name
// they do not. Duplicate switches such as "-rds -rds" are kept as given. The rows accept names a0,
// a5, e4, 0_1 and 11_9, and refuse a6, f0, A0 and 12_0.
TEST_F(DiskReports, ParseTable) {
    // origin is compared only on refused rows, and after is compared only on OK rows.
    struct Case {
        bool diskstat;
        ArgList arguments;
        const char* result;  // "OK" or the description
        const char* origin;
        ArgList after;       // when OK
    } cases[] = {
        {false, {}, "OK", "", {"-total", "-loc", "-cap", "-ven", "-mmn", "-msn", "-rev", "-cpn", "-csn", "-err",
                                "-rem", "-io", "-st", "-dun", "-dut"}},
        {false, {"a0"}, "OK", "", {"-loc", "-cap", "-ven", "-mmn", "-msn", "-rev", "-cpn", "-csn", "-err", "-rem",
                                   "-io", "-st", "-dun", "-dut"}},
        {false, {"0_1", "-total", "-cap"}, "OK", "", {"-total", "-cap"}},
        {false, {"a5", "-loc"}, "OK", "", {"-loc"}},
        {false, {"a6"}, "Invalid Switch: a6", "Disks::Parse", {}},
        {false, {"f0"}, "Invalid Switch: f0", "Disks::Parse", {}},
        {false, {"A0", "-cap"}, "Invalid Switch: A0", "Disks::Parse", {}},
        {false, {"-x0"}, "Invalid Switch: -x0", "Disks::Parse", {}},
        {false, {"a0", "-cap", "-Cap"}, "Invalid Switch: -Cap", "Disks::Parse", {}},
        {true, {}, "OK", "", {"-ti", "-rds", "-wrts", "-bytrd", "-bytwrt", "-bndcrs"}},
        {true, {"e4"}, "OK", "", {"-ti", "-rds", "-wrts", "-bytrd", "-bytwrt", "-bndcrs"}},
        {true, {"11_9", "-rds", "-rds"}, "OK", "", {"-rds", "-rds"}},
        {true, {"12_0", "-rds"}, "Invalid Switch: 12_0", "Diskstat::Parse", {}},
        {true, {"-rds", "-total"}, "Invalid Switch: -total", "Command::Parse", {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Command> command;
        if (c.diskstat)
            command = std::make_unique<Diskstat>(c.arguments);
        else
            command = std::make_unique<Disks>(c.arguments);
        QW_DebugErrorMessage result = command->Parse();
        // Rows have no other label, so the expected result text marks which row failed.
        SCOPED_TRACE(c.result);
        // Any result other than the literal "OK" is taken as the expected error description.
        if (std::string(c.result) == "OK") {
            ASSERT_TRUE(result.IsOK()) << result.GetDescription();
            EXPECT_EQ(command->GetArguments(), c.after);
        } else {
            EXPECT_STREQ(result.GetDescription(), c.result);
            // Disk name refusals come from the command's own Parse, while Diskstat's refusal of
            // -total comes from Command::Parse.
            EXPECT_STREQ(result.GetErrorOrigination(), c.origin);
        }
    }
}

// A 30-slot array: an empty slot, a disk of LUN 3 (RAID 5), a disk whose LUN
// the subsystem does not hold.
struct DiskArray : TestArray {
    // Only LUN 3 is added, so the disk listing LUN 9 points at a LUN the subsystem does not hold.
    // This is what makes its unit type print as unknown.
    DiskArray() : TestArray(0x40) {
        AddCabinet(0);
        empty = AddDisk(1, 4, QW_DiskState::kEmpty);
        bound = AddDisk(1, 5, QW_DiskState::kEnabled, {3}, 2);
        stray = AddDisk(1, 6, QW_DiskState::kEnabled, {9}, 3);
        AddLun(3, QW_LUNState::kRaid5);
        Connect(1);
    }
    // The three disks are kept so tests can read expected values from the same objects the command
    // reports.
    QW_DiskDevice* empty;
    QW_DiskDevice* bound;
    QW_DiskDevice* stray;
};

// With a name, only that disk is written, one line per field, and each line is prefixed by the
// device name and a space. The first expected block follows the order the switches were given, and
// so does the second (-dut before -dun). -err expands to four error counters.
TEST_F(DiskReports, DisksLayout) {
    DiskArray a;
    const std::string name = a.bound->GetDeviceName() + " ";
    std::string serial = a.bound->GetSerialNumber();
    std::string expected = "\n" + name + "Capacity:               \t" + std::to_string(a.bound->GetCapacity()) + " MB\n";
    // The serial number is cut to its first eight characters.
    expected += name + "Mfr. Serial Number:     \t" + serial.substr(0, 8) + "\n";
    expected += name + "Hard Read Errors:       \t" + std::to_string(a.bound->GetHardReadErrors()) + "\n";
    expected += name + "Hard Write Errors:      \t" + std::to_string(a.bound->GetHardWriteErrors()) + "\n";
    expected += name + "Soft Read Errors:       \t" + std::to_string(a.bound->GetSoftReadErrors()) + "\n";
    expected += name + "Soft Write Errors:      \t" + std::to_string(a.bound->GetSoftWriteErrors()) + "\n";
    // The unit number comes from the disk's LUN list, so the bound disk shows 3.
    expected += name + "Unit Number:            \t3\n";
    expected += name + "Unit Type:              \t" + QW_RAIDXX_GLOBALS::GetRAIDTypeAsString(QW_LUNState::kRaid5) + "\n";
    expected += name + "Array Part Number:   \tN/A\n";
    expected += "\n";
    // "a1" selects the bound disk, as the expected lines built from a.bound show.
    EXPECT_EQ(Body<Disks>({"a1", "-cap", "-msn", "-err", "-dun", "-dut", "-cpn"}, {&a.subsystem}), expected);
    // Every disk, empty slots included, without a name.
    std::string all = Body<Disks>({"-dut", "-dun"}, {&a.subsystem});
    // Every slot is written in turn. The empty slot gets only its name and state. The stray disk
    // still shows its own LUN number 9, but "Unknown " with a trailing space as its type because
    // LUN 9 is missing.
    EXPECT_EQ(all, "\n" + a.empty->GetDeviceName() + " " + a.empty->GetStateAsString() + "\n" + "\n" + name +
                       "Unit Type:              \t" + QW_RAIDXX_GLOBALS::GetRAIDTypeAsString(QW_LUNState::kRaid5) +
                       "\n" + name + "Unit Number:            \t3\n" + "\n" + a.stray->GetDeviceName() +
                       " Unit Type:              \tUnknown \n" + a.stray->GetDeviceName() +
                       " Unit Number:            \t9\n\n");
}

// The total is 2, the bound and stray disks, with the empty slot left out. It stays 2 when the
// name selects a single disk.
TEST_F(DiskReports, TotalCountsNonEmptyDisksBeforeTheNameFilter) {
    DiskArray a;
    // A disk name and -total: the name-only line for that disk, the count of all.
    EXPECT_EQ(Body<Disks>({"a1", "-total"}, {&a.subsystem}),
              "\n" + a.bound->GetDeviceName() + " \nTotal Number of Disks:  \t2\n\n");
    // No arguments: every field of each non-empty disk and the count at the end.
    std::string all = Body<Disks>({}, {&a.subsystem});
    // 28 is the length of "Total Number of Disks:  \t2\n\n": 22 characters of label, two spaces, a
    // tab, the digit and two line ends.
    EXPECT_EQ(all.substr(all.size() - 28), "Total Number of Disks:  \t2\n\n");
    // In the default report each disk starts with a line holding only its name, followed by its
    // Location line.
    EXPECT_NE(all.find("\n" + a.bound->GetDeviceName() + " \n" + a.bound->GetDeviceName() + " Location:"),
              std::string::npos);
    // A name alone: no count.
    EXPECT_EQ(Body<Disks>({"a2"}, {&a.subsystem}).find("Total Number"), std::string::npos);
    // A name that matches no disk: the body holds only the closing line end.
    EXPECT_EQ(Body<Disks>({"e4", "-cap"}, {&a.subsystem}), "\n");
}

// Both Disks and Diskstat accept a5 and reach the disk added at position 9, the sixth one under
// enclosure letter a.
TEST_F(DiskReports, SixthSlotOfAnEnclosure) {
    // A 30-slot array has slots 0 to 5 under each enclosure letter.
    TestArray a(0x40);
    // Only two disks are added, so any other name matches nothing.
    a.AddCabinet(0);
    a.AddDisk(1, 8, QW_DiskState::kEnabled);
    QW_DiskDevice* sixth = a.AddDisk(1, 9, QW_DiskState::kEnabled);
    EXPECT_EQ(Body<Disks>({"a5", "-loc"}, {&a.subsystem}),
              "\n" + sixth->GetDeviceName() + " Location:               \t" + sixth->GetDeviceName() + "\n\n");
    EXPECT_EQ(Body<Diskstat>({"a5", "-rds"}, {&a.subsystem}),
              "\n" + sixth->GetDeviceName() + " Read Requests:                  \t" +
                  std::to_string(sixth->GetReadRequests()) + "\n\n");
    // A slot the array does not have is reported like any disk it does not hold.
    EXPECT_EQ(Body<Disks>({"e5", "-loc"}, {&a.subsystem}), "\n");
}

// All four product strings are empty, and the disk lists no LUN. Each product field and both unit
// fields print "Unknown " with a trailing space.
TEST_F(DiskReports, UnknownTextsForEmptyProductData) {
    TestArray a;
    a.AddCabinet(0);
    QW_DiskDevice* disk = a.AddDisk(1, 4, QW_DiskState::kEnabled);
    // The constructor arguments are passed positionally. Only the four empty strings matter for
    // this test.
    QW_DiskState blank(1, 4, "", "", "", "", 0, QW_DiskState::kEnabled, 0, 0, 1, 0, 0);
    // UpdateDiskDevice replaces the disk's product data, so the report reads the blank values.
    disk->UpdateDiskDevice(blank);
    std::string name = disk->GetDeviceName() + " ";
    EXPECT_EQ(Body<Disks>({"a0", "-ven", "-mmn", "-msn", "-rev", "-dun", "-dut"}, {&a.subsystem}),
              "\n" + name + "Manufacturer:           \tUnknown \n" + name + "Mfr. Model Number:      \tUnknown \n" +
                  name + "Mfr. Serial Number:     \tUnknown \n" + name + "Disk Firmware Revision: \tUnknown \n" +
                  name + "Unit Number:            \tUnknown \n" + name + "Unit Type:              \tUnknown \n\n");
}

// Each text field keeps only what comes before its first zero byte. A field that is all zeros
// counts as empty and prints "Unknown ".
TEST_F(DiskReports, ProductTextsEndAtTheirFirstZeroByte) {
    using namespace std::string_literals;
    TestArray a;
    a.AddCabinet(0);
    // The s suffix builds std::string values that keep their embedded zero bytes. A plain char
    // literal would stop at the first one.
    QW_DiskDevice* disk = a.AddDisk(1, 4, QW_DiskState::kEnabled);
    // Fixed-width fields as the array fills them: text, then zero bytes.
    QW_DiskState padded(1, 4, "1234567890\0\0"s, "KELVORA\0"s, "KD9\0\0\0\0\0\0\0\0\0\0\0\0\0"s,
                        "\0\0\0\0"s, 0, QW_DiskState::kEnabled, 0, 0, 1, 0, 0);
    disk->UpdateDiskDevice(padded);
    std::string name = disk->GetDeviceName() + " ";
    // The ten-digit serial is cut to eight characters ("12345678"), while the vendor and model
    // keep their full text before the padding.
    EXPECT_EQ(Body<Disks>({"a0", "-ven", "-mmn", "-msn", "-rev"}, {&a.subsystem}),
              "\n" + name + "Manufacturer:           \tKELVORA\n" + name + "Mfr. Model Number:      \tKD9\n" + name +
                  "Mfr. Serial Number:     \t12345678\n" + name + "Disk Firmware Revision: \tUnknown \n\n");
    // A serial shorter than eight characters is printed whole.
    QW_DiskState shortSerial(1, 4, "12\0\0\0\0\0\0\0\0"s, "", "", "", 0, QW_DiskState::kEnabled, 0, 0, 1, 0, 0);
    disk->UpdateDiskDevice(shortSerial);
    EXPECT_EQ(Body<Disks>({"a0", "-msn"}, {&a.subsystem}), "\n" + name + "Mfr. Serial Number:     \t12\n\n");
}

// With a name and no switches, Diskstat writes all six of its fields for the bound disk. Service
// time is in ms. Stripe boundary crossings are read from LUN 3, not from the disk.
TEST_F(DiskReports, DiskstatLayoutAndUnsupportedSubsystem) {
    DiskArray a;
    QW_DiskDevice* d = a.bound;
    std::string name = d->GetDeviceName() + " ";
    // The disk belongs to LUN 3, so the crossing count comes from that LUN object.
    QW_LUN* lun = a.subsystem.GetLUNByNumber(3);
    EXPECT_EQ(Body<Diskstat>({"a1"}, {&a.subsystem}),
              "\n" + name + "Avg. Disk Request Service Time: \t" + std::to_string(d->GetAverageServiceTime()) +
                  " ms\n" + name + "Read Requests:                  \t" + std::to_string(d->GetReadRequests()) +
                  "\n" + name + "Write Requests:                 \t" + std::to_string(d->GetWriteRequests()) +
                  "\n" + name + "Blocks Read:                    \t" + std::to_string(d->GetBlocksRead()) + "\n" +
                  name + "Blocks Written:                 \t" + std::to_string(d->GetBlocksWritten()) + "\n" +
                  name + "Stripe Boundary Crossings:      \t" + std::to_string(lun->GetStripeBoundaryCrossings()) +
                  "\n\n");

    // A plain subsystem holding a copy of the same disk. For this kind of subsystem the crossing
    // field prints "Unknown ".
    clitest::TestPlainSubsystem plain;
    clitest::TestCabinet cabinet(1);
    // The copy has the same device name, so the name prefix built from d still matches.
    QW_DiskDevice disk(*d);
    cabinet.AddDevice(&disk);
    plain.AddCabinet(&cabinet);
    EXPECT_EQ(Body<Diskstat>({"-bndcrs"}, {&plain}),
              "\n" + name + "Stripe Boundary Crossings:      \tUnknown \n\n");
    // The cabinet and disk were added by address as locals. They are detached from the subsystem
    // and cabinet before the locals end.
    plain.RemoveAllCabinets();
    cabinet.ClearDevices();
}

}  // namespace
