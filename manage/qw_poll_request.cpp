/*
 * Builds and assigns poll requests and turns the force flag read from a stream into 0 or 1. The
 * constructor hands host and device to the request base and stores the remaining poll fields as
 * given.
 */
#include "manage/qw_poll_request.h"

#include "model/qw_model_support.h"

QW_PollRequest::QW_PollRequest(const std::string& hostName, const std::string& deviceName,
                               int subsystemClassId, platform::Time lastPollTime,
                               const std::string& contactPerson, const std::string& description,
                               const std::string& arrayName, int force)
    : QW_ObjectReturningRequest(hostName, deviceName),
      subsystemClassId_(subsystemClassId),
      force_(force),
      lastPollTime_(lastPollTime),
      contactPerson_(contactPerson),
      description_(description),
      arrayName_(arrayName) {}

// Poll fields and returned_ are copied here; QW_Request's assignment then copies the rest.
QW_PollRequest& QW_PollRequest::operator=(const QW_PollRequest& other) {
    if (&other == this) return *this;
    subsystemClassId_ = other.subsystemClassId_;
    force_ = other.force_;
    lastPollTime_ = other.lastPollTime_;
    returned_ = other.returned_;
    contactPerson_ = other.contactPerson_;
    description_ = other.description_;
    arrayName_ = other.arrayName_;
    QW_Request::operator=(other);
    return *this;
}

// Serves as the converter for force_ when the request's fields are read.
int QW_PollRequest::_booleanConvert(unsigned int value) {
    return qw_model::ZeroOrOne(value, "QW_PollRequest::_booleanConvert: %d");
}
