// Watchdogs: each waits for a deadline on the monotonic clock and runs an
// action when the deadline passes, unless it is cancelled first.
//
// All watchdogs of the process share one thread, started at the first
// arming and kept for the life of the process: arming and cancelling cost a
// short lock, not a thread. Actions run on that thread one after another, so
// an action must be short (shut a socket down, set a flag); one that blocks
// delays the actions of every other watchdog that falls due meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class Watchdog {
  public:
    Watchdog() = default;
    // Cancels and waits for a running action, however long it runs; never throws.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Arms the watchdog. False when it is still armed (waiting, or fired but
    // not cancelled) or the shared thread cannot be started.
    bool Arm(std::chrono::milliseconds timeout, std::function<void()> onExpiry);
    // Cancels the deadline, or waits up to the limit for a running action to
    // end. True when the watchdog is idle again; false leaves it armed.
    bool Cancel(std::chrono::milliseconds limit);
    // Cancel without a limit.
    void CancelAndWait() noexcept;
    bool IsArmed() const { return entry_ != nullptr; }

    struct Entry;  // one arming, shared with the watchdog thread

  private:
    std::shared_ptr<Entry> entry_;
};

}  // namespace platform
