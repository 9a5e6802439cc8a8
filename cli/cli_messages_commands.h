// The message tables owned by the SP, disk, device, fault, firmware, upload,
// readcru and readlun commands: switch names, field labels and messages.
// Built like the shared tables of cli_messages.h; an entry number a table
// does not hold yields its fallback (an empty text).
#pragma once

#include "cli/cli_messages.h"

namespace climsg {

// ---- sp: switches (table 18) and labels (table 19) ----
enum SpEntry : unsigned int {
    kSpType = 1, kSpRev, kSpSer, kSpMem, kSpId, kSpSig, kSpPsig
};
const char* SpSwitch(unsigned int entry);
enum SpLabelEntry : unsigned int {
    kSpLabelType = 1, kSpLabelFirmware, kSpLabelProm, kSpLabelSerial, kSpLabelTotalMemory,
    kSpLabelUserMemory, kSpLabelReadCache, kSpLabelWriteCache, kSpLabelRaid3, kSpLabelFreeMemory,
    kSpLabelScsiId, kSpLabelSignature, kSpLabelPeerSignature,
    kSpTypeDpe = 14, kSpTypeSevenSlot, kSpTypeTenSlot, kSpTypeTwentySlot, kSpTypeThirtySlot, kSpTypeUnsupported,
    kSpFaulted, kSpNamePrefix
};
const char* SpLabel(unsigned int entry);

// ---- devices: the answer for a host the manager does not know ----
const char* InvalidHostName();

// ---- bbu: switches (table 20), labels (table 21), messages (table 22) ----
enum BbuEntry : unsigned int { kBbuTime = 1, kBbuDay = 2 };
const char* BbuSwitch(unsigned int entry);
enum BbuLabelEntry : unsigned int { kBbuLabelDay = 1, kBbuLabelTime = 2 };
const char* BbuLabel(unsigned int entry);
enum BbuMessageEntry : unsigned int { kBatteryNotFound = 3 };
const char* BbuMessage(unsigned int entry);

// ---- firmware: switches (table 23), messages (table 24) ----
enum FirmwareEntry : unsigned int { kFirmwareOverride = 1, kFirmwareReboot = 2 };
const char* FirmwareSwitch(unsigned int entry);
enum FirmwareMessageEntry : unsigned int {
    kFirmwareUsage = 1, kFirmwareFailed, kRebootWarning, kContinueQuestion, kHostWord
};
const char* FirmwareMessage(unsigned int entry);

// ---- upload: switches (table 26), messages (table 27) ----
enum UploadEntry : unsigned int { kUploadReport = 1, kUploadSelect, kUploadDisk, kUploadDirectory };
const char* UploadSwitch(unsigned int entry);
enum UploadMessageEntry : unsigned int {
    kUploadInvalidParameter = 1, kUploadIncompatible, kUploadMissingArgument, kUploadFailed,
    kUploadInvalidDevice, kUploadDirectoryRelative, kUploadUsage
};
const char* UploadMessage(unsigned int entry);

// ---- disks: switches (table 29), labels (table 30) ----
enum DisksEntry : unsigned int {
    kDisksTotal = 1, kDisksLoc, kDisksCap, kDisksVen, kDisksMmn, kDisksMsn, kDisksRev, kDisksCpn, kDisksCsn,
    kDisksErr, kDisksRem = 15, kDisksIo = 16, kDisksSt = 19, kDisksDun = 20, kDisksDut = 21
};
const char* DisksSwitch(unsigned int entry);
enum DisksLabelEntry : unsigned int {
    kDisksLabelTotal = 1, kDisksLabelLocation, kDisksLabelCapacity, kDisksLabelManufacturer, kDisksLabelModel,
    kDisksLabelSerial, kDisksLabelRevision, kDisksLabelPartNumber, kDisksLabelArraySerial,
    kDisksLabelHardRead, kDisksLabelHardWrite, kDisksLabelSoftRead, kDisksLabelSoftWrite,
    kDisksLabelRemapped, kDisksLabelReads, kDisksLabelWrites, kDisksLabelState, kDisksLabelUnitNumber,
    kDisksLabelUnitType, kDisksUnknown = 22
};
const char* DisksLabel(unsigned int entry);

// ---- diskstat: switches (table 31), labels (table 32) ----
enum DiskstatEntry : unsigned int { kDiskstatTi = 1, kDiskstatRds, kDiskstatWrts, kDiskstatBytrd,
                                    kDiskstatBytwrt, kDiskstatBndcrs, kDiskstatUnknown };
const char* DiskstatSwitch(unsigned int entry);
const char* DiskstatLabel(unsigned int entry);

// ---- chassis: switches (table 37), labels (table 38) ----
enum ChassisEntry : unsigned int { kChassisType = 1, kChassisModel, kChassisSerial };
const char* ChassisSwitch(unsigned int entry);
const char* ChassisLabel(unsigned int entry);

// ---- systemcache: switches (table 43), labels (table 44) ----
enum SystemCacheEntry : unsigned int { kCacheWrt = 1, kCacheRd, kCacheMir, kCachePg, kCacheSpad, kCacheSpbd,
                                       kCacheUnd };
const char* SystemCacheSwitch(unsigned int entry);
enum SystemCacheLabelEntry : unsigned int {
    kCacheLabelWrite = 1, kCacheLabelReadA, kCacheLabelReadB, kCacheLabelMirrored, kCacheLabelPageSize,
    kCacheLabelDirtyA, kCacheLabelDirtyB, kCacheLabelUnassignedDirty
};
const char* SystemCacheLabel(unsigned int entry);

// ---- systemmemory: switches (table 45), labels (table 46), in the same order ----
enum SystemMemoryEntry : unsigned int { kMemAsys = 1, kMemBsys, kMemAwrt, kMemBwrt, kMemArd, kMemBrd, kMemArd3,
                                        kMemBrd3, kMemAfr, kMemBfr, kMemAtot, kMemBtot };
const char* SystemMemorySwitch(unsigned int entry);
const char* SystemMemoryLabel(unsigned int entry);

// ---- systemconfig: switches (table 47), labels (table 48) ----
enum SystemConfigEntry : unsigned int { kConfigDt = 1, kConfigTi, kConfigFrev, kConfigPrev, kConfigStat,
                                        kConfigPtype, kConfigIoreq, kConfigIocmp, kConfigQue, kConfigRer,
                                        kConfigTn, kConfigPg8, kConfigSpti };
const char* SystemConfigSwitch(unsigned int entry);
enum SystemConfigLabelEntry : unsigned int {
    kConfigLabelDate = 1, kConfigLabelTime, kConfigLabelFirmware, kConfigLabelProm, kConfigLabelStatistics,
    kConfigLabelPackage, kConfigLabelRequests, kConfigLabelReads, kConfigLabelWrites, kConfigLabelQueue,
    kConfigLabelRecovered, kConfigLabelNegotiate, kConfigLabelPage8, kConfigLabelSpTime
};
const char* SystemConfigLabel(unsigned int entry);

// ---- spcachestat: switches (table 49), labels (table 50) ----
enum SpCacheStatEntry : unsigned int { kStatAtot = 1, kStatBtot, kStatUnstot, kStatSpad, kStatSpbd, kStatRdhit,
                                       kStatWrthit, kStatHimk, kStatLowmk };
const char* SpCacheStatSwitch(unsigned int entry);
const char* SpCacheStatLabel(unsigned int entry);

// ---- fault: switches (table 51), labels (table 52) ----
enum FaultEntry : unsigned int {
    kFaultSys = 1, kFaultSps, kFaultSpa, kFaultSpb, kFaultDsks, kFaultFans, kFaultFana, kFaultFanb, kFaultFanc,
    kFaultVscs, kFaultVsca, kFaultVscb, kFaultBbu, kFaultLccs, kFaultLcca, kFaultLccb
};
const char* FaultSwitch(unsigned int entry);
enum FaultLabelEntry : unsigned int {
    kFaultLabelSystem = 1, kFaultLabelSpaState = 3, kFaultLabelSpbState = 4, kFaultBadConnection = 14,
    kFaultStateSeparator = 15
};
const char* FaultLabel(unsigned int entry);
// Entries of table 53 (PresenceWord).
enum FaultStateEntry : unsigned int { kNotPresent = 1, kPresent, kNotFault, kFaulted };

// ---- drive_firmware: switches (table 55), messages (table 56) ----
const char* DriveFirmwareSwitch(unsigned int entry);
enum DriveFirmwareMessageEntry : unsigned int { kDriveFirmwareUsage = 1, kDriveFirmwareFailed };
const char* DriveFirmwareMessage(unsigned int entry);

// ---- readcru: switches (table 58), messages (table 59) ----
enum ReadcruEntry : unsigned int { kReadcruName = 1, kReadcruStart, kReadcruBlocks, kReadcruDirectory };
const char* ReadcruSwitch(unsigned int entry);
enum BlockReadMessageEntry : unsigned int {
    kTooFewArguments = 1, kTooManyArguments, kMissingDevice, kStartNotHex, kMissingArgument,
    kDirectoryRelative, kInvalidCruName, kBlockCountRange, kReadcruFailed, kReadcruUsage
};
const char* ReadcruMessage(unsigned int entry);

// ---- readlun: switches (table 61), messages (table 62) ----
enum ReadlunEntry : unsigned int { kReadlunLun = 1, kReadlunStart, kReadlunDirectory };
const char* ReadlunSwitch(unsigned int entry);
// Entries 1 to 6 as in table 59; then the readlun texts.
enum ReadlunMessageEntry : unsigned int {
    kInvalidLun = 7, kNoValidLun, kReadlunFailed, kReadlunUsage, kNoDevice, kCannotOpenDevice, kReadFailed
};
const char* ReadlunMessage(unsigned int entry);

}  // namespace climsg
