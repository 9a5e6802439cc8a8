/*
 * Builds the disks and diskstat reports from the disks of the listed subsystems. Parse must run
 * before Run, because Run reads the arguments_ list and diskName_ that Parse fills. Parse turns
 * the arguments into an ordered list of switches, and a leading word without '-' becomes the disk
 * filter. DiskReport::Run walks subsystem, cabinet and device in order and keeps disk-type
 * devices. For each kept disk it calls the subclass's WriteField once per switch, in argument
 * order. Disks also counts non-empty disks through CountDisk and writes that count once after the
 * walk through WriteTotal.
 */
#include "cli/disk_commands.h"

#include <algorithm>

#include "cli/cli_messages.h"
#include "cli/cli_messages_commands.h"
#include "cli/command_factory.h"
#include "cli/report_text.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_sp_subsystem.h"
#include "manage/qw_subsystem.h"
#include "model/qw_cabinet.h"
#include "model/qw_disk_device.h"
#include "model/qw_lun.h"
#include "model/qw_media.h"

namespace {

// A product text of the disk up to its first zero byte; "Unknown " when that
// leaves nothing.
std::string Known(const std::string& field, const char* unknown, std::size_t width = std::string::npos) {
    // The width cut comes after FieldText, so a 10-character serial with width 8 keeps its first 8
    // characters; npos keeps the whole text.
    std::string text = clireport::FieldText(field).substr(0, width);
    return text.empty() ? unknown : text;
}

}  // namespace

// ---- shared ---------------------------------------------------------------------------

DiskReport::DiskReport(const ArgList& arguments, unsigned int headingEntry)
    : SubsystemCommand(arguments, headingEntry) {}

// Takes nothing and succeeds when there are no arguments or the first one contains '-' anywhere.
// The name is removed from arguments_ before it is checked, so a failed check still consumes it.
// ParseDiskName must return exactly 1, and the prefix_ and suffix_ it fills are what Run later
// compares against each disk.
QW_DebugErrorMessage DiskReport::TakeDiskName(const char* origin) {
    if (arguments_.empty() || arguments_.front().find('-') != std::string::npos) return QW_DebugErrorMessage();
    diskName_ = arguments_.front();
    arguments_.erase(arguments_.begin());
    if (helper_.ParseDiskName(diskName_, prefix_, suffix_) != 1)
        return MakeCliError(origin, std::string(climsg::InvalidSwitch()) + ": " + diskName_);
    return QW_DebugErrorMessage();
}

// Only the first partition decides the LUN. A disk with no partitions, or a subsystem that is not
// an SP subsystem, yields null before any cast.
QW_LUN* DiskReport::LunOfDisk(QW_DiskDevice& disk, QW_Subsystem& subsystem) {
    if (disk.GetNumberOfPartitions() <= 0 || subsystem.IsSPSubsystem() != 1) return nullptr;
    auto* sp = dynamic_cast<QW_SPSubsystem*>(&subsystem);
    if (sp == nullptr) return nullptr;
    return sp->GetLUNByNumber(disk.GetPartition(0).GetLUNNumber());
}

QW_DebugErrorMessage DiskReport::Run(const SubsystemList& subsystems) {
    for (QW_Subsystem* subsystem : subsystems) {
        if (subsystem == nullptr) continue;
        for (unsigned int c = 0; c < subsystem->GetNumberOfCabinets(); ++c) {
            QW_Cabinet* cabinet = subsystem->GetCabinetAt(c);
            if (cabinet == nullptr) continue;
            for (unsigned int d = 0; d < cabinet->GetNumberOfDevices(); ++d) {
                QW_Device* device = cabinet->GetDeviceAt(d);
                if (device == nullptr || device->GetDeviceType() != QW_Device::kTypeDisk) continue;
                auto* disk = dynamic_cast<QW_DiskDevice*>(device);
                if (disk == nullptr) continue;
                CountDisk(*disk);
                // CountDisk runs before this filter, so the Disks total counts every non-empty
                // disk of all listed subsystems even when a disk name limits which disks get
                // lines.
                if (!diskName_.empty() && (disk->GetPrefix() != prefix_ || disk->GetSuffix() != suffix_)) continue;
                // Earlier lines already ended, so this leaves an empty line that separates each
                // disk from the one before.
                EndLine();
                std::string prefix = disk->GetDeviceName() + " ";
                // An empty slot gets one state line and no fields, whatever switches were given.
                if (disk->GetState() == QW_Device::kStateEmpty) {
                    output_ << prefix << disk->GetStateAsString();
                    EndLine();
                    continue;
                }
                for (const std::string& name : arguments_) WriteField(name, prefix, *disk, *subsystem);
            }
        }
    }
    // Diskstat keeps the empty default, so only Disks writes anything here.
    WriteTotal();
    EndLine();
    return QW_DebugErrorMessage();
}

// ---- disks ----------------------------------------------------------------------------

Disks::Disks(const ArgList& arguments) : DiskReport(arguments, climsg::kDisks) {
    // This order becomes the field order when Parse expands an empty argument list. It includes
    // the total switch, so a bare disks command also prints the count.
    for (unsigned int e : {climsg::kDisksTotal, climsg::kDisksLoc, climsg::kDisksCap, climsg::kDisksVen,
                           climsg::kDisksMmn, climsg::kDisksMsn, climsg::kDisksRev, climsg::kDisksCpn,
                           climsg::kDisksCsn, climsg::kDisksErr, climsg::kDisksRem, climsg::kDisksIo,
                           climsg::kDisksSt, climsg::kDisksDun, climsg::kDisksDut})
        validSwitches_.push_back(climsg::DisksSwitch(e));
}

// There are three cases. No arguments means every switch plus the count. A disk name alone means
// every switch except the total one, so no count. Otherwise each remaining argument must be a
// valid switch, and the count is on only when the total switch is among them. Repeated switches
// are kept and written twice.
QW_DebugErrorMessage Disks::Parse() {
    static const char* kOrigin = "Disks::Parse";
    if (arguments_.empty()) {
        arguments_ = validSwitches_;
        total_ = 1;
        return QW_DebugErrorMessage();
    }
    QW_DebugErrorMessage error = TakeDiskName(kOrigin);
    if (!error.IsOK()) return error;
    const std::string total = climsg::DisksSwitch(climsg::kDisksTotal);
    if (arguments_.empty()) {
        // A disk name alone: every field of that disk, without the count.
        for (const std::string& s : validSwitches_)
            if (s != total) arguments_.push_back(s);
        return QW_DebugErrorMessage();
    }
    for (const std::string& argument : arguments_) {
        if (IsValidSwitch(argument) != 1)
            return MakeCliError(kOrigin, std::string(climsg::InvalidSwitch()) + ": " + argument);
    }
    if (std::find(arguments_.begin(), arguments_.end(), total) != arguments_.end()) total_ = 1;
    return QW_DebugErrorMessage();
}

// Counting happens only when the total switch was requested, and empty slots are never counted.
void Disks::CountDisk(const QW_DiskDevice& disk) {
    if (total_ == 1 && disk.GetState() != QW_Device::kStateEmpty) ++count_;
}

void Disks::WriteTotal() {
    if (total_ != 1) return;
    output_ << climsg::DisksLabel(climsg::kDisksLabelTotal) << count_;
    EndLine();
}

// The total switch writes only the disk prefix on its own line; the number itself comes later from
// WriteTotal.
void Disks::WriteField(const std::string& name, const std::string& prefix, QW_DiskDevice& disk,
                       QW_Subsystem& subsystem) {
    using namespace climsg;
    const char* unknown = DisksLabel(kDisksUnknown);
    auto line = [&](unsigned int label, const std::string& value) {
        output_ << prefix << DisksLabel(label) << value;
        EndLine();
    };
    unsigned int entry = 0;
    // The lookup is a linear scan over entries 1 to kDisksDut that skips empty switch texts, and
    // the last match wins. A name matching no entry leaves entry 0 and falls to default, writing
    // nothing.
    for (unsigned int e = 1; e <= kDisksDut; ++e) {
        const char* s = DisksSwitch(e);
        if (s[0] != '\0' && name == s) entry = e;
    }
    switch (entry) {
        case kDisksTotal:
            output_ << prefix;
            EndLine();
            break;
        case kDisksLoc: line(kDisksLabelLocation, disk.GetDeviceName()); break;
        // The capacity number gets " MB" appended, so 4096 becomes "4096 MB".
        case kDisksCap: line(kDisksLabelCapacity, std::to_string(disk.GetCapacity()) + " MB"); break;
        case kDisksVen: line(kDisksLabelManufacturer, Known(disk.GetManufacturer(), unknown)); break;
        case kDisksMmn: line(kDisksLabelModel, Known(disk.GetModelNumber(), unknown)); break;
        // The serial is cut to at most 8 characters before the unknown check.
        case kDisksMsn: line(kDisksLabelSerial, Known(disk.GetSerialNumber(), unknown, 8)); break;
        case kDisksRev: line(kDisksLabelRevision, Known(disk.GetFirmwareRevision(), unknown)); break;
        // These two switches always write a fixed shared word and never a value from the disk.
        case kDisksCpn: line(kDisksLabelPartNumber, SharedWord(kNotAvailable2)); break;
        case kDisksCsn: line(kDisksLabelArraySerial, SharedWord(kNotAvailable2)); break;
        // One switch writes four lines here, and the io switch below writes two.
        case kDisksErr:
            line(kDisksLabelHardRead, std::to_string(disk.GetHardReadErrors()));
            line(kDisksLabelHardWrite, std::to_string(disk.GetHardWriteErrors()));
            line(kDisksLabelSoftRead, std::to_string(disk.GetSoftReadErrors()));
            line(kDisksLabelSoftWrite, std::to_string(disk.GetSoftWriteErrors()));
            break;
        case kDisksRem: line(kDisksLabelRemapped, std::to_string(disk.GetRemappedSectors())); break;
        case kDisksIo:
            line(kDisksLabelReads, std::to_string(disk.GetReadRequests()));
            line(kDisksLabelWrites, std::to_string(disk.GetWriteRequests()));
            break;
        case kDisksSt: line(kDisksLabelState, disk.GetStateAsString()); break;
        case kDisksDun: {
            // -1 marks a disk with no partitions. A partition whose LUN number is itself -1 also
            // prints the unknown label.
            int lun = disk.GetNumberOfPartitions() > 0 ? disk.GetPartition(0).GetLUNNumber() : -1;
            line(kDisksLabelUnitNumber, lun == -1 ? std::string(unknown) : std::to_string(lun));
            break;
        }
        case kDisksDut: {
            QW_LUN* lun = LunOfDisk(disk, subsystem);
            line(kDisksLabelUnitType,
                 lun != nullptr ? std::string(QW_RAIDXX_GLOBALS::GetRAIDTypeAsString(lun->GetRAIDType()))
                                : std::string(unknown));
            break;
        }
        default: break;
    }
}

// ---- diskstat -------------------------------------------------------------------------

Diskstat::Diskstat(const ArgList& arguments) : DiskReport(arguments, climsg::kDiskstat) {
    // Relies on the diskstat entries from kDiskstatTi to kDiskstatBndcrs being contiguous; this
    // order is the field order for a bare command.
    for (unsigned int e = climsg::kDiskstatTi; e <= climsg::kDiskstatBndcrs; ++e)
        validSwitches_.push_back(climsg::DiskstatSwitch(e));
}

// Unlike Disks, a disk name alone is not expanded into every field here. Whatever follows the
// name, even nothing, goes to Command::Parse.
QW_DebugErrorMessage Diskstat::Parse() {
    if (arguments_.empty()) {
        arguments_ = validSwitches_;
        return QW_DebugErrorMessage();
    }
    QW_DebugErrorMessage error = TakeDiskName("Diskstat::Parse");
    if (!error.IsOK()) return error;
    return Command::Parse();
}

void Diskstat::WriteField(const std::string& name, const std::string& prefix, QW_DiskDevice& disk,
                          QW_Subsystem& subsystem) {
    using namespace climsg;
    unsigned int entry = 0;
    // The last match wins. A name matching no entry takes the default branch and returns before
    // writing anything.
    for (unsigned int e = kDiskstatTi; e <= kDiskstatBndcrs; ++e)
        if (name == DiskstatSwitch(e)) entry = e;
    std::string value;
    switch (entry) {
        case kDiskstatTi: value = std::to_string(disk.GetAverageServiceTime()) + " ms"; break;
        case kDiskstatRds: value = std::to_string(disk.GetReadRequests()); break;
        case kDiskstatWrts: value = std::to_string(disk.GetWriteRequests()); break;
        case kDiskstatBytrd: value = std::to_string(disk.GetBlocksRead()); break;
        case kDiskstatBytwrt: value = std::to_string(disk.GetBlocksWritten()); break;
        // Stripe boundary crossings come from the LUN of the disk's first partition; without that
        // LUN the diskstat unknown label is written instead.
        case kDiskstatBndcrs: {
            QW_LUN* lun = LunOfDisk(disk, subsystem);
            value = lun != nullptr ? std::to_string(lun->GetStripeBoundaryCrossings())
                                   : std::string(DiskstatLabel(kDiskstatUnknown));
            break;
        }
        default: return;
    }
    // The label is looked up with the same entry number as the switch, so switches and labels must
    // stay aligned.
    output_ << prefix << DiskstatLabel(entry) << value;
    EndLine();
}

// Each call allocates a new command with new, and this code keeps no pointer to it.
Command* CreateDisksCommand(const ArgList& arguments) { return new Disks(arguments); }
Command* CreateDiskstatCommand(const ArgList& arguments) { return new Diskstat(arguments); }
