// A listening TCP socket on 127.0.0.1 (an ephemeral port unless one is
// asked for), for tests and simulated peers. Network tests never use another
// address.
#pragma once

namespace testsupport {

class LoopbackListener {
public:
    // Port 0: an ephemeral port. Throws std::runtime_error when no socket
    // can listen there.
    explicit LoopbackListener(int backlog = 16, int port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return port_; }
    int Descriptor() const { return fd_; }
    // A blocking accept; -1 on failure.
    int Accept();
    // Stops listening: later connects are refused.
    void Close();

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
