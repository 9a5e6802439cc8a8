// The catalog's data: the shared tables and those of the LUN and log commands.
#include "cli/cli_messages.h"

namespace {

// Everything shown for "-help" after the title and version.
const char kSyntaxText[] =
    "  syntax: QRVXCLI [-h <host>] [-d <device>] [-f <filename>] [-o <file/screen>]\n"
    "           CMD <optional-args> [-help] \n"
    "\n"
    "    -h: specify the network name(hostname) of the destination server.\n"
    "    -d: specify the target RAID device.\n"
    "    -f: specify the filename.\n"
    "    -t: specify the timeout value in seconds.  Default is 25.\n"
    "    -o: display output on the screen.  Default is to a file.\n"
    "    -np: do not poll the agent.\n"
    "    -help: show this message and do not start the QRVXCLI process.\n"
    "\n"
    "  For more information refer to the QRVXCLI documentation.\n"
    "\n";

// cli_entry's RunInvocation reports this when the command line holds nothing past the program
// name. Report adds its own line end after the final "\n", so the usage ends with a blank line.
const char kUsageText[] =
    "Usage: QRVXCLI [-h <host>] [-d <device>] [-f <filename>] [-t timeout]\n"
    "        [-o] [-help] CMD <optional-args>\n";

// The command words listed for an unknown word; readcru and readlun are not among them.
const char kCommandSetText[] =
    "Command Set: bbu            chassis        devices\n"
    "             disks          diskstat       drive_firmware\n"
    "             fault          firmware       log\n"
    "             luncache       luncachestat   luns\n"
    "             sp             spcachestat    systemcache\n"
    "             systemconfig   systemmemory   upload\n";

// Position is the CommandEntry number, so entry 1 is "bbu" (kBbu) and entry 20 is "readlun"
// (kReadlun). The count is checked below but the order is not, so a new word must go where its
// enum value puts it.
const char* const kCommandWords[] = {
    "bbu",
    "chassis",
    "devices",
    "disks",
    "diskstat",
    "drive_firmware",
    "fault",
    "firmware",
    "log",
    "luncache",
    "luncachestat",
    "luns",
    "sp",
    "spcachestat",
    "systemcache",
    "systemconfig",
    "systemmemory",
    "upload",
    "readcru",
    "readlun",
};
// Numbered like kCommandWords: SectionHeading(kLuns), entry 12, is "LUN Information" with its
// underline. Each heading ends after the row of '=' with no line end.
const char* const kSectionHeadings[] = {
    "BBU/SPS Information\n===================",
    "Chassis Information\n===================",
    "Devices information\n===================",
    "Hard Drives Information\n=======================",
    "Disk Statistics Information\n===========================",
    "Drive Firmware Download Information\n===================================",
    "Fault Status Information\n========================",
    "Firmware Download Information\n=============================",
    "LOG Information\n===============",
    "LUN Cache Parameters Information\n================================",
    "LUN Cache Statistics Information\n================================",
    "LUN Information\n===============",
    "Storage Processor Information\n============================",
    "System Cache Statistics Information\n===================================",
    "System Caching Parameters Information\n=====================================",
    "System Configuration Information\n================================",
    "System Memory Allocation Information\n====================================",
    "Upload information\n==================",
    "CRU block read information\n===================",
    "LUN block read information\n===================",
};

// Entry numbers run from "-h" as 1 to "-help" as 8, which makes kOptionCount 8.
const char* const kOptionNames[] = {"-h", "-d", "-f", "-o", "-s", "-t", "-np", "-help"};

// Entries 6 and 7 are not used.
const char* const kSharedWords[] = {"N/A", "Enabled", "Disabled", "Rackmount", "Deskside", nullptr, nullptr, "N/A"};

// Two pairs: entries 1 and 2 are the absent and present words, entries 3 and 4 the not-faulted and
// faulted words.
const char* const kPresenceWords[] = {"Not Present", "Present", "Not Fault", "Faulted"};

// LookupError(1) is the device error and LookupError(2) the subsystem error; any other number
// yields "".
const char* const kLookupErrors[] = {"Invalid Device Name", "Unknown Subystem"};

// Entry n here and entry n of kLunsLabels name the same field (1 is "-total" with the count label,
// 2 is "-num" with the unit number). Both lengths are checked against kLunsFieldCount, so a new
// field goes into both tables at the same position.
const char* const kLunsSwitches[] = {
    "-total",
    "-num",
    "-typ",
    "-size",
    "-rebld",
    "-rd3",
    "-own",
    "-assgn",
    "-tres",
    "-build",
    "-bind",
};
// Every label but the first ends in a tab after its padding, so the values start in one column;
// the first ends in a space instead.
const char* const kLunsLabels[] = {
    "Total Number of Available Luns: ",
    "Unit Number:               \t",
    "Unit Type:                 \t",
    "Stripe Size:               \t",
    "Rebuild Time:              \t",
    "RAID-3 Memory Allocation:  \t",
    "Default Owner:             \t",
    "Auto-Assign Status:        \t",
    "Auto-Trespass Status:      \t",
    "Rebuild Percentage:        \t",
    "Bind Percentage:           \t",
};
// Paired by position with kLunCacheLabels, e.g. entry 4, "-pref", goes with "Prefetch Factor:".
const char* const kLunCacheSwitches[] = {
    "-wrt",
    "-rd",
    "-typ",
    "-pref",
    "-segf",
    "-maxf",
    "-disl",
    "-retnt",
};
const char* const kLunCacheLabels[] = {
    "Write Caching:             \t",
    "Read Caching:              \t",
    "Prefetch Type:             \t",
    "Prefetch Factor:           \t",
    "Segment Factor:            \t",
    "Maximum Factor:            \t",
    "Prefetch Disable Length:   \t",
    "Read Cache Data Retention: \t",
};
// Paired by position with kLunCacheStatLabels. "-pref" here is entry 3 and goes with "Prefetch
// Count:", not with the luncache prefetch factor.
const char* const kLunCacheStatSwitches[] = {
    "-rdhit",
    "-wrthit",
    "-pref",
    "-hrdscsi",
    "-sftscsi",
    "-totque",
    "-hrdrd",
    "-hrdwrt",
    "-sftrd",
    "-sftwrt",
    "-rdrtr",
    "-wrtrtr",
    "-rmp",
    "-que",
    "-maxdh",
    "-avgdh",
};
const char* const kLunCacheStatLabels[] = {
    "Read Hit Percentage:   \t",
    "Write Hit Percentage:  \t",
    "Prefetch Count:        \t",
    "Total Hard Errors:     \t",
    "Total Soft Errors:     \t",
    "Total Queue Lengths:   \t",
    "Hard Read Errors:      \t",
    "Hard Write Errors:     \t",
    "Soft Read Errors:      \t",
    "Soft Write Errors:     \t",
    "Read Retries:          \t",
    "Write Retries:         \t",
    "Remapped Sectors:      \t",
    "Queue Lengths:         \t",
    "Max. DH Queue Size:    \t",
    "Avg. DH Queue Size:    \t",
};

// "+" and "-" are entries 2 and 3, each a whole switch of one character.
const char* const kLogSwitches[] = {"-all", "+", "-", "-fe", "-ecode"};

// Entry 1 is not used by the log command.
const char* const kLogMessages[] = {nullptr, "Invalid device name"};

// Every table gets the fallback "", and Get returns an entry only when it is non-null, so each
// accessor below returns a non-null string. For example, SharedWord(6) gives "" and SharedWord(8)
// gives "N/A".
constexpr CliMessageTable kCommandWordTable = MakeCliMessageTable(kCommandWords, "");
constexpr CliMessageTable kOptionNameTable = MakeCliMessageTable(kOptionNames, "");
constexpr CliMessageTable kSectionHeadingTable = MakeCliMessageTable(kSectionHeadings, "");
constexpr CliMessageTable kSharedWordTable = MakeCliMessageTable(kSharedWords, "");
constexpr CliMessageTable kPresenceWordTable = MakeCliMessageTable(kPresenceWords, "");
constexpr CliMessageTable kLookupErrorTable = MakeCliMessageTable(kLookupErrors, "");
constexpr CliMessageTable kLunsSwitchTable = MakeCliMessageTable(kLunsSwitches, "");
constexpr CliMessageTable kLunsLabelTable = MakeCliMessageTable(kLunsLabels, "");
constexpr CliMessageTable kLunCacheSwitchTable = MakeCliMessageTable(kLunCacheSwitches, "");
constexpr CliMessageTable kLunCacheLabelTable = MakeCliMessageTable(kLunCacheLabels, "");
constexpr CliMessageTable kLunCacheStatSwitchTable = MakeCliMessageTable(kLunCacheStatSwitches, "");
constexpr CliMessageTable kLunCacheStatLabelTable = MakeCliMessageTable(kLunCacheStatLabels, "");
constexpr CliMessageTable kLogSwitchTable = MakeCliMessageTable(kLogSwitches, "");
// kLogMessages has no count check; LogMessage(3) and above simply return "".
constexpr CliMessageTable kLogMessageTable = MakeCliMessageTable(kLogMessages, "");

// These check counts only: a word or heading added without its partner, or without raising
// kCommandCount, stops the build, but a reordering goes unnoticed.
static_assert(sizeof kCommandWords / sizeof kCommandWords[0] == climsg::kCommandCount);
static_assert(sizeof kSectionHeadings / sizeof kSectionHeadings[0] == climsg::kCommandCount);
static_assert(sizeof kOptionNames / sizeof kOptionNames[0] == climsg::kOptionCount);
// A command's switch and label tables are checked against the same header constant, so a field
// added to only one of them stops the build.
static_assert(sizeof kLunsSwitches / sizeof kLunsSwitches[0] == climsg::kLunsFieldCount);
static_assert(sizeof kLunsLabels / sizeof kLunsLabels[0] == climsg::kLunsFieldCount);
static_assert(sizeof kLunCacheSwitches / sizeof kLunCacheSwitches[0] == climsg::kLunCacheFieldCount);
static_assert(sizeof kLunCacheLabels / sizeof kLunCacheLabels[0] == climsg::kLunCacheFieldCount);
static_assert(sizeof kLunCacheStatSwitches / sizeof kLunCacheStatSwitches[0] == climsg::kLunCacheStatFieldCount);
static_assert(sizeof kLunCacheStatLabels / sizeof kLunCacheStatLabels[0] == climsg::kLunCacheStatFieldCount);
// kSharedWords, kPresenceWords, kLookupErrors and kLogMessages have no check; only their position
// fixes their entry numbers.
static_assert(sizeof kLogSwitches / sizeof kLogSwitches[0] == climsg::kLogSwitchCount);

}  // namespace

namespace climsg {

// VersionText begins with a space and ends with a line end and an empty line. Written straight
// after this title, it completes the header line and leaves a blank line before SyntaxText.
const char* ProgramTitle() { return "Torvel Kestrana Data Zentrix CLI"; }
const char* VersionText() { return " 2.0.0 \n\n"; }
const char* SyntaxText() { return kSyntaxText; }
const char* UsageText() { return kUsageText; }
const char* OutOfMemory() { return "Out of Memory!"; }
// The trailing ": " lets the rejected name be written straight after it.
const char* FileNameInvalid() { return "File Name is Invalid: "; }
const char* FatalException() { return "Application caught fatal exception!"; }
const char* CommandSetText() { return kCommandSetText; }
const char* ErrorContactingAgent() { return "Error contacting agent, verify agent status"; }
const char* ErrorSPCommunication() { return "Error SP communication failure, verify cable and SP status"; }
// Both output-file accessors return "output.txt" but are separate entries. cli_entry's error paths
// ask for DefaultErrorOutputFile, so changing one text leaves the other's callers as they are.
const char* DefaultOutputFile() { return "output.txt"; }
const char* DefaultErrorOutputFile() { return "output.txt"; }
const char* InvalidSwitch() { return "Invalid Switch"; }
const char* DownloadFirmwareInitiated() { return "Download firmware initiated"; }
const char* UploadCompleted() { return "Upload Completed."; }
const char* DownloadDriveFirmwareInitiated() { return "Download Drive Firmware Initiated"; }
const char* ReadcruCompleted() { return "readcru Completed."; }

// Each indexed accessor passes its 1-based entry number on to Get; entry 0, or a number past the
// table, yields "".
const char* CommandWord(unsigned int entry) { return kCommandWordTable.Get(entry); }
const char* OptionName(unsigned int entry) { return kOptionNameTable.Get(entry); }
const char* SectionHeading(unsigned int entry) { return kSectionHeadingTable.Get(entry); }
const char* SharedWord(unsigned int entry) { return kSharedWordTable.Get(entry); }
const char* PresenceWord(unsigned int entry) { return kPresenceWordTable.Get(entry); }
const char* LookupError(unsigned int entry) { return kLookupErrorTable.Get(entry); }

// LunsLabel(12), one past kLunsFieldCount, yields "" rather than reading beyond the array.
const char* LunsSwitch(unsigned int entry) { return kLunsSwitchTable.Get(entry); }
const char* LunsLabel(unsigned int entry) { return kLunsLabelTable.Get(entry); }
const char* LunCacheSwitch(unsigned int entry) { return kLunCacheSwitchTable.Get(entry); }
const char* LunCacheLabel(unsigned int entry) { return kLunCacheLabelTable.Get(entry); }
const char* LunCacheStatSwitch(unsigned int entry) { return kLunCacheStatSwitchTable.Get(entry); }
const char* LunCacheStatLabel(unsigned int entry) { return kLunCacheStatLabelTable.Get(entry); }
const char* LogSwitch(unsigned int entry) { return kLogSwitchTable.Get(entry); }
const char* LogMessage(unsigned int entry) { return kLogMessageTable.Get(entry); }

}  // namespace climsg
