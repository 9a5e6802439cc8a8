// The two parts of an SP that a poll refreshes: its state (identity,
// firmware revisions, clock) and its performance counters with the list of
// its front ends. A part built for the peer SP holds only what is known of
// it (valid flag 0); merging it keeps the known values.
#pragma once

#include <vector>

#include "foundation/qw_object.h"
#include "foundation/qw_time_stamp.h"

class QW_SPState : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_SPState)
public:
    // SP time 1, everything else 0, not valid.
    QW_SPState();
    // Everything known: valid.
    QW_SPState(int prefix, int suffix, int deviceState, int modelNumber, int signature, int peerSignature,
               int statisticsLogging, int microcodeMajor, int microcodeMinor, int microcodePass, int promMajor,
               int promMinor, int promPass, const platform::Time& spTime);
    // Only what is known of the peer: model, logging and revisions 0, not valid.
    QW_SPState(int prefix, int suffix, int deviceState, int signature, int peerSignature,
               const platform::Time& spTime);
    QW_SPState(const QW_SPState& other) = default;
    ~QW_SPState() override = default;

    int GetPrefix() const { return v_[kPrefix]; }
    int GetSuffix() const { return v_[kSuffix]; }
    int GetDeviceState() const { return v_[kDeviceState]; }
    int GetModelNumber() const { return v_[kModel]; }
    int GetSignature() const { return v_[kSignature]; }
    int GetPeerSignature() const { return v_[kPeerSignature]; }
    int IsStatisticsLoggingEnabled() const { return v_[kStatsLogging]; }
    int GetMCodeMajorRevision() const { return v_[kMicroMajor]; }
    int GetMCodeMinorRevision() const { return v_[kMicroMinor]; }
    int GetMCodePassRevision() const { return v_[kMicroPass]; }
    int GetPROMMajorRevision() const { return v_[kPromMajor]; }
    int GetPROMMinorRevision() const { return v_[kPromMinor]; }
    int GetPROMPassRevision() const { return v_[kPromPass]; }
    platform::Time GetSPTime() const { return spTime_; }
    int IsValid() const { return valid_; }

    void InitializeLocation(int prefix, int suffix);

    // From a valid report every field is compared and taken; from an
    // invalid one only the location, device state, signatures and SP time,
    // and the SP time only while this state is not valid either.
    int operator=(const QW_SPState& other);
    void _assign(const QW_SPState& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    void _take(const QW_SPState& other, bool time);

    enum Field : int {
        kPrefix,
        kSuffix,
        kDeviceState,
        kModel,
        kSignature,
        kPeerSignature,
        kStatsLogging,
        kMicroMajor,
        kMicroMinor,
        kMicroPass,
        kPromMajor,
        kPromMinor,
        kPromPass,
        kFieldCount
    };
    int v_[kFieldCount] = {};
    platform::Time spTime_{1};
    int valid_ = 0;
};

class QW_SPPerformance : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_SPPerformance)
public:
    // The 22 counters, in stream order.
    enum Counter : int {
        kReadRequests,
        kWriteRequests,
        kBlocksRead,
        kBlocksWritten,
        kBusCount,
        kIdleTicks,
        kBusyTicks,
        kSumQueueLengths,
        kArrivalsNonZeroQueue,
        kMaxOutstanding,
        kAverageOutstanding,
        kHardErrors,
        kBus1Idle,
        kBus1Busy,
        kBus2Idle,
        kBus2Busy,
        kBus3Idle,
        kBus3Busy,
        kBus4Idle,
        kBus4Busy,
        kBus5Idle,
        kBus5Busy,
        kCounterCount
    };

    // One front end with ID and ticks 0, counters 0, sample time 1, not valid.
    QW_SPPerformance();
    // As the default, with the location and the bus count (1, 2 or 5; any
    // other count is traced and taken as 5).
    QW_SPPerformance(int prefix, int suffix, int busCount);
    // A measured report with one front end: valid.
    QW_SPPerformance(const QW_TimeStamp& sampleTime, int prefix, int suffix, int frontEndId, int frontEndIdleTicks,
                     int frontEndBusyTicks, int busCount, int idleTicks, int busyTicks, int readRequests,
                     int writeRequests, int blocksRead, int blocksWritten, int sumQueueLengths,
                     int arrivalsNonZeroQueue, int maxOutstanding, int averageOutstanding, int hardErrors,
                     int bus1Idle, int bus1Busy, int bus2Idle, int bus2Busy, int bus3Idle, int bus3Busy,
                     int bus4Idle, int bus4Busy, int bus5Idle, int bus5Busy);
    QW_SPPerformance(const QW_SPPerformance& other) = default;
    ~QW_SPPerformance() override = default;

    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }
    unsigned int GetCounter(Counter c) const { return c_[c]; }
    int GetNumberOfFrontEnds() const { return static_cast<int>(frontEndIds_.size()); }
    const std::vector<int>& GetFrontEndIDs() const { return frontEndIds_; }
    const std::vector<int>& GetFrontEndIdleTicks() const { return frontEndIdle_; }
    const std::vector<int>& GetFrontEndBusyTicks() const { return frontEndBusy_; }
    const QW_TimeStamp& GetSampleTime() const { return sampleTime_; }
    int IsValid() const { return valid_; }

    void InitializeLocation(int prefix, int suffix);

    // Only a valid report counts; the sum of queue lengths, the sample time
    // and the valid flag take no part in the comparison.
    int operator=(const QW_SPPerformance& other);
    void _assign(const QW_SPPerformance& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    std::vector<int> frontEndIds_{0};
    std::vector<int> frontEndIdle_{0};
    std::vector<int> frontEndBusy_{0};
    int prefix_ = 0;
    int suffix_ = 0;
    unsigned int c_[kCounterCount] = {};
    QW_TimeStamp sampleTime_;
    int valid_ = 0;
};
