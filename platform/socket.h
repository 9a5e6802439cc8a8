// The network layer of the agent client: name resolution and one TCP stream
// socket per exchange, on POSIX sockets.
//
// Every blocking step (connect, send, receive) waits in poll() and ends by
//  - completing,
//  - its step limit (SetStepLimit: seconds from now, 0 = no limit), or
//  - Interrupt() from another thread (a watchdog), which shuts the socket
//    down under the socket's mutex and wakes the waiting poll.
// The descriptor is only ever closed by the thread that owns the socket, so a
// watchdog can never close a descriptor number that was meanwhile reused.
// Sends never raise SIGPIPE. A wait without limit turns keepalive on first,
// so it still ends when the peer's host disappears.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/persist.h"

namespace platform {

// A failure of the network layer; what() is the text callers report.
class NetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A host name that does not resolve. what() is
// "RWInetHostNotFound: No such host '<name>'": the first word names the
// failure, the rest is what users are shown.
class HostNotFoundError : public NetError {
public:
    explicit HostNotFoundError(const std::string& name);
};

// A socket call failed. Code() is the errno value; a step that ran past its
// limit reports ETIMEDOUT, an interrupted one ECANCELED.
class SocketError : public NetError {
public:
    SocketError(int code, const std::string& text) : NetError(text), code_(code) {}
    int Code() const { return code_; }
    bool IsConnectionRefused() const { return code_ == ECONNREFUSED; }
    bool IsAddressNotAvailable() const { return code_ == EADDRNOTAVAIL; }

private:
    int code_;
};

// An IPv4 address.
struct InetAddress {
    uint32_t hostOrder = 0;  // 127.0.0.1 is 0x7f000001
    std::string Text() const;  // dotted decimal
    static InetAddress Loopback() { return InetAddress{0x7f000001u}; }
};

// Resolves a host name or a dotted address. Throws HostNotFoundError. A name
// the system resolver found is remembered for the rest of the process.
InetAddress ResolveHost(const std::string& name);

// Keepalive settings of a socket that waits without limit.
struct KeepaliveSettings {
    int idleSeconds = 60;      // silence before the first probe
    int intervalSeconds = 10;  // between probes
    int probes = 6;            // unanswered probes that end the connection
};
inline constexpr KeepaliveSettings kKeepalive{};

class TcpSocket {
public:
    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Creates the descriptor (IPv4, stream, default protocol).
    void Create();
    // Wraps a descriptor accepted by a server (takes ownership).
    void Adopt(int descriptor);
    void Connect(const InetAddress& address, int port);
    // Sends every byte or throws.
    void SendAll(const uint8_t* data, size_t size);
    // Up to size bytes (at least one); 0 at end of stream.
    size_t Receive(uint8_t* data, size_t size);
    // Owner thread only. Harmless when closed.
    void Close();
    bool IsOpen() const;

    // Any thread: the blocked step, and every later one, fails at once.
    void Interrupt();
    bool WasInterrupted() const;

    // Limit of the following steps, counted from now; 0 clears it.
    void SetStepLimit(int seconds);
    void ClearStepLimit() { SetStepLimit(0); }
    // Limit of the following steps as a point in time (one already past
    // fails the next step that has to wait).
    void SetStepDeadline(std::chrono::steady_clock::time_point deadline);
    // True once a step failed because the limit ran out (until the next SetStepLimit).
    bool StepTimedOut() const { return timedOut_; }

    // A watchdog without a thread: from the given time on, the socket shuts
    // itself down (both directions) before its next call on the descriptor,
    // which is what a watchdog thread firing then would have done to every
    // later call. Each wait ends at the step's limit, which is never later,
    // so no call stays blocked past it. nullopt: no such time. Setting it
    // clears ShutDownAtDeadline.
    void SetShutdownDeadline(std::optional<std::chrono::steady_clock::time_point> when);
    // Applies a shutdown that is due, then forgets the time.
    void EndShutdownDeadline();
    // True once the socket shut itself down for the deadline.
    bool ShutDownAtDeadline() const { return shutDown_; }

    int Descriptor() const { return fd_; }

private:
    // Waits until fd is ready for events, the limit runs out or Interrupt();
    // throws SocketError for the last two. what names the step. Without
    // onSocket only the limit or the interrupt end the wait.
    void Wait(short events, const char* what, bool onSocket = true);
    [[noreturn]] void Fail(int code, const char* what);
    // ECANCELED after Interrupt(), else ETIMEDOUT once the limit has passed.
    void FailWhenInterruptedOrLate(const char* what);
    void Install(int descriptor);
    void EnableKeepalive();
    void ShutDownWhenDue();

    int fd_ = -1;
    // eventfd written by Interrupt(), made only for a wait that does not
    // watch the socket (a socket wait wakes from the shutdown).
    int wakeFd_ = -1;
    bool keepaliveOn_ = false;
    mutable std::mutex mutex_;
    bool interrupted_ = false;
    bool timedOut_ = false;
    bool hasLimit_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::optional<std::chrono::steady_clock::time_point> shutdownAt_;
    bool shutDown_ = false;
};

// Reads a socket for an InStream. Transport failures propagate as SocketError.
class SocketByteSource : public ByteSource {
public:
    explicit SocketByteSource(TcpSocket& socket) : socket_(socket) {}
    size_t Read(uint8_t* buf, size_t n) override { return socket_.Receive(buf, n); }

private:
    TcpSocket& socket_;
};

// Test seams, so that no test needs DNS or an address other than 127.0.0.1.
namespace nettest {

// Replaces name resolution: return true and fill the address, or false for
// an unknown host. An empty function restores the system resolver.
using ResolveHook = std::function<bool(const std::string& name, InetAddress& out)>;
void SetResolveHook(ResolveHook hook);

// Makes every following Connect fail in a chosen way instead of connecting.
enum class ConnectFault {
    kNone,
    kRefused,              // ECONNREFUSED at once
    kAddressNotAvailable,  // EADDRNOTAVAIL at once
    kNeverCompletes,       // waits until the step limit or an interrupt
};
void SetConnectFault(ConnectFault fault);

// How many times the system resolver has been asked for a host so far.
unsigned SystemLookups();

// Restores both on scope exit.
class Scope {
public:
    Scope() = default;
    ~Scope() {
        SetResolveHook(nullptr);
        SetConnectFault(ConnectFault::kNone);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace nettest

}  // namespace platform
