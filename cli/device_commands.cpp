/*
 * Implements three commands. devices lists the device names of the host connections that match the
 * invocation host. chassis writes the type, model and serial of each cabinet holding an SP device
 * with a model number. bbu writes the test day and time of the first battery found. chassis and
 * bbu run through SubsystemCommand::Execute (report heading, subsystem lookup, then Run), while
 * devices opens the file itself and writes no heading.
 */
#include "cli/device_commands.h"

#include "cli/cli_messages.h"
#include "cli/cli_messages_commands.h"
#include "cli/command_factory.h"
#include "cli/invocation.h"
#include "cli/report_text.h"
#include "foundation/qw_globals.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_sp_subsystem.h"
#include "manage/qw_subsystem.h"
#include "model/qw_cabinet.h"
#include "model/qw_sp_device.h"
#include "model/qw_unit_devices.h"

using clireport::TwoDigits;

namespace {

// The chassis serial number: at most 11 characters of its 12-byte field.
constexpr size_t kChassisSerialLength = 11;

}  // namespace

// ---- devices ---------------------------------------------------------------------------

QW_DebugErrorMessage Devices::Execute() {
    // The file is opened first, so even the invalid-host message lands in it.
    OpenOutputFile();
    const std::string& host = GetCliInvocation().hostName;
    QW_MultiHostRAIDXX& manager = GetCliManager();
    // An unknown host yields a message line and an OK result, not an error.
    if (manager.GetHostByName(host) == nullptr) {
        output_ << climsg::InvalidHostName();
        EndLine();
        return QW_DebugErrorMessage();
    }
    // Scans every SP subsystem the manager holds rather than an invocation subsystem list, and
    // writes one line per connection whose host name matches exactly.
    for (unsigned int i = 0; i < manager.GetNumberOfSPSubsystems(); ++i) {
        QW_SPSubsystem* subsystem = manager.GetSPSubsystem(i);
        if (subsystem == nullptr) continue;
        for (unsigned int c = 0; c < subsystem->GetNumberOfHostConnections(); ++c) {
            QW_HostConnection* connection = subsystem->GetHostConnectionAt(c);
            if (connection == nullptr || connection->GetHostName() != host) continue;
            const std::string device = clireport::FieldText(connection->GetDeviceName());
            output_ << device;
            EndLine();
            // Pairs the device text just written with the connection's factory name, in the same
            // order as the lines written.
            deviceList_.emplace_back(device, connection->GetFactoryName());
        }
    }
    // Closes explicitly, so the held report is written out before the command returns.
    output_.Close();
    return QW_DebugErrorMessage();
}

// ---- chassis ---------------------------------------------------------------------------

Chassis::Chassis(const ArgList& arguments) : SubsystemCommand(arguments, climsg::kChassis) {
    // The valid switches are the catalog entries from kChassisType to kChassisSerial inclusive.
    for (unsigned int e = climsg::kChassisType; e <= climsg::kChassisSerial; ++e)
        validSwitches_.push_back(climsg::ChassisSwitch(e));
}

QW_DebugErrorMessage Chassis::Run(const SubsystemList& subsystems) {
    using namespace climsg;
    for (QW_Subsystem* subsystem : subsystems) {
        if (subsystem == nullptr) continue;
        for (unsigned int c = 0; c < subsystem->GetNumberOfCabinets(); ++c) {
            QW_Cabinet* cabinet = subsystem->GetCabinetAt(c);
            if (cabinet == nullptr) continue;
            QW_SPDevice* sp = nullptr;
            // The search stops at the first SP device with a nonzero model number. A cabinet
            // without one is skipped and writes nothing.
            for (unsigned int d = 0; d < cabinet->GetNumberOfDevices() && sp == nullptr; ++d) {
                QW_Device* device = cabinet->GetDeviceAt(d);
                if (device == nullptr || device->GetDeviceType() != QW_Device::kTypeSP) continue;
                auto* candidate = dynamic_cast<QW_SPDevice*>(device);
                if (candidate != nullptr && candidate->GetModelNumber() != 0) sp = candidate;
            }
            if (sp == nullptr) continue;
            // A line end opens each cabinet's block.
            EndLine();
            // Fields follow the order typed, so a repeated switch is written again. An argument
            // matching none of the three still gets the line end below.
            for (const std::string& name : arguments_) {
                if (name == ChassisSwitch(kChassisType)) {
                    output_ << ChassisLabel(kChassisType)
                            << SharedWord(cabinet->IsRackmount() == 1 ? kRackmount : kDeskside);
                } else if (name == ChassisSwitch(kChassisModel)) {
                    output_ << ChassisLabel(kChassisModel) << clireport::Unsigned(sp->GetModelNumber());
                } else if (name == ChassisSwitch(kChassisSerial)) {
                    output_ << ChassisLabel(kChassisSerial)
                            << clireport::FieldText(cabinet->GetSerialNumber()).substr(0, kChassisSerialLength);
                }
                EndLine();
            }
        }
    }
    EndLine();
    return QW_DebugErrorMessage();
}

// ---- bbu -------------------------------------------------------------------------------

BBU::BBU(const ArgList& arguments) : SubsystemCommand(arguments, climsg::kBbu) {
    validSwitches_.push_back(climsg::BbuSwitch(climsg::kBbuDay));
    validSwitches_.push_back(climsg::BbuSwitch(climsg::kBbuTime));
}

QW_DebugErrorMessage BBU::Run(const SubsystemList& subsystems) {
    using namespace climsg;
    QW_BatteryDevice* battery = nullptr;
    for (QW_Subsystem* subsystem : subsystems) {
        if (subsystem == nullptr) continue;
        // The loop conditions and the break below stop at the first battery, leaving later
        // cabinets and subsystems unscanned.
        for (unsigned int c = 0; c < subsystem->GetNumberOfCabinets() && battery == nullptr; ++c) {
            QW_Cabinet* cabinet = subsystem->GetCabinetAt(c);
            if (cabinet == nullptr) continue;
            for (unsigned int d = 0; d < cabinet->GetNumberOfDevices() && battery == nullptr; ++d) {
                QW_Device* device = cabinet->GetDeviceAt(d);
                if (device != nullptr && device->GetDeviceType() == QW_Device::kTypeBattery)
                    battery = dynamic_cast<QW_BatteryDevice*>(device);
            }
        }
        if (battery != nullptr) break;
    }
    if (battery != nullptr) {
        EndLine();
        for (const std::string& name : arguments_) {
            if (name == BbuSwitch(kBbuDay)) {
                output_ << BbuLabel(kBbuLabelDay) << QW_INCLUDE_GLOBALS::GetDayOfWeekASString(battery->GetTestDay());
            } else if (name == BbuSwitch(kBbuTime)) {
                // The test hour and minute are each passed through TwoDigits and joined by a
                // colon.
                output_ << BbuLabel(kBbuLabelTime) << TwoDigits(battery->GetTestHour()) << ":"
                        << TwoDigits(battery->GetTestMinute());
            }
            EndLine();
        }
    }
    EndLine();
    // With no battery, only the two line ends follow the heading before the error is returned.
    if (battery == nullptr) return MakeCliError("BBU::Execute", climsg::BbuMessage(climsg::kBatteryNotFound));
    return QW_DebugErrorMessage();
}

// These are the creators listed in the factory table, and the caller owns each new command.
Command* CreateDevicesCommand(const ArgList& arguments) { return new Devices(arguments); }
Command* CreateChassisCommand(const ArgList& arguments) { return new Chassis(arguments); }
Command* CreateBBUCommand(const ArgList& arguments) { return new BBU(arguments); }
