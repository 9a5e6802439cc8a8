/*
 * Reads with one deadline on the steady clock. Each poll waits only for the time left, so the
 * limit bounds the whole read, and bytes read before it runs out are still returned.
 */
#include "support/loopback_client.h"

#include <poll.h>
#include <sys/socket.h>

namespace testsupport {

std::vector<uint8_t> ReadToClose(int fd, std::chrono::milliseconds limit, bool* closed) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> bytes;
    const auto until = Clock::now() + limit;
    if (closed != nullptr) *closed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        // A limit of 0 still looks once.
        if (left < 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return bytes;
        uint8_t buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Any recv result below one ends the read and is reported as closed.
        if (n <= 0) {
            if (closed != nullptr) *closed = true;
            return bytes;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
}

bool PeerClosed(int fd, std::chrono::milliseconds within) {
    bool closed = false;
    ReadToClose(fd, within, &closed);
    return closed;
}

}  // namespace testsupport
