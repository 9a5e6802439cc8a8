#include "cli_test_util.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cli/invocation.h"
#include "foundation/qw_error.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_register.h"

namespace clitest {

ScratchDir::ScratchDir() {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "qrvx-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

void ForgetLoopbackAgent() {
    QW_RegisterAllClasses();
    QW_ERROR ignored;
    GetCliManager().RemoveHost(ignored, "127.0.0.1");
    GetCliManager().SetAgentPort(QW_MultiHostRAIDXX::kDefaultAgentPort);
    GetCliManager().ResetRequestTimeout();
    GetCliInvocation().previousDevice = 0;
}

}  // namespace clitest
