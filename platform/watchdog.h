// A watchdog thread: waits for a deadline on the monotonic clock and runs an
// action on its own thread when the deadline passes, unless it is cancelled
// first.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class Watchdog {
  public:
    Watchdog() = default;
    // Cancels and waits for the thread, however long the action runs; never throws.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts the thread. False when a thread is still there (armed, or fired
    // but not cancelled) or none could be created.
    bool Arm(std::chrono::milliseconds timeout, std::function<void()> onExpiry);
    // Wakes the thread and waits up to the limit for it to end. True when it
    // ended (the watchdog is then idle again); false leaves it armed.
    bool Cancel(std::chrono::milliseconds limit);
    // Cancel without a limit.
    void CancelAndWait() noexcept;
    bool IsArmed() const { return thread_.joinable(); }

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace platform
