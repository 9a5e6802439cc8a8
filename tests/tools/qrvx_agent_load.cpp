// Throughput of an agent under many clients at once: a benchmark tool, not
// a test.
//
//   qrvx_agent_load --port N --capture FILE [--clients 1,8,32] [--seconds S]
//
// FILE is a capture in qrvx_raw_client's format (per exchange a 4-byte
// little-endian byte count and the bytes). For each client count it runs
// that many client threads at once, each repeating the capture's exchanges
// (connect to 127.0.0.1 port N, send, read to the agent's close, close) for
// S seconds (default 3), and prints one line per count: clients, exchanges,
// exchanges/s, the 99th percentile and the largest latency of one exchange
// in milliseconds. Only 127.0.0.1 is ever used. Exits 0 when every exchange
// succeeded, 1 on a failure, 2 for usage errors.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kName[] = "qrvx_agent_load";
// A capture larger than this is no capture of one command.
constexpr long kMaxCaptureBytes = 64L * 1024 * 1024;
// Upper bound for each --clients count, and so for the number of threads one run starts.
constexpr int kMaxClients = 1024;
using Clock = std::chrono::steady_clock;

// Prints the reason and the usage on standard error and returns 2, the usage exit code, so callers
// can return its result directly.
int Usage(const char* why) {
    std::fprintf(stderr, "%s: %s\nusage: %s --port N --capture FILE [--clients 1,8,32] [--seconds S]\n", kName, why,
                 kName);
    return 2;
}

// Accepts only a whole decimal number with nothing after it, from low to high inclusive; "8x", ""
// or an out-of-range value fails and leaves out unchanged.
bool ParseInt(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// Loops while at <= size so the piece after the last comma is parsed too: for "1,8" it parses "1",
// then "8", then at becomes 4 and the loop ends. An empty piece, as in "1,,8" or "1,", fails the
// whole list.
bool ParseCounts(const std::string& text, std::vector<int>& counts) {
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        int count = 0;
        if (!ParseInt(text.substr(at, comma - at).c_str(), 1, kMaxClients, count)) return false;
        counts.push_back(count);
        at = comma + 1;
    }
    return !counts.empty();
}

bool ReadCapture(const char* path, std::vector<std::vector<uint8_t>>& exchanges) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    struct stat info {};
    // Files over the limit are refused before anything is read; left then tracks the unread bytes
    // so that no record can claim more than the file holds.
    bool ok = ::fstat(::fileno(file), &info) == 0 && info.st_size <= kMaxCaptureBytes;
    long left = ok ? static_cast<long>(info.st_size) : 0;
    while (ok && left > 0) {
        uint8_t count[4];
        if (left < 4 || std::fread(count, 1, sizeof count, file) != sizeof count) {
            ok = false;
            break;
        }
        left -= 4;
        // Little-endian: the bytes 10 00 00 00 give 16. The top byte is widened to uint32_t first
        // so shifting it by 24 cannot overflow a signed int.
        const uint32_t size = count[0] | (count[1] << 8) | (count[2] << 16) | (uint32_t{count[3]} << 24);
        // A count larger than what remains fails before the vector is allocated.
        if (size > static_cast<uint32_t>(left)) {
            ok = false;
            break;
        }
        std::vector<uint8_t> bytes(size);
        if (std::fread(bytes.data(), 1, size, file) != size) {
            ok = false;
            break;
        }
        left -= static_cast<long>(size);
        exchanges.push_back(std::move(bytes));
    }
    std::fclose(file);
    // An empty file reads cleanly but is still refused, since there would be nothing to send.
    return ok && !exchanges.empty();
}

// One exchange: connect, send, read to the agent's close. False on a failure.
bool Exchange(int port, const std::vector<uint8_t>& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    for (size_t sent = 0; ok && sent < request.size();) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // Interrupted sends are retried; any other error or a zero-byte send ends the exchange as
        // a failure.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) sent += static_cast<size_t>(n);
    }
    size_t got = 0;
    while (ok) {
        uint8_t buffer[16384];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Success needs an orderly close (recv returning 0) after at least one reply byte; a
            // reset, or a close with no reply, counts as a failure.
            ok = n == 0 && got > 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

// Per-thread tallies, merged only after every thread has joined, so no locking is needed during
// the run.
struct Figures {
    size_t exchanges = 0;
    size_t failures = 0;
    std::vector<double> latencies;  // milliseconds
};

// Starts one thread per client; each waits for go and then repeats exchanges until the shared
// deadline. Failed exchanges are counted but not timed.
Figures RunClients(int port, const std::vector<std::vector<uint8_t>>& capture, int clients, double seconds) {
    std::vector<Figures> each(static_cast<size_t>(clients));
    std::atomic<bool> go{false};
    const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    Clock::time_point until;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            Figures& mine = each[static_cast<size_t>(i)];
            // Spreads the clients' starting exchanges: with 3 exchanges and 8 clients they start
            // at 0, 1, 2, 0, 1, 2, 0, 1.
            size_t next = static_cast<size_t>(i) % capture.size();  // clients start at different exchanges
            // An exchange started before the deadline runs to the end, so a run can last slightly
            // beyond the set seconds.
            while (Clock::now() < until) {
                const auto start = Clock::now();
                const bool ok = Exchange(port, capture[next]);
                const auto end = Clock::now();
                next = (next + 1) % capture.size();
                if (!ok) {
                    ++mine.failures;
                    continue;
                }
                ++mine.exchanges;
                mine.latencies.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            }
        });
    }
    // The deadline is set after every thread exists, so thread start-up does not eat into the run.
    // Storing go afterwards orders this write before any thread reads until.
    until = Clock::now() + duration;
    go = true;
    for (std::thread& t : threads) t.join();
    Figures all;
    for (Figures& f : each) {
        all.exchanges += f.exchanges;
        all.failures += f.failures;
        all.latencies.insert(all.latencies.end(), f.latencies.begin(), f.latencies.end());
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    const char* capturePath = nullptr;
    std::vector<int> counts;
    double seconds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option needs a following value; an option given last falls through to the usage
        // error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            if (!ParseInt(argv[++i], 1, 65535, port)) return Usage("the port must be a number from 1 to 65535");
        } else if (arg == "--capture" && hasValue) {
            capturePath = argv[++i];
        } else if (arg == "--clients" && hasValue) {
            if (!ParseCounts(argv[++i], counts)) return Usage("--clients takes counts from 1 to 1024, as 1,8,32");
        } else if (arg == "--seconds" && hasValue) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // Written as a negated range test so that NaN is rejected too, since every comparison
            // with NaN is false.
            if (end == argv[i] || *end != '\0' || !(seconds > 0 && seconds <= 3600))
                return Usage("--seconds takes a time above 0 and up to 3600");
        } else {
            return Usage(("unknown or incomplete argument: " + arg).c_str());
        }
    }
    // ParseInt never accepts 0, so a port still at 0 means --port was not given.
    if (port == 0) return Usage("--port is needed");
    if (capturePath == nullptr) return Usage("--capture is needed");
    if (counts.empty()) counts = {1, 8, 32};
    std::vector<std::vector<uint8_t>> capture;
    if (!ReadCapture(capturePath, capture)) {
        std::fprintf(stderr, "%s: %s is no capture (or an empty one)\n", kName, capturePath);
        return 1;
    }

    bool failed = false;
    for (int clients : counts) {
        Figures f = RunClients(port, capture, clients, seconds);
        std::sort(f.latencies.begin(), f.latencies.end());
        double p99 = 0, largest = 0;
        if (!f.latencies.empty()) {
            // Nearest rank, ceil(0.99 n): for 200 latencies, (19800 + 99) / 100 = 198, so index
            // 197; for a single latency the rank is 1, giving index 0. The min keeps the index
            // within the vector.
            const size_t rank = (f.latencies.size() * 99 + 99) / 100;  // nearest rank
            p99 = f.latencies[std::min(rank, f.latencies.size()) - 1];
            largest = f.latencies.back();
        }
        std::printf("clients %d exchanges %zu exchanges/s %.0f p99 %.2f ms max %.2f ms", clients, f.exchanges,
                    static_cast<double>(f.exchanges) / seconds, p99, largest);
        if (f.failures > 0) std::printf(" failures %zu", f.failures);
        std::printf("\n");
        std::fflush(stdout);
        // A failure at any client count makes the exit status 1, while the later counts still run.
        failed = failed || f.failures > 0;
    }
    return failed ? 1 : 0;
}
