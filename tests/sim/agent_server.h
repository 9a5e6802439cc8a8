// The serving machinery of the simulated agent program: a TCP server on
// 127.0.0.1 that reads and answers every connection independently, while
// the requests themselves run one at a time, in the order they arrived.
//
// One I/O thread (epoll) accepts connections, reads each one's whole
// request (stream header and one request object, decoded with the
// production decoder) and queues it; one request thread runs the queued
// requests; the I/O thread writes each reply. No client holds another: an
// idle, trickling or garbage-sending client, or one that never reads its
// reply, costs only its own connection, and every resource a client can
// make the agent hold is bounded (ServerLimits, defaults in brackets):
//  - Connections [1,024]. At the limit a new connection is still taken: the
//    held connection that has waited longest without sending a whole
//    request is closed to make room. One whose request is queued, running
//    or being answered is never closed for it; when every held connection
//    is such a one, the new connection is closed at once.
//  - Arrival [30 s]: a request not whole within it of its connection ends
//    that connection alone. No progress [10 s]: a connection that sends no
//    byte while its request is incomplete, or whose client takes no byte of
//    its reply, ends; the time a request waits for its turn does not count.
//    Before a reading connection ends for either, what it sent is decoded
//    once more: a request whole by then is answered.
//  - One request [256 KB]: beyond it the request is decoded as if the
//    stream had ended there, which fails (an undecodable-request reply).
//  - Request bytes held in all [32 MB]: the partial requests' bytes, and
//    each queued or running request at four times its bytes (what its
//    decoded objects take, at most about; only the request is kept, not
//    what its client sent after its end). A request that is whole when the
//    queued and running ones with it would go beyond the budget is
//    refused: its connection is closed (never an older queued one). When
//    the total goes beyond it otherwise, the reading connection holding
//    the most bytes is closed, until the total is within it again. Each
//    held connection carries at most one request.
//  - Unread replies [32 MB in all]: each connection's send buffer is capped
//    [64 KB asked, which the system doubles]; the rest of a reply waits in
//    the agent. What the agent holds and what the system still holds for
//    the client (its send queue) count against the budget; the whole reply
//    handed over, the sending side is shut and the connection held until
//    the system's queue is empty. When the budget is exceeded, the
//    connection whose client has taken least is cut with a reset (which
//    makes the system free what it holds), as is one whose client took no
//    byte for the no-progress limit. A reply handed over less than 250 ms
//    ago is not judged yet, and a reply alone is never cut for the budget.
//  - A client that goes away (a reset, or an end of stream whose client
//    answers the byte sent ahead with a reset) while its request is queued
//    has the request removed at once, its bytes and decoded objects
//    freed on the I/O thread, and the `dropped` handler called there.
// A partial request is decoded again only when the bytes held have doubled
// since the last try, or when its client has paused for a while (10 ms per
// 4 KB held, plus 10 ms, doubled after each such try that still ran out,
// 100 ms at most): a request is decoded within 100 ms of its last byte,
// whatever pauses came before, and one connection causes at most a decode
// per 100 ms of its client's pauses, one per doubling of its bytes and one
// before it is cut (some 320 over the arrival limit; a request trickled
// without pauses, a few). Partial requests over 16 KB are decoded in turns
// of 5 ms between the events, so that they delay a small request by one
// turn at most.
// Each connection carries one request; the reply always starts with the
// agent's stream header.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "sim/fake_agent.h"
#include "support/loopback_listener.h"

namespace sim {

// What the server holds at most, and how long it waits (see the header
// comment); the defaults are the program's.
struct ServerLimits {
    size_t maxConnections = 1024;
    size_t maxRequestBytes = 256 * 1024;
    // 128 partial requests of the largest size, or 32 queued ones with
    // their decoded objects: the agent stays within about 64 MB of memory
    // above its idle size, whatever clients send.
    size_t maxHeldRequestBytes = 32 * 1024 * 1024;
    std::chrono::milliseconds noProgress{10000};
    std::chrono::milliseconds arrival{30000};
    // The pause of a client after which a request that was not whole is
    // decoded again, per 4 KB held (plus one), and the longest such pause
    // (see the header comment). Tests lengthen them so that a request can
    // only be decoded in time by the decode just before its cut.
    std::chrono::milliseconds retryPause{10};
    std::chrono::milliseconds maxRetryPause{100};
    // Asked per connection; the system doubles it for its own overhead.
    int sendBuffer = 64 * 1024;
    // Unread reply bytes in all, the system's send queues included: with
    // what non-reading clients' own receive buffers take, 200 of them keep
    // the host's TCP memory some 30 MB above its idle level.
    size_t replyBudget = 32 * 1024 * 1024;
};

class AgentServer {
  public:
    using Limits = ServerLimits;
    static constexpr int kListenBacklog = 128;
    static constexpr size_t kMaxConnections = 1024;
    static constexpr size_t kMaxRequestBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds kNoProgressLimit{10000};

    struct Handlers {
        // The request thread's first work, before any request.
        std::function<void()> first;
        // The reply bytes (stream header first) to one received request.
        std::function<std::vector<uint8_t>(const Received&)> answer;
        // A request not run because its client went away before its turn;
        // called on the I/O thread.
        std::function<void(const Received&)> dropped;
        // A connection the server ended before its reply was taken, and
        // why; called on the I/O thread.
        std::function<void(const std::string& why)> cut;
    };

    // Listens on 127.0.0.1 (port 0: an ephemeral port); serves nothing yet.
    // Throws std::runtime_error when it cannot listen.
    explicit AgentServer(int port, const Limits& limits = Limits());
    AgentServer(int port, std::chrono::milliseconds noProgressLimit);
    // Stops as Stop() does, waiting as long as the current request takes.
    ~AgentServer();
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;

    int Port() const { return listener_.Port(); }
    // Decodes tried so far, whole or partial requests (what clients made
    // the I/O thread do).
    uint64_t Decodes() const { return decodes_.load(); }
    // Requests queued and not yet taken by the request thread.
    size_t Queued() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_.size();
    }

    // Starts the I/O thread and the request thread (once).
    void Start(Handlers handlers);
    // Stops accepting, reading and writing at once (every connection is
    // closed, queued requests are forgotten) and tells the request thread
    // to stop after its current work. True when the request thread ended
    // within grace; false when it is still running (stuck on a device, say):
    // then nothing it uses may be destroyed, and the caller ends the process.
    bool Stop(std::chrono::milliseconds grace);

  private:
    struct Connection;
    struct Job {
        Received received;
        uint64_t id = 0;
    };
    struct Done {
        uint64_t id = 0;
        std::vector<uint8_t> reply;
    };
    using Clock = std::chrono::steady_clock;

    void _ioLoop();
    void _requestLoop();
    void _accept();
    bool _makeRoom();
    void _onEvent(Connection& c, uint32_t events);
    void _read(Connection& c);
    void _tryDecode(Connection& c, bool force);
    void _schedule(Connection& c, Clock::time_point at, bool afterPause);
    void _queue(Connection& c, Received received);
    void _probe(Connection& c);
    void _write(Connection& c);
    void _drain(Connection& c);
    void _takeReplies();
    void _sweep();
    void _hold(Connection& c, size_t bytes);
    void _keepRequestBudget();
    void _keepReplyBudget();
    size_t _unread(Connection& c);
    void _watch(Connection& c, uint32_t events);
    void _unwatch(Connection& c);
    void _cut(uint64_t id, const char* why, bool reset);
    void _close(uint64_t id);

    testsupport::LoopbackListener listener_;
    const Limits limits_;
    int epoll_ = -1;
    int wake_ = -1;
    Handlers handlers_;
    std::thread io_;
    std::thread requests_;
    std::atomic<uint64_t> decodes_{0};

    // I/O thread only. Connections in the order they came (their ids grow).
    std::map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::set<std::pair<Clock::time_point, uint64_t>> retries_;  // decodes waiting for their pause
    std::unordered_set<uint64_t> answering_;  // connections with a reply not all taken
    size_t heldRequestBytes_ = 0;
    size_t queuedRequestBytes_ = 0;  // the part of it that queued and running requests hold
    size_t freedSinceTrim_ = 0;  // request bytes freed since the allocator last gave memory back
    uint64_t nextId_ = 1;
    bool acceptPaused_ = false;
    Clock::time_point acceptResume_{};
    Clock::time_point nextSweep_{};

    // Shared between the threads.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::deque<Done> done_;
    bool stopping_ = false;
    bool requestsEnded_ = false;
    bool started_ = false;
};

}  // namespace sim
