// Where the engine meets subsystem management: the process-wide manager,
// the connect step, and the subsystem lookups the commands make.
#include <memory>

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/invocation.h"
#include "cli/log_command.h"
#include "cli/lun_commands.h"
#include "cli/przm.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_error.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_sp_subsystem.h"
#include "manage/qw_subsystem.h"
#include "model/qw_event_log.h"
#include "model/qw_sp_device.h"

// A function-local static, so the whole process shares one manager, created on the first call; the
// connect step, the subsystem lookups and every command below all read the hosts and subsystems it
// holds.
QW_MultiHostRAIDXX& GetCliManager() {
    static QW_MultiHostRAIDXX manager;
    return manager;
}

// ---- PRZM -------------------------------------------------------------------

void PRZM::_applyAgentSettings() {
    // An option left empty on the command line keeps the manager's current port or timeout; only a
    // given value replaces it.
    if (!portText_.empty()) GetCliManager().SetAgentPort(CliOptionNumber(portText_));
    if (!timeoutText_.empty()) GetCliManager().SetRequestTimeout(CliOptionNumber(timeoutText_));
}

// The step taken depends on two things: whether this invocation names a device, and whether the
// previous one did (previousDevice). AddHost errors come back through result; any error from
// removing the old host is dropped.
QW_ERROR PRZM::ConnectToAgent() {
    QW_MultiHostRAIDXX& manager = GetCliManager();
    CliInvocation& invocation = GetCliInvocation();
    QW_ERROR result;
    int revisionDiffers = 0;

    // With no device named, the host is dropped and read again in full. Clearing previousDevice
    // makes the next invocation that names a device reconnect fully instead of only polling.
    if (invocation.deviceName.empty()) {
        // Removal is tried only when some host is known, and its error is ignored, so a host that
        // is already gone does not fail the connect.
        if (manager.GetNumberOfHosts() > 0) {
            QW_ERROR ignored;
            manager.RemoveHost(ignored, invocation.hostName);
        }
        manager.AddHost(result, invocation.hostName, &revisionDiffers, 1, poll_);
        invocation.previousDevice = 0;
        return result;
    }

    if (invocation.previousDevice &&
        manager.GetSubsystemByName(invocation.hostName, invocation.deviceName) == nullptr) {
        // A device not seen yet: the agent may well know it, so ask it for
        // that one subsystem (the ones already known stay) before a command
        // refuses the name.
        manager.AddHost(result, invocation.hostName, invocation.deviceName, &revisionDiffers, 1, poll_);
    } else if (invocation.previousDevice) {
        // A run of commands naming a device reads the agent's subsystem list
        // once; the later ones refresh the model by polling.
        if (poll_) {
            // A failed poll of the named device fails the connect step: the
            // model still holds the previous poll's data, which must not be
            // reported as the current state.
            const QW_Subsystem* named = manager.GetSubsystemByName(invocation.hostName, invocation.deviceName);
            // Every SP subsystem is polled, but only the named one's failure can become the
            // result, and only the first such failure is kept; failed polls of the other
            // subsystems are ignored.
            for (unsigned int i = 0; i < manager.GetNumberOfSPSubsystems(); ++i) {
                QW_SPSubsystem* subsystem = manager.GetSPSubsystem(i);
                if (subsystem == nullptr) continue;
                QW_ERROR polled = subsystem->Poll(1, 1, nullptr, nullptr);
                if (subsystem == named && !polled.IsOK() && result.IsOK()) result = polled;
            }
        }
    } else {
        // This is the first invocation naming a device after one that named none (or the first of
        // the process). The host is rebuilt from the agent for that device only.
        if (manager.GetNumberOfHosts() > 0) {
            QW_ERROR ignored;
            manager.RemoveHost(ignored, invocation.hostName);
        }
        manager.AddHost(result, invocation.hostName, invocation.deviceName, &revisionDiffers, 1, poll_);
    }
    // Set on both device paths, so the next invocation that names a device takes one of the
    // cheaper branches above.
    invocation.previousDevice = 1;
    return result;
}

// Returns 1, with faults replaced by the subsystem's fault strings joined with no separator, only
// when the named subsystem exists and is of the inaccessible class. Otherwise it returns 0 and
// leaves faults as it was.
int PRZM::_isDeviceInaccessible(std::string& faults) {
    const CliInvocation& invocation = GetCliInvocation();
    QW_Subsystem* subsystem = GetCliManager().GetSubsystemByName(invocation.hostName, invocation.deviceName);
    if (subsystem == nullptr || subsystem->isA() != QW_InaccessibleSubsys_ClassId) return 0;
    faults.clear();
    for (const std::string& text : subsystem->GetFaultStrings()) faults += text;
    return 1;
}

// ---- Helper and Command -----------------------------------------------------

QW_DebugErrorMessage Helper::GetSubsystemList(QW_MultiHostRAIDXX& manager, const std::string& hostName,
                                              const std::string& deviceName, SubsystemList& list) {
    // With a device named, its subsystem is appended to whatever list already holds. With none,
    // list is replaced by every subsystem on the host, and an empty host is an error.
    const char origin[] = "Helper::GetSubsystemList";
    if (!deviceName.empty()) {
        QW_Subsystem* subsystem = manager.GetSubsystemByName(hostName, deviceName);
        if (subsystem == nullptr) return MakeCliError(origin, std::string(climsg::LookupError(1)) + deviceName);
        list.push_back(subsystem);
        return QW_DebugErrorMessage();
    }
    list = manager.GetSubsystemsOnHost(hostName);
    if (list.empty()) return MakeCliError(origin, climsg::LookupError(2));
    return QW_DebugErrorMessage();
}

// The host and device come from the current invocation, so ConnectToAgent must already have filled
// the manager for the lookup to find anything.
QW_DebugErrorMessage Command::GetInvocationSubsystems(SubsystemList& list) {
    const CliInvocation& invocation = GetCliInvocation();
    return helper_.GetSubsystemList(GetCliManager(), invocation.hostName, invocation.deviceName, list);
}

// ---- Report commands --------------------------------------------------------

QW_DebugErrorMessage LunReportCommand::Execute() {
    // The header is written before the lookup, so a failed lookup still leaves the header in the
    // output.
    WriteReportHeader(headingEntry_);
    SubsystemList subsystems;
    QW_DebugErrorMessage found = GetInvocationSubsystems(subsystems);
    if (!found.IsOK()) return found;
    for (QW_Subsystem* subsystem : subsystems) {
        // Subsystems that are not SP subsystems, or fail the cast, are skipped silently. Each SP
        // subsystem's LUNs are gathered by index and written as one group.
        if (subsystem == nullptr || !subsystem->IsSPSubsystem()) continue;
        auto* sp = dynamic_cast<QW_SPSubsystem*>(subsystem);
        if (sp == nullptr) continue;
        std::vector<QW_LUN*> luns;
        const unsigned int count = sp->GetNumberOfLUNs();
        luns.reserve(count);
        for (unsigned int i = 0; i < count; ++i) luns.push_back(sp->GetLUN(i));
        WriteSubsystemLuns(luns);
    }
    EndLine();
    return QW_DebugErrorMessage();
}

QW_DebugErrorMessage Log::Execute() {
    const CliInvocation& invocation = GetCliInvocation();
    WriteReportHeader(climsg::kLog);
    SubsystemList subsystems;
    QW_DebugErrorMessage found = GetInvocationSubsystems(subsystems);
    if (!found.IsOK()) return found;

    // Built once and returned for every way the device cannot be resolved below. When no device
    // was named, it ends in ": " with nothing after it.
    const QW_DebugErrorMessage invalidDevice =
        MakeCliError("Log::Execute", std::string(climsg::LogMessage(2)) + ": " + invocation.deviceName);
    // Only the first subsystem of the list is used. Without a named device, that is the host's
    // first subsystem.
    QW_Subsystem* subsystem = subsystems.front();
    auto* sp = subsystem && subsystem->IsSPSubsystem() ? dynamic_cast<QW_SPSubsystem*>(subsystem) : nullptr;
    if (sp == nullptr || sp->GetNumberOfHostConnections() == 0) return invalidDevice;

    // The connection the device is reached through names the SP.
    unsigned int chosen = 0;
    // When no connection carries the invocation's device name, chosen stays 0, so the first
    // connection's SP is used.
    for (unsigned int i = 0; i < sp->GetNumberOfHostConnections(); ++i) {
        const QW_FactoryHostConnection* connection = sp->GetHostConnectionAt(i);
        if (connection && connection->GetDeviceName() == invocation.deviceName) {
            chosen = i;
            break;
        }
    }
    const QW_FactoryHostConnection* connection = sp->GetHostConnectionAt(chosen);
    // The SP is found through the suffix of the chosen connection; a null connection or an unknown
    // suffix ends in invalidDevice.
    QW_SPDevice* device = connection ? sp->GetSPBySuffix(connection->GetSuffix()) : nullptr;
    if (device == nullptr) return invalidDevice;

    WriteEntries(*device->GetEventLog());
    return QW_DebugErrorMessage();
}
