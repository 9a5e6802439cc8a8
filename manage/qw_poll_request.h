// QW_PollRequest: asks an agent for everything that changed in one subsystem
// since a given time. The reply's objects are the changed model objects,
// which the requesting subsystem merges into its own model. The request also
// carries the requester's view of its host connection (contact person,
// description, array name). Its reply wait is twice the stored wait time.
#pragma once

#include <string>

#include "manage/qw_request.h"

class QW_PollRequest : public QW_ObjectReturningRequest {
    QW_DECLARE_PERSISTENT(QW_PollRequest)
    QW_REQUEST_STREAM(QW_ObjectReturningRequest)

public:
    QW_PollRequest() = default;
    QW_PollRequest(const std::string& hostName, const std::string& deviceName, int subsystemClassId,
                   platform::Time lastPollTime, const std::string& contactPerson,
                   const std::string& description, const std::string& arrayName, int force);
    // The copy holds the same returned-object pointers as the source.
    QW_PollRequest(const QW_PollRequest& other) = default;
    // Copies the poll fields and the returned-object pointers, then the request part.
    QW_PollRequest& operator=(const QW_PollRequest& other);

    unsigned int GetWaitTime() const override { return 2 * GetStoredWaitTime(); }

    int GetSubsystemClassID() const { return subsystemClassId_; }
    int IsForced() const { return force_; }
    platform::Time GetLastPollTime() const { return lastPollTime_; }
    std::string GetContactPerson() const { return contactPerson_; }
    std::string GetDescription() const { return description_; }
    std::string GetArrayName() const { return arrayName_; }

    // 0 and 1 kept; any other force flag is traced and read as 0.
    static int _booleanConvert(unsigned int value);

    // Agent side: polls the subsystem first when the poll is due (forced,
    // no interval, or the interval since the connection's last poll has
    // passed), then returns the objects changed since the requester's last
    // poll time, less those of classes an older requester does not know.
    void Execute(QW_ERROR& result) override;

    // The agent's wait before a poll when the requester's last poll time is
    // the current second (so that what the poll changes is stamped later
    // than that time). Tests install one that does not wait; returns the
    // previous one.
    using SleepFunction = void (*)(int seconds);
    static SleepFunction SetSleep(SleepFunction sleep);

private:
    template <class Self, class Fields>
    static void _fields(Self& self, Fields& f) {
        f.UInt(self.subsystemClassId_);
        f.UInt(self.force_, &QW_PollRequest::_booleanConvert);
        f.Time(self.lastPollTime_);
        f.String(self.contactPerson_);
        f.String(self.description_);
        f.String(self.arrayName_);
    }

    int subsystemClassId_ = 0;
    int force_ = 0;
    platform::Time lastPollTime_;
    std::string contactPerson_;
    std::string description_;
    std::string arrayName_;
};
