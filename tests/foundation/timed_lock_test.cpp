/*
 * Checks QW_TimedLock. On the thread that holds it, exclusive holds are counted and do not wait
 * for each other, and shared holds are counted separately. An exclusive Lock waits for the shared
 * holds of other threads to end, without limit or up to a limit in milliseconds. Unlock ends a
 * shared hold before an exclusive one and does nothing when nothing is held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/qw_timed_lock.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(TimedLock, LockAndUnlockOnTheMainThreadNeverWait) {
    QW_TimedLock l;
    l.Lock();
    l.Lock();  // exclusive holds count, they do not exclude each other
    EXPECT_EQ(l.GetHolderCount(), 2);
    // A limit of 0 still succeeds because no other thread holds the lock; TryLock likewise returns
    // 1.
    EXPECT_EQ(l.Lock(0u), 1);
    EXPECT_EQ(l.TryLock(), 1);
    EXPECT_EQ(l.GetHolderCount(), 4);
    for (int i = 0; i < 4; ++i) l.Unlock();
    EXPECT_EQ(l.GetHolderCount(), 0);
    EXPECT_EQ(l.GetSharedCount(), 0u);
    l.Unlock();  // nothing held: no change
    EXPECT_EQ(l.GetHolderCount(), 0);
}

TEST(TimedLock, UnlockEndsASharedHoldBeforeAnExclusiveOne) {
    QW_TimedLock l;
    l.Lock();
    EXPECT_EQ(l.LockShared(), 1);
    EXPECT_EQ(l.TryLockShared(), 1);
    EXPECT_EQ(l.LockShared(10u), 1);
    EXPECT_EQ(l.GetSharedCount(), 3u);
    // TryLock refuses while any shared hold exists, even one held by the calling thread.
    EXPECT_EQ(l.TryLock(), 0);
    // Each Unlock ends a shared hold first: the three shared holds take three Unlocks before the
    // exclusive count drops from 1 to 0.
    l.Unlock();
    EXPECT_EQ(l.GetSharedCount(), 2u);
    EXPECT_EQ(l.GetHolderCount(), 1);
    l.Unlock();
    l.Unlock();
    EXPECT_EQ(l.GetSharedCount(), 0u);
    EXPECT_EQ(l.GetHolderCount(), 1);
    l.Unlock();
    EXPECT_EQ(l.GetHolderCount(), 0);
}

TEST(TimedLock, OwnSharedHoldDoesNotBlockTheOnlyThread) {
    QW_TimedLock l;
    l.LockShared();
    auto start = Clock::now();
    l.Lock();  // would never end if it waited for itself
    EXPECT_EQ(l.Lock(5000u), 1);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(l.GetHolderCount(), 2);
}

TEST(TimedLock, TimedLockGivesUpAfterItsTimeWhileAnotherThreadHoldsShared) {
    QW_TimedLock l;
    // The other thread ends without unlocking, so its shared hold stays until the main thread's
    // Unlock below.
    std::thread([&] { l.LockShared(); }).join();  // a shared hold of another thread
    auto start = Clock::now();
    EXPECT_EQ(l.Lock(100u), 0);
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 5s);
    EXPECT_EQ(l.GetHolderCount(), 0);  // the hold was given back
    // The main thread's Unlock ends the other thread's shared hold, so a shared hold is not tied
    // to the thread that took it.
    l.Unlock();
    EXPECT_EQ(l.GetSharedCount(), 0u);
    EXPECT_EQ(l.Lock(100u), 1);
}

TEST(TimedLock, LockWaitsUntilAnotherThreadEndsItsSharedHold) {
    QW_TimedLock l;
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread other([&] {
        l.LockShared();
        holding = true;
        std::this_thread::sleep_for(100ms);
        released = true;
        l.Unlock();
    });
    while (!holding) std::this_thread::sleep_for(1ms);
    // Lock must block until the other thread's Unlock; released is set before that Unlock, so
    // seeing it true proves that Lock waited.
    l.Lock();
    EXPECT_TRUE(released);
    other.join();
    EXPECT_EQ(l.GetHolderCount(), 1);
}

TEST(TimedLock, DestructorReleasesEveryExclusiveHold) {
    auto* l = new QW_TimedLock;
    l->Lock();
    l->Lock();
    delete l;  // must neither hang nor leak
    SUCCEED();
}

}  // namespace
