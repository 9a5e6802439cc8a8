// The simulated agent program decodes each connection's request on its I/O
// thread while its request thread runs requests: every class a client can
// name is built, restored and destroyed there, whole or cut short, while
// polls change the model. Under ThreadSanitizer the agent's log must hold
// no report (sim::AgentProcess fails the test when it does).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_util.h"
#include "foundation/qw_object.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_request.h"
#include "platform/persist.h"
#include "sim/agent_process.h"
#include "support/trace_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What one client thread does with one piece of the corpus.
enum class Send {
    kWhole,            // all of it: a reply comes
    kCutShort,         // a prefix, then the end of sending: a reply comes
    kPartialAbandoned, // a prefix, then the connection closes unanswered
    kPartialThenRest,  // a prefix, a pause, then the rest: a reply comes
    kWholeAbandoned,   // all of it, then the connection closes unanswered
};
constexpr size_t kWays = 5;

struct Corpus {
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<std::string> names;
};

// One stream per registered class (a request is run, any other object is
// refused), a poll query's reply (a whole subsystem, sent as a request),
// and bytes that are no stream.
Corpus BuildCorpus(const std::vector<uint8_t>& subsystemReply) {
    testsupport::TraceCapture trace;
    Corpus corpus;
    size_t requests = 0;
    for (uint16_t id : platform::ClassRegistry::RegisteredIds()) {
        std::unique_ptr<platform::Persistent> object(platform::ClassRegistry::Create(id));
        auto* qw = dynamic_cast<QW_Object*>(object.get());
        if (qw == nullptr) continue;
        if (dynamic_cast<QW_Request*>(qw) != nullptr) ++requests;
        corpus.pieces.push_back(sim::RequestBytes(*qw));
        corpus.names.push_back(platform::ClassRegistry::NameOf(id));
    }
    EXPECT_EQ(requests, 27u);  // every request kind the agent answers
    corpus.pieces.push_back(subsystemReply);
    corpus.names.push_back("a poll query's reply");
    corpus.pieces.push_back({0x9c, 0x31, 0xf7, 0x00, 0x42, 0xe5, 0x65, 0x73, 0x01, 0x7e, 0x11, 0xd0});
    corpus.names.push_back("random bytes");
    return corpus;
}

class AgentThreads : public ::testing::Test {
  protected:
    void SetUp() override { clitest::ForgetLoopbackAgent(); }
    clitest::ScratchDir dir_;
};

TEST_F(AgentThreads, EveryClassDecodedWholeOrCutShortWhilePollsRun) {
    auto agent = std::make_unique<sim::AgentProcess>(dir_.Path());
    ASSERT_FALSE(agent->Port().empty()) << agent->Log();
    const std::string port = agent->Port();
    std::vector<uint8_t> query;
    {
        testsupport::TraceCapture trace;
        query = sim::RequestBytes(QW_QueryServerSubsystemsRequest("127.0.0.1", "", 1, 1));
    }
    const std::vector<uint8_t> subsystemReply = sim::ExchangeOnce(port, query, true);
    ASSERT_EQ(sim::ClosingErrorOf(subsystemReply), "OK");
    const Corpus corpus = BuildCorpus(subsystemReply);

    // Replies are checked here afterwards: decoding them is model work too,
    // and this process's model belongs to this thread.
    struct Answered {
        size_t piece;
        Send how;
        std::vector<uint8_t> reply;
    };
    std::mutex mutex;
    std::vector<Answered> answered;
    std::vector<std::vector<uint8_t>> pollReplies;
    std::atomic<bool> stop{false};
    std::atomic<size_t> abandoned{0};

    std::vector<std::thread> clients;
    clients.emplace_back([&] {
        while (!stop) {
            std::vector<uint8_t> reply = sim::ExchangeOnce(port, query, true);
            std::lock_guard<std::mutex> lock(mutex);
            pollReplies.push_back(std::move(reply));
        }
    });
    constexpr int kMixers = 4;
    for (int t = 0; t < kMixers; ++t) {
        clients.emplace_back([&, t] {
            // Each thread walks the corpus from its own place, each piece
            // sent the next way in turn and cut at a different place.
            for (size_t step = static_cast<size_t>(t) * 7; !stop; ++step) {
                const size_t piece = step % corpus.pieces.size();
                const std::vector<uint8_t>& bytes = corpus.pieces[piece];
                const Send how = static_cast<Send>((step / corpus.pieces.size() + static_cast<size_t>(t)) % kWays);
                const size_t cut = 1 + (step * 7919) % (bytes.size() - 1);
                const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
                std::vector<uint8_t> reply;
                switch (how) {
                    case Send::kWhole:
                        reply = sim::ExchangeOnce(port, bytes, true);
                        break;
                    case Send::kCutShort:
                        reply = sim::ExchangeOnce(port, prefix, false);
                        break;
                    case Send::kPartialAbandoned:
                    case Send::kPartialThenRest:
                    case Send::kWholeAbandoned: {
                        const int fd = sim::Connect(std::stoi(port));
                        ASSERT_GE(fd, 0);
                        sim::SendBytes(fd, how == Send::kWholeAbandoned ? bytes : prefix);
                        std::this_thread::sleep_for(milliseconds(step % 5));
                        if (how == Send::kPartialThenRest) {
                            sim::SendBytes(fd, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(cut),
                                                                    bytes.end()));
                            uint8_t buf[4096];
                            ssize_t n;
                            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.insert(reply.end(), buf, buf + n);
                        } else {
                            ++abandoned;
                        }
                        ::close(fd);
                        break;
                    }
                }
                if (how == Send::kPartialAbandoned || how == Send::kWholeAbandoned) continue;
                std::lock_guard<std::mutex> lock(mutex);
                answered.push_back({piece, how, std::move(reply)});
            }
        });
    }
    // Four seconds of it at least, and on a busy machine as long as it
    // takes to have as many answers as the corpus has pieces, two polls
    // and an abandoned request (a minute at most).
    const auto start = Clock::now();
    auto enough = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return answered.size() >= corpus.pieces.size() && pollReplies.size() >= 2 && abandoned > 0;
    };
    while (Clock::now() - start < milliseconds(4000) ||
           (!enough() && Clock::now() - start < milliseconds(60000)))
        std::this_thread::sleep_for(milliseconds(100));
    stop = true;
    for (std::thread& c : clients) c.join();

    EXPECT_GE(pollReplies.size(), 2u);
    for (const std::vector<uint8_t>& reply : pollReplies) EXPECT_EQ(sim::ClosingErrorOf(reply), "OK");
    EXPECT_GE(answered.size(), corpus.pieces.size());
    EXPECT_GT(abandoned.load(), 0u);
    for (const Answered& a : answered) {
        SCOPED_TRACE(corpus.names[a.piece] + ", sent " + std::to_string(static_cast<int>(a.how)));
        EXPECT_NE(sim::ClosingErrorOf(a.reply), "<no error record>");
    }
    // The agent still serves, and stops cleanly; its log is checked as it goes.
    EXPECT_EQ(sim::ClosingErrorOf(sim::ExchangeOnce(port, query, true)), "OK");
    agent->CloseInput();
    EXPECT_EQ(agent->ExitStatus(), 0) << agent->Log();
}

}  // namespace
