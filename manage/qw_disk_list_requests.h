// Requests that carry a list of disks: a disk firmware download to the
// listed disks and LED flashing of the listed disks. The list travels as a
// 4-byte count, then each disk as an embedded object record.
#pragma once

#include <string>
#include <vector>

#include "manage/qw_firmware_requests.h"
#include "model/qw_disk_device.h"

using QW_DiskList = std::vector<QW_DiskDevice>;

// Disk firmware download to the listed disks (download and install options 1).
class QW_DownloadDiskRequest : public QW_FirmwareRequest {
    QW_DECLARE_PERSISTENT(QW_DownloadDiskRequest)
    QW_REQUEST_STREAM(QW_FirmwareRequest)

public:
    QW_DownloadDiskRequest() = default;
    QW_DownloadDiskRequest(const std::string& hostName, const std::string& deviceName,
                           const std::string& targetHost, const std::string& fileName, const QW_DiskList& disks);

    QW_DiskList* GetDiskList() { return &disks_; }
    const QW_DiskList* GetDiskList() const { return &disks_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.EmbeddedList(self.disks_);
    }

    QW_DiskList disks_;
};

// LED flashing of the listed disks on (1) or off (0).
class QW_FlashRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_FlashRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_FlashRequest() = default;
    QW_FlashRequest(const std::string& hostName, const std::string& deviceName, const QW_DiskList& disks,
                    int flashOn);

    QW_DiskList* GetDiskList() { return &disks_; }
    const QW_DiskList* GetDiskList() const { return &disks_; }
    int IsFlashOn() const { return flashOn_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.EmbeddedList(self.disks_);
        f.UInt(self.flashOn_, qw_fields::Boolean);
    }

    QW_DiskList disks_;
    int flashOn_ = 0;
};

