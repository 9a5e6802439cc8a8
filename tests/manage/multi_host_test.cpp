// The multi-host manager against the scripted agent on 127.0.0.1: the
// subsystem query, taking subsystems into management, polling them and
// routing actions through the agent's client factory.
#include "manage/qw_multi_host_raidxx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_client_factory.h"
#include "manage/qw_host.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_register.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_subsystem_kinds.h"
#include "manage/qw_subsystem_observer.h"
#include "platform/socket.h"
#include "sim/agent_replies.h"
#include "sim/fake_agent.h"
#include "support/fixed_identity.h"
#include "support/model_builder.h"
#include "support/trace_capture.h"

namespace {

using sim::Exchange;
using sim::ReplyStream;
using testsupport::TraceCapture;
namespace nettest = platform::nettest;

// The fixture's resolve hook maps this name, "AgentHost" and "otherhost" to loopback, where the
// fake agent listens.
constexpr char kAgentHost[] = "agenthost";

// Builds a wire Skelm subsystem reached through SP A and SP B of the agent host, with one LUN per
// number and one DAE prefix. Each LUN is owned by SP 2 and has a single partition. The wire name
// is one the manager is expected to replace with "host - device".
sim::WireSkelmSubsystem Skelm(std::vector<int> luns = {0}) {
    sim::WireSkelmSubsystem s;
    s.base.timeStamp = 3000000000u;
    s.base.connections = {sim::SPConnection(kAgentHost, "spa", 1), sim::SPConnection(kAgentHost, "spb", 2)};
    s.base.name = "as the agent names it";
    for (int n : luns) {
        modeltest::Wire::LUNValues lun;
        lun.lun = n;
        lun.currentOwner = 2;
        lun.defaultOwner = 2;
        lun.partitions.push_back({0x10000, 0x800000, 7, 4 + n, n, n, 7, 4 + n});
        s.luns.push_back(lun);
    }
    s.daePrefixes = {8};
    return s;
}

// The agent's reply to the subsystem query: the subsystems, then the status.
std::vector<uint8_t> QueryReply(const std::vector<sim::WireSkelmSubsystem>& subsystems,
                                const sim::WireError& status = sim::OkError()) {
    modeltest::Wire w;
    for (const auto& s : subsystems) sim::PutSkelmSubsystem(w, s);
    sim::PutError(w.w, status);
    return w.Bytes();
}

// Answers the revision request that opens first contact with a host, before its query is sent.
std::vector<uint8_t> RevisionReply() {
    return ReplyStream().Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes();
}
// A reply that carries only a success status.
std::vector<uint8_t> OkReply() { return ReplyStream().Error(sim::OkError()).Bytes(); }

class CountingSubsystemObserver : public QW_SubsystemObserver {
public:
    // Returns 0, so the manager keeps the observer registered after each notification.
    int Notify(QW_Subsystem*) override { return ++count, 0; }
    int count = 0;
};

class MultiHostTest : public ::testing::Test {
protected:
    MultiHostTest() {
        QW_RegisterAllClasses();
        // Any name other than the three listed fails to resolve.
        nettest::SetResolveHook([](const std::string& name, platform::InetAddress& out) {
            if (name != kAgentHost && name != "AgentHost" && name != "otherhost") return false;
            out = platform::InetAddress::Loopback();
            return true;
        });
        // The manager sends to the fake agent's port with a request timeout of 10.
        manager_.SetAgentPort(agent_.Port());
        manager_.SetRequestTimeout(10);
    }

    QW_ERROR AddHost(const std::string& host = kAgentHost, const std::string& device = "") {
        QW_ERROR result;
        // Starting at -1 shows that AddHost wrote differs. Each call expects 0.
        int differs = -1;
        manager_.AddHost(result, host, device, &differs, 1, 1);
        EXPECT_EQ(differs, 0);
        return result;
    }
    // First contact and a query answered with reply.
    QW_ERROR FirstAddHost(const std::vector<uint8_t>& reply) {
        agent_.Push(Exchange::Reply(RevisionReply()));
        agent_.Push(Exchange::Reply(reply));
        return AddHost();
    }
    // Expects exactly one managed subsystem. The result is null if the first Skelm entry is some
    // other type.
    QW_SkelmSubsystem* OnlySkelm() {
        EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
        return dynamic_cast<QW_SkelmSubsystem*>(manager_.GetSkelmSubsystem(0));
    }

    testsupport::FixedClock clock_{913621361};
    testsupport::FixedIdentity identity_;
    // Members are destroyed in reverse order, so the manager goes before the agent it talks to,
    // and both go before the network scope.
    nettest::Scope netScope_;
    sim::FakeAgent agent_;
    QW_MultiHostRAIDXX manager_;
};

TEST_F(MultiHostTest, AddHostTakesTheAgentsSkelmSubsystemIntoManagement) {
    CountingSubsystemObserver added;
    manager_.RegisterSubsysAddObserver(&added);
    const QW_ERROR result = FirstAddHost(QueryReply({Skelm()}));
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();

    // The query went out with both flags, for every subsystem.
    const std::vector<sim::Received> received = agent_.ReceivedRequests();
    ASSERT_EQ(received.size(), 2u);
    // Index 0 is the revision request of first contact, and index 1 is the query.
    EXPECT_EQ(received[1].ClassId(), QW_QueryServerSubsystemsRequest_ClassId);
    auto* query = dynamic_cast<QW_QueryServerSubsystemsRequest*>(received[1].request.get());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetDeviceName(), "");

    QW_SkelmSubsystem* s = OnlySkelm();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(manager_.GetNumberOfSPSubsystems(), 1u);
    // The manager names the subsystem after its first connection's host and device, not the
    // agent's wire name.
    EXPECT_EQ(s->GetName(), "agenthost - spa");
    EXPECT_EQ(added.count, 1);
    ASSERT_EQ(s->GetNumberOfHostConnections(), 2u);
    // Client factory lookup ignores the case of the host name. Both connections are bound to that
    // one factory and carry the agent host as caller.
    QW_Factory* factory = manager_.GetClientFactory("AGENTHOST");
    ASSERT_NE(factory, nullptr);
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_EQ(s->GetHostConnectionAt(i)->_getFactory(), factory);
        EXPECT_EQ(s->GetHostConnectionAt(i)->GetCallerHostName(), kAgentHost);
    }
    EXPECT_EQ(s->GetNumberOfLUNs(), 1u);
    // LUN names extend the subsystem name with the LUN number.
    EXPECT_EQ(s->GetLUNByNumber(0)->GetName(), "agenthost - spa - 0");
    EXPECT_EQ(s->GetNumberOfDAEs(), 1u);
    // Name lookup ignores the case of the host but not the device, and an empty host matches any
    // host. The subsystem is also found by its identifier.
    EXPECT_EQ(manager_.GetSubsystemByName("AGENTHOST", "spb"), s);
    EXPECT_EQ(manager_.GetSubsystemByName(kAgentHost, "SPB"), nullptr);
    EXPECT_EQ(manager_.GetSubsystemByName("", "spa"), s);
    EXPECT_EQ(manager_.GetSubsystemByIdentifier("DPE-SN"), s);
    ASSERT_EQ(manager_.GetNumberOfHosts(), 1);
    // The host lists the subsystem's own connection object, as pointer equality shows.
    EXPECT_EQ(manager_.GetHostAt(0)->GetHostConnectionAt(0), s->GetHostConnectionAt(0));
    manager_.DeregisterSubsysAddObserver(&added);
}

TEST_F(MultiHostTest, TheSameArrayAgainUpdatesTheKnownSubsystem) {
    ASSERT_EQ(FirstAddHost(QueryReply({Skelm({0})})).IsOK(), 1);
    QW_SkelmSubsystem* known = OnlySkelm();
    ASSERT_NE(known, nullptr);
    // The factory persists: no second first contact. "HostA" and "hosta" are one host.
    agent_.Push(Exchange::Reply(QueryReply({Skelm({0, 1})})));
    ASSERT_EQ(AddHost("AgentHost").IsOK(), 1);
    EXPECT_EQ(manager_.GetNumberOfHosts(), 1);
    EXPECT_EQ(OnlySkelm(), known);
    // LUN 1 from the second reply is merged into the known subsystem. The same two SPs are
    // reported, so the connection count stays at 2.
    EXPECT_EQ(known->GetNumberOfLUNs(), 2u);
    EXPECT_EQ(known->GetNumberOfHostConnections(), 2u);
    // The host lists a connection of the subsystem that survived.
    QW_Host* host = manager_.GetHostAt(0);
    ASSERT_EQ(host->GetNumberOfHostConnections(), 1);
    EXPECT_EQ(host->GetHostConnectionAt(0), known->GetHostConnectionAt(0));
}

TEST_F(MultiHostTest, PollMergesTheAgentsReplyAndActionsReachTheOwningSP) {
    ASSERT_EQ(FirstAddHost(QueryReply({Skelm({0})})).IsOK(), 1);
    QW_SkelmSubsystem* s = OnlySkelm();
    ASSERT_NE(s, nullptr);
    testsupport::RecordingObserver observer;
    s->RegisterObserver(&observer);

    // SP A's poll reply lists LUNs 0 and 3 and carries both (LUN 0 bound as
    // before); SP B's is empty.
    modeltest::Wire a;
    // The component list gives a time stamp and the LUN numbers 0 and 3, and the LUN records
    // follow.
    sim::PutComponentList(a.w, 3000000100u, 1, {0, 3});
    a.Restart();
    a.LUN(Skelm({0}).luns[0]);
    modeltest::Wire::LUNValues lun3;
    lun3.lun = 3;
    lun3.currentOwner = 2;
    lun3.partitions.push_back({0, 100, 8, 4, 3, 3, 8, 4});
    a.Restart();
    a.LUN(lun3);
    sim::PutError(a.w, sim::OkError());
    agent_.Push(Exchange::Reply(a.Bytes()));
    // The second reply answers the poll sent to SP B.
    agent_.Push(Exchange::Reply(OkReply()));
    const QW_ERROR polled = s->Poll(1, 1, nullptr, nullptr);
    ASSERT_EQ(polled.IsOK(), 1) << polled.GetDescription();
    EXPECT_EQ(s->GetNumberOfLUNs(), 2u);
    ASSERT_NE(s->GetLUNByNumber(3), nullptr);
    EXPECT_GE(observer.Count(), 1);
    const std::vector<sim::Received> polls = agent_.ReceivedRequests();
    // SP B's poll is the last request, so the second-to-last is SP A's.
    auto* poll = dynamic_cast<QW_PollRequest*>(polls.at(polls.size() - 2).request.get());
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->GetDeviceName(), "spa");
    s->DeregisterObserver(&observer);

    // Unbinding LUN 3 goes to SP B, its current owner, only.
    agent_.Push(Exchange::Reply(OkReply()));
    ASSERT_EQ(s->GetLUNByNumber(3)->Unbind().IsOK(), 1);
    const std::vector<sim::Received> all = agent_.ReceivedRequests();
    auto* unbind = dynamic_cast<QW_BindUnbindRequest*>(all.back().request.get());
    ASSERT_NE(unbind, nullptr);
    // The unbind goes to "spb" because LUN 3's current owner is SP 2, SP B's suffix.
    EXPECT_EQ(unbind->GetDeviceName(), "spb");
}

TEST_F(MultiHostTest, FailuresOfEveryConnectionComeBackPrefixedWithTheirSP) {
    ASSERT_EQ(FirstAddHost(QueryReply({Skelm({0})})).IsOK(), 1);
    QW_SkelmSubsystem* s = OnlySkelm();
    ASSERT_NE(s, nullptr);
    agent_.Push(Exchange::Reply(ReplyStream().Error(sim::FailedError("SP busy")).Bytes()));
    agent_.Push(Exchange::Reply(ReplyStream().Error(sim::FailedError("SP dead")).Bytes()));
    // The request goes to both SPs and both fail.
    const QW_ERROR result = s->SetRAIDOptimizationType(1);
    EXPECT_EQ(result.IsOK(), 0);
    const std::string text = result.GetDescription();
    // The combined description starts with SP A's message under an "SP A: " prefix and also
    // contains SP B's message.
    EXPECT_EQ(text.find("SP A: SP busy"), 0u) << text;
    EXPECT_NE(text.find("SP B: SP dead"), std::string::npos) << text;
}

TEST_F(MultiHostTest, InaccessibleArrayIsManagedAndFaulted) {
    sim::WireSubsystemPart base;
    base.connections = {sim::SPConnection(kAgentHost, "spa", 1)};
    testsupport::ByteWriter w;
    w.Header();
    sim::PutInaccessibleSubsys(w, base, sim::FailedError("SP not answering"));
    sim::PutError(w, sim::OkError());
    ASSERT_EQ(FirstAddHost(w.Bytes()).IsOK(), 1);
    ASSERT_EQ(manager_.GetNumberOfInaccessibleSubsystems(), 1u);
    QW_Subsystem* s = manager_.GetInaccessibleSubsystem(0);
    EXPECT_EQ(manager_.IsAnySubsystemFaulted(), 1);
    // The inaccessible subsystem's status becomes its fault string, and it makes
    // IsAnySubsystemFaulted report 1.
    EXPECT_EQ(s->GetFaultStrings(), std::vector<std::string>{"SP not answering"});
    const size_t before = agent_.ConnectionCount();
    EXPECT_STREQ(s->Poll(1, 1, nullptr, nullptr).GetDescription(), "SP not answering");
    // Polling an inaccessible subsystem returns its stored status without opening a connection, as
    // the unchanged connection count shows.
    EXPECT_EQ(agent_.ConnectionCount(), before);
}

TEST_F(MultiHostTest, DescriptorsTakeTheObjectsThatFollowThem) {
    testsupport::ByteWriter w;
    w.Header();
    sim::WireSubsystemDescriptor d;
    d.subsystemClassId = 0x0f;
    d.connection = sim::SPConnection(kAgentHost, "spa", 1);
    d.kindValue = 1;
    // The descriptor with class id 0x0f becomes a Skelm subsystem. It takes the component list and
    // the LUN record written after it.
    sim::PutSubsystemDescriptor(w, d);
    sim::PutComponentList(w, 3000000000u, 1, {4});
    modeltest::Wire lun;
    modeltest::Wire::LUNValues v;
    v.lun = 4;
    lun.LUN(v);
    w.Raw(std::vector<uint8_t>(lun.Bytes().begin() + 9, lun.Bytes().end()));
    d.subsystemClassId = 0x99;
    d.connection = sim::SPConnection(kAgentHost, "spx", 1);
    // Class id 0x99 (153) is unknown. It is traced and becomes an unsupported subsystem instead of
    // being dropped.
    sim::PutSubsystemDescriptor(w, d);
    sim::PutError(w, sim::OkError());
    TraceCapture trace;
    ASSERT_EQ(FirstAddHost(w.Bytes()).IsOK(), 1);
    ASSERT_EQ(manager_.GetNumberOfSkelmSubsystems(), 1u);
    auto* s = dynamic_cast<QW_SkelmSubsystem*>(manager_.GetSkelmSubsystem(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetNumberOfLUNs(), 1u);
    EXPECT_EQ(s->GetDPE()->GetSPType(), 1);
    EXPECT_EQ(manager_.GetNumberOfUnsupportedSubsystems(), 1u);
    EXPECT_TRUE(trace.Contains("QW_MultiHostRAIDXX::_createSubsystemFromDescriptor - unknown subsystem type 153"));
}

TEST_F(MultiHostTest, UnexpectedReplyObjectsAreTracedAndFreed) {
    testsupport::ByteWriter w;
    w.Header();
    modeltest::Wire fan;
    fan.Fan(7, 1, 3);
    // The fan record is not a subsystem, so AddHost traces it as an unexpected object and frees
    // it.
    w.Raw(std::vector<uint8_t>(fan.Bytes().begin() + 9, fan.Bytes().end()));
    sim::WireSubsystemPart empty;
    sim::PutUnsupportedSubsys(w, empty, "no connection");
    sim::PutError(w, sim::OkError());
    TraceCapture trace;
    ASSERT_EQ(FirstAddHost(w.Bytes()).IsOK(), 1);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    EXPECT_TRUE(trace.Contains("QW_MultiHostRAIDXX::AddHost() unexpected object 1"));
    // An unsupported subsystem with no connection is traced and not managed, leaving no subsystems
    // at all.
    EXPECT_TRUE(trace.Contains("QW_MultiHostRAIDXX::AddHost() subsystem 28 without host connection"));
}

TEST_F(MultiHostTest, FailedQueryKeepsTheHostAndBlankHostIsRefused) {
    agent_.Push(Exchange::Reply(RevisionReply()));
    agent_.Push(Exchange::Reply(ReplyStream().Error(sim::FailedError("no such device")).Bytes()));
    EXPECT_STREQ(AddHost(kAgentHost, "spz").GetDescription(), "no such device");
    // A failed query returns the agent's status, but the host created by first contact is kept.
    EXPECT_EQ(manager_.GetNumberOfHosts(), 1);
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    // A host name of only blanks is refused before any contact, and the host count is unchanged.
    EXPECT_STREQ(AddHost(" \t").GetDescription(), "Empty string passed when not expected");
    EXPECT_EQ(manager_.GetNumberOfHosts(), 1);
}

TEST_F(MultiHostTest, RemoveHostDeletesWhatOnlyItReached) {
    // A two-SP array reached through both SPs of one agent, and one reached
    // through a single connection: both go with the host.
    for (const size_t connections : {2u, 1u}) {
        SCOPED_TRACE(connections);
        sim::WireSkelmSubsystem array = Skelm({0});
        // resize(1) keeps only SP A's connection.
        array.base.connections.resize(connections);
        // Each pass ends by removing its host, so every pass repeats first contact and needs the
        // revision reply.
        if (manager_.GetNumberOfHosts() == 0) agent_.Push(Exchange::Reply(RevisionReply()));
        agent_.Push(Exchange::Reply(QueryReply({array})));
        ASSERT_EQ(AddHost().IsOK(), 1);
        QW_SkelmSubsystem* before = OnlySkelm();
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(before->GetNumberOfHostConnections(), connections);

        CountingSubsystemObserver removed;
        manager_.RegisterSubsysRmvObserver(&removed);
        QW_ERROR result;
        // The upper-case name still matches the host.
        manager_.RemoveHost(result, "AGENTHOST");
        manager_.DeregisterSubsysRmvObserver(&removed);
        EXPECT_EQ(result.IsOK(), 1);
        EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);
        EXPECT_EQ(manager_.GetNumberOfSPSubsystems(), 0u);
        EXPECT_EQ(manager_.GetNumberOfSkelmSubsystems(), 0u);
        EXPECT_EQ(manager_.GetNumberOfHosts(), 0);
        // The removal observer hears once for the one removed subsystem.
        EXPECT_EQ(removed.count, 1);

        // The next query of the same agent builds the array anew: nothing of
        // the dropped host's model is merged into it.
        agent_.Push(Exchange::Reply(RevisionReply()));
        agent_.Push(Exchange::Reply(QueryReply({array})));
        ASSERT_EQ(AddHost().IsOK(), 1);
        QW_SkelmSubsystem* after = OnlySkelm();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->GetNumberOfHostConnections(), connections);
        // The host lists one connection even when the subsystem has two, as after a repeated
        // query.
        EXPECT_EQ(manager_.GetHostAt(0)->GetNumberOfHostConnections(), 1);
        manager_.RemoveHost(result, kAgentHost);
        ASSERT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    }
}

TEST_F(MultiHostTest, RemoveHostWithABlankNameIsRefusedAndRemovesNothing) {
    ASSERT_EQ(FirstAddHost(QueryReply({Skelm({0})})).IsOK(), 1);
    for (const char* blank : {"", "   "}) {
        QW_ERROR result;
        manager_.RemoveHost(result, blank);
        EXPECT_EQ(result.IsOK(), 0) << '"' << blank << '"';
        // Blank and space-only names both give reason 6, the same reason GetAgentRevision and
        // ContactHost give for a blank host. Hosts and subsystems are left as they were.
        EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(6));
        EXPECT_STREQ(result.GetErrorOrigination(), "QW_MHRAIDXX::RemoveHost");
        EXPECT_EQ(manager_.GetNumberOfHosts(), 1);
        EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
    }
}

TEST_F(MultiHostTest, ArrayReachedThroughTwoHostsOutlivesOneOfThem) {
    ASSERT_EQ(FirstAddHost(QueryReply({Skelm({0})})).IsOK(), 1);
    QW_SkelmSubsystem* s = OnlySkelm();
    ASSERT_NE(s, nullptr);
    // The same array (same SP signatures) through a second agent host.
    sim::WireSkelmSubsystem viaOther = Skelm({0});
    viaOther.base.connections = {sim::SPConnection("otherhost", "spa", 1)};
    agent_.Push(Exchange::Reply(RevisionReply()));
    agent_.Push(Exchange::Reply(QueryReply({viaOther})));
    ASSERT_EQ(AddHost("otherhost").IsOK(), 1);
    EXPECT_EQ(OnlySkelm(), s);
    // The wire subsystem is unchanged except that its single connection goes through otherhost.
    // The manager treats it as the same array and adds a third connection instead of a second
    // subsystem.
    ASSERT_EQ(s->GetNumberOfHostConnections(), 3u);
    EXPECT_EQ(manager_.GetNumberOfHosts(), 2);

    QW_ERROR result;
    manager_.RemoveHost(result, "otherhost");
    EXPECT_EQ(result.IsOK(), 1);
    EXPECT_EQ(OnlySkelm(), s);
    // Removing otherhost removes only its connection, and the array stays under management through
    // the remaining host.
    EXPECT_EQ(s->GetNumberOfHostConnections(), 2u);
    ASSERT_EQ(manager_.GetNumberOfHosts(), 1);
    QW_Host* left = manager_.GetHostAt(0);
    ASSERT_EQ(left->GetNumberOfHostConnections(), 1);
    EXPECT_EQ(left->GetHostConnectionAt(0), s->GetHostConnectionAt(0));
    EXPECT_EQ(left->GetHostConnectionAt(0)->GetHostName(), kAgentHost);
}

TEST_F(MultiHostTest, ListGettersRaiseBeyondTheirLists) {
    TraceCapture trace;
    try {
        manager_.GetSPSubsystem(0);
        FAIL() << "no raise";
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ(e.GetDescription(), "Value out of range");
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_RAIDXX::GetSPSubsystem");
    }
    // No subsystems exist yet, so index 0 is out of range. The trace line gives the index and the
    // list size.
    EXPECT_TRUE(trace.Contains("QW_RAIDXX::GetSPSubsystem: 0 0"));
}

TEST_F(MultiHostTest, GetAgentRevisionGivesTheAgentsRecordAsText) {
    std::string text = "stale";
    QW_ERROR result;
    manager_.GetAgentRevision(result, kAgentHost, text);
    // With no host added, the call fails with reason 69 and clears text without sending any
    // request.
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(69));
    EXPECT_EQ(text, "");
    manager_.GetAgentRevision(result, " \t", text);
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(6));
    EXPECT_TRUE(agent_.ReceivedRequests().empty());

    ASSERT_EQ(FirstAddHost(QueryReply({Skelm()})).IsOK(), 1);
    sim::WireRevision agentRecord = sim::AgentRevision(80);
    // numbers[0..4] form the first group, so 4 and 1 lead the text, and numbers[19] ends the
    // fourth group. The 80 passed to AgentRevision comes last.
    agentRecord.numbers[0] = 4;
    agentRecord.numbers[1] = 1;
    agentRecord.numbers[19] = 7;
    agent_.Push(Exchange::Reply(ReplyStream().Revision(agentRecord).Error(sim::OkError()).Bytes()));
    manager_.GetAgentRevision(result, "AGENTHOST", text);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(text, "4.01.00.00.00 3.02.00.00.00 3.02.00.00.00 3.02.00.00.07 80");
    EXPECT_EQ(agent_.ReceivedRequests().back().ClassId(), QW_RevisionRequest_ClassId);

    // Replies of no, the wrong and too many objects.
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
        int reason;
        bool traced;
    } cases[] = {
        {"none", OkReply(), 31, true},
        {"host connection",
         ReplyStream().HostConnection(sim::SPConnection(kAgentHost, "spa", 1)).Error(sim::OkError()).Bytes(), 39,
         true},
        {"two records",
         ReplyStream().Revision(sim::AgentRevision()).Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes(),
         40, false},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        agent_.Push(Exchange::Reply(c.reply));
        text = "stale";
        manager_.GetAgentRevision(result, kAgentHost, text);
        EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(c.reason)) << c.what;
        EXPECT_STREQ(result.GetErrorOrigination(), "QW_MultiHostRAIDXX::GetAgentRevision") << c.what;
        EXPECT_EQ(text, "") << c.what;
        EXPECT_EQ(trace.Contains(std::string("QW_MultiHostRAIDXX::GetAgentRevision - ") +
                                 QW_RAIDXX_GLOBALS::WhyString(c.reason)),
                  c.traced)
            << c.what;
    }
}

TEST_F(MultiHostTest, ContactHostListsTheAgentsConnectionsOnTheHost) {
    sim::WireHostConnection plain = sim::SPConnection(kAgentHost, "spb", 2);
    plain.classId = 0x14;
    auto reply = [&] {
        return ReplyStream()
            .HostConnection(sim::SPConnection(kAgentHost, "spa", 1))
            .Revision(sim::AgentRevision())
            .HostConnection(plain)
            .Error(sim::OkError())
            .Bytes();
    };
    agent_.Push(Exchange::Reply(RevisionReply()));
    agent_.Push(Exchange::Reply(reply()));
    TraceCapture trace;
    QW_ERROR result;
    int differs = -1;
    manager_.ContactHost(result, kAgentHost, &differs);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(differs, 0);
    EXPECT_EQ(agent_.ReceivedRequests().back().ClassId(), QW_HostRequest_ClassId);
    // The revision record mixed into the host reply is traced as an unknown data type and skipped.
    EXPECT_TRUE(trace.Contains("QW_MultiHostRAIDXX::ContactHost unknown data type 71"));

    QW_Host* host = manager_.GetHostByName(kAgentHost);
    ASSERT_NE(host, nullptr);
    // Both connections are listed on the host in reply order, including the one whose class id was
    // changed to 0x14.
    ASSERT_EQ(host->GetNumberOfHostConnections(), 2);
    EXPECT_EQ(host->GetDeviceNameAt(0), "spa");
    EXPECT_EQ(host->GetDeviceNameAt(1), "spb");
    for (unsigned int i = 0; i < 2; ++i)
        EXPECT_EQ(host->GetHostConnectionAt(i)->GetCallerHostName(), kAgentHost);
    // Contacting a host lists its connections but builds no subsystem.
    EXPECT_EQ(manager_.GetNumberOfSubsystems(), 0u);

    // Contacting the same host again updates the listed connections.
    agent_.Push(Exchange::Reply(reply()));
    manager_.ContactHost(result, "AgentHost", &differs);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(manager_.GetNumberOfHosts(), 1);
    EXPECT_EQ(host->GetNumberOfHostConnections(), 2);

    manager_.ContactHost(result, "  ", &differs);
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(6));
}

TEST_F(MultiHostTest, HostCreatedByEitherPathCarriesTheTimeOut) {
    // Whether -t gave the time-out decides what bounds transfers and whole
    // replies: a host created by ContactHost carries it as one created by
    // AddHost does.
    for (const bool given : {true, false}) {
        for (const bool contact : {true, false}) {
            SCOPED_TRACE(std::string(contact ? "ContactHost" : "AddHost") + (given ? ", -t 10" : ", no -t"));
            if (given) {
                manager_.SetRequestTimeout(10);
            } else {
                // Undoes the fixture's SetRequestTimeout(10). The client factory then reports the
                // wait as not given and falls back to kDefaultRequestTimeout.
                manager_.ResetRequestTimeout();
            }
            agent_.Push(Exchange::Reply(RevisionReply()));
            QW_ERROR result;
            if (contact) {
                agent_.Push(Exchange::Reply(OkReply()));
                int differs = -1;
                manager_.ContactHost(result, kAgentHost, &differs);
            } else {
                // An empty query reply is enough to create the host and its client factory.
                agent_.Push(Exchange::Reply(QueryReply({})));
                result = AddHost();
            }
            ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
            auto* client = dynamic_cast<QW_ClientFactory*>(manager_.GetClientFactory(kAgentHost));
            ASSERT_NE(client, nullptr);
            EXPECT_EQ(client->GetWaitGiven(), given ? 1 : 0);
            EXPECT_EQ(client->GetRequestWait(), given ? 10 : QW_MultiHostRAIDXX::kDefaultRequestTimeout);
            // Removing the host makes the next round repeat first contact, which is why each round
            // pushes a revision reply.
            manager_.RemoveHost(result, kAgentHost);
            ASSERT_EQ(manager_.GetNumberOfHosts(), 0);
        }
    }
}

}  // namespace
