// The client side of a TCP connection to a server on 127.0.0.1, for tests
// of servers: connect, send, read until the peer ends the connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// A blocking connection to 127.0.0.1 port; -1 when it cannot connect.
int ConnectLoopback(int port);
// Sends all the bytes (blocking); false when the connection fails first.
bool SendAll(int fd, const std::vector<uint8_t>& bytes);
// Reads until the peer closes (or the time passes); the bytes read. closed
// tells whether the peer ended the connection (end of stream or reset).
std::vector<uint8_t> ReadToClose(int fd, std::chrono::milliseconds limit = std::chrono::milliseconds(5000),
                                 bool* closed = nullptr);
// Whether the peer closed the connection (end of stream or reset) within the time.
bool PeerClosed(int fd, std::chrono::milliseconds within);

}  // namespace testsupport
