/*
 * Three LUN report commands share one base. LunReportCommand builds its switch table from a
 * message function, takes an optional LUN number off the argument list, and walks a subsystem's
 * LUN list, calling WriteSubsystemPrefix once and then WriteLun for each LUN. Each subclass's
 * Parse runs ParseLunNumber before the switch check. Its WriteLun then walks the remaining
 * arguments in the order given, maps each back to its 1-based table index with FieldOf, and prints
 * the label and value for that index.
 */
#include "cli/lun_commands.h"

#include "cli/cli_messages.h"
#include "cli/command_factory.h"
#include "foundation/qw_raidxx_globals.h"
#include "model/qw_disk_device.h"
#include "model/qw_lun.h"
#include "model/qw_partition.h"

Command* CreateLunsCommand(const ArgList& arguments) { return new Luns(arguments); }
Command* CreateLunCacheCommand(const ArgList& arguments) { return new LunCache(arguments); }
Command* CreateLunCacheStatCommand(const ArgList& arguments) { return new LunCacheStat(arguments); }

namespace {

// The index (1-based) of the switch in the table, or 0.
unsigned int FieldOf(const std::vector<std::string>& switches, const std::string& argument) {
    // A linear search: with duplicate names the first wins. An argument not in the table gives 0,
    // which each WriteLun switch sends to its default case.
    for (std::size_t i = 0; i < switches.size(); ++i) {
        if (switches[i] == argument) return static_cast<unsigned int>(i + 1);
    }
    return 0;
}

// The getters return int; printing through unsigned shows a negative value as a large number, so
// -1 prints 4294967295.
unsigned int AsUnsigned(int value) { return static_cast<unsigned int>(value); }

const char* EnabledWord(int enabled) {
    return climsg::SharedWord(enabled ? climsg::kEnabled : climsg::kDisabled);
}

}  // namespace

// ---- LunReportCommand -------------------------------------------------------

LunReportCommand::LunReportCommand(const ArgList& arguments, unsigned int headingEntry, const char* origin,
                                   const char* (*switchName)(unsigned int), unsigned int switchCount)
    : Command(arguments), headingEntry_(headingEntry), origin_(origin) {
    // Table entry i holds switch i+1, so FieldOf's 1-based result equals the number passed to
    // switchName here.
    for (unsigned int i = 1; i <= switchCount; ++i) switchNames_.push_back(switchName(i));
    validSwitches_ = switchNames_;
}

QW_DebugErrorMessage LunReportCommand::ParseLunNumber() {
    // Nothing is taken when there are no arguments, or when the first one contains a '-' and is
    // therefore a switch.
    if (arguments_.empty() || arguments_.front().find('-') != std::string::npos) return QW_DebugErrorMessage();
    // Set before the number is parsed, so singleLun_ stays 1 even when the number is rejected.
    singleLun_ = 1;
    std::string text = arguments_.front();
    // Taken off the list so that the switch check and the field walk see only switches.
    arguments_.erase(arguments_.begin());
    if (!helper_.ParseDecimal(text, lunNumber_)) {
        return MakeCliError(origin_, std::string(climsg::InvalidSwitch()) + ": " + text);
    }
    return QW_DebugErrorMessage();
}

void LunReportCommand::WriteSubsystemPrefix(unsigned int) {}

void LunReportCommand::WriteSubsystemLuns(const std::vector<QW_LUN*>& luns) {
    // The count is the list size, which includes null entries and LUNs that the single-LUN filter
    // then skips.
    WriteSubsystemPrefix(static_cast<unsigned int>(luns.size()));
    for (const QW_LUN* lun : luns) {
        if (lun == nullptr) continue;
        // With a LUN number, only the matching LUN is written, compared as unsigned.
        if (singleLun_ && AsUnsigned(lun->GetLUNNumber()) != lunNumber_) continue;
        WriteLun(*lun);
    }
}

// ---- Luns -------------------------------------------------------------------

Luns::Luns(const ArgList& arguments)
    : LunReportCommand(arguments, climsg::kLuns, "Luns::Parse", &climsg::LunsSwitch, climsg::kLunsFieldCount) {}

QW_DebugErrorMessage Luns::Parse() {
    // No arguments at all selects every switch in table order, the count line included.
    if (arguments_.empty()) {
        arguments_ = validSwitches_;
        total_ = 1;
        return QW_DebugErrorMessage();
    }
    QW_DebugErrorMessage number = ParseLunNumber();
    if (!number.IsOK()) return number;
    if (arguments_.empty()) {
        // Every field but the count line.
        arguments_.assign(validSwitches_.begin() + 1, validSwitches_.end());
        return QW_DebugErrorMessage();
    }
    QW_DebugErrorMessage checked = Command::Parse();
    if (!checked.IsOK()) return checked;
    for (const std::string& argument : arguments_) {
        // The count switch anywhere in the list turns on the prefix line. Other switches need no
        // flag, because WriteLun reads arguments_ directly.
        if (argument == switchNames_[0]) total_ = 1;
    }
    return QW_DebugErrorMessage();
}

void Luns::WriteSubsystemPrefix(unsigned int lunCount) {
    if (!total_) return;
    // A blank line, then the first label followed by the count; for example, 4 LUNs print that
    // label and 4.
    EndLine();
    output_ << climsg::LunsLabel(1) << lunCount;
    EndLine();
}

void Luns::WriteLun(const QW_LUN& lun) {
    EndLine();
    for (const std::string& argument : arguments_) {
        unsigned int field = FieldOf(switchNames_, argument);
        // Field 1, the count switch, and unmatched arguments print no label, so they give only an
        // empty line.
        if (field >= 2) output_ << climsg::LunsLabel(field);
        switch (field) {
            case 2: output_ << AsUnsigned(lun.GetLUNNumber()); break;
            case 3: output_ << QW_RAIDXX_GLOBALS::GetRAIDTypeAsString(lun.GetRAIDType()); break;
            case 4: output_ << AsUnsigned(lun.GetElementSize()); break;
            // Only the low byte of the rebuild time is shown: 0x1234 prints 52, which is 0x34.
            case 5: output_ << static_cast<unsigned int>(lun.GetRebuildTime() & 0xFFu); break;
            case 6: output_ << AsUnsigned(lun.GetRAID3MemorySize()); break;
            case 7: output_ << "SP" << QW_RAIDXX_GLOBALS::GetSuffixAsString(lun.GetDefaultOwner()); break;
            case 8: output_ << EnabledWord(lun.IsAutoAssignEnabled()); break;
            case 9: output_ << EnabledWord(lun.IsAutoTrespassEnabled()); break;
            case 10: output_ << lun.GetRebuildPercentage(); break;
            case 11: output_ << lun.GetBindPercentage(); break;
            default: break;  // "-total": only the line end
        }
        EndLine();
    }
    EndLine();
}

// ---- LunCache ---------------------------------------------------------------

LunCache::LunCache(const ArgList& arguments)
    : LunReportCommand(arguments, climsg::kLuncache, "LunCache::Parse", &climsg::LunCacheSwitch,
                       climsg::kLunCacheFieldCount) {}

QW_DebugErrorMessage LunCache::Parse() {
    QW_DebugErrorMessage number = ParseLunNumber();
    if (!number.IsOK()) return number;
    // Unlike Luns, this Parse fills in no default field list, so Command::Parse alone decides what
    // an empty list means.
    return Command::Parse();
}

void LunCache::WriteLun(const QW_LUN& lun) {
    EndLine();
    output_ << "LUN " << AsUnsigned(lun.GetLUNNumber());
    EndLine();
    EndLine();
    for (const std::string& argument : arguments_) {
        unsigned int field = FieldOf(switchNames_, argument);
        // A label is printed for every argument, including index 0 for one that matched no switch.
        output_ << climsg::LunCacheLabel(field);
        switch (field) {
            case 1: output_ << lun.IsWriteCacheEnabled(); break;
            case 2: output_ << lun.IsReadCacheEnabled(); break;
            case 3: output_ << lun.GetPrefetchType(); break;
            case 4: output_ << AsUnsigned(lun.GetPrefetchMultiplier()); break;
            case 5: output_ << AsUnsigned(lun.GetSegmentMultiplier()); break;
            case 6: output_ << AsUnsigned(lun.GetMaxPrefetch()); break;
            case 7: output_ << AsUnsigned(lun.GetPrefetchDisableSize()); break;
            case 8: output_ << lun.IsRetainingPrefetchData(); break;
            default: break;
        }
        EndLine();
    }
}

// ---- LunCacheStat -----------------------------------------------------------

LunCacheStat::LunCacheStat(const ArgList& arguments)
    : LunReportCommand(arguments, climsg::kLuncachestat, "LunCacheStat::Parse", &climsg::LunCacheStatSwitch,
                       climsg::kLunCacheStatFieldCount) {}

QW_DebugErrorMessage LunCacheStat::Parse() {
    QW_DebugErrorMessage number = ParseLunNumber();
    if (!number.IsOK()) return number;
    return Command::Parse();
}

namespace {

// The per-disk counter of a luncachestat field 7 to 16.
unsigned int DiskCounter(const QW_DiskDevice& disk, unsigned int field) {
    // Fields 7 to 15 map one to one; 16, and any other value, read the average queue size.
    switch (field) {
        case 7: return disk.GetHardReadErrors();
        case 8: return disk.GetHardWriteErrors();
        case 9: return disk.GetSoftReadErrors();
        case 10: return disk.GetSoftWriteErrors();
        case 11: return disk.GetReadRetries();
        case 12: return disk.GetWriteRetries();
        case 13: return disk.GetRemappedSectors();
        case 14: return disk.GetQueueLength();
        case 15: return disk.GetMaxQueueSize();
        default: return disk.GetAverageQueueSize();
    }
}

}  // namespace

void LunCacheStat::WriteLun(const QW_LUN& lun) {
    EndLine();
    output_ << "LUN " << AsUnsigned(lun.GetLUNNumber());
    EndLine();
    EndLine();

    // The LUN's disks in partition order; a disk the subsystem does not hold
    // stays null and is reported as not available rather than read.
    const int partitions = lun.GetNumberOfPartitions();
    std::vector<const QW_DiskDevice*> disks;
    for (int i = 0; i < partitions; ++i) disks.push_back(lun.GetDisk(static_cast<unsigned int>(i)));

    for (const std::string& argument : arguments_) {
        unsigned int field = FieldOf(switchNames_, argument);
        // Fields 7 and up give one line per disk, separated by line ends, and then one closing
        // line end for the field.
        if (field >= 7) {
            for (std::size_t i = 0; i < disks.size(); ++i) {
                if (i > 0) EndLine();
                if (disks[i]) {
                    output_ << disks[i]->GetDeviceName() << ' ' << climsg::LunCacheStatLabel(field)
                            << DiskCounter(*disks[i], field);
                } else {
                    // A missing disk is named from its partition's prefix and suffix instead of
                    // from the device.
                    const QW_DiskPartition& p = lun.GetPartition(static_cast<int>(i));
                    output_ << QW_RAIDXX_GLOBALS::GetDeviceString(0, p.GetPrefix(), p.GetSuffix()) << ' '
                            << climsg::LunCacheStatLabel(field) << climsg::SharedWord(climsg::kNotAvailable);
                }
            }
            EndLine();
            continue;
        }
        output_ << climsg::LunCacheStatLabel(field);
        // Each sum skips missing disks. It is unsigned, so it wraps past UINT_MAX rather than
        // stopping there.
        unsigned int sum = 0;
        switch (field) {
            case 1: output_ << lun.GetReadHitPercentage(); break;
            case 2: output_ << lun.GetWriteHitPercentage(); break;
            case 3: output_ << AsUnsigned(lun.GetPrefetchSize()); break;
            // Hard errors are read plus write errors over the disks present; disks with 2+1 and
            // 0+3 give 6.
            case 4:
                for (const QW_DiskDevice* d : disks)
                    if (d) sum += d->GetHardReadErrors() + d->GetHardWriteErrors();
                output_ << sum;
                break;
            case 5:
                for (const QW_DiskDevice* d : disks)
                    if (d) sum += d->GetSoftReadErrors() + d->GetSoftWriteErrors();
                output_ << sum;
                break;
            case 6:
                for (const QW_DiskDevice* d : disks)
                    if (d) sum += d->GetQueueLength();
                output_ << sum;
                break;
            default: break;
        }
        EndLine();
    }
}
