/*
 * Registers every persistent class of the array object model, one QW_REGISTER_CLASS per class. The
 * classes come in groups: device parts, LUN parts, and SP memory and state. The event log, the SP
 * models, the LUN and the cabinets come after them. Once the classes are registered, it installs
 * the cabinet parent lookup, a lambda that returns cabinet->GetParent().
 */
#include "model/qw_register.h"

#include "foundation/qw_object.h"
#include "model/qw_cabinet_state.h"
#include "model/qw_component_list.h"
#include "model/qw_dae_cabinets.h"
#include "model/qw_disk_device.h"
#include "model/qw_event_log.h"
#include "model/qw_lun.h"
#include "model/qw_lun_parts.h"
#include "model/qw_memory_bank.h"
#include "model/qw_pcmcia.h"
#include "model/qw_pellin_cabinets.h"
#include "model/qw_sp_models.h"
#include "model/qw_sp_parts.h"
#include "model/qw_subsystem_link.h"
#include "model/qw_unit_devices.h"
#include "model/qw_vtrelk.h"

// Each call to this function runs every registration again. The parent lookup it installs
// dereferences the cabinet it is given, so a null cabinet must not reach it.
void QW_RegisterModelClasses() {
    // Devices and their parts.
    QW_REGISTER_CLASS(QW_FanDevice);
    QW_REGISTER_CLASS(QW_PowerDevice);
    QW_REGISTER_CLASS(QW_BatteryDevice);
    QW_REGISTER_CLASS(QW_LCCDevice);
    QW_REGISTER_CLASS(QW_DiskDevice);
    QW_REGISTER_CLASS(QW_Media);
    QW_REGISTER_CLASS(QW_DiskPerformance);
    QW_REGISTER_CLASS(QW_DiskState);
    QW_REGISTER_CLASS(QW_Partition);
    QW_REGISTER_CLASS(QW_DiskPartition);
    QW_REGISTER_CLASS(QW_CabinetState);
    QW_REGISTER_CLASS(QW_PCMCIA);
    QW_REGISTER_CLASS(QW_PCMCIAState);
    QW_REGISTER_CLASS(QW_ComponentList);
    // LUN parts.
    QW_REGISTER_CLASS(QW_LUNState);
    QW_REGISTER_CLASS(QW_LUNCache);
    QW_REGISTER_CLASS(QW_LUNPerformance);
    QW_REGISTER_CLASS(QW_LUNMedia);
    // SP memory, state and performance.
    QW_REGISTER_CLASS(QW_MemoryPartition);
    QW_REGISTER_CLASS(QW_WriteCache);
    QW_REGISTER_CLASS(QW_ReadCache);
    QW_REGISTER_CLASS(QW_R3Partition);
    QW_REGISTER_CLASS(QW_BankState);
    QW_REGISTER_CLASS(QW_MemoryBank);
    QW_REGISTER_CLASS(QW_SPState);
    QW_REGISTER_CLASS(QW_SPPerformance);
    QW_REGISTER_CLASS(QW_VTrelkFeatures);
    QW_REGISTER_CLASS(QW_SkelmLoopState);
    // The event log, the SP models, the LUN and the cabinets.
    QW_REGISTER_CLASS(QW_EventLog);
    QW_REGISTER_CLASS(QW_V7SPDevice);
    QW_REGISTER_CLASS(QW_V9SPDevice);
    QW_REGISTER_CLASS(QW_PellinSPDevice);
    QW_REGISTER_CLASS(QW_7PellinSPDevice);
    QW_REGISTER_CLASS(QW_LUN);
    QW_REGISTER_CLASS(QW_DAECabinet);
    QW_REGISTER_CLASS(QW_DPECabinet);
    // The four Pellin cabinets are registered by their concrete classes only; the
    // QW_PellinCabinetBase instantiations they derive from are not registered here.
    QW_REGISTER_CLASS(QW_30PellinCabinet);
    QW_REGISTER_CLASS(QW_20PellinCabinet);
    QW_REGISTER_CLASS(QW_10PellinCabinet);
    QW_REGISTER_CLASS(QW_7PellinCabinet);
    // A unit reaches its subsystem through the cabinet that holds it.
    QW_SetCabinetParentLookup([](const QW_Cabinet* cabinet) { return cabinet->GetParent(); });
}
