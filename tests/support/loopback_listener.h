// A listening TCP socket on 127.0.0.1 with an ephemeral port, for tests and
// simulated peers. Network tests never use another address.
#pragma once

namespace testsupport {

class LoopbackListener {
public:
    // Throws std::runtime_error when no socket can listen.
    explicit LoopbackListener(int backlog = 16);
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
