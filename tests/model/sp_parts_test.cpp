// SP state and performance, VTrelk features and the Skelm loop state.
#include <gtest/gtest.h>

#include "foundation/qw_expansion.h"
#include "manage/qw_register.h"
#include "model/qw_sp_parts.h"
#include "model/qw_vtrelk.h"
#include "support/byte_writer.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::RecordingObserver;
using testsupport::TraceCapture;

class SPPartsTest : public ::testing::Test {
protected:
    // All classes are registered before each test, so every stream read below starts from a
    // registry holding them.
    void SetUp() override { QW_RegisterAllClasses(); }
};

// ---- SP state --------------------------------------------------------------

ByteWriter SPStateRecord(uint32_t prefix, uint32_t suffix, uint32_t deviceState, uint32_t logging, uint32_t valid) {
    // Builds an SP state record in order: header, object type, an object part with a timestamp,
    // prefix, suffix, device state, model number 7620, the two signatures, the logging flag,
    // revision fields, the SP time and the valid flag.
    ByteWriter w;
    w.Header().Begin(0x0c).ObjectPart(3100000000u).U32(prefix).U32(suffix).U32(deviceState).U32(7620);
    w.U32(0x5a5a0001u).U32(0x5a5a0002u).U32(logging).U32(9).U32(57).U32(3).U32(2).U32(10).U32(0);
    w.U32(3099999999u).U32(valid).End();
    return w;
}

TEST_F(SPPartsTest, SPStateGoldenVector) {
    ByteWriter golden = SPStateRecord(7, 1, 3, 1, 1);
    auto state = testsupport::ReadStream<QW_SPState>(golden.Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetPrefix(), 7);
    EXPECT_EQ(state->GetSuffix(), 1);
    EXPECT_EQ(state->GetModelNumber(), 7620);
    EXPECT_EQ(state->GetPeerSignature(), 0x5a5a0002);
    EXPECT_EQ(state->GetMCodeMinorRevision(), 57);
    EXPECT_EQ(state->GetPROMMinorRevision(), 10);
    EXPECT_EQ(state->GetSPTime(), platform::Time(3099999999u));
    EXPECT_EQ(state->IsValid(), 1);
    // Saving the read state must reproduce the golden bytes exactly, and a read-and-save round
    // trip must leave them unchanged.
    EXPECT_EQ(testsupport::Hex(testsupport::SaveStream(*state)), testsupport::Hex(golden.Bytes()));
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    TraceCapture trace;
    // This record is still read. Prefix 19, suffix 14 and device state 8 come back as 0, and
    // logging 2 and valid 5 come back as 1, with the 5 leaving a BooleanConvert trace.
    state = testsupport::ReadStream<QW_SPState>(SPStateRecord(19, 14, 8, 2, 5).Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetPrefix(), 0);
    EXPECT_EQ(state->GetSuffix(), 0);
    EXPECT_EQ(state->GetDeviceState(), 0);
    EXPECT_EQ(state->IsStatisticsLoggingEnabled(), 1);
    EXPECT_EQ(state->IsValid(), 1);
    EXPECT_TRUE(trace.Contains("QW_GLOBALS::BooleanConvert() 5"));
}

TEST_F(SPPartsTest, SPStateDefaultsAndPeerView) {
    QW_SPState none;
    // A default state has time 1 and is not valid. A peer view carries a signature but no model
    // number, and it is not valid either.
    EXPECT_EQ(none.GetSPTime(), platform::Time(1));
    EXPECT_EQ(none.IsValid(), 0);
    QW_SPState peer = testsupport::PeerSPState(7, 2);
    EXPECT_EQ(peer.GetModelNumber(), 0);
    EXPECT_EQ(peer.IsValid(), 0);
    EXPECT_NE(peer.GetSignature(), 0);
}

TEST_F(SPPartsTest, SPStateMergeKeepsWhatThePeerDoesNotKnow) {
    QW_SPState known = testsupport::SPState(7, 1);
    // Differs only in fields the peer view does not carry: no change.
    QW_SPState peer = testsupport::PeerSPState(7, 1);
    EXPECT_EQ(known = peer, 0);
    EXPECT_EQ(known.GetModelNumber(), 7620);

    // peerMoved differs in device state and peer signature, so the merge returns 1 and takes both.
    // The model number, MCode revision, valid flag and SP time this SP reported are all kept.
    QW_SPState peerMoved(7, 1, QW_Device::kStateFaulted, 0x5a5a0001, 0x11, platform::Time(5));
    RecordingObserver observer;
    known.RegisterObserver(&observer);
    EXPECT_EQ(known = peerMoved, 1);
    EXPECT_EQ(known.GetPeerSignature(), 0x11);
    EXPECT_EQ(known.GetDeviceState(), QW_Device::kStateFaulted);
    // The peer view carries the clock of the SP that built it, not this
    // SP's: the time this SP reported stays.
    EXPECT_EQ(known.GetSPTime(), platform::Time::FromUnix(911400917));
    EXPECT_EQ(known.GetModelNumber(), 7620);
    EXPECT_EQ(known.GetMCodeMajorRevision(), 9);
    EXPECT_EQ(known.IsValid(), 1);
    EXPECT_EQ(observer.Count(), 1);
    known.DeregisterObserver(&observer);

    // A peer view that differs in its clock only changes nothing.
    EXPECT_EQ(known = QW_SPState(7, 1, QW_Device::kStateFaulted, 0x5a5a0001, 0x11, platform::Time(9)), 0);
    EXPECT_EQ(known.GetSPTime(), platform::Time::FromUnix(911400917));

    // A full report with a new model number counts as a change.
    EXPECT_EQ(known = testsupport::SPState(7, 1, 7700), 1);
    EXPECT_EQ(known.GetModelNumber(), 7700);

    // A state that never was the SP's own report takes the peer's clock.
    QW_SPState unknown;
    // A default, never-valid state takes the peer's clock, and a difference in the clock alone
    // then does count as a change.
    EXPECT_EQ(unknown = peerMoved, 1);
    EXPECT_EQ(unknown.GetSPTime(), platform::Time(5));
    EXPECT_EQ(unknown = QW_SPState(7, 1, QW_Device::kStateFaulted, 0x5a5a0001, 0x11, platform::Time(9)), 1);
    EXPECT_EQ(unknown.GetSPTime(), platform::Time(9));
}

TEST_F(SPPartsTest, LocationTraces) {
    TraceCapture trace;
    QW_SPState state(0, 1, 0, 0, 0, platform::Time(1));
    // Moving from 0,1 to 1,2 leaves no trace. Moving the placed state to 1,1 traces the location
    // it held, 1 2, and assigning a state from another location traces both, old then new.
    state.InitializeLocation(1, 2);
    EXPECT_EQ(trace.Count(), 0u);
    state.InitializeLocation(1, 1);
    EXPECT_TRUE(trace.Contains("QW_SPState::InitializeLocation: 1 2"));
    QW_SPState moved = testsupport::SPState(8, 2);
    state = moved;
    EXPECT_TRUE(trace.Contains("QW_SPState::Operator=: 1 1 8 2"));
}

// ---- SP performance ---------------------------------------------------------

TEST_F(SPPartsTest, SPPerformanceBusCount) {
    // The three-argument constructor keeps a bus count of 2 without a trace and turns 3 into 5
    // with a trace. The full constructor traces its 4 and also yields a bus count of 5.
    TraceCapture trace;
    EXPECT_EQ(QW_SPPerformance(7, 1, 2).GetCounter(QW_SPPerformance::kBusCount), 2u);
    EXPECT_EQ(trace.Count(), 0u);
    EXPECT_EQ(QW_SPPerformance(7, 1, 3).GetCounter(QW_SPPerformance::kBusCount), 5u);
    EXPECT_TRUE(trace.Contains("QW_SPPerformance::QW_SPPerformance(3 args): 3"));
    QW_SPPerformance full(testsupport::SampleTime(), 7, 1, 0, 1, 2, 4, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(full.GetCounter(QW_SPPerformance::kBusCount), 5u);
    EXPECT_TRUE(trace.Contains("QW_SPPerformance::QW_SPPerformance(...): 4"));
    QW_SPPerformance none;
    // A default performance part has one front end and a sample time of 1 with 0.
    EXPECT_EQ(none.GetNumberOfFrontEnds(), 1);
    EXPECT_EQ(none.GetSampleTime(), QW_TimeStamp(platform::Time(1), 0));
}

TEST_F(SPPartsTest, SPPerformanceMerge) {
    QW_SPPerformance known = testsupport::SPPerformance(7, 1, 1);
    QW_SPPerformance unmeasured(7, 1, 2);
    // A part that measured nothing changes nothing, and the known counters stay.
    EXPECT_EQ(known = unmeasured, 0);
    EXPECT_EQ(known.GetCounter(QW_SPPerformance::kReadRequests), 105u);

    // Only the sum of queue lengths differs: no change, the old sum stays.
    QW_SPPerformance sumOnly(testsupport::SampleTime(), 7, 1, 0, 101, 102, 2, 103, 104, 105, 106, 107, 108, 999,
                             110, 111, 112, 113, 114, 115, 116, 117, 0, 0, 0, 0, 0, 0);
    // A different sum of queue lengths alone is not a change. When another counter also differs,
    // as in both, the new sum is taken along with it.
    EXPECT_EQ(known = sumOnly, 0);
    EXPECT_EQ(known.GetCounter(QW_SPPerformance::kSumQueueLengths), 109u);

    QW_SPPerformance both(testsupport::SampleTime(), 7, 1, 0, 101, 102, 2, 103, 104, 1, 106, 107, 108, 999, 110,
                          111, 112, 113, 114, 115, 116, 117, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(known = both, 1);
    EXPECT_EQ(known.GetCounter(QW_SPPerformance::kReadRequests), 1u);
    EXPECT_EQ(known.GetCounter(QW_SPPerformance::kSumQueueLengths), 999u);
}

ByteWriter SPPerformanceRecord(std::initializer_list<uint32_t> ids, uint32_t busCount, uint32_t valid) {
    // Builds a performance record: prefix 7 and suffix 2, then three front-end lists, each written
    // as a count followed by the IDs plus 100 times the list index. Then come 22 counters with the
    // fifth replaced by the bus count, a time, 500, and the valid flag.
    ByteWriter w;
    w.Header().Begin(0x0b).ObjectPart(3100000000u).U32(7).U32(2);
    for (int list = 0; list < 3; ++list) {
        w.U32(static_cast<uint32_t>(ids.size()));
        for (uint32_t id : ids) w.U32(id + 100 * static_cast<uint32_t>(list));
    }
    for (uint32_t i = 1; i <= 22; ++i) w.U32(i == 5 ? busCount : i);
    w.U32(3100000000u).U32(500).U32(valid).End();
    return w;
}

TEST_F(SPPartsTest, SPPerformanceOnTheWire) {
    ByteWriter golden = SPPerformanceRecord({0, 1}, 2, 1);
    auto perf = testsupport::ReadStream<QW_SPPerformance>(golden.Bytes());
    ASSERT_NE(perf, nullptr);
    EXPECT_EQ(perf->GetNumberOfFrontEnds(), 2);
    // With IDs 0 and 1 the third list holds 200 and 201, so the second front end's busy ticks are
    // 201. The last counter, 22, is bus 5 busy.
    EXPECT_EQ(perf->GetFrontEndBusyTicks()[1], 201);
    EXPECT_EQ(perf->GetCounter(QW_SPPerformance::kBus5Busy), 22u);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    // A restored bus count is kept as sent; any non-zero valid flag is 1.
    TraceCapture trace;
    perf = testsupport::ReadStream<QW_SPPerformance>(SPPerformanceRecord({3}, 3, 9).Bytes());
    ASSERT_NE(perf, nullptr);
    EXPECT_EQ(perf->GetCounter(QW_SPPerformance::kBusCount), 3u);
    EXPECT_EQ(perf->IsValid(), 1);
    // Unlike the three-argument constructor, the reader keeps a bus count of 3, and neither the
    // bus count nor the valid flag 9 leaves a trace.
    EXPECT_EQ(trace.Count(), 0u);

    // Front-end IDs in another order make a different part.
    QW_SPPerformance a = *testsupport::ReadStream<QW_SPPerformance>(SPPerformanceRecord({0, 1}, 2, 1).Bytes());
    // The front-end lists compare in order, so 0,1 against 1,0 counts as a change.
    EXPECT_EQ(a = *testsupport::ReadStream<QW_SPPerformance>(SPPerformanceRecord({1, 0}, 2, 1).Bytes()), 1);
}

// ---- VTrelk features --------------------------------------------------------

TEST_F(SPPartsTest, FeaturesDefaults) {
    QW_VTrelkFeatures none;
    // A default features part has RAID optimization type 2 and every flag zero.
    EXPECT_EQ(none.GetRAIDOptimizationType(), 2);
    EXPECT_EQ(none.GetAutoFormatState() + none.GetDiskWriteCacheState_Type0() + none.GetDiskWriteCacheState_Type1() +
                  none.IsDownloadToSpecificDisksSupported(),
              0);
}

ByteWriter FeaturesRecord(std::initializer_list<uint32_t> downloadItems, uint32_t raidOptimization) {
    // Builds a features record. After the timestamp comes a 0 when there are no expansion items,
    // otherwise a 1 and a nested object holding the item count and the items. The remaining
    // feature values follow, with the RAID optimization type last.
    ByteWriter w;
    w.Header().Begin(0x45).U32(3100000000u);
    if (downloadItems.size() == 0) {
        w.U32(0);
    } else {
        w.U32(1).Begin(0x4a).U32(0x45).U32(0).U32(static_cast<uint32_t>(downloadItems.size()));
        for (uint32_t v : downloadItems) w.U32(v);
        w.U32(0).U32(0).End();
    }
    w.U32(1).U32(0).U32(1).U32(raidOptimization).End();
    return w;
}

TEST_F(SPPartsTest, FeaturesCarryTheDownloadFlagAsOneExpansionItem) {
    ByteWriter golden = FeaturesRecord({1}, 0);
    auto features = testsupport::ReadStream<QW_VTrelkFeatures>(golden.Bytes());
    ASSERT_NE(features, nullptr);
    // The download flag is taken from the single expansion item, not from the main fields.
    EXPECT_EQ(features->IsDownloadToSpecificDisksSupported(), 1);
    EXPECT_EQ(features->GetAutoFormatState(), 1);
    EXPECT_EQ(features->GetDiskWriteCacheState_Type0(), 1);
    EXPECT_EQ(features->GetRAIDOptimizationType(), 0);
    EXPECT_EQ(testsupport::Hex(testsupport::SaveStream(*features)), testsupport::Hex(golden.Bytes()));
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    // Saved twice, and saved after a change: one item, the current value.
    QW_VTrelkFeatures built(1, 0, 1, 0, 1);
    built.SetTimeStamp(platform::Time(3100000000u));
    // Saving twice must not add a second expansion item, and saving after the flag changes writes
    // its new value into the one item.
    testsupport::SaveStream(built);
    EXPECT_EQ(testsupport::Hex(testsupport::SaveStream(built)), testsupport::Hex(golden.Bytes()));
    built = QW_VTrelkFeatures(1, 0, 1, 0, 0);
    built.SetTimeStamp(platform::Time(3100000000u));
    EXPECT_EQ(testsupport::Hex(testsupport::SaveStream(built)), testsupport::Hex(FeaturesRecord({0}, 0).Bytes()));
    EXPECT_EQ(built.ExpansionDescriptorCount(), 1u);
}

TEST_F(SPPartsTest, FeaturesFromAnOlderPeer) {
    // No expansion item: the flag keeps its value.
    auto features = testsupport::ReadStream<QW_VTrelkFeatures>(FeaturesRecord({}, 1).Bytes());
    ASSERT_NE(features, nullptr);
    EXPECT_EQ(features->IsDownloadToSpecificDisksSupported(), 0);
    // Stale items from a peer: item 0 is taken.
    features = testsupport::ReadStream<QW_VTrelkFeatures>(FeaturesRecord({0, 1}, 1).Bytes());
    ASSERT_NE(features, nullptr);
    EXPECT_EQ(features->IsDownloadToSpecificDisksSupported(), 0);

    TraceCapture trace;
    // Item 2 reads as 1 with a BooleanConvert trace. RAID optimization 5 falls back to 2, the
    // default, with its own trace.
    features = testsupport::ReadStream<QW_VTrelkFeatures>(FeaturesRecord({2}, 5).Bytes());
    ASSERT_NE(features, nullptr);
    EXPECT_EQ(features->GetRAIDOptimizationType(), 2);
    EXPECT_EQ(features->IsDownloadToSpecificDisksSupported(), 1);
    EXPECT_TRUE(trace.Contains("QW_VTrelkFeatures::_convertRAIDOptimizationType 5"));
    EXPECT_TRUE(trace.Contains("QW_GLOBALS::BooleanConvert() 2"));
}

TEST_F(SPPartsTest, FeaturesMerge) {
    QW_VTrelkFeatures known(1, 0, 1, 0, 1);
    // A change in the download flag alone is enough to report a change.
    EXPECT_EQ(known = QW_VTrelkFeatures(1, 0, 1, 0, 1), 0);
    EXPECT_EQ(known = QW_VTrelkFeatures(1, 0, 1, 0, 0), 1);
    EXPECT_EQ(known.IsDownloadToSpecificDisksSupported(), 0);
}

// ---- Loop state -------------------------------------------------------------

QW_SkelmLoopState Loop(std::vector<int> prefixes) { return QW_SkelmLoopState(1, 0, 0, 0, 1, 0, 0, 0, prefixes); }

TEST_F(SPPartsTest, LoopStateListsCompareBothWays) {
    // Prefix lists compare like sets, checked both ways. The same prefixes in another order make
    // no change, while a prefix missing from either side makes a change, and the new list is then
    // taken.
    QW_SkelmLoopState a = Loop({7, 8});
    EXPECT_EQ(a = Loop({8, 7}), 0);
    QW_SkelmLoopState b = Loop({7, 8});
    EXPECT_EQ(b = Loop({7, 7}), 1);
    EXPECT_EQ(b.GetEnclosurePrefixes(), (std::vector<int>{7, 7}));
    QW_SkelmLoopState c = Loop({7, 7});
    EXPECT_EQ(c = Loop({7, 8}), 1);
    QW_SkelmLoopState d = Loop({7, 8});
    EXPECT_EQ(d = Loop({7, 8, 9}), 1);
}

TEST_F(SPPartsTest, UnreadLoopStateChangesNothing) {
    QW_SkelmLoopState known = Loop({7, 8});
    // A loop state built from the suffix alone merges as no change and keeps the known suffix 1.
    QW_SkelmLoopState unread(2);
    EXPECT_EQ(known = unread, 0);
    EXPECT_EQ(known.GetSuffix(), 1);
    TraceCapture trace;
    // Assigning a read state with suffix 2 over suffix 1 traces both suffixes and takes the new
    // values, CC among them.
    known = QW_SkelmLoopState(2, 1, 1, 1, 0, 1, 1, 1, {9});
    EXPECT_TRUE(trace.Contains("QW_SkelmLoopInfo::_operator=: 1 2"));
    EXPECT_EQ(known.GetCC(), 1);
}

TEST_F(SPPartsTest, LoopStateOnTheWire) {
    ByteWriter golden;
    // The golden record holds a timestamp and eight fields, then the enclosure count 3 with
    // prefixes 7, 8 and 9, then the valid flag.
    golden.Header().Begin(0x2f).ObjectPart(3100000000u).U32(2).U32(1).U32(0).U32(0).U32(1).U32(0).U32(1).U32(0);
    golden.U32(3).U32(7).U32(8).U32(9).U32(1).End();
    auto loop = testsupport::ReadStream<QW_SkelmLoopState>(golden.Bytes());
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetNumberOfEnclosures(), 3);
    EXPECT_EQ(loop->GetInvertedPLE(), 1);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    ByteWriter odd;
    odd.Header().Begin(0x2f).ObjectPart(0).U32(2).U32(5).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    odd.U32(1).U32(20).U32(3).End();
    TraceCapture trace;
    // The odd record still reads. DN comes back as 1, prefix 20 becomes 0 with the only trace
    // line, and valid 3 becomes 1 without a trace.
    loop = testsupport::ReadStream<QW_SkelmLoopState>(odd.Bytes());
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetDN(), 1);
    EXPECT_EQ(loop->GetEnclosurePrefixes(), std::vector<int>{0});
    EXPECT_EQ(loop->IsValid(), 1);
    ASSERT_EQ(trace.Count(), 1u);
    EXPECT_EQ(trace.Lines()[0], "QW_Device::DevicePrefixConvert: 20,19");
}

}  // namespace
