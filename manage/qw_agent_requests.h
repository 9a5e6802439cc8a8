// The requests that concern the agent and its subsystems rather than one
// array, and the short description of a subsystem an agent may send:
//  - QW_RevisionRequest: first contact; the reply is the agent's revision record.
//  - QW_QueryServerSubsystemsRequest: the subsystems an agent manages.
//  - QW_HostRequest: one host connection of every subsystem of an agent.
#pragma once

#include <string>

#include "foundation/qw_object.h"
#include "foundation/qw_app_revision.h"
#include "manage/qw_request.h"

class QW_RevisionRequest : public QW_ObjectReturningRequest {
    QW_DECLARE_PERSISTENT(QW_RevisionRequest)

public:
    QW_RevisionRequest() = default;
    QW_RevisionRequest(const std::string& hostName, const std::string& deviceName)
        : QW_ObjectReturningRequest(hostName, deviceName) {}
    QW_RevisionRequest(const QW_RevisionRequest& other) = default;
    ~QW_RevisionRequest() override;
    QW_RevisionRequest& operator=(const QW_RevisionRequest& other);

    // The record an agent answers an older sender with (not streamed).
    QW_AppRevisionObject* GetReplyRecord() { return &replyRecord_; }

    // Agent side: the reply is the manager's revision record; a sender of
    // management library 3.00.00 to 3.00.04 gets a copy that carries its own
    // management-library revision and class level.
    void Execute(QW_ERROR& result) override;

    // The request part only.
    QW_REQUEST_STREAM(QW_Request)

private:
    template <class Self, class Fields>
    static void _fields(Self&, Fields&) {}

    QW_AppRevisionObject replyRecord_;
};

class QW_QueryServerSubsystemsRequest : public QW_ObjectReturningRequest {
    QW_DECLARE_PERSISTENT(QW_QueryServerSubsystemsRequest)

public:
    QW_QueryServerSubsystemsRequest() = default;
    QW_QueryServerSubsystemsRequest(const std::string& hostName, const std::string& deviceName,
                                    int sendEventLogs, int pollFirst)
        : QW_ObjectReturningRequest(hostName, deviceName),
          sendEventLogs_(sendEventLogs),
          pollFirst_(pollFirst) {}
    QW_QueryServerSubsystemsRequest(const QW_QueryServerSubsystemsRequest& other) = default;
    ~QW_QueryServerSubsystemsRequest() override;
    QW_QueryServerSubsystemsRequest& operator=(const QW_QueryServerSubsystemsRequest& other);

    // 1: the reply carries every entry of each SP's event log.
    int GetSendEventLogs() const { return sendEventLogs_; }
    // 1: the agent polls each subsystem before it answers.
    int GetPollFirst() const { return pollFirst_; }

    // Twice the stored wait: the agent may poll before it answers.
    unsigned int GetWaitTime() const override { return 2 * GetStoredWaitTime(); }

    // Agent side: every managed subsystem, or the one with the device name
    // (reason 9 when none has it), polled first when asked; an older sender
    // gets the unsupported companion of a subsystem class it does not know.
    void Execute(QW_ERROR& result) override;

    // The flags travel as the two 32-bit expansion items of class 0x43 of the
    // object part; saving replaces the object's class-0x43 items by them.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int sendEventLogs_ = 1;
    int pollFirst_ = 1;
};

class QW_HostRequest : public QW_ObjectReturningRequest {
    QW_DECLARE_PERSISTENT(QW_HostRequest)

public:
    QW_HostRequest() = default;
    QW_HostRequest(const std::string& hostName, const std::string& deviceName)
        : QW_ObjectReturningRequest(hostName, deviceName) {}
    // The request part; the copy starts with no returned objects.
    QW_HostRequest(const QW_HostRequest& other) : QW_ObjectReturningRequest(other) { returned_.clear(); }
    ~QW_HostRequest() override;

    // Agent side: host connection 0 of every managed subsystem, in the
    // manager's order.
    void Execute(QW_ERROR& result) override;

    QW_REQUEST_STREAM(QW_Request)

private:
    template <class Self, class Fields>
    static void _fields(Self&, Fields&) {}
};
