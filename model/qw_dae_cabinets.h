// The enclosures of the fibre-loop array generation. QW_DAECabinet is one
// disk-array enclosure: ten disks, a fan, two batteries, two power supplies
// and two link control cards. QW_DPECabinet, the disk-processor enclosure,
// adds the two SPs (V9 or V7, learned from the array) and a second fan.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/qw_cabinet.h"
#include "model/qw_disk_device.h"
#include "model/qw_sp_models.h"
#include "model/qw_unit_devices.h"

class QW_DAECabinet : public QW_Cabinet {
    QW_DECLARE_PERSISTENT(QW_DAECabinet)
public:
    using DiskList = std::vector<QW_DiskDevice*>;
    using FanList = std::vector<QW_FanDevice*>;
    using PowerList = std::vector<QW_PowerDevice*>;
    using LCCList = std::vector<QW_LCCDevice*>;
    using BatteryList = std::vector<QW_BatteryDevice*>;

    QW_DAECabinet();
    explicit QW_DAECabinet(int prefix);
    QW_DAECabinet(int prefix, int faultFlag, int rackmountFlag, std::string serialNumber, int connectionState,
                  const DiskList& disks, const FanList& fans, const PowerList& power, const LCCList& lccs,
                  const BatteryList& batteries);
    QW_DAECabinet(const QW_DAECabinet& other);
    ~QW_DAECabinet() override;

    // Every device by its copy assignment, then the cabinet part.
    QW_DAECabinet& operator=(const QW_DAECabinet& other);
    // The merge of a polled enclosure; 1 when anything changed.
    int UpdateDAECabinet(const QW_DAECabinet& polled);
    // An enclosure a LUN uses that the reporting SP's loop does not see:
    // its factory builds it with connection state Missing and both LCCs
    // Removed, a state page 0x33 never gives an LCC.
    bool IsBuiltAsMissing() const;

    // Accessors; an index beyond the bound is traced and throws QW_ERROR (reason 1).
    QW_DiskDevice* GetDisk(unsigned int i);
    virtual QW_FanDevice* GetFan(unsigned int i);
    QW_BatteryDevice* GetBattery(unsigned int i);
    QW_PowerDevice* GetPower(unsigned int i);
    QW_LCCDevice* GetLCC(unsigned int i);
    unsigned int GetNumberDisks() const { return kDisks; }
    virtual unsigned int GetNumberFans() const { return kFans; }
    unsigned int GetNumberBatteries() const { return kBatteries; }
    unsigned int GetNumberPowerSupplies() const { return kPowerSupplies; }
    unsigned int GetNumberLCCs() const { return kLCCs; }

    static constexpr unsigned int kDisks = 10;
    static constexpr unsigned int kFans = 1;
    static constexpr unsigned int kBatteries = 2;
    static constexpr unsigned int kPowerSupplies = 2;
    static constexpr unsigned int kLCCs = 2;

protected:
    // Empties the device list and registers the devices again.
    virtual void _resetDevices();
    void _initializeLocations(int prefix);
    void _addDevicesToCabinet();

private:
    std::array<QW_DiskDevice, kDisks> disks_;
    std::array<QW_FanDevice, kFans> fan_;
    std::array<QW_BatteryDevice, kBatteries> batteries_;
    std::array<QW_PowerDevice, kPowerSupplies> power_;
    std::array<QW_LCCDevice, kLCCs> lccs_;
    int _informedBaseClass = 0;
};

class QW_DPECabinet : public QW_DAECabinet {
    QW_DECLARE_PERSISTENT(QW_DPECabinet)
public:
    // SP types: the SPs are V9 models, V7 models, or not yet learned.
    enum : int { kSPTypeV9 = 0, kSPTypeV7 = 1, kSPTypeUnknown = 2 };
    using SPList = std::vector<QW_SPDevice*>;

    // SP type not yet learned.
    QW_DPECabinet();
    explicit QW_DPECabinet(int prefix);
    // With prefix 0 this is the cabinet "from an SP type".
    QW_DPECabinet(int prefix, int spType);
    // The list of fans may hold both fans: those with suffix 1 go to the DAE
    // part, the first with suffix 2 is the DPE fan. The SP type comes from
    // the first SP of the list.
    QW_DPECabinet(int prefix, int faultFlag, int rackmountFlag, std::string serialNumber, int connectionState,
                  const DiskList& disks, const FanList& fans, const PowerList& power, const LCCList& lccs,
                  const BatteryList& batteries, const SPList& sps);
    QW_DPECabinet(const QW_DPECabinet& other);
    ~QW_DPECabinet() override;

    // Copies everything; a differing SP type is taken only while this
    // cabinet has not learned its own (re-seating its SPs).
    QW_DPECabinet& operator=(const QW_DPECabinet& other);
    // The merge of a polled enclosure; 1 when anything changed. A polled
    // cabinet whose SPs are of the other model is not merged into the SPs.
    int UpdateDPECabinet(const QW_DPECabinet& polled);

    int GetSPType() const { return spType_; }
    static int _spTypeConvert(unsigned int value);
    static FanList _createDAEFanList(const FanList& fans);

    // Faulted as a cabinet, or when the two SPs see different enclosures on
    // their loops.
    int IsFaulted() const override;
    std::vector<std::string> GetFaultStrings() const override;

    unsigned int GetNumberSPs() const { return 2; }
    unsigned int GetNumberFans() const override { return 2; }
    // The SP of the current type at that index (0 or 1).
    QW_SPDPEDevice* GetSPDPEDevice(unsigned int i);
    const QW_SPDPEDevice* GetSPDPEDevice(unsigned int i) const;
    // 0 the DAE part's fan, 1 the DPE fan.
    QW_FanDevice* GetFan(unsigned int i) override;

    // The SP type, then the cabinet part. Restoring applies the SP type rule
    // before any device is read.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

protected:
    void _resetDevices() override;
    void _initializeLocations(int prefix);
    void _addDevicesToCabinet();

private:
    // Takes the other type while this one is unknown (re-seating the
    // devices, true); otherwise keeps it and traces a difference.
    bool _applySPTypeRule(int otherType, const char* trace);
    // False when both SPs hold valid loop state and see different enclosures.
    bool _cablingAgrees() const;
    bool _usesV7() const { return spType_ == kSPTypeV7; }

    int spType_ = kSPTypeUnknown;
    std::array<QW_V9SPDevice, 2> v9_;
    std::array<QW_V7SPDevice, 2> v7_;
    QW_FanDevice dpeFan_;
    int _informedBaseClass = 0;
};
