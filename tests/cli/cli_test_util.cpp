/*
 * Helpers for the command-line engine tests. ScratchDir moves the process into a fresh temporary
 * directory for as long as the object lives, and the file helpers read and write whole files
 * there. HonestLuns and ForgetLoopbackAgent work on the engine's shared invocation and manager
 * against an agent on the loopback address. ForgetLoopbackAgent resets that shared state, so it is
 * meant to run before such command lines.
 */
#include "cli_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli/cli_entry.h"
#include "cli/invocation.h"
#include "foundation/qw_error.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_register.h"
#include "support/trace_capture.h"

namespace clitest {

ScratchDir::ScratchDir() {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "qrvx-cli-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern string becomes the created
    // path. A failure throws instead of leaving the test in the old directory.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code overloads keep the destructor from throwing. The previous directory is
    // restored before the removal, so the process is not left in a deleted directory.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A marker text rather than an empty one, so an absent file and an empty file compare
    // differently in expectations.
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::chrono::milliseconds HonestLuns(const std::string& port, const std::string& what) {
    std::vector<std::string> words{"qrvxcli", "-h", "127.0.0.1", "-s", port, "-f", "out.txt", "luns"};
    std::vector<const char*> argv;
    // The pointers refer into words, which outlives both argv and the call.
    for (const std::string& w : words) argv.push_back(w.c_str());
    testsupport::TraceCapture trace;
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunCliInvocation(text, static_cast<int>(argv.size()), argv.data()), 0) << text << what;
    // Only the engine call is timed, not the file check that follows.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_NE(ReadFile("out.txt").find("LUN Information"), std::string::npos);
    return took;
}

void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

void ForgetLoopbackAgent() {
    QW_RegisterAllClasses();
    QW_ERROR ignored;
    // The result is ignored because the host may not be known.
    GetCliManager().RemoveHost(ignored, "127.0.0.1");
    GetCliManager().SetAgentPort(QW_MultiHostRAIDXX::kDefaultAgentPort);
    GetCliManager().ResetRequestTimeout();
    GetCliInvocation().previousDevice = 0;
}

}  // namespace clitest
