/*
 * Runs the scripted agent on its own thread, which polls the listener and an eventfd, accepts
 * loopback connections and serves them one at a time. Each connection takes the front of the
 * script queue, else the handler's choice, else a default OK reply. The mutex guards the script,
 * handler, received list, counters and current_, the socket being served, so that Stop from
 * another thread can interrupt it. Requests are decoded through a tee that keeps every byte read,
 * so even an undecodable request leaves its raw bytes for ClassId.
 */
#include "sim/fake_agent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

#include "sim/agent_replies.h"

namespace sim {

namespace {

// Longest a connection may take to send its request, and to go away after
// the answer (or the silence).
constexpr int kRequestLimitSeconds = 10;
// Bounds DrainUntilClosed, so a client that never closes cannot hold the single serving thread for
// good.
constexpr int kLingerLimitSeconds = 30;

// Keeps a copy of every byte the decoder takes from the socket.
class TeeSource : public platform::ByteSource {
public:
    TeeSource(platform::ByteSource& inner, std::vector<uint8_t>& copy) : inner_(inner), copy_(copy) {}
    size_t Read(uint8_t* buf, size_t n) override {
        size_t got = inner_.Read(buf, n);
        // Only the bytes actually read are copied; a read of 0 adds nothing.
        copy_.insert(copy_.end(), buf, buf + got);
        return got;
    }

private:
    platform::ByteSource& inner_;
    std::vector<uint8_t>& copy_;
};

// Waits until the peer closes (or the socket is interrupted or fails).
void DrainUntilClosed(platform::TcpSocket& socket) {
    uint8_t buf[256];
    socket.SetStepLimit(kLingerLimitSeconds);
    try {
        // A receive of 0 means the peer closed; a NetError (interrupt, failure or the limit) also
        // ends the wait.
        while (socket.Receive(buf, sizeof buf) > 0) {
        }
    } catch (const platform::NetError&) {
    }
}

}  // namespace

void DecodeRequest(platform::InStream& in, Received& received) {
    try {
        in.ReadHeader();
        std::unique_ptr<platform::Persistent> object = in.GetOwnedObject();
        // A stream that decodes without error but yields no object is still recorded as a failure.
        if (object) {
            received.request = std::shared_ptr<platform::Persistent>(std::move(object));
        } else {
            received.decodeError = "no object";
        }
    } catch (const std::exception& e) {
        received.decodeError = e.what();
    } catch (...) {
        // A class's restore may raise an error value of its own.
        received.decodeError = "undecodable request";
    }
}

uint16_t Received::ClassId() const {
    // A decoded object gives its own ID; otherwise the raw bytes are read, e.g. bytes[10]=0x34,
    // bytes[11]=0x12 gives 0x1234.
    if (request) return request->isA();
    // Header (9 bytes), then ':' and the little-endian class ID.
    if (bytes.size() >= 12 && bytes[9] == ':') return static_cast<uint16_t>(bytes[10] | (bytes[11] << 8));
    return 0;
}

FakeAgent::FakeAgent(int port) : listener_(16, port) {
    // Stop writes to this descriptor to wake the thread's poll.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("FakeAgent: no eventfd");
    // The thread starts last, once the listener and eventfd exist.
    thread_ = std::thread([this] { Run(); });
}

FakeAgent::~FakeAgent() {
    // Stop joins the thread first, so the eventfd is closed only when nothing polls it.
    Stop();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void FakeAgent::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Serve sets current_ and checks stopping_ under the same lock, so a connection either is
        // interrupted here or sees stopping_ and interrupts itself.
        if (current_) current_->Interrupt();
    }
    uint64_t one = 1;
    // Any write makes the eventfd readable; the result does not matter, and a second Stop finds
    // the thread already joined.
    ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    (void)ignored;
    if (thread_.joinable()) thread_.join();
}

void FakeAgent::Push(Exchange exchange) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(std::move(exchange));
}

void FakeAgent::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void FakeAgent::KeepReceived(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepReceived_ = keep;
}

size_t FakeAgent::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

std::vector<Received> FakeAgent::ReceivedRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool FakeAgent::WaitServed(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false if the time ran out before count connections were served.
    return served_.wait_for(lock, timeout, [&] { return servedCount_ >= count; });
}

void FakeAgent::Run() {
    for (;;) {
        pollfd fds[2] = {{listener_.Descriptor(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake descriptor is checked first, so a stop wins over a pending connection.
        if (fds[1].revents != 0) return;
        int fd = listener_.Accept();
        if (fd < 0) continue;
        Serve(fd);
        // Counted only after Serve returns, so WaitServed covers the reply and the wait for the
        // client to close.
        std::lock_guard<std::mutex> lock(mutex_);
        ++servedCount_;
        served_.notify_all();
        if (stopping_) return;
    }
}

// The handler runs with mutex_ held, so it must not call the agent's locking methods (Push,
// SetHandler and the like) or the thread deadlocks.
Exchange FakeAgent::NextExchange(const Received* received) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!script_.empty()) {
        Exchange e = std::move(script_.front());
        script_.pop_front();
        return e;
    }
    if (handler_ && received) return handler_(*received);
    // Without a script or handler: the reply header and an OK error record.
    return Exchange::Reply(ReplyStream().Error(OkError()).Bytes());
}

void FakeAgent::Serve(int descriptor) {
    platform::TcpSocket socket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++connections_;
        current_ = &socket;
        if (stopping_) socket.Interrupt();
    }
    try {
        // If adopting fails, the connection still counts in ConnectionCount but is neither read
        // nor served.
        socket.Adopt(descriptor);
    } catch (const platform::NetError&) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = nullptr;
        return;
    }

    // A scripted exchange is chosen before reading: some never read.
    std::optional<Exchange> exchange;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!script_.empty()) {
            exchange = std::move(script_.front());
            script_.pop_front();
        }
    }

    // kMute and kCloseAtOnce never read the request.
    bool reads = !exchange || exchange->mode == Exchange::Mode::kReply ||
                 exchange->mode == Exchange::Mode::kReplyAndHold ||
                 exchange->mode == Exchange::Mode::kSilent;
    if (reads) {
        Received received;
        platform::SocketByteSource source(socket);
        TeeSource tee(source, received.bytes);
        // The request read is bounded by its own limit, cleared before the reply phase sets the
        // linger limit.
        socket.SetStepLimit(kRequestLimitSeconds);
        platform::InStream in(tee);
        DecodeRequest(in, received);
        socket.ClearStepLimit();
        // The handler also sees failed decodes: request null and decodeError set.
        if (!exchange) exchange = NextExchange(&received);
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored only for connections that read, and only after the exchange is chosen.
        if (keepReceived_) received_.push_back(std::move(received));
    }

    try {
        switch (exchange->mode) {
            case Exchange::Mode::kReply:
            case Exchange::Mode::kReplyAndHold:
                if (exchange->delay.count() > 0) {
                    // Sleep in small steps so that Stop() is not held up.
                    auto until = std::chrono::steady_clock::now() + exchange->delay;
                    // Checking WasInterrupted lets Stop end a long delay within about 5 ms.
                    while (std::chrono::steady_clock::now() < until && !socket.WasInterrupted()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
                // kReplyAndHold skips the shutdown below, so its connection stays open until the
                // client closes.
                socket.SendAll(exchange->reply.data(), exchange->reply.size());
                // Let the client read everything before the connection goes.
                if (exchange->mode == Exchange::Mode::kReply) ::shutdown(socket.Descriptor(), SHUT_WR);
                DrainUntilClosed(socket);
                break;
            case Exchange::Mode::kSilent:
            case Exchange::Mode::kMute:
                DrainUntilClosed(socket);
                break;
            case Exchange::Mode::kCloseAtOnce:
                break;
        }
    } catch (const platform::NetError&) {
    }
    // current_ is cleared under the lock before Close, so Stop never interrupts a closed socket.
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = nullptr;
    socket.Close();
}

}  // namespace sim
