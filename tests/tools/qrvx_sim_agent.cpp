// A simulated management agent as a program: serves arrays on 127.0.0.1
// (never another address) so that qrvxcli and qrvxall can run against it
// without a real agent. It answers every request through the request's own
// agent-side Execute, against arrays it manages by name.
//
//   qrvx_sim_agent [--port N] [--port-file PATH] [--device NAME]
//                  [--serial DEVICE]... [--scsi DEVICE]... [--sim-scsi NAME]...
//                  [--no-stdin] [--large]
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
//   --no-stdin        serve until signalled only; otherwise the end of
//                     standard input also ends the agent
//   --large           the simulated SP holds a large array (256 LUNs, 30
//                     disks, a full event log of 16,800 entries) rather
//                     than the small sample one, for benchmarks
//
// Without --serial and --scsi it serves the simulated DPE SP under the
// --device name. Each of --serial, --scsi and --sim-scsi may be given more
// than once, one array each. The arrays' connections carry the host name
// 127.0.0.1, the one clients are told to use.
//
// Serves until SIGTERM or SIGINT (or the end of standard input), then exits
// 0. One line per array managed and per request answered on standard error.
// Exits 2 for usage errors, 1 when it cannot listen or write the port file.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "sim/sim_agent.h"

namespace {

constexpr char kName[] = "qrvx_sim_agent";

int Usage(const char* why) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s [--port N] [--port-file PATH] [--device NAME] [--serial DEVICE]...\n"
                 "       [--scsi DEVICE]... [--sim-scsi NAME]... [--no-stdin] [--large]\n",
                 kName, why, kName);
    return 2;
}

bool ParsePort(const char* text, int& port) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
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

}  // namespace

int main(int argc, char** argv) {
    sim::SimAgent::Options options;
    std::string portFile;
    bool watchStdin = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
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
        } else if (arg == "--no-stdin") {
            watchStdin = false;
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot serve on 127.0.0.1 port %d: %s\n", kName, options.port,
                     e.what());
        return 1;
    }
    if (!portFile.empty() && !WritePortFile(portFile, agent->Port())) {
        std::fprintf(stderr, "%s: cannot write the port file %s\n", kName, portFile.c_str());
        return 1;
    }
    std::vector<std::string> served = options.scsiDevices;
    served.insert(served.end(), options.serialDevices.begin(), options.serialDevices.end());
    if (served.empty()) served.push_back(options.deviceName);
    for (const std::string& device : served)
        std::fprintf(stderr, "%s: serving array '%s' on 127.0.0.1 port %d\n", kName, device.c_str(), agent->Port());
    std::fflush(stderr);

    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int count = watchStdin ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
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
    agent->Stop();
    agent.reset();
    ::close(signals);
    return 0;
}
