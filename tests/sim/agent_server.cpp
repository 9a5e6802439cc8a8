#include "sim/agent_server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "platform/persist.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// How often the I/O thread looks for connections past their limit.
constexpr std::chrono::milliseconds kSweepInterval{100};
// A decode that ran out of bytes is tried again when the request doubled,
// or after this pause (longer for a larger request): a client trickling a
// large request cannot make the I/O thread decode it once per byte.
constexpr std::chrono::milliseconds kRetryPause{10};
constexpr size_t kRetryPauseBytes = 4096;
// Accepts per wake-up, so that a flood of connects cannot starve the
// connections already held.
constexpr int kAcceptsPerWake = 64;
// How long accepting pauses when the process is out of descriptors.
constexpr std::chrono::milliseconds kAcceptPause{100};
// Reads of bytes nobody wants, per event (4 KB each).
constexpr int kDiscardReads = 16;
constexpr uint64_t kListenerKey = 0;
constexpr uint64_t kWakeKey = ~uint64_t{0};

// The bytes received so far, as the decoder's source. Running out reads as
// the end of the stream; Starved() then tells that the decoder wanted more.
class BufferSource : public platform::ByteSource {
  public:
    explicit BufferSource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    size_t Read(uint8_t* buf, size_t n) override {
        const size_t left = bytes_.size() - at_;
        if (left == 0) {
            starved_ = true;
            return 0;
        }
        const size_t take = std::min(left, n);
        std::memcpy(buf, bytes_.data() + at_, take);
        at_ += take;
        return take;
    }
    bool Starved() const { return starved_; }

  private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
    bool starved_ = false;
};

// The first byte of every reply: the agent's stream header starts with it.
uint8_t ReplyLead() {
    platform::OutStream out;
    out.WriteHeader();
    return out.Bytes().at(0);
}

}  // namespace

struct AgentServer::Connection {
    enum class State { kReading, kQueued, kWriting };
    uint64_t id = 0;
    int fd = -1;
    State state = State::kReading;
    uint32_t watched = 0;  // the epoll events asked for
    Clock::time_point lastProgress;
    // Reading.
    std::vector<uint8_t> in;
    bool atEnd = false;   // the client ended its side
    size_t triedSize = 0;  // bytes held at the last decode that ran out
    Clock::time_point triedTime;
    bool retryDue = false;  // a decode waits for its pause
    // Queued: whether the client is still there. One byte of the reply is
    // sent ahead once the client ended its side: a client that closed for
    // good answers it with a reset, one that only ended its sending reads it
    // as the start of its reply.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    size_t sentAhead = 0;
    // Writing.
    std::vector<uint8_t> out;
    size_t sent = 0;
};

AgentServer::AgentServer(int port, std::chrono::milliseconds noProgressLimit)
    : listener_(kListenBacklog, port), noProgressLimit_(noProgressLimit) {
    const int flags = ::fcntl(listener_.Descriptor(), F_GETFL);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (flags < 0 || ::fcntl(listener_.Descriptor(), F_SETFL, flags | O_NONBLOCK) != 0 || epoll_ < 0 || wake_ < 0) {
        if (epoll_ >= 0) ::close(epoll_);
        if (wake_ >= 0) ::close(wake_);
        throw std::runtime_error("no event descriptors");
    }
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.u64 = kListenerKey;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeKey;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_.Descriptor(), &listen) != 0 ||
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake) != 0) {
        ::close(epoll_);
        ::close(wake_);
        throw std::runtime_error("no event descriptors");
    }
}

AgentServer::~AgentServer() {
    while (!Stop(std::chrono::milliseconds(1000))) {
    }
    ::close(epoll_);
    ::close(wake_);
}

void AgentServer::Start(Handlers handlers) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_ || stopping_) return;
        started_ = true;
    }
    handlers_ = std::move(handlers);
    requests_ = std::thread([this] { _requestLoop(); });
    io_ = std::thread([this] { _ioLoop(); });
}

bool AgentServer::Stop(std::chrono::milliseconds grace) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    uint64_t one = 1;
    ssize_t ignored = ::write(wake_, &one, sizeof one);
    (void)ignored;
    if (io_.joinable()) io_.join();
    for (auto& [id, c] : connections_) ::close(c->fd);
    connections_.clear();
    listener_.Close();
    if (!requests_.joinable()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, grace, [this] { return requestsEnded_; })) return false;
    lock.unlock();
    requests_.join();
    return true;
}

// ---- request thread ----------------------------------------------------------

void AgentServer::_requestLoop() {
    auto end = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        requestsEnded_ = true;
        changed_.notify_all();
    };
    if (handlers_.first) handlers_.first();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (!job.alive->load()) {
            if (handlers_.dropped) handlers_.dropped(job.received);
            continue;
        }
        Done done{job.id, handlers_.answer(job.received)};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            done_.push_back(std::move(done));
        }
        uint64_t one = 1;
        ssize_t ignored = ::write(wake_, &one, sizeof one);
        (void)ignored;
    }
    end();
}

// ---- I/O thread --------------------------------------------------------------

void AgentServer::_ioLoop() {
    epoll_event events[64];
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        const auto wait = retrying_.empty() ? kSweepInterval : kRetryPause;
        const int count = ::epoll_wait(epoll_, events, 64, static_cast<int>(wait.count()));
        if (count < 0 && errno != EINTR) return;
        for (int i = 0; i < count; ++i) {
            const uint64_t key = events[i].data.u64;
            if (key == kWakeKey) {
                uint64_t value = 0;
                ssize_t ignored = ::read(wake_, &value, sizeof value);
                (void)ignored;
                _takeReplies();
            } else if (key == kListenerKey) {
                _accept();
            } else if (auto it = connections_.find(key); it != connections_.end()) {
                _onEvent(*it->second, events[i].events);
            }
        }
        _sweep();
    }
}

void AgentServer::_accept() {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        const int fd = ::accept4(listener_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the pending connects wait in the
                // backlog until some connection has ended.
                acceptPaused_ = true;
                acceptResume_ = Clock::now() + kAcceptPause;
                epoll_event none{};
                none.data.u64 = kListenerKey;
                ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listener_.Descriptor(), &none);
            }
            return;
        }
        if (connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->id = nextId_++;
        c->fd = fd;
        c->lastProgress = Clock::now();
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = c->id;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        c->watched = event.events;
        connections_.emplace(c->id, std::move(c));
    }
}

void AgentServer::_watch(Connection& c, uint32_t events) {
    if (c.watched == events) return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = c.id;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
    c.watched = events;
}

void AgentServer::_close(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    c.alive->store(false);
    ::close(c.fd);  // also leaves the epoll set
    connections_.erase(it);
}

void AgentServer::_onEvent(Connection& c, uint32_t events) {
    const uint64_t id = c.id;
    if ((events & EPOLLERR) != 0 || ((events & EPOLLHUP) != 0 && c.state != Connection::State::kReading)) {
        // A reset, or both directions gone: nobody reads a reply.
        _close(id);
        return;
    }
    switch (c.state) {
        case Connection::State::kReading:
            _read(c);
            break;
        case Connection::State::kQueued:
            if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) != 0) {
                // Whatever follows the request is read by no one. A client
                // that keeps sending is read a bounded amount per event.
                uint8_t scratch[4096];
                ssize_t n = -1;
                for (int i = 0; i < kDiscardReads && (n = ::recv(c.fd, scratch, sizeof scratch, 0)) > 0; ++i) {
                }
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    c.atEnd = true;
                    _probe(c);
                }
            }
            break;
        case Connection::State::kWriting:
            _write(c);
            break;
    }
}

void AgentServer::_read(Connection& c) {
    uint8_t chunk[16384];
    bool got = false;
    for (;;) {
        const size_t room = kMaxRequestBytes - c.in.size();
        if (room == 0) {
            // As much as one request may take: it is decoded as it stands.
            c.atEnd = true;
            break;
        }
        const ssize_t n = ::recv(c.fd, chunk, std::min(room, sizeof chunk), 0);
        if (n > 0) {
            c.in.insert(c.in.end(), chunk, chunk + n);
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        c.atEnd = true;  // the client's end of stream, or a failure
        break;
    }
    if (got) c.lastProgress = Clock::now();
    if (got || c.atEnd) _tryDecode(c, c.atEnd);
}

void AgentServer::_tryDecode(Connection& c, bool force) {
    const Clock::time_point now = Clock::now();
    if (!force && c.triedSize > 0) {
        const auto pause = kRetryPause * static_cast<int64_t>(1 + c.triedSize / kRetryPauseBytes);
        if (c.in.size() < 2 * c.triedSize && now - c.triedTime < pause) {
            c.retryDue = true;
            retrying_.insert(c.id);
            return;
        }
    }
    c.retryDue = false;
    Received received;
    BufferSource source(c.in);
    {
        platform::InStream in(source);
        DecodeRequest(in, received);
    }
    if (source.Starved() && !c.atEnd) {
        // The request is not all there yet.
        c.triedSize = c.in.size();
        c.triedTime = now;
        return;
    }
    received.bytes = std::move(c.in);
    c.in = {};
    _queue(c, std::move(received));
}

void AgentServer::_queue(Connection& c, Received received) {
    c.state = Connection::State::kQueued;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(Job{std::move(received), c.id, c.alive});
    }
    changed_.notify_all();
    if (c.atEnd) {
        _probe(c);
    } else {
        _watch(c, EPOLLIN | EPOLLRDHUP);
    }
}

void AgentServer::_probe(Connection& c) {
    // Nothing more to read: only a reset or a hang-up is of interest now.
    _watch(c, 0);
    if (c.sentAhead > 0) return;
    const uint8_t lead = ReplyLead();
    const ssize_t n = ::send(c.fd, &lead, 1, MSG_NOSIGNAL);
    if (n == 1) {
        c.sentAhead = 1;
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        _close(c.id);
    }
}

void AgentServer::_takeReplies() {
    std::deque<Done> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done.swap(done_);
    }
    for (Done& d : done) {
        auto it = connections_.find(d.id);
        if (it == connections_.end()) continue;  // the client went away meanwhile
        Connection& c = *it->second;
        c.state = Connection::State::kWriting;
        c.out = std::move(d.reply);
        c.sent = std::min(c.sentAhead, c.out.size());
        c.lastProgress = Clock::now();
        _write(c);
    }
}

void AgentServer::_write(Connection& c) {
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<size_t>(n);
            c.lastProgress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            _watch(c, EPOLLOUT);
            return;
        }
        _close(c.id);
        return;
    }
    // All of it is with the system, which delivers it after the close. What
    // the client sent beyond its request is read first, so that the close
    // is an orderly end of stream rather than a reset that could cut the
    // reply short.
    ::shutdown(c.fd, SHUT_WR);
    uint8_t scratch[4096];
    for (int i = 0; i < kDiscardReads && ::recv(c.fd, scratch, sizeof scratch, 0) > 0; ++i) {
    }
    _close(c.id);
}

void AgentServer::_sweep() {
    const Clock::time_point now = Clock::now();
    if (acceptPaused_ && now >= acceptResume_) {
        acceptPaused_ = false;
        epoll_event listen{};
        listen.events = EPOLLIN;
        listen.data.u64 = kListenerKey;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listener_.Descriptor(), &listen);
    }
    if (!retrying_.empty()) {
        // A decode may queue, and a queued connection may close: the ids
        // are taken first.
        std::vector<uint64_t> due(retrying_.begin(), retrying_.end());
        retrying_.clear();
        for (uint64_t id : due)
            if (auto it = connections_.find(id); it != connections_.end() && it->second->retryDue)
                _tryDecode(*it->second, false);
    }
    if (now < nextSweep_) return;
    nextSweep_ = now + kSweepInterval;
    std::vector<uint64_t> expired;
    for (auto& [id, c] : connections_) {
        // A queued request waits for its turn, not for its client.
        if (c->state != Connection::State::kQueued && now - c->lastProgress >= noProgressLimit_)
            expired.push_back(id);
    }
    for (uint64_t id : expired) _close(id);
}

}  // namespace sim
