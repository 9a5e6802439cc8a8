// qrvxall: runs a script of qrvxcli command lines in one process and
// collects their outputs into one report file.
#include "cli/batch_runner.h"

int main(int argc, char** argv) { return batch::RunBatch(argc, argv, batch::DefaultHooks()); }
