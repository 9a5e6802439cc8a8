// How the simulated agent program serves: no client holds another, requests
// run one at a time in the order they arrived, and the program listens at
// once and stops at once whatever its request thread is doing. The program
// runs as a process of its own; the serving machinery (AgentServer) is also
// driven in-process with handlers of the test's own, where a request must
// be held or a limit shortened.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_entry.h"
#include "cli_test_util.h"
#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_agent_requests.h"
#include "platform/persist.h"
#include "sim/agent_process.h"
#include "sim/agent_server.h"
#include "support/trace_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using sim::Connect;
using sim::SendBytes;

// Reads until the peer closes (or the time passes); the bytes read.
std::vector<uint8_t> ReadToClose(int fd, milliseconds limit = milliseconds(5000), bool* closed = nullptr) {
    std::vector<uint8_t> bytes;
    const auto until = Clock::now() + limit;
    if (closed != nullptr) *closed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return bytes;
        uint8_t buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed != nullptr) *closed = true;
            return bytes;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
}

// Whether the peer closed the connection (end of stream or reset) within the time.
bool PeerClosed(int fd, milliseconds within) {
    bool closed = false;
    ReadToClose(fd, within, &closed);
    return closed;
}

using sim::RequestBytes;

using sim::ClosingErrorOf;

// A revision request whose host name declares a length of 4 GB (length
// and count both), and nothing after it.
std::vector<uint8_t> HugeLengthRequest() {
    testsupport::TraceCapture trace;
    const std::string host = "huge-length-host";
    std::vector<uint8_t> bytes = RequestBytes(QW_RevisionRequest(host, "sim-dpe"));
    auto at = std::search(bytes.begin(), bytes.end(), host.begin(), host.end());
    EXPECT_NE(at, bytes.end());
    const size_t text = static_cast<size_t>(at - bytes.begin());
    bytes.resize(text);
    std::fill(bytes.end() - 8, bytes.end(), 0xff);
    return bytes;
}

class AgentServing : public ::testing::Test {
  protected:
    void SetUp() override { clitest::ForgetLoopbackAgent(); }
    void TearDown() override {
        agent_.reset();
        clitest::ForgetLoopbackAgent();
    }

    // One honest `luns` through the engine; how long it took.
    milliseconds HonestLuns() {
        std::vector<std::string> words{"qrvxcli", "-h", "127.0.0.1", "-s", agent_->Port(), "-f", "out.txt", "luns"};
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        testsupport::TraceCapture trace;
        std::string text;
        const auto start = Clock::now();
        EXPECT_EQ(RunCliInvocation(text, static_cast<int>(argv.size()), argv.data()), 0) << text << agent_->Log();
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        EXPECT_NE(clitest::ReadFile("out.txt").find("LUN Information"), std::string::npos);
        return took;
    }

    clitest::ScratchDir dir_;
    std::unique_ptr<sim::AgentProcess> agent_;
};

TEST_F(AgentServing, HostileClientsDelayNoHonestExchange) {
    agent_ = std::make_unique<sim::AgentProcess>(dir_.Path());
    ASSERT_FALSE(agent_->Port().empty()) << agent_->Log();
    const int port = std::stoi(agent_->Port());
    testsupport::TraceCapture trace;
    const std::vector<uint8_t> revision = RequestBytes(QW_RevisionRequest("127.0.0.1", ""));
    const std::vector<uint8_t> query = RequestBytes(QW_QueryServerSubsystemsRequest("127.0.0.1", "", 1, 1));
    const std::string undecodable = QW_RAIDXX_GLOBALS::WhyString(35);

    struct Case {
        const char* what;
        std::vector<uint8_t> sent;   // at once, on connecting
        bool trickle;                 // then the revision request a byte at a time
        bool agentKeepsIt;            // the agent holds the connection open meanwhile
        std::string expectedError;    // the reply's error, when the client reads one
    } cases[] = {
        {"idle", {}, false, true, ""},
        {"trickling", {}, true, true, "OK"},
        {"never reading its reply", query, false, false, ""},
        {"random bytes", {0x9c, 0x31, 0xf7, 0x00, 0x42, 0xe5, 0x65, 0x73, 0x01, 0x7e, 0x11, 0xd0}, false, false,
         undecodable},
        {"4 GB length", HugeLengthRequest(), false, false, undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int hostile = Connect(port);
        ASSERT_GE(hostile, 0);
        ASSERT_TRUE(SendBytes(hostile, c.sent));
        std::atomic<bool> stop{false};
        std::atomic<size_t> trickled{0};
        std::thread trickler;
        if (c.trickle) {
            trickler = std::thread([&] {
                // All but the last byte, one at a time.
                while (!stop && trickled + 1 < revision.size()) {
                    if (::send(hostile, &revision[trickled], 1, MSG_NOSIGNAL) != 1) return;
                    ++trickled;
                    std::this_thread::sleep_for(milliseconds(5));
                }
            });
        }
        std::this_thread::sleep_for(milliseconds(100));
        const milliseconds took = HonestLuns();
        EXPECT_LT(took.count(), 1000);
        if (c.agentKeepsIt) {
            EXPECT_FALSE(PeerClosed(hostile, milliseconds(0)));
        }
        stop = true;
        if (trickler.joinable()) trickler.join();
        if (c.trickle) {
            // The trickled request is whole with its last byte, and answered.
            ASSERT_TRUE(SendBytes(hostile, std::vector<uint8_t>(revision.begin() + trickled, revision.end())));
        }
        if (!c.expectedError.empty()) {
            EXPECT_EQ(ClosingErrorOf(ReadToClose(hostile)), c.expectedError);
        }
        ::close(hostile);
    }
}

TEST_F(AgentServing, HelpPrintsTheUsageAndExitsZero) {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command = (self.parent_path() / "qrvx_sim_agent").string() + " --help 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(out.rfind("usage: ", 0), 0u) << out;
    EXPECT_NE(out.find("--serial DEVICE"), std::string::npos) << out;
}

// A pty pair with nothing on the far end: an SP that never answers.
class SilentLine {
  public:
    SilentLine() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            if (const char* name = ::ptsname(master_)) path_ = name;
        }
    }
    ~SilentLine() {
        if (master_ >= 0) ::close(master_);
    }
    const std::string& Path() const { return path_; }

  private:
    int master_ = -1;
    std::string path_;
};

TEST_F(AgentServing, SilentSpHoldsRequestsButNeitherListeningNorStopping) {
    SilentLine line;
    ASSERT_FALSE(line.Path().empty());
    enum class Stop { kSignal, kEndOfInput };
    for (Stop how : {Stop::kSignal, Stop::kEndOfInput}) {
        SCOPED_TRACE(how == Stop::kSignal ? "SIGTERM" : "end of input");
        const auto start = Clock::now();
        agent_ = std::make_unique<sim::AgentProcess>(dir_.Path(), std::vector<std::string>{"--serial", line.Path()},
                                                     false);
        ASSERT_FALSE(agent_->Port().empty()) << agent_->Log();
        EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count(), 2000);

        // Taking the array into management waits for the SP: an honest
        // request waits behind it, connected and unanswered.
        testsupport::TraceCapture trace;
        const int client = Connect(std::stoi(agent_->Port()));
        ASSERT_GE(client, 0);
        ASSERT_TRUE(SendBytes(client, RequestBytes(QW_RevisionRequest("127.0.0.1", ""))));
        bool closed = true;
        EXPECT_TRUE(ReadToClose(client, milliseconds(300), &closed).empty());
        EXPECT_FALSE(closed);

        const auto stopAt = Clock::now();
        if (how == Stop::kSignal) {
            agent_->Signal(SIGTERM);
        } else {
            agent_->CloseInput();
        }
        EXPECT_EQ(agent_->ExitStatus(), 0) << agent_->Log();
        EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - stopAt).count(), 2000);
        EXPECT_TRUE(PeerClosed(client, milliseconds(1000)));
        EXPECT_EQ(agent_->CountLines("the request thread is still busy, exiting without it"), 1) << agent_->Log();
        ::close(client);
        agent_.reset();
    }
}

// ---- the serving machinery in-process -------------------------------------

// Handlers that record the requests (by their first byte, which the
// clients below make unique), can hold the request thread, and answer with
// a reply that starts as the agent's replies do.
class Recorder {
  public:
    sim::AgentServer::Handlers Handlers() {
        sim::AgentServer::Handlers h;
        h.answer = [this](const sim::Received& r) {
            std::unique_lock<std::mutex> lock(mutex_);
            answered_.push_back(r.bytes.empty() ? '-' : static_cast<char>(r.bytes[0]));
            changed_.notify_all();
            changed_.wait(lock, [this] { return !held_; });
            return Reply();
        };
        h.dropped = [this](const sim::Received& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            dropped_.push_back(r.bytes.empty() ? '-' : static_cast<char>(r.bytes[0]));
            changed_.notify_all();
        };
        return h;
    }
    static std::vector<uint8_t> Reply() {
        platform::OutStream out;
        out.WriteHeader();
        out.PutString("the reply");
        return out.Take();
    }
    void Hold(bool held) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }
    // Waits until count requests were answered or dropped in all.
    bool WaitSeen(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, milliseconds(5000),
                                 [&] { return answered_.size() + dropped_.size() >= count; });
    }
    std::string Answered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return answered_;
    }
    std::string Dropped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return dropped_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::string answered_;
    std::string dropped_;
};

// Twelve bytes that are no stream: decoded (as a failure) at once.
std::vector<uint8_t> Garbage(char lead) {
    std::vector<uint8_t> bytes(12, 'x');
    bytes[0] = static_cast<uint8_t>(lead);
    return bytes;
}

TEST(AgentServer, RequestsRunInArrivalOrderAndThoseOfClientsGoneAreDropped) {
    Recorder recorder;
    recorder.Hold(true);
    sim::AgentServer server(0);
    server.Start(recorder.Handlers());

    // A holds the request thread; B, C, D queue behind it in this order
    // (the pauses let each arrive before the next, even on a busy machine).
    const milliseconds apart(150);
    const int a = Connect(server.Port());
    ASSERT_TRUE(SendBytes(a, Garbage('A')));
    ASSERT_TRUE(recorder.WaitSeen(1));
    const int b = Connect(server.Port());
    ASSERT_TRUE(SendBytes(b, Garbage('B')));
    std::this_thread::sleep_for(apart);
    const int c = Connect(server.Port());
    ASSERT_TRUE(SendBytes(c, Garbage('C')));
    ::shutdown(c, SHUT_WR);  // ends its sending only: it still reads the reply
    std::this_thread::sleep_for(apart);
    const int d = Connect(server.Port());
    ASSERT_TRUE(SendBytes(d, Garbage('D')));
    std::this_thread::sleep_for(apart);
    ::close(b);  // gives up before its turn
    std::this_thread::sleep_for(milliseconds(500));

    recorder.Hold(false);
    ASSERT_TRUE(recorder.WaitSeen(4));
    EXPECT_EQ(recorder.Answered(), "ACD");
    EXPECT_EQ(recorder.Dropped(), "B");
    for (int fd : {a, c, d}) {
        bool closed = false;
        EXPECT_EQ(ReadToClose(fd, milliseconds(5000), &closed), Recorder::Reply());
        EXPECT_TRUE(closed);
        ::close(fd);
    }
    EXPECT_TRUE(server.Stop(milliseconds(1000)));
}

TEST(AgentServer, ConnectionWithoutProgressEndsAloneAndAQueuedOneWaits) {
    Recorder recorder;
    recorder.Hold(true);
    sim::AgentServer server(0, milliseconds(300));
    server.Start(recorder.Handlers());

    const int queued = Connect(server.Port());
    ASSERT_TRUE(SendBytes(queued, Garbage('Q')));
    ASSERT_TRUE(recorder.WaitSeen(1));
    const int idle = Connect(server.Port());
    const int partial = Connect(server.Port());
    platform::OutStream header;
    header.WriteHeader();
    ASSERT_TRUE(SendBytes(partial, header.Bytes()));  // a header, then nothing

    EXPECT_TRUE(PeerClosed(idle, milliseconds(2000)));
    EXPECT_TRUE(PeerClosed(partial, milliseconds(2000)));
    // Waiting for its turn is no lack of progress.
    EXPECT_FALSE(PeerClosed(queued, milliseconds(200)));
    recorder.Hold(false);
    EXPECT_EQ(ReadToClose(queued), Recorder::Reply());
    for (int fd : {queued, idle, partial}) ::close(fd);
}

TEST(AgentServer, StopGivesUpOnAStuckRequest) {
    Recorder recorder;
    recorder.Hold(true);
    auto server = std::make_unique<sim::AgentServer>(0);
    server->Start(recorder.Handlers());
    const int fd = Connect(server->Port());
    ASSERT_TRUE(SendBytes(fd, Garbage('S')));
    ASSERT_TRUE(recorder.WaitSeen(1));
    const auto start = Clock::now();
    EXPECT_FALSE(server->Stop(milliseconds(200)));
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count(), 1000);
    // Its client is let go at once.
    EXPECT_TRUE(PeerClosed(fd, milliseconds(1000)));
    ::close(fd);
    recorder.Hold(false);
    EXPECT_TRUE(server->Stop(milliseconds(1000)));
}

}  // namespace
