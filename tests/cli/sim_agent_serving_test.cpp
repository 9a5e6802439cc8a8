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
#include "cli/invocation.h"
#include "cli_test_util.h"
#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_register.h"
#include "platform/persist.h"
#include "sim/agent_process.h"
#include "sim/agent_server.h"
#include "sim/log_limiter.h"
#include "support/loopback_client.h"
#include "support/silent_line.h"
#include "support/trace_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using sim::Connect;
using sim::SendBytes;
using testsupport::PeerClosed;
using testsupport::ReadToClose;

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

// The subsystems query a `luns` run sends, made with the command-line
// engine's manager; the classes of requests are known to this process
// from here on (the in-process server decodes them).
std::vector<uint8_t> LunsQuery() {
    GetCliManager();
    QW_RegisterAllClasses();
    testsupport::TraceCapture trace;
    return RequestBytes(QW_QueryServerSubsystemsRequest("127.0.0.1", "", 1, 1));
}

// Sends a request as a client that pauses longer and longer: after idle,
// all but its last tail bytes, then those one at a time, the gaps between
// them growing evenly from firstGap to lastGap; each send at its time from
// start, so that a late wake-up delays no later byte. When the last byte
// went (or the time a send failed).
Clock::time_point SendWithGrowingPauses(int fd, const std::vector<uint8_t>& request, size_t tail,
                                        Clock::time_point start, milliseconds idle, milliseconds firstGap,
                                        milliseconds lastGap) {
    Clock::time_point at = start + idle;
    std::this_thread::sleep_until(at);
    const size_t head = request.size() - tail;
    if (!SendBytes(fd, std::vector<uint8_t>(request.begin(), request.begin() + static_cast<ptrdiff_t>(head))))
        return Clock::now();
    for (size_t i = 0; i < tail; ++i) {
        at += firstGap + (lastGap - firstGap) * static_cast<int64_t>(i) / static_cast<int64_t>(tail - 1);
        std::this_thread::sleep_until(at);
        if (::send(fd, &request[head + i], 1, MSG_NOSIGNAL) != 1) break;
    }
    return Clock::now();
}

class AgentServing : public ::testing::Test {
  protected:
    void SetUp() override { clitest::ForgetLoopbackAgent(); }
    void TearDown() override {
        agent_.reset();
        clitest::ForgetLoopbackAgent();
    }

    // One honest `luns` through the engine; how long it took.
    milliseconds HonestLuns() { return clitest::HonestLuns(agent_->Port(), agent_->Log()); }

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
        // Waiting behind the hostile client would take the agent's
        // no-progress limit at least; where the agent keeps that client,
        // it still holds it after the honest exchange, unanswered.
        EXPECT_LT(took.count(), (sim::AgentServer::kNoProgressLimit / 2).count());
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

TEST_F(AgentServing, RequestWholeJustBeforeTheArrivalLimitAfterLongPausesIsAnswered) {
    // The program's own limits (10 s without progress, 30 s to arrive): 9 s
    // idle, then the subsystems query of `luns`, its last 11 bytes 1.5 s to
    // 2 s apart, whole some 28 s after the connection.
    agent_ = std::make_unique<sim::AgentProcess>(dir_.Path());
    ASSERT_FALSE(agent_->Port().empty()) << agent_->Log();
    const std::vector<uint8_t> query = LunsQuery();
    const int fd = Connect(std::stoi(agent_->Port()));
    ASSERT_GE(fd, 0);
    const auto start = Clock::now();
    const auto whole =
        SendWithGrowingPauses(fd, query, 11, start, milliseconds(9000), milliseconds(1500), milliseconds(2000));
    const auto wholeAfter = std::chrono::duration_cast<milliseconds>(whole - start).count();
    ASSERT_LT(wholeAfter, 30000) << "the test's client was too late";
    bool closed = false;
    const std::vector<uint8_t> reply = ReadToClose(fd, milliseconds(5000), &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(ClosingErrorOf(reply), "OK") << "whole " << wholeAfter << " ms after the connection";
    EXPECT_EQ(agent_->CountLines("cut a connection: "), 0) << agent_->Log();
    ::close(fd);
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

using testsupport::SilentLine;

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
        // The program gives its request thread a second, then ends
        // without it (its log says so); the silent SP would hold it far
        // longer.
        EXPECT_EQ(agent_->ExitStatus(), 0) << agent_->Log();
        EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - stopAt).count(), 4000);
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
// Why the server cut connections, in turn (its cut handler runs on the
// server's thread).
class CutLog {
  public:
    std::function<void(const std::string&)> Handler() {
        return [this](const std::string& why) {
            std::lock_guard<std::mutex> lock(mutex_);
            whys_.push_back(why);
        };
    }
    std::vector<std::string> Whys() {
        std::lock_guard<std::mutex> lock(mutex_);
        return whys_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> whys_;
};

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

// Waits until the server has tried count decodes in all: a client's
// garbage is decoded once, as it arrives, and queued at once, so this
// tells that the requests sent so far are queued.
bool WaitDecodes(const sim::AgentServer& server, uint64_t count) {
    const auto until = Clock::now() + milliseconds(5000);
    while (server.Decodes() < count) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// Waits until count requests wait in the server's queue.
bool WaitQueued(sim::AgentServer& server, size_t count) {
    const auto until = Clock::now() + milliseconds(5000);
    while (server.Queued() < count) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

TEST(AgentServer, RequestsRunInArrivalOrderAndThoseOfClientsGoneAreDropped) {
    Recorder recorder;
    recorder.Hold(true);
    sim::AgentServer server(0);
    server.Start(recorder.Handlers());

    // A holds the request thread; B, C, D queue behind it in this order
    // (each is queued before the next is sent, however busy the machine).
    const int a = Connect(server.Port());
    ASSERT_TRUE(SendBytes(a, Garbage('A')));
    ASSERT_TRUE(recorder.WaitSeen(1));
    const int b = Connect(server.Port());
    ASSERT_TRUE(SendBytes(b, Garbage('B')));
    ASSERT_TRUE(WaitDecodes(server, 2));
    const int c = Connect(server.Port());
    ASSERT_TRUE(SendBytes(c, Garbage('C')));
    ::shutdown(c, SHUT_WR);  // ends its sending only: it still reads the reply
    ASSERT_TRUE(WaitDecodes(server, 3));
    const int d = Connect(server.Port());
    ASSERT_TRUE(SendBytes(d, Garbage('D')));
    ASSERT_TRUE(WaitDecodes(server, 4));
    ::close(b);  // gives up before its turn
    // Dropped at once, not when its turn comes: the request thread is
    // still held.
    ASSERT_TRUE(recorder.WaitSeen(2));
    EXPECT_EQ(recorder.Dropped(), "B");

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

    EXPECT_TRUE(PeerClosed(idle, milliseconds(5000)));
    EXPECT_TRUE(PeerClosed(partial, milliseconds(5000)));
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
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count(), 2000);
    // Its client is let go at once.
    EXPECT_TRUE(PeerClosed(fd, milliseconds(1000)));
    ::close(fd);
    recorder.Hold(false);
    EXPECT_TRUE(server->Stop(milliseconds(1000)));
}

// Whether the peer ends the connection with a reset within the time (what
// it sent before is read and counted in got).
bool EndsWithReset(int fd, milliseconds within, size_t* got = nullptr) {
    const auto until = Clock::now() + within;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        uint8_t buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0) return errno == ECONNRESET;
        if (n == 0) return false;
        if (got != nullptr) *got += static_cast<size_t>(n);
    }
}

// An object-heavy request, made with the command-line engine's manager.
std::vector<uint8_t> HeavyRequest(size_t bytes) {
    GetCliManager();
    return sim::ObjectHeavyRequest(bytes);
}

// Whether the peer has reset the connection, or does within the time,
// without reading from it.
bool WasReset(int fd, milliseconds within = milliseconds(0)) {
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, static_cast<int>(within.count())) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

TEST(AgentServer, RequestNotWholeWithinTheArrivalLimitEndsAlone) {
    Recorder recorder;
    sim::ServerLimits limits;
    limits.arrival = milliseconds(1200);
    sim::AgentServer server(0, limits);
    server.Start(recorder.Handlers());
    testsupport::TraceCapture trace;
    const std::vector<uint8_t> request = HeavyRequest(4096);

    // A byte every 20 ms: never idle long, never whole.
    const auto start = Clock::now();
    const int slow = Connect(server.Port());
    std::atomic<bool> stop{false};
    std::thread trickler([&] {
        for (size_t i = 0; !stop && i + 1 < request.size(); ++i) {
            if (::send(slow, &request[i], 1, MSG_NOSIGNAL) != 1) return;
            std::this_thread::sleep_for(milliseconds(20));
        }
    });
    // Half-way through its limit, another connection comes, and sends
    // nothing yet.
    std::this_thread::sleep_for(limits.arrival / 2);
    const int other = Connect(server.Port());
    // Cut at its limit, not before: its time runs from its own connect.
    EXPECT_TRUE(PeerClosed(slow, milliseconds(5000)));
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count(), limits.arrival.count());
    stop = true;
    trickler.join();
    // The other connection has its own time, which still runs.
    ASSERT_TRUE(SendBytes(other, Garbage('O')));
    EXPECT_EQ(ReadToClose(other), Recorder::Reply());
    EXPECT_EQ(recorder.Answered(), "O");
    for (int fd : {slow, other}) ::close(fd);
}

TEST(AgentServer, AtTheConnectionLimitTheLongestWaitingReaderMakesRoom) {
    Recorder recorder;
    recorder.Hold(true);
    sim::ServerLimits limits;
    limits.maxConnections = 4;
    sim::AgentServer server(0, limits);
    server.Start(recorder.Handlers());
    // The server takes connections in the order they were made; a request
    // is queued once the server has decoded it.
    auto connect = [&] { return Connect(server.Port()); };

    const int running = connect();
    ASSERT_TRUE(SendBytes(running, Garbage('1')));
    ASSERT_TRUE(recorder.WaitSeen(1));
    const int queued = connect();
    ASSERT_TRUE(SendBytes(queued, Garbage('2')));
    ASSERT_TRUE(WaitDecodes(server, 2));
    const int older = connect();  // both only connected
    const int newer = connect();

    // The limit is reached: the connection waiting longest goes.
    const int third = connect();
    EXPECT_TRUE(PeerClosed(older, milliseconds(5000)));
    EXPECT_FALSE(PeerClosed(newer, milliseconds(100)));
    ASSERT_TRUE(SendBytes(third, Garbage('3')));
    ASSERT_TRUE(WaitDecodes(server, 3));
    const int fourth = connect();
    EXPECT_TRUE(PeerClosed(newer, milliseconds(5000)));
    ASSERT_TRUE(SendBytes(fourth, Garbage('4')));
    ASSERT_TRUE(WaitDecodes(server, 4));

    // Every held connection has its request in (running or queued): none
    // of them goes, the new one does.
    const int refused = connect();
    EXPECT_TRUE(PeerClosed(refused, milliseconds(5000)));
    recorder.Hold(false);
    for (int fd : {running, queued, third, fourth}) EXPECT_EQ(ReadToClose(fd), Recorder::Reply());
    EXPECT_EQ(recorder.Answered(), "1234");
    for (int fd : {running, queued, older, newer, third, fourth, refused}) ::close(fd);
}

TEST(AgentServer, TrickledRequestIsDecodedAFewTimesOnly) {
    Recorder recorder;
    sim::AgentServer server(0);
    server.Start(recorder.Handlers());
    testsupport::TraceCapture trace;
    const std::vector<uint8_t> request = HeavyRequest(16 * 1024);

    // 400 pieces, 5 ms apart: each arrives on its own.
    const int fd = Connect(server.Port());
    const size_t pieces = 400;
    const size_t piece = (request.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < request.size(); at += piece) {
        const size_t end = std::min(request.size(), at + piece);
        ASSERT_TRUE(SendBytes(fd, std::vector<uint8_t>(request.begin() + at, request.begin() + end)));
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(ReadToClose(fd), Recorder::Reply());
    // A decode when the bytes have doubled (about nine), and a few after
    // pauses, each longer than the last.
    EXPECT_LE(server.Decodes(), 20u);
    ::close(fd);
}

TEST(AgentServer, RequestWholeAfterGrowingPausesIsDecodedSoon) {
    const std::vector<uint8_t> query = LunsQuery();
    struct Case {
        const char* what;
        milliseconds arrival, noProgress;  // the server's limits
        milliseconds idle, firstGap, lastGap;
        milliseconds within;  // the reply's start after the last byte
    } cases[] = {
        // Whole some 9.2 s after the connection, under a second before the
        // arrival limit, and sooner than the pauses' growth allows for.
        {"idle first, whole just before the arrival limit", milliseconds(10000), milliseconds(3000),
         milliseconds(2000), milliseconds(300), milliseconds(1000), milliseconds(1000)},
        // Each pause longer than the last: the decode waits no longer.
        {"no idle", milliseconds(30000), milliseconds(10000), milliseconds(0), milliseconds(200),
         milliseconds(800), milliseconds(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        sim::ServerLimits limits;
        limits.arrival = c.arrival;
        limits.noProgress = c.noProgress;
        sim::AgentServer server(0, limits);
        server.Start(recorder.Handlers());
        const int fd = Connect(server.Port());
        ASSERT_GE(fd, 0);
        const auto start = Clock::now();
        const auto whole = SendWithGrowingPauses(fd, query, 11, start, c.idle, c.firstGap, c.lastGap);
        const auto wholeAfter = std::chrono::duration_cast<milliseconds>(whole - start).count();
        ASSERT_LT(wholeAfter, c.arrival.count()) << "the test's client was too late";
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        const auto replyAfter = std::chrono::duration_cast<milliseconds>(Clock::now() - whole).count();
        EXPECT_LT(replyAfter, c.within.count()) << "whole " << wholeAfter << " ms after the connection";
        EXPECT_EQ(ReadToClose(fd), Recorder::Reply());
        ::close(fd);
    }
}

// A request that became whole after its last decode, and before its retry
// was due, is decoded once more when its connection reaches a limit: it is
// answered, not cut. The retry pause is made far longer than the limits,
// so that nothing but that last decode can find it whole in time.
TEST(AgentServer, RequestWholeWhenItsLimitComesIsAnsweredNotCut) {
    const std::vector<uint8_t> query = LunsQuery();
    struct Case {
        const char* what;
        milliseconds arrival, noProgress;  // the server's limits
    } cases[] = {
        {"the arrival limit", milliseconds(1500), milliseconds(60000)},
        {"the no-progress limit", milliseconds(60000), milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        sim::ServerLimits limits;
        limits.arrival = c.arrival;
        limits.noProgress = c.noProgress;
        limits.retryPause = limits.maxRetryPause = milliseconds(600000);
        sim::AgentServer server(0, limits);
        CutLog cuts;
        sim::AgentServer::Handlers handlers = recorder.Handlers();
        handlers.cut = cuts.Handler();
        server.Start(handlers);
        const int fd = Connect(server.Port());
        ASSERT_GE(fd, 0);
        const auto start = Clock::now();
        // More than half of it, decoded (it runs out) before the rest is
        // sent: the rest does not double the bytes, so no decode follows
        // it at once.
        const size_t head = query.size() * 2 / 3;
        ASSERT_TRUE(SendBytes(fd, std::vector<uint8_t>(query.begin(), query.begin() + static_cast<ptrdiff_t>(head))));
        ASSERT_TRUE(WaitDecodes(server, 1));
        ASSERT_TRUE(SendBytes(fd, std::vector<uint8_t>(query.begin() + static_cast<ptrdiff_t>(head), query.end())));
        const auto wholeAfter = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
        ASSERT_LT(wholeAfter, std::min(c.arrival, c.noProgress).count()) << "the test's client was too late";
        bool closed = false;
        EXPECT_EQ(ReadToClose(fd, milliseconds(10000), &closed), Recorder::Reply());
        EXPECT_TRUE(closed);
        EXPECT_EQ(recorder.Answered().size(), 1u);
        const std::vector<std::string> whys = cuts.Whys();
        EXPECT_TRUE(whys.empty()) << whys.front();
        ::close(fd);
        EXPECT_TRUE(server.Stop(milliseconds(1000)));
    }
}

// The request bytes and the connection of a whole request refused for the
// budget: queued ones keep their place and are answered.
TEST(AgentServer, WholeRequestBeyondTheRequestBudgetIsRefusedAndQueuedOnesKeepTheirPlace) {
    Recorder recorder;
    recorder.Hold(true);
    sim::ServerLimits limits;
    limits.maxHeldRequestBytes = 450 * 1024;
    sim::AgentServer server(0, limits);
    CutLog cuts;
    sim::AgentServer::Handlers handlers = recorder.Handlers();
    handlers.cut = cuts.Handler();
    server.Start(handlers);
    testsupport::TraceCapture trace;
    // Counted four times over while queued or running: three fit, a fourth
    // does not.
    const std::vector<uint8_t> heavy = HeavyRequest(30 * 1024);
    // A small request, then bytes after its end that the server lets go:
    // were they kept (and counted as a queued request's), it would not fit
    // either; while it arrives, they fit.
    std::vector<uint8_t> padded = RequestBytes(QW_RevisionRequest("127.0.0.1", ""));
    padded.resize(40 * 1024, 0);

    std::vector<int> fds;
    for (int i = 0; i < 4; ++i) {
        fds.push_back(Connect(server.Port()));
        ASSERT_TRUE(SendBytes(fds.back(), heavy));
        // Each one whole, running or queued, before the next is sent.
        if (i == 0) {
            ASSERT_TRUE(recorder.WaitSeen(1));
        } else if (i < 3) {
            ASSERT_TRUE(WaitQueued(server, static_cast<size_t>(i)));
        }
    }
    bool closed = false;
    EXPECT_TRUE(ReadToClose(fds[3], milliseconds(2000), &closed).empty());
    EXPECT_TRUE(closed);
    fds.push_back(Connect(server.Port()));
    ASSERT_TRUE(SendBytes(fds.back(), padded));
    ASSERT_TRUE(WaitQueued(server, 3));
    EXPECT_FALSE(PeerClosed(fds.back(), milliseconds(0)));

    recorder.Hold(false);
    for (int i : {0, 1, 2, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ReadToClose(fds[static_cast<size_t>(i)]), Recorder::Reply());
    }
    EXPECT_EQ(recorder.Answered(), "eeee");
    EXPECT_EQ(cuts.Whys(), std::vector<std::string>{"the request bytes held in all are at their limit and its "
                                                    "request came whole after those queued"});
    for (int fd : fds) ::close(fd);
}

TEST(AgentServer, RequestBytesBeyondTheirBudgetEndTheLargestPartialRequest) {
    Recorder recorder;
    sim::ServerLimits limits;
    limits.maxHeldRequestBytes = 150 * 1024;
    sim::AgentServer server(0, limits);
    server.Start(recorder.Handlers());
    testsupport::TraceCapture trace;
    const std::vector<uint8_t> large = HeavyRequest(200 * 1024);
    const std::vector<uint8_t> small = HeavyRequest(30 * 1024);

    const int big = Connect(server.Port());
    ASSERT_TRUE(SendBytes(big, std::vector<uint8_t>(large.begin(), large.begin() + 112 * 1024)));
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_FALSE(PeerClosed(big, milliseconds(0)));
    const int honest = Connect(server.Port());
    ASSERT_TRUE(SendBytes(honest, std::vector<uint8_t>(small.begin(), small.begin() + 20 * 1024)));
    EXPECT_TRUE(PeerClosed(big, milliseconds(5000)));
    ASSERT_TRUE(SendBytes(honest, std::vector<uint8_t>(small.begin() + 20 * 1024, small.end())));
    EXPECT_EQ(ReadToClose(honest), Recorder::Reply());
    for (int fd : {big, honest}) ::close(fd);
}

// Replies of 2 MB (the stream header, then filler), more than the system
// holds for a client.
sim::AgentServer::Handlers LargeReplies() {
    sim::AgentServer::Handlers h;
    h.answer = [](const sim::Received&) {
        std::vector<uint8_t> reply = Recorder::Reply();
        for (size_t i = 0; reply.size() < 2 * 1024 * 1024; ++i) reply.push_back(static_cast<uint8_t>(i * 7));
        return reply;
    };
    return h;
}

TEST(AgentServer, ReplyNotTakenWithinTheNoProgressLimitIsCutWithAReset) {
    // Long enough for the reader below to take its reply before the
    // half-closed client's turn to read, however busy the machine.
    sim::ServerLimits limits;
    limits.noProgress = milliseconds(1500);
    sim::AgentServer server(0, limits);
    const sim::AgentServer::Handlers handlers = LargeReplies();
    const std::vector<uint8_t> whole = handlers.answer(sim::Received{});
    server.Start(handlers);

    const int reader = Connect(server.Port());
    const int sleeper = Connect(server.Port());
    const int halfClosed = Connect(server.Port());
    ASSERT_TRUE(SendBytes(sleeper, Garbage('S')));
    ASSERT_TRUE(SendBytes(reader, Garbage('R')));
    // Ends its sending, and reads a while later.
    ASSERT_TRUE(SendBytes(halfClosed, Garbage('H')));
    ::shutdown(halfClosed, SHUT_WR);
    // Read slowly but steadily: whole, in order.
    std::vector<uint8_t> got;
    for (bool closed = false; !closed;) {
        std::vector<uint8_t> part = ReadToClose(reader, milliseconds(20), &closed);
        got.insert(got.end(), part.begin(), part.end());
        if (!closed) std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(got, whole);
    EXPECT_EQ(ReadToClose(halfClosed), whole);
    // The sleeper wakes after the limit: what the system held for it is
    // gone with a reset.
    std::this_thread::sleep_for(limits.noProgress + milliseconds(1000));
    size_t taken = 0;
    EXPECT_TRUE(EndsWithReset(sleeper, milliseconds(5000), &taken));
    EXPECT_LT(taken, whole.size());
    for (int fd : {reader, sleeper, halfClosed}) ::close(fd);
}

TEST(AgentServer, UnreadRepliesBeyondTheirBudgetCutTheClientThatTookLeast) {
    CutLog cuts;
    sim::ServerLimits limits;
    limits.replyBudget = 1024 * 1024;
    sim::AgentServer server(0, limits);
    sim::AgentServer::Handlers handlers = LargeReplies();
    const std::vector<uint8_t> whole = handlers.answer(sim::Received{});
    handlers.cut = cuts.Handler();
    server.Start(handlers);

    // A client that takes little (a small receive buffer) and then nothing.
    const int sleeper = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(sleeper, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(server.Port()));
    ASSERT_EQ(::connect(sleeper, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_TRUE(SendBytes(sleeper, Garbage('S')));
    // Its reply has begun to come (nothing is read), and is past the time
    // a reply handed over is not judged (250 ms): whenever the next one
    // comes, this one is judged against it.
    pollfd p{sleeper, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    std::this_thread::sleep_for(milliseconds(400));
    // Its reply alone is over the budget, yet it is not cut for it.
    EXPECT_FALSE(WasReset(sleeper));

    // A second client, which takes its reply only later: two replies lie
    // unread, over the budget. The sleeper, which has taken least, is cut
    // with a reset, for the budget, not for the no-progress limit (nothing
    // of its reply is read till then: that would let it take more).
    const int reader = Connect(server.Port());
    ASSERT_TRUE(SendBytes(reader, Garbage('R')));
    EXPECT_TRUE(WasReset(sleeper, milliseconds(5000)));
    EXPECT_TRUE(EndsWithReset(sleeper, milliseconds(1000)));
    const std::string budget = "the unread replies are at their limit and its client had taken least";
    EXPECT_EQ(cuts.Whys(), std::vector<std::string>{budget});
    // The reader's reply, now alone over the budget, is taken whole.
    EXPECT_EQ(ReadToClose(reader), whole);
    for (int fd : {reader, sleeper}) ::close(fd);
}

TEST(LogLimiter, BurstsGiveAFewLinesAndOneCountOfTheRest) {
    using LogClock = sim::LogLimiter::Clock;
    struct Case {
        const char* what;
        int events;
        milliseconds apart;
        std::vector<std::string> kinds;  // the events' kinds, in turn
        size_t lines;                     // lines written, counts included
        std::vector<std::string> counts;  // the count lines
    } cases[] = {
        {"a few", 3, milliseconds(0), {"dropped"}, 3, {}},
        {"a flood", 50000, milliseconds(0), {"refused"}, 6, {"refused: 49995 similar lines left out"}},
        {"five a second", 20, milliseconds(200), {"cut"}, 20, {}},
        {"two kinds",
         20,
         milliseconds(0),
         {"cut", "dropped"},
         12,
         {"cut: 5 similar lines left out", "dropped: 5 similar lines left out"}},
        {"ten a second",
         30,
         milliseconds(100),
         {"cut"},
         18,
         {"cut: 5 similar lines left out", "cut: 5 similar lines left out", "cut: 5 similar lines left out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        const LogClock::time_point start{};
        {
            sim::LogLimiter log([&](const std::string& line) { lines.push_back(line); });
            for (int i = 0; i < c.events; ++i) {
                const std::string& kind = c.kinds[static_cast<size_t>(i) % c.kinds.size()];
                log.Line(kind, kind + " " + std::to_string(i), start + c.apart * i);
            }
            log.Flush(start + c.apart * c.events + std::chrono::seconds(2));
        }
        EXPECT_EQ(lines.size(), c.lines);
        std::vector<std::string> counts;
        for (const std::string& line : lines)
            if (line.find("similar lines left out") != std::string::npos) counts.push_back(line);
        EXPECT_EQ(counts, c.counts);
    }
}

}  // namespace
