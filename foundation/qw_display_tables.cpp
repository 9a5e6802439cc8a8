/*
 * Holds the constant data behind the display-string accessors: value-to-text lists for
 * enumerations, and rules that turn a prefix and suffix location into a unit name. Each EnumTable
 * pairs the accessor name that starts its trace lines with its entries, the text for an unlisted
 * value, whether such a value is traced, and the bound the trace line ends with. Each
 * LocationTable pairs rules, matched by prefix and suffix ranges and filled in through the
 * placeholders the header describes, with the text for an invalid location. Every table is
 * constinit, so it is filled before any dynamic initializer can call an accessor.
 */
#include "foundation/qw_display_tables.h"

namespace qw_display {

namespace {

// Device states start at 1, so 0 is unlisted and gives "Invalid" with a trace line.
constexpr CodeText kDeviceStateTexts[] = {
    {1, "Empty"},   {2, "Removed"},  {3, "Present"},     {4, "Faulted"},
    {5, "Charging"}, {6, "Powering Up"}, {7, "Formatting"},
};

// Disk states start at 0, and the same words carry other codes than in the device states ("Empty"
// is 0 here, 1 there), so the two tables cannot stand in for each other.
constexpr CodeText kDiskStateTexts[] = {
    {0, "Empty"},      {1, "Removed"},          {2, "Faulted"},     {3, "Powering Up"},
    {4, "Unbound"},    {5, "Ready"},            {6, "Rebuilding"},  {7, "Enabled"},
    {8, "Binding"},    {9, "Formatting"},       {10, "Hot Spare Ready"},
    {11, "Equalizing"}, {12, "Unsupported"},    {13, "Unformatted"},
};

// 9 is the array's own "invalid" state: shown as such, but no anomaly.
constexpr CodeText kCacheStateTexts[] = {
    {1, "Syncing"}, {2, "Enabling"},  {3, "Enabled"},  {4, "Quiescing"},
    {5, "Frozen"},  {6, "Dumping"},   {7, "Disabling"}, {8, "Disabled"},
    {9, "Invalid"},
};

constexpr CodeText kConnectionStateTexts[] = {
    {0, "Missing"}, {1, "Present"}, {2, "Degraded"}, {3, "Bypassed"}, {4, "Failed"},
};

// 0 is an unset type: shown as invalid without an anomaly.
constexpr CodeText kRaidTypeTexts[] = {
    {0, "Invalid"}, {1, "RAID5"},     {2, "Disk"},    {3, "RAID1"},   {4, "RAID0"},
    {5, "RAID3"},   {6, "Hot Spare"}, {7, "RAID1/0"}, {255, "Unbound"},
};

// Code 0 is listed, so it reads "Invalid" without a trace line, while an unlisted 7 reads the same
// text and is traced.
constexpr CodeText kMemoryBankTexts[] = {
    {0, "Invalid"},
    {1, "FCJuniper Front End Bank"},
    {2, "FCJuniper Back End Bank"},
    {3, "FCJuniper Control RAM Bank"},
    {4, "SCSI Bank"},
    {5, "PCMCIA Bank"},
    {6, "FCIronwood Bank"},
};

// Codes come in pairs with one text each; gaps such as 8, 9 and 12 to 31 give "Invalid Cabinet",
// never traced.
constexpr CodeText kCabinetTexts[] = {
    {1, "20 Slot Disk Array"},
    {2, "20 Slot Disk Array"},
    {3, "10 Slot Disk Array"},
    {4, "10 Slot Disk Array"},
    {5, "7 Slot Disk Array"},
    {6, "7 Slot Disk Array"},
    {7, "Pallix 10 Slot Disk Array"},
    {10, "30 Slot Disk Array"},
    {11, "30 Slot Disk Array"},
    {32, "Vessa's Skelm Disk Array"},
};

// 0 has the same text as an unlisted value; only the unlisted one is traced.
constexpr CodeText kSeriesTexts[] = {
    {0, "Not Applicable"}, {1, "Ironwood/Juniper"}, {2, "Kapok/Larch"}, {3, "Alder"},
    {4, "Birch/Cedar"},    {5, "Dogwood"},          {6, "Ebony"},       {7, "Hazel/Ilex"},
};

}  // namespace

// For example, device state 20 is unlisted and traced as "QW_RAIDXX_GLOBALS::DeviceStateString 20
// 8".
constinit const EnumTable kDeviceStates{"QW_RAIDXX_GLOBALS::DeviceStateString", kDeviceStateTexts, "Invalid", true, 8};
constinit const EnumTable kDiskStates{"QW_RAIDXX_GLOBALS::DiskStateString", kDiskStateTexts, "Invalid", true, 15};
constinit const EnumTable kCacheStates{"QW_RAIDXX_GLOBALS::GetCacheStateAsString", kCacheStateTexts, "Invalid", true, 10};
constinit const EnumTable kConnectionStates{"QW_RAIDXX_GLOBALS::GetConnectionStateAsString", kConnectionStateTexts,
                                  "Invalid", true, 5};
// 255 is listed, so it is found without a trace although it lies above the bound 8.
constinit const EnumTable kRaidTypes{"QW_RAIDXX_GLOBALS::GetRAIDTypeAsString", kRaidTypeTexts, "Invalid", true, 8};
constinit const EnumTable kMemoryBanks{"QW_RAIDXX_GLOBALS::GetMemoryBankAsString", kMemoryBankTexts, "Invalid", true, 7};
// Untraced, so the bound 0 never appears in a line.
constinit const EnumTable kCabinets{"QW_RAIDXX_GLOBALS::CabinetString", kCabinetTexts, "Invalid Cabinet", false, 0};
constinit const EnumTable kSeries{"QW_RAIDXX_GLOBALS::GetSeriesNumberString", kSeriesTexts, "Not Applicable", true, 0};

namespace {

// Prefix 6 is the SCSI cabinet, 7 to 18 the fibre enclosures 0 to 11.
constexpr LocationRule kFanRules[] = {
    {6, 6, 1, 3, "FAN %L"},
    {7, 18, 1, 2, "Enclosure %E Fan %L"},
};
constexpr LocationRule kPowerRules[] = {
    {6, 6, 1, 3, "VSC %L"},
    {7, 18, 1, 2, "Enclosure %E Power %L"},
};
// The SCSI cabinet has one battery: only suffix 1 matches, and its pattern has no placeholder.
constexpr LocationRule kBatteryRules[] = {
    {6, 6, 1, 1, "BBU"},
    {7, 18, 1, 2, "Enclosure %E SPS %L"},
};
// Only fibre enclosures have LCCs; prefix 6 matches no rule here.
constexpr LocationRule kLCCRules[] = {
    {7, 18, 1, 2, "Enclosure %E LCC %L"},
};
// The pattern has no %E, so prefixes 6 and 7 name the same SP for the same suffix.
constexpr LocationRule kSPRules[] = {
    {6, 7, 1, 2, "SP %L"},
};
// Prefixes 1 to 5 are the disk banks A to E of a SCSI cabinet, six disks each.
constexpr LocationRule kDiskRules[] = {
    {1, 5, 4, 9, "Disk %B%S"},
    {7, 18, 4, 13, "Enclosure %E Disk %S"},
};
constexpr LocationRule kEnclosureRules[] = {
    {6, 6, 0, 0, "SCSI Cabinet"},
    {7, 18, 0, 0, "Enclosure %E"},
};
// Prefix 0 gives a single space, prefix 3 gives "C", prefix 10 gives "3".
constexpr LocationRule kPrefixRules[] = {
    {0, 0, 0, 0, " "},
    {1, 5, 0, 0, "%B"},
    {6, 6, 0, 0, "SCSI Cabinet"},
    {7, 18, 0, 0, "%E"},
};
// The prefix range is 0 to 0 because this table takes only a suffix: suffix 2 gives "B", suffix 6
// gives "2".
constexpr LocationRule kSuffixRules[] = {
    {0, 0, 0, 0, " "},
    {0, 0, 1, 3, "%L"},
    {0, 0, 4, 13, "%S"},
};

}  // namespace

// PrefixAndSuffix: the accessor takes both values, and a trace line for an invalid location shows
// both.
constinit const LocationTable kFanNames{"QW_RAIDXX_GLOBALS::FanString", LocationArgs::PrefixAndSuffix, kFanRules,
                              "Invalid FAN"};
constinit const LocationTable kPowerNames{"QW_RAIDXX_GLOBALS::PowerString", LocationArgs::PrefixAndSuffix, kPowerRules,
                                "Invalid Power Supply"};
constinit const LocationTable kBatteryNames{"QW_RAIDXX_GLOBALS::BatteryString", LocationArgs::PrefixAndSuffix,
                                  kBatteryRules, "Invalid Battery"};
constinit const LocationTable kLCCNames{"QW_RAIDXX_GLOBALS::LCCString", LocationArgs::PrefixAndSuffix, kLCCRules,
                              "Invalid LCC"};
constinit const LocationTable kSPNames{"QW_RAIDXX_GLOBALS::SPString", LocationArgs::PrefixAndSuffix, kSPRules,
                             "Invalid SP"};
constinit const LocationTable kDiskNames{"QW_RAIDXX_GLOBALS::DiskString", LocationArgs::PrefixAndSuffix, kDiskRules,
                               "Invalid Disk"};
constinit const LocationTable kEnclosureNames{"QW_RAIDXX_GLOBALS::EnclosureString", LocationArgs::PrefixOnly,
                                    kEnclosureRules, "Invalid Enclosure"};
constinit const LocationTable kPrefixTexts{"QW_RAIDXX_GLOBALS::GetPrefixAsString", LocationArgs::PrefixOnly, kPrefixRules,
                                 " "};
// The invalid text is the same single space that suffix 0 gives.
constinit const LocationTable kSuffixTexts{"QW_RAIDXX_GLOBALS::GetSuffixAsString", LocationArgs::SuffixOnly, kSuffixRules,
                                 " "};

}  // namespace qw_display
