/*
 * Holds two parts of a disk that are merged and streamed on their own: its product data with its
 * disk state, and its performance counters. Each class's operator= compares the incoming part with
 * its own, returns 0 when nothing would change, and otherwise calls _assign to copy the fields and
 * returns 1. For the disk state, _assign applies a merge rule: a transient state from a report not
 * marked valid does not replace a state that came from a valid report. Each restoreGuts reads
 * every field into locals first and stores them only if the stream has not failed.
 */
#include "model/qw_disk_parts.h"

#include <algorithm>
#include <iterator>

#include "foundation/qw_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_device.h"
#include "model/qw_disk_device.h"
#include "model/qw_model_support.h"

// ---------------------------------------------------------------- QW_DiskState

QW_DiskState::QW_DiskState(int prefix, int suffix, const std::string& serialNumber, const std::string& vendorId,
                           const std::string& product, const std::string& productRevision, unsigned int capacity,
                           int diskState, unsigned int bindSignature, int needsFormat, int stateValid,
                           unsigned char bindTimeScsiBus, unsigned char bindTimeScsiId)
    : prefix_(prefix),
      suffix_(suffix),
      serialNumber_(serialNumber),
      vendorId_(vendorId),
      product_(product),
      productRevision_(productRevision),
      diskState_(diskState),
      capacity_(capacity),
      bindSignature_(bindSignature),
      needsFormat_(needsFormat),
      stateValid_(stateValid),
      bindTimeScsiBus_(bindTimeScsiBus),
      bindTimeScsiId_(bindTimeScsiId) {}

// Hands the current and the new location to the shared helper, with a trace format for the two
// values.
void QW_DiskState::InitializeLocation(int prefix, int suffix) {
    qw_model::InitializeLocation(prefix_, suffix_, prefix, suffix, "QW_DiskState::InitializeLocation: %d %d");
}

// Example: two states that differ only because the old one is valid and the incoming one is not
// still return 1, although _assign then keeps the old valid flag of 1.
int QW_DiskState::operator=(const QW_DiskState& other) {
    if (&other == this) return 0;
    if (prefix_ == other.prefix_ && suffix_ == other.suffix_ && serialNumber_ == other.serialNumber_ &&
        vendorId_ == other.vendorId_ && product_ == other.product_ && productRevision_ == other.productRevision_ &&
        diskState_ == other.diskState_ && capacity_ == other.capacity_ && bindSignature_ == other.bindSignature_ &&
        needsFormat_ == other.needsFormat_ && stateValid_ == other.stateValid_ &&
        bindTimeScsiBus_ == other.bindTimeScsiBus_ && bindTimeScsiId_ == other.bindTimeScsiId_)
        return 0;
    _assign(other);
    return 1;
}

namespace {

// State changes that a report not marked state-valid may not make to a state
// that came from a valid report: transient readings while the array works.
bool IsIgnoredTransition(int oldState, int newState) {
    // Each row is an (old state, new state) pair, searched linearly; a pair is one-way, so Enabled
    // to Ready is listed but Ready to Enabled is not.
    static const int kPairs[][2] = {
        {QW_DiskState::kEnabled, QW_DiskState::kReady},      {QW_DiskState::kBinding, QW_DiskState::kUnbound},
        {QW_DiskState::kRebuilding, QW_DiskState::kUnbound}, {QW_DiskState::kEqualizing, QW_DiskState::kUnbound},
        {QW_DiskState::kFormatting, QW_DiskState::kUnformatted}, {QW_DiskState::kEnabled, QW_DiskState::kBinding},
        {QW_DiskState::kReady, QW_DiskState::kBinding},      {QW_DiskState::kRemoved, QW_DiskState::kReady},
        {QW_DiskState::kFaulted, QW_DiskState::kReady},      {QW_DiskState::kEnabled, QW_DiskState::kRemoved},
        {QW_DiskState::kEnabled, QW_DiskState::kFaulted},    {QW_DiskState::kRebuilding, QW_DiskState::kRemoved},
        {QW_DiskState::kRebuilding, QW_DiskState::kFaulted},
    };
    for (const auto& p : kPairs)
        if (p[0] == oldState && p[1] == newState) return true;
    return false;
}

}  // namespace

void QW_DiskState::_assign(const QW_DiskState& other) {
    if (&other == this) return;
    // The location goes through the shared helper, with a trace format for the old and new values;
    // the other fields except the state are copied as they are.
    qw_model::CopyLocation(prefix_, suffix_, other.prefix_, other.suffix_, "QW_DiskState::_operator=: %d %d %d %d");
    serialNumber_ = other.serialNumber_;
    vendorId_ = other.vendorId_;
    product_ = other.product_;
    productRevision_ = other.productRevision_;
    capacity_ = other.capacity_;
    bindSignature_ = other.bindSignature_;
    needsFormat_ = other.needsFormat_;
    bindTimeScsiBus_ = other.bindTimeScsiBus_;
    bindTimeScsiId_ = other.bindTimeScsiId_;
    // With an equal state, the valid flag can only rise from 0 to 1. A different state is taken
    // with its flag when the report is valid, when the held state was not valid, or when the pair
    // is not in the table. Example: held Rebuilding (valid), reported Unbound (not valid) keeps
    // Rebuilding; reported Ready (not valid) is taken, and the flag drops to 0.
    if (diskState_ == other.diskState_) {
        if (stateValid_ == 0 && other.stateValid_ == 1) stateValid_ = 1;
    } else if (other.stateValid_ == 1 || stateValid_ == 0 || !IsIgnoredTransition(diskState_, other.diskState_)) {
        diskState_ = other.diskState_;
        stateValid_ = other.stateValid_;
    }
    // The base part is assigned only after all fields are in place.
    QW_Object::operator=(other);
}

// The write order must match the read order in restoreGuts field for field, or every later field
// is misread.
void QW_DiskState::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutInt(prefix_);
    out.PutInt(suffix_);
    out.PutString(serialNumber_);
    out.PutString(vendorId_);
    out.PutString(product_);
    out.PutString(productRevision_);
    out.PutInt(diskState_);
    out.PutUInt(capacity_);
    out.PutUInt(bindSignature_);
    out.PutUInt(static_cast<unsigned int>(needsFormat_));
    out.PutUInt(static_cast<unsigned int>(stateValid_));
    out.PutUChar(bindTimeScsiBus_);
    out.PutUChar(bindTimeScsiId_);
}

void QW_DiskState::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    // A failed base read leaves this part untouched.
    if (in.fail()) return;
    unsigned int prefix = in.GetUInt();
    unsigned int suffix = in.GetUInt();
    std::string serial = in.GetString();
    std::string vendor = in.GetString();
    std::string product = in.GetString();
    std::string revision = in.GetString();
    unsigned int diskState = in.GetUInt();
    unsigned int capacity = in.GetUInt();
    unsigned int signature = in.GetUInt();
    unsigned int needsFormat = in.GetUInt();
    unsigned int stateValid = in.GetUInt();
    unsigned char bus = in.GetUChar();
    unsigned char id = in.GetUChar();
    // Values are stored only when every read succeeded, so a short stream leaves the old fields
    // whole instead of half replaced.
    if (in.fail()) return;
    // Raw stream values go through the device and disk-state conversions before they are stored.
    prefix_ = QW_Device::DevicePrefixConvert(prefix);
    suffix_ = QW_Device::DeviceSuffixConvert(suffix);
    serialNumber_ = std::move(serial);
    vendorId_ = std::move(vendor);
    product_ = std::move(product);
    productRevision_ = std::move(revision);
    diskState_ = QW_DiskDevice::DiskStateConvert(diskState);
    capacity_ = capacity;
    bindSignature_ = signature;
    // Both flags are passed through BooleanConvert rather than stored raw.
    needsFormat_ = QW_GLOBALS::BooleanConvert(static_cast<int>(needsFormat));
    stateValid_ = QW_GLOBALS::BooleanConvert(static_cast<int>(stateValid));
    bindTimeScsiBus_ = bus;
    bindTimeScsiId_ = id;
}

// ---------------------------------------------------------- QW_DiskPerformance

QW_DiskPerformance::QW_DiskPerformance() : sampleTime_(platform::Time(1), 0) {}

QW_DiskPerformance::QW_DiskPerformance(int prefix, int suffix)
    : prefix_(prefix), suffix_(suffix), sampleTime_(platform::Time(1), 0) {}

// The counters are stored in Counter order, and the part is marked valid.
QW_DiskPerformance::QW_DiskPerformance(
    int prefix, int suffix, unsigned int writeRequests, unsigned int readRequests, unsigned int blocksRead,
    unsigned int blocksWritten, unsigned int remappedSectors, unsigned int writeRetries, unsigned int readRetries,
    unsigned int hardReadErrors, unsigned int hardWriteErrors, unsigned int softReadErrors,
    unsigned int softWriteErrors, unsigned int averageServiceTime, unsigned int averageAddressDifference,
    unsigned int maxQueueSize, unsigned int averageQueueSize, unsigned int highSumBlocksSeeked,
    unsigned int lowSumBlocksSeeked, unsigned int queueLength, unsigned int arrivalsWithNonZeroQueue,
    unsigned int idleTicks, unsigned int busyTicks, const QW_TimeStamp& sampleTime)
    : prefix_(prefix),
      suffix_(suffix),
      counters_{writeRequests,     readRequests,       blocksRead,         blocksWritten,
                remappedSectors,   writeRetries,       readRetries,        hardReadErrors,
                hardWriteErrors,   softReadErrors,     softWriteErrors,    averageServiceTime,
                averageAddressDifference, maxQueueSize, averageQueueSize, highSumBlocksSeeked,
                lowSumBlocksSeeked, queueLength,       arrivalsWithNonZeroQueue, idleTicks,
                busyTicks},
      sampleTime_(sampleTime),
      valid_(1) {}

void QW_DiskPerformance::InitializeLocation(int prefix, int suffix) {
    qw_model::InitializeLocation(prefix_, suffix_, prefix, suffix, "QW_DiskPerformance::InitializeLocation: %d %d");
}

int QW_DiskPerformance::operator=(const QW_DiskPerformance& other) {
    if (&other == this) return 0;
    // A part counts as located only when both prefix and suffix are nonzero; one with either at 0
    // still takes an invalid report. Example: prefix 1, suffix 3 and an incoming valid_ of 0
    // return 0, and nothing changes.
    if (prefix_ != 0 && suffix_ != 0 && other.valid_ == 0) return 0;
    if (prefix_ == other.prefix_ && suffix_ == other.suffix_ &&
        std::equal(std::begin(counters_), std::end(counters_), std::begin(other.counters_)))
        return 0;
    _assign(other);
    return 1;
}

void QW_DiskPerformance::_assign(const QW_DiskPerformance& other) {
    if (&other == this) return;
    qw_model::CopyLocation(prefix_, suffix_, other.prefix_, other.suffix_,
                           "QW_DiskPerformance::_operator=: %d %d %d %d");
    // No merge rule applies here: the counters, the sample time and the valid flag are copied
    // whole.
    std::copy(std::begin(other.counters_), std::end(other.counters_), std::begin(counters_));
    sampleTime_ = other.sampleTime_;
    valid_ = other.valid_;
    QW_Object::operator=(other);
}

// The base part is not written, and this layout must match restoreGuts: location, the counters in
// Counter order, the sample time as a time and then its milliseconds, and then the valid flag.
void QW_DiskPerformance::saveGuts(platform::OutStream& out) const {
    out.PutInt(prefix_);
    out.PutInt(suffix_);
    for (unsigned int c : counters_) out.PutUInt(c);
    out.PutTime(sampleTime_.GetTime());
    out.PutUInt(static_cast<unsigned int>(sampleTime_.GetMilliseconds()));
    out.PutUInt(static_cast<unsigned int>(valid_));
}

// Nothing is stored until every field has been read, so a failed stream leaves the previous
// counters.
void QW_DiskPerformance::restoreGuts(platform::InStream& in) {
    unsigned int prefix = in.GetUInt();
    unsigned int suffix = in.GetUInt();
    unsigned int counters[kCounterCount];
    for (unsigned int& c : counters) c = in.GetUInt();
    platform::Time time = in.GetTime();
    unsigned int ms = in.GetUInt();
    unsigned int valid = in.GetUInt();
    if (in.fail()) return;
    prefix_ = QW_Device::DevicePrefixConvert(prefix);
    suffix_ = QW_Device::DeviceSuffixConvert(suffix);
    std::copy(std::begin(counters), std::end(counters), std::begin(counters_));
    sampleTime_ = QW_TimeStamp(time, static_cast<int>(ms));
    // Any nonzero value on the wire becomes 1; for example 7 is stored as 1.
    valid_ = valid != 0 ? 1 : 0;
}
