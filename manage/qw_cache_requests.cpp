/*
 * Defines the constructors of the four cache and memory requests. Each passes the host and device
 * name to QW_Request and stores its other arguments unchanged, with no range check, so callers
 * must give the codes and units the header describes.
 */
#include "manage/qw_cache_requests.h"

// The fields template streams cacheType and enabled through qw_fields::Normalised and sp through
// QW_Device::DeviceSuffixConvert.
QW_CacheStateRequest::QW_CacheStateRequest(const std::string& hostName, const std::string& deviceName,
                                           int cacheType, int enabled, int sp)
    : QW_Request(hostName, deviceName), cacheType_(cacheType), enabled_(enabled), sp_(sp) {}

// The request keeps its own copy of the write cache, so later changes to the caller's object do
// not reach it.
QW_WriteCacheRequest::QW_WriteCacheRequest(const std::string& hostName, const std::string& deviceName,
                                           const QW_WriteCache& writeCache)
    : QW_Request(hostName, deviceName), writeCache_(writeCache) {}

// The arguments follow the order in which _fields streams them, from sp through SP B system
// memory.
QW_MemoryPartitionRequest::QW_MemoryPartitionRequest(const std::string& hostName, const std::string& deviceName,
                                                     int sp, int pageSize, int writeCacheSize,
                                                     int spAReadCacheSize, int spBReadCacheSize, int raid3Size,
                                                     int spASystemMemorySize, int spBSystemMemorySize)
    : QW_Request(hostName, deviceName),
      sp_(sp),
      pageSize_(pageSize),
      writeCacheSize_(writeCacheSize),
      spAReadCacheSize_(spAReadCacheSize),
      spBReadCacheSize_(spBReadCacheSize),
      raid3Size_(raid3Size),
      spASystemMemorySize_(spASystemMemorySize),
      spBSystemMemorySize_(spBSystemMemorySize) {}

// Stored as given; only streaming converts sp.
QW_StatsLogRequest::QW_StatsLogRequest(const std::string& hostName, const std::string& deviceName, int reset,
                                       int logging, int sp)
    : QW_Request(hostName, deviceName), reset_(reset), logging_(logging), sp_(sp) {}
