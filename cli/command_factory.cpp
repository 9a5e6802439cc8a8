#include "cli/command_factory.h"

#include "cli/cli_messages.h"

namespace {

// In the order of the command words (table 11): bbu first.
const CommandCreator kCommandCreators[climsg::kCommandCount] = {
    &CreateBBUCommand,           // bbu
    &CreateChassisCommand,       // chassis
    &CreateDevicesCommand,       // devices
    &CreateDisksCommand,         // disks
    &CreateDiskstatCommand,      // diskstat
    &CreateDriveFirmwareCommand, // drive_firmware
    &CreateFaultCommand,         // fault
    &CreateFirmwareCommand,      // firmware
    &CreateLogCommand,           // log
    &CreateLunCacheCommand,      // luncache
    &CreateLunCacheStatCommand,  // luncachestat
    &CreateLunsCommand,          // luns
    &CreateSpCommand,            // sp
    &CreateSpCacheStatCommand,   // spcachestat
    &CreateSystemCacheCommand,   // systemcache
    &CreateSystemConfigCommand,  // systemconfig
    &CreateSystemMemoryCommand,  // systemmemory
    &CreateUploadDumpCommand,    // upload
    &CreateCrureadCommand,       // readcru
    &CreateLunreadCommand,       // readlun
};

}  // namespace

Command* CreateCommand(const std::string& word, const ArgList& arguments) {
    for (unsigned int entry = 1; entry <= climsg::kCommandCount; ++entry) {
        if (word == climsg::CommandWord(entry)) return kCommandCreators[entry - 1](arguments);
    }
    return nullptr;
}
