#include "sim/agent_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace sim {

AgentProcess::AgentProcess(const std::string& dir, const std::vector<std::string>& arguments, bool waitManaged)
    : dir_(dir), logFile_(dir + "/agent.log") {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // The tools sit beside the test programs.
    const std::string program = (self.parent_path() / "qrvx_sim_agent").string();
    const std::string portFile = dir + "/agent.port";
    std::filesystem::remove(portFile);
    std::vector<std::string> words{program, "--port-file", portFile};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        int log = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log < 0 || ::dup2(fds[0], 0) < 0 || ::dup2(log, 2) < 0) ::_exit(121);
        ::execv(program.c_str(), argv.data());
        ::_exit(122);
    }
    ::close(fds[0]);
    input_ = fds[1];
    if (pid_ < 0) return;
    int i = 0;
    for (; i < 400 && port_.empty(); ++i) {
        std::ifstream in(portFile);
        std::getline(in, port_);
        if (!port_.empty()) break;
        if (!Running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    for (; waitManaged && !port_.empty() && i < 400 && CountLines("serving array ") == 0 && Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

bool AgentProcess::Running() {
    if (reaped_ || pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

AgentProcess::~AgentProcess() {
    CloseInput();
    if (pid_ > 0 && ExitStatus() == -1) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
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
    const std::string lead = "qrvx_sim_agent: " + prefix;
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(lead, 0) == 0) ++n;
    return n;
}

}  // namespace sim
