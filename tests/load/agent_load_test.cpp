// The simulated agent program under hostile load, as one local client
// could make it: many connections holding costly partial requests, many
// requests whose clients leave while the request thread is stuck, more
// connections than the agent holds, replies nobody reads. Meanwhile honest
// `luns` exchanges are answered on time, and the agent's memory, what its
// sockets and its clients' hold, and the agent's log stay bounded. Each
// test takes up to about 40 s; timings and memory mean nothing under a
// sanitizer, where they are skipped.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_util.h"
#include "foundation/qw_class_ids.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_poll_request.h"
#include "platform/persist.h"
#include "sim/agent_process.h"
#include "support/loopback_client.h"
#include "support/sanitizer.h"
#include "support/silent_line.h"
#include "support/trace_capture.h"


namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the sockets of one TCP port on 127.0.0.1 hold, in bytes, from
// /proc/net/tcp: the send queues of the port's own sockets (the server's
// side of each connection: sent or waiting to be, not yet taken by its
// client) and the receive queues of the sockets connected to it (the
// clients' side: arrived, not yet read). Other programs' traffic is not
// counted.
struct PortQueues {
    size_t serverSends = 0;
    size_t clientReceives = 0;
};

PortQueues QueuesOfPort(int port) {
    PortQueues queues;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        unsigned localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0, state = 0;
        unsigned long tx = 0, rx = 0;
        if (std::sscanf(line.c_str(), " %*u: %8x:%4x %8x:%4x %2x %8lx:%8lx", &localAddress, &localPort,
                        &remoteAddress, &remotePort, &state, &tx, &rx) != 7)
            continue;
        constexpr unsigned kListen = 0x0a;  // its receive queue counts connections, not bytes
        if (state == kListen) continue;
        if (localPort == static_cast<unsigned>(port)) queues.serverSends += tx;
        if (remotePort == static_cast<unsigned>(port)) queues.clientReceives += rx;
    }
    return queues;
}

size_t OpenDescriptors(pid_t pid) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

using testsupport::SilentLine;

// One measured figure of a test, on standard output, so that a run by hand
// shows what the limits were checked against.
void Figure(const std::string& what) { std::printf("figure: %s\n", what.c_str()); }

// The peak resident size of a process, sampled every 50 ms from its
// construction until Stop().
class PeakResidentKb {
  public:
    explicit PeakResidentKb(pid_t pid) : pid_(pid), peak_(sim::ResidentKb(pid)) {
        sampler_ = std::thread([this] {
            while (!stop_) {
                peak_ = std::max(peak_.load(), sim::ResidentKb(pid_));
                std::this_thread::sleep_for(milliseconds(50));
            }
        });
    }
    ~PeakResidentKb() { Stop(); }
    long Stop() {
        stop_ = true;
        if (sampler_.joinable()) sampler_.join();
        return peak_;
    }

  private:
    pid_t pid_;
    std::atomic<long> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

class AgentLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testsupport::kUnderSanitizer) GTEST_SKIP() << "timings and memory mean nothing under a sanitizer";
        // Thousands of connections from this one process.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        clitest::ForgetLoopbackAgent();
    }
    void TearDown() override {
        agent_.reset();
        clitest::ForgetLoopbackAgent();
    }

    void Start(const std::vector<std::string>& arguments = {}, bool waitManaged = true) {
        agent_ = std::make_unique<sim::AgentProcess>(dir_.Path(), arguments, waitManaged);
        ASSERT_FALSE(agent_->Port().empty()) << agent_->Log();
        port_ = std::stoi(agent_->Port());
    }

    // Starts the agent on the silent SP's line: its request thread stays
    // busy taking the array into management. Its resident size once it
    // listens (0 when it did not start).
    long StartStuck(const SilentLine& line) {
        Start({"--serial", line.Path()}, false);
        if (!agent_ || agent_->Port().empty()) return 0;
        std::this_thread::sleep_for(milliseconds(500));
        return sim::ResidentKb(agent_->Pid());
    }

    // Honest `luns` one after another while the condition holds; the
    // slowest, and how many ran.
    std::pair<milliseconds, int> HonestWhile(const std::function<bool()>& going, milliseconds apart) {
        milliseconds slowest{0};
        int count = 0;
        while (going()) {
            slowest = std::max(slowest, clitest::HonestLuns(agent_->Port()));
            ++count;
            std::this_thread::sleep_for(apart);
        }
        return {slowest, count};
    }

    clitest::ScratchDir dir_;
    std::unique_ptr<sim::AgentProcess> agent_;
    int port_ = 0;
};

TEST_F(AgentLoad, PartialRequestsTrickledOnManyConnectionsDelayNoHonestExchange) {
    Start();
    const std::vector<uint8_t> request = sim::ObjectHeavyRequest(300 * 1024);
    const size_t held = 250 * 1024;

    // 1,000 connections, each with 250 KB of the request. Those the agent
    // cuts (its request bytes are bounded in all) are not opened again.
    std::vector<int> fds;
    const std::vector<uint8_t> prefix(request.begin(), request.begin() + held);
    for (int i = 0; i < 1000; ++i) {
        const int fd = sim::Connect(port_);
        ASSERT_GE(fd, 0);
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        size_t at = 0;
        const auto until = Clock::now() + milliseconds(2000);
        while (at < prefix.size() && Clock::now() < until) {
            const ssize_t n = ::send(fd, prefix.data() + at, prefix.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                at += static_cast<size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 50);
            } else {
                break;  // cut
            }
        }
        fds.push_back(fd);
    }

    // One byte every 0.7 s on each, for 12 s, while honest clients run.
    std::atomic<bool> stop{false};
    std::atomic<int> stillHeld{0};
    std::thread trickler([&] {
        size_t next = held;
        while (!stop && next < request.size()) {
            int open = 0;
            for (int fd : fds) open += ::send(fd, &request[next], 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1 ? 1 : 0;
            stillHeld = open;
            ++next;
            for (int i = 0; i < 7 && !stop; ++i) std::this_thread::sleep_for(milliseconds(100));
        }
    });
    const auto until = Clock::now() + milliseconds(12000);
    const auto [slowest, count] = HonestWhile([&] { return Clock::now() < until; }, milliseconds(200));
    stop = true;
    trickler.join();
    Figure("slowest honest luns " + std::to_string(slowest.count()) + " ms of " + std::to_string(count) +
           ", connections still held " + std::to_string(stillHeld.load()));
    EXPECT_LT(slowest.count(), 1000) << count << " honest exchanges";
    EXPECT_GT(count, 5);
    EXPECT_GT(stillHeld.load(), 50) << "connections still held";
    for (int fd : fds) ::close(fd);
}

TEST_F(AgentLoad, RequestsOfClientsGoneWhileARequestIsStuckFreeTheirMemory) {
    SilentLine line;
    ASSERT_FALSE(line.Path().empty());
    const long before = StartStuck(line);
    ASSERT_GT(before, 0);

    // 2,000 whole object-heavy requests of 250 KB from clients that leave
    // at once; the request thread is still taking the silent SP's array
    // into management meanwhile.
    std::vector<uint8_t> request;
    {
        testsupport::TraceCapture trace;
        request = sim::ObjectHeavyRequest(250 * 1024);
    }
    PeakResidentKb sampler(agent_->Pid());
    std::vector<std::thread> clients;
    std::atomic<int> sent{0};
    const auto start = Clock::now();
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const int fd = sim::Connect(port_);
                if (fd < 0) continue;
                if (sim::SendBytes(fd, request)) ++sent;
                ::close(fd);
            }
        });
    }
    for (std::thread& t : clients) t.join();
    std::this_thread::sleep_for(milliseconds(1000));
    const long peak = sampler.Stop();
    const long after = sim::ResidentKb(agent_->Pid());
    Figure("agent VmRSS " + std::to_string(before) + " kB before, " + std::to_string(peak) + " kB at its peak, " +
           std::to_string(after) + " kB after; " + std::to_string(sent.load()) + " requests sent");
    EXPECT_GT(sent.load(), 1900);
    EXPECT_EQ(agent_->CountLines("serving array "), 0) << "the request thread was not stuck";
    EXPECT_LT(peak - before, 64 * 1024) << "KB, before " << before << ", after " << after;
    // Their drops are logged, at most 5 lines in each second they took
    // (a busy machine takes longer over them).
    const int dropped = agent_->CountLines("dropped ");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() + 2;
    Figure(std::to_string(dropped) + " dropped lines in " + std::to_string(seconds - 2) + " s");
    EXPECT_GT(dropped, 0);
    EXPECT_LE(dropped, 5 * seconds) << seconds << " s\n" << agent_->Log().substr(0, 2000);
    EXPECT_NE(agent_->Log().find("similar lines left out"), std::string::npos);
}

TEST_F(AgentLoad, WholeRequestsQueuedBehindAStuckRequestHoldBoundedMemory) {
    std::vector<uint8_t> padded, heavy;
    {
        testsupport::TraceCapture trace;
        padded = sim::RequestBytes(QW_RevisionRequest("127.0.0.1", ""));
        heavy = sim::ObjectHeavyRequest(250 * 1024);
    }
    padded.resize(256 * 1024, 0);
    struct Case {
        const char* what;
        const std::vector<uint8_t>& request;
        bool refusals;  // whether the request budget turns some away
    } cases[] = {
        // Only the request is kept, not what follows it: all are queued.
        {"a small request padded to 256 KB", padded, false},
        // Some 32 queued ones fill the budget; the later ones are turned away.
        {"a request of 250 KB of objects", heavy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SilentLine line;
        ASSERT_FALSE(line.Path().empty());
        const long before = StartStuck(line);
        ASSERT_GT(before, 0);
        PeakResidentKb sampler(agent_->Pid());
        // 1,000 connections, each with its whole request, left open while
        // the request thread is still taking the silent SP's array into
        // management.
        std::vector<int> fds;
        int sent = 0;
        for (int i = 0; i < 1000; ++i) {
            const int fd = sim::Connect(port_);
            ASSERT_GE(fd, 0);
            if (sim::SendBytes(fd, c.request)) ++sent;
            fds.push_back(fd);
        }
        std::this_thread::sleep_for(milliseconds(1000));
        // Those the agent refused are closed; the others are still held.
        int held = 0;
        for (int fd : fds) held += testsupport::PeerClosed(fd, milliseconds(0)) ? 0 : 1;
        const long peak = sampler.Stop();
        const long after = sim::ResidentKb(agent_->Pid());
        // A request read whole at once is refused; one that takes a second
        // read is cut while it arrives, the queue leaving it no room.
        const int refused = agent_->CountLines("cut a connection: the request bytes held in all are at their limit");
        Figure(std::string(c.what) + ": agent VmRSS " + std::to_string(before) + " kB before, " +
               std::to_string(peak) + " kB at its peak, " + std::to_string(after) + " kB after; " +
               std::to_string(held) + " of 1000 connections held, " + std::to_string(refused) +
               " lines of cuts for the budget");
        EXPECT_EQ(agent_->CountLines("serving array "), 0) << "the request thread was not stuck";
        EXPECT_LT(peak - before, 64 * 1024) << "KB, before " << before << ", after " << after;
        if (c.refusals) {
            EXPECT_GT(refused, 0) << agent_->Log().substr(0, 2000);
            EXPECT_GT(held, 20);
            EXPECT_LT(held, 100);
        } else {
            EXPECT_EQ(sent, 1000);
            EXPECT_EQ(held, 1000);
            EXPECT_EQ(agent_->CountLines("cut a connection: "), 0) << agent_->Log().substr(0, 2000);
        }
        for (int fd : fds) ::close(fd);
        agent_.reset();
    }
}

TEST_F(AgentLoad, ConnectionsBeyondTheLimitLockNoHonestClientOut) {
    Start();
    std::vector<uint8_t> revision;
    {
        testsupport::TraceCapture trace;
        revision = sim::ObjectHeavyRequest(4096);
    }
    // 1,100 connections: the even ones idle, the odd ones trickling a
    // request, a byte a second; each opened again when the agent cuts it.
    struct Held {
        int fd = -1;
        size_t sent = 0;
    };
    std::vector<Held> held(1100);
    std::atomic<bool> stop{false};
    std::atomic<long> reopened{0};
    std::thread client([&] {
        for (Held& h : held) h.fd = sim::Connect(port_);
        auto lastTrickle = Clock::now();
        while (!stop) {
            std::vector<pollfd> polls;
            for (const Held& h : held) polls.push_back({h.fd, POLLIN, 0});
            ::poll(polls.data(), polls.size(), 50);
            for (size_t i = 0; i < held.size(); ++i) {
                if (polls[i].revents == 0 && held[i].fd >= 0) continue;
                if (held[i].fd >= 0) ::close(held[i].fd);
                held[i] = Held{sim::Connect(port_), 0};
                ++reopened;
            }
            if (Clock::now() - lastTrickle >= milliseconds(1000)) {
                lastTrickle = Clock::now();
                for (size_t i = 1; i < held.size(); i += 2) {
                    Held& h = held[i];
                    if (h.fd >= 0 && h.sent + 1 < revision.size() &&
                        ::send(h.fd, &revision[h.sent], 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                        ++h.sent;
                }
            }
        }
        for (Held& h : held)
            if (h.fd >= 0) ::close(h.fd);
    });
    for (int i = 0; i < 100 && reopened == 0; ++i) std::this_thread::sleep_for(milliseconds(100));
    int count = 0;
    const auto [slowest, runs] = HonestWhile([&] { return count++ < 10; }, milliseconds(300));
    stop = true;
    client.join();
    Figure("slowest of " + std::to_string(runs) + " honest luns " + std::to_string(slowest.count()) + " ms, " +
           std::to_string(reopened.load()) + " connections opened again");
    EXPECT_EQ(runs, 10);
    EXPECT_LT(slowest.count(), 2000);
    EXPECT_GT(reopened.load(), 0) << "the agent cut no connection to make room";
    // The cuts are logged, a few lines a second.
    EXPECT_LT(agent_->CountLines("cut a connection: "), 100);
}

TEST_F(AgentLoad, UnreadRepliesHoldBoundedHostMemoryAndAreLetGo) {
    Start({"--large"});
    std::vector<uint8_t> poll;
    {
        testsupport::TraceCapture trace;
        poll = sim::RequestBytes(
            QW_PollRequest("127.0.0.1", "sim-dpe", QW_SkelmSubsystem_ClassId, platform::Time(), "", "", "", 1));
    }
    const size_t baseline = OpenDescriptors(agent_->Pid());
    // 200 such replies are many times the replies' budget (32 MB).
    const size_t sleeperCount = 200;
    const size_t replyBytes = sim::ExchangeOnce(agent_->Port(), poll, true).size();
    ASSERT_GT(sleeperCount * replyBytes, size_t{4} * 32 * 1024 * 1024) << replyBytes << " bytes a reply";
    const long rssBefore = sim::ResidentKb(agent_->Pid());
    ASSERT_GT(rssBefore, 0);

    std::vector<int> sleepers;
    for (size_t i = 0; i < sleeperCount; ++i) {
        sleepers.push_back(sim::Connect(port_));
        ASSERT_GE(sleepers.back(), 0);
    }
    // Sampled meanwhile: what the agent's sockets and this process's hold
    // for the replies, and the agent's resident size (the rest of each
    // reply waits there); when every sleeper's reply had begun to come.
    struct Peaks {
        size_t sends = 0;     // the agent's send queues
        size_t receives = 0;  // its clients' receive queues
        size_t sockets = 0;   // both at once
        long rss = 0;
    } peaks;
    peaks.rss = rssBefore;
    std::optional<Clock::time_point> allReplied;
    std::atomic<bool> stop{false};
    std::thread sampler([&] {
        std::vector<pollfd> polls;
        for (int fd : sleepers) polls.push_back({fd, POLLIN, 0});
        while (!stop) {
            const PortQueues queues = QueuesOfPort(port_);
            peaks.sends = std::max(peaks.sends, queues.serverSends);
            peaks.receives = std::max(peaks.receives, queues.clientReceives);
            peaks.sockets = std::max(peaks.sockets, queues.serverSends + queues.clientReceives);
            peaks.rss = std::max(peaks.rss, sim::ResidentKb(agent_->Pid()));
            // A reply that has begun to come (or a connection the agent
            // cut) reads as readable; nothing is read.
            if (!allReplied && ::poll(polls.data(), polls.size(), 0) == static_cast<int>(polls.size()))
                allReplied = Clock::now();
            std::this_thread::sleep_for(milliseconds(50));
        }
    });
    size_t sent = 0;
    for (int fd : sleepers) sent += sim::SendBytes(fd, poll) ? 1 : 0;
    EXPECT_EQ(sent, sleeperCount);
    // An honest request waits its turn behind the polls queued before it
    // (on a busy machine that alone takes seconds), but not for their
    // clients: it is answered soon after the last of their replies began
    // to come, where waiting for any of them would take the no-progress
    // limit (10 s).
    const milliseconds noProgress(10000);
    const milliseconds first = clitest::HonestLuns(agent_->Port());
    const auto firstDone = Clock::now();
    // Then more, while the replies still lie unread.
    int more = 0;
    const auto [slowest, count] = HonestWhile([&] { return more++ < 5; }, milliseconds(300));
    size_t open = 0;
    const auto deadline = Clock::now() + milliseconds(60000);
    auto released = Clock::now();
    while (Clock::now() < deadline) {
        open = OpenDescriptors(agent_->Pid());
        released = Clock::now();
        if (open <= baseline) break;
        std::this_thread::sleep_for(milliseconds(100));
    }
    stop = true;
    sampler.join();
    ASSERT_TRUE(allReplied.has_value()) << "not every sleeper's reply began to come";
    const auto releasedAfter = std::chrono::duration_cast<milliseconds>(released - *allReplied).count();
    const auto firstAfter = std::chrono::duration_cast<milliseconds>(firstDone - *allReplied).count();
    Figure("the agent's send queues held at most " + std::to_string(peaks.sends / 1024) +
           " kB, its clients' receive queues " + std::to_string(peaks.receives / 1024) + " kB, both at once " +
           std::to_string(peaks.sockets / 1024) + " kB; agent VmRSS " + std::to_string(rssBefore) + " kB before, " +
           std::to_string(peaks.rss) + " kB at its peak; it held no connection " + std::to_string(releasedAfter) +
           " ms after the last reply began; first honest luns " + std::to_string(first.count()) + " ms, done " +
           std::to_string(firstAfter) + " ms after the last reply began; slowest of " + std::to_string(count) +
           " after it " + std::to_string(slowest.count()) + " ms");
    EXPECT_LT(firstAfter, (noProgress / 2).count());
    // All are let go by the no-progress limit after the last reply began.
    EXPECT_LE(open, baseline);
    EXPECT_LT(releasedAfter, (noProgress + milliseconds(4000)).count());
    // The replies' budget (32 MB) bounds what the agent holds in its send
    // queues and its memory; what its clients' own sockets take comes on
    // top. The agent's memory also holds the replies handed over less than
    // 250 ms ago, which are not judged yet, and what its allocator keeps:
    // still far below all the replies.
    EXPECT_LT(peaks.sends, size_t{32} * 1024 * 1024);
    EXPECT_LT(peaks.sockets, size_t{64} * 1024 * 1024);
    EXPECT_LT(static_cast<size_t>(peaks.rss - rssBefore) * 1024, sleeperCount * replyBytes / 2)
        << "bytes of agent memory, replies of " << replyBytes << " bytes";
    EXPECT_EQ(count, 5);
    for (int fd : sleepers) ::close(fd);
}

TEST_F(AgentLoad, EmptyConnectionsLeaveAFewLogLinesOnly) {
    Start();
    // 50,000 connect-and-close from four threads, within 35 s.
    const auto start = Clock::now();
    std::atomic<int> made{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < 12500 && Clock::now() - start < std::chrono::seconds(35); ++i) {
                // Not waiting for the retry of a connect the accept queue
                // dropped (a second, then three): given up after 200 ms.
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_in sa{};
                sa.sin_family = AF_INET;
                sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                sa.sin_port = htons(static_cast<uint16_t>(port_));
                pollfd p{fd, POLLOUT, 0};
                int error = 0;
                socklen_t size = sizeof error;
                if ((::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ||
                     (errno == EINPROGRESS && ::poll(&p, 1, 200) == 1 &&
                      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)))
                    ++made;
                ::close(fd);
            }
        });
    }
    for (std::thread& t : clients) t.join();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() + 2;
    std::this_thread::sleep_for(milliseconds(2000));  // the counts of the last second come
    EXPECT_GT(made.load(), 20000);
    EXPECT_LT(clitest::HonestLuns(agent_->Port()).count(), 1000);
    // At most 5 lines a second of each kind, and a count line per second.
    const int lines = agent_->CountLines("refused ") + agent_->CountLines("dropped ");
    EXPECT_LE(lines, 10 * seconds) << seconds << " s";
    const int counts = agent_->CountLines("refused: ") + agent_->CountLines("dropped: ");
    Figure(std::to_string(made.load()) + " connections made in " + std::to_string(seconds - 2) + " s: " +
           std::to_string(lines) + " refused or dropped lines, " + std::to_string(counts) + " count lines");
    EXPECT_GT(counts, 0);
    EXPECT_LE(counts, 2 * seconds);
}

}  // namespace
