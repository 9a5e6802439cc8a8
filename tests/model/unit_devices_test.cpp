// Fans, power supplies, batteries and LCCs: merges, restores, and the two
// unit operations that send a request (battery test time, disk format).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manage/qw_firmware_requests.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_unit_devices.h"
#include "support/byte_writer.h"
#include "support/fixed_identity.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::RecordingObserver;
using testsupport::TraceCapture;

// Each test starts with all classes registered and holds a fixed identity and a manager for the
// whole test.
class UnitDevicesTest : public ::testing::Test {
protected:
    void SetUp() override { QW_RegisterAllClasses(); }
    testsupport::FixedIdentity identity_;
    QW_RAIDXX manager_;  // requests take their revision record from the manager
};

// The assignment operator merges a fresh reading into the known battery and returns 1 if anything
// changed, 0 if nothing did. Only a changing merge notifies observers, and the callback already
// sees the merged minute: 15 becomes 45.
TEST_F(UnitDevicesTest, BatteryObserversSeeTheNewTestTime) {
    QW_BatteryDevice battery(7, 1, QW_Device::kStatePresent, 1, 3, 15);
    int seenMinute = -1;
    RecordingObserver observer([&](QW_Object* o) { seenMinute = static_cast<QW_BatteryDevice*>(o)->GetTestMinute(); });
    // The observer is declared after the battery, so it is destroyed first; it is deregistered
    // before that so the battery keeps no pointer to it.
    battery.RegisterObserver(&observer);
    EXPECT_EQ(battery = QW_BatteryDevice(7, 1, QW_Device::kStatePresent, 1, 3, 45), 1);
    EXPECT_EQ(observer.Count(), 1);
    EXPECT_EQ(seenMinute, 45);
    // The same values again report no change. Changing only the state still counts as a change.
    EXPECT_EQ(battery = QW_BatteryDevice(7, 1, QW_Device::kStatePresent, 1, 3, 45), 0);
    EXPECT_EQ(battery = QW_BatteryDevice(7, 1, QW_Device::kStateCharging, 1, 3, 45), 1);
    EXPECT_EQ(battery.GetState(), QW_Device::kStateCharging);
    battery.DeregisterObserver(&observer);
}

// The golden bytes must read into the expected day, hour and state, then write back byte for byte.
// A stream whose day is 9 still reads, but the day becomes 0 and the conversion traces the bad
// value.
TEST_F(UnitDevicesTest, BatteryOnTheWire) {
    ByteWriter golden;
    golden.Header().Begin(0x03).ObjectPart(3100000000u).U32(5).U32(6).U32(1).U32(5).U32(7).U32(23).U32(59).End();
    auto battery = testsupport::ReadStream<QW_BatteryDevice>(golden.Bytes());
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->GetTestDay(), 7);
    EXPECT_EQ(battery->GetTestHour(), 23);
    EXPECT_EQ(battery->GetState(), QW_Device::kStateCharging);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    ByteWriter badDay;
    badDay.Header().Begin(0x03).ObjectPart(0).U32(5).U32(6).U32(1).U32(3).U32(9).U32(2).U32(0).End();
    TraceCapture trace;
    battery = testsupport::ReadStream<QW_BatteryDevice>(badDay.Bytes());
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->GetTestDay(), 0);
    EXPECT_TRUE(trace.Contains("QW_GLOBALS::DayOfWeekConvert() 9"));
}

// SetTestTime sends exactly one QW_SetTimeRequest flagged as a battery test time, with empty host
// and device names. The weekday maps to a local time in the first week of December 1996. Day 3
// gives 3 December (a Tuesday), so day 3 at 01:01 is 849574860 in UTC.
TEST_F(UnitDevicesTest, SetTestTimeSendsALocalTimeOfTheRightWeekday) {
    testsupport::FakeSubsystem subsystem;
    testsupport::FakePlacement placement(&subsystem);
    QW_BatteryDevice battery(7, 1, QW_Device::kStatePresent, 1, 0, 0);
    placement.Place(battery);
    platform::Time sent;
    int flag = -1;
    subsystem.OnSend([&](QW_Request* r) {
        auto* request = dynamic_cast<QW_SetTimeRequest*>(r);
        ASSERT_NE(request, nullptr);
        sent = request->GetTime();
        flag = request->IsBatteryTestTime();
        EXPECT_EQ(request->GetHostName(), "");
        EXPECT_EQ(request->GetDeviceName(), "");
    });
    EXPECT_EQ(battery.SetTestTime(3, 1, 1).IsOK(), 1);
    EXPECT_EQ(subsystem.SentCount(), 1);
    EXPECT_EQ(flag, 1);
    // Tuesday 3 December 1996, 01:01 local time (TZ is UTC in the tests).
    EXPECT_EQ(sent, platform::Time::FromLocal(1996, 12, 3, 1, 1, 0));
    EXPECT_EQ(sent.ToUnix(), 849574860);
    // The call only sends the request; the stored test day stays 1.
    EXPECT_EQ(battery.GetTestDay(), 1) << "the battery changes at the next poll";

    QW_ERROR failure("banner", "QW_Subsystem::SendToAllHostConnections", "Agent not running");
    // The subsystem's failure is handed back to the caller unchanged, description included.
    subsystem.SetResult(failure);
    EXPECT_STREQ(battery.SetTestTime(7, 23, 59).GetDescription(), "Agent not running");
}

// Each case asks for a time and states the time that must be sent. Hour -1 read as unsigned is
// 4294967295, and 4294967295 mod 24 = 15, giving 15:00. Minute -1 gives 4294967295 mod 60 = 15.
// Hour 25 gives 1 and minute 61 gives 1. Days 0, 8 and -1 keep day 1 and trace "bad day".
TEST_F(UnitDevicesTest, SetTestTimeFoldsAnOutOfRangeTimeIntoTheWeek) {
    testsupport::FakeSubsystem subsystem;
    testsupport::FakePlacement placement(&subsystem);
    QW_BatteryDevice battery(7, 1, QW_Device::kStatePresent, 1, 0, 0);
    placement.Place(battery);
    std::vector<platform::Time> sent;
    subsystem.OnSend([&](QW_Request* r) {
        auto* request = dynamic_cast<QW_SetTimeRequest*>(r);
        ASSERT_NE(request, nullptr);
        sent.push_back(request->GetTime());
    });
    // day, hour, minute asked -> day of December 1996, hour, minute sent;
    // a bad day keeps Sunday the 1st, hour and minute wrap as unsigned values.
    const struct {
        int day, hour, minute;
        int sentDay, sentHour, sentMinute;
        bool badDay;
    } cases[] = {
        {3, 25, 61, 3, 1, 1, false},  {0, 10, 0, 1, 10, 0, true},   {8, 10, 0, 1, 10, 0, true},
        {3, 24, 60, 3, 0, 0, false},  {-1, 0, 0, 1, 0, 0, true},    {3, -1, 0, 3, 15, 0, false},
        {3, 0, -1, 3, 0, 15, false},  {7, 23, 59, 7, 23, 59, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << " " << c.hour << " " << c.minute);
        // A fresh capture per case keeps an earlier case's bad-day trace from matching this one.
        TraceCapture trace;
        // Cleared so that each case must send exactly one request of its own.
        sent.clear();
        EXPECT_EQ(battery.SetTestTime(c.day, c.hour, c.minute).IsOK(), 1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], platform::Time::FromLocal(1996, 12, c.sentDay, c.sentHour, c.sentMinute, 0));
        const std::string badDay = "QW_BatteryDevice::SetTestTime() bad day " + std::to_string(c.day);
        EXPECT_EQ(trace.Contains(badDay), c.badDay);
    }
}

// Neither unit operation can send without a subsystem, and each reports which way it failed. An
// unplaced device gets an origination ending in " 2". A disk placed under a null subsystem gets
// the origination without the " 2" and the "no parent subsystem" description.
TEST_F(UnitDevicesTest, UnitOperationsNeedASubsystem) {
    QW_BatteryDevice battery(6, 1, QW_Device::kStatePresent, 1, 0, 0);
    QW_ERROR e = battery.SetTestTime(1, 0, 0);
    EXPECT_STREQ(e.GetDescription(), "LUN does not have a parent subsystem");
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_BatteryDevice::SetTestTime() 2");

    QW_DiskDevice disk = testsupport::Disk(7, 4);
    e = disk.Format();
    EXPECT_EQ(e.GetDebugValue1(), 0u);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_DiskDevice::Format() 2");
    testsupport::FakePlacement unplaced(nullptr);
    unplaced.Place(disk);
    e = disk.Format();
    EXPECT_STREQ(e.GetDescription(), "LUN does not have a parent subsystem");
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_DiskDevice::Format()");
}

// Format sends one QW_FormatDiskRequest carrying the disk's prefix and suffix, here 9 and 12.
TEST_F(UnitDevicesTest, FormatSendsTheDiskLocation) {
    testsupport::FakeSubsystem subsystem;
    testsupport::FakePlacement placement(&subsystem);
    QW_DiskDevice disk = testsupport::Disk(9, 12);
    placement.Place(disk);
    subsystem.OnSend([&](QW_Request* r) {
        auto* request = dynamic_cast<QW_FormatDiskRequest*>(r);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetPrefix(), 9);
        EXPECT_EQ(request->GetSuffix(), 12);
    });
    EXPECT_EQ(disk.Format().IsOK(), 1);
    EXPECT_EQ(subsystem.SentCount(), 1);
}

// A merge compares the bypass lists element by element in order. Swapping the first two values is
// a change, and a list one shorter is a change too, leaving 9 values.
TEST_F(UnitDevicesTest, LCCComparesItsBypassListInOrder) {
    QW_LCCDevice known(7, 1, 3, 0, 1, 0, 1, "LCC123", 0x42, {0, 1, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(known = QW_LCCDevice(7, 1, 3, 0, 1, 0, 1, "LCC123", 0x42, {0, 1, 0, 0, 0, 0, 0, 0, 0, 1}), 0);
    EXPECT_EQ(known = QW_LCCDevice(7, 1, 3, 0, 1, 0, 1, "LCC123", 0x42, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 1);
    EXPECT_EQ(known.GetPortBypassStatusValue(0), 1);
    EXPECT_EQ(known = QW_LCCDevice(7, 1, 3, 0, 1, 0, 1, "LCC123", 0x42, {1, 0, 0, 0, 0, 0, 0, 0, 0}), 1);
    EXPECT_EQ(known.GetNumberOfPortBypassValues(), 9u);

    TraceCapture trace;
    // This list holds two values. Asking for index 5 returns 1 and traces the figures 2 and 5. A
    // default-built LCC answers 0 for index 0.
    QW_LCCDevice lcc(7, 1, 3, 0, 0, 0, 0, "", 0, {0, 1});
    EXPECT_EQ(lcc.GetPortBypassStatusValue(5), 1);
    EXPECT_TRUE(trace.Contains("QW_LCCDevice::GetPortBypassStatusValue 2 5"));
    EXPECT_EQ(QW_LCCDevice().GetPortBypassStatusValue(0), 0);
}

// The golden LCC bytes must give the expected flags, serial number, microcode revision and three
// bypass values, then round-trip unchanged.
TEST_F(UnitDevicesTest, LCCOnTheWire) {
    ByteWriter golden;
    golden.Header().Begin(0x0e).ObjectPart(3100000000u).U32(9).U32(8).U32(2).U32(3);
    golden.U32(1).U32(0).U32(1).U32(0).Str("FCLCC0042").U8(0x17).U32(3).U32(0).U32(1).U32(1).End();
    auto lcc = testsupport::ReadStream<QW_LCCDevice>(golden.Bytes());
    ASSERT_NE(lcc, nullptr);
    EXPECT_EQ(lcc->IsEPO(), 1);
    EXPECT_EQ(lcc->IsEMB(), 1);
    EXPECT_EQ(lcc->GetSerialNumber(), "FCLCC0042");
    EXPECT_EQ(lcc->GetMicrocodeRevision(), 0x17);
    EXPECT_EQ(lcc->GetNumberOfPortBypassValues(), 3u);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    ByteWriter odd;
    // This stream carries the values 2 and 7 where a boolean is read. Each one is traced by
    // _booleanConvert, and the checks below pin what the read fields become.
    odd.Header().Begin(0x0e).ObjectPart(0).U32(9).U32(8).U32(2).U32(3);
    odd.U32(2).U32(0).U32(0).U32(0).Str("").U8(0).U32(2).U32(7).U32(1).End();
    TraceCapture trace;
    lcc = testsupport::ReadStream<QW_LCCDevice>(odd.Bytes());
    ASSERT_NE(lcc, nullptr);
    EXPECT_EQ(lcc->IsEPO(), 0);
    EXPECT_EQ(lcc->GetPortBypassStatusValue(0), 0);
    EXPECT_EQ(lcc->GetPortBypassStatusValue(1), 1);
    EXPECT_TRUE(trace.Contains("QW_LCCDevice::_booleanConvert: 2"));
    EXPECT_TRUE(trace.Contains("QW_LCCDevice::_booleanConvert: 7"));
}

}  // namespace
