// The LUN report commands luns, luncache and luncachestat.
#include "cli/command_factory.h"

Command* CreateLunsCommand(const ArgList&) { return nullptr; }
Command* CreateLunCacheCommand(const ArgList&) { return nullptr; }
Command* CreateLunCacheStatCommand(const ArgList&) { return nullptr; }
