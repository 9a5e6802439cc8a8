// The LUN parts: state (owner-only fields), cache, performance (measured and
// unmeasured reports) and media.
#include <gtest/gtest.h>

#include "manage/qw_register.h"
#include "model/qw_lun_parts.h"
#include "support/byte_writer.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::RecordingObserver;
using testsupport::TraceCapture;

// Runs QW_RegisterAllClasses before every test, ahead of any stream read in it.
class LUNPartsTest : public ::testing::Test {
protected:
    void SetUp() override { QW_RegisterAllClasses(); }
};

// Only the verify time, BCV and OWN flag vary; every other field is the same in each call, so two
// results can differ only in these three.
QW_LUNState State(unsigned char verifyTime, int bcv, int own) {
    return QW_LUNState(3, QW_LUNState::kRaid5, 128, 0, 1, 1, 4, 1, 0, 0, verifyTime, 0, bcv, own);
}

TEST_F(LUNPartsTest, StateTakesOwnerOnlyFieldsFromTheOwner) {
    // The peer's report: the verify time differs but is not taken.
    QW_LUNState known = State(6, 0, 1);
    RecordingObserver observer;
    known.RegisterObserver(&observer);
    // The merge returns 1 and notifies the observer once. Yet the checks after it show the verify
    // time, BCV and OWN all kept from the known state, not taken from this OWN 0 report.
    EXPECT_EQ(known = State(9, 1, 0), 1);
    EXPECT_EQ(known.GetVerifyTime(), 6);
    EXPECT_EQ(known.GetBCV(), 0);
    EXPECT_EQ(known.GetOWN(), 1);
    EXPECT_EQ(observer.Count(), 1);
    known.DeregisterObserver(&observer);

    // The owner's report sets the OWN flag, which no later report clears.
    QW_LUNState unowned = State(6, 0, 0);
    // A report with OWN 1 that reaches an unowned state counts as a change and sets OWN.
    EXPECT_EQ(unowned = State(6, 0, 1), 1);
    EXPECT_EQ(unowned.GetOWN(), 1);
    // An OWN 0 report now returns 0, and OWN stays 1.
    EXPECT_EQ(unowned = State(6, 0, 0), 0);
    // A later report with OWN 1 and BCV 1 is a change again and takes the new BCV.
    EXPECT_EQ(unowned = State(6, 1, 1), 1);
    EXPECT_EQ(unowned.GetBCV(), 1);
    EXPECT_EQ(unowned.GetOWN(), 1);
}

// The five parameters fill the RAID type, current owner, auto-trespass, LUN state and OWN words.
// The fixed words between them are LUN 12, RAID3 memory 16, default owner 2, rebuild time 4,
// N-minus-one-go 1 and verify time 6, in the order the reader expects them.
ByteWriter StateRecord(uint32_t raidType, uint32_t owner, uint32_t autoTrespass, uint32_t lunState,
                       uint32_t own) {
    ByteWriter w;
    w.Header().Begin(0x1d).ObjectPart(3100000000u).U32(12).U32(raidType).U32(128).U32(16).U32(owner).U32(2);
    w.U8(4).U32(autoTrespass).U32(0).U32(1).U8(6).U32(lunState).U32(0).U32(own).End();
    return w;
}

TEST_F(LUNPartsTest, StateOnTheWire) {
    // RAID type 255 reads back as kUnbound, and writing the read object again yields the same
    // bytes.
    ByteWriter golden = StateRecord(255, 1, 1, 8, 1);
    auto state = testsupport::ReadStream<QW_LUNState>(golden.Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetLunNumber(), 12);
    EXPECT_EQ(state->GetRAIDType(), QW_LUNState::kUnbound);
    EXPECT_EQ(state->GetRAID3MemorySize(), 16);
    EXPECT_EQ(state->GetDefaultOwner(), 2);
    EXPECT_EQ(state->GetRebuildTime(), 4);
    EXPECT_EQ(state->IsNMinusOneGoEnabled(), 1);
    EXPECT_EQ(state->GetVerifyTime(), 6);
    EXPECT_EQ(state->GetLunState(), 8);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    TraceCapture trace;
    // Every parameter is out of range here: RAID type 9, owner 14, auto-trespass 2, LUN state 9
    // and OWN 3. The first four read as 0 and OWN reads as 1, and each conversion leaves a trace
    // line carrying the value it got.
    state = testsupport::ReadStream<QW_LUNState>(StateRecord(9, 14, 2, 9, 3).Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetRAIDType(), 0);
    EXPECT_EQ(state->GetCurrentOwner(), 0);
    EXPECT_EQ(state->IsAutoTrespassEnabled(), 0);
    EXPECT_EQ(state->GetLunState(), 0);
    EXPECT_EQ(state->GetOWN(), 1);
    EXPECT_TRUE(trace.Contains("QW_LUNState::RaidTypeConvert: 9,8"));
    EXPECT_TRUE(trace.Contains("QW_LUNState::DeviceSuffixConvert: 14,14"));
    EXPECT_TRUE(trace.Contains("QW_LUNState::_booleanConvert: 2"));
    EXPECT_TRUE(trace.Contains("QW_LUNState::LunStateConvert: 9,9"));
    EXPECT_TRUE(trace.Contains("QW_GLOBALS::BooleanConvert() 3"));
}

TEST_F(LUNPartsTest, CacheMergeAndRestore) {
    QW_LUNCache fresh;
    // A default-built cache reports kPrefetchUnknown.
    EXPECT_EQ(fresh.GetPrefetchType(), QW_LUNCache::kPrefetchUnknown);
    QW_LUNCache known = testsupport::LUNCache(2);
    // Merging an equal cache returns 0. The cache below differs in its write-cache flag, so
    // merging it returns 1 and the flag is taken.
    EXPECT_EQ(known = testsupport::LUNCache(2), 0);
    QW_LUNCache changed(2, 1, 0, 2048, 20, 40, 1, 1, 4, 0, 4, 0, 512, 129, 40);
    EXPECT_EQ(known = changed, 1);
    EXPECT_EQ(known.IsWriteCacheEnabled(), 0);

    ByteWriter w;
    // The record carries two out-of-range words, 5 and 9. The reader traces both conversions
    // instead of failing, and the object is still built.
    w.Header().Begin(0x1f).ObjectPart(3100000000u).U32(2).U32(1).U32(3).U32(2048).U32(20).U32(40).U32(5).U32(9);
    for (uint32_t v : {4u, 0u, 4u, 0u, 512u, 129u, 40u}) w.U32(v);
    w.End();
    TraceCapture trace;
    auto cache = testsupport::ReadStream<QW_LUNCache>(w.Bytes());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->IsWriteCacheEnabled(), 0);
    EXPECT_EQ(cache->GetPrefetchType(), 3);
    EXPECT_EQ(cache->IsRetainingPrefetchData(), 0);
    EXPECT_EQ(cache->GetPrefetchIdleCount(), 40);
    EXPECT_TRUE(trace.Contains("QW_LUNCache::PrefetchTypeConvert: 5,4"));
    EXPECT_TRUE(trace.Contains("QW_LUNCache::_booleanConvert: 9"));
}

// QW_LUNPerformance(lun, rebuilt, bound) builds a part without measurements.
TEST_F(LUNPartsTest, UnmeasuredPerformanceReplacesTheWholePartWhenItsProgressMoved) {
    QW_LUNPerformance known = testsupport::LUNPerformance(4, 1);
    RecordingObserver observer;
    known.RegisterObserver(&observer);
    // Same progress as the measured part: nothing to take, counters stay.
    QW_LUNPerformance same(4, known.GetPercentRebuilt(), known.GetPercentBound());
    // The progress equals the measured part's, so the merge returns 0, keeps the counters (101
    // host reads) and notifies nobody.
    EXPECT_EQ(known = same, 0);
    EXPECT_EQ(known.GetHostReadRequests(), 101u);
    EXPECT_EQ(observer.Count(), 0);

    QW_LUNPerformance progress(4, 37, 100);
    // Percent rebuilt moved to 37, so the whole part is replaced. Counters and buckets become 0,
    // IsValid drops to 0 and the observer sees one notification. The same report again returns 0.
    EXPECT_EQ(known = progress, 1);
    EXPECT_EQ(known.GetPercentRebuilt(), 37u);
    EXPECT_EQ(known.GetHostReadRequests(), 0u);
    EXPECT_EQ(known.GetReadHistogram(0), 0u);
    EXPECT_EQ(known.IsValid(), 0);
    EXPECT_EQ(observer.Count(), 1);
    EXPECT_EQ(known = progress, 0);
    known.DeregisterObserver(&observer);
}

TEST_F(LUNPartsTest, MeasuredPerformanceIgnoresBucketsAndSampleTime) {
    QW_LUNPerformance known = testsupport::LUNPerformance(4, 1);
    unsigned int reads[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, writes[10] = {};
    QW_LUNPerformance buckets(4, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 75, 60, 0, 0, 116, reads, 140,
                              writes, 160, 0x12345678, 100, 100, 0, QW_TimeStamp(platform::Time(7), 0));
    // This report differs from the known part only in its histogram buckets and sample time. The
    // merge returns 0 and bucket 0 stays 130.
    EXPECT_EQ(known = buckets, 0);
    EXPECT_EQ(known.GetReadHistogram(0), 130u);
    // A report that differs in its counters is taken whole, buckets included, as bucket 9 = 239
    // shows.
    EXPECT_EQ(known = testsupport::LUNPerformance(4, 2), 1);
    EXPECT_EQ(known.GetHostWriteRequests(), 202u);
    EXPECT_EQ(known.GetReadHistogram(9), 239u);
}

TEST_F(LUNPartsTest, PerformanceOnTheWire) {
    ByteWriter golden;
    // The record holds 16 counters 1 to 16, the first read as the LUN number and the last as
    // stripe crossings. Then come ten read buckets 100 to 109 with overflow 110, and ten write
    // buckets 200 to 209 with overflow 210. Next are the array time stamp, percent rebuilt 50 and
    // further words, including a sample time whose milliseconds word is 125.
    golden.Header().Begin(0x1e).ObjectPart(3100000000u);
    for (uint32_t i = 1; i <= 16; ++i) golden.U32(i);
    for (uint32_t i = 0; i < 10; ++i) golden.U32(100 + i);
    golden.U32(110);
    for (uint32_t i = 0; i < 10; ++i) golden.U32(200 + i);
    golden.U32(210).U32(0xabcdef01u).U32(50).U32(100).U32(0).U32(3100000001u).U32(125).U32(1).End();
    auto perf = testsupport::ReadStream<QW_LUNPerformance>(golden.Bytes());
    ASSERT_NE(perf, nullptr);
    EXPECT_EQ(perf->GetLunNumber(), 1);
    EXPECT_EQ(perf->GetStripeBoundaryCrossings(), 16u);
    EXPECT_EQ(perf->GetWriteHistogram(3), 203u);
    EXPECT_EQ(perf->GetWriteHistogramOverflow(), 210u);
    TraceCapture quiet;
    // Bucket indexes run 0 to 9; 10 and -1 throw QW_ERROR.
    EXPECT_THROW(perf->GetWriteHistogram(10), QW_ERROR);
    EXPECT_THROW(perf->GetReadHistogram(-1), QW_ERROR);
    EXPECT_EQ(perf->GetCounter(QW_LUNPerformance::kArrayTimeStamp), 0xabcdef01u);
    EXPECT_EQ(perf->GetPercentRebuilt(), 50u);
    EXPECT_EQ(perf->GetSampleTime().GetMilliseconds(), 125);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));
}

TEST_F(LUNPartsTest, MediaListsPartitionsOfAnyLun) {
    QW_LUNMedia media = testsupport::LUNMedia(5, 7, {4, 5, 6});
    // Adding returns the new count, 4, and a partition naming LUN 9 is kept as it is.
    EXPECT_EQ(media.AddPartition(testsupport::Partition(8, 4, 9)), 4);
    EXPECT_EQ(media.GetPartition(3).GetLUNNumber(), 9);
    // Index 4 equals the count, so GetPartition throws with the index and the count as its two
    // debug values.
    try {
        media.GetPartition(4);
        FAIL();
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_LUNMedia::GetPartition");
        EXPECT_EQ(e.GetDebugValue1(), 4u);
        EXPECT_EQ(e.GetDebugValue2(), 4u);
    }
    QW_LUNMedia known = testsupport::LUNMedia(5, 7, {4, 5, 6});
    EXPECT_EQ(known = testsupport::LUNMedia(5, 7, {4, 5, 6}), 0);
    // The same partitions in another order count as a change, and the new order is taken.
    EXPECT_EQ(known = testsupport::LUNMedia(5, 7, {4, 6, 5}), 1);
    EXPECT_EQ(known.GetPartition(1).GetSuffix(), 6);

    ByteWriter golden;
    // A media record with one nested partition record must round-trip byte for byte.
    golden.Header().Begin(0x24).ObjectPart(3100000000u).U32(5).U32(1);
    golden.Begin(0x09).ObjectPart(3100000000u).U32(64).U32(9000).I32(7).I32(4).U32(5).U32(5).I32(7).I32(4).End();
    golden.End();
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));
}

}  // namespace
