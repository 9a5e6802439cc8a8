#include "manage/qw_cache_requests.h"

QW_CacheStateRequest::QW_CacheStateRequest(const std::string& hostName, const std::string& deviceName,
                                           int cacheType, int enabled, int sp)
    : QW_Request(hostName, deviceName), cacheType_(cacheType), enabled_(enabled), sp_(sp) {}

QW_StatsLogRequest::QW_StatsLogRequest(const std::string& hostName, const std::string& deviceName, int reset,
                                       int logging, int sp)
    : QW_Request(hostName, deviceName), reset_(reset), logging_(logging), sp_(sp) {}
