// The lock a client factory and a subsystem hold around each request: a
// count of exclusive holds and a count of shared holds. Exclusive holds do
// not exclude each other (every request runs on the main thread); an
// exclusive hold waits only for shared holds of other threads, blocking on a
// condition variable, never spinning.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

class QW_TimedLock {
  public:
    QW_TimedLock() = default;
    // Releases once per exclusive hold still held.
    ~QW_TimedLock();
    QW_TimedLock(const QW_TimedLock&) = delete;
    QW_TimedLock& operator=(const QW_TimedLock&) = delete;

    // Exclusive hold; waits while another thread holds the lock shared. A
    // shared hold of the calling thread itself does not make it wait: that
    // wait could never end.
    void Lock();
    // The same with a time limit on the monotonic clock: 1 when held, 0 when
    // the time ran out (the hold is then given back).
    int Lock(unsigned milliseconds);
    // Exclusive hold only when nobody holds the lock shared: 1, else 0.
    int TryLock();
    // Shared holds always succeed at once and return 1.
    int LockShared();
    int LockShared(unsigned milliseconds);
    int TryLockShared();
    // Ends a shared hold when there is one, else an exclusive hold.
    void Unlock();

    int GetHolderCount() const;
    unsigned GetSharedCount() const;

  private:
    // Shared holds of threads other than the caller; the mutex is held.
    size_t OthersShared() const;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    int holders_ = 0;
    std::vector<int> sharedThreads_;  // one entry per shared hold
};
