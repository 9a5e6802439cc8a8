/*
 * Tests the TCP socket wrapper and host resolution against a loopback listener that accepts
 * connections on a free port. Dotted addresses are parsed without a lookup, each name goes to the
 * system resolver only once, and a resolve hook can answer first. Every connect, send and receive
 * is bounded by the socket's step limit or deadline, and it ends with ECANCELED when Interrupt is
 * called, even from another thread. A separate shutdown deadline shuts the socket down at the next
 * call, or when EndShutdownDeadline runs. Resolve hooks and connect faults are installed inside a
 * nettest::Scope.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"

namespace {

using platform::InetAddress;
using platform::SocketError;
using platform::TcpSocket;
namespace nettest = platform::nettest;
using Clock = std::chrono::steady_clock;

using Listener = testsupport::LoopbackListener;

// Wall time elapsed since start, in fractional seconds, used to bound how long a limited step
// took.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Socket, ResolvesDottedAddressesWithoutLookup) {
    // hostOrder holds the address in host byte order, with 127 in the top byte.
    EXPECT_EQ(platform::ResolveHost("127.0.0.1").hostOrder, 0x7f000001u);
    EXPECT_EQ(InetAddress::Loopback().Text(), "127.0.0.1");
}

TEST(Socket, UnknownHostGivesTheHostNotFoundText) {
    nettest::Scope scope;
    // A hook that answers false makes the name unknown without asking the system, and the error
    // text quotes the host name.
    nettest::SetResolveHook([](const std::string&, InetAddress&) { return false; });
    try {
        platform::ResolveHost("nosuchagent");
        FAIL() << "no exception";
    } catch (const platform::HostNotFoundError& e) {
        EXPECT_STREQ(e.what(), "RWInetHostNotFound: No such host 'nosuchagent'");
    }
}

// Every connection of a command resolves the agent's name: only the first
// asks the system (here the hosts file); a dotted address never does.
TEST(Socket, SystemResolverIsAskedOncePerName) {
    // SystemLookups counts calls to the system resolver across the whole process, so only its
    // change is checked.
    const unsigned before = nettest::SystemLookups();
    const InetAddress first = platform::ResolveHost("localhost");
    const unsigned afterFirst = nettest::SystemLookups();
    EXPECT_LE(afterFirst, before + 1);  // another test may have asked already
    EXPECT_EQ(platform::ResolveHost("localhost").hostOrder, first.hostOrder);
    platform::ResolveHost("127.0.0.1");
    // Repeating localhost and resolving the dotted address both leave the count where the first
    // call left it.
    EXPECT_EQ(nettest::SystemLookups(), afterFirst);
}

TEST(Socket, ResolveHookMapsNamesToLoopback) {
    nettest::Scope scope;
    nettest::SetResolveHook([](const std::string& name, InetAddress& out) {
        if (name != "agenthost") return false;
        out = InetAddress::Loopback();
        return true;
    });
    EXPECT_EQ(platform::ResolveHost("agenthost").hostOrder, 0x7f000001u);
}

// The listener goes out of scope and frees its port, so the connect is refused at once instead of
// timing out.
TEST(Socket, ConnectToClosedPortIsRefused) {
    int port;
    {
        Listener l;
        port = l.Port();
    }  // closed: nobody listens there now
    TcpSocket s;
    s.Create();
    try {
        s.Connect(InetAddress::Loopback(), port);
        FAIL() << "connected";
    } catch (const SocketError& e) {
        EXPECT_TRUE(e.IsConnectionRefused()) << e.what();
        // A refusal is not a time-out, so StepTimedOut stays false.
        EXPECT_FALSE(s.StepTimedOut());
    }
}

TEST(Socket, InjectedConnectFaults) {
    nettest::Scope scope;
    struct Case {
        nettest::ConnectFault fault;
        int code;
    } cases[] = {{nettest::ConnectFault::kRefused, ECONNREFUSED},
                 {nettest::ConnectFault::kAddressNotAvailable, EADDRNOTAVAIL}};
    for (const Case& c : cases) {
        // Each fault makes Connect throw with its own errno, read back through Code.
        nettest::SetConnectFault(c.fault);
        TcpSocket s;
        s.Create();
        try {
            s.Connect(InetAddress::Loopback(), 1);
            FAIL() << "connected";
        } catch (const SocketError& e) {
            EXPECT_EQ(e.Code(), c.code);
        }
    }
}

TEST(Socket, ConnectThatNeverCompletesEndsAtItsLimit) {
    nettest::Scope scope;
    nettest::SetConnectFault(nettest::ConnectFault::kNeverCompletes);
    TcpSocket s;
    s.Create();
    // A one-second limit on a connect that never completes ends it with ETIMEDOUT after at least
    // 0.9 s and well under 5 s.
    s.SetStepLimit(1);
    auto start = Clock::now();
    try {
        s.Connect(InetAddress::Loopback(), 1);
        FAIL() << "connected";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.Code(), ETIMEDOUT);
    }
    EXPECT_TRUE(s.StepTimedOut());
    EXPECT_GE(SecondsSince(start), 0.9);
    EXPECT_LT(SecondsSince(start), 5.0);
}

TEST(Socket, ConnectsSendsAndReceives) {
    Listener l;
    TcpSocket s;
    s.Create();
    s.SetStepLimit(5);
    s.Connect(InetAddress::Loopback(), l.Port());
    int peer = l.Accept();
    ASSERT_GE(peer, 0);
    const uint8_t out[] = {1, 2, 3};
    s.SendAll(out, sizeof out);
    uint8_t got[3] = {};
    ASSERT_EQ(::recv(peer, got, 3, MSG_WAITALL), 3);
    EXPECT_EQ(got[2], 3);
    ASSERT_EQ(::send(peer, "xy", 2, 0), 2);
    ::close(peer);
    uint8_t in[8];
    size_t total = 0;
    // Receive returns 0 at the end of the stream, which ends the loop once the peer has closed.
    for (size_t n; (n = s.Receive(in + total, sizeof in - total)) > 0;) total += n;
    EXPECT_EQ(total, 2u);  // then end of stream
    EXPECT_EQ(in[0], 'x');
}

TEST(Socket, ReceiveFromSilentPeerEndsAtItsLimit) {
    Listener l;
    TcpSocket s;
    s.Create();
    s.Connect(InetAddress::Loopback(), l.Port());
    int peer = l.Accept();
    // The limit set after the connect applies to the receive, which throws after about a second
    // with StepTimedOut set.
    s.SetStepLimit(1);
    auto start = Clock::now();
    uint8_t buf[4];
    EXPECT_THROW(s.Receive(buf, sizeof buf), SocketError);
    EXPECT_TRUE(s.StepTimedOut());
    EXPECT_GE(SecondsSince(start), 0.9);
    ::close(peer);
}

// Bytes already waiting are read without a wait, but never past the step's
// limit or an interrupt: a peer that keeps sending must not outlast them.
TEST(Socket, WaitingBytesDoNotOutlastTheLimitOrAnInterrupt) {
    Listener l;
    TcpSocket s;
    s.Create();
    s.Connect(InetAddress::Loopback(), l.Port());
    int peer = l.Accept();
    ASSERT_EQ(::send(peer, "abc", 3, 0), 3);
    uint8_t buf[1];
    s.SetStepLimit(10);
    ASSERT_EQ(s.Receive(buf, sizeof buf), 1u);  // "bc" still waiting
    // A deadline already past stops even a read of waiting bytes with ETIMEDOUT. Then, despite a
    // fresh 10-second limit, an Interrupt made before the call stops it with ECANCELED.
    s.SetStepDeadline(Clock::now() - std::chrono::milliseconds(1));
    try {
        s.Receive(buf, sizeof buf);
        FAIL() << "received after the limit";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.Code(), ETIMEDOUT);
    }
    EXPECT_TRUE(s.StepTimedOut());
    s.SetStepLimit(10);
    s.Interrupt();
    try {
        s.Receive(buf, sizeof buf);
        FAIL() << "received after the interrupt";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.Code(), ECANCELED);
    }
    ::close(peer);
}

// The thread-less watchdog: nothing happens before its time; past it the
// socket is shut down at its next call (the peer sees the end of the stream
// and a send fails), or when the step ends without another call.
TEST(Socket, ShutdownDeadlineActsAtTheNextCallOrAtTheStepsEnd) {
    Listener l;
    TcpSocket s;
    s.Create();
    s.Connect(InetAddress::Loopback(), l.Port());
    int peer = l.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::send(peer, "ab", 2, 0), 2);
    uint8_t buf[1];
    s.SetStepLimit(10);
    // A deadline 10 s ahead does nothing: the read succeeds, and ending the deadline leaves the
    // socket up.
    s.SetShutdownDeadline(Clock::now() + std::chrono::seconds(10));
    ASSERT_EQ(s.Receive(buf, sizeof buf), 1u);
    s.EndShutdownDeadline();
    EXPECT_FALSE(s.ShutDownAtDeadline());

    // Once the deadline has passed, the next call shuts the socket down: the send fails with EPIPE
    // and the peer reads end of stream. Setting no deadline clears ShutDownAtDeadline.
    s.SetShutdownDeadline(Clock::now() - std::chrono::milliseconds(1));
    const uint8_t out[] = {1};
    try {
        s.SendAll(out, sizeof out);
        FAIL() << "sent after the watchdog's time";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.Code(), EPIPE);
    }
    EXPECT_TRUE(s.ShutDownAtDeadline());
    uint8_t got[4];
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 0);
    s.SetShutdownDeadline(std::nullopt);
    EXPECT_FALSE(s.ShutDownAtDeadline());
    ::close(peer);

    // A step that overran the time in other work leaves the socket shut down.
    TcpSocket t;
    t.Create();
    t.Connect(InetAddress::Loopback(), l.Port());
    peer = l.Accept();
    ASSERT_GE(peer, 0);
    // No call comes after the deadline passes, so EndShutdownDeadline itself shuts the socket
    // down.
    t.SetShutdownDeadline(Clock::now() - std::chrono::milliseconds(1));
    t.EndShutdownDeadline();
    EXPECT_TRUE(t.ShutDownAtDeadline());
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 0);
    ::close(peer);
}

TEST(Socket, InterruptFromAnotherThreadEndsAnUnlimitedWait) {
    Listener l;
    TcpSocket s;
    s.Create();
    s.Connect(InetAddress::Loopback(), l.Port());
    int peer = l.Accept();
    // With no limit, only the Interrupt from the other thread can end the receive. It cancels with
    // ECANCELED, sets WasInterrupted but not StepTimedOut, and shuts the socket down while leaving
    // it open for its owner to close.
    s.ClearStepLimit();
    std::thread watchdog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        s.Interrupt();
    });
    auto start = Clock::now();
    uint8_t buf[4];
    try {
        s.Receive(buf, sizeof buf);
        FAIL() << "received";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.Code(), ECANCELED);
    }
    watchdog.join();
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_TRUE(s.WasInterrupted());
    EXPECT_FALSE(s.StepTimedOut());
    EXPECT_TRUE(s.IsOpen());  // only the owner closes
    // The peer sees the shutdown.
    EXPECT_EQ(::recv(peer, buf, sizeof buf, 0), 0);
    ::close(peer);
}

TEST(Socket, InterruptEndsAConnectThatNeverCompletes) {
    nettest::Scope scope;
    nettest::SetConnectFault(nettest::ConnectFault::kNeverCompletes);
    TcpSocket s;
    s.Create();
    // With no step limit set, only the interrupt 50 ms later can end the connect, and it does so
    // with a SocketError.
    std::thread watchdog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.Interrupt();
    });
    EXPECT_THROW(s.Connect(InetAddress::Loopback(), 1), SocketError);
    watchdog.join();
}

TEST(Socket, SendingToAClosedPeerFailsWithoutSigpipe) {
    Listener l;
    TcpSocket s;
    s.Create();
    s.Connect(InetAddress::Loopback(), l.Port());
    int peer = l.Accept();
    ::close(peer);
    // 1 MiB per send fills the socket buffers so the closed peer must show up, and up to 20 tries
    // allow for sends the kernel accepts first. The process must survive without SIGPIPE and see
    // EPIPE or ECONNRESET.
    std::vector<uint8_t> data(1 << 20, 0x55);
    s.SetStepLimit(10);
    // The first send may still be accepted by the kernel; a later one fails.
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i) {
        try {
            s.SendAll(data.data(), data.size());
        } catch (const SocketError& e) {
            failed = true;
            EXPECT_TRUE(e.Code() == EPIPE || e.Code() == ECONNRESET) << e.what();
        }
    }
    EXPECT_TRUE(failed);
}

// A limited step ends by its limit and needs no socket options; a wait
// without limit turns keepalive on first, so a vanished peer still ends it.
TEST(Socket, KeepaliveComesOnForAWaitWithoutLimit) {
    // Reports whether SO_KEEPALIVE is on and, if so, checks the idle time and probe count against
    // kKeepalive. One length serves all three options because each is an int.
    auto keepalive = [](int fd) {
        int on = 0, idle = 0, count = 0;
        socklen_t len = sizeof(int);
        EXPECT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len), 0);
        if (on == 0) return false;
        ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
        ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &len);
        EXPECT_EQ(idle, platform::kKeepalive.idleSeconds);
        EXPECT_EQ(count, platform::kKeepalive.probes);
        return true;
    };
    Listener l;
    TcpSocket s;
    s.Create();
    s.SetStepLimit(10);
    s.Connect(InetAddress::Loopback(), l.Port());
    int peer = l.Accept();
    // With a limit set, neither the connect nor a receive turns keepalive on.
    EXPECT_FALSE(keepalive(s.Descriptor()));
    ASSERT_EQ(::send(peer, "a", 1, 0), 1);
    uint8_t buf[1];
    ASSERT_EQ(s.Receive(buf, sizeof buf), 1u);
    EXPECT_FALSE(keepalive(s.Descriptor()));
    s.ClearStepLimit();
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::send(peer, "b", 1, 0);
    });
    // After ClearStepLimit the receive waits without limit for the byte sent 50 ms later, and it
    // turns keepalive on before waiting.
    EXPECT_EQ(s.Receive(buf, sizeof buf), 1u);  // waits for the byte without limit
    late.join();
    EXPECT_TRUE(keepalive(s.Descriptor()));
    ::close(peer);
}

}  // namespace
