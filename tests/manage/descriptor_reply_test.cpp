// A subsystem query answered in the descriptor form: a QW_SubsystemDescriptor
// followed by what the agent collects of the subsystem (every object changed
// since the beginning of time). The agent side here is the library's own
// model, restored from hand-written records; the reply is written with the
// production encoder and served by the scripted agent on 127.0.0.1. The
// subsystem the manager builds from it must end with what those objects
// carry: the same as one built from the whole subsystem object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_register.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_subsystem_descriptor.h"
#include "manage/qw_subsystem_kinds.h"
#include "model/qw_dae_cabinets.h"
#include "model/qw_memory_bank.h"
#include "model/qw_pcmcia.h"
#include "model/qw_pellin_cabinets.h"
#include "model/qw_sp_models.h"
#include "platform/persist.h"
#include "platform/socket.h"
#include "sim/agent_replies.h"
#include "sim/fake_agent.h"
#include "support/enclosure_wire.h"
#include "support/fixed_identity.h"
#include "support/model_builder.h"
#include "support/trace_capture.h"

namespace {

using sim::Exchange;
namespace nettest = platform::nettest;

// The only name the fixture's resolve hook maps to loopback; every query, connection, factory
// lookup and RemoveHost call uses it.
constexpr char kAgentHost[] = "agenthost";

// The reply of an agent that describes the subsystem: the descriptor, the
// collected objects, the closing status.
std::vector<uint8_t> DescriptorReply(QW_Subsystem& agentSide) {
    // Writes the stream header, then the subsystem descriptor, then each collected object in
    // collection order, then a closing status, so the manager reads the descriptor before the
    // objects that fill it in.
    platform::OutStream out;
    out.WriteHeader();
    out.PutObject(agentSide.GetSubsystemDescriptor());
    std::vector<QW_Object*> collected;
    agentSide.CollectChangedObjects(collected, platform::Time(0));
    for (const QW_Object* object : collected) out.PutObject(object);
    // The closing status is a default-constructed QW_ERROR, written after all objects.
    const QW_ERROR ok;
    out.PutObject(&ok);
    return out.Bytes();
}

// The same agent sending the whole subsystem object.
std::vector<uint8_t> WholeReply(const QW_Subsystem& agentSide) {
    // Same framing as DescriptorReply, but the subsystem goes out as one object with no
    // descriptor.
    platform::OutStream out;
    out.WriteHeader();
    out.PutObject(&agentSide);
    const QW_ERROR ok;
    out.PutObject(&ok);
    return out.Bytes();
}

sim::WireHostConnection Connection(const std::string& device, int suffix) {
    sim::WireHostConnection c = sim::SPConnection(kAgentHost, device, suffix);
    // Gets the same modeltest::kTs stamp as the subsystem base set in AgentSkelm.
    c.timeStamp = modeltest::kTs;
    return c;
}

// A DPE array with SPs of the given type (0 V9, 1 V7), reached through both.
std::unique_ptr<QW_SkelmSubsystem> AgentSkelm(int spType, const sim::WireError& spbStatus = sim::OkError()) {
    sim::WireSkelmSubsystem s;
    s.base.timeStamp = modeltest::kTs;
    // SP A is device "spa" with suffix 1 and SP B is "spb" with suffix 2; only index 1 (SP B)
    // receives spbStatus, so a failing status affects the SP B path alone.
    s.base.connections = {Connection("spa", 1), Connection("spb", 2)};
    s.base.connections[1].status = spbStatus;
    s.spType = spType;
    modeltest::Wire w;
    sim::PutSkelmSubsystem(w, s);
    // The tests assert the restored subsystem is non-null before using it.
    return testsupport::ReadStream<QW_SkelmSubsystem>(w.Bytes());
}

// The 7-slot cabinet: disks, fans, power supplies, the SP with its bank and
// the card's bank, and the card (CRU state 2, card and battery state 1).
std::unique_ptr<QW_7PellinCabinet> SevenSlotCabinet() {
    modeltest::Wire w;
    w.Restart();
    w.Begin(0x37);
    w.ObjectPart();
    w.CabinetState(6, 0, 1, "PELLIN-7", 1);
    w.U32(14);
    for (int i = 0; i < 7; ++i) {
        modeltest::Wire::DiskValues d;
        // Disks 0 to 3 get prefix 1 and suffixes 4 to 7; disks 4 to 6 get prefix 2 and suffixes 4
        // to 6, e.g. i=3 gives (1,7) and i=4 gives (2,4).
        d.prefix = i < 4 ? 1 : 2;
        d.suffix = i < 4 ? i + 4 : i;
        d.state = 3;
        d.diskState = 5;
        w.Disk(d);
    }
    // Three fans and two power supplies, all under prefix 6 like the cabinet state.
    for (int i = 1; i <= 3; ++i) w.Fan(6, i, 3);
    for (int i = 1; i <= 2; ++i) w.Power(6, i, 3);
    modeltest::Wire::SPValues v = modeltest::DPESP(1);
    // DPESP(1) is moved to prefix 6, along with its SP state and performance parts.
    v.prefix = 6;
    v.spState.prefix = 6;
    v.performance.prefix = 6;
    // The card's free size of 3 checked in SevenSlotSPGetsItsMemoryAndItsCard matches this value.
    v.free[1] = 3;
    // SevenPellinSP returns the bank reference that the card written next must point at.
    const int cardBank = w.SevenPellinSP(v);
    w.PCMCIAWithBankRef(cardBank, 2, 1, 1);
    w.End();
    return testsupport::ReadStream<QW_7PellinCabinet>(w.Bytes());
}

QW_FactoryHostConnection AgentConnection(const std::string& device, int suffix) {
    // The factory is null and the address is loopback; the array name is "array-" plus the device
    // name.
    QW_FactoryHostConnection c(nullptr, kAgentHost, "127.0.0.1", device, suffix, "array on agenthost", "ops",
                               "array-" + device, device);
    return c;
}

class DescriptorReplyTest : public ::testing::Test {
protected:
    DescriptorReplyTest() {
        // Classes are registered before any stream is read, since both the restored models and the
        // manager's decoding build objects from the stream.
        QW_RegisterAllClasses();
        // Names other than kAgentHost fail to resolve, so the manager can reach only the fake
        // agent.
        nettest::SetResolveHook([](const std::string& name, platform::InetAddress& out) {
            if (name != kAgentHost) return false;
            out = platform::InetAddress::Loopback();
            return true;
        });
        manager_.SetAgentPort(agent_.Port());
        manager_.SetRequestTimeout(10);
    }

    // First contact, then the query answered with reply; the one subsystem built.
    QW_Subsystem* Query(const std::vector<uint8_t>& reply) {
        // The first exchange answers first contact with a revision and an OK error; the second
        // carries the reply under test, and the order of pushes follows the order AddHost sends
        // its requests.
        agent_.Push(Exchange::Reply(sim::ReplyStream().Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes()));
        agent_.Push(Exchange::Reply(reply));
        QW_ERROR result;
        // AddHost receives differs by address; its value is not checked here.
        int differs = -1;
        manager_.AddHost(result, kAgentHost, &differs, 1, 1);
        EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
        EXPECT_EQ(manager_.GetNumberOfSubsystems(), 1u);
        // Returns null unless exactly one subsystem exists, so the callers' ASSERT_NE stops the
        // test instead of dereferencing.
        return manager_.GetNumberOfSubsystems() == 1 ? manager_.GetSubsystem(0) : nullptr;
    }

    // Clock and identity stay fixed for the whole fixture; members are destroyed in reverse order,
    // so manager_ goes before agent_ and netScope_.
    testsupport::FixedClock clock_{913621361};
    testsupport::FixedIdentity identity_;
    nettest::Scope netScope_;
    sim::FakeAgent agent_;
    QW_MultiHostRAIDXX manager_;
};

TEST_F(DescriptorReplyTest, EveryConnectionTheObjectsNameJoinsTheSubsystem) {
    // V7 SPs, with SP B's path reporting a failure.
    std::unique_ptr<QW_SkelmSubsystem> agentSide = AgentSkelm(1, sim::FailedError("SP B cable pulled"));
    ASSERT_NE(agentSide, nullptr);
    auto* s = dynamic_cast<QW_SkelmSubsystem*>(Query(DescriptorReply(*agentSide)));
    ASSERT_NE(s, nullptr);

    ASSERT_EQ(s->GetNumberOfHostConnections(), 2u);
    // Each rebuilt connection must carry the manager's client factory for this host.
    QW_Factory* factory = manager_.GetClientFactory(kAgentHost);
    const struct {
        const char* device;
        int suffix;
        int ok;
    } expected[] = {{"spa", 1, 1}, {"spb", 2, 0}};
    for (unsigned int i = 0; i < 2; ++i) {
        const QW_FactoryHostConnection* c = s->GetHostConnectionAt(i);
        EXPECT_EQ(c->GetDeviceName(), expected[i].device);
        EXPECT_EQ(c->GetSuffix(), expected[i].suffix);
        EXPECT_EQ(c->GetConnectionStatus().IsOK(), expected[i].ok);
        EXPECT_EQ(c->_getFactory(), factory);
        EXPECT_EQ(c->GetCallerHostName(), kAgentHost);
    }
    // The SP B device finds the array, and the bad SP B path faults it.
    EXPECT_EQ(manager_.GetSubsystemByName(kAgentHost, "spb"), s);
    EXPECT_STREQ(s->GetHostConnectionAt(1)->GetConnectionStatus().GetDescription(), "SP B cable pulled");
    EXPECT_EQ(s->IsFaulted(), 1);
}

TEST_F(DescriptorReplyTest, ExtendedMemoryAndBanksMergeIntoSPsOfEitherModel) {
    // Each pass ends with RemoveHost, because Query expects exactly one subsystem and the next
    // type must start from zero.
    for (const int spType : {1, 0}) {  // V7, V9
        SCOPED_TRACE(spType);
        std::unique_ptr<QW_SkelmSubsystem> agentSide = AgentSkelm(spType);
        ASSERT_NE(agentSide, nullptr);
        // The capture starts before Query so that a warning logged while the subsystem is built is
        // caught.
        testsupport::TraceCapture trace;
        auto* s = dynamic_cast<QW_SkelmSubsystem*>(Query(DescriptorReply(*agentSide)));
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(trace.Contains("QW_SPDevice::UpdateSPDevice() - Missing extended/trelk partition"));
        for (int suffix : {1, 2}) {
            QW_SPDevice* theirs = agentSide->GetSPBySuffix(suffix);
            QW_SPDevice* ours = s->GetSPBySuffix(suffix);
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(ours->isA(), theirs->isA());
            // The extended size is checked against a fixed 8 MB for both SP types, not against the
            // agent side.
            EXPECT_EQ(ours->GetExtendedSizeInMB(0), 8u);
            EXPECT_EQ(ours->GetTrelkPartitition(0)->GetSize(), theirs->GetTrelkPartitition(0)->GetSize());
            EXPECT_EQ(ours->GetAssignableMemory(), theirs->GetAssignableMemory());
            EXPECT_EQ(ours->GetMaxReadCacheValue(1), theirs->GetMaxReadCacheValue(1));
            // ASSERT stops the pass before the loop could index banks the agent side lacks.
            ASSERT_EQ(ours->GetNumberOfMemoryBanks(), theirs->GetNumberOfMemoryBanks());
            for (unsigned int b = 0; b < ours->GetNumberOfMemoryBanks(); ++b)
                EXPECT_EQ(ours->GetMemoryBank(b)->GetFreeSize(), theirs->GetMemoryBank(b)->GetFreeSize());
        }
        QW_ERROR removed;
        manager_.RemoveHost(removed, kAgentHost);
        ASSERT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    }
}

TEST_F(DescriptorReplyTest, SevenSlotSPGetsItsMemoryAndItsCard) {
    std::unique_ptr<QW_7PellinCabinet> cabinet = SevenSlotCabinet();
    ASSERT_NE(cabinet, nullptr);
    QW_7PellinSubsystem agentSide(AgentConnection("sp7", 1), *cabinet, {});
    // The agent-side connection gets a default-constructed status before either reply is written.
    agentSide.GetHostConnectionAt(0)->SetConnectionStatus(QW_ERROR());
    QW_7PellinSPDevice* theirs = agentSide.GetCabinet()->GetPellinSP(0);
    // Precondition: the agent-side card is present, so the later state check compares against a
    // real card.
    ASSERT_EQ(theirs->GetPCMCIA()->GetState(), QW_Device::kStatePresent);

    // The descriptor reply and the whole-object reply must give the same SP memory, card and
    // state.
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole subsystem" : "descriptor");
        auto* s = dynamic_cast<QW_7PellinSubsystem*>(Query(whole ? WholeReply(agentSide) : DescriptorReply(agentSide)));
        ASSERT_NE(s, nullptr);
        QW_7PellinSPDevice* ours = s->GetCabinet()->GetPellinSP(0);
        EXPECT_EQ(ours->GetWriteCacheSizeInMB(0), theirs->GetWriteCacheSizeInMB(0));
        EXPECT_EQ(ours->GetReadCacheSizeInMB(0), theirs->GetReadCacheSizeInMB(0));
        EXPECT_EQ(ours->GetR3PartitionSizeInMB(0), theirs->GetR3PartitionSizeInMB(0));
        EXPECT_EQ(ours->GetExtendedSizeInMB(0), theirs->GetExtendedSizeInMB(0));
        // The first bank's free size is checked against a fixed 16, not against the agent side.
        EXPECT_EQ(ours->GetMemoryBank(0)->GetFreeSize(), 16);
        EXPECT_EQ(ours->GetAssignableMemory(), theirs->GetAssignableMemory());
        QW_PCMCIA* card = ours->GetPCMCIA();
        EXPECT_EQ(card->GetFreeSize(), 3);
        EXPECT_EQ(card->GetCRUState(), 2);
        EXPECT_EQ(card->GetText1(), "card");
        EXPECT_EQ(card->GetState(), QW_Device::kStatePresent);
        EXPECT_EQ(ours->IsFaulted(), 0);
        EXPECT_EQ(ours->GetStateAsString(), theirs->GetStateAsString());
        QW_ERROR removed;
        manager_.RemoveHost(removed, kAgentHost);
        ASSERT_EQ(manager_.GetNumberOfSubsystems(), 0u);
    }
}

TEST_F(DescriptorReplyTest, InaccessibleArrayKeepsTheFailureItsConnectionCarries) {
    QW_FactoryHostConnection connection = AgentConnection("spa", 1);
    // Error 27 is set on the local connection and again on the one the subsystem holds.
    connection.SetConnectionStatus(QW_MakeError("agent", 27));
    QW_InaccessibleSubsys agentSide(connection);
    agentSide.GetHostConnectionAt(0)->SetConnectionStatus(QW_MakeError("agent", 27));
    auto* s = dynamic_cast<QW_InaccessibleSubsys*>(Query(DescriptorReply(agentSide)));
    ASSERT_NE(s, nullptr);
    // The rebuilt subsystem reports this reason rather than the agent's error 27, and its error,
    // fault strings and Poll must all give the same text.
    const std::string reason = "Subsystem has no host connections, or none match given host and device name";
    EXPECT_EQ(s->GetError().IsOK(), 0);
    EXPECT_EQ(s->GetError().GetDescription(), reason);
    EXPECT_EQ(s->GetFaultStrings(), std::vector<std::string>{reason});
    // Poll is called with null arguments and must still return the same description.
    EXPECT_EQ(s->Poll(1, 1, nullptr, nullptr).GetDescription(), reason);
}

}  // namespace
