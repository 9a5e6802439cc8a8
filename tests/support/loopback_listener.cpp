/*
 * The constructor creates, binds and listens in one chain, then reads the bound port back, which
 * is how port 0 yields the system's choice. Any failed step closes the socket and throws, so a
 * constructed listener holds a descriptor until Close.
 */
#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace testsupport {

LoopbackListener::LoopbackListener(int backlog, int port) {
    if (port < 0 || port > 65535) throw std::runtime_error("no such port");
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof sa;
    int on = 1;
    // Address reuse is asked for only with a fixed port, so that port can be bound again soon
    // after an earlier listener on it closed.
    if (fd_ >= 0 && port != 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd_, backlog) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        // The system's reason (a port in use, say) is what the user needs.
        const int error = errno;
        Close();
        throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") + std::strerror(error));
    }
    port_ = ntohs(sa.sin_port);
}

LoopbackListener::~LoopbackListener() { Close(); }

int LoopbackListener::Accept() { return fd_ < 0 ? -1 : ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

void LoopbackListener::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting to -1 makes Close repeatable and makes Accept return -1 afterwards.
    fd_ = -1;
}

}  // namespace testsupport
