/*
 * Tests platform::Watchdog, which runs an action once after a deadline on a thread shared by all
 * watchdogs, never on the caller's. A watchdog stays armed after firing until Cancel, and Arm
 * refuses while it is armed. Cancel waits at most its limit for a running action and returns true
 * once the watchdog is idle. The destructor waits for a running action to finish.
 */
#include "platform/watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/os.h"

namespace {

using namespace std::chrono_literals;

TEST(PlatformWatchdog, FiresOnItsOwnThreadAfterTheDeadline) {
    platform::Watchdog w;
    std::atomic<int> firedOn{0};
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(w.Arm(50ms, [&] { firedOn = platform::CurrentThreadId(); }));
    EXPECT_TRUE(w.IsArmed());
    // Polls for up to 5 s; 0 marks an action that has not run yet.
    while (firedOn == 0 && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_NE(firedOn.load(), 0);
    EXPECT_NE(firedOn.load(), platform::CurrentThreadId());
    // Fired but not cancelled: still holds its thread.
    EXPECT_FALSE(w.Arm(10ms, [] {}));
    // Cancel after the action has finished succeeds and frees the watchdog.
    EXPECT_TRUE(w.Cancel(1s));
    EXPECT_FALSE(w.IsArmed());
}

TEST(PlatformWatchdog, CancelBeforeTheDeadlineNeverFiresAndReturnsAtOnce) {
    platform::Watchdog w;
    std::atomic<bool> fired{false};
    ASSERT_TRUE(w.Arm(std::chrono::hours(1), [&] { fired = true; }));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(w.Cancel(5s));
    // Cancelling a pending action waits neither for its one-hour deadline nor for the 5 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(fired);
    // Idle again: can be armed anew.
    ASSERT_TRUE(w.Arm(1h, [] {}));
}

TEST(PlatformWatchdog, CancelLimitRunsOutWhileTheActionRuns) {
    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    platform::Watchdog w;
    // A zero delay fires at once, and the action then spins until released, so the Cancel below
    // meets it running.
    ASSERT_TRUE(w.Arm(0ms, [&] {
        running = true;
        while (!release) std::this_thread::sleep_for(1ms);
    }));
    while (!running) std::this_thread::sleep_for(1ms);
    // The 20 ms run out while the action still runs, so Cancel gives up with false and the
    // watchdog stays armed.
    EXPECT_FALSE(w.Cancel(20ms));
    EXPECT_TRUE(w.IsArmed());
    release = true;
    EXPECT_TRUE(w.Cancel(5s));
}

TEST(PlatformWatchdog, DestructorWaitsForARunningAction) {
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    {
        platform::Watchdog w;
        ASSERT_TRUE(w.Arm(0ms, [&] {
            running = true;
            std::this_thread::sleep_for(30ms);
            finished = true;
        }));
        while (!running) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(finished);
}

TEST(PlatformWatchdog, AllShareOneThreadAndAnEarlierDeadlineArmedLaterFiresFirst) {
    // The thread sleeps towards the far deadline; the near one must wake it.
    platform::Watchdog far;
    std::atomic<bool> farFired{false};
    ASSERT_TRUE(far.Arm(std::chrono::hours(1), [&] { farFired = true; }));
    // Gives the shared thread time to begin its sleep towards the one-hour deadline.
    std::this_thread::sleep_for(20ms);

    constexpr int kCount = 50;
    std::vector<std::unique_ptr<platform::Watchdog>> near;
    // std::atomic can be neither copied nor moved, so the vector is sized once here and never
    // grows.
    std::vector<std::atomic<int>> firedOn(kCount);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCount; ++i) {
        near.push_back(std::make_unique<platform::Watchdog>());
        ASSERT_TRUE(near.back()->Arm(30ms, [&firedOn, i] { firedOn[i] = platform::CurrentThreadId(); }));
    }
    for (int i = 0; i < kCount; ++i) {
        while (firedOn[i] == 0 && std::chrono::steady_clock::now() - start < 5s)
            std::this_thread::sleep_for(1ms);
    }
    // This is far below the one-hour deadline, so the nearer deadlines armed later woke the
    // sleeping thread.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_NE(firedOn[i].load(), 0) << i;
        // Every action ran on the same thread as the first one.
        EXPECT_EQ(firedOn[i].load(), firedOn[0].load()) << i;
        EXPECT_TRUE(near[static_cast<size_t>(i)]->Cancel(1s));
    }
    EXPECT_NE(firedOn[0].load(), platform::CurrentThreadId());
    EXPECT_FALSE(farFired);
    EXPECT_TRUE(far.Cancel(1s));
}

}  // namespace
