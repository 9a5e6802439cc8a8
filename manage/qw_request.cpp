/*
 * Builds, copies and assigns the request base; its default constructor asks the QW_RAIDXX manager
 * for the revision record, the local host name and the local address, so every request starts with
 * the sender's identity. The base never hands back objects: it ignores what it is given and
 * empties the caller's list.
 */
#include "manage/qw_request.h"

#include "manage/qw_raidxx.h"

QW_Request::QW_Request()
    : revision_(*QW_RAIDXX::GetRAIDXX()->GetRevision()),
      localHostName_(QW_RAIDXX::GetRAIDXX()->GetLocalHostName()),
      localAddress_(QW_RAIDXX::GetRAIDXX()->GetLocalAddress()) {}

// Delegates first, so the manager-supplied fields are set before the two names are stored.
QW_Request::QW_Request(const std::string& hostName, const std::string& deviceName) : QW_Request() {
    hostName_ = hostName;
    deviceName_ = deviceName;
}

QW_Request::QW_Request(const QW_Request& other)
    : QW_Object(other),
      revision_(other.revision_),
      waitTime_(other.GetWaitTime()),
      hostName_(other.hostName_),
      deviceName_(other.deviceName_),
      clientName_(other.clientName_),
      clientCode_(other.clientCode_),
      localHostName_(other.localHostName_),
      localAddress_(other.localAddress_) {}

QW_Request::~QW_Request() = default;

QW_Request& QW_Request::operator=(const QW_Request& other) {
    if (&other == this) return *this;
    hostName_ = other.hostName_;
    deviceName_ = other.deviceName_;
    clientName_ = other.clientName_;
    clientCode_ = other.clientCode_;
    waitTime_ = other.waitTime_;
    revision_ = other.revision_;
    localHostName_ = other.localHostName_;
    localAddress_ = other.localAddress_;
    QW_Object::operator=(other);
    return *this;
}

// The sender's class level; QW_PollRequest drops any returned object whose class ID reaches it.
int QW_Request::GetHighestClassID() const { return revision_.GetClassLevel(); }

void QW_Request::SetReturnedObjects(const QW_ObjectList&) {}

void QW_Request::GetReturnedObjects(QW_ObjectList& objects) const { objects.clear(); }

QW_ObjectReturningRequest::~QW_ObjectReturningRequest() = default;
