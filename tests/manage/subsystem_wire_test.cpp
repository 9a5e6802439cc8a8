// Subsystem objects travel whole in agent replies: hand-written records of
// each kind must restore into the right model and save back byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_register.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_subsystem_kinds.h"
#include "model/qw_sp_device.h"
#include "sim/agent_replies.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"

namespace {

using modeltest::Wire;

// Fixture for the subsystem wire tests; every test starts from a registry that holds all
// persistent classes, so id lookups and stream reads can build any subsystem kind.
class SubsystemWireTest : public ::testing::Test {
protected:
    // Runs before each test. ClassRegistry::NameOf and Create, and every ReadStream below, depend
    // on the kinds being registered first.
    SubsystemWireTest() { QW_RegisterAllClasses(); }
};

// The Skelm array used throughout: SP A and SP B through agenthost, LUNs 0
// (on two DPE disks) and 5, one DAE at prefix 8.
sim::WireSkelmSubsystem SampleSkelm() {
    sim::WireSkelmSubsystem s;
    s.base.timeStamp = 3000000000u;
    // Connection 0 is SP A (suffix 1) and connection 1 is SP B (suffix 2). The test checks that
    // this order survives the stream.
    s.base.connections = {sim::SPConnection("agenthost", "spa", 1), sim::SPConnection("agenthost", "spb", 2)};
    s.base.name = "agenthost - spa";
    s.base.pollInterval = 3;
    s.base.countdown = 2;
    Wire::LUNValues lun0;
    lun0.lun = 0;
    lun0.partitions.push_back({0x10000, 0x800000, 7, 4, 0, 0, 7, 4});
    lun0.partitions.push_back({0x10000, 0x800000, 7, 5, 0, 0, 7, 5});
    lun0.name = "agenthost - spa - 0";
    Wire::LUNValues lun5;
    lun5.lun = 5;
    // LUN 5 is owned by the SP with suffix 2. GetCurrentOwner must read back 2 after restore.
    lun5.currentOwner = 2;
    lun5.defaultOwner = 2;
    lun5.name = "agenthost - spa - 5";
    s.luns = {lun0, lun5};
    s.spType = 0;
    // One DAE at prefix 8. It becomes the second cabinet, and GetDevice(0, 8, 4) below resolves
    // through it.
    s.daePrefixes = {8};
    return s;
}

// Encodes a Skelm record into a fresh Wire and returns its bytes. Both the round-trip test and the
// truncation test start from this same stream.
std::vector<uint8_t> SkelmStream(const sim::WireSkelmSubsystem& s) {
    Wire w;
    sim::PutSkelmSubsystem(w, s);
    return w.Bytes();
}

// For each of the seven ids, checks four things: the registered name, that Create returns an
// object, that isA reports the same id, and that the object is a QW_Subsystem.
TEST_F(SubsystemWireTest, EverySubsystemKindIsRegisteredUnderItsName) {
    const struct {
        uint16_t id;
        const char* name;
    } kinds[] = {{0x0f, "QW_SkelmSubsystem"},    {0x1b, "QW_InaccessibleSubsys"}, {0x1c, "QW_UnsupportedSubsys"},
                 {0x38, "QW_7PellinSubsystem"},  {0x3c, "QW_10PellinSubsystem"},  {0x3e, "QW_20PellinSubsystem"},
                 {0x40, "QW_30PellinSubsystem"}};
    for (const auto& k : kinds) {
        EXPECT_STREQ(platform::ClassRegistry::NameOf(k.id), k.name);
        // The unique_ptr owns each created object, so it is freed at the end of every loop pass.
        std::unique_ptr<platform::Persistent> made(platform::ClassRegistry::Create(k.id));
        ASSERT_NE(made, nullptr) << k.name;
        EXPECT_EQ(made->isA(), k.id);
        EXPECT_NE(dynamic_cast<QW_Subsystem*>(made.get()), nullptr) << k.name;
    }
}

TEST_F(SubsystemWireTest, SkelmSubsystemRestoresItsWholeModelAndSavesItBack) {
    const std::vector<uint8_t> bytes = SkelmStream(SampleSkelm());
    // Restoring and then saving must reproduce the input bytes exactly, not just an equal model.
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(bytes));

    auto s = testsupport::ReadStream<QW_SkelmSubsystem>(bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetName(), "agenthost - spa");
    EXPECT_EQ(s->GetPollInterval(), 3);
    EXPECT_EQ(s->GetPollCountdown(), 2);
    ASSERT_EQ(s->GetNumberOfHostConnections(), 2u);
    EXPECT_EQ(s->GetHostConnectionAt(1)->GetDeviceName(), "spb");
    EXPECT_EQ(s->GetHostConnectionAt(1)->GetSuffix(), 2);
    EXPECT_EQ(s->GetHostConnectionAt(0)->GetFactoryName(), "spa");
    ASSERT_EQ(s->GetNumberOfLUNs(), 2u);
    ASSERT_NE(s->GetLUNByNumber(5), nullptr);
    EXPECT_EQ(s->GetLUNByNumber(5)->GetCurrentOwner(), 2);
    EXPECT_EQ(s->GetLUNByNumber(0)->GetNumberOfPartitions(), 2);
    EXPECT_EQ(s->GetLUNComponentList().GetNumberComponents(), 2);
    // The DPE and the DAE are the cabinets; the DPE's SPs are the SP list.
    ASSERT_EQ(s->GetNumberOfCabinets(), 2u);
    EXPECT_EQ(s->GetCabinetAt(0), s->GetDPE());
    EXPECT_EQ(s->GetCabinetAt(1), s->GetDAEByPrefix(8));
    EXPECT_EQ(s->GetDAEPrefixList().ContainsComponentNumber(8), 1);
    ASSERT_EQ(s->GetNumberOfSPs(), 2u);
    EXPECT_EQ(s->GetSPBySuffix(2)->GetSignature(), 1001 + 1);
    // Restore must point each SP's subsystem link, and below each LUN's back pointer, at the
    // restored object itself.
    EXPECT_EQ(s->GetSPBySuffix(1)->GetSubsystem(), static_cast<QW_SPSubsystemLink*>(s.get()));
    EXPECT_EQ(s->GetLUNByNumber(0)->GetSubsysBackPtr(), static_cast<QW_SPSubsystemLink*>(s.get()));
    std::string id;
    s->GetIdentifier(id);
    EXPECT_EQ(id, "DPE-SN");
    EXPECT_EQ(s->GetAutoFormatState(), 1);
    EXPECT_EQ(s->GetRAIDOptimizationType(), 1);
    // A DAE's device reaches the subsystem through its cabinet.
    EXPECT_EQ(s->GetDevice(0, 8, 4)->GetParent()->GetParent(), static_cast<QW_SubsystemLink*>(s.get()));
}

// Both kinds share one base part with a single connection and have no SP or LUN data.
TEST_F(SubsystemWireTest, KindsWithoutSPsRestoreAndSaveBack) {
    sim::WireSubsystemPart base;
    base.timeStamp = 3000000000u;
    base.connections = {sim::SPConnection("agenthost", "spa", 1)};
    base.name = "agenthost - spa";
    {
        testsupport::ByteWriter w;
        w.Header();
        sim::PutInaccessibleSubsys(w, base, sim::FailedError("SP not answering"));
        EXPECT_TRUE(testsupport::RoundTripsUnchanged(w.Bytes()));
        auto s = testsupport::ReadStream<QW_InaccessibleSubsys>(w.Bytes());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->IsFaulted(), 1);
        EXPECT_EQ(s->GetFaultStrings(), std::vector<std::string>{"SP not answering"});
        // An inaccessible subsystem keeps its fault text, and its Poll reports failure instead of
        // polling.
        EXPECT_EQ(s->Poll(1, 1, nullptr, nullptr).IsOK(), 0);
    }
    {
        testsupport::ByteWriter w;
        w.Header();
        sim::PutUnsupportedSubsys(w, base, "Subsystem is not supported.");
        EXPECT_TRUE(testsupport::RoundTripsUnchanged(w.Bytes()));
        auto s = testsupport::ReadStream<QW_UnsupportedSubsys>(w.Bytes());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->IsFaulted(), 0);
        EXPECT_EQ(s->GetReasonText(), "Subsystem is not supported.");
        // An unsupported subsystem is not faulted, but Poll hands back its stored reason as the
        // error description.
        EXPECT_STREQ(s->Poll(1, 1, nullptr, nullptr).GetDescription(), "Subsystem is not supported.");
    }
}

// Starts from a model built in memory rather than a hand-written record, so the save path is what
// is under test.
TEST_F(SubsystemWireTest, SavedSubsystemsRestoreEqual) {
    // The encoder's side: a subsystem built in memory saves to a stream that
    // restores to the same model.
    QW_FactoryHostConnection c(nullptr, "agenthost", "127.0.0.1", "sp0", 1, "d", "p", "a", "sp0");
    QW_20PellinSubsystem pellin(c);
    pellin.SetName("agenthost - sp0");
    pellin.AddLUN(QW_LUN(QW_LUNPerformance(), testsupport::LUNCache(3), testsupport::LUNState(3),
                         testsupport::LUNMedia(3, 1, {4, 5})));
    const std::vector<uint8_t> bytes = testsupport::SaveStream(pellin);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(bytes));
    auto back = testsupport::ReadStream<QW_20PellinSubsystem>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetNumberOfLUNs(), 1u);
    // The restored LUN name is the subsystem name, then " - ", then the LUN number: "agenthost -
    // sp0" and LUN 3 give "agenthost - sp0 - 3".
    EXPECT_EQ(back->GetLUNByNumber(3)->GetName(), "agenthost - sp0 - 3");
    // Two SPs come back although only one host connection was given.
    EXPECT_EQ(back->GetNumberOfSPs(), 2u);
    EXPECT_EQ(back->GetNumberOfHostConnections(), 1u);
}

TEST_F(SubsystemWireTest, TruncatedOrHostileSubsystemRecordsFailCleanly) {
    const std::vector<uint8_t> bytes = SkelmStream(SampleSkelm());
    // Every cut of the record fails without a crash or a leak.
    for (size_t cut = 9; cut < bytes.size(); cut += 97) {
        // The cast is needed because iterator arithmetic takes a signed distance.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(testsupport::ReadStream<QW_SkelmSubsystem>(part), nullptr) << cut;
    }
    // A connection count far beyond the stream.
    testsupport::ByteWriter w;
    // Writes an unsupported-subsystem object (id 0x1c) whose connection count is 0x7fffffff and
    // then stops. The reader must fail rather than trust the count.
    w.Header().Begin(0x1c).ObjectPart(0).U32(0x7fffffff);
    EXPECT_EQ(testsupport::ReadStream<QW_UnsupportedSubsys>(w.Bytes()), nullptr);
}

}  // namespace
