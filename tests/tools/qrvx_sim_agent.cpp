// A simulated management agent as a program: serves arrays on 127.0.0.1
// (never another address) so that qrvxcli and qrvxall can run against it
// without a real agent. It answers every request through the request's own
// agent-side Execute, against arrays it manages by name.
//
//   qrvx_sim_agent [--port N] [--port-file PATH] [--device NAME]
//                  [--serial DEVICE]... [--scsi DEVICE]... [--sim-scsi NAME]...
//                  [--file-root DIR] [--no-stdin] [--fast-serial] [--large]
//   qrvx_sim_agent --help
//
//   --port N          listen on port N (default: an ephemeral port)
//   --port-file PATH  write the port number there once listening (a whole
//                     line, written under another name and renamed)
//   --device NAME     the simulated SP's device name (default "sim-dpe")
//   --serial DEVICE   manage the array whose SP answers on this serial
//                     device (for example one end of a pty pair)
//   --scsi DEVICE     manage the array whose SP is this SCSI device
//   --sim-scsi NAME   put a simulated SP behind a simulated SCSI
//                     pass-through under NAME (for tests: manage it with
//                     --scsi NAME); the simulated pass-through then stands
//                     in for every SCSI device
//   --file-root DIR   use the files requests name (CRU read output, dump
//                     directory, firmware image) only beneath DIR: no link
//                     on the way, no way above it, regular files only
//                     (default: the directory the agent starts in). Never
//                     run the agent as root with a root of /.
//   --no-stdin        serve until signalled only; otherwise the end of
//                     standard input also ends the agent
//   --fast-serial     short serial-line waits (no settling after a speed
//                     change), for tests whose SPs are simulated on ptys
//   --large           the simulated SP holds a large array (256 LUNs, 30
//                     disks, a full event log of 16,800 entries) rather
//                     than the small sample one, for benchmarks
//   --help            print the usage on standard output and exit 0
//
// Without --serial and --scsi it serves the simulated DPE SP under the
// --device name. Each of --serial, --scsi and --sim-scsi may be given more
// than once, one array each. The arrays' connections carry the host name
// 127.0.0.1, the one clients are told to use.
//
// It listens, and writes the port file, at once; taking the arrays into
// management is the first work of its request thread, so the first requests
// wait for it. Connections are read and answered independently (see
// AgentServer); requests run one at a time, in the order they arrived.
//
// What clients can make it hold is bounded (AgentServer, ServerLimits):
//  - at most 1,024 connections; at the limit a new one is taken and the
//    connection that has waited longest without sending a whole request is
//    closed (never one whose request is queued, running or being
//    answered; when there is none such, the new one is closed);
//  - a request must be whole within 30 s of its connection and may take
//    256 KB; a connection that sends nothing for 10 s while its request is
//    incomplete is closed; a request is decoded within 100 ms of its last
//    byte, and once more before its connection is closed for either limit;
//  - request bytes held in all (partial, queued and running): 32 MB; a
//    request whole beyond it is refused (never a queued one),
//    otherwise the reading connection holding the most is closed; a queued
//    request keeps only its own bytes, and one whose client went away is
//    dropped at once;
//  - unread replies: 32 MB in all, the system's send queues included (each
//    connection's send buffer is capped at 64 KB, doubled by the system);
//    beyond, the connection whose client has taken least is cut with a
//    reset, as is one whose client takes no reply byte for 10 s.
//
// Serves until SIGTERM or SIGINT (or the end of standard input), then exits
// 0 within two seconds: a request still running then (on an SP that does
// not answer, say) is abandoned. One line per array managed and per request
// answered on standard error; lines about refused, dropped (their client
// gone) and cut connections, at most 5 a second of each kind, then one
// "<kind>: N similar lines left out" line per second.
// Exits 2 for usage errors, 1 when it cannot listen or write the port file.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "sim/agent_server.h"
#include "sim/serial_timing.h"
#include "sim/sim_agent.h"

namespace {

constexpr char kName[] = "qrvx_sim_agent";
constexpr char kUsage[] =
    "usage: %s [--port N] [--port-file PATH] [--device NAME] [--serial DEVICE]...\n"
    "       [--scsi DEVICE]... [--sim-scsi NAME]... [--file-root DIR] [--no-stdin]\n"
    "       [--fast-serial] [--large]\n";
// How long a request still running at the stop may take to finish before
// the process ends without it.
constexpr std::chrono::milliseconds kStopGrace{1000};

int Usage(const char* why) {
    std::fprintf(stderr, "%s: %s\n", kName, why);
    std::fprintf(stderr, kUsage, kName);
    return 2;
}

// As many connections as the server holds need descriptors of their own.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = sim::AgentServer::kMaxConnections + 64;
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool ParsePort(const char* text, int& port) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

// False with the system's reason in why.
bool WritePortFile(const std::string& path, int port, std::string& why) {
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = std::fprintf(file, "%d\n", port) > 0;
    if (!ok) why = std::strerror(errno);
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (ok) why = std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    sim::SimAgent::Options options;
    std::string portFile;
    bool watchStdin = true;
    std::unique_ptr<sim::FastSerialTiming> fastSerial;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            std::printf(kUsage, kName);
            return 0;
        } else if (arg == "--port" && hasValue) {
            if (!ParsePort(argv[++i], options.port))
                return Usage("the port must be a number from 0 to 65535");
        } else if (arg == "--port-file" && hasValue) {
            portFile = argv[++i];
        } else if (arg == "--device" && hasValue) {
            options.deviceName = argv[++i];
            if (options.deviceName.empty()) return Usage("the device name must not be empty");
        } else if ((arg == "--serial" || arg == "--scsi" || arg == "--sim-scsi") && hasValue) {
            const std::string device = argv[++i];
            if (device.empty()) return Usage(("the device of " + arg + " must not be empty").c_str());
            auto& list = arg == "--serial" ? options.serialDevices
                         : arg == "--scsi" ? options.scsiDevices
                                           : options.simulatedScsiDevices;
            list.push_back(device);
        } else if (arg == "--file-root" && hasValue) {
            options.fileRoot = argv[++i];
            if (options.fileRoot.empty()) return Usage("the file root must not be empty");
        } else if (arg == "--no-stdin") {
            watchStdin = false;
        } else if (arg == "--fast-serial") {
            fastSerial = std::make_unique<sim::FastSerialTiming>();
        } else if (arg == "--large") {
            options.large = true;
        } else {
            return Usage(("unknown or incomplete argument: " + arg).c_str());
        }
    }

    // The signals end the wait below; every thread started later inherits
    // the mask, so none of them is interrupted by them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signals = signalfd(-1, &stops, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "%s: no signal descriptor: %s\n", kName, std::strerror(errno));
        return 1;
    }

    RaiseDescriptorLimit();
    QW_RegisterAllClasses();
    // The agent's own manager: it holds the arrays the agent manages, and
    // the requests take their revision record from it.
    QW_RAIDXX manager;
    std::unique_ptr<sim::SimAgent> agent;
    try {
        agent = std::make_unique<sim::SimAgent>(options, [](const std::string& line) {
            std::fprintf(stderr, "%s: %s\n", kName, line.c_str());
            std::fflush(stderr);
        });
    } catch (const std::invalid_argument& e) {
        return Usage(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot set up the arrays: %s\n", kName, e.what());
        return 1;
    }
    std::unique_ptr<sim::AgentServer> server;
    try {
        server = std::make_unique<sim::AgentServer>(options.port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot serve on 127.0.0.1 port %d: %s\n", kName, options.port,
                     e.what());
        return 1;
    }
    const int port = server->Port();
    // Every request the I/O thread decodes reads the manager's local names:
    // they are settled before that thread starts, never written after.
    manager.GetLocalHostName();
    manager.GetLocalAddress();
    std::string why;
    if (!portFile.empty() && !WritePortFile(portFile, port, why)) {
        std::fprintf(stderr, "%s: cannot write the port file %s: %s\n", kName, portFile.c_str(), why.c_str());
        return 1;
    }
    std::vector<std::string> served = options.scsiDevices;
    served.insert(served.end(), options.serialDevices.begin(), options.serialDevices.end());
    if (served.empty()) served.push_back(options.deviceName);
    sim::AgentServer::Handlers handlers;
    handlers.first = [&agent, served, port] {
        agent->ManageAll();
        for (const std::string& device : served)
            std::fprintf(stderr, "%s: serving array '%s' on 127.0.0.1 port %d\n", kName, device.c_str(), port);
        std::fflush(stderr);
    };
    handlers.answer = [&agent](const sim::Received& received) { return agent->Answer(received); };
    handlers.dropped = [&agent](const sim::Received& received) { agent->Dropped(received); };
    handlers.cut = [&agent](const std::string& why) { agent->Cut(why); };
    server->Start(std::move(handlers));

    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int count = watchStdin ? 2 : 1;
        // Woken each second so that the counts of log lines left out come.
        const int ready = ::poll(fds, count, 1000);
        agent->FlushLog();
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            signalfd_siginfo info;
            if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                std::fprintf(stderr, "%s: %s, stopping\n", kName,
                             strsignal(static_cast<int>(info.ssi_signo)));
            break;
        }
        if (count == 2 && fds[1].revents != 0) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) continue;  // input is ignored; only its end counts
            if (n < 0 && errno == EINTR) continue;
            std::fprintf(stderr, "%s: standard input closed, stopping\n", kName);
            break;
        }
    }
    if (!server->Stop(kStopGrace)) {
        // The request thread is stuck (on an SP that does not answer, say)
        // and uses all that is left: the process ends without it.
        std::fprintf(stderr, "%s: the request thread is still busy, exiting without it\n", kName);
        std::fflush(stderr);
        std::fflush(stdout);
        ::_exit(0);
    }
    server.reset();
    ::close(signals);
    return 0;
}
