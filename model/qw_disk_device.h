// A disk of the array: a device (type 0) with three parts that the agent
// also sends on their own: performance counters, media (the disk's
// partitions) and disk state. The device state follows the disk state.
#pragma once

#include <string>

#include "model/qw_device.h"
#include "model/qw_disk_parts.h"
#include "model/qw_media.h"

class QW_ERROR;
class QW_ObjectObserver;

class QW_DiskDevice : public QW_Device {
    QW_DECLARE_PERSISTENT(QW_DiskDevice)
public:
    QW_DiskDevice();
    // Copies of the parts; the device state comes from the disk state. A
    // part at another location is traced; the given location is kept.
    QW_DiskDevice(int prefix, int suffix, const QW_DiskPerformance& performance, const QW_Media& media,
                  const QW_DiskState& state);
    QW_DiskDevice(const QW_DiskDevice& other);
    ~QW_DiskDevice() override;

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;
    int IsTransitioning() const override;
    int GetDeviceType() const override { return kTypeDisk; }
    std::string GetDeviceName() const override;
    // The disk state's text, not the device state's.
    std::string GetStateAsString() const override;
    void InitializeLocation(int prefix, int suffix) override;
    // Only a disk without partitions: disk state Empty, device state Empty.
    int ClearRemoved() override;

    // Performance counters.
    unsigned int GetWriteRequests() const { return Counter(QW_DiskPerformance::kWriteRequests); }
    unsigned int GetReadRequests() const { return Counter(QW_DiskPerformance::kReadRequests); }
    unsigned int GetBlocksRead() const { return Counter(QW_DiskPerformance::kBlocksRead); }
    unsigned int GetBlocksWritten() const { return Counter(QW_DiskPerformance::kBlocksWritten); }
    unsigned int GetRemappedSectors() const { return Counter(QW_DiskPerformance::kRemappedSectors); }
    unsigned int GetWriteRetries() const { return Counter(QW_DiskPerformance::kWriteRetries); }
    unsigned int GetReadRetries() const { return Counter(QW_DiskPerformance::kReadRetries); }
    unsigned int GetHardReadErrors() const { return Counter(QW_DiskPerformance::kHardReadErrors); }
    unsigned int GetHardWriteErrors() const { return Counter(QW_DiskPerformance::kHardWriteErrors); }
    unsigned int GetSoftReadErrors() const { return Counter(QW_DiskPerformance::kSoftReadErrors); }
    unsigned int GetSoftWriteErrors() const { return Counter(QW_DiskPerformance::kSoftWriteErrors); }
    unsigned int GetAverageServiceTime() const { return Counter(QW_DiskPerformance::kAverageServiceTime); }
    unsigned int GetAverageAddressDifference() const {
        return Counter(QW_DiskPerformance::kAverageAddressDifference);
    }
    unsigned int GetMaxQueueSize() const { return Counter(QW_DiskPerformance::kMaxQueueSize); }
    unsigned int GetAverageQueueSize() const { return Counter(QW_DiskPerformance::kAverageQueueSize); }
    unsigned int GetHighSumBlocksSeeked() const { return Counter(QW_DiskPerformance::kHighSumBlocksSeeked); }
    unsigned int GetLowSumBlocksSeeked() const { return Counter(QW_DiskPerformance::kLowSumBlocksSeeked); }
    unsigned int GetQueueLength() const { return Counter(QW_DiskPerformance::kQueueLength); }
    unsigned int GetArrivalsWithNonZeroQueue() const {
        return Counter(QW_DiskPerformance::kArrivalsWithNonZeroQueue);
    }
    unsigned int GetIdleTicks() const { return Counter(QW_DiskPerformance::kIdleTicks); }
    unsigned int GetBusyTicks() const { return Counter(QW_DiskPerformance::kBusyTicks); }
    // The performance part's sample time (QW_Object::GetTimeStamp is the time of change).
    QW_TimeStamp GetTimeStamp() const { return performance_.GetSampleTime(); }

    // Disk state.
    unsigned int GetCapacity() const { return state_.GetCapacity(); }
    int GetDiskState() const { return state_.GetDiskState(); }
    unsigned int GetBindSignature() const { return state_.GetBindSignature(); }
    int NeedsFormat() const { return state_.NeedsFormat(); }
    unsigned char GetBindTimeSCSIBus() const { return state_.GetBindTimeSCSIBus(); }
    unsigned char GetBindTimeSCSIId() const { return state_.GetBindTimeSCSIId(); }
    std::string GetManufacturer() const { return state_.GetVendorId(); }
    std::string GetModelNumber() const { return state_.GetProduct(); }
    std::string GetFirmwareRevision() const { return state_.GetProductRevision(); }
    std::string GetSerialNumber() const { return state_.GetSerialNumber(); }

    // Media.
    int GetNumberOfPartitions() const { return media_.GetNumberOfPartitions(); }
    // Traces and throws QW_ERROR (reason 1) for an index out of range.
    QW_DiskPartition& GetPartition(unsigned int index) const;
    int HasPartitions() const { return media_.GetNumberOfPartitions() > 0 ? 1 : 0; }
    unsigned long long GetTotalPartitionSize() const { return media_.GetTotalPartitionSize(); }

    // The parts themselves (the subsystem merge and the tests read them).
    const QW_DiskPerformance& GetPerformance() const { return performance_; }
    const QW_Media& GetMedia() const { return media_; }
    const QW_DiskState& GetStatePart() const { return state_; }

    void RegisterPerformanceObserver(QW_ObjectObserver* o) { performance_.RegisterObserver(o); }
    void DeregisterPerformanceObserver(QW_ObjectObserver* o) { performance_.DeregisterObserver(o); }
    void RegisterMediaObserver(QW_ObjectObserver* o) { media_.RegisterObserver(o); }
    void DeregisterMediaObserver(QW_ObjectObserver* o) { media_.DeregisterObserver(o); }
    void RegisterStateObserver(QW_ObjectObserver* o) { state_.RegisterObserver(o); }
    void DeregisterStateObserver(QW_ObjectObserver* o) { state_.DeregisterObserver(o); }

    // The merge of a polled disk: parts first, then the device part.
    int operator=(const QW_DiskDevice& other);
    // Merges of polled parts: 1 when the disk changed.
    int UpdateDiskDevice(const QW_DiskState& state);
    int UpdateDiskDevice(const QW_DiskPerformance& performance);
    int UpdateDiskDevice(const QW_Media& media);
    // Copy worker used when cabinets copy their disks.
    void _assign(const QW_DiskDevice& other);

    // 0-based bus or enclosure number, and disk number; odd values are traced.
    int GetPrefixAsInteger() const;
    int GetSuffixAsInteger() const;

    // 1 for a disk that holds the array's vault or database.
    int IsVaultOrDatabaseDisk() const;

    // Asks the array to format the disk (reason 17 when the disk is not
    // placed in a cabinet of a subsystem). The disk changes at the next poll.
    QW_ERROR Format();

    // 1 when the disk is a hot spare standing in for a disk of another LUN:
    // the serving LUN number and the replaced disk's location come out.
    int GetReplacedDisk(int& servingLunNumber, int& replacedPrefix, int& replacedSuffix) const;
    int IsReplacingDisk() const;

    // Values below 15 kept; otherwise traced and 14 (invalid).
    static int DiskStateConvert(unsigned int value);
    static int DiskStateToDeviceState(int diskState);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    unsigned int Counter(QW_DiskPerformance::Counter c) const { return performance_.GetCounter(c); }

    QW_DiskPerformance performance_;
    QW_Media media_;
    QW_DiskState state_;
};
