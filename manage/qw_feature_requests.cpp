/*
 * Constructors for the feature requests, plus the RAID type check applied when a stored type is
 * read back. Each constructor hands the host and device names to the request base and stores its
 * other arguments unchecked.
 */
#include "manage/qw_feature_requests.h"

#include "model/qw_model_support.h"

QW_DiskWriteCacheRequest::QW_DiskWriteCacheRequest(const std::string& hostName, const std::string& deviceName,
                                                   int selector, int state)
    : QW_Request(hostName, deviceName), selector_(selector), state_(state) {}

QW_RAIDOptimizationRequest::QW_RAIDOptimizationRequest(const std::string& hostName,
                                                       const std::string& deviceName, int type)
    : QW_Request(hostName, deviceName), type_(type) {}

int QW_RAIDOptimizationRequest::_typeConvert(unsigned int value) {
    // Passes 2 twice to KeepBelow, which matches the type's default, with a trace format that
    // names restoreGuts, where the value is read.
    return qw_model::KeepBelow(value, 2, 2, "QW_RAIDOptimizationRequest::restoreGuts %d");
}

QW_LoopRequest::QW_LoopRequest(const std::string& hostName, const std::string& deviceName, int sp, int md,
                               int mfb, int invertedPle, int lfe, int dm)
    : QW_Request(hostName, deviceName), sp_(sp), md_(md), mfb_(mfb), invertedPle_(invertedPle), lfe_(lfe),
      dm_(dm) {}
