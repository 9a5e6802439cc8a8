// The firmware download commands: file name and switches, the confirmation
// dialogue, the request options, and stopping at the first failure.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/firmware_commands.h"
#include "cli/invocation.h"
#include "manage/qw_multi_host_raidxx.h"
#include "cli_model.h"
#include "cli_test_util.h"
#include "manage/qw_firmware_requests.h"

namespace {

using clitest::TestArray;

// Points the firmware commands' console at in-memory streams: in_ supplies the confirmation
// answers and out_ collects the question.
class FirmwareCommands : public clitest::InvocationTest {
protected:
    void SetUp() override {
        clitest::InvocationTest::SetUp();
        SetFirmwareConsole(&in_, &out_);
    }
    void TearDown() override {
        // Reset before the fixture's streams are destroyed, so no later code writes to dead
        // streams.
        SetFirmwareConsole(nullptr, nullptr);
        clitest::InvocationTest::TearDown();
    }

    std::istringstream in_;
    std::ostringstream out_;
};

// The exact console text expected whenever confirmation is asked.
const char* kQuestion = "\nThis operation will cause a storage subsystem reboot!!!\nDO YOU WISH TO CONTINUE? (y/n) \n";

// Each case parses one argument list. On "OK" the test checks the file name, override and, for
// Firmware only, the reboot flag; otherwise it checks the error text and its origin. A lone "-"
// counts as no file name, and -r is a switch only Firmware accepts.
TEST_F(FirmwareCommands, ParseTable) {
    struct Case {
        bool drive;
        ArgList arguments;
        const char* result;
        const char* origin;
        const char* file;
        int override, reboot;
    } cases[] = {
        {false, {}, "firmware [filename|-abort] <-o> <-i>", "Firmware::Parse", "", 0, 0},
        {false, {"-"}, "firmware [filename|-abort] <-o> <-i>", "Firmware::Parse", "", 0, 0},
        {false, {"fw.bin"}, "OK", "", "fw.bin", 0, 0},
        {false, {"fw.bin", "-r"}, "OK", "", "fw.bin", 0, 1},
        {false, {"fw.bin", "-r", "-o"}, "OK", "", "fw.bin", 1, 1},
        {false, {"-o"}, "OK", "", "-o", 0, 0},  // "-o" taken as the file name
        {false, {"-abort"}, "OK", "", "-abort", 0, 0},  // the usage line's -abort is a file name too
        {false, {"fw.bin", "-i"}, "Invalid Switch: -i", "Command::Parse", "", 0, 0},
        {true, {}, "Invalid command line switch", "DriveFirmware::Parse", "", 0, 0},
        {true, {"-"}, "Invalid command line switch", "DriveFirmware::Parse", "", 0, 0},
        {true, {"d.bin", "-o"}, "OK", "", "d.bin", 1, 0},
        {true, {"d.bin", "-r"}, "Invalid Switch: -r", "Command::Parse", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        std::unique_ptr<FirmwareDownload> command;
        if (c.drive)
            command = std::make_unique<DriveFirmware>(c.arguments);
        else
            command = std::make_unique<Firmware>(c.arguments);
        QW_DebugErrorMessage result = command->Parse();
        if (std::string(c.result) == "OK") {
            ASSERT_TRUE(result.IsOK()) << result.GetDescription();
            EXPECT_EQ(command->GetFileName(), c.file);
            EXPECT_EQ(command->GetOverride(), c.override);
            if (!c.drive) {
                // GetReboot exists only on Firmware, so the static_cast is guarded by !c.drive.
                EXPECT_EQ(static_cast<Firmware*>(command.get())->GetReboot(), c.reboot);
            }
        } else {
            EXPECT_STREQ(result.GetDescription(), c.result);
            EXPECT_STREQ(result.GetErrorOrigination(), c.origin);
        }
    }
}

// Only "y" in either case, with surrounding whitespace ignored, proceeds. "yes", "n" and end of
// input decline. -o skips the question; without it Firmware asks only with -r, while DriveFirmware
// always asks.
TEST_F(FirmwareCommands, ConfirmationOnlyWhenTheDownloadReboots) {
    struct Case {
        bool drive;
        ArgList arguments;
        const char* answer;
        bool asked;
        bool proceeds;
    } cases[] = {
        {false, {"fw.bin"}, "", false, true},
        {false, {"fw.bin", "-r"}, "y\n", true, true},
        {false, {"fw.bin", "-r"}, "  Y  ", true, true},
        {false, {"fw.bin", "-r"}, "yes\n", true, false},
        {false, {"fw.bin", "-r"}, "n", true, false},
        {false, {"fw.bin", "-r"}, "", true, false},  // end of input
        {false, {"fw.bin", "-r", "-o"}, "", false, true},
        {true, {"d.bin"}, "y", true, true},
        {true, {"d.bin", "-o"}, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // clear() drops the eof state left by the previous case's read before the new answer is
        // loaded.
        in_.clear();
        in_.str(c.answer);
        out_.str("");
        // Stale content is seeded so that a declined download can be seen to empty the output
        // file.
        clitest::WriteFile("output.txt", "Download firmware initiated\n");  // an earlier run's
        std::unique_ptr<FirmwareDownload> command;
        if (c.drive)
            command = std::make_unique<DriveFirmware>(c.arguments);
        else
            command = std::make_unique<Firmware>(c.arguments);
        ASSERT_TRUE(command->Parse().IsOK());
        QW_DebugErrorMessage result = command->Execute();
        EXPECT_EQ(out_.str(), c.asked ? kQuestion : "");
        // Destroying the command closes its output file, so ReadFile sees everything that was
        // written.
        command.reset();  // closes the output file
        if (!c.proceeds) {
            // Nothing sent, and nothing of the earlier run left to be taken for this one.
            EXPECT_TRUE(result.IsOK());
            EXPECT_EQ(clitest::ReadFile("output.txt"), "");
        } else {
            // Without an agent the manager knows no subsystem; the heading is written first.
            EXPECT_NE(clitest::ReadFile("output.txt").find("Firmware Download Information\n"), std::string::npos);
        }
    }
}

// Both arrays get cabinet 7 connected to 1, which shows up as host1 in the request. Run is given
// the plain subsystem between them, yet each array's factory records exactly one request.
TEST_F(FirmwareCommands, OneRequestPerSpSubsystemWithTheCommandsOptions) {
    TestArray a, b;
    for (TestArray* t : {&a, &b}) {
        t->AddCabinet(7);
        t->Connect(1);
    }
    clitest::TestPlainSubsystem plain;
    Firmware firmware({"/agent/fw.bin", "-r", "-o"});
    ASSERT_TRUE(firmware.Parse().IsOK());
    // Run writes into the output file, so the test opens it before and closes it before reading.
    firmware.OpenOutputFile();
    EXPECT_TRUE(firmware.Run({&a.subsystem, &plain, &b.subsystem}).IsOK());
    firmware.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Download firmware initiated\n");
    ASSERT_EQ(a.factory.requests.size(), 1u);
    ASSERT_EQ(b.factory.requests.size(), 1u);
    auto* sent = dynamic_cast<QW_FirmwareRequest*>(a.factory.requests[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetFileName(), "/agent/fw.bin");
    EXPECT_EQ(sent->GetTargetHost(), "host1");
    EXPECT_EQ(sent->GetSpareOption(), 0);
    // -r sets the download option to 1, while -o leaves the spare and install options at 0.
    EXPECT_EQ(sent->GetDownloadOption(), 1);  // the reboot flag
    EXPECT_EQ(sent->GetInstallOption(), 0);

    DriveFirmware drive({"d.bin", "-o"});
    ASSERT_TRUE(drive.Parse().IsOK());
    drive.OpenOutputFile();
    EXPECT_TRUE(drive.Run({&a.subsystem}).IsOK());
    drive.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Download Drive Firmware Initiated\n");
    // The drive request is the second one on a's factory, with both the download and install
    // options set to 1.
    sent = dynamic_cast<QW_FirmwareRequest*>(a.factory.requests[1].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetDownloadOption(), 1);
    EXPECT_EQ(sent->GetInstallOption(), 1);
}

TEST_F(FirmwareCommands, FirstFailureStopsAndNamesTheHost) {
    TestArray a, b;
    for (TestArray* t : {&a, &b}) {
        t->AddCabinet(7);
        t->Connect(1);
    }
    // The queued error makes a's first request fail. Run returns at once, appending the host name
    // to the message, and b receives no request.
    a.factory.Queue(QW_MakeError("agent", 26));
    Firmware firmware({"fw.bin"});
    ASSERT_TRUE(firmware.Parse().IsOK());
    firmware.OpenOutputFile();
    QW_DebugErrorMessage result = firmware.Run({&a.subsystem, &b.subsystem});
    EXPECT_STREQ(result.GetDescription(), "Error downloading firmware Hosthost1");
    EXPECT_STREQ(result.GetErrorOrigination(), "Firmware::Execute()");
    EXPECT_TRUE(b.factory.requests.empty());

    // A fresh error is queued for the drive command, whose message and origin name DriveFirmware.
    a.factory.Queue(QW_MakeError("agent", 26));
    DriveFirmware drive({"d.bin", "-o"});
    ASSERT_TRUE(drive.Parse().IsOK());
    drive.OpenOutputFile();
    result = drive.Run({&a.subsystem});
    EXPECT_STREQ(result.GetDescription(), "Download Drive Firmware Failed Hosthost1");
    EXPECT_STREQ(result.GetErrorOrigination(), "DriveFirmware::Execute()");
}

}  // namespace
