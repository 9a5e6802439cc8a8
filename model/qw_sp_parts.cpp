/*
 * Implements the two polled SP parts: the state and the performance counters. Each keeps its
 * values in a fixed array indexed by an enum. operator= compares an incoming report with the
 * stored one, copies it only when something differs, and returns 1 for a change and 0 otherwise.
 * saveGuts and restoreGuts stream the base object first and then the fields in array order. State
 * restoreGuts reads everything into locals before writing any member, while performance
 * restoreGuts replaces the location and front-end lists as it reads them.
 */
#include "model/qw_sp_parts.h"

#include <algorithm>
#include <iterator>

#include "foundation/qw_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_device.h"
#include "model/qw_model_support.h"

// ------------------------------------------------------------------ QW_SPState

QW_SPState::QW_SPState() = default;

// The brace list follows the Field enum order, not the parameter order, so the enum order decides
// where each argument lands; modelNumber fills kModel and statisticsLogging fills kStatsLogging.
QW_SPState::QW_SPState(int prefix, int suffix, int deviceState, int modelNumber, int signature, int peerSignature,
                       int statisticsLogging, int microcodeMajor, int microcodeMinor, int microcodePass,
                       int promMajor, int promMinor, int promPass, const platform::Time& spTime)
    : v_{prefix,         suffix,         deviceState,   modelNumber, signature, peerSignature, statisticsLogging,
         microcodeMajor, microcodeMinor, microcodePass, promMajor,   promMinor, promPass},
      spTime_(spTime),
      valid_(1) {}

// Model, logging and revision entries stay 0 from the member initializer and valid_ stays 0, which
// is what makes operator= and _take treat this state as a partial report.
QW_SPState::QW_SPState(int prefix, int suffix, int deviceState, int signature, int peerSignature,
                       const platform::Time& spTime)
    : spTime_(spTime) {
    v_[kPrefix] = prefix;
    v_[kSuffix] = suffix;
    v_[kDeviceState] = deviceState;
    v_[kSignature] = signature;
    v_[kPeerSignature] = peerSignature;
}

void QW_SPState::InitializeLocation(int prefix, int suffix) {
    // Passes the stored prefix and suffix entries, the new values and a two-value trace format to
    // qw_model::InitializeLocation.
    qw_model::InitializeLocation(v_[kPrefix], v_[kSuffix], prefix, suffix, "QW_SPState::InitializeLocation: %d %d");
}

int QW_SPState::operator=(const QW_SPState& other) {
    if (&other == this) return 0;
    // A state built for the peer carries the clock of the SP whose factory
    // built it: it never replaces the time the SP itself reported.
    const bool keepTime = other.valid_ != 1 && valid_ == 1;
    // keepTime is true only when a partial report reaches a valid state; for example, with valid_
    // 1 and other.valid_ 0 the stored SP time is neither compared nor replaced.
    bool equal;
    // A valid report is compared on all 13 fields, the SP time and the flag; a partial one only on
    // the five fields it carries, and on the time only when the time would be copied.
    if (other.valid_ == 1) {
        equal = std::equal(std::begin(v_), std::end(v_), std::begin(other.v_)) && spTime_ == other.spTime_ &&
                valid_ == other.valid_;
    } else {
        equal = v_[kPrefix] == other.v_[kPrefix] && v_[kSuffix] == other.v_[kSuffix] &&
                v_[kDeviceState] == other.v_[kDeviceState] && v_[kSignature] == other.v_[kSignature] &&
                (keepTime || spTime_ == other.spTime_) && v_[kPeerSignature] == other.v_[kPeerSignature];
    }
    // Returning 0 without copying lets the caller tell a real change from a repeated report.
    if (equal) return 0;
    // The copy takes the time exactly when keepTime is false.
    _take(other, !keepTime);
    return 1;
}

// Unlike operator=, this always copies the SP time, even from a partial report onto a valid state.
void QW_SPState::_assign(const QW_SPState& other) { _take(other, true); }

void QW_SPState::_take(const QW_SPState& other, bool time) {
    if (&other == this) return;
    // The location goes through qw_model::CopyLocation, which is given a four-value trace format.
    qw_model::CopyLocation(v_[kPrefix], v_[kSuffix], other.v_[kPrefix], other.v_[kSuffix],
                           "QW_SPState::Operator=: %d %d %d %d");
    // Model, logging, revisions and the flag come only from a valid source, so a partial report
    // never zeroes them, and valid_ never leaves 1 here.
    if (other.valid_ == 1) {
        for (int f : {kModel, kStatsLogging, kMicroMajor, kMicroMinor, kMicroPass, kPromMajor, kPromMinor, kPromPass})
            v_[f] = other.v_[f];
        valid_ = other.valid_;
    }
    v_[kDeviceState] = other.v_[kDeviceState];
    v_[kSignature] = other.v_[kSignature];
    v_[kPeerSignature] = other.v_[kPeerSignature];
    if (time) spTime_ = other.spTime_;
    QW_Object::operator=(other);
}

void QW_SPState::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // Every field is written as unsigned in enum order, and restoreGuts reads them back in that
    // order, so the enum order is the stream layout.
    for (int v : v_) out.PutUInt(static_cast<unsigned int>(v));
    out.PutTime(spTime_);
    out.PutUInt(static_cast<unsigned int>(valid_));
}

void QW_SPState::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    unsigned int r[kFieldCount];
    for (unsigned int& v : r) v = in.GetUInt();
    platform::Time time = in.GetTime();
    unsigned int valid = in.GetUInt();
    // Members are written only once every value has been read without failure, so a short stream
    // leaves this state unchanged.
    if (in.fail()) return;
    // Raw values are stored first, then prefix, suffix, device state and logging are replaced by
    // their converted forms; the others stay as read, cast back to int.
    for (int i = 0; i < kFieldCount; ++i) v_[i] = static_cast<int>(r[i]);
    v_[kPrefix] = QW_Device::DevicePrefixConvert(r[kPrefix]);
    v_[kSuffix] = QW_Device::DeviceSuffixConvert(r[kSuffix]);
    v_[kDeviceState] = QW_Device::DeviceStateConvert(r[kDeviceState]);
    v_[kStatsLogging] = QW_GLOBALS::BooleanConvert(static_cast<int>(r[kStatsLogging]));
    spTime_ = time;
    valid_ = QW_GLOBALS::BooleanConvert(static_cast<int>(valid));
}

// ------------------------------------------------------------ QW_SPPerformance

namespace {

// Accepts only bus counts 1, 2 or 5; any other value, such as 3, is traced with the caller's
// format and replaced by 5.
int CheckedBusCount(int busCount, const char* trace) {
    if (busCount == 1 || busCount == 2 || busCount == 5) return busCount;
    QW_Trace(trace, busCount);
    return 5;
}

}  // namespace

// The sample time starts at time 1 with 0 milliseconds, and each front-end vector holds a single
// 0, so a default part reports one front end.
QW_SPPerformance::QW_SPPerformance() : sampleTime_(platform::Time(1), 0) {}

// Only the bus count counter is set; every other counter and valid_ stay 0.
QW_SPPerformance::QW_SPPerformance(int prefix, int suffix, int busCount)
    : prefix_(prefix), suffix_(suffix), sampleTime_(platform::Time(1), 0) {
    c_[kBusCount] = static_cast<unsigned int>(
        CheckedBusCount(busCount, "QW_SPPerformance::QW_SPPerformance(3 args): %d"));
}

QW_SPPerformance::QW_SPPerformance(const QW_TimeStamp& sampleTime, int prefix, int suffix, int frontEndId,
                                   int frontEndIdleTicks, int frontEndBusyTicks, int busCount, int idleTicks,
                                   int busyTicks, int readRequests, int writeRequests, int blocksRead,
                                   int blocksWritten, int sumQueueLengths, int arrivalsNonZeroQueue,
                                   int maxOutstanding, int averageOutstanding, int hardErrors, int bus1Idle,
                                   int bus1Busy, int bus2Idle, int bus2Busy, int bus3Idle, int bus3Busy,
                                   int bus4Idle, int bus4Busy, int bus5Idle, int bus5Busy)
    : frontEndIds_{frontEndId},
      frontEndIdle_{frontEndIdleTicks},
      frontEndBusy_{frontEndBusyTicks},
      prefix_(prefix),
      suffix_(suffix),
      sampleTime_(sampleTime),
      valid_(1) {
    // The checked count goes into values below, which lists the arguments in Counter order rather
    // than parameter order: read requests first, bus count fifth.
    busCount = CheckedBusCount(busCount, "QW_SPPerformance::QW_SPPerformance(...): %d");
    const int values[kCounterCount] = {readRequests, writeRequests,   blocksRead,         blocksWritten,
                                       busCount,     idleTicks,       busyTicks,          sumQueueLengths,
                                       arrivalsNonZeroQueue, maxOutstanding, averageOutstanding, hardErrors,
                                       bus1Idle,     bus1Busy,        bus2Idle,           bus2Busy,
                                       bus3Idle,     bus3Busy,        bus4Idle,           bus4Busy,
                                       bus5Idle,     bus5Busy};
    // Negative arguments wrap when cast to unsigned.
    for (int i = 0; i < kCounterCount; ++i) c_[i] = static_cast<unsigned int>(values[i]);
}

void QW_SPPerformance::InitializeLocation(int prefix, int suffix) {
    qw_model::InitializeLocation(prefix_, suffix_, prefix, suffix, "QW_SPPerformance::InitializeLocation: %d %d");
}

int QW_SPPerformance::operator=(const QW_SPPerformance& other) {
    // A report with valid_ 0 is ignored and counted as no change, whatever its fields hold.
    if (&other == this || other.valid_ == 0) return 0;
    bool equal = prefix_ == other.prefix_ && suffix_ == other.suffix_ && frontEndIds_ == other.frontEndIds_ &&
                 frontEndIdle_ == other.frontEndIdle_ && frontEndBusy_ == other.frontEndBusy_;
    // kSumQueueLengths is skipped, so a report that differs only in that sum returns 0 and is not
    // copied, losing its sum and sample time.
    for (int i = 0; equal && i < kCounterCount; ++i)
        if (i != kSumQueueLengths && c_[i] != other.c_[i]) equal = false;
    if (equal) return 0;
    // A change copies everything, including the sum, the sample time and the flag.
    _assign(other);
    return 1;
}

void QW_SPPerformance::_assign(const QW_SPPerformance& other) {
    if (&other == this) return;
    qw_model::CopyLocation(prefix_, suffix_, other.prefix_, other.suffix_, "QW_SPPerformance::Operator=: %d %d %d %d");
    frontEndIds_ = other.frontEndIds_;
    frontEndIdle_ = other.frontEndIdle_;
    frontEndBusy_ = other.frontEndBusy_;
    std::copy(std::begin(other.c_), std::end(other.c_), std::begin(c_));
    sampleTime_ = other.sampleTime_;
    valid_ = other.valid_;
    QW_Object::operator=(other);
}

void QW_SPPerformance::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutUInt(static_cast<unsigned int>(prefix_));
    out.PutUInt(static_cast<unsigned int>(suffix_));
    // Each front-end vector is written as its size followed by its values.
    for (const std::vector<int>* list : {&frontEndIds_, &frontEndIdle_, &frontEndBusy_}) {
        out.PutUInt(static_cast<unsigned int>(list->size()));
        for (int v : *list) out.PutUInt(static_cast<unsigned int>(v));
    }
    for (unsigned int c : c_) out.PutUInt(c);
    // The sample time is written as a time followed by its milliseconds.
    out.PutTime(sampleTime_.GetTime());
    out.PutUInt(static_cast<unsigned int>(sampleTime_.GetMilliseconds()));
    out.PutUInt(static_cast<unsigned int>(valid_));
}

void QW_SPPerformance::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    // prefix_ and suffix_ are handed to qw_model::ReadLocation; a false result stops the restore.
    if (!qw_model::ReadLocation(in, prefix_, suffix_)) return;
    for (std::vector<int>* list : {&frontEndIds_, &frontEndIdle_, &frontEndBusy_}) {
        // Each list is cleared before it is read, so a failure midway leaves it short, and earlier
        // lists are already replaced.
        list->clear();
        uint32_t count = in.GetCount(4);
        for (uint32_t i = 0; i < count; ++i) {
            unsigned int v = in.GetUInt();
            if (in.fail()) return;
            list->push_back(static_cast<int>(v));
        }
        if (in.fail()) return;
    }
    unsigned int c[kCounterCount];
    for (unsigned int& v : c) v = in.GetUInt();
    platform::Time time = in.GetTime();
    unsigned int ms = in.GetUInt();
    unsigned int valid = in.GetUInt();
    // Counters, sample time and flag are written only when all of them were read without failure.
    if (in.fail()) return;
    std::copy(std::begin(c), std::end(c), std::begin(c_));
    sampleTime_ = QW_TimeStamp(time, static_cast<int>(ms));
    // Any nonzero stored flag restores as 1.
    valid_ = valid != 0 ? 1 : 0;
}
