// The smallest client of a management agent, as the yardstick of the real
// one: it knows nothing of the byte format, it only replays request bytes
// that were captured from a real client and reads each reply to its end.
//
//   qrvx_raw_client capture --agent-port N --out FILE [--port-file PATH]
//   qrvx_raw_client replay --port N FILE
//
// capture: a relay on 127.0.0.1 (an ephemeral port, written to the port file
//   as a whole line) that passes every connection on to the agent on
//   127.0.0.1 port N and appends what the client sent on it to FILE, one
//   exchange per connection. Connections are served one at a time, as the
//   tool makes them. It stops, between connections, on SIGTERM or SIGINT or
//   at the end of standard input.
// replay: for each exchange of FILE in order: connect to 127.0.0.1 port N,
//   send the exchange's bytes, read until the agent closes, close.
//
// FILE holds, per exchange, a 4-byte little-endian byte count and the bytes.
// Exits 0 on success, 1 on a failure, 2 for usage errors. Only 127.0.0.1 is
// ever used.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kName[] = "qrvx_raw_client";
// Longest a relayed connection may stay silent in both directions.
constexpr int kRelayIdleMs = 30000;

int Usage(const char* why) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s capture --agent-port N --out FILE [--port-file PATH]\n"
                 "       %s replay --port N FILE\n",
                 kName, why, kName, kName);
    return 2;
}

bool ParsePort(const char* text, int& port) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

sockaddr_in Loopback(int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    return sa;
}

int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sa = Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ---- replay -----------------------------------------------------------------

bool ReadExchanges(const char* path, std::vector<std::vector<uint8_t>>& exchanges) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    bool ok = true;
    for (;;) {
        uint8_t count[4];
        size_t got = std::fread(count, 1, sizeof count, file);
        if (got == 0) break;
        if (got != sizeof count) {
            ok = false;
            break;
        }
        uint32_t size = count[0] | (count[1] << 8) | (count[2] << 16) | (uint32_t{count[3]} << 24);
        std::vector<uint8_t> bytes(size);
        if (std::fread(bytes.data(), 1, size, file) != size) {
            ok = false;
            break;
        }
        exchanges.push_back(std::move(bytes));
    }
    std::fclose(file);
    return ok;
}

int Replay(int port, const char* path) {
    std::vector<std::vector<uint8_t>> exchanges;
    if (!ReadExchanges(path, exchanges) || exchanges.empty()) {
        std::fprintf(stderr, "%s: no exchanges in %s\n", kName, path);
        return 1;
    }
    static uint8_t buffer[1 << 16];
    for (const std::vector<uint8_t>& request : exchanges) {
        int fd = ConnectLoopback(port);
        if (fd < 0 || !SendAll(fd, request.data(), request.size())) {
            std::fprintf(stderr, "%s: cannot send to port %d: %s\n", kName, port, std::strerror(errno));
            if (fd >= 0) ::close(fd);
            return 1;
        }
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        ::close(fd);
    }
    return 0;
}

// ---- capture ----------------------------------------------------------------

bool AppendExchange(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return false;
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const uint8_t count[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    bool ok = std::fwrite(count, 1, sizeof count, file) == sizeof count &&
              std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// Passes one connection on in both directions until both have ended; what
// the client sent is recorded.
void Relay(int client, int agent, std::vector<uint8_t>& sent) {
    bool clientOpen = true;  // client -> agent still flowing
    bool agentOpen = true;   // agent -> client still flowing
    uint8_t buffer[1 << 16];
    while (clientOpen || agentOpen) {
        pollfd fds[2] = {{clientOpen ? client : -1, POLLIN, 0}, {agentOpen ? agent : -1, POLLIN, 0}};
        int n = ::poll(fds, 2, kRelayIdleMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (fds[0].revents != 0) {
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got > 0) {
                sent.insert(sent.end(), buffer, buffer + got);
                if (!SendAll(agent, buffer, static_cast<size_t>(got))) agentOpen = false;
            } else if (got == 0 || errno != EINTR) {
                clientOpen = false;
                ::shutdown(agent, SHUT_WR);
            }
        }
        if (fds[1].revents != 0) {
            ssize_t got = ::recv(agent, buffer, sizeof buffer, 0);
            if (got > 0) {
                SendAll(client, buffer, static_cast<size_t>(got));  // a client gone early is no matter
            } else if (got == 0 || errno != EINTR) {
                agentOpen = false;
                ::shutdown(client, SHUT_WR);
            }
        }
    }
}

bool WritePortFile(const std::string& path, int port) {
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) return false;
    bool ok = std::fprintf(file, "%d\n", port) > 0;
    ok = (std::fclose(file) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

int Capture(int agentPort, const std::string& out, const std::string& portFile) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signals = signalfd(-1, &stops, SFD_CLOEXEC);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = Loopback(0);
    socklen_t len = sizeof sa;
    if (signals < 0 || listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1: %s\n", kName, std::strerror(errno));
        return 1;
    }
    const int port = ntohs(sa.sin_port);
    if (!portFile.empty() && !WritePortFile(portFile, port)) {
        std::fprintf(stderr, "%s: cannot write the port file %s\n", kName, portFile.c_str());
        return 1;
    }
    // Start with an empty capture.
    if (FILE* file = std::fopen(out.c_str(), "wb")) {
        std::fclose(file);
    } else {
        std::fprintf(stderr, "%s: cannot write %s\n", kName, out.c_str());
        return 1;
    }

    bool watchStdin = true;
    for (;;) {
        pollfd fds[3] = {{listener, POLLIN, 0}, {signals, POLLIN, 0}, {watchStdin ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        if (fds[2].revents != 0) {
            char ignored[256];
            ssize_t n = ::read(STDIN_FILENO, ignored, sizeof ignored);
            if (n == 0) break;
            if (n < 0 && errno != EINTR) watchStdin = false;
        }
        if (fds[0].revents == 0) continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int agent = ConnectLoopback(agentPort);
        if (agent < 0) {
            std::fprintf(stderr, "%s: cannot reach the agent on port %d: %s\n", kName, agentPort,
                         std::strerror(errno));
            ::close(client);
            continue;
        }
        std::vector<uint8_t> sent;
        Relay(client, agent, sent);
        ::close(agent);
        ::close(client);
        if (!sent.empty() && !AppendExchange(out, sent)) {
            std::fprintf(stderr, "%s: cannot write %s\n", kName, out.c_str());
            return 1;
        }
    }
    ::close(listener);
    ::close(signals);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no mode");
    const std::string mode = argv[1];
    int port = 0;
    std::string out;
    std::string portFile;
    std::string file;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "--port" || arg == "--agent-port") && hasValue) {
            if (!ParsePort(argv[++i], port)) return Usage("the port must be a number from 1 to 65535");
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--port-file" && hasValue) {
            portFile = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
            file = arg;
        } else {
            return Usage(("unknown or incomplete argument: " + arg).c_str());
        }
    }
    if (port == 0) return Usage("no port");
    if (mode == "capture") {
        if (out.empty()) return Usage("capture needs --out");
        return Capture(port, out, portFile);
    }
    if (mode == "replay") {
        if (file.empty()) return Usage("replay needs a capture file");
        return Replay(port, file.c_str());
    }
    return Usage("the mode is capture or replay");
}
