// The two disk parts that also travel on their own in poll replies: the
// disk's product data and disk state, and its performance counters.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/qw_object.h"
#include "foundation/qw_time_stamp.h"

class QW_DiskState : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_DiskState)
public:
    // Disk states (QW_RAIDXX_GLOBALS::DiskStateString gives their texts).
    enum : int {
        kEmpty = 0,
        kRemoved = 1,
        kFaulted = 2,
        kPoweringUp = 3,
        kUnbound = 4,
        kReady = 5,
        kRebuilding = 6,
        kEnabled = 7,
        kBinding = 8,
        kFormatting = 9,
        kHotSpareReady = 10,
        kEqualizing = 11,
        kUnsupported = 12,
        kUnformatted = 13,
        kInvalid = 14,
        kCount = 15,
    };

    QW_DiskState() = default;
    // Note the order: capacity before the disk state.
    QW_DiskState(int prefix, int suffix, const std::string& serialNumber, const std::string& vendorId,
                 const std::string& product, const std::string& productRevision, unsigned int capacity,
                 int diskState, unsigned int bindSignature, int needsFormat, int stateValid,
                 unsigned char bindTimeScsiBus, unsigned char bindTimeScsiId);
    QW_DiskState(const QW_DiskState& other) = default;
    ~QW_DiskState() override = default;

    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }
    const std::string& GetSerialNumber() const { return serialNumber_; }
    const std::string& GetVendorId() const { return vendorId_; }
    const std::string& GetProduct() const { return product_; }
    const std::string& GetProductRevision() const { return productRevision_; }
    int GetDiskState() const { return diskState_; }
    unsigned int GetCapacity() const { return capacity_; }
    unsigned int GetBindSignature() const { return bindSignature_; }
    int NeedsFormat() const { return needsFormat_; }
    int IsStateValid() const { return stateValid_; }
    unsigned char GetBindTimeSCSIBus() const { return bindTimeScsiBus_; }
    unsigned char GetBindTimeSCSIId() const { return bindTimeScsiId_; }

    void InitializeLocation(int prefix, int suffix);
    // Used by the disk when a removed, unbound disk turns Empty.
    void _setDiskState(int state) { diskState_ = state; }

    // 1 when any of the thirteen fields differs (even when the merge rule
    // then keeps the old disk state).
    int operator=(const QW_DiskState& other);
    // Copies everything; the disk state and its valid flag follow the
    // merge rule that ignores transient states from reports not marked valid.
    void _assign(const QW_DiskState& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int prefix_ = 0;
    int suffix_ = 0;
    std::string serialNumber_;
    std::string vendorId_;
    std::string product_;
    std::string productRevision_;
    int diskState_ = kInvalid;
    unsigned int capacity_ = 0;
    unsigned int bindSignature_ = 0;
    int needsFormat_ = 0;
    int stateValid_ = 0;
    unsigned char bindTimeScsiBus_ = 0;
    unsigned char bindTimeScsiId_ = 0;
};

class QW_DiskPerformance : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_DiskPerformance)
public:
    // Counter positions, in stream order.
    enum Counter : int {
        kWriteRequests,
        kReadRequests,
        kBlocksRead,
        kBlocksWritten,
        kRemappedSectors,
        kWriteRetries,
        kReadRetries,
        kHardReadErrors,
        kHardWriteErrors,
        kSoftReadErrors,
        kSoftWriteErrors,
        kAverageServiceTime,
        kAverageAddressDifference,
        kMaxQueueSize,
        kAverageQueueSize,
        kHighSumBlocksSeeked,
        kLowSumBlocksSeeked,
        kQueueLength,
        kArrivalsWithNonZeroQueue,
        kIdleTicks,
        kBusyTicks,
        kCounterCount
    };

    // Location 0, counters 0, sample time 1 with 0 ms, not valid.
    QW_DiskPerformance();
    QW_DiskPerformance(int prefix, int suffix);
    // Measured counters, in Counter order: valid.
    QW_DiskPerformance(int prefix, int suffix, unsigned int writeRequests, unsigned int readRequests,
                       unsigned int blocksRead, unsigned int blocksWritten, unsigned int remappedSectors,
                       unsigned int writeRetries, unsigned int readRetries, unsigned int hardReadErrors,
                       unsigned int hardWriteErrors, unsigned int softReadErrors, unsigned int softWriteErrors,
                       unsigned int averageServiceTime, unsigned int averageAddressDifference,
                       unsigned int maxQueueSize, unsigned int averageQueueSize, unsigned int highSumBlocksSeeked,
                       unsigned int lowSumBlocksSeeked, unsigned int queueLength,
                       unsigned int arrivalsWithNonZeroQueue, unsigned int idleTicks, unsigned int busyTicks,
                       const QW_TimeStamp& sampleTime);
    QW_DiskPerformance(const QW_DiskPerformance& other) = default;
    ~QW_DiskPerformance() override = default;

    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }
    unsigned int GetCounter(Counter c) const { return counters_[c]; }
    const QW_TimeStamp& GetSampleTime() const { return sampleTime_; }
    int IsValid() const { return valid_; }

    void InitializeLocation(int prefix, int suffix);

    // An unmeasured report never overwrites a located part; the sample time
    // and the valid flag take no part in the comparison.
    int operator=(const QW_DiskPerformance& other);
    void _assign(const QW_DiskPerformance& other);

    // No QW_Object part on the wire: the time of change stays local.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int prefix_ = 0;
    int suffix_ = 0;
    unsigned int counters_[kCounterCount] = {};
    QW_TimeStamp sampleTime_;
    int valid_ = 0;
};
