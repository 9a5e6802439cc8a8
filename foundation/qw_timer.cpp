/*
 * Drives a platform::Watchdog per timer. Start arms it with a callback that sets expired_ and
 * calls the virtual Expire. Stop cancels with a 5-second limit, and StopAndWait cancels without
 * one. QW_SocketTimer's Expire shuts its socket down under a mutex that also guards the owner's
 * socket calls.
 */
#include "foundation/qw_timer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/os.h"

QW_Timer::~QW_Timer() {
    StopAndWait();
    owner_ = -1;
}

int QW_Timer::Start(int seconds) {
    // seconds_ is recorded even when Start goes on to throw.
    seconds_ = seconds;
    if (armed_) throw 0;  // armed at most once at a time
    expired_ = 0;
    if (seconds > 0) {
        bool started = watchdog_.Arm(std::chrono::seconds(seconds), [this] {
            expired_ = 1;
            Expire();
        });
        if (!started) throw 0;
    }
    // A 0-second timer also counts as armed, so a second Start throws until Stop is called.
    armed_ = true;
    owner_ = platform::CurrentThreadId();
    return owner_;
}

void QW_Timer::Stop() {
    if (!armed_) return;
    if (!watchdog_.Cancel(std::chrono::milliseconds(5000))) throw 0;
    armed_ = false;
}

void QW_Timer::StopAndWait() noexcept {
    watchdog_.CancelAndWait();
    armed_ = false;
}

QW_SocketTimer::~QW_SocketTimer() {
    // The watchdog must be gone before this part is: it calls our Expire.
    StopAndWait();
    CloseSocket();
}

void QW_SocketTimer::SetSocket(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
}

int QW_SocketTimer::GetSocket() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_;
}

void QW_SocketTimer::CloseSocket() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

void QW_SocketTimer::Expire() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shuts the socket down instead of closing it, so the descriptor number cannot be reused while
    // a call is blocked on it.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}
