// The upload, readcru and readlun commands: their argument rules and the
// requests they send.
#include <gtest/gtest.h>

#include "cli/block_read_commands.h"
#include "cli/invocation.h"
#include "manage/qw_multi_host_raidxx.h"
#include "cli/upload_command.h"
#include "cli_model.h"
#include "cli_test_util.h"
#include "connect/qw_page39.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_transfer_requests.h"
#include "support/byte_writer.h"
#include "support/page_image.h"

#include <sstream>

namespace {

using clitest::TestArray;

// ParseResult returns "OK" or the error text, and it checks the error's origin only when parsing
// fails.
class TransferCommands : public clitest::InvocationTest {
protected:
    template <class C>
    std::string ParseResult(const ArgList& arguments, const char* origin) {
        C command(arguments);
        QW_DebugErrorMessage result = command.Parse();
        if (result.IsOK()) return "OK";
        EXPECT_STREQ(result.GetErrorOrigination(), origin);
        return result.GetDescription();
    }

};

// Most upload parse errors end with this usage text after a newline; an unknown -select value
// gives the usage text alone.
const std::string kUploadUsage =
    "Usage:\n-d <device> upload [-report] [-directory <directory>] [-disk <disk>] [-select <a|b|ab|la|lb|lab>] \n"
    "upload with no arguments or '-report' gives a report of dumps on <device>.\n"
    "-directory and -select are required for uploading.\n"
    "The 'l' in -select values represents 'latest'.\n"
    "-disk MAY be given with -select arguments: <a|b|ab|lab>";

// Success rows give the selection code and disk number that Parse must store, while error rows
// leave both at 0, unused; -report or no switch gives code 1, and a, b, ab, lb and lab give 2, 3,
// 4, 6 and 7.
TEST_F(TransferCommands, UploadParseTable) {
    struct Case {
        ArgList arguments;
        std::string result;
        int code, disk;
    } cases[] = {
        {{}, "OK", 1, -1},
        {{"-report"}, "OK", 1, -1},
        {{"-report", "-select", "a"}, "Incompatible arguments: -report,-select\n" + kUploadUsage, 0, 0},
        {{"-select", "la", "-directory"}, "Missing argument : -select,-directory\n" + kUploadUsage, 0, 0},
        {{"-directory", "d", "-select", "-x"}, "Missing argument : -select,-directory\n" + kUploadUsage, 0, 0},
        {{"-select", "la", "-directory", "/dumps", "-disk", "3"},
         "Incompatible arguments: -disk,-select la\n" + kUploadUsage, 0, 0},
        {{"-select", "xyz", "-directory", "/dumps"}, kUploadUsage, 0, 0},
        {{"-select", "A", "-directory", "/dumps"}, kUploadUsage, 0, 0},
        {{"-select", "ab", "-directory", "/dumps", "-disk", "x1"}, "OK", 4, -1},
        {{"-select", "ab", "-directory", "/dumps", "-disk"}, "Missing argument : -disk\n" + kUploadUsage, 0, 0},
        {{"-select", "lab", "-directory", "/dumps", "-disk", "12abc", "-unknown"}, "OK", 7, 12},
        {{"-select", "a", "-directory", "/dumps"}, "OK", 2, -1},
        {{"-select", "b", "-directory", "/d"}, "OK", 3, -1},
        {{"-select", "lb", "-directory", "/d"}, "OK", 6, -1},
        {{"-select", "b", "-directory", "/d", "-disk", "99999999999"}, "OK", 3, -1},
    };
    // -disk keeps only leading digits, so 12abc gives 12, and it gives -1 for x1 or for a value
    // too large such as 99999999999; unknown switches such as -unknown are ignored, and -select
    // values are case sensitive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        UploadDump command(c.arguments);
        QW_DebugErrorMessage result = command.Parse();
        if (c.result == "OK") {
            ASSERT_TRUE(result.IsOK()) << result.GetDescription();
            EXPECT_EQ(command.GetSelectionCode(), c.code);
            EXPECT_EQ(command.GetDiskNumber(), c.disk);
        } else {
            // A switch with no value, or followed by another switch as in -select -x, gives the
            // shared missing-argument text naming both -select and -directory, and -disk combined
            // with la is refused as incompatible.
            EXPECT_EQ(result.GetDescription(), c.result);
            EXPECT_STREQ(result.GetErrorOrigination(), "UploadDump::Parse");
        }
    }
    // With no device name, even an otherwise valid empty argument list fails with Invalid
    // Parameter.
    GetCliInvocation().deviceName = "";
    EXPECT_EQ(ParseResult<UploadDump>({}, "UploadDump::Parse"), "Invalid Parameter \n" + kUploadUsage);
}

// Run sends one QW_UploadDumpRequest carrying the directory, the disk and the selection code (4
// for ab), and on success it writes Upload Completed.
TEST_F(TransferCommands, UploadSendsTheRequestAndReportsTheOutcome) {
    TestArray a;
    a.AddCabinet(7);
    a.Connect(1);
    UploadDump command({"-select", "ab", "-directory", "/dumps", "-disk", "2"});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    EXPECT_TRUE(command.Run({&a.subsystem}).IsOK());
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Upload Completed.\n");
    ASSERT_EQ(a.factory.requests.size(), 1u);
    auto* sent = dynamic_cast<QW_UploadDumpRequest*>(a.factory.requests[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetPath(), "/dumps");
    EXPECT_EQ(sent->GetDisk(), 2);
    EXPECT_EQ(sent->GetSPSelection(), 4);

    // Queueing an error makes the factory answer the next request with it; Run returns that
    // description under its own origin and writes a failure line naming the host.
    a.factory.Queue(QW_MakeError("agent", 26));
    command.OpenOutputFile();
    QW_DebugErrorMessage failed = command.Run({&a.subsystem});
    EXPECT_FALSE(failed.IsOK());
    EXPECT_STREQ(failed.GetErrorOrigination(), "UploadDump::Execute");
    EXPECT_EQ(std::string(failed.GetDescription()), QW_MakeError("agent", 26).GetDescription());
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Upload request failed host1\n");

    // A first subsystem that is not an SP subsystem: nothing more, success.
    clitest::TestPlainSubsystem plain;
    command.OpenOutputFile();
    EXPECT_TRUE(command.Run({&plain, &a.subsystem}).IsOK());
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "");
    // The count stays at 2, so a list starting with a subsystem that is not an SP subsystem sends
    // nothing, even when an SP array follows it.
    EXPECT_EQ(a.factory.requests.size(), 2u);
}

// GetDeviceSuffixFromSubSystem looks for a connection on the invocation's device, dev0, and a
// connection on another device fails with Invalid Device Name; once Connect(2) adds one on dev0,
// the suffix is 2.
TEST_F(TransferCommands, UploadReportNeedsAConnectionOfTheDevice) {
    TestArray a;
    a.AddCabinet(7);
    a.Connect(1, "host1", "other");
    int suffix = -1;
    QW_DebugErrorMessage result = GetDeviceSuffixFromSubSystem(suffix, &a.subsystem);
    EXPECT_STREQ(result.GetDescription(), "Invalid Device Name: dev0");
    EXPECT_STREQ(result.GetErrorOrigination(), "GetDeviceSuffixFromSubSystem");
    a.Connect(2);
    EXPECT_TRUE(GetDeviceSuffixFromSubSystem(suffix, &a.subsystem).IsOK());
    EXPECT_EQ(suffix, 2);

    // In report mode, an array with no connection on dev0 fails before any request is sent, and
    // the failure line is still written.
    UploadDump command({});
    ASSERT_TRUE(command.Parse().IsOK());
    TestArray none;
    none.AddCabinet(7);
    none.Connect(1, "host1", "other");
    command.OpenOutputFile();
    QW_DebugErrorMessage failed = command.Run({&none.subsystem});
    EXPECT_STREQ(failed.GetDescription(), "Invalid Device Name: dev0");
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Upload request failed host1\n");
    EXPECT_TRUE(none.factory.requests.empty());
}

TEST_F(TransferCommands, UploadReportWritesThePageOfTheDevicesSp) {
    TestArray a;
    a.AddCabinet(7);
    a.Connect(1, "host1", "other");
    a.Connect(2);  // the device's connection goes to SP B
    // Page 0x39 as the SP sends it: mode header, code, length, the dump
    // areas of SP A and B, 2 segments a dump, one dump on disk 4 of SP A.
    testsupport::ByteWriter w(true);
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x39).U16(17).U32(0x1000).U32(0x2000).U16(2).U8(1);
    w.U8(4).U8(1).U32(3u << 28 | 7u << 23 | 4u << 17 | 9u << 12 | 5u << 6 | 2u);
    // The subsystem takes the returned objects over.
    a.factory.answer = [&](QW_Request* request) {
        auto* sense = dynamic_cast<QW_ModePageRequest*>(request);
        if (sense == nullptr) return;
        QW_Page39 image;
        testsupport::LoadPage(image, w.Bytes());
        auto* reply = new QW_ModePageRequest(*sense);
        // The lengths must match so that the copy fills the reply's page data exactly.
        ASSERT_EQ(reply->GetPageDataLength(), image.GetBufferLength());
        std::copy(image.GetData(), image.GetData() + image.GetBufferLength(), reply->GetPageData());
        request->SetReturnedObjects({reply});
    };
    UploadDump command({"-report"});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    ASSERT_TRUE(command.Run({&a.subsystem}).IsOK());
    // The expected text is the Dump of a fresh QW_Page39 loaded from the same bytes, so the report
    // must be that page's own dump followed by Upload Completed.
    QW_Page39 expected;
    testsupport::LoadPage(expected, w.Bytes());
    std::ostringstream report;
    expected.Dump(report);
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), report.str() + "Upload Completed.\n");
    // The report sends one request: a mode sense, not a select, of page 0x39 to device dev0.
    ASSERT_EQ(a.factory.requests.size(), 1u);
    auto* sent = dynamic_cast<QW_ModePageRequest*>(a.factory.requests[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetPageCode(), 0x39);
    EXPECT_EQ(sent->IsModeSelect(), 0);
    EXPECT_EQ(sent->GetDeviceName(), "dev0");
}

// Several readcru parse errors are this usage text alone; the missing-device error puts it after
// its own line.
const std::string kReadcruUsage =
    "Usage:\n-d <device> readcru [-cruname <cruname>] [-startLBA <start block address>] [-blocks <number of blocks>] "
    "[-directory <directory>] \n-directory and -blocks are required for readcru.\n"
    "start block logical address should be hexadecimal";

// Rows list the cru number, start address and block count that Parse must store; e5 maps to 34 and
// b1 to 7, and without -cruname or -startLBA the cru number and start address are 0.
TEST_F(TransferCommands, ReadcruParseTable) {
    struct Case {
        ArgList arguments;
        std::string result;
        int cru;
        uint32_t start;
        int blocks;
    } cases[] = {
        {{"-cruname", "e5", "-blocks", "128", "-directory", "c:\\x"}, "OK", 34, 0, 128},
        {{"-blocks", "1", "-directory", "/x", "-startLBA", "1A"}, "OK", 0, 26, 1},
        {{"-cruname", "b1", "-blocks", "8x", "-directory", "/x", "-startLBA", "FFFFFFFF"}, "OK", 7, 0xFFFFFFFF, 8},
        {{"-cruname", "f0", "-blocks", "1", "-directory", "c:\\x"}, "Invalid cru name", 0, 0, 0},
        {{"-cruname", "A0", "-blocks", "1", "-directory", "c:\\x"}, "Invalid cru name", 0, 0, 0},
        {{"a", "b", "c"}, "Too few arguments", 0, 0, 0},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "Too many arguments", 0, 0, 0},
        {{"-blocks", "0", "-directory", "c:\\x", "-cruname", "a0"}, "Valid block numbers is between 1 to 128", 0, 0, 0},
        {{"-blocks", "129", "-directory", "c:\\x", "-cruname", "a0"}, "Valid block numbers is between 1 to 128", 0, 0, 0},
        {{"-blocks", "x", "-directory", "c:\\x"}, "Valid block numbers is between 1 to 128", 0, 0, 0},
        {{"-blocks", "99999999999999", "-directory", "c:\\x"}, "Valid block numbers is between 1 to 128", 0, 0, 0},
        {{"-blocks", "8", "-cruname", "a1", "-startLBA"}, kReadcruUsage, 0, 0, 0},
        {{"-blocks", "8", "-cruname", "-a1", "-directory", "/x"}, kReadcruUsage, 0, 0, 0},
        {{"-cruname", "a0", "-blocks", "8"}, "Missing argument : -blocks or -directory\n", 0, 0, 0},
        {{"-cruname", "a0", "-blocks", "8", "-directory", "-x"}, "Given directory is relative", 0, 0, 0},
        {{"-cruname", "a0", "-directory", "/x", "-blocks", "-8"}, "Missing argument ", 0, 0, 0},
        {{"-startLBA", "12g", "-directory", "/x", "-blocks", "8"}, "Start logical address should be hexadecimal", 0,
         0, 0},
        {{"-startLBA", "123456789", "-directory", "/x", "-blocks", "8"},
         "Start logical address should be hexadecimal", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // -startLBA is read as hexadecimal, so 1A gives 26; FFFFFFFF is accepted, while the
        // nine-digit 123456789 and a value with a non-hex digit are refused.
        Cruread command(c.arguments);
        QW_DebugErrorMessage result = command.Parse();
        // -blocks must be 1 to 128 and keeps its leading digits, so 8x gives 8; x, 0, 129 and an
        // overflowing value all fail with the range text.
        if (c.result == "OK") {
            ASSERT_TRUE(result.IsOK()) << result.GetDescription();
            EXPECT_EQ(command.GetCruNumber(), c.cru);
            EXPECT_EQ(command.GetStartAddress(), c.start);
            EXPECT_EQ(command.GetBlockCount(), c.blocks);
        } else {
            // Three words are too few and nine too many; f0 and A0 are refused as cru names, and a
            // value starting with '-' gives the usage text, except for -directory (relative) and
            // -blocks (Missing argument).
            EXPECT_EQ(result.GetDescription(), c.result);
            EXPECT_STREQ(result.GetErrorOrigination(), "Cruread::Parse");
        }
    }
    // Without a device name, Parse fails with Missing device ahead of the usage text.
    GetCliInvocation().deviceName = "";
    EXPECT_EQ(ParseResult<Cruread>({"-blocks", "1", "-directory", "/x"}, "Cruread::Parse"),
              "Missing device\n" + kReadcruUsage);
}

// c2 maps to cru 14 and the hexadecimal ff to block 255; the -directory value goes into the
// request whole as its path.
TEST_F(TransferCommands, ReadcruSendsTheRequest) {
    TestArray a;
    a.AddCabinet(7);
    a.Connect(1);
    Cruread command({"-cruname", "c2", "-startLBA", "ff", "-blocks", "16", "-directory", "/agent/cru.bin"});
    ASSERT_TRUE(command.Parse().IsOK());
    command.OpenOutputFile();
    EXPECT_TRUE(command.Run({&a.subsystem}).IsOK());
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "readcru Completed.\n");
    ASSERT_EQ(a.factory.requests.size(), 1u);
    auto* sent = dynamic_cast<QW_CruBlockReadRequest*>(a.factory.requests[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetPath(), "/agent/cru.bin");
    EXPECT_EQ(sent->GetCRUNumber(), 14);
    EXPECT_EQ(sent->GetStartBlock(), 255);
    EXPECT_EQ(sent->GetBlockCount(), 16);

    a.factory.Queue(QW_MakeError("agent", 26));
    command.OpenOutputFile();
    QW_DebugErrorMessage failed = command.Run({&a.subsystem});
    // Execute failures carry the origin CRUread::Execute, capitalized differently from the parse
    // origin.
    EXPECT_STREQ(failed.GetErrorOrigination(), "CRUread::Execute");
    command.CloseOutputFile();
    EXPECT_EQ(clitest::ReadFile("output.txt"), "readcru request failed host1\n");
}

// The readlun usage follows the missing-device error and is given alone when -lun has no value.
const std::string kReadlunUsage =
    "Usage:\n-d <device> readlun [-lun <lun number>] [-startLBA <start block address>] [-directory <directory>] \n"
    "-directory is required for readlun.\nstart block logical address should be hexadecimal";

TEST_F(TransferCommands, ReadlunParseErrors) {
    // Without an agent the manager knows no LUN.
    struct Case {
        ArgList arguments;
        std::string result;
    } cases[] = {
        {{"-directory"}, "Too few arguments"},
        {{"1", "2", "3", "4", "5", "6", "7"}, "Too many arguments"},
        {{"-directory", "/tmp/lun.bin"}, "No valid lun in the system"},
        {{"-lun", "32", "-directory", "/tmp/lun.bin"}, "Invalid lun"},
        {{"-lun", "3", "-directory", "/tmp/lun.bin"}, "Invalid lun"},
        {{"-lun", "-startLBA", "0", "-directory", "/l"}, kReadlunUsage},
    };
    // With no LUN known, leaving out -lun gives No valid lun in the system and any number, 3 or
    // 32, gives Invalid lun; one word is too few and seven are too many.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(ParseResult<Lunread>(c.arguments, "Lunread::Parse"), c.result);
    }
    GetCliInvocation().deviceName = "";
    EXPECT_EQ(ParseResult<Lunread>({"-directory", "/l"}, "Lunread::Parse"), "Missing device\n" + kReadlunUsage);
}

}  // namespace
