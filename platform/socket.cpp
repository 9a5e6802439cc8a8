#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/os.h"

namespace platform {

namespace {

nettest::ResolveHook& ResolveHookSlot() {
    static nettest::ResolveHook hook;
    return hook;
}

nettest::ConnectFault g_connectFault = nettest::ConnectFault::kNone;
std::atomic<unsigned> g_systemLookups{0};

std::string ErrnoText(int code) {
    std::string text = SystemErrorText(code);
    return text.empty() ? "Unknown error " + std::to_string(code) : text;
}

}  // namespace

HostNotFoundError::HostNotFoundError(const std::string& name)
    : NetError("RWInetHostNotFound: No such host '" + name + "'") {}

std::string InetAddress::Text() const {
    char buf[INET_ADDRSTRLEN];
    in_addr a{};
    a.s_addr = htonl(hostOrder);
    if (inet_ntop(AF_INET, &a, buf, sizeof buf) == nullptr) return std::string();
    return buf;
}

InetAddress ResolveHost(const std::string& name) {
    if (ResolveHookSlot()) {
        InetAddress out;
        if (!ResolveHookSlot()(name, out)) throw HostNotFoundError(name);
        return out;
    }
    in_addr dotted{};
    if (inet_pton(AF_INET, name.c_str(), &dotted) == 1) return InetAddress{ntohl(dotted.s_addr)};
    if (name.empty()) throw HostNotFoundError(name);
    // A command connects to the same agent several times: the resolver (name
    // service, hosts file) is asked once per name and process. A name that
    // did not resolve is asked again next time.
    static std::mutex cacheMutex;
    static std::vector<std::pair<std::string, InetAddress>> cache;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        for (const auto& [known, address] : cache) {
            if (known == name) return address;
        }
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    g_systemLookups.fetch_add(1);
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
        throw HostNotFoundError(name);
    }
    InetAddress out;
    out.hostOrder = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(result);
    std::lock_guard<std::mutex> lock(cacheMutex);
    cache.emplace_back(name, out);
    return out;
}

TcpSocket::TcpSocket() = default;

TcpSocket::~TcpSocket() {
    Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TcpSocket::Create() {
    if (fd_ >= 0) Close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) Fail(errno, "socket");
    Install(fd);
}

void TcpSocket::Adopt(int descriptor) {
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    Install(descriptor);
}

void TcpSocket::Install(int descriptor) {
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = descriptor;
    keepaliveOn_ = false;
    if (interrupted_) ::shutdown(fd_, SHUT_RDWR);
}

void TcpSocket::EnableKeepalive() {
    // Only a wait without limit needs it: every other wait ends by its own
    // limit, so a connection that never waits so pays nothing for it.
    keepaliveOn_ = true;
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepalive.idleSeconds, sizeof(int));
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepalive.intervalSeconds, sizeof(int));
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &kKeepalive.probes, sizeof(int));
    // Unacknowledged outgoing data to a vanished peer ends the connection
    // within the same time as the keepalive probes would.
    unsigned userTimeoutMs = static_cast<unsigned>(
        (kKeepalive.idleSeconds + kKeepalive.intervalSeconds * kKeepalive.probes) * 1000);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

void TcpSocket::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool TcpSocket::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ >= 0;
}

void TcpSocket::Interrupt() {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (wakeFd_ >= 0) {  // a wait that does not watch the socket
        uint64_t one = 1;
        ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
        (void)ignored;
    }
}

bool TcpSocket::WasInterrupted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_;
}

void TcpSocket::SetStepLimit(int seconds) {
    timedOut_ = false;
    hasLimit_ = seconds > 0;
    if (hasLimit_) deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

void TcpSocket::SetStepDeadline(std::chrono::steady_clock::time_point deadline) {
    timedOut_ = false;
    hasLimit_ = true;
    deadline_ = deadline;
}

void TcpSocket::SetShutdownDeadline(std::optional<std::chrono::steady_clock::time_point> when) {
    shutdownAt_ = when;
    shutDown_ = false;
}

void TcpSocket::EndShutdownDeadline() {
    ShutDownWhenDue();
    shutdownAt_.reset();
}

void TcpSocket::ShutDownWhenDue() {
    if (!shutdownAt_ || std::chrono::steady_clock::now() < *shutdownAt_) return;
    shutdownAt_.reset();
    shutDown_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpSocket::Fail(int code, const char* what) {
    throw SocketError(code, std::string(what) + ": " + ErrnoText(code));
}

void TcpSocket::Wait(short events, const char* what, bool onSocket) {
    if (!onSocket) {
        // Nothing to watch but the interrupt: it needs a descriptor of its
        // own to wake this poll. Made under the lock, so an Interrupt either
        // comes before (and is seen below) or writes to it.
        std::lock_guard<std::mutex> lock(mutex_);
        if (wakeFd_ < 0) {
            wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wakeFd_ < 0) Fail(errno, "eventfd");
        }
    } else if (!hasLimit_ && !keepaliveOn_) {
        EnableKeepalive();
    }
    for (;;) {
        ShutDownWhenDue();
        if (WasInterrupted()) Fail(ECANCELED, what);
        int timeoutMs = -1;
        if (hasLimit_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut_ = true;
                Fail(ETIMEDOUT, what);
            }
            timeoutMs = left.count() > 1000000 ? 1000000 : static_cast<int>(left.count()) + 1;
        }
        // Interrupt shuts the socket down, which ends a poll on it at once
        // (hang-up), whether it comes before the poll or during it.
        pollfd fd = onSocket ? pollfd{fd_, events, 0} : pollfd{wakeFd_, POLLIN, 0};
        int n = ::poll(&fd, 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, what);
        }
        if (n > 0 && WasInterrupted()) Fail(ECANCELED, what);
        if (onSocket && fd.revents != 0) return;
    }
}

void TcpSocket::Connect(const InetAddress& address, int port) {
    if (fd_ < 0) Fail(EBADF, "connect");
    switch (g_connectFault) {
        case nettest::ConnectFault::kNone:
            break;
        case nettest::ConnectFault::kRefused:
            Fail(ECONNREFUSED, "connect");
        case nettest::ConnectFault::kAddressNotAvailable:
            Fail(EADDRNOTAVAIL, "connect");
        case nettest::ConnectFault::kNeverCompletes:
            // Behave like a peer that never answers the SYN.
            for (;;) Wait(0, "connect", false);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(address.hostOrder);
    if (port < 0 || port > 65535) Fail(EINVAL, "connect");
    ShutDownWhenDue();
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return;
    if (errno != EINPROGRESS && errno != EINTR) Fail(errno, "connect");
    Wait(POLLOUT, "connect");
    int error = 0;
    socklen_t len = sizeof error;
    ShutDownWhenDue();
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) < 0) Fail(errno, "connect");
    if (error != 0) Fail(error, "connect");
}

void TcpSocket::SendAll(const uint8_t* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        if (WasInterrupted()) Fail(ECANCELED, "send");
        ShutDownWhenDue();
        ssize_t n = ::send(fd_, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Wait(POLLOUT, "send");
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        Fail(n < 0 ? errno : EPIPE, "send");
    }
}

void TcpSocket::FailWhenInterruptedOrLate(const char* what) {
    if (WasInterrupted()) Fail(ECANCELED, what);
    if (hasLimit_ && std::chrono::steady_clock::now() >= deadline_) {
        timedOut_ = true;
        Fail(ETIMEDOUT, what);
    }
}

size_t TcpSocket::Receive(uint8_t* data, size_t size) {
    if (size == 0) return 0;
    for (;;) {
        // A reply arrives faster than it is decoded, so the bytes are usually
        // there already: read first and wait only when there are none. The
        // interrupt and the limit are checked first all the same, so that a
        // peer that keeps sending cannot outlast them.
        ShutDownWhenDue();
        FailWhenInterruptedOrLate("recv");
        ssize_t n = ::recv(fd_, data, size, MSG_DONTWAIT);
        if (n > 0) return static_cast<size_t>(n);
        if (n == 0) {
            // A shutdown by a watchdog reads as end of stream: report the
            // interrupt, or the time-out when the step's time is up.
            FailWhenInterruptedOrLate("recv");
            return 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            Wait(POLLIN, "recv");
            continue;
        }
        if (errno == EINTR) continue;
        Fail(errno, "recv");
    }
}

namespace nettest {

void SetResolveHook(ResolveHook hook) { ResolveHookSlot() = std::move(hook); }
void SetConnectFault(ConnectFault fault) { g_connectFault = fault; }
unsigned SystemLookups() { return g_systemLookups.load(); }

}  // namespace nettest

}  // namespace platform
