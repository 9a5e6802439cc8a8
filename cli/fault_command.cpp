/*
 * Reports the fault state of each SP subsystem, enclosure by enclosure. BeforeLookup re-registers
 * the invocation's host and records in previousDevice whether a device was named. Run skips
 * subsystems that are not SP subsystems. When a device is named, Run first writes a bad-connection
 * line if that device's host connection is not OK. It then writes each cabinet's enclosure name,
 * followed by lines for the requested switches in argument order. Subsystem-wide switches write
 * only under the first cabinet; unit switches write under every cabinet.
 */
#include "cli/fault_command.h"

#include <algorithm>

#include "cli/cli_messages.h"
#include "cli/cli_messages_commands.h"
#include "cli/command_factory.h"
#include "cli/invocation.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_sp_subsystem.h"
#include "manage/qw_subsystem.h"
#include "model/qw_cabinet.h"
#include "model/qw_sp_device.h"

namespace {

// A faulted SP reads as faulted even when it also reports present; a missing SP object reads as
// not present.
const char* SpStateText(const QW_SPDevice* sp) {
    using namespace climsg;
    if (sp == nullptr) return PresenceWord(kNotPresent);
    if (sp->IsFaulted() == 1) return PresenceWord(kFaulted);
    return PresenceWord(sp->IsPresent() == 1 ? kPresent : kNotPresent);
}

}  // namespace

Fault::Fault(const ArgList& arguments) : SubsystemCommand(arguments, climsg::kFault) {
    using namespace climsg;
    // The per-unit switches (-fana to -fanc, -vsca, -vscb) are not switches
    // of this command.
    for (unsigned int e : {kFaultSys, kFaultSps, kFaultSpa, kFaultSpb, kFaultDsks, kFaultFans, kFaultVscs, kFaultBbu,
                           kFaultLccs, kFaultLcca, kFaultLccb})
        validSwitches_.push_back(FaultSwitch(e));
}

int Fault::IsRequested(unsigned int entry) const {
    return std::find(arguments_.begin(), arguments_.end(), climsg::FaultSwitch(entry)) != arguments_.end() ? 1 : 0;
}

// The removal's error is ignored, so this also works when the host was never added. Neither
// AddHost result is checked here.
void Fault::BeforeLookup() {
    CliInvocation& invocation = GetCliInvocation();
    QW_MultiHostRAIDXX& manager = GetCliManager();
    QW_ERROR ignored;
    manager.RemoveHost(ignored, invocation.hostName);
    int revisionDiffers = 0;
    QW_ERROR result;
    // previousDevice records which AddHost form ran: 1 when it was tied to a named device, 0 when
    // it covered every subsystem of the host.
    if (invocation.deviceName.empty()) {
        manager.AddHost(result, invocation.hostName, &revisionDiffers, 1, 1);
        invocation.previousDevice = 0;
    } else {
        manager.AddHost(result, invocation.hostName, invocation.deviceName, &revisionDiffers, 1, 1);
        invocation.previousDevice = 1;
    }
}

QW_DebugErrorMessage Fault::Run(const SubsystemList& subsystems) {
    using namespace climsg;
    const std::string& device = GetCliInvocation().deviceName;
    const int spsRequested = IsRequested(kFaultSps);
    for (QW_Subsystem* subsystem : subsystems) {
        if (subsystem == nullptr || subsystem->IsSPSubsystem() != 1) continue;
        auto* spSubsystem = dynamic_cast<QW_SPSubsystem*>(subsystem);
        if (spSubsystem == nullptr) continue;
        if (!device.empty()) {
            // Only the first connection whose device name matches is checked, so at most one
            // bad-connection line is written per subsystem.
            for (unsigned int i = 0; i < subsystem->GetNumberOfHostConnections(); ++i) {
                QW_HostConnection* connection = subsystem->GetHostConnectionAt(i);
                if (connection == nullptr || connection->GetDeviceName() != device) continue;
                if (connection->GetConnectionStatus().IsOK() != 1) {
                    output_ << FaultLabel(kFaultBadConnection);
                    EndLine();
                }
                break;
            }
        }
        for (unsigned int c = 0; c < subsystem->GetNumberOfCabinets(); ++c) {
            QW_Cabinet* cabinet = subsystem->GetCabinetAt(c);
            if (cabinet == nullptr) continue;
            // The enclosure name sits between an empty line before it and an empty line after it.
            EndLine();
            output_ << cabinet->GetEnclosureName();
            EndLine();
            EndLine();
            // Takes two types so that batteries match either kTypeBattery or kTypeBattery2. The
            // other callers pass the same type twice.
            auto deviceLines = [&](int type, int otherType) {
                for (unsigned int d = 0; d < cabinet->GetNumberOfDevices(); ++d) {
                    QW_Device* unit = cabinet->GetDeviceAt(d);
                    if (unit == nullptr) continue;
                    int t = unit->GetDeviceType();
                    if (t != type && t != otherType) continue;
                    output_ << unit->GetDeviceName() << FaultLabel(kFaultStateSeparator) << unit->GetStateAsString();
                    EndLine();
                }
            };
            for (const std::string& name : arguments_) {
                // Subsystem-wide switches write only under cabinet 0, so a two-cabinet array shows
                // its system and SP states once.
                bool first = c == 0;
                if (name == FaultSwitch(kFaultSys)) {
                    if (!first) continue;
                    output_ << FaultLabel(kFaultLabelSystem)
                            << PresenceWord(subsystem->IsFaulted() == 1 ? kFaulted : kNotFault);
                    EndLine();
                } else if (name == FaultSwitch(kFaultSps)) {
                    if (!first) continue;
                    output_ << FaultLabel(kFaultLabelSpaState) << SpStateText(spSubsystem->GetSPBySuffix(1));
                    EndLine();
                    output_ << FaultLabel(kFaultLabelSpbState) << SpStateText(spSubsystem->GetSPBySuffix(2));
                    EndLine();
                } else if (name == FaultSwitch(kFaultSpa)) {
                    // When -sps is also given it already wrote both SP states, so -spa and -spb
                    // are skipped to avoid repeating them.
                    if (!first || spsRequested) continue;
                    output_ << FaultLabel(kFaultLabelSpaState) << SpStateText(spSubsystem->GetSPBySuffix(1));
                    EndLine();
                } else if (name == FaultSwitch(kFaultSpb)) {
                    if (!first || spsRequested) continue;
                    output_ << FaultLabel(kFaultLabelSpbState) << SpStateText(spSubsystem->GetSPBySuffix(2));
                    EndLine();
                } else if (name == FaultSwitch(kFaultDsks)) {
                    deviceLines(QW_Device::kTypeDisk, QW_Device::kTypeDisk);
                } else if (name == FaultSwitch(kFaultFans)) {
                    deviceLines(QW_Device::kTypeFan, QW_Device::kTypeFan);
                } else if (name == FaultSwitch(kFaultVscs)) {
                    deviceLines(QW_Device::kTypePower, QW_Device::kTypePower);
                } else if (name == FaultSwitch(kFaultBbu)) {
                    deviceLines(QW_Device::kTypeBattery, QW_Device::kTypeBattery2);
                } else if (name == FaultSwitch(kFaultLccs)) {
                    deviceLines(QW_Device::kTypeLCC, QW_Device::kTypeLCC);
                }
                // -lcca, -lccb: nothing.
            }
        }
    }
    // Ends the report with an empty line, even when no SP subsystem was listed.
    EndLine();
    return QW_DebugErrorMessage();
}

Command* CreateFaultCommand(const ArgList& arguments) { return new Fault(arguments); }
