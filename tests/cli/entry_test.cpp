/*
 * Tests the command-line entry point. RunCli builds an argv that starts with a program name, runs
 * RunCliInvocation while capturing file descriptor 1, and returns the status, the result text and
 * the console output. Each test holds a clitest::ScratchDir while it reads and writes relative
 * files such as output.txt. The cases cover the usage report when no command is given, how
 * WriteMessageToOutputFile picks and rewrites its file, and the two out-of-memory handlers an
 * invocation installs: one ends the process and the other throws std::bad_alloc.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <new>
#include <string>
#include <vector>

#include "cli/cli_entry.h"
#include "cli/invocation.h"
#include "cli_test_util.h"
#include "foundation/qw_memory.h"
#include "support/trace_capture.h"

namespace {

// Runs the entry with the words (the program name is added) and captures stdout.
int RunCli(std::vector<std::string> words, std::string& result, std::string& console) {
    // argv[0] is the program name, so an empty words list yields argc 1; the c_str pointers stay
    // valid because words outlives the call.
    std::vector<const char*> argv{"qrvxcli"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    // Capture starts before the run and Text() is read after it, so everything the entry prints to
    // stdout lands in console.
    testsupport::FdCapture out(1);
    int status = RunCliInvocation(result, static_cast<int>(argv.size()), argv.data());
    console = out.Text();
    return status;
}

const char kUsage[] =
    "Usage: QRVXCLI [-h <host>] [-d <device>] [-f <filename>] [-t timeout]\n"
    "        [-o] [-help] CMD <optional-args>\n";

TEST(CliEntry, NoArgumentsReportsTheUsage) {
    clitest::ScratchDir dir;
    std::string result, console;
    // With only the program name the status is -1. The usage goes to the console and to output.txt
    // with one extra newline, while result holds it without that newline.
    EXPECT_EQ(RunCli({}, result, console), -1);
    EXPECT_EQ(console, std::string(kUsage) + "\n");
    EXPECT_EQ(clitest::ReadFile("output.txt"), std::string(kUsage) + "\n");
    EXPECT_EQ(result, kUsage);
}

TEST(CliEntry, NothingLeftAfterTheOptionsIsTheUsageInTheNamedFile) {
    clitest::ScratchDir dir;
    clitest::WriteFile("mine.txt", "earlier report, many lines\n\n\n\n");
    std::string result, console;
    // -f names the report file: its earlier contents are replaced rather than appended to, and
    // output.txt is never created.
    EXPECT_EQ(RunCli({"-f", "mine.txt", "-h", "somehost"}, result, console), -1);
    EXPECT_EQ(console, std::string(kUsage) + "\n");
    EXPECT_EQ(clitest::ReadFile("mine.txt"), std::string(kUsage) + "\n");
    EXPECT_FALSE(clitest::FileExists("output.txt"));
    EXPECT_EQ(result, kUsage);
}

TEST(CliEntry, ErrorLineFallsBackToOutputTxtWhenTheNamedFileCannotBeOpened) {
    clitest::ScratchDir dir;
    std::string name = "missing-dir/x.txt";
    // A name that cannot be opened is replaced in place by output.txt, and the caller's string
    // shows the change.
    WriteMessageToOutputFile("first", name);
    EXPECT_EQ(name, "output.txt");
    EXPECT_EQ(clitest::ReadFile("output.txt"), "first\n");

    // An empty name also falls back to output.txt.
    name = "";
    WriteMessageToOutputFile("second", name);
    EXPECT_EQ(clitest::ReadFile("output.txt"), "second\n");  // rewritten, not appended

    name = "named.txt";
    WriteMessageToOutputFile("third", name);
    EXPECT_EQ(name, "named.txt");
    EXPECT_EQ(clitest::ReadFile("named.txt"), "third\n");
    struct stat info;
    ASSERT_EQ(::stat("named.txt", &info), 0);
    // The written file has both the owner read and owner write bits set.
    EXPECT_EQ(info.st_mode & 0600, 0600u);
}

TEST(CliEntryDeathTest, OutOfMemoryEndsTheProcessWithItsMessage) {
    clitest::ScratchDir dir;
    // EXPECT_EXIT runs the block in a child process. The handler installed by the invocation
    // writes its message to output.txt and exits with 255, and the parent then reads that file.
    EXPECT_EXIT(
        {
            std::string result;
            const char* argv[] = {"qrvxcli"};
            RunCliInvocation(result, 1, argv);  // installs the engine's handler
            HandleOutOfMemory();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Out of Memory!\n");
}

// Calling CliThrowOnOutOfMemory first makes the invocation install a throwing handler. Exit code 7
// proves std::bad_alloc reached the catch, while 1 would mean HandleOutOfMemory returned.
TEST(CliEntryDeathTest, InTheBatchRunnerOutOfMemoryEndsOnlyTheInvocation) {
    clitest::ScratchDir dir;
    EXPECT_EXIT(
        {
            CliThrowOnOutOfMemory();
            std::string result;
            const char* argv[] = {"qrvxall"};
            RunCliInvocation(result, 1, argv);  // installs the throwing handler
            try {
                HandleOutOfMemory();
            } catch (const std::bad_alloc&) {
                std::_Exit(7);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
