// Requests that act on one SP or one replaceable unit: reset an SP, set an
// SP's clock or its battery test time, clear an SP's event log, switch one
// CRU on or off.
#pragma once

#include <string>

#include "manage/qw_request.h"
#include "model/qw_device.h"

// Clears the event log of the SP with the given suffix.
class QW_ClearLogRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_ClearLogRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_ClearLogRequest() = default;
    QW_ClearLogRequest(const std::string& hostName, const std::string& deviceName, int sp);

    int GetSP() const { return sp_; }

    // Agent side: the subsystem clears the SP's log in the array; then the
    // agent's own model of that log is emptied as well.
    void Execute(QW_ERROR& result) override;

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
    }

    int sp_ = 0;
};

// Resets an SP: reset mode 1 with the command either SP accepts, otherwise
// the named SP.
class QW_RebootSPRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_RebootSPRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_RebootSPRequest() = default;
    QW_RebootSPRequest(const std::string& hostName, const std::string& deviceName, int sp, int resetMode);

    int GetSP() const { return sp_; }
    int GetResetMode() const { return resetMode_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
        f.UInt(self.resetMode_, qw_fields::Boolean);
    }

    int sp_ = 0;
    int resetMode_ = 0;
};

// Sets an SP's clock (battery-test flag 0) or its battery's test time (1).
class QW_SetTimeRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_SetTimeRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    // The time to set is the time of construction.
    QW_SetTimeRequest();
    QW_SetTimeRequest(const std::string& hostName, const std::string& deviceName, platform::Time time,
                      int batteryTestTime);

    platform::Time GetTime() const { return time_; }
    int IsBatteryTestTime() const { return batteryTestTime_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.Time(self.time_);
        f.UInt(self.batteryTestTime_, qw_fields::Boolean);
    }

    platform::Time time_;
    int batteryTestTime_ = 0;
};

// Switches the CRU at prefix (enclosure) and suffix (slot) on (1) or off (0).
class QW_CruOnOffRequest : public QW_Request {
    QW_DECLARE_PERSISTENT(QW_CruOnOffRequest)
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_CruOnOffRequest() = default;
    QW_CruOnOffRequest(const std::string& hostName, const std::string& deviceName, int prefix, int suffix,
                       int on);

    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }
    int IsOn() const { return on_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.prefix_, QW_Device::DevicePrefixConvert);
        f.UInt(self.suffix_, QW_Device::DeviceSuffixConvert);
        f.UInt(self.on_, qw_fields::Boolean);
    }

    int prefix_ = 0;
    int suffix_ = 0;
    int on_ = 0;
};
