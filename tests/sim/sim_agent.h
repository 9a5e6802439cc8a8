// A simulated management agent: a real TCP server on 127.0.0.1 (the fake
// agent's server) that manages one simulated DPE array the way an agent does,
// through the project's own Skelm server factory over a SCSI pipe to a
// simulated SP (the sample array of DpeArray).
//
// Each connection carries one request; the reply is the agent's stream
// header, the request's returned objects and the closing QW_ERROR, written
// with the production encoder (this is a peer, not a golden vector):
//  - revision request: the manager's own revision record;
//  - subsystem query: the array as one full QW_SkelmSubsystem object, polled
//    first when the request asks for it, with every event-log entry when it
//    asks for them; a device name other than the array's is refused (reason 9);
//  - poll request: polled through the factory; the fresh subsystem is merged
//    into the agent's view of the array, and the answer is that view (whole,
//    event log included, as a client expects of a poll reply);
//  - any other request: the factory's ProcessRequest.
// A request that cannot be decoded, or that is no request, gets an error
// reply (reasons 35 and 36); nothing the client sends can stop the agent.
//
// The requests take their revision record from the process's manager: the
// caller provides one (the tool creates a QW_RAIDXX; in a test the engine's
// manager serves). Classes must be registered before the agent starts.
// Requests are answered on the server's thread, one at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/dpe_array.h"
#include "sim/fake_agent.h"
#include "sim/sim_sp.h"

class QW_ERROR;
class QW_Object;
class QW_Request;
class QW_SkelmServerFactory;
class QW_SkelmSubsystem;

namespace sim {

class SimAgent {
  public:
    struct Options {
        int port = 0;                        // 0: an ephemeral port
        std::string hostName = "127.0.0.1";  // the host name the array's connection carries
        std::string deviceName = "sim-dpe";  // the array's device name
        std::string arrayName = "SIM-DPE";
        std::string description = "simulated DPE array";
    };
    // One line per request answered (class, device, outcome).
    using Log = std::function<void(const std::string& line)>;

    explicit SimAgent(const Options& options, Log log = Log());
    SimAgent() : SimAgent(Options()) {}
    ~SimAgent();
    SimAgent(const SimAgent&) = delete;
    SimAgent& operator=(const SimAgent&) = delete;

    int Port() const { return server_->Port(); }
    const Options& GetOptions() const { return options_; }
    // The simulated array; change it and Publish() before the next poll.
    DpeArray& Array() { return array_; }
    // Connections completely served so far.
    bool WaitServed(size_t count, std::chrono::milliseconds timeout) {
        return server_->WaitServed(count, timeout);
    }
    // Stops serving (also done by the destructor).
    void Stop();

    // The reply bytes (header, objects, closing error) to one received
    // request; what the server sends on its connection.
    std::vector<uint8_t> Answer(const Received& received);

  private:
    struct Reply;  // the objects of one reply
    QW_ERROR _query(QW_Request& request, Reply& reply);
    QW_ERROR _poll(QW_Request& request, Reply& reply);
    // Polls the array through the factory and merges the result into the
    // agent's view (which the first successful poll creates).
    QW_ERROR _pollArray();
    // Takes the fresh subsystem of a poll reply into the agent's view: the
    // first one becomes the view, later ones are merged into it. False when
    // the reply held none.
    bool _absorb(Reply& polled);
    // Adds the agent's view of the array to the reply, with every event-log
    // entry or none.
    void _offerView(Reply& reply, int withEventLogs);
    void _log(const std::string& line);

    Options options_;
    Log log_;
    DpeArray array_;
    SimScsiBackend backend_;
    std::unique_ptr<QW_SkelmServerFactory> factory_;
    std::unique_ptr<QW_SkelmSubsystem> subsystem_;  // the array as the agent knows it
    std::unique_ptr<FakeAgent> server_;             // last: it serves from construction on
};

}  // namespace sim
