// The message catalog of the command-line engine: every text the engine shows
// a user (program title, usage and help, command words, option names,
// section headings, field labels, enumeration words, errors) lives here as
// constant data. Code asks the catalog; it never spells such a text inline.
//
// Tables are numbered. A single-text table has an accessor without
// arguments; an indexed table has an accessor taking the entry number
// (1, 2, ...) that returns the table's fallback text for a number it does
// not hold. All texts are owned by the catalog and live for the whole
// process; the accessors have no side effects and work during static
// initialisation.
//
// The shared tables and the tables of the LUN and log commands are defined
// in cli_messages.cpp; the tables owned by the other report and action
// commands go into cli_messages_commands.cpp, declared here as well, built
// with the same CliMessageTable.
#pragma once

#include <cstddef>

// An indexed table: entries[0] is entry 1. A null entry is a number the
// table does not use; it yields the fallback like a number beyond the table.
struct CliMessageTable {
    const char* const* entries;
    std::size_t count;
    const char* fallback;

    const char* Get(unsigned int entry) const {
        if (entry == 0 || entry > count || entries[entry - 1] == nullptr) return fallback;
        return entries[entry - 1];
    }
};

// Builds a CliMessageTable over a constant array.
template <std::size_t N>
constexpr CliMessageTable MakeCliMessageTable(const char* const (&entries)[N], const char* fallback) {
    return CliMessageTable{entries, N, fallback};
}

namespace climsg {

// ---- Single-text tables -----------------------------------------------------

const char* ProgramTitle();            // table 1
const char* VersionText();             // table 2 (" 2.0.0 ", a line end, an empty line)
const char* SyntaxText();              // table 3 (help text, every line ended)
const char* UsageText();               // table 4 (two lines, each ended)
const char* OutOfMemory();             // table 5
const char* FileNameInvalid();         // table 6 ("File Name is Invalid: ")
const char* FatalException();          // table 7
const char* CommandSetText();          // table 8 (six lines, each ended)
const char* ErrorContactingAgent();    // table 9
const char* ErrorSPCommunication();    // table 10
const char* DefaultOutputFile();       // table 15 ("output.txt")
const char* DefaultErrorOutputFile();  // table 16 (the same "output.txt")
const char* InvalidSwitch();           // table 17 ("Invalid Switch")
const char* DownloadFirmwareInitiated();       // table 25
const char* UploadCompleted();                 // table 28
const char* DownloadDriveFirmwareInitiated();  // table 57
const char* ReadcruCompleted();                // table 60

// ---- Shared indexed tables ----------------------------------------------------

// Number of command words (tables 11 and 13 share their entry numbers).
constexpr unsigned int kCommandCount = 20;
const char* CommandWord(unsigned int entry);     // table 11
const char* OptionName(unsigned int entry);      // table 12 ("-h" ... "-help")
constexpr unsigned int kOptionCount = 8;
const char* SectionHeading(unsigned int entry);  // table 13 (title, line end, underline)
const char* SharedWord(unsigned int entry);      // table 14 ("N/A", "Enabled", ...)
const char* PresenceWord(unsigned int entry);    // table 53 ("Not Present", "Present", "Not Fault", "Faulted")
const char* LookupError(unsigned int entry);     // table 54

// Entry numbers of table 11 / table 13.
enum CommandEntry : unsigned int {
    kBbu = 1, kChassis, kDevices, kDisks, kDiskstat, kDriveFirmware, kFault, kFirmware, kLog,
    kLuncache, kLuncachestat, kLuns, kSp, kSpcachestat, kSystemcache, kSystemconfig,
    kSystemmemory, kUpload, kReadcru, kReadlun
};

// Entry numbers of table 14.
enum SharedWordEntry : unsigned int {
    kNotAvailable = 1, kEnabled = 2, kDisabled = 3, kRackmount = 4, kDeskside = 5, kNotAvailable2 = 8
};

// ---- Tables of the LUN and log commands ----------------------------------------

const char* LunsSwitch(unsigned int entry);          // table 35
const char* LunsLabel(unsigned int entry);           // table 36
const char* LunCacheSwitch(unsigned int entry);      // table 39
const char* LunCacheLabel(unsigned int entry);       // table 40
const char* LunCacheStatSwitch(unsigned int entry);  // table 41
const char* LunCacheStatLabel(unsigned int entry);   // table 42
const char* LogSwitch(unsigned int entry);           // table 33
const char* LogMessage(unsigned int entry);          // table 34

constexpr unsigned int kLunsFieldCount = 11;
constexpr unsigned int kLunCacheFieldCount = 8;
constexpr unsigned int kLunCacheStatFieldCount = 16;
constexpr unsigned int kLogSwitchCount = 5;

}  // namespace climsg
