/*
 * Drives QW_ClientFactory against a fake agent on a loopback port, with name resolution hooked so
 * that only kAgentHost resolves. A factory's first request opens one connection for a class-0x48
 * revision request and then a second one for the request itself. The class level the agent reports
 * is kept, and later requests above that level are refused without connecting. Tests script the
 * agent's replies in order, inject connect faults and hostile peers, and check the error texts and
 * origins for time-outs, malformed streams, unwanted objects and oversized replies. They also
 * check which objects reach the request.
 */
#include "manage/qw_client_factory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_app_revision.h"
#include "foundation/qw_revision.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_disk_list_requests.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_transfer_requests.h"
#include "platform/socket.h"
#include "request_wire.h"
#include "sim/agent_replies.h"
#include "sim/fake_agent.h"
#include "support/byte_writer.h"
#include "support/hostile_peer.h"
#include "support/trace_capture.h"
#include "support/wire_records.h"

#include <future>

namespace {

using sim::Exchange;
using sim::FakeAgent;
using sim::ReplyStream;
using testsupport::ByteWriter;
using testsupport::TraceCapture;
namespace nettest = platform::nettest;
using Clock = std::chrono::steady_clock;

constexpr char kAgentHost[] = "agenthost";
// Origin for failures to connect or to read the stream of a transfer. kProcess is the origin for
// problems with the revision handshake and for class-level refusals.
constexpr char kTransfer[] = "QW_ClientFactory::_performRemoteTransfer";
constexpr char kProcess[] = "QW_ClientFactory::ProcessRequest";
// A class ID of the class table under which no class is registered: the
// agent records such a probe's bytes without decoding it.
constexpr uint16_t kProbeId = 0x4b;

// A request of any class ID, without a registered class: the agent only
// records its bytes. Its wait is the stored one, or a fixed override.
class ProbeRequest : public QW_Request {
public:
    // A negative waitOverride means the stored wait is reported. A value of 0 or more replaces it,
    // and the tests pass 0 to send a request with no time limit.
    ProbeRequest(uint16_t classId, int returnsObjects, int waitOverride = -1)
        : QW_Request(kAgentHost, "sp0"),
          classId_(classId),
          returnsObjects_(returnsObjects),
          waitOverride_(waitOverride) {}
    ProbeRequest(const ProbeRequest&) = default;
    // The probe deletes every object the factory handed it, so a test that reads returned_ must
    // not delete those objects itself.
    ~ProbeRequest() override {
        for (QW_Object* o : returned_) delete o;
    }
    uint16_t isA() const override { return classId_; }
    // newSpecies keeps the class ID and the returnsObjects flag but not a wait override, so the
    // new instance reports its stored wait.
    ProbeRequest* newSpecies() const override { return new ProbeRequest(classId_, returnsObjects_); }
    ProbeRequest* copy() const override { return new ProbeRequest(*this); }
    unsigned int GetWaitTime() const override {
        return waitOverride_ >= 0 ? static_cast<unsigned int>(waitOverride_) : GetStoredWaitTime();
    }
    int ReturnsObjects() const override { return returnsObjects_; }
    // A probe built with returnsObjects 0 ignores any list it is given, so its returned_ stays
    // empty. Several tests rely on this when they check for dropped data.
    void SetReturnedObjects(const QW_ObjectList& objects) override {
        if (returnsObjects_) returned_ = objects;
    }
    void GetReturnedObjects(QW_ObjectList& objects) const override { objects = returned_; }

    QW_ObjectList returned_;  // owned by the probe for the tests' convenience

private:
    uint16_t classId_;
    int returnsObjects_;
    int waitOverride_;
};

// A revision record followed by an OK error, which is the shape the client needs in answer to its
// revision request. classLevel sets the level the factory will record for the agent.
std::vector<uint8_t> RevisionReply(int32_t classLevel = 93) {
    return ReplyStream().Revision(sim::AgentRevision(classLevel)).Error(sim::OkError()).Bytes();
}

std::vector<uint8_t> OkReply() { return ReplyStream().Error(sim::OkError()).Bytes(); }

class ClientFactoryTest : public requesttest::RequestTest {
protected:
    ClientFactoryTest() {
        // Only kAgentHost resolves, and it resolves to loopback. Every other name fails, which
        // UnknownHostGivesNoSuchHost depends on.
        nettest::SetResolveHook([](const std::string& name, platform::InetAddress& out) {
            if (name != kAgentHost) return false;
            out = platform::InetAddress::Loopback();
            return true;
        });
    }

    // requestWait is the factory's default per-request wait in seconds. The time-out tests pass 1
    // so that their waits stay short.
    std::unique_ptr<QW_ClientFactory> Factory(int requestWait = 120, const std::string& host = kAgentHost) {
        return std::make_unique<QW_ClientFactory>(host, agent_.Port(), requestWait);
    }

    // A factory that already made first contact (one connection served).
    std::unique_ptr<QW_ClientFactory> ContactedFactory(int requestWait = 120) {
        // Two scripted replies are used up here: one by the revision exchange and one by the
        // probe's own exchange. WaitServed(2) makes sure the agent has finished both before the
        // test pushes its own replies.
        auto f = Factory(requestWait);
        agent_.Push(Exchange::Reply(RevisionReply()));
        agent_.Push(Exchange::Reply(OkReply()));
        ProbeRequest probe(kProbeId, 0);
        QW_ERROR result;
        f->ProcessRequest(result, &probe);
        EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
        EXPECT_TRUE(agent_.WaitServed(2, std::chrono::seconds(5)));
        return f;
    }

    QW_ERROR Send(QW_ClientFactory& f, QW_Request& request) {
        QW_ERROR result;
        f.ProcessRequest(result, &request);
        return result;
    }

    nettest::Scope netScope_;
    FakeAgent agent_;
};

TEST_F(ClientFactoryTest, FirstRequestMakesTwoConnectionsAndTheNextOne) {
    auto f = Factory();
    // Before any contact the factory knows no class level and reports 0. It becomes 93 only after
    // the revision reply.
    EXPECT_EQ(f->GetAgentClassLevelKnown(), 0);
    EXPECT_EQ(f->MatchesName(kAgentHost), 0);
    agent_.Push(Exchange::Reply(RevisionReply()));
    agent_.Push(Exchange::Reply(OkReply()));
    // Three replies for three connections: the revision request and the first probe, then one
    // connection for the second probe, because the handshake is not repeated.
    agent_.Push(Exchange::Reply(OkReply()));

    ProbeRequest first(kProbeId, 0);
    QW_ERROR r = Send(*f, first);
    EXPECT_EQ(r.IsOK(), 1) << r.GetDescription();
    EXPECT_EQ(f->GetAgentClassLevelKnown(), 93);
    EXPECT_EQ(f->RevisionDiffers(), 0);
    ASSERT_TRUE(agent_.WaitServed(2, std::chrono::seconds(5)));

    ProbeRequest second(kProbeId, 0);
    EXPECT_EQ(Send(*f, second).IsOK(), 1);
    ASSERT_TRUE(agent_.WaitServed(3, std::chrono::seconds(5)));
    EXPECT_EQ(agent_.ConnectionCount(), 3u);

    // The agent records requests in the order they arrive, so index 0 is the handshake and the
    // probes follow.
    std::vector<sim::Received> got = agent_.ReceivedRequests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].ClassId(), 0x48);
    EXPECT_EQ(got[1].ClassId(), kProbeId);
    EXPECT_EQ(got[2].ClassId(), kProbeId);

    // The revision request as the agent decoded it: stamped by the client.
    auto* revision = dynamic_cast<QW_RevisionRequest*>(got[0].request.get());
    ASSERT_NE(revision, nullptr) << got[0].decodeError;
    EXPECT_EQ(revision->GetClientName(), requesttest::kUser);
    EXPECT_EQ(revision->GetClientCode(), 0);
    EXPECT_EQ(revision->GetStoredWaitTime(), 120u);
    EXPECT_EQ(revision->GetHostName(), kAgentHost);
    EXPECT_EQ(revision->GetDeviceName(), "sp0");
    // The stamps stay on the request that was sent.
    EXPECT_EQ(first.GetClientName(), requesttest::kUser);
    EXPECT_EQ(first.GetClientCode(), 0);
    EXPECT_EQ(first.GetStoredWaitTime(), 120u);
}

TEST_F(ClientFactoryTest, RevisionRequestBytesAreTheGoldenVector) {
    auto f = Factory();
    agent_.Push(Exchange::Reply(RevisionReply()));
    agent_.Push(Exchange::Reply(OkReply()));
    ProbeRequest probe(kProbeId, 0);
    EXPECT_EQ(Send(*f, probe).IsOK(), 1);
    ASSERT_TRUE(agent_.WaitServed(1, std::chrono::seconds(5)));

    // This golden record includes the stream header because it is compared with the raw bytes the
    // agent received on the connection.
    ByteWriter golden;
    golden.Header().Begin(0x48);
    requesttest::WriteRequestPart(golden);
    golden.End();
    EXPECT_EQ(testsupport::Hex(agent_.ReceivedRequests()[0].bytes), testsupport::Hex(golden.Bytes()));
}

TEST_F(ClientFactoryTest, ConnectionRefusedGivesAgentNotRunning) {
    int port;
    {
        // The fake agent is destroyed at the end of this block, so nothing listens on its port any
        // longer and the connect is refused.
        FakeAgent closed;
        port = closed.Port();
    }
    QW_ClientFactory f(kAgentHost, port, 120);
    ProbeRequest probe(kProbeId, 0);
    QW_ERROR r = Send(f, probe);
    EXPECT_EQ(r.IsOK(), 0);
    EXPECT_STREQ(r.GetDescription(), "Agent not running");
    EXPECT_STREQ(r.GetErrorOrigination(), kTransfer);
    EXPECT_STREQ(r.GetApplicationAndRevision(), QW_RaidWhatString());
    // A locally made error carries the library's own what-string and zero debug values. A failed
    // first contact also leaves the class level unknown.
    EXPECT_EQ(r.GetDebugValue1(), 0u);
    EXPECT_EQ(f.GetAgentClassLevelKnown(), 0);
}

TEST_F(ClientFactoryTest, InjectedSocketFailuresGiveTheirTexts) {
    struct Case {
        nettest::ConnectFault fault;
        const char* text;
    } cases[] = {{nettest::ConnectFault::kRefused, "Agent not running"},
                 {nettest::ConnectFault::kAddressNotAvailable, "Host does not exist"}};
    for (const Case& c : cases) {
        nettest::SetConnectFault(c.fault);
        auto f = Factory();
        ProbeRequest probe(kProbeId, 0);
        EXPECT_STREQ(Send(*f, probe).GetDescription(), c.text);
    }
    EXPECT_EQ(agent_.ConnectionCount(), 0u);
}

TEST_F(ClientFactoryTest, UnknownHostGivesNoSuchHost) {
    auto f = Factory(120, "nosuchhost");
    ProbeRequest probe(kProbeId, 0);
    QW_ERROR r = Send(*f, probe);
    EXPECT_STREQ(r.GetDescription(), "No such host 'nosuchhost'");
    EXPECT_STREQ(r.GetErrorOrigination(), kTransfer);
}

// A connect that never completes costs the whole 25-second connect timeout once (checked as 24 to
// 40 s) and lowers the factory's timeout to 7. The next failure then takes about 7 s, and the
// first successful contact restores 25.
TEST_F(ClientFactoryTest, ConnectTimeOutShortensTheNextConnectUntilOneSucceeds) {
    auto f = Factory();
    nettest::SetConnectFault(nettest::ConnectFault::kNeverCompletes);
    ProbeRequest probe(kProbeId, 0);
    auto start = Clock::now();
    QW_ERROR r = Send(*f, probe);
    double first = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_STREQ(r.GetDescription(), "User connect attempt timed out.");
    EXPECT_EQ(f->GetConnectTimeout(), 7);
    EXPECT_GE(first, 24.0);
    EXPECT_LT(first, 40.0);

    start = Clock::now();
    EXPECT_STREQ(Send(*f, probe).GetDescription(), "User connect attempt timed out.");
    double second = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(second, 6.0);
    EXPECT_LT(second, 15.0);

    nettest::SetConnectFault(nettest::ConnectFault::kNone);
    agent_.Push(Exchange::Reply(RevisionReply()));
    agent_.Push(Exchange::Reply(OkReply()));
    EXPECT_EQ(Send(*f, probe).IsOK(), 1);
    EXPECT_EQ(f->GetConnectTimeout(), 25);
}

TEST_F(ClientFactoryTest, SilentPeerBeforeItsHeaderTimesOutAsAConnectStep) {
    // With a request wait of 1, a peer that accepts but never sends its stream header fails after
    // about a second. This counts as a connect time-out and also lowers the connect timeout to 7.
    auto f = Factory(1);
    agent_.Push(Exchange::Silent());
    ProbeRequest probe(kProbeId, 0);
    auto start = Clock::now();
    QW_ERROR r = Send(*f, probe);
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_STREQ(r.GetDescription(), "User connect attempt timed out.");
    EXPECT_EQ(f->GetConnectTimeout(), 7);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 10.0);
}

TEST_F(ClientFactoryTest, SilentPeerAfterItsHeaderTimesOutAsADataTransfer) {
    // Here the header arrives and the connection stays open, so the wait is for the first data
    // item. The failure therefore comes from _retrieveNextDataItem as a data-transfer time-out
    // with the socket error added.
    auto f = ContactedFactory(1);
    agent_.Push(Exchange::ReplyAndHold(ReplyStream().Bytes()));
    ProbeRequest probe(kProbeId, 0);
    QW_ERROR r = Send(*f, probe);
    EXPECT_EQ(std::string(r.GetDescription()).rfind("User data transfer timed out. Err: ", 0), 0u)
        << r.GetDescription();
    EXPECT_STREQ(r.GetErrorOrigination(), "QW_ClientFactory::_retrieveNextDataItem");
}

TEST_F(ClientFactoryTest, RequestWithoutLimitWaitsForASlowAgent) {
    auto f = ContactedFactory(1);
    Exchange slow = Exchange::Reply(OkReply());
    slow.delay = std::chrono::milliseconds(1500);
    agent_.Push(slow);
    // The override of 0 removes the limit, so a 1.5 s delay, longer than the factory's 1 s request
    // wait, still succeeds.
    ProbeRequest noLimit(kProbeId, 0, 0);
    QW_ERROR r = Send(*f, noLimit);
    EXPECT_EQ(r.IsOK(), 1) << r.GetDescription();
}

TEST_F(ClientFactoryTest, UnlimitedWaitEndsWhenThePeerGoesAway) {
    auto f = ContactedFactory(1);
    ByteWriter partial;
    // The record is cut short and the peer closes the connection. Even with no time limit the read
    // ends, and the missing item is reported as a null data pointer.
    partial.Header().Begin(0x0a).U32(0);  // the record breaks off
    agent_.Push(Exchange::Reply(partial.Bytes()));
    ProbeRequest noLimit(kProbeId, 0, 0);
    QW_ERROR r = Send(*f, noLimit);
    EXPECT_STREQ(r.GetDescription(), "Client received null data pointer.");
}

TEST_F(ClientFactoryTest, BadHeaderIsAStreamError) {
    auto f = ContactedFactory();
    // These bytes are not a valid stream header. The failure is a stream error with kTransfer as
    // its origin, and unlike a time-out it leaves the connect timeout at 25.
    agent_.Push(Exchange::Reply({'e', 's', 2, 0, 2, 4, 4, 2, 4}));
    ProbeRequest probe(kProbeId, 0);
    QW_ERROR r = Send(*f, probe);
    EXPECT_STREQ(r.GetDescription(), "Client non-data stream error. Err: [STREAM] Bad input stream");
    EXPECT_STREQ(r.GetErrorOrigination(), kTransfer);
    EXPECT_EQ(f->GetConnectTimeout(), 25);
}

TEST_F(ClientFactoryTest, UnknownClassInTheReply) {
    auto f = ContactedFactory();
    ByteWriter reply;
    // No class is registered under 0x7777 (30583), so the reply object cannot be created, and the
    // class factory's message is passed through inside the client's text.
    reply.Header().Begin(0x7777).End();
    agent_.Push(Exchange::Reply(reply.Bytes()));
    ProbeRequest probe(kProbeId, 0);
    QW_ERROR r = Send(*f, probe);
    EXPECT_STREQ(r.GetDescription(),
                 "Client reporting network transfer error. Err: [NOCREATE] RWFactory: no create "
                 "function for class with ID 30583 (0x7777)");
    EXPECT_STREQ(r.GetErrorOrigination(), "QW_ClientFactory::_retrieveNextDataItem");
}

TEST_F(ClientFactoryTest, ErrorReplyIsReturnedAsReceivedAndObjectsBeforeItAreDropped) {
    auto f = ContactedFactory();
    // Every field of the agent's error record comes back unchanged in the result: text, origin,
    // application string, time stamp and debug values, including the all-ones debug value 1. The
    // two host connections sent before it are dropped, so the probe gets nothing.
    sim::WireError failure = sim::FailedError("SP B: User request timed out.", "QW_Agent::Poll");
    failure.timeStamp = 777;
    failure.debug[0] = 4294967295u;
    failure.debug[3] = 9;
    sim::WireHostConnection c;
    c.hostName = "h";
    agent_.Push(Exchange::Reply(ReplyStream().HostConnection(c).HostConnection(c).Error(failure).Bytes()));
    ProbeRequest probe(kProbeId, 1);
    QW_ERROR r = Send(*f, probe);
    EXPECT_EQ(r.IsOK(), 0);
    EXPECT_STREQ(r.GetDescription(), "SP B: User request timed out.");
    EXPECT_STREQ(r.GetErrorOrigination(), "QW_Agent::Poll");
    EXPECT_STREQ(r.GetApplicationAndRevision(), "@(#)agent test");
    EXPECT_EQ(r.GetDebugValue1(), 4294967295u);
    EXPECT_EQ(r.GetDebugValue4(), 9u);
    EXPECT_EQ(r.GetTimeStamp().Seconds(), 777u);
    EXPECT_TRUE(probe.returned_.empty());
}

TEST_F(ClientFactoryTest, ObjectsReachARequestThatReturnsThemInArrivalOrder) {
    auto f = ContactedFactory();
    sim::WireHostConnection a, b;
    a.hostName = "first";
    b.hostName = "second";
    agent_.Push(Exchange::Reply(ReplyStream().HostConnection(a).HostConnection(b).Error(sim::OkError()).Bytes()));
    // Class 0x53 with returnsObjects 1: the probe gets both host connections in the order the
    // agent sent them.
    ProbeRequest probe(0x53, 1);
    QW_ERROR r = Send(*f, probe);
    EXPECT_EQ(r.IsOK(), 1) << r.GetDescription();
    ASSERT_EQ(probe.returned_.size(), 2u);
    EXPECT_EQ(static_cast<QW_HostConnection*>(probe.returned_[0])->GetHostName(), "first");
    EXPECT_EQ(static_cast<QW_HostConnection*>(probe.returned_[1])->GetHostName(), "second");
}

// For a request that returns no objects, a plain OK reply passes. A reply that carries a host
// connection is refused even though its closing error is OK, and the refusal is traced under
// kTransfer.
TEST_F(ClientFactoryTest, ObjectsForADatalessRequestFailWithReason33) {
    auto f = ContactedFactory();
    agent_.Push(Exchange::Reply(OkReply()));
    ProbeRequest dataless(kProbeId, 0);
    EXPECT_EQ(Send(*f, dataless).IsOK(), 1);

    sim::WireHostConnection c;
    agent_.Push(Exchange::Reply(ReplyStream().HostConnection(c).Error(sim::OkError()).Bytes()));
    TraceCapture trace;
    QW_ERROR r = Send(*f, dataless);
    EXPECT_STREQ(r.GetDescription(), "Client received data on dataless request.");
    EXPECT_STREQ(r.GetErrorOrigination(), kTransfer);
    EXPECT_TRUE(trace.Contains(
        "QW_ClientFactory::_performRemoteTransfer - Client received data on dataless request.."));
}

TEST_F(ClientFactoryTest, BareRecordThatIsNoModelObjectIsRefused) {
    auto f = ContactedFactory();
    ByteWriter reply;
    reply.Header();
    // A bare descriptor record followed by an OK error. It is no object the client accepts as
    // returned data, so nothing reaches the probe.
    sim::PutDescriptor(reply, sim::WireDescriptor{0x20, {1}, {}, {}});
    sim::PutError(reply, sim::OkError());
    agent_.Push(Exchange::Reply(reply.Bytes()));
    ProbeRequest probe(0x53, 1);
    TraceCapture trace;
    QW_ERROR r = Send(*f, probe);
    EXPECT_STREQ(r.GetDescription(), "Client received incorrect data for given operation.");
    EXPECT_TRUE(probe.returned_.empty());
}

// An empty reply to the revision request leaves the class level unknown, so each later request
// starts again with a new revision request. The agent only ever sees two 0x48 requests and never
// the probe itself.
TEST_F(ClientFactoryTest, EmptyRevisionReplyMeansIncompatibleAndIsRetriedEachTime) {
    auto f = Factory();
    agent_.Push(Exchange::Reply(ReplyStream().Bytes()));
    agent_.Push(Exchange::Reply(ReplyStream().Bytes()));
    ProbeRequest probe(kProbeId, 0);
    for (int i = 0; i < 2; ++i) {
        QW_ERROR r = Send(*f, probe);
        EXPECT_STREQ(r.GetDescription(), "Client and server versions incompatible.");
        EXPECT_STREQ(r.GetErrorOrigination(), kProcess);
    }
    EXPECT_EQ(f->GetAgentClassLevelKnown(), 0);
    ASSERT_TRUE(agent_.WaitServed(2, std::chrono::seconds(5)));
    std::vector<sim::Received> got = agent_.ReceivedRequests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].ClassId(), 0x48);
    EXPECT_EQ(got[1].ClassId(), 0x48);
}

// Each case is a bad answer to the revision request: an OK with no revision, an object ahead of
// the revision, or two revisions. In every case the level stays 0, and only the too-much-data case
// leaves no trace.
TEST_F(ClientFactoryTest, MalformedRevisionReplies) {
    sim::WireHostConnection c;
    struct Case {
        std::vector<uint8_t> reply;
        const char* text;
        const char* trace;
    } cases[] = {
        {OkReply(), "Client received null data pointer.",
         "QW_ClientFactory::ProcessRequest - Client received null data pointer."},
        {ReplyStream().HostConnection(c).Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes(),
         "Client received incorrect data for given operation.",
         "QW_ClientFactory::ProcessRequest - Client received incorrect data for given operation."},
        {ReplyStream().Revision(sim::AgentRevision()).Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes(),
         "Client received too much data for given operation.", nullptr},
    };
    for (const Case& k : cases) {
        auto f = Factory();
        agent_.Push(Exchange::Reply(k.reply));
        TraceCapture trace;
        ProbeRequest probe(kProbeId, 0);
        QW_ERROR r = Send(*f, probe);
        EXPECT_STREQ(r.GetDescription(), k.text);
        EXPECT_STREQ(r.GetErrorOrigination(), kProcess);
        EXPECT_EQ(f->GetAgentClassLevelKnown(), 0);
        if (k.trace) {
            EXPECT_TRUE(trace.Contains(k.trace));
        } else {
            EXPECT_EQ(trace.Count(), 0u);
        }
    }
}

// An agent level of 0x4c admits the 0x4b probe. A class-0x5c request is refused from the stored
// level alone, so the agent still counts only the two connections of first contact.
TEST_F(ClientFactoryTest, RequestAboveTheAgentsClassLevelIsRefusedWithoutAConnection) {
    auto f = Factory();
    // An agent that knows the class IDs up to 0x4b.
    agent_.Push(Exchange::Reply(RevisionReply(0x4c)));
    agent_.Push(Exchange::Reply(OkReply()));
    ProbeRequest known(kProbeId, 0);
    EXPECT_EQ(Send(*f, known).IsOK(), 1);
    EXPECT_EQ(f->GetAgentClassLevelKnown(), 0x4c);
    EXPECT_EQ(f->RevisionDiffers(), 1);
    ASSERT_TRUE(agent_.WaitServed(2, std::chrono::seconds(5)));

    ProbeRequest cruRead(0x5c, 0);
    QW_ERROR r = Send(*f, cruRead);
    EXPECT_STREQ(r.GetDescription(), "Server wrong version to accept this request.");
    EXPECT_STREQ(r.GetErrorOrigination(), kProcess);
    EXPECT_EQ(agent_.ConnectionCount(), 2u);
}

TEST_F(ClientFactoryTest, AgentOfClassLevel0x48TakesAPollButNoCruBlockRead) {
    auto f = Factory();
    agent_.Push(Exchange::Reply(RevisionReply(0x48)));
    agent_.Push(Exchange::Reply(OkReply()));
    // At level 0x48 the poll gets through and reaches the agent decoded, with the subsystem class
    // ID 0x0f it was built with.
    QW_PollRequest poll(kAgentHost, "sp0", 0x0f, platform::Time(0), "", "", "", 1);
    EXPECT_EQ(Send(*f, poll).IsOK(), 1);
    EXPECT_EQ(poll.GetWaitTime(), 240u);  // per reply object, with the default request wait
    ASSERT_TRUE(agent_.WaitServed(2, std::chrono::seconds(5)));
    std::vector<sim::Received> got = agent_.ReceivedRequests();
    ASSERT_EQ(got.size(), 2u);
    auto* sent = dynamic_cast<QW_PollRequest*>(got[1].request.get());
    ASSERT_NE(sent, nullptr) << got[1].decodeError;
    EXPECT_EQ(sent->GetSubsystemClassID(), 0x0f);

    // The block read is refused by the level check alone. No third connection is made.
    QW_CruBlockReadRequest cru(kAgentHost, "sp0", "/tmp/cru", "here", 1, 0, 8);
    EXPECT_STREQ(Send(*f, cru).GetDescription(), "Server wrong version to accept this request.");
    EXPECT_EQ(cru.GetWaitTime(), 0u);  // were it sent: no limit
    EXPECT_EQ(agent_.ConnectionCount(), 2u);
}

TEST_F(ClientFactoryTest, RevisionDiffersOnTheManagementLibraryRevision) {
    auto f = Factory();
    sim::WireRevision older = sim::AgentRevision();
    older.numbers[6] = 1;  // management library 3.01
    // Changing only numbers[6] of the agent's revision record makes RevisionDiffers report 1 and
    // makes GetRaidRevision(1) read 1, even though the class level is unchanged.
    agent_.Push(Exchange::Reply(ReplyStream().Revision(older).Error(sim::OkError()).Bytes()));
    agent_.Push(Exchange::Reply(OkReply()));
    ProbeRequest probe(kProbeId, 0);
    EXPECT_EQ(Send(*f, probe).IsOK(), 1);
    EXPECT_EQ(f->RevisionDiffers(), 1);
    EXPECT_EQ(f->GetAgentRevision().GetRaidRevision(1), 1);
}

TEST_F(ClientFactoryTest, UserNameThatDoesNotFitIsReplaced) {
    // An empty user name and a 32-character one both give the fixed replacement text, while 31
    // characters are kept. The name therefore has to be between 1 and 31 characters.
    for (const std::string& user : {std::string(), std::string(32, 'u')}) {
        testsupport::FixedIdentity identity(requesttest::kLocalHost, requesttest::kLocalAddress, user);
        auto f = ContactedFactory();
        agent_.Push(Exchange::Reply(OkReply()));
        ProbeRequest probe(kProbeId, 0);
        EXPECT_EQ(Send(*f, probe).IsOK(), 1);
        EXPECT_EQ(probe.GetClientName(), "Can not determine client name.");
    }
    testsupport::FixedIdentity fits(requesttest::kLocalHost, requesttest::kLocalAddress, std::string(31, 'u'));
    auto f = ContactedFactory();
    agent_.Push(Exchange::Reply(OkReply()));
    ProbeRequest probe(kProbeId, 0);
    EXPECT_EQ(Send(*f, probe).IsOK(), 1);
    EXPECT_EQ(probe.GetClientName(), std::string(31, 'u'));
}

// Untrusted replies: each gives a clear error, never a crash, a hang or a leak.
TEST_F(ClientFactoryTest, MalformedRepliesGiveClearErrors) {
    auto header = [] { return ByteWriter().Header(); };
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
        const char* prefix;
    } cases[] = {
        {"nothing at all", {}, "Client non-data stream error. Err: [STREAM] Bad input stream"},
        {"header only", header().Bytes(), "Client received null data pointer."},
        {"garbage record", header().Raw({'x', 1, 2, 3}).Bytes(), "Client received null data pointer."},
        {"nil record", header().Nil().Bytes(), "Client received null data pointer."},
        {"back reference across objects", header().Ref(1).Bytes(),
         "Client reporting network transfer error. Err: [REF] Bad persistence reference"},
        {"huge string then end", header().Begin(0x0a).U32(0).U32(0).U32(0xfffffff0u).U32(0xfffffff0u).Bytes(),
         "Client reporting network transfer error. Err: [STREAM] String of 4294967280 characters exceeds the "
         "limit of 65536"},
        {"huge descriptor count", header().Begin(0x0a).U32(0).U32(0x7fffffff).Bytes(),
         "Client received null data pointer."},
        {"missing brace", header().U8(':').U16(0x0a).U8('x').Bytes(), "Client received null data pointer."},
    };
    // Each case gets a fresh factory that has made contact, so one failure cannot affect the next.
    // Only the start of the description is compared, because some texts end in a socket or stream
    // detail.
    for (const Case& k : cases) {
        auto f = ContactedFactory();
        agent_.Push(Exchange::Reply(k.reply));
        ProbeRequest probe(0x53, 1);
        QW_ERROR r = Send(*f, probe);
        EXPECT_EQ(r.IsOK(), 0) << k.name;
        EXPECT_EQ(std::string(r.GetDescription()).rfind(k.prefix, 0), 0u)
            << k.name << ": " << r.GetDescription();
        EXPECT_TRUE(probe.returned_.empty()) << k.name;
    }
}

TEST_F(ClientFactoryTest, DeeplyNestedReplyIsRefused) {
    auto f = ContactedFactory();
    ByteWriter reply;
    reply.Header();
    // Host connections nested through their status records would need
    // errors inside errors; descriptors nest objects directly.
    for (int i = 0; i < 200; ++i) reply.Begin(0x4a).U32(1).U32(0).U32(0).U32(0).U32(1);
    // Two hundred nested descriptor records, each announcing one nested object, with no end. The
    // test checks only that the reply fails, not its text.
    agent_.Push(Exchange::Reply(reply.Bytes()));
    ProbeRequest probe(0x53, 1);
    QW_ERROR r = Send(*f, probe);
    EXPECT_EQ(r.IsOK(), 0);
}

TEST_F(ClientFactoryTest, HandlerAnswersWhatNoScriptCovers) {
    // The handler answers every connection the script does not cover. Revision requests get a
    // revision reply, and anything else gets a host connection whose device name tells whether the
    // agent could decode the request.
    agent_.SetHandler([](const sim::Received& received) {
        if (received.ClassId() == 0x48) return Exchange::Reply(RevisionReply());
        sim::WireHostConnection c;
        c.deviceName = received.decodeError.empty() ? "decoded" : "raw";
        return Exchange::Reply(ReplyStream().HostConnection(c).Error(sim::OkError()).Bytes());
    });
    auto f = Factory();
    // A class ID beyond the class table: no class is registered under it, so
    // the agent cannot decode the request, and still answers.
    ProbeRequest probe(0x7e, 1);
    TraceCapture trace;  // the class table traces the unknown ID
    EXPECT_EQ(Send(*f, probe).IsOK(), 1);
    ASSERT_EQ(probe.returned_.size(), 1u);
    EXPECT_EQ(static_cast<QW_HostConnection*>(probe.returned_[0])->GetDeviceName(), "raw");

    QW_HostRequest host(kAgentHost, "sp0");
    EXPECT_EQ(Send(*f, host).IsOK(), 1);
    QW_ObjectList objects;
    host.GetReturnedObjects(objects);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(static_cast<QW_HostConnection*>(objects[0])->GetDeviceName(), "decoded");
    // A host request's list does not own its objects, so the test deletes the one it received. The
    // probe's objects are deleted by the probe.
    delete objects[0];
}

TEST_F(ClientFactoryTest, PeerThatClosesAtOnceOrNeverReads) {
    auto f = ContactedFactory(1);
    // A peer that closes right after accepting gives a stream error. A mute peer that never reads
    // is reported as a connect time-out after the 1 s wait.
    agent_.Push(Exchange::CloseAtOnce());
    ProbeRequest probe(kProbeId, 0);
    QW_ERROR r = Send(*f, probe);
    EXPECT_EQ(r.IsOK(), 0);
    EXPECT_EQ(std::string(r.GetDescription()).rfind("Client non-data stream error. Err: ", 0), 0u)
        << r.GetDescription();

    agent_.Push(Exchange::Mute());
    EXPECT_STREQ(Send(*f, probe).GetDescription(), "User connect attempt timed out.");
}

TEST_F(ClientFactoryTest, NullRequestIsRefused) {
    auto f = Factory();
    TraceCapture trace;
    QW_ERROR result;
    f->ProcessRequest(result, nullptr);
    // A null request is refused at once with the null-pointer text, and the agent sees no
    // connection.
    EXPECT_STREQ(result.GetDescription(), "Attempt to dereference a null pointer");
    EXPECT_EQ(agent_.ConnectionCount(), 0u);
}

// Agents that try to hold the client: silent ones, endless replies, records
// that announce more than ever comes.
class HostileAgentTest : public ClientFactoryTest {
protected:
    // A client of the hostile peer that made first contact with it.
    std::unique_ptr<QW_ClientFactory> HostileClient(int requestWait, bool waitGiven) {
        // Both answers are queued before the client exists, so the revision exchange and the probe
        // of first contact are served. SetWaitGiven then decides whether requests with no wait of
        // their own get a per-step limit.
        peer_.AnswerNext(RevisionReply());
        peer_.AnswerNext(OkReply());
        auto f = std::make_unique<QW_ClientFactory>(kAgentHost, peer_.Port(), requestWait);
        f->SetWaitGiven(waitGiven ? 1 : 0);
        ProbeRequest probe(kProbeId, 0);
        EXPECT_EQ(Send(*f, probe).IsOK(), 1);
        return f;
    }

    static std::vector<uint8_t> Header() { return ByteWriter().Header().Bytes(); }
    static std::vector<uint8_t> RevisionRecord() {
        ByteWriter w;
        testsupport::RevisionRecord(w, 0, {});
        return w.Bytes();
    }
    static double SecondsSince(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    testsupport::HostilePeer peer_;
};

TEST_F(HostileAgentTest, AGivenLimitBoundsTheTransfersThatOtherwiseWaitForEver) {
    peer_.BeSilent();
    auto f = HostileClient(1, true);
    QW_CruBlockReadRequest cru;
    QW_UploadDumpRequest upload;
    QW_FirmwareRequest firmware;
    QW_DownloadDiskRequest download;
    QW_Request* transfers[] = {&cru, &upload, &firmware, &download};
    // Each of the four transfer requests reports a wait of 0. With a given limit, StepSeconds
    // gives each of them the factory's 1 s, so the silent peer fails them in about a second.
    for (QW_Request* request : transfers) {
        SCOPED_TRACE(request->isA());
        ASSERT_EQ(request->GetWaitTime(), 0u);
        EXPECT_EQ(f->StepSeconds(*request), 1);
        auto start = Clock::now();
        QW_ERROR r = Send(*f, *request);
        // The agent's header never came: reported as that step's time-out.
        EXPECT_STREQ(r.GetDescription(), "User connect attempt timed out.");
        EXPECT_GE(SecondsSince(start), 0.9);
        EXPECT_LT(SecondsSince(start), 10.0);
    }
    // Requests with a wait of their own keep it.
    QW_PollRequest poll;
    poll.SetWaitTime(1);
    // A poll whose own wait is 1 gets a step of 2 seconds and not the given limit.
    EXPECT_EQ(f->StepSeconds(poll), 2);
}

TEST_F(HostileAgentTest, WithoutAGivenLimitATransferStillWaitsForTheAgent) {
    peer_.BeSilent();
    auto f = HostileClient(1, false);
    QW_CruBlockReadRequest cru;
    EXPECT_EQ(f->StepSeconds(cru), 0);
    // The send runs on another thread, so the test can see that it is still waiting after 2.5 s.
    // The test then stops the peer and checks that the send ends within 10 s with an error.
    auto pending = std::async(std::launch::async, [&] { return Send(*f, cru); });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(2500)), std::future_status::timeout);
    peer_.Stop();  // the agent goes: the wait ends
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(pending.get().IsOK(), 0);
}

TEST_F(HostileAgentTest, EndlessValidRecordsEndAtTheGivenLimitForTheWholeReply) {
    // The peer sends the header and then repeats a valid revision record without end. The 1 s
    // limit covers the whole reply and not each record, so the send ends within 5 s with no
    // objects handed over.
    peer_.Behave(Header(), RevisionRecord());
    peer_.Pace(1);
    auto f = HostileClient(1, true);
    ProbeRequest probe(kProbeId, 1);
    auto start = Clock::now();
    QW_ERROR r = Send(*f, probe);
    double took = SecondsSince(start);
    EXPECT_EQ(std::string(r.GetDescription()).rfind("User data transfer timed out. Err: ", 0), 0u)
        << r.GetDescription();
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 5.0);
    EXPECT_TRUE(probe.returned_.empty());
    EXPECT_GT(peer_.HostileBytesSent(), 0u);
}

TEST_F(HostileAgentTest, EndlessRecordsWithoutALimitEndAtTheReplyByteLimit) {
    peer_.Behave(Header(), RevisionRecord());
    auto f = HostileClient(120, false);
    // With no time limit, only the 1 MiB reply byte limit stops the endless records. The bound on
    // bytes sent allows 32 MiB beyond it for what socket buffers take in.
    f->SetReplyByteLimit(size_t{1} << 20);
    ProbeRequest probe(kProbeId, 1);
    QW_ERROR r = Send(*f, probe);
    EXPECT_STREQ(r.GetDescription(), "Client received too much data for given operation.");
    EXPECT_TRUE(probe.returned_.empty());
    // Ended by the bytes, long before the object cap (a hundred times as many).
    EXPECT_LT(peer_.HostileBytesSent(), (size_t{1} << 20) + (size_t{32} << 20));
    // The next reply starts counting afresh.
    peer_.AnswerNext(OkReply());
    // The same factory answers a normal OK reply after the refused one.
    EXPECT_EQ(Send(*f, probe).IsOK(), 1);
}

TEST_F(HostileAgentTest, AHugeAnnouncedLengthReadsNoFurtherThanTheReplyByteLimit) {
    // A closing error whose first text announces 4 GB, then filler without end.
    ByteWriter prefix;
    // The error record's first text announces a length of 0xffffffff, and the filler is 64 KiB of
    // 'x' sent over and over. The client must stop at its byte limit or at the reader's bound on
    // text length, and never try to read the announced length.
    prefix.Header().Begin(0x0a).ObjectPart(0).U32(0xffffffffu).U32(0xffffffffu);
    peer_.Behave(prefix.Bytes(), std::vector<uint8_t>(1 << 16, 'x'));
    auto f = HostileClient(120, false);
    ProbeRequest probe(kProbeId, 0);
    QW_ERROR r = Send(*f, probe);
    EXPECT_EQ(r.IsOK(), 0);
    const std::string text = r.GetDescription();
    // Refused by the byte limit, or earlier by the reader's own bound on the text.
    EXPECT_TRUE(text == "Client received too much data for given operation." ||
                text.rfind("Client reporting network transfer error.", 0) == 0)
        << text;
    // What the peer got into the socket beyond the limit is what the buffers hold.
    EXPECT_LT(peer_.HostileBytesSent(), QW_ClientFactory::kMaxReplyBytes + (size_t{32} << 20));
}

}  // namespace

namespace {

// GetHighestID maps a class ID to a level through the process-wide table: 0x47 gives 71 and 0x5c
// gives 92. IDs 0 and 93 give 0, and the lookup of 93 is traced with the ID written twice.
TEST(ClassLevelGate, ReadsTheProcessWideClassTable) {
    EXPECT_EQ(QW_RAIDXX::GetHighestID(0x47), 71);
    EXPECT_EQ(QW_RAIDXX::GetHighestID(0x5c), 92);
    TraceCapture trace;
    EXPECT_EQ(QW_RAIDXX::GetHighestID(0), 0);
    EXPECT_EQ(QW_RAIDXX::GetHighestID(93), 0);
    EXPECT_TRUE(trace.Contains("QW_UniqueTable::GetHighestID 93 93"));
}

}  // namespace
