// Disk state (merge rule, wire layout, restore) and disk performance (merge,
// wire layout without object part).
#include <gtest/gtest.h>

#include "manage/qw_register.h"
#include "model/qw_disk_device.h"
#include "support/byte_writer.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::RecordingObserver;
using testsupport::TraceCapture;
using S = QW_DiskState;

class DiskPartsTest : public ::testing::Test {
protected:
    // Registers every class before each test, whatever order the tests run in.
    void SetUp() override { QW_RegisterAllClasses(); }
};

// The location is fixed at 7,4, so only the disk state and the valid flag vary between rows.
QW_DiskState StateOf(int diskState, int valid) { return testsupport::DiskState(7, 4, diskState, valid); }

struct MergeCase {
    // The held state and flag, the reported state and flag, and the state and flag the merge must
    // leave.
    int oldState, oldValid, newState, newValid;
    int expectState, expectValid;
};

TEST_F(DiskPartsTest, DiskStateMergeRule) {
    const MergeCase cases[] = {
        // A report not marked valid may not move a validated state through a transient reading.
        {S::kEnabled, 1, S::kReady, 0, S::kEnabled, 1},
        {S::kEnabled, 1, S::kFaulted, 0, S::kEnabled, 1},
        {S::kEnabled, 1, S::kRemoved, 0, S::kEnabled, 1},
        {S::kEnabled, 1, S::kBinding, 0, S::kEnabled, 1},
        {S::kReady, 1, S::kBinding, 0, S::kReady, 1},
        {S::kBinding, 1, S::kUnbound, 0, S::kBinding, 1},
        {S::kRebuilding, 1, S::kUnbound, 0, S::kRebuilding, 1},
        {S::kRebuilding, 1, S::kRemoved, 0, S::kRebuilding, 1},
        {S::kRebuilding, 1, S::kFaulted, 0, S::kRebuilding, 1},
        {S::kEqualizing, 1, S::kUnbound, 0, S::kEqualizing, 1},
        {S::kFormatting, 1, S::kUnformatted, 0, S::kFormatting, 1},
        {S::kRemoved, 1, S::kReady, 0, S::kRemoved, 1},
        {S::kFaulted, 1, S::kReady, 0, S::kFaulted, 1},
        // Any other change is taken with the report's flag.
        {S::kEnabled, 1, S::kUnbound, 0, S::kUnbound, 0},
        {S::kReady, 1, S::kEnabled, 0, S::kEnabled, 0},
        {S::kEnabled, 0, S::kReady, 0, S::kReady, 0},
        {S::kEnabled, 1, S::kReady, 1, S::kReady, 1},
        // Same state: a valid report sets the flag, an invalid one does not clear it.
        {S::kReady, 0, S::kReady, 1, S::kReady, 1},
        {S::kReady, 1, S::kReady, 0, S::kReady, 1},
    };
    for (const MergeCase& c : cases) {
        QW_DiskState known = StateOf(c.oldState, c.oldValid);
        RecordingObserver observer;
        known.RegisterObserver(&observer);
        // Every row, including those that keep the held state, returns 1 and notifies once, so a
        // differing report counts as a change even when it is not taken.
        EXPECT_EQ(known = StateOf(c.newState, c.newValid), 1);
        EXPECT_EQ(known.GetDiskState(), c.expectState) << c.oldState << "/" << c.oldValid << " <- " << c.newState
                                                       << "/" << c.newValid;
        EXPECT_EQ(known.IsStateValid(), c.expectValid) << c.oldState << "/" << c.oldValid << " <- "
                                                       << c.newState << "/" << c.newValid;
        EXPECT_EQ(observer.Count(), 1);
        known.DeregisterObserver(&observer);
    }
}

TEST_F(DiskPartsTest, DiskStateComparesAllThirteenFields) {
    QW_DiskState known = StateOf(S::kEnabled, 1);
    // The same state merged again gives 0.
    EXPECT_EQ(known = StateOf(S::kEnabled, 1), 0);
    QW_DiskState other(7, 4, "3BT0XYZ704", "SEAGATE", "ST19171FC", "0017", 8678, S::kEnabled, 0x1234, 0, 1, 1, 0);
    // The test expects this fully spelled state to match the builder's, so the cases below each
    // change a known field.
    EXPECT_EQ(known = other, 0);
    // Revision "0017" becomes "0018" and the last field goes from 0 to 1. The merge gives 1 and
    // takes the new revision.
    QW_DiskState newFirmware(7, 4, "3BT0XYZ704", "SEAGATE", "ST19171FC", "0018", 8678, S::kEnabled, 0x1234, 0, 1,
                             1, 1);
    EXPECT_EQ(known = newFirmware, 1);
    EXPECT_EQ(known.GetProductRevision(), "0018");
    // Only the last field, the SCSI id at bind time, changes from 1 to 2, and that alone is enough
    // for a 1.
    QW_DiskState newId(7, 4, "3BT0XYZ704", "SEAGATE", "ST19171FC", "0018", 8678, S::kEnabled, 0x1234, 0, 1, 1, 2);
    EXPECT_EQ(known = newId, 1);
    EXPECT_EQ(known.GetBindTimeSCSIId(), 2);
}

ByteWriter DiskStateRecord(uint32_t stamp, uint32_t prefix, uint32_t suffix, uint32_t diskState,
                           uint32_t needsFormat = 0, uint32_t valid = 1) {
    ByteWriter w;
    w.Header().Begin(0x07).ObjectPart(stamp).I32(static_cast<int32_t>(prefix)).I32(static_cast<int32_t>(suffix));
    // The strings carry trailing spaces, which the golden test expects to read back unchanged.
    w.Str("3BT0XYZ0").Str("SEAGATE ").Str("ST19171FC       ").Str("0017");
    // The bind signature, then the needs-format and valid flags, each as 32 bits. Bus 1 and id 5
    // follow as single bytes.
    w.I32(static_cast<int32_t>(diskState)).U32(8678).U32(0xdeadbeefu).U32(needsFormat).U32(valid);
    w.U8(1).U8(5).End();
    return w;
}

TEST_F(DiskPartsTest, DiskStateGoldenVector) {
    ByteWriter golden = DiskStateRecord(3100000000u, 9, 13, S::kHotSpareReady);
    auto state = testsupport::ReadStream<QW_DiskState>(golden.Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetTimeStamp(), platform::Time(3100000000u));
    EXPECT_EQ(state->GetPrefix(), 9);
    EXPECT_EQ(state->GetSuffix(), 13);
    EXPECT_EQ(state->GetSerialNumber(), "3BT0XYZ0");
    EXPECT_EQ(state->GetVendorId(), "SEAGATE ");
    EXPECT_EQ(state->GetProduct(), "ST19171FC       ");
    EXPECT_EQ(state->GetProductRevision(), "0017");
    EXPECT_EQ(state->GetDiskState(), S::kHotSpareReady);
    EXPECT_EQ(state->GetCapacity(), 8678u);
    EXPECT_EQ(state->GetBindSignature(), 0xdeadbeefu);
    EXPECT_EQ(state->NeedsFormat(), 0);
    EXPECT_EQ(state->IsStateValid(), 1);
    EXPECT_EQ(state->GetBindTimeSCSIBus(), 1);
    EXPECT_EQ(state->GetBindTimeSCSIId(), 5);
    EXPECT_EQ(testsupport::Hex(testsupport::SaveStream(*state)), testsupport::Hex(golden.Bytes()));
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));
}

TEST_F(DiskPartsTest, DiskStateRestoreConverts) {
    TraceCapture trace;
    // Prefix 19 and suffix 14 fall back to 0. Disk state 20 becomes kInvalid, traced with 15, the
    // first value out of range. The flags 3 and 2 both read as 1, and each is traced by
    // BooleanConvert.
    auto state = testsupport::ReadStream<QW_DiskState>(DiskStateRecord(1, 19, 14, 20, 3, 2).Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetPrefix(), 0);
    EXPECT_EQ(state->GetSuffix(), 0);
    EXPECT_EQ(state->GetDiskState(), S::kInvalid);
    EXPECT_EQ(state->NeedsFormat(), 1);
    EXPECT_EQ(state->IsStateValid(), 1);
    EXPECT_TRUE(trace.Contains("QW_DiskDevice::DiskStateConvert: 20,15"));
    EXPECT_TRUE(trace.Contains("QW_GLOBALS::BooleanConvert() 3"));
    EXPECT_TRUE(trace.Contains("QW_GLOBALS::BooleanConvert() 2"));
}

// A performance part as a record of its own: no QW_Object part.
ByteWriter PerformanceRecord(int32_t prefix, int32_t suffix, uint32_t base, uint32_t seconds, uint32_t ms,
                             uint32_t valid) {
    ByteWriter w;
    // The record's first fields are the location, not an object part.
    w.Header().Begin(0x06).I32(prefix).I32(suffix);
    // Counter i is base+i, so with base 100 the write-request counter is 101 and busy ticks, the
    // 21st counter, is 121.
    for (uint32_t i = 1; i <= 21; ++i) w.U32(base + i);
    w.U32(seconds).U32(ms).U32(valid).End();
    return w;
}

TEST_F(DiskPartsTest, DiskPerformanceGoldenVectorHasNoObjectPart) {
    ByteWriter golden = PerformanceRecord(7, 4, 100, 3120000000u, 250, 1);
    auto perf = testsupport::ReadStream<QW_DiskPerformance>(golden.Bytes());
    ASSERT_NE(perf, nullptr);
    EXPECT_EQ(perf->GetPrefix(), 7);
    EXPECT_EQ(perf->GetCounter(QW_DiskPerformance::kWriteRequests), 101u);
    EXPECT_EQ(perf->GetCounter(QW_DiskPerformance::kBusyTicks), 121u);
    // The sample time joins the seconds field and the milliseconds field.
    EXPECT_EQ(perf->GetSampleTime(), QW_TimeStamp(platform::Time(3120000000u), 250));
    EXPECT_EQ(perf->IsValid(), 1);
    EXPECT_EQ(testsupport::Hex(testsupport::SaveStream(*perf)), testsupport::Hex(golden.Bytes()));
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    // Any non-zero valid flag reads as 1; the time of change is the local one.
    QW_DiskPerformance fresh;
    fresh.SetTimeStamp(platform::Time(42));
    // A valid flag of 7 must read back as 1.
    const ByteWriter odd = PerformanceRecord(7, 4, 0, 1, 0, 7);
    platform::InStream in(odd.Bytes());
    in.ReadHeader();
    ASSERT_TRUE(in.GetEmbedded(fresh));
    EXPECT_EQ(fresh.IsValid(), 1);
    // The restore leaves the local time stamp at 42 rather than taking the sample time.
    EXPECT_EQ(fresh.GetTimeStamp(), platform::Time(42));
}

TEST_F(DiskPartsTest, DiskPerformanceMerge) {
    QW_DiskPerformance located = testsupport::DiskPerformance(7, 4, 1);
    RecordingObserver observer;
    located.RegisterObserver(&observer);

    // An unmeasured report never overwrites the counters of a located part.
    QW_DiskPerformance unmeasured(7, 4);
    EXPECT_EQ(located = unmeasured, 0);
    EXPECT_EQ(located.GetCounter(QW_DiskPerformance::kReadRequests), 102u);

    // Reports that differ only in their sample time compare equal.
    QW_DiskPerformance laterSample(7, 4, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
                                   116, 117, 118, 119, 120, 121, QW_TimeStamp(platform::Time(5), 0));
    EXPECT_EQ(located = laterSample, 0);
    EXPECT_EQ(observer.Count(), 0);

    // Series 2 differs, so the merge takes read requests 202 and notifies once.
    EXPECT_EQ(located = testsupport::DiskPerformance(7, 4, 2), 1);
    EXPECT_EQ(located.GetCounter(QW_DiskPerformance::kReadRequests), 202u);
    EXPECT_EQ(observer.Count(), 1);
    located.DeregisterObserver(&observer);

    // An unlocated part takes any differing report.
    QW_DiskPerformance unlocated;
    // A default part has no location, so it takes the unmeasured report along with its prefix 7.
    EXPECT_EQ(unlocated = unmeasured, 1);
    EXPECT_EQ(unlocated.GetPrefix(), 7);
}

}  // namespace
