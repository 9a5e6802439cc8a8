// The log command: the event log of one SP.
#include "cli/command_factory.h"

Command* CreateLogCommand(const ArgList&) { return nullptr; }
