/*
 * Exclusive holds are only a counter. Shared holds are a list of thread ids, one per hold. Lock
 * waits on released_ until no other thread has an entry in that list. Unlock removes a shared
 * entry when there is one and wakes every waiter; otherwise it drops one exclusive hold. All state
 * is read and changed under mutex_.
 */
#include "foundation/qw_timed_lock.h"

#include <algorithm>
#include <chrono>

#include "platform/os.h"

QW_TimedLock::~QW_TimedLock() {
    for (int n = GetHolderCount(); n > 0; --n) Unlock();
}

size_t QW_TimedLock::OthersShared() const {
    int self = platform::CurrentThreadId();
    return sharedThreads_.size() -
           static_cast<size_t>(std::count(sharedThreads_.begin(), sharedThreads_.end(), self));
}

void QW_TimedLock::Lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    // holders_ rises before the wait, so GetHolderCount also counts threads that are still
    // waiting.
    ++holders_;
    released_.wait(lock, [this] { return OthersShared() == 0; });
}

int QW_TimedLock::Lock(unsigned milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(mutex_);
    ++holders_;
    if (released_.wait_until(lock, deadline, [this] { return OthersShared() == 0; })) return 1;
    // A timed-out wait gives its count back, so a failed Lock leaves holders_ as it was.
    --holders_;
    return 0;
}

int QW_TimedLock::TryLock() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike Lock, this refuses when there is any shared entry, including one of the calling
    // thread itself.
    if (!sharedThreads_.empty()) return 0;
    ++holders_;
    return 1;
}

int QW_TimedLock::LockShared() {
    std::lock_guard<std::mutex> lock(mutex_);
    sharedThreads_.push_back(platform::CurrentThreadId());
    return 1;
}

// The time limit is ignored; the shared hold is taken at once.
int QW_TimedLock::LockShared(unsigned /*milliseconds*/) { return LockShared(); }

int QW_TimedLock::TryLockShared() { return LockShared(); }

void QW_TimedLock::Unlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sharedThreads_.empty()) {
        // The caller's own shared hold ends first; else the oldest.
        auto own =
            std::find(sharedThreads_.begin(), sharedThreads_.end(), platform::CurrentThreadId());
        // Example: list {7, 9, 7} and caller 9 leaves {7, 7}. With caller 4 it removes the first 7
        // and leaves {9, 7}.
        sharedThreads_.erase(own != sharedThreads_.end() ? own : sharedThreads_.begin());
        released_.notify_all();
    } else if (holders_ > 0) {
        --holders_;
    }
}

int QW_TimedLock::GetHolderCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holders_;
}

unsigned QW_TimedLock::GetSharedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(sharedThreads_.size());
}
