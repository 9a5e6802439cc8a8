/*
 * Runs the peer's single server thread. Run waits on the listener and the eventfd, accepts one
 * connection and hands it to Serve, which takes the next queued answer under the mutex or else a
 * copy of the current behaviour. Stop sets stopping_ and writes the eventfd, which this code never
 * reads. The eventfd therefore stays readable and ends every later wait in Run, SendAll,
 * HoldUntilClosed and the pacing step. The counters are atomics so tests can read them while the
 * thread runs.
 */
#include "support/hostile_peer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// Longest a connection is held after an honest answer, or in silence, when
// the client does not go by itself.
constexpr int kHoldLimitMs = 60000;

// Sends without blocking and polls for room. It returns false on a wait longer than kHoldLimitMs,
// a stop, an error or hang-up, or any other send failure, and callers then give up the connection.
bool SendAll(int fd, const uint8_t* data, size_t size, int wakeFd) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            // Any wake event counts as a stop, even when the socket is also writable.
            if (::poll(fds, 2, kHoldLimitMs) <= 0 || fds[1].revents != 0) return false;
            if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Reads and drops whatever comes until the client closes (or the peer stops).
void HoldUntilClosed(int fd, int wakeFd) {
    uint8_t buf[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, kHoldLimitMs) <= 0 || fds[1].revents != 0) return;
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // EAGAIN after a readable poll just loops; end of stream or a real error ends the hold.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

}  // namespace

HostilePeer::HostilePeer() : listener_(16) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("HostilePeer: no eventfd");
    thread_ = std::thread([this] { Run(); });
}

HostilePeer::~HostilePeer() {
    Stop();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void HostilePeer::AnswerNext(std::vector<uint8_t> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(std::move(reply));
}

void HostilePeer::Behave(std::vector<uint8_t> prefix, std::vector<uint8_t> repeated) {
    std::lock_guard<std::mutex> lock(mutex_);
    prefix_ = std::move(prefix);
    repeated_ = std::move(repeated);
}

void HostilePeer::Stop() {
    stopping_ = true;
    uint64_t one = 1;
    ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    (void)ignored;
    if (thread_.joinable()) thread_.join();
}

void HostilePeer::Run() {
    for (;;) {
        pollfd fds[2] = {{listener_.Descriptor(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0 || stopping_) return;
        int fd = listener_.Accept();
        if (fd < 0) continue;
        // Counted before serving, so a connection still being held is included.
        ++connections_;
        Serve(fd);
        ::close(fd);
    }
}

void HostilePeer::Serve(int fd) {
    std::vector<uint8_t> answer;
    std::vector<uint8_t> prefix;
    std::vector<uint8_t> repeated;
    bool honest = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!answers_.empty()) {
            answer = std::move(answers_.front());
            answers_.pop_front();
            honest = true;
        } else {
            // Copies, so the lock is not held while writing and a later Behave changes only later
            // connections.
            prefix = prefix_;
            repeated = repeated_;
        }
    }
    if (honest) {
        if (SendAll(fd, answer.data(), answer.size(), wakeFd_)) {
            ::shutdown(fd, SHUT_WR);
            HoldUntilClosed(fd, wakeFd_);
        }
        return;
    }
    if (prefix.empty() && repeated.empty()) {
        HoldUntilClosed(fd, wakeFd_);
        return;
    }
    // The request is never read: what the client sends waits in the socket
    // buffers, which it fits.
    if (!SendAll(fd, prefix.data(), prefix.size(), wakeFd_)) return;
    hostileBytes_ += prefix.size();
    // With repeated empty, the prefix is sent once and Run then closes the connection.
    while (!repeated.empty() && !stopping_) {
        if (!SendAll(fd, repeated.data(), repeated.size(), wakeFd_)) return;
        hostileBytes_ += repeated.size();
        if (const int pace = paceMs_.load(); pace > 0) {
            pollfd wake{wakeFd_, POLLIN, 0};
            // Zero means the pace elapsed; a wake or an error ends the connection.
            if (::poll(&wake, 1, pace) != 0) return;
        }
    }
}

}  // namespace testsupport
