// Requests that move LUNs between SPs and switch background verify of one
// LUN. (The bind, unbind and change requests, which carry a whole LUN, are in
// qw_lun_bind_requests.h.)
#pragma once

#include <string>

#include "manage/qw_request.h"
#include "model/qw_device.h"

// Moves LUNs to an SP. Code 1 moves the one LUN named by the LUN number;
// 3 is the default and the value taken for an invalid code.
class QW_TrespassRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_TrespassRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_TrespassRequest() = default;
    QW_TrespassRequest(const std::string& hostName, const std::string& deviceName, int trespassCode, int sp,
                       int lunNumber);

    int GetTrespassCode() const { return trespassCode_; }
    // The suffix of the SP the LUNs go to.
    int GetSP() const { return sp_; }
    int GetLUNNumber() const { return lunNumber_; }

    // 0, 1 and 2 kept; anything else traced and read as 3.
    static int _trespassCodeConvert(unsigned int value);

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.trespassCode_, &QW_TrespassRequest::_trespassCodeConvert);
        f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
        f.UInt(self.lunNumber_);
    }

    int trespassCode_ = 3;
    int sp_ = 0;
    int lunNumber_ = 255;
};

// Background verify of one LUN on (1) or off (0); SP is the owner's suffix.
class QW_BackgroundVerifyRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_BackgroundVerifyRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_BackgroundVerifyRequest() = default;
    QW_BackgroundVerifyRequest(const std::string& hostName, const std::string& deviceName, int lunNumber,
                               int enabled, int sp);

    int GetLUNNumber() const { return lunNumber_; }
    int IsEnabled() const { return enabled_; }
    int GetSP() const { return sp_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.lunNumber_);
        f.UInt(self.enabled_, qw_fields::Boolean);
        f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
    }

    int lunNumber_ = 0;
    int enabled_ = 0;
    int sp_ = 0;
};
