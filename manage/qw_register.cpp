/*
 * Registers the manage layer's classes through QW_REGISTER_CLASS: host connections, subsystem
 * descriptors, every subsystem kind and the request classes. QW_RegisterAllClasses runs the
 * foundation, model and manage registrations in that order, so a single call covers all three
 * layers.
 */
#include "manage/qw_register.h"

#include "foundation/qw_object.h"
#include "foundation/qw_register.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_cache_requests.h"
#include "manage/qw_disk_list_requests.h"
#include "manage/qw_feature_requests.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_lun_requests.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_subsystem_descriptor.h"
#include "manage/qw_subsystem_kinds.h"
#include "manage/qw_transfer_requests.h"
#include "model/qw_register.h"

// Registers the classes of this layer alone; QW_RegisterAllClasses calls it after the foundation
// and model registrations.
void QW_RegisterManageClasses() {
    // Host connections and subsystem descriptors.
    QW_REGISTER_CLASS(QW_HostConnection);
    QW_REGISTER_CLASS(QW_FactoryHostConnection);
    QW_REGISTER_CLASS(QW_SubsystemDescriptor);
    // Subsystems (agents send them whole in their replies).
    QW_REGISTER_CLASS(QW_SkelmSubsystem);
    // The inaccessible and unsupported kinds are registered with the managed kinds, since the
    // manager also creates them to stand for arrays it cannot manage.
    QW_REGISTER_CLASS(QW_InaccessibleSubsys);
    QW_REGISTER_CLASS(QW_UnsupportedSubsys);
    QW_REGISTER_CLASS(QW_7PellinSubsystem);
    QW_REGISTER_CLASS(QW_10PellinSubsystem);
    QW_REGISTER_CLASS(QW_20PellinSubsystem);
    QW_REGISTER_CLASS(QW_30PellinSubsystem);
    // Requests.
    QW_REGISTER_CLASS(QW_RevisionRequest);
    // Every request class sent between the two sides is listed here, one registration each.
    QW_REGISTER_CLASS(QW_QueryServerSubsystemsRequest);
    QW_REGISTER_CLASS(QW_HostRequest);
    QW_REGISTER_CLASS(QW_PollRequest);
    QW_REGISTER_CLASS(QW_ChangeLunRequest);
    QW_REGISTER_CLASS(QW_BindUnbindRequest);
    QW_REGISTER_CLASS(QW_WriteCacheRequest);
    QW_REGISTER_CLASS(QW_CacheStateRequest);
    QW_REGISTER_CLASS(QW_StatsLogRequest);
    QW_REGISTER_CLASS(QW_FirmwareRequest);
    QW_REGISTER_CLASS(QW_MemoryPartitionRequest);
    QW_REGISTER_CLASS(QW_FlashRequest);
    QW_REGISTER_CLASS(QW_LoopRequest);
    QW_REGISTER_CLASS(QW_ClearLogRequest);
    QW_REGISTER_CLASS(QW_SetTimeRequest);
    QW_REGISTER_CLASS(QW_AutoFormatRequest);
    QW_REGISTER_CLASS(QW_FormatDiskRequest);
    QW_REGISTER_CLASS(QW_DiskWriteCacheRequest);
    QW_REGISTER_CLASS(QW_RAIDOptimizationRequest);
    QW_REGISTER_CLASS(QW_CruOnOffRequest);
    QW_REGISTER_CLASS(QW_TrespassRequest);
    QW_REGISTER_CLASS(QW_RebootSPRequest);
    QW_REGISTER_CLASS(QW_BackgroundVerifyRequest);
    QW_REGISTER_CLASS(QW_ModePageRequest);
    QW_REGISTER_CLASS(QW_UploadDumpRequest);
    QW_REGISTER_CLASS(QW_DownloadDiskRequest);
    QW_REGISTER_CLASS(QW_CruBlockReadRequest);
}

// Foundation classes come first and the manage classes last; the calls run in that fixed order.
void QW_RegisterAllClasses() {
    QW_RegisterFoundationClasses();
    QW_RegisterModelClasses();
    QW_RegisterManageClasses();
}
