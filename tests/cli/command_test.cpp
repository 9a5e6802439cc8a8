/*
 * Unit tests of the command base class and its helpers. They cover switch checking in Parse, hex,
 * decimal and disk-name parsing, the report header and output file handling, and the command
 * factory's word lookup. TwoSwitches is a minimal Command whose Execute writes the LUN report
 * heading followed by its arguments, so file contents show what Parse left. Tests that touch the
 * output file change the shared CliInvocation and run inside a ScratchDir. The InvocationNames
 * fixture restores the invocation afterwards, so names do not leak from one test to the next.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/command_factory.h"
#include "cli/invocation.h"
#include "cli_test_util.h"

namespace {

// A command with two switches that writes its report header.
class TwoSwitches : public Command {
public:
    explicit TwoSwitches(const ArgList& arguments) : Command(arguments) {
        // Only these exact words are accepted. An empty argument list becomes both switches in
        // this order, as the first parse case shows.
        validSwitches_ = {"-num", "-typ"};
    }
    QW_DebugErrorMessage Execute() override {
        WriteReportHeader(climsg::kLuns);
        // Each argument gets its own line after the header, so the file shows the list as Parse
        // left it.
        for (const std::string& a : arguments_) {
            output_ << a;
            EndLine();
        }
        return QW_DebugErrorMessage();
    }
};

class InvocationNames : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GetCliInvocation(); }
    void TearDown() override { GetCliInvocation() = saved_; }
    CliInvocation saved_;
};

// Matching is whole-word and case-sensitive. -Num, the prefix -nu and -num- are each refused,
// while repeated valid switches are kept in their given order.
TEST(CommandParse, SwitchesAreCheckedExactlyAndKeepTheirOrder) {
    struct Case {
        ArgList arguments;
        const char* error;  // nullptr: OK
        ArgList after;
    } cases[] = {
        {{}, nullptr, {"-num", "-typ"}},
        {{"-typ", "-num", "-num"}, nullptr, {"-typ", "-num", "-num"}},
        {{"-Num"}, "Invalid Switch: -Num", {}},
        {{"-num", "-nu"}, "Invalid Switch: -nu", {}},
        {{"-typ", "-num-"}, "Invalid Switch: -num-", {}},
    };
    for (const Case& c : cases) {
        TwoSwitches command(c.arguments);
        QW_DebugErrorMessage result = command.Parse();
        if (c.error) {
            EXPECT_FALSE(result.IsOK());
            EXPECT_STREQ(result.GetDescription(), c.error);
            EXPECT_STREQ(result.GetErrorOrigination(), "Command::Parse");
            EXPECT_STREQ(result.GetApplicationAndRevision(), "Torvel Kestrana Data Zentrix CLI");
        } else {
            EXPECT_TRUE(result.IsOK());
            EXPECT_EQ(command.GetArguments(), c.after);
        }
    }
}

// Accepts up to eight hex digits in either case, and an empty text counts as zero. Nine digits, a
// non-hex letter, a sign or a leading blank fail. A failure leaves the output untouched, which the
// starting value 77 checks.
TEST(CommandParse, HexTextsUpToEightDigits) {
    struct Case {
        const char* text;
        int ok;
        uint32_t value;
    } cases[] = {
        {"ff", 1, 255}, {"1A", 1, 26}, {"FFFFFFFF", 1, 4294967295u}, {"", 1, 0},
        {"00000001", 1, 1}, {"123456789", 0, 0}, {"12g", 0, 0}, {"-1", 0, 0}, {" 1", 0, 0},
    };
    TwoSwitches command({});
    for (const Case& c : cases) {
        uint32_t value = 77;
        EXPECT_EQ(command.ParseHex(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77u) << c.text;
    }
}

// There are two accepted forms. The first is a letter a to e with a digit 0 to 5: the letter's
// position gives the prefix and the digit plus 4 gives the suffix, so c2 gives 3 and 6. The second
// is N_M with N 0 to 11 and M 0 to 9: N plus 7 and M plus 4, so 11_9 gives 18 and 13. Upper case,
// leading zeros, missing parts and out-of-range numbers fail.
TEST(HelperParse, DiskNames) {
    struct Case {
        const char* name;
        int ok;
        int prefix;
        int suffix;
    } cases[] = {
        {"a0", 1, 1, 4},   {"e4", 1, 5, 8},    {"c2", 1, 3, 6},   {"f0", 0, 0, 0},   {"a5", 1, 1, 9},
        {"e5", 1, 5, 9},   {"a6", 0, 0, 0},
        {"A0", 0, 0, 0},   {"0_0", 1, 7, 4},   {"9_9", 1, 16, 13}, {"10_0", 1, 17, 4}, {"11_9", 1, 18, 13},
        {"12_0", 0, 0, 0}, {"2_10", 0, 0, 0},  {"05_3", 0, 0, 0}, {"1_", 0, 0, 0},   {"_1", 0, 0, 0},
        {"", 0, 0, 0},     {"a", 0, 0, 0},     {"1x1", 0, 0, 0},  {"011_1", 0, 0, 0},
    };
    Helper helper;
    for (const Case& c : cases) {
        int prefix = -1, suffix = -1;
        EXPECT_EQ(helper.ParseDiskName(c.name, prefix, suffix), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(prefix, c.prefix) << c.name;
            EXPECT_EQ(suffix, c.suffix) << c.name;
        } else {
            // On failure only the prefix is checked to be untouched; the suffix is not asserted.
            EXPECT_EQ(prefix, -1) << c.name;
        }
    }
}

// Leading zeros are accepted here, unlike in disk names. A plus sign fails just as a minus does,
// and an empty text succeeds without touching the value.
TEST(HelperParse, DecimalTexts) {
    struct Case {
        const char* text;
        int ok;
        uint32_t value;
    } cases[] = {
        {"007", 1, 7}, {"4294967295", 1, 4294967295u}, {"", 1, 55},  // empty: unchanged
        {"12x", 0, 55}, {"-1", 0, 55}, {"+1", 0, 55},
        {"4294967296", 0, 55}, {"99999999999999999999999", 0, 55},  // beyond 32 bits: refused, not wrapped
    };
    Helper helper;
    for (const Case& c : cases) {
        uint32_t value = 55;
        EXPECT_EQ(helper.ParseDecimal(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(InvocationNames, ReportHeaderRewritesTheNamedFile) {
    clitest::ScratchDir dir;
    // Eight lines of old text are written first, so the expected file shows that opening the
    // report truncates it rather than overwriting in place.
    clitest::WriteFile("report.txt", "old contents that must go away\n\n\n\n\n\n\n\n");
    GetCliInvocation().outputFile = "report.txt";
    GetCliInvocation().hostName = "array-host";
    GetCliInvocation().deviceName = "";
    {
        TwoSwitches command({"-typ"});
        ASSERT_TRUE(command.Parse().IsOK());
        ASSERT_TRUE(command.Execute().IsOK());
    }
    // The header is a blank line, the title, its underline and another blank line. Then comes a
    // line of names followed by two spaces. With no device name it is just the host, and with sd3
    // it becomes "array-host sd3".
    EXPECT_EQ(clitest::ReadFile("report.txt"), "\nLUN Information\n===============\n\narray-host  \n-typ\n");

    // An empty outputFile sends the report to output.txt, and the empty argument list takes the
    // default switches.
    GetCliInvocation().outputFile = "";
    GetCliInvocation().deviceName = "sd3";
    {
        TwoSwitches command({});
        ASSERT_TRUE(command.Parse().IsOK());
        ASSERT_TRUE(command.Execute().IsOK());
    }
    EXPECT_EQ(clitest::ReadFile("output.txt"),
              "\nLUN Information\n===============\n\narray-host sd3  \n-num\n-typ\n");
}

// A file that cannot be opened is reported by throwing a QW_DebugErrorMessage naming the file.
// outputFile is cleared, and no output.txt is created in its place.
TEST_F(InvocationNames, OutputFileThatCannotBeOpenedThrowsAndForgetsTheName) {
    clitest::ScratchDir dir;
    GetCliInvocation().outputFile = "no-such-dir/report.txt";
    TwoSwitches command({});
    try {
        command.OpenOutputFile();
        FAIL() << "no error";
    } catch (const QW_DebugErrorMessage& e) {
        EXPECT_STREQ(e.GetDescription(), "File Name is Invalid: no-such-dir/report.txt");
        EXPECT_STREQ(e.GetErrorOrigination(), "Command::Parse");
    }
    EXPECT_EQ(GetCliInvocation().outputFile, "");
    EXPECT_FALSE(clitest::FileExists("output.txt"));
}

TEST_F(InvocationNames, ReportIsWrittenWhenTheCommandIsDone) {
    clitest::ScratchDir dir;
    GetCliInvocation().outputFile = "report.txt";
    GetCliInvocation().hostName = "h";
    GetCliInvocation().deviceName = "";
    // The copy is cleared first, so the later checks cannot be met by a report left over from an
    // earlier test.
    ResetCliReportCopy();
    EXPECT_EQ(CliReportCopy(), nullptr);
    std::string report = "\nLUN Information\n===============\n\nh  \n-num\n-typ\n";
    {
        TwoSwitches command({});
        ASSERT_TRUE(command.Parse().IsOK());
        ASSERT_TRUE(command.Execute().IsOK());
        // Truncated at the open, written in one go when the command is done,
        // whatever line ends went by.
        EXPECT_EQ(clitest::ReadFile("report.txt"), "");
    }
    // The command's destruction at the closing brace is what writes the file; CliReportCopy then
    // holds the same text.
    EXPECT_EQ(clitest::ReadFile("report.txt"), report);
    ASSERT_NE(CliReportCopy(), nullptr);
    EXPECT_EQ(*CliReportCopy(), report);

    // A process that ends without unwinding still leaves the lines written.
    TwoSwitches pending({});
    ASSERT_TRUE(pending.Parse().IsOK());
    ASSERT_TRUE(pending.Execute().IsOK());
    // WriteOutAll writes every report still open without destroying any command. The second,
    // identical report leaves the file as it was.
    CliOutputFile::WriteOutAll();
    EXPECT_EQ(clitest::ReadFile("report.txt"), report);
}

TEST_F(InvocationNames, ReportCopyFollowsTheFileAcrossTwoOpens) {
    // A command that writes its heading and then has another command open
    // the same output file anew (readlun and its device list): the file, and
    // the copy, hold what the second one wrote.
    clitest::ScratchDir dir;
    GetCliInvocation().outputFile = "report.txt";
    ResetCliReportCopy();
    CliOutputFile first;
    ASSERT_TRUE(first.Open("report.txt", CliOutputFile::Mode::kReport));
    first << "a long heading line\n\n";
    ASSERT_TRUE(first.WriteOut());
    {
        CliOutputFile second;
        ASSERT_TRUE(second.Open("report.txt", CliOutputFile::Mode::kReport));
        second << "sd1\n";
    }
    // Closing the first file after the second was written does not bring back the heading.
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(clitest::ReadFile("report.txt"), "sd1\n");
    ASSERT_NE(CliReportCopy(), nullptr);
    EXPECT_EQ(*CliReportCopy(), "sd1\n");
}

TEST_F(InvocationNames, OutputFileMustBeARegularFile) {
    clitest::ScratchDir dir;
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    ASSERT_EQ(::mkdir("subdir", 0700), 0);
    // A dangling link: creating the file would put it where the link points.
    ASSERT_EQ(::symlink("nowhere.txt", "dangling.txt"), 0);
    // Devices, a FIFO, a directory and a dangling link are each refused, both by
    // CliOutputFile::Open and by Command::OpenOutputFile. The latter also clears outputFile each
    // time.
    for (const char* name : {"/dev/zero", "/dev/null", "fifo", "subdir", "dangling.txt"}) {
        CliOutputFile file;
        EXPECT_FALSE(file.Open(name, CliOutputFile::Mode::kText)) << name;
        EXPECT_FALSE(file.IsOpen()) << name;

        GetCliInvocation().outputFile = name;
        TwoSwitches command({});
        try {
            command.OpenOutputFile();
            ADD_FAILURE() << "no error for " << name;
        } catch (const QW_DebugErrorMessage& e) {
            EXPECT_EQ(std::string(e.GetDescription()), std::string("File Name is Invalid: ") + name);
        }
        EXPECT_EQ(GetCliInvocation().outputFile, "");
    }
    // A regular file is truncated; a new one is created.
    clitest::WriteFile("old.txt", "old contents\n");
    CliOutputFile file;
    ASSERT_TRUE(file.Open("old.txt", CliOutputFile::Mode::kText));
    file << "new\n";
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(clitest::ReadFile("old.txt"), "new\n");
    ASSERT_TRUE(file.Open("fresh.txt", CliOutputFile::Mode::kText));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(clitest::ReadFile("fresh.txt"), "");
    // The refused dangling link created nothing at its target.
    EXPECT_FALSE(clitest::FileExists("nowhere.txt"));
    // A link to an existing regular file writes that file.
    ASSERT_EQ(::symlink("old.txt", "link.txt"), 0);
    ASSERT_TRUE(file.Open("link.txt", CliOutputFile::Mode::kText));
    file << "through the link\n";
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(clitest::ReadFile("old.txt"), "through the link\n");
}

// A value of /proc/sys/fs (protected_regular, protected_fifos); -1 when
// it cannot be read.
int KernelProtection(const char* name) {
    std::ifstream in(std::string("/proc/sys/fs/") + name);
    int value = -1;
    // A missing file and a non-numeric value both give -1, which the caller treats like 0, meaning
    // protection is off.
    if (!(in >> value)) return -1;
    return value;
}

TEST(OutputFileOpen, AnotherUsersFileInAStickyFolderIsRefusedWhereTheKernelSaysSo) {
    // A file another user planted in a sticky world-writable folder (such
    // as /tmp): where fs.protected_regular (fs.protected_fifos for a FIFO)
    // is on, the kernel refuses it to an open that may create the file, and
    // so must every output file's open, even as root. Files of the user
    // itself, and new names, open as before.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
    clitest::ScratchDir dir;
    ASSERT_EQ(::mkdir("sticky", 0700), 0);
    // Mode 01777 sets the sticky bit with write access for everyone, the kind of folder the kernel
    // rule applies to.
    ASSERT_EQ(::chmod("sticky", 01777), 0);
    // Any uid other than the caller's works here; it only has to make the planted files someone
    // else's.
    constexpr uid_t kOtherUser = 65534;
    clitest::WriteFile("sticky/planted.txt", "planted\n");
    ASSERT_EQ(::chown("sticky/planted.txt", kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::mkfifo("sticky/fifo", 0666), 0);
    ASSERT_EQ(::chown("sticky/fifo", kOtherUser, kOtherUser), 0);
    clitest::WriteFile("sticky/own.txt", "own\n");

    const CliOutputFile::Mode modes[] = {CliOutputFile::Mode::kStream, CliOutputFile::Mode::kText,
                                         CliOutputFile::Mode::kReport, CliOutputFile::Mode::kAppendIfRegular};
    // Every mode must still open the caller's own file and a new name. new.txt is unlinked first
    // so that each pass creates it anew.
    for (CliOutputFile::Mode mode : modes) {
        for (const char* name : {"sticky/own.txt", "sticky/new.txt"}) {
            ::unlink("sticky/new.txt");
            CliOutputFile file;
            ASSERT_TRUE(file.Open(name, mode)) << name << " mode " << static_cast<int>(mode);
            file << "report\n";
            ASSERT_TRUE(file.Close()) << name;
            EXPECT_EQ(clitest::ReadFile(name), "report\n") << name << " mode " << static_cast<int>(mode);
        }
    }

    const int regular = KernelProtection("protected_regular");
    const int fifos = KernelProtection("protected_fifos");
    if (regular > 0) {
        for (CliOutputFile::Mode mode : modes) {
            CliOutputFile file;
            // The planted file must be refused and its contents left unchanged, so no mode may
            // truncate it before failing.
            EXPECT_FALSE(file.Open("sticky/planted.txt", mode)) << "mode " << static_cast<int>(mode);
            EXPECT_EQ(clitest::ReadFile("sticky/planted.txt"), "planted\n") << "mode " << static_cast<int>(mode);
        }
    }
    if (fifos > 0) {
        // A reader, so that an open the kernel lets through does not wait.
        const int reader = ::open("sticky/fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // Only the stream and append modes are tried on the FIFO.
        for (CliOutputFile::Mode mode : {CliOutputFile::Mode::kStream, CliOutputFile::Mode::kAppendIfRegular}) {
            CliOutputFile file;
            EXPECT_FALSE(file.Open("sticky/fifo", mode)) << "mode " << static_cast<int>(mode);
        }
        ::close(reader);
    }
    // The skip comes last, so the own-file and new-file checks above always run.
    if (regular <= 0 || fifos <= 0) {
        GTEST_SKIP() << "fs.protected_regular is " << regular << " and fs.protected_fifos is " << fifos
                     << ": the kernel refuses no planted file (or FIFO) here, that part is not checked";
    }
}

// Lookup is exact and case-sensitive. Upper case, a prefix of luns, an empty word and a switch
// each give nullptr.
TEST(CommandFactory, UnknownAndMiscasedWordsYieldNoCommand) {
    EXPECT_EQ(CreateCommand("LUNS", {}), nullptr);
    EXPECT_EQ(CreateCommand("lun", {}), nullptr);
    EXPECT_EQ(CreateCommand("", {}), nullptr);
    EXPECT_EQ(CreateCommand("-num", {}), nullptr);
}

}  // namespace
