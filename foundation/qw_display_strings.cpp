/*
 * Turns codes and locations into display texts. Each state or type code is found by a linear scan
 * of its table, and an unmatched code gets that table's unknown text. Unit names for each location
 * table are expanded from their rules once, on the first call. They are kept in a static grid
 * indexed by prefix and suffix, and the accessors return pointers into that grid. The file also
 * builds local host texts and summary lines, and finds SP event texts by the low 16 bits of a
 * code.
 */
#include <algorithm>
#include <array>
#include <string>

#include "foundation/qw_display_tables.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "platform/local_host.h"
#include "platform/os.h"

using namespace qw_display;

namespace {

const char* LookupText(const EnumTable& table, int value) {
    // The first matching entry wins, so a later entry with the same code is never reached.
    for (const CodeText& entry : table.entries) {
        if (entry.code == value) return entry.text;
    }
    // A trace is written only for tables flagged as traced. The unknown text is returned either
    // way.
    if (table.traced) QW_Trace("%s %d %d", table.accessor, value, table.traceBound);
    return table.unknownText;
}

// Every name of one location table, expanded once from its rules so that the
// accessors can hand out C strings that live as long as the program.
class LocationNames {
public:
    explicit LocationNames(const LocationTable& table) : table_(table) {
        // The rule ranges are inclusive. Where two rules cover the same cell, the later rule
        // overwrites it. Every range must lie inside the kPrefixCount by kSuffixCount grid,
        // because names_ is indexed here without a check.
        for (const LocationRule& rule : table.rules) {
            for (int prefix = rule.prefixFirst; prefix <= rule.prefixLast; ++prefix) {
                for (int suffix = rule.suffixFirst; suffix <= rule.suffixLast; ++suffix) {
                    names_[prefix][suffix] = Expand(rule.pattern, prefix, suffix);
                }
            }
        }
    }

    const char* Name(int prefix, int suffix) const {
        if (prefix >= 0 && prefix < kPrefixCount && suffix >= 0 && suffix < kSuffixCount) {
            const std::string& name = names_[prefix][suffix];
            // An empty cell means no rule covered that location, and it falls through to the
            // invalid text like an out-of-range pair.
            if (!name.empty()) return name.c_str();
        }
        // The trace shows only the coordinates this table is indexed by.
        switch (table_.args) {
            case LocationArgs::PrefixAndSuffix:
                QW_Trace("%s %d %d %d %d", table_.accessor, prefix, kPrefixCount, suffix, kSuffixCount);
                break;
            case LocationArgs::PrefixOnly:
                QW_Trace("%s %d %d", table_.accessor, prefix, kPrefixCount);
                break;
            case LocationArgs::SuffixOnly:
                QW_Trace("%s %d %d", table_.accessor, suffix, kSuffixCount);
                break;
        }
        return table_.invalidText;
    }

private:
    static std::string Expand(const char* pattern, int prefix, int suffix) {
        std::string out;
        for (const char* p = pattern; *p != '\0'; ++p) {
            // A '%' at the very end is copied as plain text, so the code never reads past the
            // terminator.
            if (*p != '%' || p[1] == '\0') {
                out += *p;
                continue;
            }
            switch (*++p) {
                // With pattern "Unit %E-%S", prefix 9 and suffix 6 give "Unit 2-2". %B with prefix
                // 2 gives 'B'. An unknown letter keeps its '%'.
                case 'B': out += static_cast<char>('A' + prefix - 1); break;
                case 'E': out += std::to_string(prefix - 7); break;
                case 'L': out += static_cast<char>('A' + suffix - 1); break;
                case 'S': out += std::to_string(suffix - 4); break;
                default: out += '%'; out += *p; break;
            }
        }
        return out;
    }

    const LocationTable& table_;
    std::array<std::array<std::string, kSuffixCount>, kPrefixCount> names_;
};

}  // namespace

// ---- Unit names by location ----------------------------------------------

const char* QW_RAIDXX_GLOBALS::FanString(int prefix, int suffix) {
    // The function-local static is built on the first call, and that build is thread-safe. The
    // returned pointers stay valid for the life of the program.
    static const LocationNames names(kFanNames);
    return names.Name(prefix, suffix);
}

const char* QW_RAIDXX_GLOBALS::PowerString(int prefix, int suffix) {
    static const LocationNames names(kPowerNames);
    return names.Name(prefix, suffix);
}

const char* QW_RAIDXX_GLOBALS::BatteryString(int prefix, int suffix) {
    static const LocationNames names(kBatteryNames);
    return names.Name(prefix, suffix);
}

const char* QW_RAIDXX_GLOBALS::LCCString(int prefix, int suffix) {
    static const LocationNames names(kLCCNames);
    return names.Name(prefix, suffix);
}

const char* QW_RAIDXX_GLOBALS::SPString(int prefix, int suffix) {
    static const LocationNames names(kSPNames);
    return names.Name(prefix, suffix);
}

const char* QW_RAIDXX_GLOBALS::DiskString(int prefix, int suffix) {
    static const LocationNames names(kDiskNames);
    return names.Name(prefix, suffix);
}

const char* QW_RAIDXX_GLOBALS::EnclosureString(int prefix) {
    static const LocationNames names(kEnclosureNames);
    // Tables indexed by prefix alone always use suffix 0. GetSuffixAsString likewise always uses
    // prefix 0.
    return names.Name(prefix, 0);
}

const char* QW_RAIDXX_GLOBALS::GetPrefixAsString(int prefix) {
    static const LocationNames names(kPrefixTexts);
    return names.Name(prefix, 0);
}

const char* QW_RAIDXX_GLOBALS::GetSuffixAsString(int suffix) {
    static const LocationNames names(kSuffixTexts);
    return names.Name(0, suffix);
}

const char* QW_RAIDXX_GLOBALS::GetDeviceString(int deviceType, int prefix, int suffix) {
    struct Namer {
        int deviceType;
        const char* (*name)(int prefix, int suffix);
    };
    // Types 5 and 10 both use the battery names. Type 8 ignores the location and always gives the
    // fixed PCMCIA text.
    static constexpr Namer kNamers[] = {
        {0, &DiskString},
        {2, &FanString},
        {3, &PowerString},
        {4, &SPString},
        {5, &BatteryString},
        {8, [](int, int) { return PCMCIAString(); }},
        {9, &LCCString},
        {10, &BatteryString},
    };
    for (const Namer& namer : kNamers) {
        if (namer.deviceType == deviceType) return namer.name(prefix, suffix);
    }
    // Any type missing from kNamers traces and returns the fixed invalid-device text.
    QW_Trace("%s - %s %d", "QW_RAIDXX_GLOBALS::GetDeviceString()", "Invalid device type", deviceType);
    return InvalidDeviceString();
}

const char* QW_RAIDXX_GLOBALS::PCMCIAString() { return "PCMCIA Card"; }
const char* QW_RAIDXX_GLOBALS::InvalidDeviceString() { return "Invalid Device"; }
const char* QW_RAIDXX_GLOBALS::InvalidFanString() { return kFanNames.invalidText; }
const char* QW_RAIDXX_GLOBALS::InvalidPowerString() { return kPowerNames.invalidText; }
const char* QW_RAIDXX_GLOBALS::InvalidBatteryString() { return kBatteryNames.invalidText; }
const char* QW_RAIDXX_GLOBALS::InvalidDiskString() { return kDiskNames.invalidText; }
const char* QW_RAIDXX_GLOBALS::InvalidSPString() { return kSPNames.invalidText; }
const char* QW_RAIDXX_GLOBALS::InvalidLCCString() { return kLCCNames.invalidText; }
const char* QW_RAIDXX_GLOBALS::InvalidEnclosureString() { return kEnclosureNames.invalidText; }

// ---- States and types ----------------------------------------------------

const char* QW_RAIDXX_GLOBALS::DeviceStateString(int state) { return LookupText(kDeviceStates, state); }
const char* QW_RAIDXX_GLOBALS::DiskStateString(int state) { return LookupText(kDiskStates, state); }
const char* QW_RAIDXX_GLOBALS::GetCacheStateAsString(int state) { return LookupText(kCacheStates, state); }
const char* QW_RAIDXX_GLOBALS::GetConnectionStateAsString(int state) {
    return LookupText(kConnectionStates, state);
}
const char* QW_RAIDXX_GLOBALS::LoopFailedOverString() {
    return "Fibre loop has failed over or is illegally cabled";
}

const char* QW_RAIDXX_GLOBALS::GetRAIDTypeAsString(int type) { return LookupText(kRaidTypes, type); }
const char* QW_RAIDXX_GLOBALS::GetMemoryBankAsString(int bank) { return LookupText(kMemoryBanks, bank); }
const char* QW_RAIDXX_GLOBALS::CabinetString(int cabinetType) { return LookupText(kCabinets, cabinetType); }
const char* QW_RAIDXX_GLOBALS::GetSeriesNumberString(int series) { return LookupText(kSeries, series); }

std::string QW_RAIDXX_GLOBALS::GetCabinetTypeAsString(int cabinetType) {
    return "Cabinet Type " + std::to_string(cabinetType) + " ";
}

std::string QW_RAIDXX_GLOBALS::GetNotEnoughDisksString() { return "Not enough disks for binding"; }
std::string QW_RAIDXX_GLOBALS::GetNoDisksAvailableString() {
    return "No disks available for binding or only vault and/or database disks available";
}

// ---- Local host ----------------------------------------------------------
// The texts come from the resolver and may be of any length, so they are
// returned as strings rather than through fixed buffers.

namespace {
// An empty result becomes a single space, so the callers never get an empty string.
std::string BlankIfEmpty(std::string text) { return text.empty() ? std::string(" ") : text; }
}  // namespace

std::string QW_RAIDXX_GLOBALS::GetLocalHostName() { return BlankIfEmpty(platform::HostName()); }
std::string QW_RAIDXX_GLOBALS::GetLocalHostID() { return BlankIfEmpty(platform::CanonicalHostName()); }
std::string QW_RAIDXX_GLOBALS::GetLocalHostAddress() { return BlankIfEmpty(platform::LocalHostAddress()); }

// ---- Subsystem summary ---------------------------------------------------

void QW_RAIDXX_GLOBALS::OutputSubsystemName(const std::string& name, std::vector<std::string>& lines) {
    lines.push_back("Subsystem Name: " + (name.empty() ? std::string("Subsystem has not been given a name") : name));
}

std::string QW_RAIDXX_GLOBALS::GetSeparatorLine() { return std::string(80, '-'); }

// ---- SP event texts ------------------------------------------------------

namespace {
const SPEventText* FindSPEvent(int code) {
    // Only the low 16 bits take part in the search. For example, 0x12345 searches 0x2345, and -1
    // searches 0xffff.
    return FindSPEventText(static_cast<uint16_t>(static_cast<unsigned int>(code) & 0xffffu));
}
}  // namespace

const char* QW_RAIDXX_GLOBALS::GetSPEventString(int code) {
    if (const SPEventText* event = FindSPEvent(code)) return event->text;
    QW_Trace("QW_RAIDXX_GLOBALS::GetSPEventString %d", static_cast<int>(static_cast<unsigned int>(code) & 0xffffu));
    return "(Event Unknown)";
}

const char* QW_RAIDXX_GLOBALS::GetSPEventReplacement(int code) {
    const SPEventText* event = FindSPEvent(code);
    // This is null both for an unknown code and for an entry flagged cStringOnly. So a code can
    // have a text from GetSPEventString(int) while this still returns null.
    return event == nullptr || event->cStringOnly ? nullptr : event->text;
}

int QW_RAIDXX_GLOBALS::GetSPEventString(int code, std::string& text) {
    const char* replacement = GetSPEventReplacement(code);
    // On 0 the caller's text is left unchanged.
    if (replacement == nullptr) return 0;
    text = replacement;
    return 1;
}
