// Requests that carry a whole LUN: bind or unbind it, or change the settings
// of a bound LUN. The LUN travels as an embedded object record, followed by
// the request's flag, and is read back into the request's own LUN.
#pragma once

#include <string>

#include "manage/qw_request.h"
#include "model/qw_lun.h"

// The common part: the LUN and one flag that reads as 1 for any non-zero value.
class QW_LunRequest : public QW_Request {
    QW_REQUEST_STREAM(QW_Request)

public:
    QW_LUN* GetLUN() { return &lun_; }
    const QW_LUN* GetLUN() const { return &lun_; }

protected:
    explicit QW_LunRequest(int flag) : flag_(flag) {}
    // The LUN is copied.
    QW_LunRequest(const std::string& hostName, const std::string& deviceName, const QW_LUN& lun, int flag)
        : QW_Request(hostName, deviceName), lun_(lun), flag_(flag) {}
    int _flag() const { return flag_; }

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.Embedded(self.lun_);
        f.UInt(self.flag_, qw_fields::Normalised);
    }

    QW_LUN lun_;
    int flag_;
};

// Binds (flag 1, the default) or unbinds (flag 0) the LUN.
class QW_BindUnbindRequest : public QW_LunRequest {
    QW_DECLARE_PERSISTENT(QW_BindUnbindRequest)

public:
    QW_BindUnbindRequest() : QW_LunRequest(1) {}
    QW_BindUnbindRequest(const std::string& hostName, const std::string& deviceName, const QW_LUN& lun,
                         int bind)
        : QW_LunRequest(hostName, deviceName, lun, bind) {}

    int IsBind() const { return _flag(); }
};

// Changes the settings of a bound LUN to those of the carried LUN. The flag
// is 1 when the change sets the LUN's prefetch parameters back to their
// defaults: the LUN's own prefetch values are then not written.
class QW_ChangeLunRequest : public QW_LunRequest {
    QW_DECLARE_PERSISTENT(QW_ChangeLunRequest)

public:
    QW_ChangeLunRequest() : QW_LunRequest(0) {}
    QW_ChangeLunRequest(const std::string& hostName, const std::string& deviceName, const QW_LUN& lun,
                        int prefetchToDefaults)
        : QW_LunRequest(hostName, deviceName, lun, prefetchToDefaults) {}

    int IsPrefetchToDefaults() const { return _flag(); }
};
