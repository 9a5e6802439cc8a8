// The Pellin cabinets: the SP enclosures of the older array generation, one
// chassis with disks on SCSI buses A to E, fans, power supplies, SPs and
// (except the 7-slot model) the standby battery. The four models share one
// design, QW_PellinCabinetBase; each concrete class gives its sizes, its
// disk locations and its disk grid.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/qw_cabinet.h"
#include "model/qw_disk_device.h"
#include "model/qw_sp_models.h"
#include "model/qw_unit_devices.h"

template <class SP, size_t NDisks, size_t NFans, size_t NPower, size_t NSPs, size_t NBatteries>
class QW_PellinCabinetBase : public QW_Cabinet {
public:
    static constexpr unsigned int kDisks = NDisks;
    static constexpr unsigned int kFans = NFans;
    static constexpr unsigned int kPowerSupplies = NPower;
    static constexpr unsigned int kSPs = NSPs;
    static constexpr unsigned int kBatteries = NBatteries;

    ~QW_PellinCabinetBase() override;

    // Accessors; an index beyond the array is traced and throws QW_ERROR (reason 1).
    QW_DiskDevice* GetDisk(unsigned int i);
    QW_FanDevice* GetFan(unsigned int i);
    QW_PowerDevice* GetPowerSupply(unsigned int i);
    SP* GetPellinSP(unsigned int i);
    QW_BatteryDevice* GetBattery(unsigned int i)
        requires(NBatteries > 0);
    unsigned int GetNumberDisks() const { return kDisks; }
    unsigned int GetNumberFans() const { return kFans; }
    unsigned int GetNumberPowerSupplies() const { return kPowerSupplies; }
    unsigned int GetNumberSPs() const { return kSPs; }
    unsigned int GetNumberBatteries() const
        requires(NBatteries > 0)
    {
        return kBatteries;
    }

    // The disk grid of the model's mount and layout.
    unsigned int GetNumberOfColumns() const;
    unsigned int GetNumberOfRows() const;
    // The disk at a grid position. A position outside the grid is traced and
    // throws QW_ERROR (reason 1) rather than naming some other disk.
    QW_DiskDevice* GetDiskByLocation(unsigned int column, unsigned int row);

protected:
    using DiskList = std::vector<QW_DiskDevice*>;
    using FanList = std::vector<QW_FanDevice*>;
    using PowerList = std::vector<QW_PowerDevice*>;
    using SPList = std::vector<SP*>;
    using BatteryList = std::vector<QW_BatteryDevice*>;

    // The concrete constructors run _initializeLocations (or, for a copy,
    // _addDevicesToCabinet) in their bodies, where the model's own disk
    // locations are known.
    explicit QW_PellinCabinetBase(const char* name);
    QW_PellinCabinetBase(const char* name, int faultFlag, int rackmountFlag, std::string serialNumber,
                         int connectionState);
    // Devices assigned from the source's, then registered.
    QW_PellinCabinetBase(const QW_PellinCabinetBase& other);

    // Disk i's fixed location; false when the model leaves it unset.
    virtual bool _diskLocation(unsigned int i, int& prefix, int& suffix) const = 0;
    // The grid of the model (columns x rows) and the disk index of a
    // position inside it.
    virtual void _gridSize(unsigned int& columns, unsigned int& rows) const = 0;
    virtual unsigned int _gridIndex(unsigned int column, unsigned int row) const = 0;

    void _initializeLocations();
    void _addDevicesToCabinet();
    void _copyListsIn(const DiskList& disks, const FanList& fans, const PowerList& power, const SPList& sps,
                      const BatteryList& batteries);
    // Assignment of every device, then the cabinet part.
    void _assignDevices(const QW_PellinCabinetBase& other);
    // The merge of a polled cabinet; 1 when anything changed.
    int _update(const QW_PellinCabinetBase& other);

private:
    // Raises the reason-1 error of an accessor.
    [[noreturn]] void RaiseIndex(const char* accessor, unsigned int index, unsigned int bound) const;

    const char* name_;
    std::array<QW_DiskDevice, NDisks> disks_;
    std::array<QW_FanDevice, NFans> fans_;
    std::array<QW_PowerDevice, NPower> power_;
    std::array<SP, NSPs> sps_;
    std::array<QW_BatteryDevice, NBatteries> batteries_;
};

using QW_30PellinCabinetBase = QW_PellinCabinetBase<QW_PellinSPDevice, 30, 2, 3, 2, 1>;
using QW_20PellinCabinetBase = QW_PellinCabinetBase<QW_PellinSPDevice, 20, 2, 3, 2, 1>;
using QW_10PellinCabinetBase = QW_PellinCabinetBase<QW_PellinSPDevice, 10, 2, 2, 2, 1>;
using QW_7PellinCabinetBase = QW_PellinCabinetBase<QW_7PellinSPDevice, 7, 3, 2, 1, 0>;

class QW_30PellinCabinet : public QW_30PellinCabinetBase {
    QW_DECLARE_PERSISTENT(QW_30PellinCabinet)
public:
    QW_30PellinCabinet();
    QW_30PellinCabinet(int faultFlag, int rackmountFlag, std::string serialNumber, int connectionState,
                       const DiskList& disks, const FanList& fans, const PowerList& power, const SPList& sps,
                       const BatteryList& batteries);
    QW_30PellinCabinet(const QW_30PellinCabinet& other);
    ~QW_30PellinCabinet() override;

    QW_30PellinCabinet& operator=(const QW_30PellinCabinet& other);
    int Update30PellinCabinet(const QW_30PellinCabinet& polled);

protected:
    bool _diskLocation(unsigned int i, int& prefix, int& suffix) const override;
    void _gridSize(unsigned int& columns, unsigned int& rows) const override;
    unsigned int _gridIndex(unsigned int column, unsigned int row) const override;
};

class QW_20PellinCabinet : public QW_20PellinCabinetBase {
    QW_DECLARE_PERSISTENT(QW_20PellinCabinet)
public:
    QW_20PellinCabinet();
    QW_20PellinCabinet(int faultFlag, int rackmountFlag, std::string serialNumber, int connectionState,
                       const DiskList& disks, const FanList& fans, const PowerList& power, const SPList& sps,
                       const BatteryList& batteries);
    QW_20PellinCabinet(const QW_20PellinCabinet& other);
    ~QW_20PellinCabinet() override;

    QW_20PellinCabinet& operator=(const QW_20PellinCabinet& other);
    int Update20PellinCabinet(const QW_20PellinCabinet& polled);

protected:
    bool _diskLocation(unsigned int i, int& prefix, int& suffix) const override;
    void _gridSize(unsigned int& columns, unsigned int& rows) const override;
    unsigned int _gridIndex(unsigned int column, unsigned int row) const override;
};

class QW_10PellinCabinet : public QW_10PellinCabinetBase {
    QW_DECLARE_PERSISTENT(QW_10PellinCabinet)
public:
    // Disk layouts: 0 not set, 1 two buses of five, 2 five buses of two.
    enum : int { kLayoutNotSet = 0, kLayoutTwoBuses = 1, kLayoutFiveBuses = 2 };

    QW_10PellinCabinet();
    explicit QW_10PellinCabinet(int diskLayout);
    QW_10PellinCabinet(int faultFlag, int rackmountFlag, std::string serialNumber, int connectionState,
                       int diskLayout, const DiskList& disks, const FanList& fans, const PowerList& power,
                       const SPList& sps, const BatteryList& batteries);
    QW_10PellinCabinet(const QW_10PellinCabinet& other);
    ~QW_10PellinCabinet() override;

    // The devices and the cabinet part; the layout stays.
    QW_10PellinCabinet& operator=(const QW_10PellinCabinet& other);
    int Update10PellinCabinet(const QW_10PellinCabinet& polled);

    int GetDiskLayout() const { return layout_; }
    int IsDualBus() const { return layout_ == kLayoutFiveBuses ? 1 : 0; }

    // The cabinet part; the layout is not on the wire, a restore derives it
    // from where the third disk sits.
    void restoreGuts(platform::InStream& in) override;

protected:
    bool _diskLocation(unsigned int i, int& prefix, int& suffix) const override;
    void _gridSize(unsigned int& columns, unsigned int& rows) const override;
    unsigned int _gridIndex(unsigned int column, unsigned int row) const override;

private:
    int layout_ = kLayoutNotSet;
};

class QW_7PellinCabinet : public QW_7PellinCabinetBase {
    QW_DECLARE_PERSISTENT(QW_7PellinCabinet)
public:
    QW_7PellinCabinet();
    QW_7PellinCabinet(int faultFlag, int rackmountFlag, std::string serialNumber, int connectionState,
                      const DiskList& disks, const FanList& fans, const PowerList& power, const SPList& sps);
    QW_7PellinCabinet(const QW_7PellinCabinet& other);
    ~QW_7PellinCabinet() override;

    QW_7PellinCabinet& operator=(const QW_7PellinCabinet& other);
    int Update7PellinCabinet(const QW_7PellinCabinet& polled);

protected:
    bool _diskLocation(unsigned int i, int& prefix, int& suffix) const override;
    void _gridSize(unsigned int& columns, unsigned int& rows) const override;
    unsigned int _gridIndex(unsigned int column, unsigned int row) const override;
};
