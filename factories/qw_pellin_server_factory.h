// QW_PellinServerFactory: the SP server factory of the Pellin enclosures
// (10-, 20- and 30-slot arrays), whose SPs answer the older page set: page
// 0x2A holds the cache, memory, clock and LUN bind settings, page 0x29 lists
// the units, page 0x2F describes one disk at a time. The concrete factories
// add the poll and the cabinet.
//
// Disk locations: CRU n lies at prefix n mod 6 + 1, suffix n div 6 + 4.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "connect/qw_page2a.h"
#include "connect/qw_page2f.h"
#include "factories/qw_sp_server_factory.h"
#include "manage/qw_device_filter.h"
#include "model/qw_pellin_cabinets.h"
#include "model/qw_sp_models.h"
#include "model/qw_unit_devices.h"

class QW_PellinServerFactory : public QW_SPServerFactory {
  public:
    explicit QW_PellinServerFactory(QW_Pipe* pipe) : QW_SPServerFactory(pipe) {}
    ~QW_PellinServerFactory() override = default;

    void _clearPageLists() override;
    void _cruToLocation(uint8_t cru, int& prefix, int& suffix) const override;
    uint8_t _partitionToCru(const QW_DiskPartition& partition) const override;
    virtual uint8_t _locationToCru(int prefix, int suffix) const;
    void _buildDeviceInformation(int eventDeviceType, int byte0, int byte1, int& deviceType,
                                 int& prefix, int& suffix) const override;
    int _isLunBound(int lun) const override;
    int _getLunBindState(int lun) const override;
    QW_ERROR _changeWriteCache(const QW_WriteCache& cache) override;
    QW_ERROR _changeCacheState(const QW_CacheStateRequest& request) override;
    QW_ERROR _changeMemPartition(const QW_MemoryPartitionRequest& request) override;
    QW_ERROR _updateStatLogging(const QW_StatsLogRequest& request) override;
    QW_ERROR _changeTime(platform::Time time, int batteryTestTime) override;
    QW_ERROR _bindLun(const QW_LUN& lun) override;

    // Reads every page a poll needs, the disk pages at the given locations.
    QW_ERROR _getNeededPages(const std::vector<QW_DeviceFilter>& locations);

    // ---- the cabinet's devices ----
    std::vector<QW_PellinSPDevice> _createSPList();
    QW_PellinSPDevice _buildPellinSP();
    QW_PellinSPDevice _buildPellinPeerSP();
    std::vector<QW_DiskDevice> _createPellinDiskList();
    std::vector<QW_FanDevice> _createPellinFanList(const std::vector<int>& suffixes);
    std::vector<QW_PowerDevice> _createPowerSupplyList(const std::vector<int>& suffixes);
    std::vector<QW_BatteryDevice> _createBatteryList(const std::vector<int>& suffixes);

    const QW_Page2A& GetSystemPage() const { return page2A_; }

  protected:
    // A poll's common end: tags a failure with the SP's name (SP suffix 1 or 2).
    void _tagWithSPName(QW_ERROR& result) const;
    // A successful poll's answer: the subsystem of the cabinet, this
    // factory's host connection and the LUNs, handed to the list.
    template <class Subsystem, class Cabinet>
    void _returnSubsystem(const QW_PollRequest& request, const Cabinet& cabinet,
                          QW_ObjectList& returned) {
        std::vector<QW_LUN> built = _createLunList();
        std::list<QW_LUN> luns(built.begin(), built.end());
        returned.push_back(
            QW_CreateOrExit<Subsystem>(_makeHostConnection(request), cabinet, luns).release());
    }

    QW_Page29 page29_;
    QW_Page2A page2A_;
    std::vector<QW_Page2F> diskPages_;
};

// The three concrete factories differ in their disk locations, their
// cabinet and subsystem classes and their unit counts.
class QW_30PellinServerFactory : public QW_PellinServerFactory {
  public:
    explicit QW_30PellinServerFactory(QW_Pipe* pipe);
    std::unique_ptr<QW_30PellinCabinet> _build30SlotCabinet();

  protected:
    QW_ERROR _poll(QW_PollRequest* request, QW_ObjectList& returned) override;

  private:
    std::vector<QW_DeviceFilter> locations_;
};

class QW_20PellinServerFactory : public QW_PellinServerFactory {
  public:
    explicit QW_20PellinServerFactory(QW_Pipe* pipe);
    std::unique_ptr<QW_20PellinCabinet> _build20SlotCabinet();

  protected:
    QW_ERROR _poll(QW_PollRequest* request, QW_ObjectList& returned) override;

  private:
    std::vector<QW_DeviceFilter> locations_;
};

class QW_10PellinServerFactory : public QW_PellinServerFactory {
  public:
    explicit QW_10PellinServerFactory(QW_Pipe* pipe);
    std::unique_ptr<QW_10PellinCabinet> _build10SlotCabinet();

  protected:
    QW_ERROR _poll(QW_PollRequest* request, QW_ObjectList& returned) override;

  private:
    std::vector<QW_DeviceFilter> dualBusLocations_;
    std::vector<QW_DeviceFilter> standardLocations_;
};
