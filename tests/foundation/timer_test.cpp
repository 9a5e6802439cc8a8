/*
 * Checks QW_Timer and QW_SocketTimer. Start arms a watchdog thread that calls the virtual Expire
 * once after the given seconds. A QW_SocketTimer's expiry shuts down the socket it was given, so a
 * blocked recv or connect on it returns. Stop disarms the timer and waits for the watchdog,
 * throwing an int if it has not ended within five seconds. Start on an armed timer throws int 0,
 * and zero seconds never fires. Each subclass here calls StopAndWait in its own destructor, while
 * its members and its Expire override still exist.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/qw_timer.h"
#include "platform/os.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// fcntl with F_GETFD fails for a descriptor that is not open, which tells a closed socket from one
// that was only shut down.
bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A listener on 127.0.0.1 that never accepts; addr receives its address.
int LoopbackListener(int backlog, sockaddr_in& addr) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return -1;
    // Port 0 in the zeroed address lets bind choose a free port; getsockname then writes that port
    // back into addr for the caller to connect to.
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // A failed step closes the socket, so a -1 return leaves no open descriptor.
        close(listener);
        return -1;
    }
    return listener;
}

class CountingTimer : public QW_Timer {
  public:
    ~CountingTimer() override { StopAndWait(); }
    void Expire() override {
        // Expire runs on the watchdog thread; recording its id lets the test check it is not the
        // caller's. Both fields are atomic because the watchdog writes them and the test thread
        // reads them.
        thread = platform::CurrentThreadId();
        ++calls;
    }
    std::atomic<int> calls{0};
    std::atomic<int> thread{0};
};

TEST(Timer, FiresOnceOnTheWatchdogThreadAfterItsTime) {
    CountingTimer t;
    auto start = Clock::now();
    // Start returns the id of the arming thread, which GetOwner also reports.
    EXPECT_EQ(t.Start(1), platform::CurrentThreadId());
    EXPECT_EQ(t.GetOwner(), platform::CurrentThreadId());
    while (t.calls == 0 && Clock::now() - start < 10s) std::this_thread::sleep_for(5ms);
    EXPECT_GE(Clock::now() - start, 1s);
    t.Stop();
    EXPECT_EQ(t.HasExpired(), 1);
    EXPECT_EQ(t.calls.load(), 1);
    EXPECT_NE(t.thread.load(), platform::CurrentThreadId());
    // Armed anew, the flag starts clear.
    t.Start(25);
    EXPECT_EQ(t.HasExpired(), 0);
    t.Stop();
    // A timer stopped before its time leaves HasExpired at 0.
    EXPECT_EQ(t.HasExpired(), 0);
}

TEST(Timer, ZeroSecondsNeverFiresAndStopReturnsItToIdle) {
    CountingTimer t;
    t.Start(0);
    std::this_thread::sleep_for(50ms);
    t.Stop();
    EXPECT_EQ(t.HasExpired(), 0);
    EXPECT_EQ(t.calls.load(), 0);
    t.Stop();  // harmless when idle
    EXPECT_NO_THROW(t.Start(0));
    t.Stop();
}

TEST(Timer, StartWhileArmedThrowsIntZero) {
    // A zero-second timer never fires but still counts as armed, so the second Start throws for it
    // just as for a long one.
    const int seconds[] = {0, 30};
    for (int s : seconds) {
        CountingTimer t;
        t.Start(s);
        try {
            t.Start(1);
            ADD_FAILURE() << "no throw for " << s;
        } catch (int e) {
            EXPECT_EQ(e, 0);
        }
        t.Stop();
        EXPECT_EQ(t.calls.load(), 0);
    }
}

class StuckTimer : public QW_Timer {
  public:
    // release is set before StopAndWait so that the stuck Expire can return and the wait can end.
    ~StuckTimer() override {
        release = true;
        StopAndWait();
    }
    void Expire() override {
        // Blocking until release is set keeps the watchdog busy past Stop's five-second limit.
        entered = true;
        while (!release) std::this_thread::sleep_for(1ms);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
};

TEST(Timer, StopThrowsWhenTheWatchdogDoesNotEndWithinFiveSeconds) {
    StuckTimer t;
    t.Start(1);
    while (!t.entered) std::this_thread::sleep_for(1ms);
    auto start = Clock::now();
    EXPECT_THROW(t.Stop(), int);
    // 4900 ms leaves a little slack under the five-second wait for clock granularity.
    EXPECT_GE(Clock::now() - start, 4900ms);
    // Still armed: starting again is refused.
    EXPECT_THROW(t.Start(1), int);
    t.release = true;
    // Once Expire has returned, a second Stop ends normally and the expiry is still recorded.
    EXPECT_NO_THROW(t.Stop());
    EXPECT_EQ(t.HasExpired(), 1);
}

TEST(Timer, DestructorOfAnArmedTimerEndsTheWatchdogAtOnce) {
    auto start = Clock::now();
    {
        CountingTimer t;
        // An hour-long timer whose destructor returns within a second shows that the watchdog is
        // woken rather than left to sleep out its time.
        t.Start(3600);
    }
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST(SocketTimer, ExpiryEndsABlockedReceiveOnASocketPair) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    QW_SocketTimer timer;
    timer.SetSocket(sv[0]);
    auto start = Clock::now();
    // The recv below blocks until the expiry shuts the socket down, after which it returns 0 or
    // -1.
    timer.Start(1);
    char c;
    ssize_t n = recv(sv[0], &c, 1, 0);  // the peer never writes
    timer.Stop();
    EXPECT_LE(n, 0);
    EXPECT_GE(Clock::now() - start, 1s);
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_EQ(timer.HasExpired(), 1);
    // Shut down, not closed: the owner closes it.
    EXPECT_TRUE(IsOpenDescriptor(sv[0]));
    EXPECT_EQ(timer.GetSocket(), sv[0]);
    // CloseSocket closes the descriptor and resets the stored socket to -1.
    timer.CloseSocket();
    EXPECT_FALSE(IsOpenDescriptor(sv[0]));
    EXPECT_EQ(timer.GetSocket(), -1);
    close(sv[1]);
}

TEST(SocketTimer, ExpiryEndsAReadFromASilentListenerOnLoopback) {
    sockaddr_in addr{};
    int listener = LoopbackListener(1, addr);
    ASSERT_GE(listener, 0);

    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    QW_SocketTimer timer;
    timer.SetSocket(client);
    // The listener's backlog takes the connection at once, so connect completes long before the 25
    // seconds run out.
    timer.Start(25);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timer.Stop();
    EXPECT_EQ(timer.HasExpired(), 0);

    // The same timer can be armed again after Stop.
    timer.Start(1);
    char buf[16];
    ssize_t n = recv(client, buf, sizeof buf, 0);  // the listener never accepts nor writes
    timer.Stop();
    EXPECT_LE(n, 0);
    EXPECT_EQ(timer.HasExpired(), 1);
    close(listener);
    // The destructor closes the socket still set.
}

TEST(SocketTimer, ExpiryEndsAConnectToAListenerWhoseQueueIsFull) {
    // A listener with no room in its queue ignores new connection requests:
    // connect blocks until its limit ends it.
    sockaddr_in addr{};
    int listener = LoopbackListener(0, addr);
    ASSERT_GE(listener, 0);
    int filler = socket(AF_INET, SOCK_STREAM, 0);
    // The filler takes the place in the listener's queue, so the client's connect gets no answer.
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    QW_SocketTimer timer;
    timer.SetSocket(client);
    auto start = Clock::now();
    timer.Start(1);
    int rc = connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    timer.Stop();
    // connect returns -1 once the expiry's shutdown interrupts it.
    EXPECT_EQ(rc, -1);
    EXPECT_GE(Clock::now() - start, 1s);
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_EQ(timer.HasExpired(), 1);
    close(filler);
    close(listener);
}

TEST(SocketTimer, AReadThatCompletesAtOnceDoesNotExpire) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // The byte is written first, so the recv returns at once and the timer is stopped long before
    // its 25 seconds.
    ASSERT_EQ(write(sv[1], "x", 1), 1);
    {
        QW_SocketTimer timer;
        timer.SetSocket(sv[0]);
        timer.Start(25);
        char c = 0;
        EXPECT_EQ(recv(sv[0], &c, 1, 0), 1);
        timer.Stop();
        EXPECT_EQ(c, 'x');
        EXPECT_EQ(timer.HasExpired(), 0);
    }
    // The destructor closed the socket that was still set.
    EXPECT_FALSE(IsOpenDescriptor(sv[0]));
    close(sv[1]);
}

TEST(SocketTimer, AForgottenSocketIsNeitherShutDownNorClosed) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    {
        QW_SocketTimer timer;
        timer.SetSocket(sv[0]);
        // Setting -1 replaces the stored socket, so neither the expiry nor the destructor touches
        // sv[0]; the write and read afterwards prove it still works.
        timer.SetSocket(-1);
        timer.Start(1);
        // The 1.5 s sleep lets the one-second timer expire with no socket to act on.
        std::this_thread::sleep_for(1500ms);
        timer.Stop();
        EXPECT_EQ(timer.HasExpired(), 1);
    }
    EXPECT_TRUE(IsOpenDescriptor(sv[0]));
    ASSERT_EQ(write(sv[1], "y", 1), 1);
    char c = 0;
    EXPECT_EQ(recv(sv[0], &c, 1, 0), 1);
    close(sv[0]);
    close(sv[1]);
}

}  // namespace
