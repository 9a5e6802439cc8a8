// Requests that act on firmware and disks: an SP firmware download from a
// file on the agent host, automatic disk formatting, and the format of one
// disk. (The requests that carry a list of disks are in
// qw_disk_list_requests.h.) Their fields travel after the request part, in
// the order listed.
#pragma once

#include <string>
#include <vector>

#include "manage/qw_request.h"
#include "model/qw_device.h"

// SP firmware download. The client waits without limit for every step.
class QW_FirmwareRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_FirmwareRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_FirmwareRequest();
    // targetHost: the agent host as the user named it (the builder routes by
    // it; the agent does not read it). fileName: the image on the agent host.
    QW_FirmwareRequest(const std::string& hostName, const std::string& deviceName,
                       const std::string& targetHost, const std::string& fileName, int spareOption,
                       int downloadOption, int installOption);

    unsigned int GetWaitTime() const override { return 0; }

    std::string GetTargetHost() const { return targetHost_; }
    std::string GetFileName() const { return fileName_; }
    int GetSpareOption() const { return spareOption_; }
    int GetDownloadOption() const { return downloadOption_; }
    int GetInstallOption() const { return installOption_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.String(self.targetHost_);
        f.String(self.fileName_);
        f.UInt(self.spareOption_, qw_fields::Boolean);
        f.UInt(self.downloadOption_, qw_fields::Boolean);
        f.UInt(self.installOption_, qw_fields::Boolean);
    }

    std::string targetHost_;
    std::string fileName_;
    int spareOption_ = 0;
    int downloadOption_ = 0;
    int installOption_ = 0;
};

// The subsystem's automatic disk formatting on (1) or off (0).
class QW_AutoFormatRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_AutoFormatRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_AutoFormatRequest() = default;
    QW_AutoFormatRequest(const std::string& hostName, const std::string& deviceName, int enabled);

    int IsAutoFormatEnabled() const { return enabled_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.enabled_, qw_fields::Boolean);
    }

    int enabled_ = 0;
};

// Formats the disk at prefix (enclosure) and suffix (slot).
class QW_FormatDiskRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_FormatDiskRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_FormatDiskRequest() = default;
    QW_FormatDiskRequest(const std::string& hostName, const std::string& deviceName, int prefix, int suffix);

    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.prefix_, QW_Device::DevicePrefixConvert);
        f.UInt(self.suffix_, QW_Device::DeviceSuffixConvert);
    }

    int prefix_ = 0;
    int suffix_ = 0;
};
