// The command factory: maps a command word to a new command object.
//
// Each command provides its creator function, declared here and defined in
// the command's own source file; kCommandCreators in command_factory.cpp
// lists them in the order of the command words (message catalog table 11).
// A command not built yet has its creator in pending_commands.cpp, which
// yields no command (the word then reads as unknown): moving a command's
// creator out of that file into the command's source enables it.
#pragma once

#include <string>

#include "cli/command.h"

// A new command for the word (exact, case-sensitive comparison with the
// command words, in their order) built with the arguments; null for an
// unknown word. The caller owns the command.
Command* CreateCommand(const std::string& word, const ArgList& arguments);

using CommandCreator = Command* (*)(const ArgList& arguments);

Command* CreateBBUCommand(const ArgList& arguments);
Command* CreateChassisCommand(const ArgList& arguments);
Command* CreateDevicesCommand(const ArgList& arguments);
Command* CreateDisksCommand(const ArgList& arguments);
Command* CreateDiskstatCommand(const ArgList& arguments);
Command* CreateDriveFirmwareCommand(const ArgList& arguments);
Command* CreateFaultCommand(const ArgList& arguments);
Command* CreateFirmwareCommand(const ArgList& arguments);
Command* CreateLogCommand(const ArgList& arguments);
Command* CreateLunCacheCommand(const ArgList& arguments);
Command* CreateLunCacheStatCommand(const ArgList& arguments);
Command* CreateLunsCommand(const ArgList& arguments);
Command* CreateSpCommand(const ArgList& arguments);
Command* CreateSpCacheStatCommand(const ArgList& arguments);
Command* CreateSystemCacheCommand(const ArgList& arguments);
Command* CreateSystemConfigCommand(const ArgList& arguments);
Command* CreateSystemMemoryCommand(const ArgList& arguments);
Command* CreateUploadDumpCommand(const ArgList& arguments);
Command* CreateCrureadCommand(const ArgList& arguments);
Command* CreateLunreadCommand(const ArgList& arguments);
