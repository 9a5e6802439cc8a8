// qrvxcli: runs one command of the tool and returns its status.
#include <new>
#include <string>

#include "cli/cli_entry.h"
#include "cli/command.h"
#include "cli/stop_signal.h"
#include "foundation/qw_memory.h"
#include "platform/os.h"

int main(int argc, char** argv) {
    platform::TuneHeapForShortLivedProcess();
    // Here an allocation that fails ends the process with "Out of Memory!"
    // instead of unwinding (qrvxall keeps the exception and goes on).
    std::set_new_handler([] { HandleOutOfMemory(); });
    // A command stopped while it waits for the agent still leaves what it
    // wrote in its output file (nothing, if it had not written yet).
    stopsignal::AddAction(&CliOutputFile::WriteOutOnStop);
    stopsignal::InstallHandlers();
    std::string result;
    return RunCliInvocation(result, argc, argv);
}
