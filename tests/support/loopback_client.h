// The client side of a TCP connection to a server on 127.0.0.1, for tests
// of servers: reading until the peer ends the connection (sim/agent_process.h
// connects and sends).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace testsupport {

// Reads until the peer closes (or the time passes); the bytes read. closed
// tells whether the peer ended the connection (end of stream or reset).
std::vector<uint8_t> ReadToClose(int fd, std::chrono::milliseconds limit = std::chrono::milliseconds(5000),
                                 bool* closed = nullptr);
// Whether the peer closed the connection (end of stream or reset) within the time.
bool PeerClosed(int fd, std::chrono::milliseconds within);

}  // namespace testsupport
