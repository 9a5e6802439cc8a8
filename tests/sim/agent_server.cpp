#include "sim/agent_server.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/persist.h"

namespace sim {

namespace {

// How often the I/O thread looks for connections past their limit.
constexpr std::chrono::milliseconds kSweepInterval{100};
// A decode that ran out of bytes is tried again when the bytes held have
// doubled, or once the client has paused for the retry pause
// (ServerLimits::retryPause) per kRetryPauseBytes held (plus one), a pause
// that doubles after each such try that still ran out, up to the longest
// (maxRetryPause): a client trickling a large request cannot make the I/O
// thread decode it once per byte, and a request whole after any pauses is
// decoded within the longest pause of its last byte. So a connection
// causes at most one decode per longest pause of its client's pauses, one
// each time its bytes double, and one before it is cut: some 320 decodes
// over the arrival limit at the very most.
constexpr size_t kRetryPauseBytes = 4096;
constexpr int kMaxPauseDoublings = 16;
// A partial request larger than this is decoded in its turn among the
// others rather than as soon as it doubled, and such decodes take turns
// with the events in slices of kDecodeSlice: a crowd of large partial
// requests delays a small request by a slice, not by all of them.
constexpr size_t kInlineDecodeBytes = 16 * 1024;
constexpr std::chrono::milliseconds kDecodeSlice{5};
// Request bytes freed (with their decoded objects) after which the
// allocator gives its free memory back, at the next sweep.
constexpr size_t kTrimBytes = 4 * 1024 * 1024;
// A decoded request takes up to about this many times its bytes (a 250 KB
// request of 2,500 disks, the costliest kind, about 3.6 times): a queued
// request counts that much against the request bytes held in all.
constexpr size_t kDecodedWeight = 4;
// How often connections whose reply is all with the system are looked at,
// to be closed once the system has delivered it.
constexpr std::chrono::milliseconds kDrainCheck{10};
// How long a reply is handed over before its client's progress is judged
// against others' when the unread replies are over their budget.
constexpr std::chrono::milliseconds kReplyGrace{250};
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
    // Reading its request; queued (or running); writing its reply; its
    // reply all with the system, which has not delivered all of it yet.
    enum class State { kReading, kQueued, kWriting, kDraining };
    uint64_t id = 0;
    int fd = -1;
    State state = State::kReading;
    uint32_t watched = 0;  // the epoll events asked for
    Clock::time_point accepted;
    Clock::time_point lastProgress;
    size_t held = 0;  // request bytes counted against their budget
    // Reading.
    std::vector<uint8_t> in;
    bool atEnd = false;    // the client ended its side
    size_t triedSize = 0;  // bytes held at the last decode that ran out
    int pauseTries = 0;    // decodes after a pause that ran out
    bool retryDue = false;  // a decode waits, until retryAt
    bool retryAfterPause = false;  // for a pause of its client (not for its turn)
    Clock::time_point retryAt;
    // Queued: one byte of the reply is sent ahead once the client ended
    // its side: a client that closed for good answers it with a reset, one
    // that only ended its sending reads it as the start of its reply.
    size_t sentAhead = 0;
    // Writing and draining.
    std::vector<uint8_t> out;
    size_t sent = 0;   // handed to the system
    size_t taken = 0;  // taken by the client (acknowledged)
    Clock::time_point answerStart;
};

AgentServer::AgentServer(int port, std::chrono::milliseconds noProgressLimit)
    : AgentServer(port, [noProgressLimit] {
          Limits limits;
          limits.noProgress = noProgressLimit;
          return limits;
      }()) {}

AgentServer::AgentServer(int port, const Limits& limits) : listener_(kListenBacklog, port), limits_(limits) {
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
    Clock::time_point nextDrainCheck{};
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        Clock::time_point until = nextSweep_;
        if (!retries_.empty()) until = std::min(until, retries_.begin()->first);
        if (!answering_.empty()) until = std::min(until, nextDrainCheck);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        const int count = ::epoll_wait(epoll_, events, 64, static_cast<int>(std::clamp<int64_t>(wait, 0, 1000)));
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
        const Clock::time_point now = Clock::now();
        if (!answering_.empty() && now >= nextDrainCheck) {
            nextDrainCheck = now + kDrainCheck;
            std::vector<uint64_t> delivered;
            for (uint64_t id : answering_) {
                Connection& c = *connections_.at(id);
                int queued = 0;
                if (c.state == Connection::State::kDraining &&
                    (::ioctl(c.fd, SIOCOUTQ, &queued) != 0 || queued == 0))
                    delivered.push_back(id);
            }
            for (uint64_t id : delivered) _close(id);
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
        if (connections_.size() >= limits_.maxConnections && !_makeRoom()) {
            if (handlers_.cut) handlers_.cut("the connection limit is reached and no connection is waiting for its request");
            ::close(fd);
            continue;
        }
        // What the system holds of a reply its client does not read is
        // bounded per connection; the rest waits in the agent, counted.
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &limits_.sendBuffer, sizeof limits_.sendBuffer);
        auto c = std::make_unique<Connection>();
        c->id = nextId_++;
        c->fd = fd;
        c->accepted = c->lastProgress = Clock::now();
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

bool AgentServer::_makeRoom() {
    // Ids grow with time: the first reading connection has waited longest.
    for (auto& [id, c] : connections_) {
        if (c->state == Connection::State::kReading) {
            _cut(id, "the connection limit is reached and it waited longest for its request", false);
            return true;
        }
    }
    return false;
}

void AgentServer::_watch(Connection& c, uint32_t events) {
    if (c.watched == events) return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = c.id;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
    c.watched = events;
}

void AgentServer::_unwatch(Connection& c) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    c.watched = 0;
}

void AgentServer::_cut(uint64_t id, const char* why, bool reset) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    if (reset) {
        // A reset rather than an orderly end: the system drops what it
        // still holds for the client at once.
        linger abort{1, 0};
        ::setsockopt(it->second->fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (handlers_.cut) handlers_.cut(why);
    _close(id);
}

void AgentServer::_close(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    if (c.retryDue) retries_.erase({c.retryAt, id});
    answering_.erase(id);
    freedSinceTrim_ += c.held;
    _hold(c, 0);
    // A request still queued is not run: its client is gone. It is freed
    // here, at once, rather than when its turn comes.
    std::optional<Received> dropped;
    if (c.state == Connection::State::kQueued) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto job = std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& j) { return j.id == id; });
        if (job != jobs_.end()) {
            dropped = std::move(job->received);
            jobs_.erase(job);
        }
    }
    ::close(c.fd);  // also leaves the epoll set
    connections_.erase(it);
    if (dropped && handlers_.dropped) handlers_.dropped(*dropped);
}

void AgentServer::_onEvent(Connection& c, uint32_t events) {
    const uint64_t id = c.id;
    if (c.state == Connection::State::kDraining && (events & (EPOLLERR | EPOLLHUP)) == EPOLLHUP) {
        // Both directions ended in order: the client may still be reading
        // what the system holds. Nothing more to wait for here; the drain
        // check and the no-progress limit see to the rest.
        _unwatch(c);
        return;
    }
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
        case Connection::State::kDraining:
            if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) != 0) {
                // Whatever follows the request is read by no one. A client
                // that keeps sending is read a bounded amount per event.
                uint8_t scratch[4096];
                ssize_t n = -1;
                for (int i = 0; i < kDiscardReads && (n = ::recv(c.fd, scratch, sizeof scratch, 0)) > 0; ++i) {
                }
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    c.atEnd = true;
                    if (c.state == Connection::State::kQueued) {
                        _probe(c);
                    } else if (n == 0) {
                        // The client ended its sending; it may still read.
                        _unwatch(c);
                    } else {
                        _close(id);
                    }
                }
            }
            break;
        case Connection::State::kWriting:
            _write(c);
            break;
    }
}

void AgentServer::_hold(Connection& c, size_t bytes) {
    heldRequestBytes_ = heldRequestBytes_ - c.held + bytes;
    if (c.state == Connection::State::kQueued) queuedRequestBytes_ = queuedRequestBytes_ - c.held + bytes;
    c.held = bytes;
}

void AgentServer::_read(Connection& c) {
    uint8_t chunk[16384];
    bool got = false;
    for (;;) {
        const size_t room = limits_.maxRequestBytes - std::min(c.in.size(), limits_.maxRequestBytes);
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
    _hold(c, c.in.capacity());
    if (got) c.lastProgress = Clock::now();
    if (got || c.atEnd) _tryDecode(c, c.atEnd);
    // c may be gone from here on.
    _keepRequestBudget();
}

void AgentServer::_keepRequestBudget() {
    while (heldRequestBytes_ > limits_.maxHeldRequestBytes) {
        Connection* largest = nullptr;
        for (auto& [id, c] : connections_)
            if (c->state == Connection::State::kReading && (largest == nullptr || c->held > largest->held))
                largest = c.get();
        if (largest == nullptr || largest->held == 0) return;
        _cut(largest->id, "the request bytes held in all are at their limit and it held the most", false);
    }
}

void AgentServer::_schedule(Connection& c, Clock::time_point at, bool afterPause) {
    if (c.retryDue) retries_.erase({c.retryAt, c.id});
    c.retryDue = true;
    c.retryAfterPause = afterPause;
    c.retryAt = at;
    retries_.insert({at, c.id});
}

void AgentServer::_tryDecode(Connection& c, bool force) {
    if (!force && c.triedSize > 0 && c.in.size() < 2 * c.triedSize) {
        // Tried before, and not doubled since: tried again once the client
        // pauses (each new byte moves the time on).
        const auto pause = std::min<std::chrono::milliseconds>(
            limits_.maxRetryPause, limits_.retryPause * static_cast<int64_t>(1 + c.in.size() / kRetryPauseBytes) *
                                       (int64_t{1} << std::min(c.pauseTries, kMaxPauseDoublings)));
        _schedule(c, c.lastProgress + pause, true);
        return;
    }
    if (!force && c.in.size() > kInlineDecodeBytes) {
        // A large partial request waits its turn among the others, so that
        // events (the small requests of other clients) are seen in between.
        _schedule(c, Clock::now(), false);
        return;
    }
    ++decodes_;
    Received received;
    BufferSource source(c.in);
    size_t used = 0;
    {
        platform::InStream in(source);
        DecodeRequest(in, received);
        used = static_cast<size_t>(std::min<uint64_t>(in.Consumed(), c.in.size()));
    }
    if (source.Starved() && !c.atEnd) {
        // The request is not all there yet.
        c.triedSize = c.in.size();
        return;
    }
    // Only the request is kept: what came after its end is let go with the
    // buffer, which may be many times larger.
    received.bytes.assign(c.in.begin(), c.in.begin() + static_cast<ptrdiff_t>(used));
    freedSinceTrim_ += c.in.capacity();
    std::vector<uint8_t>().swap(c.in);  // (an assignment of {} would keep the capacity)
    // It stays counted while it is queued or running, with its decoded
    // objects. The requests queued before it keep their place: it is the
    // one refused when they and it would go past the budget.
    const size_t weight = received.bytes.capacity() * kDecodedWeight;
    if (queuedRequestBytes_ + weight > limits_.maxHeldRequestBytes) {
        freedSinceTrim_ += weight;
        _cut(c.id, "the request bytes held in all are at their limit and its request came whole after those queued",
             false);
        return;
    }
    _hold(c, 0);
    c.state = Connection::State::kQueued;
    _hold(c, weight);
    _queue(c, std::move(received));
    // c may be gone from here on.
}

void AgentServer::_queue(Connection& c, Received received) {
    c.state = Connection::State::kQueued;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(Job{std::move(received), c.id});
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
    int error = 0;
    socklen_t size = sizeof error;
    if (n == 1) {
        c.sentAhead = 1;
        // A client gone for good has mostly answered with its reset by now:
        // its request is dropped before another is read.
        if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) _close(c.id);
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
        freedSinceTrim_ += c.held;
        _hold(c, 0);
        c.state = Connection::State::kWriting;
        c.out = std::move(d.reply);
        c.sent = std::min(c.sentAhead, c.out.size());
        c.taken = 0;
        c.lastProgress = c.answerStart = Clock::now();
        answering_.insert(c.id);
        _write(c);
    }
    _keepReplyBudget();
}

void AgentServer::_write(Connection& c) {
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<size_t>(n);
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
    _drain(c);
}

void AgentServer::_drain(Connection& c) {
    // All of it is with the system. The connection is held until the
    // system has delivered it, so that what the system holds stays counted.
    // What the client sent beyond its request is read first, so that the
    // close is an orderly end of stream rather than a reset that could cut
    // the reply short.
    c.state = Connection::State::kDraining;
    std::vector<uint8_t>().swap(c.out);
    ::shutdown(c.fd, SHUT_WR);
    uint8_t scratch[4096];
    for (int i = 0; i < kDiscardReads && ::recv(c.fd, scratch, sizeof scratch, 0) > 0; ++i) {
    }
    int queued = 0;
    if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0 || queued == 0) {
        _close(c.id);
        return;
    }
    if (c.atEnd) {
        _unwatch(c);
    } else {
        _watch(c, EPOLLIN | EPOLLRDHUP);
    }
}

size_t AgentServer::_unread(Connection& c) {
    int queued = 0;
    if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
    const size_t taken = c.sent - std::min(c.sent, static_cast<size_t>(queued));
    if (taken > c.taken) {
        c.taken = taken;
        c.lastProgress = Clock::now();
    }
    const size_t agentHeld = c.state == Connection::State::kWriting ? c.out.size() - c.sent : 0;
    return agentHeld + static_cast<size_t>(queued);
}

void AgentServer::_keepReplyBudget() {
    if (answering_.empty()) return;
    std::vector<std::pair<Connection*, size_t>> unread;
    size_t total = 0;
    for (uint64_t id : answering_) {
        Connection& c = *connections_.at(id);
        const size_t bytes = _unread(c);
        unread.emplace_back(&c, bytes);
        total += bytes;
    }
    // A reply just handed over has had no time to be taken: it is no
    // candidate yet. A reply alone is never cut for the budget.
    const Clock::time_point now = Clock::now();
    auto young = [&](const Connection& c) { return now - c.answerStart < kReplyGrace; };
    while (total > limits_.replyBudget && unread.size() > 1) {
        auto least = unread.end();
        for (auto it = unread.begin(); it != unread.end(); ++it)
            if (!young(*it->first) && (least == unread.end() || it->first->taken < least->first->taken)) least = it;
        if (least == unread.end()) return;
        total -= least->second;
        const uint64_t id = least->first->id;
        unread.erase(least);
        _cut(id, "the unread replies are at their limit and its client had taken least", true);
    }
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
    // Decodes whose time has come, for a slice of time at most; a decode
    // may queue, and a queued connection may close.
    while (!retries_.empty() && retries_.begin()->first <= now && Clock::now() - now < kDecodeSlice) {
        const uint64_t id = retries_.begin()->second;
        retries_.erase(retries_.begin());
        auto it = connections_.find(id);
        if (it == connections_.end()) continue;
        Connection& c = *it->second;
        c.retryDue = false;
        if (c.state != Connection::State::kReading) continue;
        const bool afterPause = c.retryAfterPause;
        _tryDecode(c, true);
        if (auto again = connections_.find(id);
            afterPause && again != connections_.end() && again->second->state == Connection::State::kReading)
            ++again->second->pauseTries;
    }
    _keepRequestBudget();
    if (now < nextSweep_) return;
    nextSweep_ = now + kSweepInterval;
    if (freedSinceTrim_ >= kTrimBytes) {
        // Requests freed here were decoded here: what they took goes back
        // to the system rather than stay with this thread's allocator.
        freedSinceTrim_ = 0;
        ::malloc_trim(0);
    }
    _keepReplyBudget();  // also brings each reply's taken bytes up to date
    std::vector<std::pair<uint64_t, const char*>> expired;
    for (auto& [id, c] : connections_) {
        switch (c->state) {
            case Connection::State::kReading:
                if (now - c->accepted >= limits_.arrival)
                    expired.emplace_back(id, "its request was not whole within the arrival limit");
                else if (now - c->lastProgress >= limits_.noProgress)
                    expired.emplace_back(id, "no byte of its request came within the no-progress limit");
                break;
            case Connection::State::kQueued:
                break;  // a queued request waits for its turn, not for its client
            case Connection::State::kWriting:
            case Connection::State::kDraining:
                if (now - c->lastProgress >= limits_.noProgress)
                    expired.emplace_back(id, "its client took no byte of its reply within the no-progress limit");
                break;
        }
    }
    for (auto& [id, why] : expired) {
        auto it = connections_.find(id);
        if (it == connections_.end()) continue;
        Connection& c = *it->second;
        if (c.state == Connection::State::kReading && !c.in.empty() && c.in.size() != c.triedSize) {
            // Bytes came since the last decode (whose retry may not be due
            // yet): a request that is whole by now is answered, not cut.
            _tryDecode(c, true);
            it = connections_.find(id);
            if (it == connections_.end() || it->second->state != Connection::State::kReading) continue;
        }
        _cut(id, why, it->second->state != Connection::State::kReading);
    }
}

}  // namespace sim
