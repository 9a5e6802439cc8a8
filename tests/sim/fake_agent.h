// A scripted management agent for tests: a real TCP server on 127.0.0.1
// (ephemeral port) running in the test process.
//
// For each connection it reads the client's stream header and request (with
// the production decoder: the request is what the test inspects), records the
// raw bytes and the decoded object, and answers as the next scripted exchange
// says. Replies are byte vectors the test writes by hand (testsupport::ByteWriter,
// see agent_replies.h), never the production encoder, so that encoder and
// decoder faults cannot cancel each other out.
//
// When no scripted exchange is queued, the handler (SetHandler) decides from
// the decoded request; without a handler the agent answers with its header
// and an OK error record.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/persist.h"
#include "platform/socket.h"
#include "support/loopback_listener.h"

namespace sim {

// What the agent does with one connection.
struct Exchange {
    enum class Mode {
        kReply,       // read the request, wait delay, write reply, close
        kReplyAndHold,  // as kReply, then keep the connection open until the client closes
        kSilent,      // read the request, write nothing, wait until the client closes
        kMute,        // read nothing, write nothing, wait until the client closes
        kCloseAtOnce  // close without reading or writing
    };
    Mode mode = Mode::kReply;
    std::vector<uint8_t> reply;
    std::chrono::milliseconds delay{0};

    static Exchange Reply(std::vector<uint8_t> bytes) { return {Mode::kReply, std::move(bytes), {}}; }
    static Exchange ReplyAndHold(std::vector<uint8_t> bytes) {
        return {Mode::kReplyAndHold, std::move(bytes), {}};
    }
    static Exchange Silent() { return {Mode::kSilent, {}, {}}; }
    static Exchange Mute() { return {Mode::kMute, {}, {}}; }
    static Exchange CloseAtOnce() { return {Mode::kCloseAtOnce, {}, {}}; }
};

// What the client sent on one connection.
struct Received {
    std::vector<uint8_t> bytes;                     // header and request as sent
    std::shared_ptr<platform::Persistent> request;  // decoded, or null
    std::string decodeError;                        // why decoding failed, if it did
    // The class ID of the request record, from the decoded object or the raw bytes.
    uint16_t ClassId() const;
};

// Restores the request a stream holds, as the server does: the decoded
// object into received.request, or why there is none into decodeError.
// Nothing the stream holds makes it throw.
void DecodeRequest(platform::InStream& in, Received& received);

class FakeAgent {
public:
    // Decides the exchange for a connection that found no scripted one.
    using Handler = std::function<Exchange(const Received&)>;

    // Port 0: an ephemeral port on 127.0.0.1.
    explicit FakeAgent(int port = 0);
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    int Port() const { return listener_.Port(); }

    // Queues the exchange for the next connection that finds the queue non-empty.
    void Push(Exchange exchange);
    void SetHandler(Handler handler);
    // Whether what each connection sent is kept for ReceivedRequests (it is
    // by default); a long-running agent turns it off.
    void KeepReceived(bool keep);

    // Connections accepted so far, and what each one sent (those finished reading).
    size_t ConnectionCount() const;
    std::vector<Received> ReceivedRequests() const;
    // Waits until count connections were completely served (or the time passed).
    bool WaitServed(size_t count, std::chrono::milliseconds timeout);

    // Stops serving: the current connection is interrupted, the thread joined.
    void Stop();

private:
    void Run();
    void Serve(int descriptor);
    Exchange NextExchange(const Received* received);

    testsupport::LoopbackListener listener_;
    int wakeFd_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable served_;
    std::deque<Exchange> script_;
    Handler handler_;
    std::vector<Received> received_;
    size_t connections_ = 0;
    size_t servedCount_ = 0;
    bool keepReceived_ = true;
    platform::TcpSocket* current_ = nullptr;
    bool stopping_ = false;
};

}  // namespace sim
