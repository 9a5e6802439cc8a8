/*
 * Writes a stream into a fresh temporary directory, runs the stream_roundtrip tool on it as a
 * child process with standard error sent to a file there, and gathers the exit status, the output
 * file's bytes and the error text into a RoundTripResult, then removes the directory.
 * RoundTripsUnchanged turns that result into a gtest assertion. It checks a nonzero status first
 * and compares bytes only after that.
 */
#include "support/stream_roundtrip.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/byte_writer.h"

extern char** environ;

namespace testsupport {

namespace {

std::string ToolPath() {
    // The environment setting wins; otherwise the tool is expected beside the running test binary,
    // found through /proc/self/exe.
    if (const char* dir = std::getenv("QRVX_TOOL_DIR")) return std::string(dir) + "/stream_roundtrip";
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "stream_roundtrip").string();
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

RoundTripResult RunStreamRoundTrip(const std::vector<uint8_t>& stream) {
    RoundTripResult result;
    // mkdtemp fills in the trailing XXXXXX in place, so the template has to be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/qrvx-roundtrip-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        result.error = "cannot make a temporary directory";
        return result;
    }
    std::string dir = tmpl;
    std::string in = dir + "/in.bin", out = dir + "/out.bin", err = dir + "/err.txt";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    std::string tool = ToolPath();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 2 is redirected; the tool's standard output still reaches the test's own.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {tool.data(), in.data(), out.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = "cannot start " + tool;
    } else {
        int status = 0;
        waitpid(pid, &status, 0);
        // Follows the shell convention: a normal exit gives its code, and a death by signal gives
        // 128 plus the signal number, so a SIGSEGV (11) reads as 139.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::string bytes = Slurp(out);
        result.output.assign(bytes.begin(), bytes.end());
        result.error = Slurp(err);
        // One trailing newline is dropped so the text reads cleanly after the colon in failure
        // messages.
        if (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
    }
    // Reached on both paths, so a failed spawn leaves no directory behind either.
    std::filesystem::remove_all(dir);
    return result;
}

::testing::AssertionResult RoundTripsUnchanged(const std::vector<uint8_t>& stream) {
    RoundTripResult r = RunStreamRoundTrip(stream);
    if (r.status != 0) {
        return ::testing::AssertionFailure() << "stream_roundtrip exit " << r.status << ": " << r.error;
    }
    if (r.output != stream) {
        // Both streams are shown in hex so the first differing byte can be spotted by eye.
        return ::testing::AssertionFailure() << "re-saved stream differs\n  in:  " << Hex(stream)
                                             << "\n  out: " << Hex(r.output);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
