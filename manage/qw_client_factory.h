// QW_ClientFactory: the client of one management agent. Every request is one
// exchange on a TCP connection of its own: connect, write the stream header
// and the request, read the agent's header and objects up to the closing
// QW_ERROR, close. The first exchange of each factory asks for the agent's
// revision record; a request whose class the agent does not know is refused
// without being sent. Every blocking step is bounded by a socket watchdog.
// A reply is bounded in objects and bytes, and in time as a whole when the
// user gave the request wait.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "foundation/qw_error.h"
#include "foundation/qw_app_revision.h"
#include "foundation/qw_timed_lock.h"
#include "manage/qw_factory.h"
#include "platform/persist.h"

class QW_Request;

class QW_ClientFactory : public QW_Factory {
public:
    // Limit of the portal, connect and header steps.
    static constexpr int kStepSeconds = 25;
    // Connect limit after a connect attempt that ran out of time.
    static constexpr int kShortConnectSeconds = 7;
    // Most objects one reply may carry before the closing QW_ERROR.
    static constexpr size_t kMaxReplyObjects = 1u << 20;
    // Most bytes one reply may carry, header and closing QW_ERROR included.
    static constexpr size_t kMaxReplyBytes = size_t{64} << 20;

    // The factory name is the agent's host name as the user gave it.
    QW_ClientFactory(const std::string& agentHostName, int agentPort, int requestWait);
    ~QW_ClientFactory() override;

    // Runs the request under the factory's lock (first contact first when
    // needed) and assigns the outcome to result. Network trouble never
    // throws: it comes back as an error whose OK flag is 0.
    void ProcessRequest(QW_ERROR& result, QW_Request* request) override;

    // One exchange with the agent.
    QW_ERROR _performRemoteTransfer(QW_Request* request);

    // 1 when the agent's record differs from the manager's own (management
    // library major or minor revision, or class level).
    int RevisionDiffers() const;

    // 0 until the first revision exchange succeeded, then the agent's class level.
    int GetAgentClassLevelKnown() const { return agentClassLevelKnown_; }
    const QW_AppRevisionObject& GetAgentRevision() const { return agentRevision_; }
    int GetAgentPort() const { return agentPort_; }
    int GetRequestWait() const { return requestWait_; }
    int GetConnectTimeout() const { return connectTimeout_; }
    // 1 when the request wait is a limit the user gave: it then also bounds
    // the steps of requests that otherwise wait without limit (transfers),
    // and each reply as a whole.
    void SetWaitGiven(int given) { waitGiven_ = given != 0; }
    int GetWaitGiven() const { return waitGiven_ ? 1 : 0; }
    // Most bytes a reply may carry (kMaxReplyBytes unless set otherwise).
    void SetReplyByteLimit(size_t bytes) { replyByteLimit_ = bytes; }
    size_t GetReplyByteLimit() const { return replyByteLimit_; }
    // The seconds each step of the request's exchange may take (0: no limit).
    int StepSeconds(const QW_Request& request) const;

    // The socket and watchdog of one exchange (defined with the exchange).
    class Connection;
    // Reads one reply object within the given seconds (0: no limit). Always
    // gives an object: a locally made QW_ERROR when nothing could be read.
    std::unique_ptr<platform::Persistent> _retrieveNextDataItem(platform::InStream& in, int seconds,
                                                                Connection& connection);

private:
    QW_ERROR _firstContact(QW_Request* request);
    // The outcome of a failure of the network layer or the stream reader
    // (other than a socket failure) during an exchange.
    QW_ERROR ToolkitFailure(Connection& connection, const char* text);

    int agentClassLevelKnown_ = 0;
    QW_AppRevisionObject agentRevision_;
    int agentPort_;
    int requestWait_;
    int connectTimeout_ = kStepSeconds;
    bool waitGiven_ = false;
    size_t replyByteLimit_ = kMaxReplyBytes;
    QW_TimedLock lock_;
};
