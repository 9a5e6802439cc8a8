// Creators of the commands not built yet: each yields no command, so its
// word reads as unknown. A command's source defines its creator in place of
// the line here.
#include "cli/command_factory.h"

Command* CreateBBUCommand(const ArgList&) { return nullptr; }
Command* CreateChassisCommand(const ArgList&) { return nullptr; }
Command* CreateDevicesCommand(const ArgList&) { return nullptr; }
Command* CreateDisksCommand(const ArgList&) { return nullptr; }
Command* CreateDiskstatCommand(const ArgList&) { return nullptr; }
Command* CreateDriveFirmwareCommand(const ArgList&) { return nullptr; }
Command* CreateFaultCommand(const ArgList&) { return nullptr; }
Command* CreateFirmwareCommand(const ArgList&) { return nullptr; }
Command* CreateSpCommand(const ArgList&) { return nullptr; }
Command* CreateSpCacheStatCommand(const ArgList&) { return nullptr; }
Command* CreateSystemCacheCommand(const ArgList&) { return nullptr; }
Command* CreateSystemConfigCommand(const ArgList&) { return nullptr; }
Command* CreateSystemMemoryCommand(const ArgList&) { return nullptr; }
Command* CreateUploadDumpCommand(const ArgList&) { return nullptr; }
Command* CreateCrureadCommand(const ArgList&) { return nullptr; }
Command* CreateLunreadCommand(const ArgList&) { return nullptr; }
