/*
 * Implements the disk device, whose device state is kept derived from the disk-state part through
 * DiskStateToDeviceState, with the three parts merged, copied, located and streamed together with
 * the device part. Each UpdateDiskDevice overload merges one polled part and copies the object
 * part from it on a change; operator= chains all three, then the device part, then re-derives the
 * device state and clears a Removed disk without partitions. Location helpers map prefixes and
 * suffixes to 0-based numbers, and IsVaultOrDatabaseDisk decides by the subsystem's class.
 */
#include "model/qw_disk_device.h"

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "foundation/qw_error.h"
#include "model/qw_model_support.h"
#include "model/qw_subsystem_link.h"

QW_DiskDevice::QW_DiskDevice() : QW_Device(kTypeDisk, 0, 0, kStateInvalid) {}

QW_DiskDevice::QW_DiskDevice(int prefix, int suffix, const QW_DiskPerformance& performance, const QW_Media& media,
                             const QW_DiskState& state)
    : QW_Device(kTypeDisk, prefix, suffix, DiskStateToDeviceState(state.GetDiskState())),
      performance_(performance),
      media_(media),
      state_(state) {
    // The parts are not relocated here, so a part built for another location keeps that location
    // until InitializeLocation runs.
    if (prefix != performance.GetPrefix() || prefix != media.GetPrefix() || prefix != state.GetPrefix())
        QW_Trace("QW_DiskDevice::QW_DiskDevice Prefix: %d %d %d %d", prefix, performance.GetPrefix(),
                 media.GetPrefix(), state.GetPrefix());
    if (suffix != performance.GetSuffix() || suffix != media.GetSuffix() || suffix != state.GetSuffix())
        QW_Trace("QW_DiskDevice::QW_DiskDevice Suffix: %d %d %d %d", suffix, performance.GetSuffix(),
                 media.GetSuffix(), state.GetSuffix());
}

QW_DiskDevice::QW_DiskDevice(const QW_DiskDevice& other)
    : QW_Device(other), performance_(other.performance_), media_(other.media_), state_(other.state_) {}

QW_DiskDevice::~QW_DiskDevice() { media_.ClearPartitions(); }

void QW_DiskDevice::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    // A disk whose time stamp is not later than since contributes nothing; the disk pushes nothing
    // itself and each part decides on its own.
    if (!(since < QW_Object::GetTimeStamp())) return;
    performance_.CollectChangedObjects(list, since);
    media_.CollectChangedObjects(list, since);
    state_.CollectChangedObjects(list, since);
}

int QW_DiskDevice::IsTransitioning() const {
    if (QW_Device::IsTransitioning() == 1) return 1;
    int d = state_.GetDiskState();
    // Rebuilding, Binding and Equalizing count as transitioning even though DiskStateToDeviceState
    // maps them to device state Present.
    return d == QW_DiskState::kRebuilding || d == QW_DiskState::kBinding || d == QW_DiskState::kEqualizing ? 1 : 0;
}

std::string QW_DiskDevice::GetDeviceName() const { return QW_RAIDXX_GLOBALS::DiskString(GetPrefix(), GetSuffix()); }

std::string QW_DiskDevice::GetStateAsString() const {
    return QW_RAIDXX_GLOBALS::DiskStateString(state_.GetDiskState());
}

void QW_DiskDevice::InitializeLocation(int prefix, int suffix) {
    QW_Device::InitializeLocation(prefix, suffix);
    performance_.InitializeLocation(prefix, suffix);
    media_.InitializeLocation(prefix, suffix);
    state_.InitializeLocation(prefix, suffix);
}

int QW_DiskDevice::ClearRemoved() {
    if (HasPartitions() == 1 || IsRemoved() == 0) return 0;
    // The disk state is set before the base call, which notifies observers, so they see disk and
    // device state both Empty.
    state_._setDiskState(QW_DiskState::kEmpty);
    return QW_Device::ClearRemoved();
}

QW_DiskPartition& QW_DiskDevice::GetPartition(unsigned int index) const {
    unsigned int count = static_cast<unsigned int>(media_.GetNumberOfPartitions());
    // With no partitions every index fails.
    if (index >= count)
        QW_RaiseError("QW_DiskDevice::GetPartition", 1, index, count, 0, 0, "QW_DiskDevice::GetPartition: %d %d",
                      static_cast<int>(index), static_cast<int>(count));
    return media_.GetPartition(index);
}

int QW_DiskDevice::UpdateDiskDevice(const QW_DiskState& state) {
    if (&state == &state_) return 0;
    // The part's own operator= yields 1 on a change; any other result is passed back and the
    // device state is left alone.
    int changed = (state_ = state);
    if (changed != 1) return changed;
    UpdateState(DiskStateToDeviceState(state_.GetDiskState()));
    // Example: a present disk without partitions polled with disk state Empty first becomes device
    // state Removed by the device-state rule, then ClearRemoved brings it to Empty.
    if (HasPartitions() == 0 && IsRemoved() == 1) ClearRemoved();
    QW_Object::operator=(state);
    return 1;
}

int QW_DiskDevice::UpdateDiskDevice(const QW_DiskPerformance& performance) {
    if (&performance == &performance_) return 0;
    int changed = (performance_ = performance);
    if (changed == 1) QW_Object::operator=(performance);
    return changed;
}

int QW_DiskDevice::UpdateDiskDevice(const QW_Media& media) {
    if (&media == &media_) return 0;
    int changed = (media_ = media);
    if (changed == 1) QW_Object::operator=(media);
    return changed;
}

int QW_DiskDevice::operator=(const QW_DiskDevice& other) {
    if (&other == this) return 0;
    int changed = 0;
    // Bitwise or collects the results, so one changed part is enough for a result of 1.
    changed |= UpdateDiskDevice(other.performance_);
    changed |= UpdateDiskDevice(other.media_);
    changed |= UpdateDiskDevice(other.state_);
    changed |= QW_Device::operator=(other);
    // After the device part is merged, the device state is derived again from the disk state, so
    // the disk state has the last word over the polled device state.
    if (HasPartitions() == 0 && IsRemoved() == 1) ClearRemoved();
    UpdateState(DiskStateToDeviceState(state_.GetDiskState()));
    if (changed != 0) QW_Object::operator=(other);
    return changed != 0 ? 1 : 0;
}

void QW_DiskDevice::_assign(const QW_DiskDevice& other) {
    if (&other == this) return;
    performance_._assign(other.performance_);
    media_._assign(other.media_);
    state_._assign(other.state_);
    // QW_Device::_assign runs last and sets the device state from other's device state by the
    // rule, so the value derived here is what that rule compares against.
    UpdateState(DiskStateToDeviceState(state_.GetDiskState()));
    QW_Device::_assign(other);
}

int QW_DiskDevice::GetPrefixAsInteger() const {
    int prefix = GetPrefix();
    // Prefixes 1 to 5 map to 0 to 4 and 7 to 18 to 0 to 11; any other value is traced and still
    // returned as prefix minus 7, e.g. 6 gives -1 and 0 gives -7.
    if (prefix >= 1 && prefix <= 5) return prefix - 1;
    if (prefix < 7 || prefix > 18) QW_Trace("QW_DiskDevice::GetPrefixAsInteger(): %d", prefix);
    return prefix - 7;
}

int QW_DiskDevice::GetSuffixAsInteger() const {
    int suffix = GetSuffix();
    // Suffix 4 gives disk 0 and 13 gives disk 9; others are traced and still shifted, e.g. suffix
    // 2 returns -2.
    if (suffix < 4 || suffix > 13) QW_Trace("QW_DiskDevice::GetSuffixAsInteger(): %d", suffix);
    return suffix - 4;
}

int QW_DiskDevice::IsVaultOrDatabaseDisk() const {
    QW_SubsystemLink* subsystem = QW_GetCabinetParent(GetParent());
    // Only a disk in a cabinet of an SP subsystem can qualify; any other subsystem class falls to
    // 0 below.
    if (subsystem == nullptr || subsystem->IsSPSubsystem() != 1) return 0;
    int prefix = GetPrefix();
    int suffix = GetSuffix();
    switch (subsystem->isA()) {
        case QW_SkelmSubsystem_ClassId:
            // Example: on this subsystem every disk at prefix 7 qualifies except the one at suffix
            // 13.
            return prefix == 7 && suffix != 13 ? 1 : 0;
        case QW_10PellinSubsystem_ClassId:
            if (subsystem->IsLaterSeries() == 1) return prefix == 1 || suffix == 4 ? 1 : 0;
            return prefix != 2 || suffix == 4 ? 1 : 0;
        case QW_20PellinSubsystem_ClassId:
        case QW_30PellinSubsystem_ClassId:
            return (prefix == 1 && (suffix == 7 || suffix == 8)) || suffix == 4 ? 1 : 0;
        default:
            return 0;
    }
}

int QW_DiskDevice::GetReplacedDisk(int& servingLunNumber, int& replacedPrefix, int& replacedSuffix) const {
    // Only a disk with exactly one partition can be a replacement; otherwise the outputs are left
    // untouched.
    if (media_.GetNumberOfPartitions() != 1) return 0;
    return media_.GetPartition(0).GetReplacement(servingLunNumber, replacedPrefix, replacedSuffix);
}

int QW_DiskDevice::IsReplacingDisk() const {
    int serving = 0, prefix = 0, suffix = 0;
    return GetReplacedDisk(serving, prefix, suffix);
}

int QW_DiskDevice::DiskStateConvert(unsigned int value) {
    return qw_model::KeepBelowTraceBound(value, QW_DiskState::kCount, QW_DiskState::kInvalid,
                                         "QW_DiskDevice::DiskStateConvert: %d,%d");
}

// Unlisted values, the invalid disk state included, give device state Invalid.
int QW_DiskDevice::DiskStateToDeviceState(int diskState) {
    switch (diskState) {
        case QW_DiskState::kEmpty:
            return kStateEmpty;
        case QW_DiskState::kRemoved:
            return kStateRemoved;
        case QW_DiskState::kFaulted:
            return kStateFaulted;
        case QW_DiskState::kPoweringUp:
            return kStatePoweringUp;
        case QW_DiskState::kFormatting:
            return kStateFormatting;
        case QW_DiskState::kUnbound:
        case QW_DiskState::kReady:
        case QW_DiskState::kRebuilding:
        case QW_DiskState::kEnabled:
        case QW_DiskState::kBinding:
        case QW_DiskState::kHotSpareReady:
        case QW_DiskState::kEqualizing:
            return kStatePresent;
        default:
            return kStateInvalid;
    }
}

// The parts go out in the order restoreGuts reads them: performance, media, state.
void QW_DiskDevice::saveGuts(platform::OutStream& out) const {
    QW_Device::saveGuts(out);
    out.PutEmbedded(performance_);
    out.PutEmbedded(media_);
    out.PutEmbedded(state_);
}

void QW_DiskDevice::restoreGuts(platform::InStream& in) {
    QW_Device::restoreGuts(in);
    // Reading stops at the first failed part, so the later parts keep their previous values.
    if (in.fail()) return;
    if (!in.GetEmbedded(performance_)) return;
    // A restored disk holds exactly the partitions of the stream.
    media_.ClearPartitions();
    if (!in.GetEmbedded(media_)) return;
    in.GetEmbedded(state_);
}
