// The commands devices, chassis and bbu.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/command_support.h"

// (device name, factory name) of one host connection.
using DevicePair = std::pair<std::string, std::string>;

// Lists the device names under which the invocation's host reaches its
// arrays, one per host connection; also tells readlun the factory name
// (the SCSI address on the host) of each device.
class Devices : public Command {
public:
    Devices() = default;
    explicit Devices(const ArgList& arguments) : Command(arguments) {}
    QW_DebugErrorMessage Execute() override;
    // A copy of the pairs found, in order.
    std::vector<DevicePair> GetDeviceList() const { return deviceList_; }

private:
    std::vector<DevicePair> deviceList_;
};

// Type, model and serial number of each enclosure that holds an SP.
class Chassis : public SubsystemCommand {
public:
    explicit Chassis(const ArgList& arguments);
    QW_DebugErrorMessage Run(const SubsystemList& subsystems) override;
};

// Weekly test day and time of the first battery of the device's arrays.
class BBU : public SubsystemCommand {
public:
    explicit BBU(const ArgList& arguments);
    // "Battery Not Found" when no listed array holds a battery.
    QW_DebugErrorMessage Run(const SubsystemList& subsystems) override;
};
