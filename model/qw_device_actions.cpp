// The unit operations that act on the array: each builds a request and sends
// it through the subsystem that holds the unit's cabinet.
#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_disk_device.h"
#include "model/qw_subsystem_link.h"
#include "model/qw_unit_devices.h"

QW_ERROR QW_DiskDevice::Format() {
    if (GetParent() == nullptr) return QW_MakeError("QW_DiskDevice::Format() 2", 17);
    QW_SubsystemLink* subsystem = QW_GetCabinetParent(GetParent());
    if (subsystem == nullptr) return QW_MakeError("QW_DiskDevice::Format()", 17);
    QW_FormatDiskRequest request("", "", GetPrefix(), GetSuffix());
    return subsystem->SendToAllHostConnections(&request);
}

QW_ERROR QW_BatteryDevice::SetTestTime(int day, int hour, int minute) {
    // A time the array cannot take is refused here rather than folded into
    // another day or hour.
    if (day < 1 || day > 7 || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        if (day < 1 || day > 7) {
            QW_Trace("QW_BatteryDevice::SetTestTime() bad day %d", day);
        } else {
            QW_Trace("QW_BatteryDevice::SetTestTime() bad time %d %d", hour, minute);
        }
        return QW_MakeError("QW_BatteryDevice::SetTestTime() 1", 1, static_cast<uint32_t>(day),
                            static_cast<uint32_t>(hour), static_cast<uint32_t>(minute));
    }
    QW_SubsystemLink* subsystem = QW_GetCabinetParent(GetParent());
    if (subsystem == nullptr) return QW_MakeError("QW_BatteryDevice::SetTestTime() 2", 17);
    // Sunday 1 December 1996, moved forward to the requested day of the week.
    platform::Time when = platform::Time::FromLocal(1996, 12, day, hour, minute, 0);
    QW_SetTimeRequest request("", "", when, 1);
    return subsystem->SendToAllHostConnections(&request);
}
