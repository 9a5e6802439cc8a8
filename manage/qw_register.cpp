#include "manage/qw_register.h"

#include "foundation/qw_object.h"
#include "foundation/qw_register.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_subsystem_descriptor.h"
#include "model/qw_register.h"

void QW_RegisterManageClasses() {
    // One QW_REGISTER_CLASS line per request, host-connection and subsystem class.
    QW_REGISTER_CLASS(QW_HostConnection);
    QW_REGISTER_CLASS(QW_FactoryHostConnection);
    QW_REGISTER_CLASS(QW_SubsystemDescriptor);
    QW_REGISTER_CLASS(QW_RevisionRequest);
    QW_REGISTER_CLASS(QW_QueryServerSubsystemsRequest);
    QW_REGISTER_CLASS(QW_HostRequest);
}

void QW_RegisterAllClasses() {
    QW_RegisterFoundationClasses();
    QW_RegisterModelClasses();
    QW_RegisterManageClasses();
}
