// A simulated management agent: answers every request the way an agent
// does, only through the request's own agent-side Execute against the
// process's manager (the program qrvx_sim_agent serves it on 127.0.0.1
// through AgentServer). The arrays it serves are managed by name
// (QW_RAIDXX::ManageName, in ManageAll):
//  - by default the simulated DPE SP (the sample array of DpeArray, with a
//    dump index in page 0x39) behind the simulated SCSI pass-through, under
//    the device name of the options;
//  - or the serial devices and SCSI devices the options name, one array each.
//
// Each request gets one reply: the agent's stream
// header, the objects Execute returned and the closing QW_ERROR, written
// with the production encoder. A request that cannot be decoded, or that is
// no request, gets an error reply (reasons 35 and 36); nothing the client
// sends can stop the agent.
//
// The manager is a process-wide singleton and an agent's model is its own:
// an agent must never share a process with the command-line engine (the
// program qrvx_sim_agent runs it; tests start that program). The caller
// creates the manager and registers the classes before the agent starts.
// ManageAll and Answer run on one thread (the server's request thread), one
// at a time. Files that requests name are used only beneath the file root
// of the options.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/dpe_array.h"
#include "sim/fake_agent.h"
#include "sim/log_limiter.h"
#include "sim/sim_sp.h"

class QW_ERROR;

namespace sim {

class SimAgent {
  public:
    struct Options {
        int port = 0;                        // 0: an ephemeral port
        std::string hostName = "127.0.0.1";  // the host name the array's connections carry
        std::string deviceName = "sim-dpe";  // the simulated SP's device name
        std::string arrayName = "SIM-DPE";
        std::string description = "simulated DPE array";
        // Devices to manage by name, one array each. When both lists are
        // empty, the simulated SP is managed under deviceName.
        std::vector<std::string> serialDevices;
        std::vector<std::string> scsiDevices;
        // Simulated SPs placed behind the simulated SCSI pass-through under
        // these names without being managed (for tests of scsiDevices). The
        // simulated pass-through then stands in for every SCSI device.
        std::vector<std::string> simulatedScsiDevices;
        // The directory beneath which every file a request names (CRU read
        // output, dump directory, firmware image) must lie; empty: the
        // current directory. See platform/file_access.h.
        std::string fileRoot;
        // The simulated SPs hold the large array (DpeArray::LoadLarge)
        // rather than the sample one.
        bool large = false;
    };
    // One line per request answered (class, device, outcome), and one per
    // array taken into management. Lines about refused, dropped and cut
    // connections, which clients can cause without end, are limited to a
    // few a second each (LogLimiter).
    using Log = std::function<void(const std::string& line)>;

    // Sets up the simulated SPs; manages nothing yet. Throws
    // std::invalid_argument when the file root is no directory. Sets the
    // process's file root (and sends the names it refuses to the log) until
    // it goes.
    explicit SimAgent(const Options& options, Log log = Log());
    ~SimAgent();
    SimAgent(const SimAgent&) = delete;
    SimAgent& operator=(const SimAgent&) = delete;

    const Options& GetOptions() const { return options_; }
    // Takes the arrays of the options into management, one log line each.
    // It talks to the SPs: as slow as they are.
    void ManageAll();
    // Arrays that could not be taken into management (each is still
    // listed by the manager, as inaccessible or unsupported).
    int ManageFailures() const { return manageFailures_; }

    // The reply bytes (header, objects, closing error) to one received
    // request; what the server sends on its connection.
    std::vector<uint8_t> Answer(const Received& received);
    // Logs a request that was not run because its client went away first.
    void Dropped(const Received& received);
    // Logs a connection the server ended before its reply was taken.
    void Cut(const std::string& why);
    // Writes the counts of the limited lines left out (now and then).
    void FlushLog();

  private:
    void _manage(const std::string& device, int pipeKind);
    void _log(const std::string& line);

    Options options_;
    Log log_;
    LogLimiter limited_;
    std::vector<std::unique_ptr<DpeArray>> arrays_;  // the simulated SPs
    std::unique_ptr<SimScsiBackend> backend_;
    std::vector<std::string> scsiToManage_;
    int manageFailures_ = 0;
};

// The sample dump index the simulated SP holds in page 0x39: two dumps.
std::vector<uint8_t> SampleDumpIndex();

}  // namespace sim
