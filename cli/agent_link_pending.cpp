// Stand-in for the connect step and the subsystem lookup until the
// subsystem layer is linked in: no agent can be reached, no subsystem is known.
#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/przm.h"
#include "foundation/qw_error.h"

void PRZM::_applyAgentSettings() {}

QW_ERROR PRZM::ConnectToAgent() { return QW_MakeError("PRZM::ConnectToAgent", 4); }

int PRZM::_isDeviceInaccessible(std::string&) { return 0; }

QW_DebugErrorMessage Helper::GetSubsystemList(QW_MultiHostRAIDXX&, const std::string&, const std::string&,
                                              SubsystemList&) {
    return MakeCliError("Helper::GetSubsystemList", climsg::LookupError(2));
}

// Until the engine's own definitions land: the manager and the invocation's lookup.
#include "cli/invocation.h"
#include "manage/qw_multi_host_raidxx.h"

QW_MultiHostRAIDXX& GetCliManager() {
    static QW_MultiHostRAIDXX manager;
    return manager;
}

QW_DebugErrorMessage Command::GetInvocationSubsystems(SubsystemList& list) {
    const CliInvocation& invocation = GetCliInvocation();
    return helper_.GetSubsystemList(GetCliManager(), invocation.hostName, invocation.deviceName, list);
}
