// QW_VTrelkServerFactory: the SP server factory of the newer SP generation
// (V7 and V9 SPs in a disk-processor enclosure, with disk-array enclosures on
// fibre loops). Most settings live in the advanced system configuration page
// 0x37; the enclosures and their units are described by page 0x33, the SP
// memory by page 0x38, each disk by page 0x2F.
//
// Disk locations: enclosure ID e has prefix e + 7 (the DPE is 7), slot s has
// suffix s + 4; the CRU number is e * 10 + s, kept in 8 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "connect/qw_page2f.h"
#include "connect/qw_page33.h"
#include "connect/qw_page37.h"
#include "connect/qw_page38.h"
#include "factories/qw_sp_server_factory.h"
#include "manage/qw_disk_list_requests.h"
#include "model/qw_dae_cabinets.h"
#include "model/qw_unit_devices.h"

class QW_DownloadDiskRequest;

// The ten disk pages 0x2F of one enclosure, one per slot in slot order.
class QW_EnclosureDiskPages {
  public:
    QW_EnclosureDiskPages(int prefix, const std::vector<QW_Page2F>& pages)
        : prefix_(prefix), pages_(pages) {}
    QW_EnclosureDiskPages(const QW_EnclosureDiskPages& other) = default;
    virtual ~QW_EnclosureDiskPages() = default;
    QW_EnclosureDiskPages& operator=(const QW_EnclosureDiskPages& other);
    // Same prefix and the same page bytes position by position.
    int operator==(const QW_EnclosureDiskPages& other) const;

    int GetPrefix() const { return prefix_; }
    const std::vector<QW_Page2F>& GetPages() const { return pages_; }
    // Appends copies of the pages, in order.
    void CopyPages(std::vector<QW_Page2F>& list) const;

  private:
    int prefix_;
    std::vector<QW_Page2F> pages_;
};

class QW_VTrelkServerFactory : public QW_SPServerFactory {
  public:
    // SP model numbers of page 0x26 that choose the SP model.
    static constexpr uint32_t kModelIronwood = 1;
    static constexpr uint32_t kModelKapok = 2;

    explicit QW_VTrelkServerFactory(QW_Pipe* pipe);
    ~QW_VTrelkServerFactory() override = 0;

    void ProcessRequest(QW_ERROR& result, QW_Request* request) override;

    void _clearPageLists() override;
    void _cruToLocation(uint8_t cru, int& prefix, int& suffix) const override;
    uint8_t _partitionToCru(const QW_DiskPartition& partition) const override;
    void _buildDeviceInformation(int eventDeviceType, int enclosure, int unit, int& deviceType,
                                 int& prefix, int& suffix) const override;
    int _isLunBound(int lun) const override;
    int _getLunBindState(int lun) const override;
    static uint8_t _diskToDownloadBit(const QW_DiskDevice& disk);

    // ---- settings (page 0x37 feature writes and command pages) ----
    QW_ERROR _setFeatureParameter(int parameterId, int featureId, int on, int subId);
    QW_ERROR _changeWriteCache(const QW_WriteCache& cache) override;
    QW_ERROR _changeCacheState(const QW_CacheStateRequest& request) override;
    QW_ERROR _changeMemPartition(const QW_MemoryPartitionRequest& request) override;
    QW_ERROR _updateStatLogging(const QW_StatsLogRequest& request) override;
    QW_ERROR _changeTime(platform::Time time, int batteryTestTime) override;
    QW_ERROR _bindLun(const QW_LUN& lun) override;
    virtual QW_ERROR _flashDisks(const QW_DiskList& disks, int on);
    virtual QW_ERROR _changeLoop(int md, int mfb, int invertedPle, int lfe, int dm);
    virtual QW_ERROR _formatDisk(int prefix, int suffix);
    virtual QW_ERROR _setAutoFormat(int on);
    QW_ERROR _setRAIDOptimization(int type);
    // Firmware to the disks the request lists, marked in a 256-bit disk map.
    QW_ERROR DownloadToSpecificDisks(const QW_DownloadDiskRequest& request);

    // ---- reading the pages of a poll ----
    QW_ERROR _getNeededPages();
    QW_ERROR _getMissingDAEPages();

    // ---- building enclosures and their devices ----
    virtual void _createDiskList(uint8_t enclosure, int prefix, std::vector<QW_DiskDevice>& disks);
    void _createDiskListFromMissingDAE(uint8_t enclosure, int prefix,
                                       std::vector<QW_DiskDevice>& disks);
    virtual std::vector<QW_FanDevice> _createFanList(uint8_t enclosure, int prefix);
    virtual std::vector<QW_PowerDevice> _createPowerSupplyList(uint8_t enclosure, int prefix);
    virtual std::vector<QW_BatteryDevice> _createBatteryList(uint8_t enclosure, int prefix);
    virtual int _getLCCState(uint8_t enclosure, uint8_t lcc);
    virtual std::vector<QW_LCCDevice> _createLCCList(uint8_t enclosure, int prefix);
    virtual std::unique_ptr<QW_DAECabinet> _buildDAECabinet(uint8_t enclosure, int prefix);
    std::unique_ptr<QW_DAECabinet> _buildMissingDAECabinet(size_t index);

    // What the current poll holds (null between polls).
    const QW_Page33* GetEnclosurePage() const { return enclosurePage_.get(); }
    const QW_Page37* GetSystemPage() const { return systemPage_.get(); }
    const QW_Page38* GetMemoryPage() const { return memoryPage_.get(); }
    const std::vector<QW_EnclosureDiskPages>& GetEnclosureDiskPages() const {
        return enclosureDiskPages_;
    }
    const std::vector<QW_EnclosureDiskPages>& GetMissingEnclosureDiskPages() const {
        return missingDiskPages_;
    }
    int GetSPModelFlag() const { return spModelFlag_; }

  protected:
    // The enclosures of page 0x33 the table holds.
    uint8_t _enclosureCount() const;
    // Selects and senses the ten disk pages of CRU numbers base to base + 9.
    QW_ERROR _readDiskPages(QW_Page2F& page, int base, std::vector<QW_Page2F>& pages);
    // Ten disks of an enclosure from its pages; missing pages give empty
    // disks in state emptyState.
    void _disksFromPages(const std::vector<QW_Page2F>& pages, int prefix, int emptyState,
                         bool trace, std::vector<QW_DiskDevice>& disks);

    std::unique_ptr<QW_Page33> enclosurePage_;
    std::unique_ptr<QW_Page37> systemPage_;
    std::unique_ptr<QW_Page38> memoryPage_;
    std::vector<QW_EnclosureDiskPages> enclosureDiskPages_;
    std::vector<QW_EnclosureDiskPages> missingDiskPages_;
    int spModelFlag_ = 0;
};
