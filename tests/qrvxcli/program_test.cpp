// The qrvxcli program as a process: exit statuses and output file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "foundation/qw_class_ids.h"
#include "sim/agent_process.h"
#include "sim/agent_replies.h"
#include "sim/fake_agent.h"
#include "support/child_signals.h"
#include "support/trace_capture.h"

namespace {

// The program sits one directory above the test programs.
std::string ProgramPath() {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / "qrvxcli").string();
}

struct Outcome {
    int status = -100;
    std::string out;
};

std::string BatchProgramPath() {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / "qrvxall").string();
}

// How a program is started besides its arguments.
struct Start {
    // Where its standard output goes (stdout.txt in its folder when empty).
    std::string out;
    // Where its standard error goes (the test's own when empty).
    std::string err;
    // The most bytes it may write into a file (RLIMIT_FSIZE), SIGXFSZ
    // ignored so that a write beyond fails; 0 for no limit.
    rlim_t fileSize = 0;
};

Start ToFullDevice() {
    Start start;
    start.out = "/dev/full";
    return start;
}

Start FileSizeLimit(rlim_t bytes) {
    Start start;
    start.fileSize = bytes;
    return start;
}

// Starts the program in dir with the arguments (no shell), standard output
// to stdout.txt there; its process ID.
pid_t StartProgram(const std::string& dir, const std::vector<std::string>& arguments,
                   const std::string& program = ProgramPath(), const Start& start = Start()) {
    const std::string outPath = start.out.empty() ? dir + "/stdout.txt" : start.out;
    pid_t pid = ::fork();
    if (pid == 0) {
        testsupport::DefaultStopSignals();
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) ::_exit(121);
        ::dup2(fd, 1);
        if (!start.err.empty()) {
            int err = ::open(start.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0) ::_exit(121);
            ::dup2(err, 2);
        }
        if (start.fileSize != 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {start.fileSize, start.fileSize};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(122);
    }
    return pid;
}

// Runs the program in dir with the arguments (no shell), standard output to a file.
Outcome RunProgram(const std::string& dir, const std::vector<std::string>& arguments) {
    const std::string outPath = dir + "/stdout.txt";
    pid_t pid = StartProgram(dir, arguments);
    Outcome outcome;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    std::FILE* in = std::fopen(outPath.c_str(), "rb");
    if (in) {
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, in)) > 0) outcome.out.append(block, n);
        std::fclose(in);
    }
    return outcome;
}

std::vector<uint8_t> RevisionReply() {
    return sim::ReplyStream().Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes();
}

// The answer to the subsystem query: one array, sd1, whose connection
// carries the host name given.
std::vector<uint8_t> OneArrayReply(const std::string& hostName) {
    sim::WireSubsystemDescriptor d;
    d.subsystemClassId = QW_SkelmSubsystem_ClassId;
    d.connection.hostName = hostName;
    d.connection.hostAddress = "127.0.0.1";
    d.connection.deviceName = "sd1";
    d.connection.factoryName = "sd1";
    d.connection.suffix = 1;
    return sim::ReplyStream().SubsystemDescriptor(d).Error(sim::OkError()).Bytes();
}

// An agent that answers every request: its revision, and one array whose
// connection carries hostName.
void AnswerWithOneArray(sim::FakeAgent& agent, const std::string& hostName) {
    agent.SetHandler([hostName](const sim::Received& r) {
        if (r.ClassId() == QW_RevisionRequest_ClassId)
            return sim::Exchange::Reply(RevisionReply());
        return sim::Exchange::Reply(OneArrayReply(hostName));
    });
}

// An agent that answers every other subsystem query (the first, the third,
// ...), counted in queries, and nothing else but the revision: a command
// that asks again after its connect step waits for ever.
void AnswerEveryOtherQuery(sim::FakeAgent& agent, std::atomic<int>& queries) {
    agent.SetHandler([&queries](const sim::Received& r) {
        if (r.ClassId() == QW_RevisionRequest_ClassId)
            return sim::Exchange::Reply(RevisionReply());
        if (r.ClassId() != QW_QueryServerSubsystemsRequest_ClassId || ++queries % 2 == 0)
            return sim::Exchange::Silent();
        return sim::Exchange::Reply(OneArrayReply("127.0.0.1"));
    });
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qrvxcli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(Program, ExitStatuses) {
    ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath();
    Outcome none = RunProgram(dir_, {});
    EXPECT_EQ(none.status, 255);  // -1
    EXPECT_EQ(none.out.substr(0, 15), "Usage: QRVXCLI ");
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/output.txt"));

    std::filesystem::remove(dir_ + "/output.txt");
    Outcome help = RunProgram(dir_, {"-h", "nohost.invalid", "luns", "-help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, 39), "Torvel Kestrana Data Zentrix CLI 2.0.0 ");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/output.txt"));  // no agent contacted, no file

    Outcome unknown = RunProgram(dir_, {"-h", "127.0.0.1", "-s", "1", "-t", "2", "luns"});
    EXPECT_EQ(unknown.status, 255);
    EXPECT_EQ(unknown.out.rfind("Error contacting agent, verify agent status ", 0), 0u) << unknown.out;
}

TEST_F(Program, ReportAgainstTheFakeAgent) {
    sim::FakeAgent agent;
    AnswerWithOneArray(agent, "agenthost");
    Outcome run = RunProgram(dir_, {"-h", "127.0.0.1", "-s", std::to_string(agent.Port()), "-o", "luns"});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string report = "\nLUN Information\n===============\n\n127.0.0.1  \n"
                               "\nTotal Number of Available Luns: 0\n\n";
    EXPECT_EQ(run.out, report);
    std::FILE* in = std::fopen((dir_ + "/output.txt").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char block[256] = {};
    std::size_t n = std::fread(block, 1, sizeof block - 1, in);
    std::fclose(in);
    EXPECT_EQ(std::string(block, n), report);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Waits until the agent accepted count connections (at most 20 seconds).
bool WaitConnections(const sim::FakeAgent& agent, size_t count) {
    for (int i = 0; i < 2000 && agent.ConnectionCount() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return agent.ConnectionCount() >= count;
}

// An agent that answers the first contact and then never answers.
void AnswerOnlyTheRevision(sim::FakeAgent& agent) {
    agent.SetHandler([](const sim::Received& r) {
        if (r.ClassId() == QW_RevisionRequest_ClassId)
            return sim::Exchange::Reply(RevisionReply());
        return sim::Exchange::Silent();
    });
}

TEST_F(Program, StopSignalWhileWaitingLeavesWhatTheCommandWrote) {
    // fault writes its heading and then asks the agent for the arrays anew;
    // a command stopped while it waits for that answer leaves the heading in
    // its output file and ends by the signal.
    std::atomic<int> queries{0};
    sim::FakeAgent agent;
    AnswerEveryOtherQuery(agent, queries);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string dir = dir_ + "/" + std::to_string(signal);
        std::filesystem::create_directory(dir);
        const int before = queries.load();
        pid_t pid = StartProgram(dir, {"-h", "127.0.0.1", "-s", std::to_string(agent.Port()), "-f", "report.txt",
                                       "fault", "-sys"});
        for (int i = 0; i < 2000 && queries.load() < before + 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(queries.load(), before + 2) << signal;
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << " " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadWhole(dir + "/report.txt"), "\nFault Status Information\n========================\n\n127.0.0.1  \n")
            << signal;
    }
}

TEST_F(Program, StoppedBatchKeepsTheLinesRunAndRemovesItsTemporaryFile) {
    // Line one writes the help text; line two waits for an agent that never
    // answers. Each run has an agent of its own, so the three run at once.
    std::vector<std::unique_ptr<sim::FakeAgent>> agents;
    std::vector<pid_t> pids;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : signals) {
        agents.push_back(std::make_unique<sim::FakeAgent>());
        AnswerOnlyTheRevision(*agents.back());
        const std::string dir = dir_ + "/" + std::to_string(signal);
        std::filesystem::create_directory(dir);
        std::ofstream(dir + "/script.txt") << "qrvxcli -help\nqrvxcli -s " << agents.back()->Port() << " luns\n";
        pids.push_back(StartProgram(dir, {"script.txt", "report.txt", "-h", "127.0.0.1"}, BatchProgramPath()));
    }
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const int signal = signals[i];
        const std::string dir = dir_ + "/" + std::to_string(signal);
        ASSERT_TRUE(WaitConnections(*agents[i], 2)) << signal;
        ASSERT_EQ(::kill(pids[i], signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pids[i], &status, 0), pids[i]);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << " " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        const std::string report = ReadWhole(dir + "/report.txt");
        EXPECT_EQ(report.rfind("Torvel Kestrana Data Zentrix CLI 2.0.0 ", 0), 0u) << report;
        EXPECT_EQ(report.find("LUN Information"), std::string::npos) << report;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"report.txt", "script.txt", "stdout.txt"})) << signal;
    }
}

TEST_F(Program, CommandStoppedBeforeItWritesLeavesNoEarlierReport) {
    // A report, then a command stopped while it waits for the agent, before
    // it wrote anything: the output file holds nothing, not the report of
    // the run before.
    sim::FakeAgent answering;
    AnswerWithOneArray(answering, "127.0.0.1");
    sim::FakeAgent silent;
    AnswerOnlyTheRevision(silent);
    std::size_t connections = 0;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Outcome first = RunProgram(dir_, {"-h", "127.0.0.1", "-s", std::to_string(answering.Port()), "luns"});
        ASSERT_EQ(first.status, 0) << first.out;
        ASSERT_NE(ReadWhole(dir_ + "/output.txt").find("LUN Information"), std::string::npos);

        pid_t pid = StartProgram(dir_, {"-h", "127.0.0.1", "-s", std::to_string(silent.Port()), "luns"});
        connections += 2;  // the revision, then the query left unanswered
        ASSERT_TRUE(WaitConnections(silent, connections)) << signal;
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << " " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadWhole(dir_ + "/output.txt"), "") << signal;
    }
}

// A second command writes its whole report (an empty LUN list) into
// out.txt while the first, pid, is held; then the first is stopped by
// signal: it must end by that signal and leave the second's report whole.
void SecondCommandThenStop(const std::string& dir, int answeringPort, const std::string& report, pid_t pid,
                           int signal) {
    Outcome second = RunProgram(dir, {"-h", "127.0.0.1", "-s", std::to_string(answeringPort), "-f", "out.txt", "luns"});
    EXPECT_EQ(second.status, 0) << second.out;
    ASSERT_EQ(ReadWhole(dir + "/out.txt"), report) << signal;
    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << signal << " " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(ReadWhole(dir + "/out.txt"), report) << signal;
}

TEST_F(Program, StoppedCommandLeavesTheReportAnotherCommandWroteAfterItsClaim) {
    // A command claims out.txt and waits for an agent that does not answer;
    // meanwhile a second command writes its whole report there. Stopping
    // the first leaves the second's report: the file is no longer the one
    // the first found.
    sim::FakeAgent answering;
    AnswerWithOneArray(answering, "127.0.0.1");
    sim::FakeAgent silent;
    AnswerOnlyTheRevision(silent);
    std::size_t connections = 0;
    const std::string report = "\nLUN Information\n===============\n\n127.0.0.1  \n"
                               "\nTotal Number of Available Luns: 0\n\n";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::ofstream(dir_ + "/out.txt") << "an earlier report\n";
        pid_t pid = StartProgram(dir_, {"-h", "127.0.0.1", "-s", std::to_string(silent.Port()), "-f", "out.txt",
                                        "luns"});
        connections += 2;  // the revision, then the query left unanswered
        ASSERT_TRUE(WaitConnections(silent, connections)) << signal;
        SecondCommandThenStop(dir_, answering.Port(), report, pid, signal);
    }
}

TEST_F(Program, StoppedCommandLeavesTheReportAnotherCommandFinishedInItsFile) {
    // fault opens out.txt, holds its heading and waits for an agent that
    // does not answer its second query; meanwhile a second command opens
    // the same file and writes its whole report there. Stopping the first
    // leaves that report whole: the file is no longer as the first left it.
    std::atomic<int> queries{0};
    sim::FakeAgent stalling;
    AnswerEveryOtherQuery(stalling, queries);
    sim::FakeAgent answering;
    AnswerWithOneArray(answering, "127.0.0.1");
    const std::string report = "\nLUN Information\n===============\n\n127.0.0.1  \n"
                               "\nTotal Number of Available Luns: 0\n\n";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const int before = queries.load();
        pid_t pid = StartProgram(dir_, {"-h", "127.0.0.1", "-s", std::to_string(stalling.Port()), "-f", "out.txt",
                                        "fault", "-sys"});
        for (int i = 0; i < 2000 && queries.load() < before + 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(queries.load(), before + 2) << signal;
        SecondCommandThenStop(dir_, answering.Port(), report, pid, signal);
    }
}

// A child process that holds an exclusive lock on the file until it is
// killed, as `flock -x FILE sleep ...` does.
class ForeignLock {
public:
    explicit ForeignLock(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            (void)!::write(ready[1], "l", 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte;
        held_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignLock() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    bool Held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(Program, LockHeldByAnotherProgramIsWaitedForAboutTwoSecondsPerCommand) {
    // A command writes its file more than once (truncated when opened,
    // written when done); a lock another program keeps costs about
    // 2 seconds for all of them, and the report is still whole.
    std::atomic<int> queries{0};
    sim::FakeAgent agent;
    AnswerWithOneArray(agent, "127.0.0.1");
    const std::string port = std::to_string(agent.Port());
    const auto loneStart = std::chrono::steady_clock::now();
    Outcome lone = RunProgram(dir_, {"-h", "127.0.0.1", "-s", port, "luns"});
    const double loneSeconds = SecondsSince(loneStart);
    ASSERT_EQ(lone.status, 0) << lone.out;
    const std::string report = ReadWhole(dir_ + "/output.txt");
    ASSERT_NE(report.find("Total Number of Available Luns"), std::string::npos) << report;
    std::filesystem::remove(dir_ + "/output.txt");
    {
        ForeignLock lock(dir_ + "/output.txt");
        ASSERT_TRUE(lock.Held());
        const auto start = std::chrono::steady_clock::now();
        Outcome run = RunProgram(dir_, {"-h", "127.0.0.1", "-s", port, "luns"});
        const double seconds = SecondsSince(start);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_GE(seconds, 1.5);  // the lock was waited for
        // One wait of about 2 s, then no more: the command's own work (a
        // good part of a second under a sanitizer, more on a busy machine)
        // comes on top, still below the 4 s of a second wait.
        EXPECT_LT(seconds, 3.5 + loneSeconds);
        EXPECT_EQ(ReadWhole(dir_ + "/output.txt"), report);
    }

    // The stop signal's handler has no time of its own: stopped after the
    // budget went on the open, the command ends at once.
    AnswerEveryOtherQuery(agent, queries);
    ForeignLock lock(dir_ + "/report.txt");
    ASSERT_TRUE(lock.Held());
    pid_t pid = StartProgram(dir_, {"-h", "127.0.0.1", "-s", port, "-f", "report.txt", "fault", "-sys"});
    for (int i = 0; i < 2000 && queries.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(queries.load(), 2);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_LT(SecondsSince(start), 1.5);  // no second wait of 2 s
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadWhole(dir_ + "/report.txt"), "\nFault Status Information\n========================\n\n127.0.0.1  \n");
}

// A child process that takes the file's lock for 1.2 seconds and gives it
// back for 0.1 second, again and again, reading the file at the start and
// the end of each hold, until Stop.
class CyclingLock {
public:
    explicit CyclingLock(const std::string& path) {
        int stop[2], result[2];
        if (::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(stop[1]);
            ::close(result[0]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) ::_exit(1);
            int counts[2] = {0, 0};  // holds, holds during which the file changed
            for (;;) {
                struct pollfd done = {stop[0], POLLIN, 0};
                if (::poll(&done, 1, 0) != 0) break;
                if (::flock(fd, LOCK_EX) != 0) ::_exit(1);
                const std::string before = Contents(fd);
                ::usleep(1200000);
                const std::string after = Contents(fd);
                ::flock(fd, LOCK_UN);
                ++counts[0];
                if (before != after) ++counts[1];
                ::usleep(100000);
            }
            (void)!::write(result[1], counts, sizeof counts);
            ::_exit(0);
        }
        ::close(stop[0]);
        ::close(result[1]);
        stop_ = stop[1];
        result_ = result[0];
    }
    ~CyclingLock() { Stop(); }
    CyclingLock(const CyclingLock&) = delete;
    CyclingLock& operator=(const CyclingLock&) = delete;

    // Ends the cycle after the hold under way; false when the child failed.
    bool Stop() {
        if (pid_ <= 0) return false;
        // A byte, not the pipe's end: other children hold its write end too.
        (void)!::write(stop_, "s", 1);
        ::close(stop_);
        int counts[2] = {-1, -1};
        const bool read = ::read(result_, counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
        ::close(result_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        holds_ = counts[0];
        changed_ = counts[1];
        return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    int Holds() const { return holds_; }
    int HoldsWithAChange() const { return changed_; }

private:
    static std::string Contents(int fd) {
        std::string text;
        char block[65536];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(fd, block, sizeof block, at);
            if (n <= 0) return text;
            text.append(block, static_cast<std::size_t>(n));
            at += n;
        }
    }
    pid_t pid_ = -1;
    int stop_ = -1;
    int result_ = -1;
    int holds_ = -1;
    int changed_ = -1;
};

using sim::AgentProcess;

TEST_F(Program, ReportAgainstTheSimulatedAgentProgram) {
    AgentProcess agent(dir_);
    ASSERT_FALSE(agent.Port().empty()) << agent.Log();
    Outcome run = RunProgram(dir_, {"-h", "127.0.0.1", "-s", agent.Port(), "-o", "luns", "-total", "-num"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\nTotal Number of Available Luns: 2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nUnit Number:               \t1\n"), std::string::npos) << run.out;
    // The end of its input stops the agent.
    agent.CloseInput();
    EXPECT_EQ(agent.ExitStatus(), 0);
    const std::string log = agent.Log();
    EXPECT_NE(log.find("QW_RevisionRequest device '': 1 object(s), OK\n"), std::string::npos) << log;
    EXPECT_NE(log.find("QW_QueryServerSubsystemsRequest device '': 1 object(s), OK\n"), std::string::npos) << log;
}

TEST_F(Program, BatchRunsWritingOneReportLeaveOneWholeReport) {
    // Two qrvxall runs of different scripts write one report at once, 20
    // rounds (all rounds at the same time, each in a folder of its own, as
    // every line takes 2 seconds): each round leaves one run's whole report,
    // byte for byte that of a lone run. And a qrvxcli writing a qrvxall
    // report between its lines leaves qrvxall's whole report, the last
    // writer's.
    AgentProcess agent(dir_);
    ASSERT_FALSE(agent.Port().empty()) << agent.Log();
    const std::string scripts[2] = {
        "qrvxcli -s " + agent.Port() + " luns\nqrvxcli -s " + agent.Port() + " sp\n",
        "qrvxcli -s " + agent.Port() + " bbu\nqrvxcli -s " + agent.Port() + " chassis\n",
    };
    auto makeDir = [this, &scripts](const std::string& name) {
        const std::string dir = dir_ + "/" + name;
        std::filesystem::create_directory(dir);
        for (int i = 0; i < 2; ++i) std::ofstream(dir + "/script" + std::to_string(i) + ".txt") << scripts[i];
        return dir;
    };
    auto startBatch = [](const std::string& dir, int script) {
        return StartProgram(dir, {"script" + std::to_string(script) + ".txt", "report.txt", "-h", "127.0.0.1"},
                            BatchProgramPath());
    };
    auto exitStatus = [](pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    };

    std::vector<std::pair<std::string, pid_t>> runs;
    for (int i = 0; i < 2; ++i) {
        const std::string dir = makeDir("lone" + std::to_string(i));
        runs.emplace_back(dir, startBatch(dir, i));
    }
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::string dir = makeDir("round" + std::to_string(round));
        for (int i = 0; i < 2; ++i) runs.emplace_back(dir, startBatch(dir, i));
    }
    const std::string between = makeDir("between");
    const pid_t batch = startBatch(between, 0);
    // The report has its first line: the qrvxcli writes it before the second.
    for (int i = 0; i < 1000 && ReadWhole(between + "/report.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Outcome cli = RunProgram(between, {"-h", "127.0.0.1", "-s", agent.Port(), "-f", "report.txt", "bbu"});
    EXPECT_EQ(cli.status, 0) << cli.out;
    EXPECT_NE(ReadWhole(between + "/report.txt").find("BBU/SPS Information"), std::string::npos);

    for (const auto& [dir, pid] : runs) EXPECT_EQ(exitStatus(pid), 0) << dir;
    EXPECT_EQ(exitStatus(batch), 0);
    const std::string lone[2] = {ReadWhole(dir_ + "/lone0/report.txt"), ReadWhole(dir_ + "/lone1/report.txt")};
    ASSERT_NE(lone[0].find("Storage Processor Information"), std::string::npos) << lone[0];
    ASSERT_NE(lone[1].find("Chassis Information"), std::string::npos) << lone[1];
    for (int round = 0; round < kRounds; ++round) {
        const std::string found = ReadWhole(dir_ + "/round" + std::to_string(round) + "/report.txt");
        EXPECT_TRUE(found == lone[0] || found == lone[1]) << "round " << round << ":\n" << found;
    }
    EXPECT_EQ(ReadWhole(between + "/report.txt"), lone[0]);
}

TEST_F(Program, BatchRunWaitsForALockGivenBackAndSpendsAboutTwoSecondsOnOneKeptForGood) {
    // Three five-line runs at once, each in a folder of its own: one alone;
    // one while another program takes the report's lock for 1.2 s and gives
    // it back for 0.1 s, again and again: the run waits each time and never
    // writes while that program holds the lock (with one 2-second budget
    // for all waits, it would write in most holds once the budget is gone);
    // one while another program keeps the lock for good: that costs about
    // 2 seconds in all, not 2 seconds per write.
    AgentProcess agent(dir_);
    ASSERT_FALSE(agent.Port().empty()) << agent.Log();
    std::string script;
    for (const char* command : {"luns", "sp", "bbu", "chassis", "luns -num"})
        script += "qrvxcli -s " + agent.Port() + " " + command + "\n";
    const std::string names[] = {"alone", "cycled", "kept"};
    for (const std::string& name : names) {
        std::filesystem::create_directory(dir_ + "/" + name);
        std::ofstream(dir_ + "/" + name + "/script.txt") << script;
    }
    auto run = [this](const std::string& name) {
        return StartProgram(dir_ + "/" + name, {"script.txt", "report.txt", "-h", "127.0.0.1"}, BatchProgramPath());
    };
    CyclingLock cycling(dir_ + "/cycled/report.txt");
    ForeignLock kept(dir_ + "/kept/report.txt");
    ASSERT_TRUE(kept.Held());
    const auto start = std::chrono::steady_clock::now();
    pid_t pids[3];
    for (int i = 0; i < 3; ++i) pids[i] = run(names[i]);
    // Each run's time is taken when it ends, whichever ends first.
    double seconds[3] = {0, 0, 0};
    int statuses[3] = {-1, -1, -1};
    for (int left = 3; left > 0 && SecondsSince(start) < 120;) {
        for (int i = 0; i < 3; ++i) {
            int status = 0;
            if (pids[i] <= 0 || ::waitpid(pids[i], &status, WNOHANG) != pids[i]) continue;
            seconds[i] = SecondsSince(start);
            statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pids[i] = -1;
            --left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(statuses[i], 0) << names[i];
    const double aloneSeconds = seconds[0], cycledSeconds = seconds[1], keptSeconds = seconds[2];
    ASSERT_TRUE(cycling.Stop());

    const std::string report = ReadWhole(dir_ + "/alone/report.txt");
    ASSERT_NE(report.find("Chassis Information"), std::string::npos) << report;
    EXPECT_EQ(ReadWhole(dir_ + "/cycled/report.txt"), report);
    EXPECT_EQ(ReadWhole(dir_ + "/kept/report.txt"), report);
    EXPECT_GE(cycling.Holds(), 5);
    EXPECT_EQ(cycling.HoldsWithAChange(), 0) << "of " << cycling.Holds() << " holds";
    // About 2 seconds more; a wait per write would be 10 seconds or more.
    EXPECT_GE(keptSeconds - aloneSeconds, 1.0);
    EXPECT_LT(keptSeconds - aloneSeconds, 3.5)
        << "alone " << aloneSeconds << " s, kept " << keptSeconds << " s, cycled " << cycledSeconds << " s";
}

TEST_F(Program, FailedWritesAreToldWithTheFileAndTheReasonAndFailTheRun) {
    // Standard output on a full device, an output file, a report and a
    // line's temporary file cut by a file-size limit: each run tells the
    // one file and the reason on standard error and ends with its failure
    // status; a run whose writes succeed is as before. The qrvxall runs
    // (2 seconds a line) go at once, each in a folder of its own.
    AgentProcess agent(dir_);
    ASSERT_FALSE(agent.Port().empty()) << agent.Log();
    const std::vector<std::string> luns{"-h", "127.0.0.1", "-s", agent.Port(), "luns"};
    Outcome lone = RunProgram(dir_, luns);
    ASSERT_EQ(lone.status, 0);
    const std::string report = ReadWhole(dir_ + "/output.txt");
    ASSERT_GT(report.size(), 100u);
    const rlim_t half = report.size() / 2;
    const std::string script = "qrvxcli -s " + agent.Port() + " luns\nqrvxcli -s " + agent.Port() + " luns\n";

    struct Case {
        const char* name;
        bool batch;
        std::vector<std::string> arguments;
        Start start;
        int status;
        std::string errors;  // "outN.txt" stands for the temporary file's name
        std::string file;    // the file left, and what it holds
        std::string holds;
    } cases[] = {
        {"echo to a full device", false, {"-h", "127.0.0.1", "-s", agent.Port(), "-o", "luns"}, ToFullDevice(),
         255, "Error: Unable to write standard output: No space left on device\n", "output.txt", report},
        {"help to a full device", false, {"-help"}, ToFullDevice(), 255,
         "Error: Unable to write standard output: No space left on device\n", "", ""},
        {"output file cut", false, {"-h", "127.0.0.1", "-s", agent.Port(), "-f", "out.txt", "luns"},
         FileSizeLimit(half), 255, "Error: Unable to write out.txt: File too large\n", "out.txt",
         report.substr(0, half)},
        {"temporary file cut", true, {"script.txt", "report.txt", "-h", "127.0.0.1"}, FileSizeLimit(half), 5,
         "Error: Unable to write outN.txt: File too large\n", "report.txt", ""},
        {"report cut", true, {"script.txt", "report.txt", "-h", "127.0.0.1"}, FileSizeLimit(report.size() + half), 3,
         "Error: Unable to write report.txt: File too large\n", "report.txt", report + report.substr(0, half)},
        {"warning to a full device", true, {"warned.txt", "report.txt", "-h", "127.0.0.1"}, ToFullDevice(), 6,
         "Error: Unable to write standard output: No space left on device\n", "report.txt", report},
    };
    std::vector<pid_t> pids;
    for (Case& c : cases) {
        const std::string dir = dir_ + "/" + c.name;
        std::filesystem::create_directory(dir);
        std::ofstream(dir + "/script.txt") << script;
        std::ofstream(dir + "/warned.txt") << "x -s " << agent.Port() << " luns\n";
        c.start.err = dir + "/stderr.txt";
        pids.push_back(StartProgram(dir, c.arguments, c.batch ? BatchProgramPath() : ProgramPath(), c.start));
    }
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const Case& c = cases[i];
        const std::string dir = dir_ + "/" + c.name;
        int status = 0;
        ASSERT_EQ(::waitpid(pids[i], &status, 0), pids[i]);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << " " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
        std::string errors = ReadWhole(dir + "/stderr.txt");
        const std::size_t temporary = errors.find(" out");
        if (c.errors.find("outN.txt") != std::string::npos && temporary != std::string::npos) {
            const std::size_t end = errors.find(".txt", temporary);
            if (end != std::string::npos) errors.replace(temporary + 1, end - temporary - 1, "outN");
        }
        EXPECT_EQ(errors, c.errors) << c.name;
        if (!c.file.empty()) {
            EXPECT_EQ(ReadWhole(dir + "/" + c.file), c.holds) << c.name;
        }
        // Nothing of qrvxall's own is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename();
            EXPECT_FALSE(name.size() > 3 && name.starts_with("out") && std::isdigit(static_cast<unsigned char>(name[3])))
                << c.name << ": " << name;
        }
    }
}

TEST_F(Program, SimulatedAgentProgramStopsOnSignals) {
    for (int signal : {SIGTERM, SIGINT}) {
        AgentProcess agent(dir_);
        ASSERT_FALSE(agent.Port().empty()) << agent.Log();
        agent.Signal(signal);
        EXPECT_EQ(agent.ExitStatus(), 0) << signal;
    }
}

// Both programs decode bytes from a network peer and are often run as root
// to reach SCSI devices: their image is position-independent, so that the
// system places it at a random address like everything else.
TEST(ProgramImage, BothProgramsArePositionIndependentExecutables) {
    for (const std::string& path : {ProgramPath(), BatchProgramPath()}) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        // The headers come first: the start of the file holds them.
        std::vector<char> image(65536);
        in.read(image.data(), static_cast<std::streamsize>(image.size()));
        image.resize(static_cast<size_t>(in.gcount()));
        ASSERT_GE(image.size(), 64u);
        ASSERT_EQ(std::string(image.data(), 4), "\x7f" "ELF");
        ASSERT_EQ(image[4], 2) << "64-bit";
        auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(image[at])) | static_cast<unsigned>(static_cast<uint8_t>(image[at + 1])) << 8; };
        uint64_t phoff = 0;
        for (int i = 7; i >= 0; --i) phoff = phoff << 8 | static_cast<uint8_t>(image[32 + static_cast<size_t>(i)]);
        EXPECT_EQ(u16(16), 3u) << "ET_DYN, not ET_EXEC";
        // An interpreter tells a program from a shared library of the same type.
        bool interpreter = false;
        for (unsigned i = 0; i < u16(56); ++i) {
            const size_t at = phoff + i * u16(54);
            ASSERT_LE(at + 4, image.size());
            if (u16(at) == 3 && u16(at + 2) == 0) interpreter = true;  // PT_INTERP
        }
        EXPECT_TRUE(interpreter);
    }
}

}  // namespace
