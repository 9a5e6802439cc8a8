/*
 * Defines the switch, label and message tables that belong to single report and action commands,
 * each as a constant array whose position gives the 1-based entry number. QW_CLI_TABLE wraps every
 * array in a constexpr CliMessageTable with the fallback "". Each climsg accessor at the end
 * passes its entry number to that table's Get, so a null slot or a number past the end comes back
 * as "". Unlike the shared tables, no array here has a length check, and a command's switch and
 * label tables often differ in size, so the same number in both need not name the same field.
 * readcru and readlun build entries 1 to 6 of their message tables from the same named constants.
 */
#include "cli/cli_messages_commands.h"

namespace {

// ---- sp
const char* const kSpSwitches[] = {"-type", "-rev", "-ser", "-mem", "-id", "-sig", "-psig"};
// Entries 1 to 13 are field labels ending in a tab, 14 to 19 are array type names, 20 is the
// faulted-SP text and 21 is "SP". With only seven switches, a switch number is not a label number.
const char* const kSpLabels[] = {
    "Type:             \t",
    "Rev: Firmware     \t",
    "Rev: Prom         \t",
    "Serial Number:    \t",
    "Mem: Total Memory \t",
    "Mem: User Memory  \t",
    "Mem: Read Cache   \t",
    "Mem: Write Cache  \t",
    "Mem: Raid3 Memory \t",
    "Mem: Free Memory  \t",
    "SCSI Id:          \t",
    "Signature:        \t",
    "Peer Signature:   \t",
    "DPE Storage Processor Disk Array",
    "Seven Slot Storage Processor Disk Array",
    "Ten Slot Storage Processor Disk Array",
    "Twenty Slot Storage Processor Disk Array",
    "Thirty Slot Storage Processor Disk Array",
    "UnSupported Storage Processor Disk Array",
    "SP is faulted",
    "SP",
};

// ---- bbu
const char* const kBbuSwitches[] = {"-ti", "-dy"};
const char* const kBbuLabels[] = {"Test Day:  \t", "Test Time: \t"};
// Only entry 3 is used; BbuMessage(1) and BbuMessage(2) return "".
const char* const kBbuMessages[] = {nullptr, nullptr, "Battery Not Found"};

// ---- firmware
const char* const kFirmwareSwitches[] = {"-o", "-r"};
// Entry 1 is the usage line and entry 5 the single word "Host". Entries 3 and 4 form a
// confirmation; 4 ends in a space with no line end, so an answer typed after it stays on the
// prompt's line.
const char* const kFirmwareMessages[] = {
    "firmware [filename|-abort] <-o> <-i>",
    "Error downloading firmware",
    "This operation will cause a storage subsystem reboot!!!",
    "DO YOU WISH TO CONTINUE? (y/n) ",
    "Host",
};

// ---- upload
const char* const kUploadSwitches[] = {"-report", "-select", "-disk", "-directory"};
// Entries 1 and 3 end in a space so the argument concerned can follow them. Entry 7 is one usage
// text built from adjacent literals, with each line ended by "\n" except the last.
const char* const kUploadMessages[] = {
    "Invalid Parameter ",
    "Incompatible arguments",
    "Missing argument ",
    "Upload request failed",
    "Invalid Device Name",
    "Given directory is relative",
    "Usage:\n-d <device> upload [-report] [-directory <directory>] [-disk <disk>] "
    "[-select <a|b|ab|la|lb|lab>] \n"
    "upload with no arguments or '-report' gives a report of dumps on <device>.\n"
    "-directory and -select are required for uploading.\n"
    "The 'l' in -select values represents 'latest'.\n"
    "-disk MAY be given with -select arguments: <a|b|ab|lab>",
};

// ---- disks (entries 11 to 14, 17 and 18 are not used)
const char* const kDisksSwitches[] = {
    "-total", "-loc", "-cap", "-ven", "-mmn", "-msn", "-rev", "-cpn", "-csn", "-err",
    nullptr,  nullptr, nullptr, nullptr, "-rem", "-io", nullptr, nullptr, "-st", "-dun", "-dut",
};
// The 22 entries are numbered on their own, e.g. "State:" is label 17 while "-st" is switch 19.
// Entries 20 and 21 are null, so DisksLabel(20) gives "" while DisksLabel(22) gives "Unknown ".
const char* const kDisksLabels[] = {
    "Total Number of Disks:  \t",
    "Location:               \t",
    "Capacity:               \t",
    "Manufacturer:           \t",
    "Mfr. Model Number:      \t",
    "Mfr. Serial Number:     \t",
    "Disk Firmware Revision: \t",
    "Array Part Number:   \t",
    "Array Serial Number: \t",
    "Hard Read Errors:       \t",
    "Hard Write Errors:      \t",
    "Soft Read Errors:       \t",
    "Soft Write Errors:      \t",
    "Remapped Sectors:       \t",
    "Total Reads:            \t",
    "Total Writes:           \t",
    "State:                  \t",
    "Unit Number:            \t",
    "Unit Type:              \t",
    nullptr,
    nullptr,
    "Unknown ",
};

// ---- diskstat
const char* const kDiskstatSwitches[] = {"-ti", "-rds", "-wrts", "-bytrd", "-bytwrt", "-bndcrs"};
// The first six follow the six switches in order ("-ti" with the service time, "-bndcrs" with the
// boundary crossings); entry 7, "Unknown ", has no switch.
const char* const kDiskstatLabels[] = {
    "Avg. Disk Request Service Time: \t",
    "Read Requests:                  \t",
    "Write Requests:                 \t",
    "Blocks Read:                    \t",
    "Blocks Written:                 \t",
    "Stripe Boundary Crossings:      \t",
    "Unknown ",
};

// ---- chassis
const char* const kChassisSwitches[] = {"-type", "-mdl", "-ser"};
// Entry 4 is a whole heading whose underline carries its own line end; entry 5, "Unknown ", ends
// in a space.
const char* const kChassisLabels[] = {
    "Chassis Type:      \t",
    "Chassis Model:     \t",
    "Chassis Serial No: \t",
    "Chassis Information\n==================\n",
    "Unknown ",
};

// ---- systemcache
const char* const kSystemCacheSwitches[] = {"-wrt", "-rd", "-mir", "-pg", "-spad", "-spbd", "-und"};
// Eight labels against seven switches: read cache has one label per SP, at entries 2 and 3, so
// label and switch numbers part after entry 2.
const char* const kSystemCacheLabels[] = {
    "Write Cache:            \t",
    "SPA Read Cache:         \t",
    "SPB Read Cache:         \t",
    "Mirrored Write Cache:   \t",
    "Cache Page Size:        \t",
    "SPA Dirty Pages:        \t",
    "SPB Dirty Pages:        \t",
    "Unassigned Dirty Pages: \t",
};

// ---- systemmemory
const char* const kSystemMemorySwitches[] = {"-asys", "-bsys", "-awrt", "-bwrt", "-ard",  "-brd",
                                             "-ard3", "-brd3", "-afr",  "-bfr",  "-atot", "-btot"};
// Alternating spA and spB, in the same order as the "-a" and "-b" switches, so entry n of each
// table names the same figure; both tables hold 12 entries.
const char* const kSystemMemoryLabels[] = {
    "System Buffer(spA): \t", "System Buffer(spB): \t", "Write Cache(spA):   \t", "Write Cache(spB):   \t",
    "Read Cache(spA):    \t", "Read Cache(spB):    \t", "Fast RAID-3(spA):   \t", "Fast RAID-3(spB):   \t",
    "Available(spA):     \t", "Available(spB):     \t", "Total Memory(spA):  \t", "Total Memory(spB):  \t",
};

// ---- systemconfig
const char* const kSystemConfigSwitches[] = {"-dt",    "-ti",  "-frev", "-prev", "-stat", "-ptype", "-ioreq",
                                             "-iocmp", "-que", "-rer",  "-tn",   "-pg8",  "-spti"};
// Fourteen labels against thirteen switches, so the numbers of the two tables do not correspond
// one to one.
const char* const kSystemConfigLabels[] = {
    "Current Date:       \t", "Current Time:       \t", "TRELK Revision:     \t", "Prom Code Rev:      \t",
    "Statistics Logging: \t", "Package Type:       \t", "Max. Requests:      \t", "Total Reads:        \t",
    "Total Writes:       \t", "Queue Full Status:  \t", "Recovered Errors:   \t", "Target Negotiate:   \t",
    "Mode Page 8:        \t", "SP Time:            \t",
};

// ---- spcachestat
const char* const kSpCacheStatSwitches[] = {"-atot",  "-btot",   "-unstot", "-spad", "-spbd",
                                            "-rdhit", "-wrthit", "-himk",   "-lowmk"};
// Nine labels, one per switch in the same order; "-himk" and "-lowmk" go with the watermark
// percentages at entries 8 and 9.
const char* const kSpCacheStatLabels[] = {
    "SP A Memory Pages:               \t", "SP B Memory Pages:               \t",
    "Unassigned Memory Pages:         \t", "SP A Dirty Pages:                \t",
    "SP B Dirty Pages:                \t", "Avg. Read Hit Percentage:        \t",
    "Avg. Write Hit Percentage:       \t", "High watermark percentage:       \t",
    "Low watermark percentage:       \t",
};

// ---- fault
const char* const kFaultSwitches[] = {"-sys",  "-sps",  "-spa",  "-spb",  "-dsks", "-fans", "-fana", "-fanb",
                                      "-fanc", "-vscs", "-vsca", "-vscb", "-bbu",  "-lccs", "-lcca", "-lccb"};
// Entries 2, 6 and 10 are null and give "". Entry 14 is a whole warning line, not a label, and
// entry 15 begins with a space so it can follow a name. There are sixteen switches against these
// fifteen entries.
const char* const kFaultLabels[] = {
    "System:           \t",
    nullptr,
    "SPA State:        \t",
    "SPB State:        \t",
    "Disk State:       \t",
    nullptr,
    "FANA State:       \t",
    "FANB State:       \t",
    "FANC State:       \t",
    nullptr,
    "VSCA State:       \t",
    "VSCB State:       \t",
    "BBU State:        \t",
    "*** Host connection is bad. The following represents old data.",
    " State: \t",
};

// ---- drive_firmware
const char* const kDriveFirmwareSwitches[] = {"-o"};
// Entry 1 is the switch error and entry 2 the download failure.
const char* const kDriveFirmwareMessages[] = {"Invalid command line switch", "Download Drive Firmware Failed"};

// ---- readcru
const char* const kReadcruSwitches[] = {"-cruname", "-startLBA", "-blocks", "-directory"};
// The argument errors readcru and readlun share (entries 1 to 6 of both tables).
constexpr const char kTooFew[] = "Too few arguments";
// Each shared text is one array object, so ReadcruMessage(2) and ReadlunMessage(2) return the same
// pointer, and an edit here changes both commands.
constexpr const char kTooMany[] = "Too many arguments";
constexpr const char kMissingDevice[] = "Missing device";
constexpr const char kNotHex[] = "Start logical address should be hexadecimal";
// Ends in a space, like the upload table's entry 3, so a name can follow it.
constexpr const char kMissingArgument[] = "Missing argument ";
constexpr const char kRelative[] = "Given directory is relative";

// Entries 7 to 9 belong to readcru alone; entry 8 states the 1 to 128 block range. Entry 10 is the
// usage, whose last line has no line end.
const char* const kReadcruMessages[] = {
    kTooFew, kTooMany, kMissingDevice, kNotHex, kMissingArgument, kRelative,
    "Invalid cru name",
    "Valid block numbers is between 1 to 128",
    "readcru request failed",
    "Usage:\n-d <device> readcru [-cruname <cruname>] [-startLBA <start block address>] "
    "[-blocks <number of blocks>] [-directory <directory>] \n"
    "-directory and -blocks are required for readcru.\n"
    "start block logical address should be hexadecimal",
};

// ---- readlun
const char* const kReadlunSwitches[] = {"-lun", "-startLBA", "-directory"};
// Entries 7 to 10 follow readcru's layout (own argument error, nothing to read, request failure,
// usage). Entries 11 to 13 cover finding, opening and reading the device.
const char* const kReadlunMessages[] = {
    kTooFew, kTooMany, kMissingDevice, kNotHex, kMissingArgument, kRelative,
    "Invalid lun",
    "No valid lun in the system",
    "readlun request failed",
    "Usage:\n-d <device> readlun [-lun <lun number>] [-startLBA <start block address>] "
    "[-directory <directory>] \n"
    "-directory is required for readlun.\n"
    "start block logical address should be hexadecimal",
    "No device is found.",
    "Can not open device.",
    "Read LUN Block Function is failed.",
};

// Gives every table here the fallback "". It is undefined right after the last table, so the name
// is used only by these definitions.
#define QW_CLI_TABLE(name, array) constexpr CliMessageTable name = MakeCliMessageTable(array, "")

QW_CLI_TABLE(kSpSwitchTable, kSpSwitches);
QW_CLI_TABLE(kSpLabelTable, kSpLabels);
QW_CLI_TABLE(kBbuSwitchTable, kBbuSwitches);
QW_CLI_TABLE(kBbuLabelTable, kBbuLabels);
QW_CLI_TABLE(kBbuMessageTable, kBbuMessages);
QW_CLI_TABLE(kFirmwareSwitchTable, kFirmwareSwitches);
QW_CLI_TABLE(kFirmwareMessageTable, kFirmwareMessages);
QW_CLI_TABLE(kUploadSwitchTable, kUploadSwitches);
QW_CLI_TABLE(kUploadMessageTable, kUploadMessages);
QW_CLI_TABLE(kDisksSwitchTable, kDisksSwitches);
QW_CLI_TABLE(kDisksLabelTable, kDisksLabels);
QW_CLI_TABLE(kDiskstatSwitchTable, kDiskstatSwitches);
QW_CLI_TABLE(kDiskstatLabelTable, kDiskstatLabels);
QW_CLI_TABLE(kChassisSwitchTable, kChassisSwitches);
QW_CLI_TABLE(kChassisLabelTable, kChassisLabels);
QW_CLI_TABLE(kSystemCacheSwitchTable, kSystemCacheSwitches);
QW_CLI_TABLE(kSystemCacheLabelTable, kSystemCacheLabels);
QW_CLI_TABLE(kSystemMemorySwitchTable, kSystemMemorySwitches);
QW_CLI_TABLE(kSystemMemoryLabelTable, kSystemMemoryLabels);
QW_CLI_TABLE(kSystemConfigSwitchTable, kSystemConfigSwitches);
QW_CLI_TABLE(kSystemConfigLabelTable, kSystemConfigLabels);
QW_CLI_TABLE(kSpCacheStatSwitchTable, kSpCacheStatSwitches);
QW_CLI_TABLE(kSpCacheStatLabelTable, kSpCacheStatLabels);
QW_CLI_TABLE(kFaultSwitchTable, kFaultSwitches);
QW_CLI_TABLE(kFaultLabelTable, kFaultLabels);
QW_CLI_TABLE(kDriveFirmwareSwitchTable, kDriveFirmwareSwitches);
QW_CLI_TABLE(kDriveFirmwareMessageTable, kDriveFirmwareMessages);
QW_CLI_TABLE(kReadcruSwitchTable, kReadcruSwitches);
QW_CLI_TABLE(kReadcruMessageTable, kReadcruMessages);
QW_CLI_TABLE(kReadlunSwitchTable, kReadlunSwitches);
QW_CLI_TABLE(kReadlunMessageTable, kReadlunMessages);

#undef QW_CLI_TABLE

}  // namespace

namespace climsg {

// A single text with no table behind it, so it takes no entry number.
const char* InvalidHostName() { return "Invalid Host Name"; }
// Each accessor takes a 1-based entry number: SpSwitch(1) is "-type" and SpSwitch(7) is "-psig",
// while SpSwitch(0) and SpSwitch(8) give "".
const char* SpSwitch(unsigned int e) { return kSpSwitchTable.Get(e); }
const char* SpLabel(unsigned int e) { return kSpLabelTable.Get(e); }
const char* BbuSwitch(unsigned int e) { return kBbuSwitchTable.Get(e); }
const char* BbuLabel(unsigned int e) { return kBbuLabelTable.Get(e); }
const char* BbuMessage(unsigned int e) { return kBbuMessageTable.Get(e); }
const char* FirmwareSwitch(unsigned int e) { return kFirmwareSwitchTable.Get(e); }
const char* FirmwareMessage(unsigned int e) { return kFirmwareMessageTable.Get(e); }
const char* UploadSwitch(unsigned int e) { return kUploadSwitchTable.Get(e); }
const char* UploadMessage(unsigned int e) { return kUploadMessageTable.Get(e); }
// DisksSwitch(11) to DisksSwitch(14) give "" from the null slots; DisksSwitch(15) is "-rem".
const char* DisksSwitch(unsigned int e) { return kDisksSwitchTable.Get(e); }
const char* DisksLabel(unsigned int e) { return kDisksLabelTable.Get(e); }
const char* DiskstatSwitch(unsigned int e) { return kDiskstatSwitchTable.Get(e); }
const char* DiskstatLabel(unsigned int e) { return kDiskstatLabelTable.Get(e); }
const char* ChassisSwitch(unsigned int e) { return kChassisSwitchTable.Get(e); }
const char* ChassisLabel(unsigned int e) { return kChassisLabelTable.Get(e); }
const char* SystemCacheSwitch(unsigned int e) { return kSystemCacheSwitchTable.Get(e); }
const char* SystemCacheLabel(unsigned int e) { return kSystemCacheLabelTable.Get(e); }
const char* SystemMemorySwitch(unsigned int e) { return kSystemMemorySwitchTable.Get(e); }
const char* SystemMemoryLabel(unsigned int e) { return kSystemMemoryLabelTable.Get(e); }
const char* SystemConfigSwitch(unsigned int e) { return kSystemConfigSwitchTable.Get(e); }
const char* SystemConfigLabel(unsigned int e) { return kSystemConfigLabelTable.Get(e); }
const char* SpCacheStatSwitch(unsigned int e) { return kSpCacheStatSwitchTable.Get(e); }
const char* SpCacheStatLabel(unsigned int e) { return kSpCacheStatLabelTable.Get(e); }
const char* FaultSwitch(unsigned int e) { return kFaultSwitchTable.Get(e); }
const char* FaultLabel(unsigned int e) { return kFaultLabelTable.Get(e); }
const char* DriveFirmwareSwitch(unsigned int e) { return kDriveFirmwareSwitchTable.Get(e); }
const char* DriveFirmwareMessage(unsigned int e) { return kDriveFirmwareMessageTable.Get(e); }
const char* ReadcruSwitch(unsigned int e) { return kReadcruSwitchTable.Get(e); }
// ReadcruMessage(4) and ReadlunMessage(4) return the same kNotHex text.
const char* ReadcruMessage(unsigned int e) { return kReadcruMessageTable.Get(e); }
const char* ReadlunSwitch(unsigned int e) { return kReadlunSwitchTable.Get(e); }
const char* ReadlunMessage(unsigned int e) { return kReadlunMessageTable.Get(e); }

}  // namespace climsg
