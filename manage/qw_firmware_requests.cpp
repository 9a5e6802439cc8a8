/*
 * Constructors for the firmware, auto-format and disk-format requests. Values are stored as given
 * and are only checked when they are read back from a stream.
 */
#include "manage/qw_firmware_requests.h"

// Both firmware constructors set the stored wait time to 0, so the base's own value agrees with
// the GetWaitTime override.
QW_FirmwareRequest::QW_FirmwareRequest() { SetWaitTime(0); }

QW_FirmwareRequest::QW_FirmwareRequest(const std::string& hostName, const std::string& deviceName,
                                       const std::string& targetHost, const std::string& fileName,
                                       int spareOption, int downloadOption, int installOption)
    : QW_Request(hostName, deviceName),
      targetHost_(targetHost),
      fileName_(fileName),
      spareOption_(spareOption),
      downloadOption_(downloadOption),
      installOption_(installOption) {
    SetWaitTime(0);
}

QW_AutoFormatRequest::QW_AutoFormatRequest(const std::string& hostName, const std::string& deviceName,
                                           int enabled)
    : QW_Request(hostName, deviceName), enabled_(enabled) {}

// Prefix and suffix are stored unchecked; the device prefix and suffix conversions apply only when
// a request is read back.
QW_FormatDiskRequest::QW_FormatDiskRequest(const std::string& hostName, const std::string& deviceName,
                                           int prefix, int suffix)
    : QW_Request(hostName, deviceName), prefix_(prefix), suffix_(suffix) {}
