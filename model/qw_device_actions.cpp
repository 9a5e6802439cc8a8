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
    QW_SubsystemLink* subsystem = GetParent() != nullptr ? QW_GetCabinetParent(GetParent()) : nullptr;
    if (subsystem == nullptr) return QW_MakeError("QW_BatteryDevice::SetTestTime() 2", 17);
    // Sunday 1 December 1996, moved forward to the requested day of the week;
    // a day outside the week keeps the Sunday, and the hour and minute wrap
    // (taken as unsigned, as the array's clock fields are).
    if (day < 1 || day > 7) {
        QW_Trace("QW_BatteryDevice::SetTestTime() bad day %d", day);
        day = 1;
    }
    const int h = static_cast<int>(static_cast<unsigned int>(hour) % 24u);
    const int m = static_cast<int>(static_cast<unsigned int>(minute) % 60u);
    platform::Time when = platform::Time::FromLocal(1996, 12, day, h, m, 0);
    QW_SetTimeRequest request("", "", when, 1);
    return subsystem->SendToAllHostConnections(&request);
}
