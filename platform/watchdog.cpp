#include "platform/watchdog.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

namespace platform {

struct Watchdog::State {
    std::mutex mutex;
    std::condition_variable wake;   // cancel -> watchdog
    std::condition_variable ended;  // watchdog -> canceller
    bool cancelled = false;
    bool done = false;
};

Watchdog::~Watchdog() { CancelAndWait(); }

bool Watchdog::Arm(std::chrono::milliseconds timeout, std::function<void()> onExpiry) {
    if (thread_.joinable()) return false;
    auto state = std::make_shared<State>();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    try {
        thread_ = std::thread([state, deadline, action = std::move(onExpiry)] {
            bool expired;
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                expired = !state->wake.wait_until(lock, deadline, [&] { return state->cancelled; });
            }
            if (expired && action) action();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool Watchdog::Cancel(std::chrono::milliseconds limit) {
    if (!thread_.joinable()) return true;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->cancelled = true;
        state_->wake.notify_all();
        if (!state_->ended.wait_for(lock, limit, [&] { return state_->done; })) return false;
    }
    thread_.join();
    state_.reset();
    return true;
}

void Watchdog::CancelAndWait() noexcept {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->cancelled = true;
        state_->wake.notify_all();
    }
    thread_.join();
    state_.reset();
}

}  // namespace platform
