// Requests that set features only the newer SP firmware of the DPE-based
// arrays offers: the disk write-cache features, the RAID optimization type
// and the fibre-loop control bits of one SP.
#pragma once

#include <string>

#include "manage/qw_request.h"
#include "model/qw_device.h"

// Sets one of the two disk write-cache features (selector 1 or 0) to the state.
class QW_DiskWriteCacheRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_DiskWriteCacheRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_DiskWriteCacheRequest() = default;
    QW_DiskWriteCacheRequest(const std::string& hostName, const std::string& deviceName, int selector,
                             int state);

    int GetSelector() const { return selector_; }
    int GetState() const { return state_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.selector_, qw_fields::Boolean);
        f.UInt(self.state_, qw_fields::Boolean);
    }

    int selector_ = 0;
    int state_ = 0;
};

// Sets the RAID optimization type (0 or 1; 2 is the default and the value
// taken for an invalid type).
class QW_RAIDOptimizationRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_RAIDOptimizationRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_RAIDOptimizationRequest() = default;
    QW_RAIDOptimizationRequest(const std::string& hostName, const std::string& deviceName, int type);

    int GetRAIDOptimizationType() const { return type_; }

    // 0 and 1 kept; anything else traced and read as 2.
    static int _typeConvert(unsigned int value);

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.type_, &QW_RAIDOptimizationRequest::_typeConvert);
    }

    int type_ = 2;
};

// Writes the loop control bits of the SP with the given suffix. Inverted PLE
// 1 writes PLE 0 and the other way round.
class QW_LoopRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_LoopRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_LoopRequest() = default;
    QW_LoopRequest(const std::string& hostName, const std::string& deviceName, int sp, int md, int mfb,
                   int invertedPle, int lfe, int dm);

    int GetSP() const { return sp_; }
    int GetMD() const { return md_; }
    int GetMFB() const { return mfb_; }
    int GetInvertedPLE() const { return invertedPle_; }
    int GetLFE() const { return lfe_; }
    int GetDM() const { return dm_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
        f.UInt(self.md_, qw_fields::Boolean);
        f.UInt(self.mfb_, qw_fields::Boolean);
        f.UInt(self.invertedPle_, qw_fields::Boolean);
        f.UInt(self.lfe_, qw_fields::Boolean);
        f.UInt(self.dm_, qw_fields::Boolean);
    }

    int sp_ = 0;
    int md_ = 0;
    int mfb_ = 0;
    int invertedPle_ = 0;
    int lfe_ = 0;
    int dm_ = 0;
};
