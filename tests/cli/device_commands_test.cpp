// The devices, chassis, bbu and fault commands on arrays built in memory.
#include <gtest/gtest.h>

#include "cli/device_commands.h"
#include "cli/fault_command.h"
#include "cli/invocation.h"
#include "cli_model.h"
#include "cli_test_util.h"

namespace {

using clitest::SpFigures;
using clitest::TestArray;

using DeviceReports = clitest::InvocationTest;

// One block is printed per enclosure that holds an SP with a nonzero model. The second cabinet has
// no SP and the third only a model-0 SP, so only the first and fourth appear; in the fourth, the
// model-0 SP comes first and 4500 is used. The serial is cut to eleven characters, and rackmount 1
// prints Rackmount while 0 prints Deskside.
TEST_F(DeviceReports, ChassisOfEachEnclosureWithAnSp) {
    TestArray a;
    a.AddCabinet(0, 1, "ABCDEFGHIJKLMN");  // serial longer than the field
    // AddSp puts each SP into the most recently added cabinet.
    a.AddSp(1);
    a.AddCabinet(1, 0, "DAE1");  // no SP: skipped
    a.AddCabinet(2, 0, "DS2");
    SpFigures zero;
    zero.model = 0;
    a.AddSp(2, zero);  // model 0 only: skipped
    a.AddCabinet(3, 0, "DS3");
    a.AddSp(2, zero);
    SpFigures other;
    other.model = 4500;
    a.AddSp(1, other);  // the first SP with a model number counts
    Chassis command({});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    command.Run({&a.subsystem});
    // The file is closed before reading, so the report is on disk.
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"),
              "\nChassis Type:      \tRackmount\nChassis Model:     \t7620\nChassis Serial No: \tABCDEFGHIJK\n"
              "\nChassis Type:      \tDeskside\nChassis Model:     \t4500\nChassis Serial No: \tDS3\n"
              "\n");
    Chassis refused({"-model"});
    EXPECT_STREQ(refused.Parse().GetDescription(), "Invalid Switch: -model");
}

// With -ser alone only the serial line is printed. Bytes after the first zero are dropped even
// when they are not zero.
TEST_F(DeviceReports, ChassisSerialEndsAtItsFirstZeroByte) {
    using namespace std::string_literals;
    struct Case {
        std::string field;
        const char* printed;
    } cases[] = {
        {"SN0001\0\0\0\0\0\0"s, "SN0001"},       // padding of the 12-byte field
        {"ABCDEFGHIJK\0"s, "ABCDEFGHIJK"},
        {"ABCDEFGHIJ\0XY"s, "ABCDEFGHIJ"},      // nothing after the zero byte
        {"\0\0\0\0\0\0\0\0\0\0\0\0"s, ""},
    };
    for (const Case& c : cases) {
        TestArray a;
        a.AddCabinet(0, 1, c.field);
        a.AddSp(1);
        Chassis command({"-ser"});
        ASSERT_TRUE(command.Parse().IsOK());
        command.OpenOutputFile();
        command.Run({&a.subsystem});
        command.CloseOutputFile();
        EXPECT_EQ(clitest::ReadFile("output.txt"), "\nChassis Serial No: \t" + std::string(c.printed) + "\n\n");
    }
}

// Only the first battery found across all subsystems is reported. The fan in a is passed over, and
// a's battery (4, 3, 5) prints as Wednesday 03:05, while b's battery is ignored. With no switches
// the defaults are -dy then -ti. Given switches print in their own order, as b's battery (1, 23,
// 59) shows by printing 23:59 and then Sunday.
TEST_F(DeviceReports, BbuReportsOnlyTheFirstBattery) {
    TestArray a;
    a.AddCabinet(0);
    a.AddUnit(std::make_unique<QW_FanDevice>(0, 1, QW_Device::kStatePresent));
    a.AddUnit(std::make_unique<QW_BatteryDevice>(0, 1, QW_Device::kStatePresent, 4, 3, 5));
    TestArray b;
    b.AddCabinet(0);
    b.AddUnit(std::make_unique<QW_BatteryDevice>(0, 1, QW_Device::kStatePresent, 1, 23, 59));
    BBU command({});
    ASSERT_TRUE(command.Parse().IsOK());
    EXPECT_EQ(command.GetArguments(), (ArgList{"-dy", "-ti"}));
    command.OpenOutputFile();
    EXPECT_TRUE(command.Run({&a.subsystem, &b.subsystem}).IsOK());
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "\nTest Day:  \tWednesday\nTest Time: \t03:05\n\n");

    BBU second({"-ti", "-dy"});
    ASSERT_TRUE(second.Parse().IsOK());
    second.OpenOutputFile();
    EXPECT_TRUE(second.Run({&b.subsystem}).IsOK());
    second.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "\nTest Time: \t23:59\nTest Day:  \tSunday\n\n");
}

TEST_F(DeviceReports, BbuWithoutBatteryFails) {
    TestArray a;
    a.AddCabinet(0);
    a.AddUnit(std::make_unique<QW_FanDevice>(0, 1, QW_Device::kStatePresent));
    BBU command({});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    // The error comes back from Run, and the report holds only its leading blank line.
    EXPECT_STREQ(command.Run({&a.subsystem}).GetDescription(), "Battery Not Found");
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "\n");
}

// An unknown host is not an error from Execute: the report says Invalid Host Name and the device
// list stays empty.
TEST_F(DeviceReports, DevicesRefusesSwitchesAndNamesAnUnknownHost) {
    Devices refused({"-x"});
    EXPECT_STREQ(refused.Parse().GetDescription(), "Invalid Switch: -x");
    GetCliInvocation().hostName = "nobody-knows-this-host";
    Devices devices;
    EXPECT_TRUE(devices.Execute().IsOK());
    devices.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Invalid Host Name\n");
    EXPECT_TRUE(devices.GetDeviceList().empty());
}

// ---- fault

struct FaultArray : TestArray {
    // Three cabinets are built. Cabinet 7 holds a faulted SP at suffix 1, an enabled disk with LUN
    // 0, a fan and a faulted power unit. Cabinet 8 holds two batteries, the second one charging,
    // and cabinet 9 stays empty. The disk is devices[0], so devices[1] to devices[4] are the fan,
    // the power unit and the two batteries.
    FaultArray() {
        AddCabinet(7);
        SpFigures faulted;
        faulted.state = QW_Device::kStateFaulted;
        AddSp(1, faulted);
        disk = AddDisk(7, 4, QW_DiskState::kEnabled, {0});
        AddUnit(std::make_unique<QW_FanDevice>(7, 1, QW_Device::kStatePresent));
        AddUnit(std::make_unique<QW_PowerDevice>(7, 1, QW_Device::kStateFaulted));
        AddCabinet(8);
        AddUnit(std::make_unique<QW_BatteryDevice>(8, 1, QW_Device::kStatePresent, 1, 0, 0));
        battery2 = AddUnit(std::make_unique<QW_BatteryDevice>(8, 2, QW_Device::kStateCharging, 1, 0, 0));
        AddCabinet(9);
        Connect(1);
    }
    QW_DiskDevice* disk;
    QW_Device* battery2;
};

// Builds, parses and runs one Fault command, then returns the whole report file. A parse failure
// counts as a test failure, but the run still goes ahead.
std::string FaultBody(const ArgList& arguments, std::vector<QW_Subsystem*> list) {
    Fault command(arguments);
    QW_DebugErrorMessage parsed = command.Parse();
    EXPECT_TRUE(parsed.IsOK()) << parsed.GetDescription();
    command.OpenOutputFile();
    command.Run(list);
    command.CloseOutputFile();
    return clitest::ReadFile("output.txt");
}

// Each enclosure prints a blank line, its name and a blank line, then one state line per device,
// closed by a blank line. The System, SPA and SPB lines appear only under the first enclosure. SPB
// is Not Present because only suffix 1 was added. The empty third enclosure still prints its
// heading.
TEST_F(DeviceReports, FaultSystemAndSpLinesOnlyInTheFirstEnclosure) {
    FaultArray a;
    std::string c0 = a.cabinets.front().GetEnclosureName();
    std::string c1 = std::next(a.cabinets.begin())->GetEnclosureName();
    std::string c2 = a.cabinets.back().GetEnclosureName();
    // The System line follows the subsystem's own IsFaulted result rather than a fixed text.
    std::string system = a.subsystem.IsFaulted() == 1 ? "Faulted" : "Not Fault";
    EXPECT_EQ(FaultBody({}, {&a.subsystem}),
              "\n" + c0 + "\n\n" + "System:           \t" + system + "\n" +
                  "SPA State:        \tFaulted\nSPB State:        \tNot Present\n" + a.disk->GetDeviceName() +
                  " State: \t" + a.disk->GetStateAsString() + "\n" + a.devices[1]->GetDeviceName() + " State: \t" +
                  a.devices[1]->GetStateAsString() + "\n" + a.devices[2]->GetDeviceName() + " State: \t" +
                  a.devices[2]->GetStateAsString() + "\n" +  //
                  "\n" + c1 + "\n\n" + a.devices[3]->GetDeviceName() + " State: \t" +
                  a.devices[3]->GetStateAsString() + "\n" + a.battery2->GetDeviceName() + " State: \t" +
                  a.battery2->GetStateAsString() + "\n" +  //
                  "\n" + c2 + "\n\n" + "\n");
}

TEST_F(DeviceReports, FaultSwitchInteractions) {
    FaultArray a;
    std::string c0 = a.cabinets.front().GetEnclosureName();
    std::string c1 = std::next(a.cabinets.begin())->GetEnclosureName();
    std::string c2 = a.cabinets.back().GetEnclosureName();
    // -spa with -sps: SPA once (from -sps) and SPB once.
    EXPECT_EQ(FaultBody({"-spa", "-sps"}, {&a.subsystem}),
              "\n" + c0 + "\n\nSPA State:        \tFaulted\nSPB State:        \tNot Present\n\n" + c1 + "\n\n\n" + c2 +
                  "\n\n\n");
    EXPECT_EQ(FaultBody({"-spa"}, {&a.subsystem}),
              "\n" + c0 + "\n\nSPA State:        \tFaulted\n\n" + c1 + "\n\n\n" + c2 + "\n\n\n");
    // -lcca: the enclosure blocks only.
    EXPECT_EQ(FaultBody({"-lcca"}, {&a.subsystem}), "\n" + c0 + "\n\n\n" + c1 + "\n\n\n" + c2 + "\n\n\n");
    // Switches named after other parts, and the miscased -SYS, are refused at parse time.
    for (const char* refused : {"-fana", "-vsca", "-SYS"}) {
        Fault command({refused});
        EXPECT_EQ(std::string(command.Parse().GetDescription()), std::string("Invalid Switch: ") + refused);
    }
}

TEST_F(DeviceReports, FaultNotesABadHostConnectionAndSkipsOtherSubsystems) {
    FaultArray a;
    QW_ERROR bad = QW_MakeError("test", 26);
    // An error status on the only connection makes the report open with the bad-connection banner.
    // The plain subsystem listed first adds nothing before that banner.
    a.subsystem.GetHostConnectionAt(0)->SetConnectionStatus(bad);
    clitest::TestPlainSubsystem plain;
    std::string text = FaultBody({"-lcca"}, {&plain, &a.subsystem});
    EXPECT_EQ(text.rfind("*** Host connection is bad. The following represents old data.\n\n", 0), 0u);
    GetCliInvocation().deviceName = "";  // without a device the connection is not looked at
    text = FaultBody({"-lcca"}, {&a.subsystem});
    // With no device name, no banner appears anywhere in the report.
    EXPECT_EQ(text.find("***"), std::string::npos);
}

}  // namespace
