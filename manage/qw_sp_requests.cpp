/*
 * Constructors for the SP and CRU requests. Each one passes the host and device names to the
 * QW_Request base and stores its own arguments unchanged.
 */
#include "manage/qw_sp_requests.h"

QW_ClearLogRequest::QW_ClearLogRequest(const std::string& hostName, const std::string& deviceName, int sp)
    : QW_Request(hostName, deviceName), sp_(sp) {}

QW_RebootSPRequest::QW_RebootSPRequest(const std::string& hostName, const std::string& deviceName, int sp,
                                       int resetMode)
    : QW_Request(hostName, deviceName), sp_(sp), resetMode_(resetMode) {}

// With no arguments, the request carries the moment it was built, so sending it later still sets
// that earlier time.
QW_SetTimeRequest::QW_SetTimeRequest() : time_(platform::Time::Now()) {}

QW_SetTimeRequest::QW_SetTimeRequest(const std::string& hostName, const std::string& deviceName,
                                     platform::Time time, int batteryTestTime)
    : QW_Request(hostName, deviceName), time_(time), batteryTestTime_(batteryTestTime) {}

QW_CruOnOffRequest::QW_CruOnOffRequest(const std::string& hostName, const std::string& deviceName, int prefix,
                                       int suffix, int on)
    : QW_Request(hostName, deviceName), prefix_(prefix), suffix_(suffix), on_(on) {}
