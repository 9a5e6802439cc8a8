// The device base: state rule, merge, location and stream part, through the
// smallest concrete units (fan, power supply).
#include <gtest/gtest.h>

#include "manage/qw_register.h"
#include "model/qw_unit_devices.h"
#include "support/byte_writer.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::RecordingObserver;
using testsupport::TraceCapture;

class DeviceTest : public ::testing::Test {
protected:
    // Runs before every test, so each test starts with all classes registered whatever order the
    // tests run in.
    void SetUp() override { QW_RegisterAllClasses(); }
};

// One row of the state rule: the state the unit holds, the state just polled, and the state the
// unit must end in.
struct RuleCase {
    int known;
    int polled;
    int expected;
};

TEST_F(DeviceTest, PolledStateFollowsTheDeviceStateRule) {
    // Any state but Invalid that polls Empty becomes Removed, while Invalid polling Empty takes
    // Empty. A polled Present or Faulted replaces the held state.
    const RuleCase cases[] = {
        {QW_Device::kStatePresent, QW_Device::kStateEmpty, QW_Device::kStateRemoved},
        {QW_Device::kStateRemoved, QW_Device::kStateEmpty, QW_Device::kStateRemoved},
        {QW_Device::kStateFaulted, QW_Device::kStateEmpty, QW_Device::kStateRemoved},
        {QW_Device::kStateFormatting, QW_Device::kStateEmpty, QW_Device::kStateRemoved},
        {QW_Device::kStateInvalid, QW_Device::kStateEmpty, QW_Device::kStateEmpty},
        {QW_Device::kStateEmpty, QW_Device::kStatePresent, QW_Device::kStatePresent},
        {QW_Device::kStateRemoved, QW_Device::kStatePresent, QW_Device::kStatePresent},
        {QW_Device::kStatePresent, QW_Device::kStateFaulted, QW_Device::kStateFaulted},
    };
    for (const RuleCase& c : cases) {
        QW_FanDevice known(7, 1, c.known);
        QW_FanDevice polled(7, 1, c.polled);
        // operator= returns an int rather than a reference. It gives 1 even in the Removed <-
        // Empty row, where the state stays Removed, so 1 marks a differing report and not a
        // changed state.
        EXPECT_EQ(known = polled, 1) << c.known << " <- " << c.polled;
        EXPECT_EQ(known.GetState(), c.expected) << c.known << " <- " << c.polled;

        // UpdateState must apply the same rule as a full merge and report 1 for each row. Polling
        // the state the unit already holds gives 0.
        QW_FanDevice updated(7, 1, c.known);
        EXPECT_EQ(updated.UpdateState(c.polled), 1);
        EXPECT_EQ(updated.GetState(), c.expected);
    }
    QW_FanDevice same(7, 1, QW_Device::kStatePresent);
    EXPECT_EQ(same.UpdateState(QW_Device::kStatePresent), 0);
}

TEST_F(DeviceTest, IdenticalUnitMergesWithoutNotification) {
    QW_FanDevice known(7, 1, QW_Device::kStatePresent);
    RecordingObserver observer;
    known.RegisterObserver(&observer);
    QW_FanDevice polled(7, 1, QW_Device::kStatePresent);
    // An identical unit and self-assignment both merge with 0 and notify no observer.
    EXPECT_EQ(known = polled, 0);
    const QW_FanDevice& itself = known;
    EXPECT_EQ(known = itself, 0);
    EXPECT_EQ(observer.Count(), 0);
    polled.SetTimeStamp(platform::Time(12345));
    QW_FanDevice faulted(7, 1, QW_Device::kStateFaulted);
    faulted.SetTimeStamp(platform::Time(777));
    // A differing state notifies the observer once, and the unit takes the report's time stamp,
    // 777.
    EXPECT_EQ(known = faulted, 1);
    EXPECT_EQ(observer.Count(), 1);
    EXPECT_EQ(known.GetTimeStamp(), platform::Time(777));
    // The observer is declared after the unit, so it is destroyed first. Deregistering it here
    // keeps the unit from holding a pointer to a dead observer.
    known.DeregisterObserver(&observer);
}

TEST_F(DeviceTest, ClearRemovedOnlyTurnsRemovedIntoEmpty) {
    // Runs over every state value. Only Removed turns into Empty, returning 1 and notifying once.
    // In every case the time stamp is left as it was.
    for (int state = 0; state < QW_Device::kStateCount; ++state) {
        QW_PowerDevice unit(6, 2, state);
        RecordingObserver observer;
        unit.RegisterObserver(&observer);
        platform::Time before = unit.GetTimeStamp();
        int result = unit.ClearRemoved();
        if (state == QW_Device::kStateRemoved) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(unit.GetState(), QW_Device::kStateEmpty);
            EXPECT_EQ(observer.Count(), 1);
        } else {
            EXPECT_EQ(result, 0) << state;
            EXPECT_EQ(unit.GetState(), state);
            EXPECT_EQ(observer.Count(), 0);
        }
        EXPECT_EQ(unit.GetTimeStamp(), before);
        unit.DeregisterObserver(&observer);
    }
}

TEST_F(DeviceTest, StatePredicates) {
    // Both tables are indexed by state value: states 0, 2 and 4 count as faulted, and states 5, 6
    // and 7 as transitioning.
    const int faulted[] = {1, 0, 1, 0, 1, 0, 0, 0};
    const int transitioning[] = {0, 0, 0, 0, 0, 1, 1, 1};
    for (int s = 0; s < QW_Device::kStateCount; ++s) {
        QW_FanDevice unit(7, 2, s);
        EXPECT_EQ(unit.IsFaulted(), faulted[s]) << s;
        EXPECT_EQ(unit.IsTransitioning(), transitioning[s]) << s;
        // Each state other than 0 and 4 answers yes to exactly one of the six named predicates.
        // States 0 and 4 answer yes to none of them.
        EXPECT_EQ(unit.IsEmpty() + unit.IsRemoved() + unit.IsPresent() + unit.IsCharging() + unit.IsPoweringUp() +
                      unit.IsFormatting(),
                  s == 0 || s == 4 ? 0 : 1)
            << s;
    }
}

TEST_F(DeviceTest, LocationOverwritesAreTracedOnlyFromARealLocation) {
    TraceCapture trace;
    QW_FanDevice unit;
    // A default unit takes its first location silently. Overwriting a real location traces the old
    // one, "7 1".
    unit.InitializeLocation(7, 1);
    EXPECT_EQ(trace.Count(), 0u);
    unit.InitializeLocation(8, 2);
    ASSERT_EQ(trace.Count(), 1u);
    EXPECT_EQ(trace.Lines()[0], "QW_Device::InitializeLocation: 7 1");

    trace.Clear();
    QW_FanDevice unlocated;
    // Assigning into an unlocated unit takes the incoming prefix, 9, without a trace. Merging in a
    // unit at another place traces type, prefix and suffix of the held unit (2 9 1) and then of
    // the incoming one (2 10 2), with 2 being the fan's type.
    unlocated = QW_FanDevice(9, 1, QW_Device::kStatePresent);
    EXPECT_EQ(trace.Count(), 0u);
    EXPECT_EQ(unlocated.GetPrefix(), 9);
    unlocated = QW_FanDevice(10, 2, QW_Device::kStatePresent);
    ASSERT_EQ(trace.Count(), 1u);
    EXPECT_EQ(trace.Lines()[0], "QW_Device::_operator=: 2 9 1 2 10 2");
}

TEST_F(DeviceTest, ParentSurvivesMergeAndIsNotCopied) {
    testsupport::FakePlacement placement(nullptr);
    QW_FanDevice unit(7, 1, QW_Device::kStatePresent);
    placement.Place(unit);
    // The parent set by the placement survives a merge into the unit. A copy takes the state but
    // starts with no parent.
    unit = QW_FanDevice(7, 1, QW_Device::kStateFaulted);
    EXPECT_EQ(unit.GetParent(), placement.Cabinet());
    QW_FanDevice copy(unit);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetState(), QW_Device::kStateFaulted);
}

TEST_F(DeviceTest, NamesAndStateTexts) {
    // Prefix 6 names the unit without an enclosure, and prefixes 7 and 8 give "Enclosure 0" and
    // "Enclosure 1". Suffixes 1, 2 and 3 read as A, B and C, and prefix 9 reads as "2".
    EXPECT_EQ(QW_FanDevice(6, 3, 3).GetDeviceName(), "FAN C");
    EXPECT_EQ(QW_PowerDevice(7, 2, 3).GetDeviceName(), "Enclosure 0 Power B");
    EXPECT_EQ(QW_BatteryDevice(6, 1, 5, 0, 0, 0).GetDeviceName(), "BBU");
    EXPECT_EQ(QW_LCCDevice(8, 1, 3, 0, 0, 0, 0, "", 0, {}).GetDeviceName(), "Enclosure 1 LCC A");
    EXPECT_EQ(QW_FanDevice(6, 1, 5).GetStateAsString(), "Charging");
    EXPECT_EQ(QW_FanDevice(7, 11, 3).GetSuffixAsString(), "7");
    EXPECT_EQ(QW_FanDevice(9, 1, 3).GetPrefixAsString(), "2");
}

// The device part every unit writes first, spelled out.
ByteWriter& DevicePart(ByteWriter& w, uint32_t stamp, uint32_t type, uint32_t prefix, uint32_t suffix,
                       uint32_t state) {
    // The fields in writing order: the object part with its stamp, then type, prefix, suffix and
    // state, each as 32 bits.
    return w.ObjectPart(stamp).U32(type).U32(prefix).U32(suffix).U32(state);
}

TEST_F(DeviceTest, DevicePartOnTheWire) {
    // Prefix 18 is the highest the prefix conversion keeps. The stamp 3000000000 lies above the
    // signed 32-bit range, so it checks that the stamp is written unsigned.
    QW_FanDevice fan(18, 2, QW_Device::kStateFaulted);
    fan.SetTimeStamp(platform::Time(3000000000u));
    ByteWriter golden;
    golden.Header().Begin(0x01);
    // A fan has type 2 and a faulted state is written as 4. Comparing hex strings makes a failure
    // show the differing bytes.
    DevicePart(golden, 3000000000u, 2, 18, 2, 4).End();
    EXPECT_EQ(testsupport::Hex(testsupport::SaveStream(fan)), testsupport::Hex(golden.Bytes()));
    // Reading the golden bytes and writing them again must give back the same bytes.
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));
}

TEST_F(DeviceTest, OutOfRangeDevicePartIsReplacedByFallbacks) {
    ByteWriter w;
    w.Header().Begin(0x02);
    // Every device field is one past its range or -1: type 13, prefix 19, suffix -1 and state 8.
    DevicePart(w, 5, 13, 19, 0xffffffffu, 8).End();
    // Capture starts before the read, so all four conversion traces are seen.
    TraceCapture trace;
    auto unit = testsupport::ReadStream<QW_PowerDevice>(w.Bytes());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetPrefix(), 0);
    EXPECT_EQ(unit->GetSuffix(), 0);
    EXPECT_EQ(unit->GetState(), 0);
    // The type read from the stream is converted and traced, yet the unit still reports the power
    // type of its own class.
    EXPECT_EQ(unit->GetDeviceType(), QW_Device::kTypePower);
    EXPECT_TRUE(trace.Contains("QW_Device::DeviceTypeConvert: 13,13"));
    EXPECT_TRUE(trace.Contains("QW_Device::DevicePrefixConvert: 19,19"));
    EXPECT_TRUE(trace.Contains("QW_Device::DeviceSuffixConvert: -1,14"));
    EXPECT_TRUE(trace.Contains("QW_Device::DeviceStateConvert: 8,8"));
}

}  // namespace
