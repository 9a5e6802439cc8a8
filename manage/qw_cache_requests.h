// Requests that change an SP subsystem's caches and memory: read or write
// cache on or off, the write-cache settings, the partitioning of SP memory,
// and statistics logging.
#pragma once

#include <string>

#include "manage/qw_request.h"
#include "model/qw_device.h"

// Switches the read cache (type 0) or the write cache (type 1) on or off.
class QW_CacheStateRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_CacheStateRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_CacheStateRequest() = default;
    QW_CacheStateRequest(const std::string& hostName, const std::string& deviceName, int cacheType,
                         int enabled, int sp);
    QW_CacheStateRequest(const QW_CacheStateRequest& other) = default;

    int GetCacheType() const { return cacheType_; }
    int IsEnabled() const { return enabled_; }
    int GetSP() const { return sp_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.cacheType_, qw_fields::Normalised);
        f.UInt(self.enabled_, qw_fields::Normalised);
        f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
    }

    int cacheType_ = 0;
    int enabled_ = 0;
    int sp_ = 0;
};

// Switches an SP's statistics logging on or off; reset 1 switches it off and
// on again.
class QW_StatsLogRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_StatsLogRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_StatsLogRequest() = default;
    QW_StatsLogRequest(const std::string& hostName, const std::string& deviceName, int reset, int logging,
                       int sp);
    QW_StatsLogRequest(const QW_StatsLogRequest& other) = default;

    int IsResetRequested() const { return reset_; }
    int IsLoggingEnabled() const { return logging_; }
    int GetSP() const { return sp_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.reset_, qw_fields::Normalised);
        f.UInt(self.logging_, qw_fields::Normalised);
        f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
    }

    int reset_ = 0;
    int logging_ = 0;
    int sp_ = 0;
};
