// Requests that change an SP subsystem's caches and memory: read or write
// cache on or off, the write-cache settings, the partitioning of SP memory,
// and statistics logging.
#pragma once

#include <string>

#include "manage/qw_request.h"
#include "model/qw_device.h"
#include "model/qw_partition.h"

// Switches the read cache (type 0) or the write cache (type 1) on or off.
class QW_CacheStateRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_CacheStateRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_CacheStateRequest() = default;
    QW_CacheStateRequest(const std::string& hostName, const std::string& deviceName, int cacheType,
                         int enabled, int sp);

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

// Changes the write-cache settings to those of the carried write cache.
class QW_WriteCacheRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_WriteCacheRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_WriteCacheRequest() = default;
    // The write cache is copied.
    QW_WriteCacheRequest(const std::string& hostName, const std::string& deviceName,
                         const QW_WriteCache& writeCache);

    QW_WriteCache* GetWriteCache() { return &writeCache_; }
    const QW_WriteCache* GetWriteCache() const { return &writeCache_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.Embedded(self.writeCache_);
    }

    QW_WriteCache writeCache_;
};

// Re-partitions the SP memory. Sizes as the SP subsystem computes them: the
// cache page size in KB, the others in MB.
class QW_MemoryPartitionRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_MemoryPartitionRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_MemoryPartitionRequest() = default;
    QW_MemoryPartitionRequest(const std::string& hostName, const std::string& deviceName, int sp, int pageSize,
                              int writeCacheSize, int spAReadCacheSize, int spBReadCacheSize, int raid3Size,
                              int spASystemMemorySize, int spBSystemMemorySize);

    int GetSP() const { return sp_; }
    int GetPageSize() const { return pageSize_; }
    int GetWriteCacheSize() const { return writeCacheSize_; }
    int GetSPAReadCacheSize() const { return spAReadCacheSize_; }
    int GetSPBReadCacheSize() const { return spBReadCacheSize_; }
    // The same for both SPs.
    int GetRaid3Size() const { return raid3Size_; }
    // System memory above the minimum.
    int GetSPASystemMemorySize() const { return spASystemMemorySize_; }
    int GetSPBSystemMemorySize() const { return spBSystemMemorySize_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
        f.UInt(self.pageSize_, QW_WriteCache::_pageSizeConvert);
        f.UInt(self.writeCacheSize_);
        f.UInt(self.spAReadCacheSize_);
        f.UInt(self.spBReadCacheSize_);
        f.UInt(self.raid3Size_);
        f.UInt(self.spASystemMemorySize_);
        f.UInt(self.spBSystemMemorySize_);
    }

    int sp_ = 0;
    int pageSize_ = 0;
    int writeCacheSize_ = 0;
    int spAReadCacheSize_ = 0;
    int spBReadCacheSize_ = 0;
    int raid3Size_ = 0;
    int spASystemMemorySize_ = 0;
    int spBSystemMemorySize_ = 0;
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
