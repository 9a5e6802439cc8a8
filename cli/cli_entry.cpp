#include "cli/cli_entry.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/invocation.h"
#include "cli/przm.h"
#include "foundation/qw_memory.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_register.h"

namespace {

// Standard output, then the output file, then the result text.
void Report(const char* text, std::string fileName, std::string& result) {
    // Nothing allocated: the text may tell of memory running out.
    if (cliwrite::WriteStandard(stdout, text, std::strlen(text))) cliwrite::WriteStandard(stdout, "\n", 1);
    WriteMessageToOutputFile(text, fileName);
    result = text;
}

bool g_throwOnOutOfMemory = false;

[[noreturn]] void ThrowOutOfMemory() { throw std::bad_alloc(); }

}  // namespace

void CliThrowOnOutOfMemory() { g_throwOnOutOfMemory = true; }

void WriteMessageToOutputFile(const char* message, std::string& name) {
    // Like a report, the message goes only into a regular file (or a new
    // one); a name that is anything else counts as one that cannot be opened.
    CliOutputFile file;
    if (!name.empty() && !file.Open(name, CliOutputFile::Mode::kText)) name.clear();
    if (name.empty()) {
        name = climsg::DefaultErrorOutputFile();
        if (!file.Open(name, CliOutputFile::Mode::kText)) return;
    }
    file << message << '\n';
    file.Close();
}

void CliOutOfMemoryHandler() {
    // The process ends here: what the command wrote reaches its file first,
    // as it would have line by line.
    CliOutputFile::WriteOutAll();
    std::fputs(climsg::OutOfMemory(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::string name = climsg::DefaultErrorOutputFile();
    WriteMessageToOutputFile(climsg::OutOfMemory(), name);
}

namespace {

int RunInvocation(std::string& result, int argc, const char* const* argv) {
    // Once the command is done, its output file holds what it wrote; a stop
    // signal after that leaves the file alone.
    struct EndClaim {
        ~EndClaim() { CliOutputFile::Claim(std::string()); }
    } endClaim;
    QW_SetOutOfMemoryHandler(g_throwOnOutOfMemory ? &ThrowOutOfMemory : &CliOutOfMemoryHandler);
    try {
        // Every class the agent may send can be read, and the manager exists
        // before any part of the libraries asks for it.
        QW_RegisterAllClasses();
        GetCliManager();
        if (argc <= 1 || argv == nullptr) {
            Report(climsg::UsageText(), climsg::DefaultErrorOutputFile(), result);
            return -1;
        }
        ArgList arguments;
        arguments.reserve(static_cast<std::size_t>(argc - 1));
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");

        PRZM przm(arguments);
        QW_DebugErrorMessage parsed = przm.Parse();
        const std::string outputFile = przm.GetOutputFileName();
        if (!parsed.IsOK()) {
            Report(parsed.GetDescription(), outputFile, result);
            return -1;
        }
        QW_DebugErrorMessage executed = przm.Execute();
        if (executed.IsOK()) return 0;
        Report(executed.GetDescription(), outputFile, result);
        return -1;
    } catch (const QW_DebugErrorMessage& error) {
        Report(error.GetDescription(), std::string(), result);
    } catch (...) {
        Report(climsg::FatalException(), std::string(), result);
    }
    return -1;
}

}  // namespace

int RunCliInvocation(std::string& result, int argc, const char* const* argv) {
    // A write of this command's output that failed (its file, standard
    // output) fails the command, whatever the command itself came to: what
    // it wrote is not all there.
    const unsigned long failuresBefore = cliwrite::Count();
    const int status = RunInvocation(result, argc, argv);
    if (cliwrite::Count() == failuresBefore) return status;
    cliwrite::Tell();
    return -1;
}
