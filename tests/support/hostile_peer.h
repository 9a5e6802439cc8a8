// A hostile management agent for tests: a real TCP server on 127.0.0.1
// (ephemeral port) that answers the first connections honestly, as queued,
// and every later one with a behaviour meant to hold a client:
//  - silent: accepts, reads nothing, writes nothing, until the client goes;
//  - endless: writes a prefix (a stream header, records), then the same
//    bytes (a valid record, or filler after a record that announced a huge
//    length) again and again, until the client goes.
// Connections are served one at a time, in the order they arrive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"

namespace testsupport {

class HostilePeer {
public:
    HostilePeer();
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    int Port() const { return listener_.Port(); }

    // The next connection not yet answered gets these bytes whole, then the
    // peer closes its side.
    void AnswerNext(std::vector<uint8_t> reply);
    // Every connection after the queued answers: prefix, then repeated for
    // as long as the client reads. Both empty: silent.
    void Behave(std::vector<uint8_t> prefix, std::vector<uint8_t> repeated);
    void BeSilent() { Behave({}, {}); }
    // Waits this long between two repeats: an agent that trickles records
    // keeps every step within its limit, so only a bound on the whole reply
    // ends it (and no object cap is reached first).
    void Pace(int milliseconds) { paceMs_ = milliseconds; }

    size_t ConnectionCount() const { return connections_.load(); }
    // Bytes written on hostile connections so far.
    uint64_t HostileBytesSent() const { return hostileBytes_.load(); }

    // Stops serving: the current connection is cut, the thread joined.
    void Stop();

private:
    void Run();
    void Serve(int descriptor);

    LoopbackListener listener_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> answers_;
    std::vector<uint8_t> prefix_;
    std::vector<uint8_t> repeated_;
    std::atomic<size_t> connections_{0};
    std::atomic<uint64_t> hostileBytes_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<int> paceMs_{0};
};

}  // namespace testsupport
