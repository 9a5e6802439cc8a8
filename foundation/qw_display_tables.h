// The data behind the display-string accessors: which enumeration values have
// which report text, and how unit names are built from a location. Kept apart
// from the accessors so every text can be read and checked as a table.
#pragma once

#include <cstdint>
#include <span>

namespace qw_display {

// One enumeration value and its text.
struct CodeText {
    int code;
    const char* text;
};

// The texts of one enumeration accessor. A value not in the list gives
// unknownText and, when traced, the line "<accessor> <value> <traceBound>".
struct EnumTable {
    const char* accessor;
    std::span<const CodeText> entries;
    const char* unknownText;
    bool traced;
    int traceBound;
};

extern const EnumTable kDeviceStates;
extern const EnumTable kDiskStates;
extern const EnumTable kCacheStates;
extern const EnumTable kConnectionStates;
extern const EnumTable kRaidTypes;
extern const EnumTable kMemoryBanks;
extern const EnumTable kCabinets;
extern const EnumTable kSeries;

// Number of prefixes and suffixes, as the trace lines of invalid locations give them.
inline constexpr int kPrefixCount = 19;
inline constexpr int kSuffixCount = 14;

// A span of locations and the pattern that names each of them. Placeholders:
//   %B bank letter of a SCSI disk bank (prefix 1 -> A)
//   %E enclosure number (prefix - 7)
//   %L unit letter (suffix 1 -> A)
//   %S slot number (suffix - 4)
struct LocationRule {
    int prefixFirst, prefixLast;
    int suffixFirst, suffixLast;
    const char* pattern;
};

// Which parts of a location an accessor takes (and so which values its trace line shows).
enum class LocationArgs { PrefixAndSuffix, PrefixOnly, SuffixOnly };

struct LocationTable {
    const char* accessor;
    LocationArgs args;
    std::span<const LocationRule> rules;
    const char* invalidText;
};

extern const LocationTable kFanNames;
extern const LocationTable kPowerNames;
extern const LocationTable kBatteryNames;
extern const LocationTable kLCCNames;
extern const LocationTable kSPNames;
extern const LocationTable kDiskNames;
extern const LocationTable kEnclosureNames;
extern const LocationTable kPrefixTexts;
extern const LocationTable kSuffixTexts;

// SP event codes and their descriptions.
struct SPEventText {
    uint16_t code;
    const char* text;
    // 1 when only the C-string lookup knows the code; an event-log entry with
    // such a code keeps the description its SP sent.
    int cStringOnly;
};

// Sorted by code.
std::span<const SPEventText> SPEventTable();
// The table's entry for a code; nullptr for a code it does not list.
const SPEventText* FindSPEventText(uint16_t code);

}  // namespace qw_display
