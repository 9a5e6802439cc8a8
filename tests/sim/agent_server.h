// The serving machinery of the simulated agent program: a TCP server on
// 127.0.0.1 that reads and answers every connection independently, while
// the requests themselves run one at a time, in the order they arrived.
//
// One I/O thread (epoll) accepts connections, reads each one's whole
// request (stream header and one request object, decoded with the
// production decoder) and queues it; one request thread runs the queued
// requests; the I/O thread writes each reply and closes the connection at
// once. No client holds another: an idle, trickling or garbage-sending
// client, or one that never reads its reply, costs only its own
// connection.
//  - A connection that makes no progress for the no-progress limit (no byte
//    read while its request is incomplete, no byte written while its reply
//    is pending) is closed; the time its request waits for its turn does
//    not count.
//  - What one connection may send is bounded (kMaxRequestBytes): beyond it
//    the request is decoded as if the stream had ended there, which fails.
//  - At most kMaxConnections are held at once; later ones are closed at once.
//  - A request whose client went away before its turn is not run.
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
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sim/fake_agent.h"
#include "support/loopback_listener.h"

namespace sim {

class AgentServer {
  public:
    static constexpr int kListenBacklog = 128;
    static constexpr size_t kMaxConnections = 1024;
    static constexpr size_t kMaxRequestBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds kNoProgressLimit{10000};

    struct Handlers {
        // The request thread's first work, before any request.
        std::function<void()> first;
        // The reply bytes (stream header first) to one received request.
        std::function<std::vector<uint8_t>(const Received&)> answer;
        // A request not run because its client went away before its turn.
        std::function<void(const Received&)> dropped;
    };

    // Listens on 127.0.0.1 (port 0: an ephemeral port); serves nothing yet.
    // Throws std::runtime_error when it cannot listen.
    explicit AgentServer(int port, std::chrono::milliseconds noProgressLimit = kNoProgressLimit);
    // Stops as Stop() does, waiting as long as the current request takes.
    ~AgentServer();
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;

    int Port() const { return listener_.Port(); }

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
        std::shared_ptr<std::atomic<bool>> alive;
    };
    struct Done {
        uint64_t id = 0;
        std::vector<uint8_t> reply;
    };

    void _ioLoop();
    void _requestLoop();
    void _accept();
    void _onEvent(Connection& c, uint32_t events);
    void _read(Connection& c);
    void _tryDecode(Connection& c, bool force);
    void _queue(Connection& c, Received received);
    void _probe(Connection& c);
    void _write(Connection& c);
    void _takeReplies();
    void _sweep();
    void _watch(Connection& c, uint32_t events);
    void _close(uint64_t id);

    testsupport::LoopbackListener listener_;
    const std::chrono::milliseconds noProgressLimit_;
    int epoll_ = -1;
    int wake_ = -1;
    Handlers handlers_;
    std::thread io_;
    std::thread requests_;

    // I/O thread only.
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::unordered_set<uint64_t> retrying_;  // connections whose decode waits for its pause
    uint64_t nextId_ = 1;
    bool acceptPaused_ = false;
    std::chrono::steady_clock::time_point acceptResume_{};
    std::chrono::steady_clock::time_point nextSweep_{};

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
