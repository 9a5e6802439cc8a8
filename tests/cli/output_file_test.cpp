// The held output file when more than one writer has it open, and when a
// stop signal ends the process that holds it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/stop_signal.h"
#include "cli_test_util.h"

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

TEST(HeldOutputFile, ConcurrentProcessesLeaveOneWholeReport) {
    // Four processes write one file at once, round after round, released
    // together so that their writes overlap: the file always ends with one
    // writer's whole text. Large texts keep each write long enough to
    // overlap another.
    clitest::ScratchDir dir;
    std::vector<std::string> texts;
    for (std::size_t kib : {512, 192, 64, 16}) texts.push_back(std::string(kib * 1024 - 1, char('a' + kib % 23)) + "\n");
    constexpr int kRounds = 30;
    int mixed = 0;
    for (int round = 0; round < kRounds; ++round) {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (std::size_t writer = 0; writer < texts.size(); ++writer) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(go[1]);
                const std::string& text = texts[writer];
                CliOutputFile file;
                if (!file.Open("output.txt", CliOutputFile::Mode::kReport)) ::_exit(2);
                const std::size_t half = text.size() / 2;
                file << text.substr(0, half);
                char byte;
                while (::read(go[0], &byte, 1) < 0) {
                }
                if (round % 2 == 1) file.WriteOut();
                file << text.substr(half);
                ::_exit(file.Close() ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::string found = clitest::ReadFile("output.txt");
        bool whole = false;
        for (const std::string& text : texts) whole = whole || found == text;
        if (!whole) ++mixed;
    }
    EXPECT_EQ(mixed, 0) << "rounds of " << kRounds << " that left a mixed file";
}

// Runs body in a child process; its wait status.
template <typename Body>
int InChild(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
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

}  // namespace
