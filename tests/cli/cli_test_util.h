// Small helpers of the command-line engine tests: a scratch directory the
// test runs in, and reading a whole file.
#pragma once

#include <chrono>
#include <string>

namespace clitest {

// Creates a fresh directory and makes it the current directory; restores
// the previous one and removes the directory (and its files) when destroyed.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

// The file's bytes, or "<missing>" when it cannot be read.
std::string ReadFile(const std::string& name);

// Classes registered, and the engine's manager back to knowing no agent on
// 127.0.0.1, with the default agent port and time-out and no previous device: the state
// of a fresh process, for tests that run command lines against a local agent.
void ForgetLoopbackAgent();
// One `luns` through the engine against the agent on 127.0.0.1 port, its
// report in out.txt of the current directory; how long it took. Its failure
// (or a report without the LUN table) is a test failure, shown with what.
std::chrono::milliseconds HonestLuns(const std::string& port, const std::string& what = "");
void WriteFile(const std::string& name, const std::string& bytes);
bool FileExists(const std::string& name);

}  // namespace clitest
