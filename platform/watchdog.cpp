#include "platform/watchdog.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct Watchdog::Entry {
    enum class State { kWaiting, kRunning, kDone };
    std::function<void()> action;
    State state = State::kWaiting;
    std::multimap<Clock::time_point, std::shared_ptr<Entry>>::iterator position;
};

namespace {

// The one watchdog thread and its deadlines, earliest first.
class Service {
  public:
    static Service& Get() {
        // Never destroyed: a watchdog may be cancelled during static
        // destruction, and the thread may still wait when the process ends.
        static Service* service = new Service;
        return *service;
    }

    bool Add(const std::shared_ptr<Watchdog::Entry>& entry, Clock::time_point deadline) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            try {
                std::thread(&Service::Run, this).detach();
            } catch (const std::system_error&) {
                return false;
            }
            started_ = true;
        }
        entry->position = queue_.emplace(deadline, entry);
        // The thread needs waking only when it sleeps past the new deadline.
        if (deadline < wakeAt_) wake_.notify_one();
        return true;
    }

    // True when the entry is no longer waiting nor running; with wait, it
    // waits up to limit for a running action first.
    bool Remove(Watchdog::Entry& entry, bool bounded, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (entry.state == Watchdog::Entry::State::kWaiting) {
            queue_.erase(entry.position);
            entry.state = Watchdog::Entry::State::kDone;
            return true;
        }
        auto done = [&] { return entry.state == Watchdog::Entry::State::kDone; };
        if (bounded) return ended_.wait_for(lock, limit, done);
        ended_.wait(lock, done);
        return true;
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (queue_.empty()) {
                wakeAt_ = Clock::time_point::max();
                wake_.wait(lock);
                continue;
            }
            auto first = queue_.begin();
            if (first->first > Clock::now()) {
                wakeAt_ = first->first;
                wake_.wait_until(lock, wakeAt_);
                continue;
            }
            // Due: run the action without the lock, so that others can arm
            // and cancel meanwhile (a cancel of this one waits for it).
            wakeAt_ = Clock::time_point::min();
            std::shared_ptr<Watchdog::Entry> entry = std::move(first->second);
            queue_.erase(first);
            entry->state = Watchdog::Entry::State::kRunning;
            lock.unlock();
            if (entry->action) entry->action();
            lock.lock();
            entry->state = Watchdog::Entry::State::kDone;
            entry->action = nullptr;
            ended_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;   // armers -> thread
    std::condition_variable ended_;  // thread -> cancellers of a running action
    std::multimap<Clock::time_point, std::shared_ptr<Watchdog::Entry>> queue_;
    // When the thread wakes next by itself; min while it is not waiting.
    Clock::time_point wakeAt_ = Clock::time_point::min();
    bool started_ = false;
};

}  // namespace

Watchdog::~Watchdog() { CancelAndWait(); }

bool Watchdog::Arm(std::chrono::milliseconds timeout, std::function<void()> onExpiry) {
    if (entry_) return false;
    auto entry = std::make_shared<Entry>();
    entry->action = std::move(onExpiry);
    if (!Service::Get().Add(entry, Clock::now() + timeout)) return false;
    entry_ = std::move(entry);
    return true;
}

bool Watchdog::Cancel(std::chrono::milliseconds limit) {
    if (!entry_) return true;
    if (!Service::Get().Remove(*entry_, true, limit)) return false;
    entry_.reset();
    return true;
}

void Watchdog::CancelAndWait() noexcept {
    if (!entry_) return;
    Service::Get().Remove(*entry_, false, std::chrono::milliseconds(0));
    entry_.reset();
}

}  // namespace platform
