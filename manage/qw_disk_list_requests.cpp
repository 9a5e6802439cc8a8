/*
 * Defines the disk-list request constructors; each request keeps its own copy of the disk list.
 */
#include "manage/qw_disk_list_requests.h"

// Every disk download passes 0, 1, 1 as QW_FirmwareRequest's last three arguments.
QW_DownloadDiskRequest::QW_DownloadDiskRequest(const std::string& hostName, const std::string& deviceName,
                                               const std::string& targetHost, const std::string& fileName,
                                               const QW_DiskList& disks)
    : QW_FirmwareRequest(hostName, deviceName, targetHost, fileName, 0, 1, 1), disks_(disks) {}

// flashOn is stored as given.
QW_FlashRequest::QW_FlashRequest(const std::string& hostName, const std::string& deviceName,
                                 const QW_DiskList& disks, int flashOn)
    : QW_Request(hostName, deviceName), disks_(disks), flashOn_(flashOn) {}

