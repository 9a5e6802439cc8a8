/*
 * Constructors for the trespass and background verify requests, plus the trespass code check used
 * when a request is read back.
 */
#include "manage/qw_lun_requests.h"

#include "model/qw_model_support.h"

QW_TrespassRequest::QW_TrespassRequest(const std::string& hostName, const std::string& deviceName,
                                       int trespassCode, int sp, int lunNumber)
    : QW_Request(hostName, deviceName), trespassCode_(trespassCode), sp_(sp), lunNumber_(lunNumber) {}

int QW_TrespassRequest::_trespassCodeConvert(unsigned int value) {
    // Passes 3 twice to KeepBelow, which matches the default trespass code, with a trace format
    // that names restoreGuts.
    return qw_model::KeepBelow(value, 3, 3, "QW_TrespassRequest::restoreGuts: %d");
}

// The arguments come in the order the fields are streamed: LUN number, enabled flag, then SP.
QW_BackgroundVerifyRequest::QW_BackgroundVerifyRequest(const std::string& hostName,
                                                       const std::string& deviceName, int lunNumber,
                                                       int enabled, int sp)
    : QW_Request(hostName, deviceName), lunNumber_(lunNumber), enabled_(enabled), sp_(sp) {}
