// The held output file when more than one writer has it open, and when a
// stop signal ends the process that holds it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/stop_signal.h"
#include "cli_test_util.h"
#include "support/child_signals.h"

namespace {

// Two texts of different lengths: a mix of them is easy to tell apart.
const std::string kLong = "\nLUN Information\n===============\n\nhost  \n" + std::string(300, 'L') + "\n";
const std::string kShort = "\nBBU\n===\n\nhost  \nS\n";

TEST(HeldOutputFile, TwoWritersOfOneFileLeaveOneWholeText) {
    // Steps on two files opened under one name: o open, w write out the
    // first half held so far, c write the rest and close. A is the long
    // text, B the short one.
    struct Case {
        const char* steps;  // pairs: step letter, writer letter
        const std::string* expected;
    } cases[] = {
        {"oAoBcAcB", &kShort},      // the later close wins, without the other's tail
        {"oBoAcBcA", &kLong},
        {"oAwAoBcAcB", &kShort},    // the open in between truncated what A wrote
        {"oAwAoBcBcA", &kLong},     // A still has text to write: all of it goes
        {"oAoBwAwBcBcA", &kLong},
        {"oAoBcBwAcA", &kLong},
    };
    for (const Case& c : cases) {
        clitest::ScratchDir dir;
        CliOutputFile a, b;
        const std::string steps = c.steps;
        for (std::size_t i = 0; i + 1 < steps.size(); i += 2) {
            CliOutputFile& file = steps[i + 1] == 'A' ? a : b;
            const std::string& text = steps[i + 1] == 'A' ? kLong : kShort;
            const std::size_t half = text.size() / 2;
            switch (steps[i]) {
                case 'o':
                    ASSERT_TRUE(file.Open("output.txt", CliOutputFile::Mode::kText)) << steps;
                    file << text.substr(0, half);
                    break;
                case 'w':
                    ASSERT_TRUE(file.WriteOut()) << steps;
                    break;
                case 'c':
                    file << text.substr(half);
                    ASSERT_TRUE(file.Close()) << steps;
                    break;
            }
        }
        EXPECT_EQ(clitest::ReadFile("output.txt"), *c.expected) << steps;
    }
}

// The pipes of a writer that stops inside its rewrite: it says so on one
// and waits for a byte on the other.
int g_insideRewrite = -1;
int g_goOn = -1;

void PauseInsideRewrite() {
    char byte = 'p';
    (void)!::write(g_insideRewrite, &byte, 1);
    while (::read(g_goOn, &byte, 1) < 0) {
    }
}

// Forks a process that writes text into output.txt as a report; pausing, it
// stops inside its rewrite until the test lets it go on.
pid_t StartWriter(const std::string& text, bool pausing, int inside, int go) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (pausing) {
        g_insideRewrite = inside;
        g_goOn = go;
        SetCliRewritePause(&PauseInsideRewrite);
    }
    CliOutputFile file;
    if (!file.Open("output.txt", CliOutputFile::Mode::kReport)) ::_exit(2);
    file << text;
    ::_exit(file.Close() ? 0 : 1);
}

int ExitCode(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(HeldOutputFile, ConcurrentProcessesLeaveOneWholeReport) {
    // One process stops inside its rewrite, the file truncated; another
    // writes the same file meanwhile, then the first goes on. The lock keeps
    // the second out until the first is done, so the file is the second's
    // whole text. Unlocked, the second writes at once (the test waits for its
    // end) and the first then writes over it: a longer text's tail under a
    // shorter one, or the first's text where the last writer's belongs.
    struct Case {
        const std::string* paused;
        const std::string* other;
    } cases[] = {{&kShort, &kLong}, {&kLong, &kShort}};
    for (const Case& c : cases) {
        clitest::ScratchDir dir;
        int inside[2], go[2];
        ASSERT_EQ(::pipe(inside), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t paused = StartWriter(*c.paused, true, inside[1], go[0]);
        ASSERT_GT(paused, 0);
        char byte = 0;
        ASSERT_EQ(::read(inside[0], &byte, 1), 1) << "the paused writer never reached its rewrite";

        // Whether the paused writer holds the lock decides how long the other
        // one is given: while the lock is held, it meets the lock (and the
        // paused writer goes on well within its 2 seconds of waiting); when
        // it is not, nothing holds it up and the test waits for its end.
        const int probe = ::open("output.txt", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        const bool locked = ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(probe);

        const pid_t other = StartWriter(*c.other, false, -1, -1);
        ASSERT_GT(other, 0);
        int otherExit = -2;
        if (locked) {
            ::usleep(300000);
        } else {
            otherExit = ExitCode(other);
        }
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        EXPECT_EQ(ExitCode(paused), 0);
        if (otherExit == -2) otherExit = ExitCode(other);
        EXPECT_EQ(otherExit, 0);
        for (int fd : {inside[0], inside[1], go[0], go[1]}) ::close(fd);
        EXPECT_EQ(clitest::ReadFile("output.txt"), *c.other) << "paused writer: " << c.paused->size() << " bytes";
    }
}

// Runs body in a child process; its wait status.
template <typename Body>
int InChild(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        testsupport::DefaultStopSignals();
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(OutputFileWrites, FailedWriteIsNotedOnceWithTheNameAndTheReason) {
    // Each mode, on a file cut by a file-size limit (a regular file) or on
    // a full device (a stream): WriteOut and Close say false, the failure
    // is noted under the name given with the system's reason, and told
    // once however many writes fail after it. In a child: the limit, and
    // the process-wide note, stay there.
    clitest::ScratchDir dir;
    struct Case {
        const char* name;
        CliOutputFile::Mode mode;
        const char* expected;
    } cases[] = {
        {"cut.txt", CliOutputFile::Mode::kStream, "Error: Unable to write cut.txt: File too large\n"},
        {"cut.txt", CliOutputFile::Mode::kText, "Error: Unable to write cut.txt: File too large\n"},
        {"cut.txt", CliOutputFile::Mode::kReport, "Error: Unable to write cut.txt: File too large\n"},
        {"cut.txt", CliOutputFile::Mode::kAppendIfRegular, "Error: Unable to write cut.txt: File too large\n"},
        {"/dev/full", CliOutputFile::Mode::kStream, "Error: Unable to write /dev/full: No space left on device\n"},
        {"/dev/full", CliOutputFile::Mode::kAppendIfRegular,
         "Error: Unable to write /dev/full: No space left on device\n"},
    };
    for (const Case& c : cases) {
        const std::string errors = "errors.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || ::dup2(err, 2) < 0) ::_exit(120);
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {100, 100};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
            CliOutputFile file;
            if (!file.Open(c.name, c.mode)) ::_exit(122);
            file << std::string(5000, 'x');
            file.flush();
            const bool written = file.WriteOut();
            file << std::string(5000, 'y');
            const bool closed = file.Close();
            if (written || closed || !cliwrite::FileFailed() || cliwrite::StandardOutputFailed()) ::_exit(123);
            if (!cliwrite::Tell() || !cliwrite::Tell()) ::_exit(124);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " " << status;
        EXPECT_EQ(clitest::ReadFile(errors), c.expected) << c.name;
    }
}

TEST(StopSignal, HeldTextReachesTheFileAndTheSignalEndsTheProcess) {
    clitest::ScratchDir dir;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // At once when no hold is open.
        int status = InChild([signal] {
            stopsignal::AddAction(&CliOutputFile::WriteOutOnStop);
            stopsignal::InstallHandlers();
            CliOutputFile file;
            if (!file.Open("output.txt", CliOutputFile::Mode::kReport)) ::_exit(2);
            file << "\nheading\n";
            file.flush();
            ::raise(signal);
            ::_exit(3);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << " " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(clitest::ReadFile("output.txt"), "\nheading\n") << signal;

        // Inside a hold the signal waits for its end; what was added in the
        // meantime goes too.
        status = InChild([signal] {
            stopsignal::AddAction(&CliOutputFile::WriteOutOnStop);
            stopsignal::InstallHandlers();
            CliOutputFile file;
            if (!file.Open("held.txt", CliOutputFile::Mode::kText)) ::_exit(2);
            {
                stopsignal::Hold outer;
                stopsignal::Hold inner;
                file << "one\n";
                ::raise(signal);
                file << "two\n";
            }
            ::_exit(3);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << " " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(clitest::ReadFile("held.txt"), "one\ntwo\n") << signal;
    }

    // The file a command has claimed and not opened yet is emptied (never
    // created), but only while it is the file the claim found, unchanged:
    // what another writer wrote there after the claim, or put in its place,
    // stays. Once opened the file holds the command's text, and once the
    // claim ends it is left alone.
    enum class Meanwhile { kNothing, kRewrite, kSameSize, kReplace, kCreate, kLink };
    struct ClaimCase {
        const char* name;
        bool open;
        bool release;
        Meanwhile meanwhile;
        const char* expected;
    } claims[] = {
        {"earlier.txt", false, false, Meanwhile::kNothing, ""},
        {"absent.txt", false, false, Meanwhile::kNothing, "<missing>"},
        {"earlier.txt", true, false, Meanwhile::kNothing, "this run\n"},
        {"earlier.txt", false, true, Meanwhile::kNothing, "earlier report\n"},
        {"earlier.txt", false, false, Meanwhile::kRewrite, "another whole report\n"},
        {"earlier.txt", false, false, Meanwhile::kSameSize, "EARLIER REPORT\n"},
        {"earlier.txt", false, false, Meanwhile::kReplace, "another whole report\n"},
        {"absent.txt", false, false, Meanwhile::kCreate, "another whole report\n"},
        {"earlier.txt", false, false, Meanwhile::kLink, "another whole report\n"},
        {"link.txt", false, false, Meanwhile::kNothing, ""},  // the file it points to
    };
    for (const ClaimCase& c : claims) {
        for (const char* name : {"earlier.txt", "absent.txt", "link.txt", "other.txt"}) ::unlink(name);
        clitest::WriteFile("earlier.txt", "earlier report\n");
        ASSERT_EQ(::symlink("earlier.txt", "link.txt"), 0);
        int status = InChild([&c] {
            stopsignal::AddAction(&CliOutputFile::WriteOutOnStop);
            stopsignal::InstallHandlers();
            CliOutputFile::Claim(c.name);
            CliOutputFile file;
            if (c.open) {
                if (!file.Open(c.name, CliOutputFile::Mode::kReport)) ::_exit(2);
                file << "this run\n";
            }
            if (c.release) CliOutputFile::Claim(std::string());
            // Another writer, after the claim: the same file written anew
            // (also to the same size, a moment later), a file renamed over
            // the name, one created where there was none, a link to its own.
            if (c.meanwhile == Meanwhile::kSameSize) ::usleep(20000);
            switch (c.meanwhile) {
                case Meanwhile::kNothing:
                    break;
                case Meanwhile::kRewrite:
                case Meanwhile::kCreate:
                    clitest::WriteFile(c.name, "another whole report\n");
                    break;
                case Meanwhile::kSameSize:
                    clitest::WriteFile(c.name, "EARLIER REPORT\n");
                    break;
                case Meanwhile::kReplace:
                    clitest::WriteFile("other.txt", "another whole report\n");
                    if (::rename("other.txt", c.name) != 0) ::_exit(4);
                    break;
                case Meanwhile::kLink:
                    clitest::WriteFile("other.txt", "another whole report\n");
                    if (::unlink(c.name) != 0 || ::symlink("other.txt", c.name) != 0) ::_exit(4);
                    break;
            }
            ::raise(SIGTERM);
            ::_exit(3);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " " << status;
        EXPECT_EQ(clitest::ReadFile(c.name), c.expected)
            << c.name << " open " << c.open << " release " << c.release << " meanwhile "
            << static_cast<int>(c.meanwhile);
    }
    EXPECT_EQ(clitest::ReadFile("earlier.txt"), "") << "through the link";

    // A signal the process was started to ignore stays ignored.
    int status = InChild([] {
        ::signal(SIGHUP, SIG_IGN);
        stopsignal::InstallHandlers();
        ::raise(SIGHUP);
        ::_exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(StopSignal, HeldTextGoesOnlyIntoTheFileAsTheCommandLeftIt) {
    // A command holds its report (part of it already written out, or none);
    // meanwhile another command opens the same file, or writes its whole
    // report there and closes it. A stop then leaves the other command's
    // work as it is; the held text goes in only while the file is still as
    // this command left it.
    enum class Meanwhile { kNothing, kOtherOpened, kOtherFinished };
    struct Case {
        bool writtenOut;
        Meanwhile meanwhile;
        const char* expected;
    } cases[] = {
        {false, Meanwhile::kNothing, "one\ntwo\n"},
        {true, Meanwhile::kNothing, "one\ntwo\n"},
        {false, Meanwhile::kOtherOpened, ""},
        {true, Meanwhile::kOtherOpened, ""},
        {false, Meanwhile::kOtherFinished, "the other whole report\n"},
        {true, Meanwhile::kOtherFinished, "the other whole report\n"},
    };
    clitest::ScratchDir dir;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const Case& c : cases) {
            ::unlink("output.txt");
            const int status = InChild([&c, signal] {
                stopsignal::AddAction(&CliOutputFile::WriteOutOnStop);
                stopsignal::InstallHandlers();
                CliOutputFile file;
                if (!file.Open("output.txt", CliOutputFile::Mode::kReport)) ::_exit(2);
                file << "one\n";
                if (c.writtenOut && !file.WriteOut()) ::_exit(4);
                // The other command's open truncates a file that may be as
                // empty as this one left it: its time tells them apart once
                // the file system's clock has moved on.
                if (c.meanwhile == Meanwhile::kOtherOpened) ::usleep(20000);
                CliOutputFile other;
                if (c.meanwhile != Meanwhile::kNothing && !other.Open("output.txt", CliOutputFile::Mode::kText))
                    ::_exit(5);
                if (c.meanwhile == Meanwhile::kOtherFinished) {
                    other << "the other whole report\n";
                    if (!other.Close()) ::_exit(6);
                }
                file << "two\n";
                ::raise(signal);
                ::_exit(3);
            });
            ASSERT_TRUE(WIFSIGNALED(status)) << signal << " " << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(clitest::ReadFile("output.txt"), c.expected)
                << "signal " << signal << " written out " << c.writtenOut << " meanwhile "
                << static_cast<int>(c.meanwhile);
        }
    }
}

}  // namespace
