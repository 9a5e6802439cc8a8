// The simulated agent program (qrvx_sim_agent, beside the test programs) as
// a process of its own: an agent and the command-line engine never share a
// process, since each has its own manager. Started with its standard input
// on a pipe this side holds (closing it stops the agent) and its standard
// error in a log file; stopped and reaped when the object goes. A
// ThreadSanitizer report in that log fails the test that ran the program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class QW_Object;

namespace sim {

class AgentProcess {
  public:
    // Starts the program with the arguments in dir (port file and log
    // there) and waits until it listens; Port() is empty when it did not.
    // The agent listens before it takes its arrays into management; unless
    // waitManaged is false, this also waits (as long as for the port) until
    // its log says it serves them, so that its management lines are there.
    explicit AgentProcess(const std::string& dir, const std::vector<std::string>& arguments = {},
                          bool waitManaged = true);
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    const std::string& Port() const { return port_; }
    // The program's process ID (-1 when it could not be started).
    pid_t Pid() const { return pid_; }
    void CloseInput();
    void Signal(int signal);
    // The exit status once the process ended (within five seconds), else -1.
    int ExitStatus();
    // Whether the process still runs (not reaped yet).
    bool Running();
    // What the agent wrote on its standard error so far.
    std::string Log() const;
    // The log lines that begin with prefix (after the program's name).
    int CountLines(const std::string& prefix) const;

  private:
    std::string dir_;
    std::string logFile_;
    pid_t pid_ = -1;
    int input_ = -1;
    std::string port_;
    bool reaped_ = false;
    int status_ = -1;
};

// Sends raw bytes on one connection to the agent on 127.0.0.1 port and
// returns its whole reply (empty when it cannot connect). The end of the
// input is signalled unless the bytes hold a whole request: then the agent
// closes first, and the many connections of a long run leave no closing
// connections behind on this side to slow down the next connect.
std::vector<uint8_t> ExchangeOnce(const std::string& port, const std::vector<uint8_t>& bytes,
                                  bool wholeRequest = false);
// A connection to 127.0.0.1 port (-1 when it cannot connect).
int Connect(int port);
// Sends all the bytes; false when the connection failed first.
bool SendBytes(int fd, const std::vector<uint8_t>& bytes);
// A request as a client sends it: the stream header and the object.
std::vector<uint8_t> RequestBytes(const QW_Object& request);
// A whole request of at least the given size (a disk-list request, with as
// many disks as that takes) whose decoding builds a model object per 100
// bytes or so; cut short, it is the costliest prefix to decode again. The
// process's manager must exist (a request takes its revision from it).
std::vector<uint8_t> ObjectHeavyRequest(size_t bytes);
// The description of the closing error of a reply that holds nothing else
// ("OK" for a good one, "<no error record>" when there is none).
std::string OnlyErrorOf(const std::vector<uint8_t>& reply);
// The description of the closing error of a reply, after whatever objects
// come first ("OK" for a good one, "<no error record>" when there is none).
std::string ClosingErrorOf(const std::vector<uint8_t>& reply);
// The resident size of a process in kB (VmRSS), or -1 when it cannot be read.
long ResidentKb(pid_t pid);

}  // namespace sim
