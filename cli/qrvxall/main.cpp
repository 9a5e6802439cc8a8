// qrvxall: runs a script of qrvxcli command lines in one process and
// collects their outputs into one report file.
#include "cli/batch_runner.h"
#include "cli/cli_entry.h"
#include "cli/stop_signal.h"
#include "platform/os.h"

int main(int argc, char** argv) {
    platform::TuneHeapForShortLivedProcess();
    // A failed allocation ends only the script line it happens in.
    CliThrowOnOutOfMemory();
    // A stop signal leaves the report with the whole lines run so far and
    // removes the temporary file.
    batch::AddStopActions();
    stopsignal::InstallHandlers();
    return batch::RunBatch(argc, argv, batch::DefaultHooks());
}
