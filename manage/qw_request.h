// QW_Request: the base of every operation the system asks of a management
// agent. A builder creates one request per operation with its target names
// and its own fields and hands it to a factory; the agent client stamps the
// sender's identity and wait time into it, writes it and gives the reply's
// objects back to it. The builder owns the request.
//
// Every request carries the names of the host and of the subsystem (device)
// it is meant for, the sender's user name, revision record, local host name
// and address, and the time the client allows for each step of the exchange.
//
// Wire layout of the request part (every request class writes it first and
// its own fields after it): the QW_Object part, host name, device name,
// client name, client code (signed), stored wait time (unsigned), the
// revision record as an embedded object, local host name, local address.
#pragma once

#include <string>
#include <vector>

#include "foundation/qw_object.h"
#include "foundation/qw_app_revision.h"
#include "foundation/qw_error.h"
#include "manage/qw_request_fields.h"

// The objects of a reply (not owned by the list).
using QW_ObjectList = std::vector<QW_Object*>;

class QW_Request : public QW_Object {
public:
    static constexpr unsigned int kDefaultWaitTime = 25;

    // Revision record, local host name and address come from the manager;
    // wait time 25, empty names, client code -1.
    QW_Request();
    QW_Request(const std::string& hostName, const std::string& deviceName);
    // The copy stores what the source's GetWaitTime returns (a copy of a
    // request whose wait is doubled stores the doubled value).
    QW_Request(const QW_Request& other);
    ~QW_Request() override = 0;
    // Copies every request field, the stored wait time as it is, then the
    // time stamp (observers notified).
    QW_Request& operator=(const QW_Request& other);

    std::string GetHostName() const { return hostName_; }
    std::string GetDeviceName() const { return deviceName_; }
    std::string GetClientName() const { return clientName_; }
    int GetClientCode() const { return clientCode_; }
    std::string GetLocalHostName() const { return localHostName_; }
    std::string GetLocalAddress() const { return localAddress_; }
    QW_AppRevisionObject* GetRevision() { return &revision_; }
    const QW_AppRevisionObject* GetRevision() const { return &revision_; }
    int GetHighestClassID() const;
    unsigned int GetStoredWaitTime() const { return waitTime_; }

    void SetHostName(const std::string& name) { hostName_ = name; }
    void SetDeviceName(const std::string& name) { deviceName_ = name; }
    void SetClientName(const std::string& name) { clientName_ = name; }
    void SetClientCode(int code) { clientCode_ = code; }
    void SetWaitTime(unsigned int seconds) { waitTime_ = seconds; }

    // Seconds the client allows for each step of the exchange; 0 = no limit.
    virtual unsigned int GetWaitTime() const { return waitTime_; }
    // 1 when the reply carries objects besides its closing QW_ERROR.
    virtual int ReturnsObjects() const { return 0; }
    // Hands the reply's objects to the request; the base keeps none.
    virtual void SetReturnedObjects(const QW_ObjectList& objects);
    // Replaces the caller's list with the reply's objects; the base gives none.
    virtual void GetReturnedObjects(QW_ObjectList& objects) const;
    // Agent side: the managed subsystem that carries the request's device
    // name processes it; reason 9 when none does. The objects a class
    // returns belong to the agent's model (or to the request itself): the
    // caller writes them back and never deletes them.
    virtual void Execute(QW_ERROR& result);

    QW_REQUEST_STREAM(QW_Object)

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.String(self.hostName_);
        f.String(self.deviceName_);
        f.String(self.clientName_);
        f.Int(self.clientCode_);
        f.UInt(self.waitTime_);
        f.Embedded(self.revision_);
        f.String(self.localHostName_);
        f.String(self.localAddress_);
    }

    QW_AppRevisionObject revision_;
    unsigned int waitTime_ = kDefaultWaitTime;
    std::string hostName_;
    std::string deviceName_;
    std::string clientName_;
    int clientCode_ = -1;
    std::string localHostName_;
    std::string localAddress_;
};

// A request whose reply carries objects: it keeps the pointers it is given
// (it neither copies nor deletes the objects) until the builder takes them.
class QW_ObjectReturningRequest : public QW_Request {
public:
    using QW_Request::QW_Request;
    QW_ObjectReturningRequest(const QW_ObjectReturningRequest& other) = default;
    ~QW_ObjectReturningRequest() override = 0;
    QW_ObjectReturningRequest& operator=(const QW_ObjectReturningRequest& other) = default;

    int ReturnsObjects() const override { return 1; }
    void SetReturnedObjects(const QW_ObjectList& objects) override { returned_ = objects; }
    void GetReturnedObjects(QW_ObjectList& objects) const override { objects = returned_; }

protected:
    QW_ObjectList returned_;
};
