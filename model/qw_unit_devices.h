// The smaller units of a cabinet: fans and power supplies (the device part
// only), the battery (standby power supply) with its weekly test time, and
// the link control card (LCC) of a fibre enclosure.
#pragma once

#include <string>
#include <vector>

#include "model/qw_device.h"

class QW_ERROR;

class QW_FanDevice : public QW_Device {
    QW_DECLARE_PERSISTENT(QW_FanDevice)
public:
    QW_FanDevice() : QW_Device(kTypeFan, 0, 0, kStateInvalid) {}
    QW_FanDevice(int prefix, int suffix, int state) : QW_Device(kTypeFan, prefix, suffix, state) {}
    QW_FanDevice(const QW_FanDevice& other) = default;
    ~QW_FanDevice() override = default;

    int GetDeviceType() const override { return kTypeFan; }
    std::string GetDeviceName() const override;

    int operator=(const QW_FanDevice& other) { return QW_Device::operator=(other); }
    void _assign(const QW_FanDevice& other) { QW_Device::_assign(other); }
};

class QW_PowerDevice : public QW_Device {
    QW_DECLARE_PERSISTENT(QW_PowerDevice)
public:
    QW_PowerDevice() : QW_Device(kTypePower, 0, 0, kStateInvalid) {}
    QW_PowerDevice(int prefix, int suffix, int state) : QW_Device(kTypePower, prefix, suffix, state) {}
    QW_PowerDevice(const QW_PowerDevice& other) = default;
    ~QW_PowerDevice() override = default;

    int GetDeviceType() const override { return kTypePower; }
    std::string GetDeviceName() const override;

    int operator=(const QW_PowerDevice& other) { return QW_Device::operator=(other); }
    void _assign(const QW_PowerDevice& other) { QW_Device::_assign(other); }
};

class QW_BatteryDevice : public QW_Device {
    QW_DECLARE_PERSISTENT(QW_BatteryDevice)
public:
    QW_BatteryDevice() : QW_Device(kTypeBattery, 0, 0, kStateInvalid) {}
    // Test day 1 Sunday .. 7 Saturday (0 unset), hour 0..23, minute 0..59.
    QW_BatteryDevice(int prefix, int suffix, int state, int testDay, int testHour, int testMinute)
        : QW_Device(kTypeBattery, prefix, suffix, state),
          testDay_(testDay),
          testHour_(testHour),
          testMinute_(testMinute) {}
    QW_BatteryDevice(const QW_BatteryDevice& other) = default;
    ~QW_BatteryDevice() override = default;

    int GetDeviceType() const override { return kTypeBattery; }
    std::string GetDeviceName() const override;

    int GetTestDay() const { return testDay_; }
    int GetTestHour() const { return testHour_; }
    int GetTestMinute() const { return testMinute_; }

    // Asks the array to run the weekly battery test at the given day (1
    // Sunday .. 7 Saturday), hour and minute, local time. A day, hour or
    // minute out of range is refused (reason 1) and nothing is sent; a
    // battery not placed in a subsystem gives reason 17. The battery's own
    // test time changes at the next poll.
    QW_ERROR SetTestTime(int day, int hour, int minute);

    // A different test time: _assign and 1; otherwise the device-part merge.
    int operator=(const QW_BatteryDevice& other);
    // The test time is in place before the observers are told.
    void _assign(const QW_BatteryDevice& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int testDay_ = 0;
    int testHour_ = 0;
    int testMinute_ = 0;
};

class QW_LCCDevice : public QW_Device {
    QW_DECLARE_PERSISTENT(QW_LCCDevice)
public:
    QW_LCCDevice() : QW_Device(kTypeLCC, 0, 0, kStateInvalid) {}
    QW_LCCDevice(int prefix, int suffix, int state, int epo, int snt, int emb, int pmc,
                 const std::string& serialNumber, unsigned char microcodeRevision,
                 std::vector<int> portBypassValues);
    QW_LCCDevice(const QW_LCCDevice& other) = default;
    ~QW_LCCDevice() override = default;

    int GetDeviceType() const override { return kTypeLCC; }
    std::string GetDeviceName() const override;

    int IsEPO() const { return epo_; }
    int IsSNT() const { return snt_; }
    int IsEMB() const { return emb_; }
    int IsPMC() const { return pmc_; }
    const std::string& GetSerialNumber() const { return serialNumber_; }
    unsigned char GetMicrocodeRevision() const { return microcodeRevision_; }
    unsigned int GetNumberOfPortBypassValues() const { return static_cast<unsigned int>(portBypass_.size()); }
    // Value i; past the end: traced, and the last value (0 for an empty list).
    int GetPortBypassStatusValue(unsigned int index) const;

    int operator=(const QW_LCCDevice& other);
    void _assign(const QW_LCCDevice& other);

    // 0 and 1 kept; anything else traced and 0.
    static int _booleanConvert(unsigned int value);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int epo_ = 0;
    int snt_ = 0;
    int emb_ = 0;
    int pmc_ = 0;
    std::string serialNumber_;
    unsigned char microcodeRevision_ = 0;
    std::vector<int> portBypass_;
};
