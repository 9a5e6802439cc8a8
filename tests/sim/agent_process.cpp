/*
 * Runs the simulated agent as a child process for tests and talks to it over loopback TCP. The
 * constructor forks and execs the agent with its standard input on a pipe and its standard error
 * in a log file. It then polls the port file the agent writes and, optionally, the log for the
 * agent's serving line. Running and ExitStatus reap the child with waitpid and cache its status in
 * reaped_ and status_, which Signal and the destructor consult. Free helpers open connections,
 * send whole or half-closed requests, build serialized requests and decode the closing error
 * record of a reply.
 */
#include "sim/agent_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/qw_error.h"
#include "manage/qw_disk_list_requests.h"
#include "manage/qw_register.h"
#include "model/qw_disk_device.h"
#include "platform/persist.h"
#include "support/child_signals.h"
#include "support/trace_capture.h"

namespace sim {

AgentProcess::AgentProcess(const std::string& dir, const std::vector<std::string>& arguments, bool waitManaged)
    : dir_(dir), logFile_(dir + "/agent.log") {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // The tools sit beside the test programs.
    const std::string program = (self.parent_path() / "qrvx_sim_agent").string();
    const std::string portFile = dir + "/agent.port";
    // Removing a stale port file keeps the poll below from reading the port of an earlier run in
    // the same directory.
    std::filesystem::remove(portFile);
    std::vector<std::string> words{program, "--port-file", portFile};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the buffers of words, so words must stay unchanged and alive until execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int fds[2];
    // On pipe failure pid_ stays -1, so Port() stays empty and the destructor does nothing to a
    // process.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        testsupport::DefaultStopSignals();  // the tests stop it by signal
        int log = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // In the child, standard input becomes the pipe's read end and standard error the log;
        // exit code 121 marks a failed setup and 122 a failed exec.
        if (log < 0 || ::dup2(fds[0], 0) < 0 || ::dup2(log, 2) < 0) ::_exit(121);
        ::execv(program.c_str(), argv.data());
        ::_exit(122);
    }
    ::close(fds[0]);
    // input_ is set even when fork failed, so the destructor still closes the write end.
    input_ = fds[1];
    if (pid_ < 0) return;
    int i = 0;
    // Polls up to 400 times at 25 ms, about ten seconds, and stops early once the child has
    // exited.
    for (; i < 400 && port_.empty(); ++i) {
        std::ifstream in(portFile);
        std::getline(in, port_);
        if (!port_.empty()) break;
        if (!Running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Reuses i, so both waits share one budget of 400 polls: if the port took 100 polls, at most
    // 300 remain for the serving line.
    for (; waitManaged && !port_.empty() && i < 400 && CountLines("serving array ") == 0 && Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

bool AgentProcess::Running() {
    if (reaped_ || pid_ <= 0) return false;
    int status = 0;
    // WNOHANG returns 0 while the child runs; any result other than pid_, including -1 on error,
    // counts as still running.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    // A death by signal maps to 128 plus the signal number, e.g. SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

AgentProcess::~AgentProcess() {
    // Closing the pipe first lets the agent stop by itself; ExitStatus then waits about five
    // seconds before SIGKILL is sent.
    CloseInput();
    if (pid_ > 0 && ExitStatus() == -1) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Built with ThreadSanitizer, the agent writes what it finds to its
    // log and serves on: whatever test ran it fails.
    if (pid_ > 0) {
        const std::string log = Log();
        if (log.find("WARNING: ThreadSanitizer") != std::string::npos) ADD_FAILURE() << "the agent's log:\n" << log;
    }
}

void AgentProcess::CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void AgentProcess::Signal(int signal) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

int AgentProcess::ExitStatus() {
    // Once reaped, the cached status is returned, since the child can be waited for only once.
    if (reaped_ || pid_ <= 0) return status_;
    for (int i = 0; i < 200; ++i) {
        if (!Running()) return status_;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return -1;
}

std::string AgentProcess::Log() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int AgentProcess::CountLines(const std::string& prefix) const {
    std::istringstream lines(Log());
    // Prefix "serving array " matches lines beginning "qrvx_sim_agent: serving array ".
    const std::string lead = "qrvx_sim_agent: " + prefix;
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(lead, 0) == 0) ++n;
    return n;
}

std::vector<uint8_t> ExchangeOnce(const std::string& port, const std::vector<uint8_t>& bytes, bool wholeRequest) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // std::stoi throws when the port string holds no number.
    sa.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    std::vector<uint8_t> reply;
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (fd >= 0) ::close(fd);
        return reply;
    }
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    if (!bytes.empty() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        ::close(fd);
        return reply;
    }
    // Half-closing the write side tells the agent the input ended; recv then reads until the agent
    // closes.
    if (!wholeRequest) ::shutdown(fd, SHUT_WR);
    uint8_t buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.insert(reply.end(), buf, buf + n);
    ::close(fd);
    return reply;
}

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

bool SendBytes(int fd, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        // A zero or negative result ends the loop as failure; partial sends advance at and are
        // retried.
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::vector<uint8_t> RequestBytes(const QW_Object& request) {
    platform::OutStream out;
    out.WriteHeader();
    out.PutObject(&request);
    return out.Bytes();
}

std::vector<uint8_t> ObjectHeavyRequest(size_t bytes) {
    QW_RegisterAllClasses();
    auto request = [](size_t count) {
        QW_DiskList disks(count);
        for (size_t i = 0; i < count; ++i) disks[i].InitializeLocation(0, static_cast<int>(i % 10));
        return RequestBytes(QW_FlashRequest("127.0.0.1", "sim-dpe", disks, 1));
    };
    // Measures the size of a one-disk request and the growth per added disk. If one is 500 and
    // perDisk is 100, then bytes 1000 gives 1 + (500 + 99) / 100 = 6 disks, exactly 1000 bytes.
    const size_t one = request(1).size();
    const size_t perDisk = request(2).size() - one;
    return request(1 + (bytes > one ? (bytes - one + perDisk - 1) / perDisk : 0));
}

std::string OnlyErrorOf(const std::vector<uint8_t>& reply) {
    platform::InStream in(std::span<const uint8_t>(reply.data(), reply.size()));
    in.ReadHeader();
    // Only the first object is read; a reply holding objects before its error yields "<no error
    // record>".
    std::unique_ptr<platform::Persistent> object = in.GetOwnedObject();
    auto* error = dynamic_cast<QW_ERROR*>(object.get());
    if (error == nullptr) return "<no error record>";
    return error->IsOK() ? "OK" : error->GetDescription();
}

std::string ClosingErrorOf(const std::vector<uint8_t>& reply) {
    testsupport::TraceCapture trace;
    platform::InStream in(std::span<const uint8_t>(reply.data(), reply.size()));
    std::unique_ptr<platform::Persistent> last;
    // Objects are read until GetOwnedObject returns null, keeping only the last; any exception
    // while decoding yields "<no error record>".
    try {
        in.ReadHeader();
        while (std::unique_ptr<platform::Persistent> object = in.GetOwnedObject()) last = std::move(object);
    } catch (...) {
        return "<no error record>";
    }
    auto* error = dynamic_cast<QW_ERROR*>(last.get());
    if (error == nullptr) return "<no error record>";
    return error->IsOK() ? "OK" : error->GetDescription();
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    // Reached when the status file cannot be opened, e.g. for a gone process, or has no VmRSS
    // line.
    return -1;
}

}  // namespace sim
