// The cabinet base (fault evaluation, state merge, device list) and the
// Pellin cabinets (layouts, list constructors, disk grid, merge, restore).
#include <gtest/gtest.h>

#include <functional>

#include "model_fixture.h"
#include "support/model_builder.h"
#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "model/qw_dae_cabinets.h"
#include "model/qw_pellin_cabinets.h"
#include "support/model_wire.h"
#include "support/trace_capture.h"

using testsupport::FakeSubsystem;
using modeltest::Thrown;
using modeltest::Wire;

namespace {

// Two fixtures over the same ModelTest base. One covers the generic cabinet behaviour; the other
// covers the Pellin layouts.
class Cabinet : public modeltest::ModelTest {};
class PellinCabinet : public modeltest::ModelTest {};

// Puts every device into state 3, so that in the tests below any fault comes from the cabinet's
// own state rather than from its devices.
void AllPresent(QW_Cabinet& cabinet) {
    for (unsigned int i = 0; i < cabinet.GetNumberOfDevices(); ++i) cabinet.GetDeviceAt(i)->UpdateState(3);
}

TEST_F(Cabinet, FaultStringsFollowTheConnectionState) {
    QW_DAECabinet dae(7);
    AllPresent(dae);
    // Even with every device at state 3, a cabinet that has not yet received a QW_CabinetState
    // reports itself faulted.
    EXPECT_EQ(1, dae.IsFaulted());  // no state received yet
    dae.UpdateCabinet(QW_CabinetState(7, 0, 1, "S1", 1));
    EXPECT_EQ(0, dae.IsFaulted());
    EXPECT_TRUE(dae.GetFaultStrings().empty());

    dae.GetDisk(3)->UpdateState(4);
    // Disk 3 is in state 4 here, yet under connection state 3 the fault list holds only the
    // enclosure line.
    dae.UpdateCabinet(QW_CabinetState(7, 0, 1, "S1", 3));  // Bypassed
    EXPECT_EQ(1, dae.IsFaulted());
    EXPECT_EQ((std::vector<std::string>{"Enclosure 0 : Bypassed"}), dae.GetFaultStrings());

    // Under connection state 2 the list also names each faulty disk, as "name : state".
    dae.UpdateCabinet(QW_CabinetState(7, 0, 1, "S1", 2));  // Degraded
    const std::string disk = dae.GetDisk(3)->GetDeviceName();
    EXPECT_EQ((std::vector<std::string>{"Enclosure 0 : Degraded", disk + " : " + dae.GetDisk(3)->GetStateAsString()}),
              dae.GetFaultStrings());

    dae.GetDisk(3)->UpdateState(3);
    // The disk is back to state 3 and the connection state is 1. Only the second argument changed
    // to 1, and that alone yields the "Faulted" line.
    dae.UpdateCabinet(QW_CabinetState(7, 1, 1, "S1", 1));
    EXPECT_EQ((std::vector<std::string>{"Enclosure 0 : Faulted"}), dae.GetFaultStrings());
}

// A default-built DAE reports connection state 5 and counts as faulted. It also carries an
// enclosure name that marks it as unset.
TEST_F(Cabinet, ADefaultStateIsFaultedAndUnknown) {
    QW_DAECabinet dae;
    AllPresent(dae);
    EXPECT_EQ(5, dae.GetConnectionState());
    EXPECT_EQ(1, dae.IsFaulted());
    EXPECT_EQ("Invalid Enclosure", dae.GetEnclosureName());
    EXPECT_EQ(1, dae.IsRackmount());
}

TEST_F(Cabinet, MergingTheStateNotifiesOnlyOnAChange) {
    QW_DAECabinet dae(8);
    testsupport::RecordingObserver observer;
    dae.RegisterObserver(&observer);
    // A state carrying only the prefix matches what the cabinet already holds, so the merge
    // returns 0 and notifies no one.
    EXPECT_EQ(0, dae.UpdateCabinet(QW_CabinetState(8)));
    EXPECT_EQ(0, observer.Count());
    QW_CabinetState polled(8, 0, 1, "SN-2", 5);
    polled.SetTimeStamp(platform::Time(77));
    // A differing state returns 1 and notifies once. Its serial number and its time stamp (77 s)
    // are both merged in.
    EXPECT_EQ(1, dae.UpdateCabinet(polled));
    EXPECT_EQ(1, observer.Count());
    EXPECT_EQ("SN-2", dae.GetSerialNumber());
    EXPECT_EQ(77u, dae.GetTimeStamp().Seconds());
    dae.DeregisterObserver(&observer);
}

TEST_F(Cabinet, DeviceListAccess) {
    QW_DAECabinet dae(7);
    ASSERT_EQ(17u, dae.GetNumberOfDevices());
    EXPECT_EQ(&dae, dae.GetDeviceAt(0)->GetParent());
    testsupport::TraceCapture trace;
    // Thrown runs the lambda and returns the QW_ERROR it throws. For index 17 on a 17-device list,
    // both debug values carry 17 and the same pair is traced.
    QW_ERROR e = Thrown([&] { dae.GetDeviceAt(17); });
    EXPECT_STREQ("QW_Cabinet::GetDeviceAt", e.GetErrorOrigination());
    EXPECT_STREQ("Value out of range", e.GetDescription());
    EXPECT_EQ(17u, e.GetDebugValue1());
    EXPECT_EQ(17u, e.GetDebugValue2());
    EXPECT_TRUE(trace.Contains("QW_Cabinet::GetDeviceAt: 17 17"));

    // The copy gets its own devices: the pointers differ and their parent is the copy. Locations
    // carry over, so disk 9 stays at prefix 7 and suffix 9 + 4 = 13.
    QW_DAECabinet copy(dae);
    ASSERT_EQ(17u, copy.GetNumberOfDevices());
    EXPECT_NE(dae.GetDeviceAt(0), copy.GetDeviceAt(0));
    EXPECT_EQ(&copy, copy.GetDeviceAt(0)->GetParent());
    EXPECT_EQ(7, copy.GetDisk(9)->GetPrefix());
    EXPECT_EQ(13, copy.GetDisk(9)->GetSuffix());
}

TEST_F(Cabinet, UnformattedDisksFlashAndTheParentLookup) {
    QW_DAECabinet dae(7);
    EXPECT_TRUE(dae.GetUnformattedDisks().empty());
    QW_DiskDevice unformatted(7, 6, QW_DiskPerformance(7, 6), QW_Media(7, 6),
                              QW_DiskState(7, 6, "", "", "", "", 0, 13, 0, 1, 1, 0, 0));
    // _assign overwrites slot 2 with a disk whose state marks it unformatted. Only that disk is
    // returned by GetUnformattedDisks.
    dae.GetDisk(2)->_assign(unformatted);
    auto disks = dae.GetUnformattedDisks();
    ASSERT_EQ(1u, disks.size());
    EXPECT_EQ(dae.GetDisk(2), disks[0]);

    testsupport::TraceCapture trace;
    // With no parent, FlashLEDs returns the error instead of throwing it, and also writes a trace
    // line.
    QW_ERROR e = dae.FlashLEDs(1);
    EXPECT_STREQ("QW_Cabinet::FlashLED()", e.GetErrorOrigination());
    EXPECT_STREQ("LUN does not have a parent subsystem", e.GetDescription());
    EXPECT_TRUE(trace.Contains("QW_Cabinet::FlashLEDs() No parent"));
    EXPECT_EQ(nullptr, QW_GetCabinetParent(&dae));

    FakeSubsystem subsystem;
    dae.SetParent(&subsystem);
    EXPECT_TRUE(dae.FlashLEDs(1).IsOK());
    // Through the fake parent there are 10 flash requests, one for each of the DAE's ten disk
    // slots, and they carry the "on" flag of 1.
    EXPECT_EQ(10u, subsystem.flashed.size());
    EXPECT_EQ(1, subsystem.flashOn);
    // A unit finds its subsystem through its cabinet.
    EXPECT_EQ(&subsystem, QW_GetCabinetParent(dae.GetDisk(0)->GetParent()));

    // TestErrorHandling returns a fixed error whose origination and application fields are empty
    // strings.
    QW_ERROR bogus = dae.TestErrorHandling();
    EXPECT_STREQ("This is a bogus error message to test error handling", bogus.GetDescription());
    EXPECT_STREQ("", bogus.GetErrorOrigination());
    EXPECT_STREQ("", bogus.GetApplicationAndRevision());
}

// With the cabinet stamped at 100, a query since 100 collects nothing, while one since 99 collects
// device objects such as LCC 1. The cabinet itself is never added.
TEST_F(Cabinet, CollectChangedObjectsAsksTheStateAndTheDevices) {
    QW_DAECabinet dae(7);
    dae.SetTimeStamp(platform::Time(100));
    std::vector<QW_Object*> list;
    dae.CollectChangedObjects(list, platform::Time(100));
    EXPECT_TRUE(list.empty());
    dae.CollectChangedObjects(list, platform::Time(99));
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list.end(), std::find(list.begin(), list.end(), &dae));
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), dae.GetLCC(1)));
}

TEST_F(Cabinet, DAERestoreRefusesMoreDevicesThanItHolds) {
    Wire w;
    // Record layout: class 0x11, object part, cabinet state, then a device count of 18 followed by
    // 18 fans. That count is one more than the 17 a DAE holds.
    w.Begin(0x11);
    w.ObjectPart();
    w.CabinetState(8, 0, 1, "X", 1);
    w.U32(18);
    for (int i = 0; i < 18; ++i) w.Fan(8, 1, 3);
    w.End();
    QW_DAECabinet dae(8);
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    testsupport::TraceCapture trace;
    EXPECT_FALSE(in.GetEmbeddedMember(dae));
    EXPECT_TRUE(trace.Contains("QW_Cabinet::restoreGuts: 18 17"));
    // Every device still in state 0 shows the refusal happened before any device data was applied.
    for (unsigned int i = 0; i < dae.GetNumberOfDevices(); ++i) EXPECT_EQ(0, dae.GetDeviceAt(i)->GetState()) << i;
}

TEST_F(Cabinet, DAERestoreRefusesADeviceOfAnotherClass) {
    Wire w;
    w.Begin(0x11);
    w.ObjectPart();
    w.CabinetState(8, 0, 1, "X", 1);
    w.U32(1);
    // A fan placed at prefix 8, suffix 4, the slot of disk 0, makes the whole read fail and sets
    // the stream's fail flag.
    w.Fan(8, 4, 3);  // where disk 0 belongs
    w.End();
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    EXPECT_FALSE(in.GetObjectAs<QW_DAECabinet>());
    EXPECT_TRUE(in.fail());
}

TEST_F(Cabinet, DAEListConstructorCopiesWhatFits) {
    QW_DiskDevice d0(8, 4, QW_DiskPerformance(8, 4), QW_Media(8, 4),
                     QW_DiskState(8, 4, "D0", "", "", "", 100, 5, 0, 0, 1, 0, 0));
    QW_FanDevice fan(8, 1, 3);
    QW_LCCDevice lcc(8, 2, 3, 0, 0, 0, 0, "L2", 1, {0, 1});
    testsupport::TraceCapture trace;
    // Each list is copied slot by slot. A list shorter than its array is traced as "given
    // expected", and a nullptr entry is traced and skipped. The device total stays 10 disks + 1
    // fan + 2 batteries + 2 power supplies + 2 LCCs = 17.
    QW_DAECabinet dae(8, 0, 0, "SN", 1, {&d0, nullptr}, {&fan}, {}, {nullptr, &lcc}, {});
    EXPECT_TRUE(trace.Contains("QW_DAECabinet::QW_DAECabinet() disks 2 10"));
    EXPECT_TRUE(trace.Contains("QW_DAECabinet::QW_DAECabinet() - NULL disk 1"));
    EXPECT_TRUE(trace.Contains("QW_DAECabinet::QW_DAECabinet() batteries 0 2"));
    EXPECT_TRUE(trace.Contains("QW_DAECabinet::QW_DAECabinet() power supp 0 2"));
    EXPECT_TRUE(trace.Contains("QW_DAECabinet::QW_DAECabinet() - NULL lcc 0"));
    // The fan list has exactly the one slot it needs, so no count line is traced for fans.
    EXPECT_FALSE(trace.Contains("QW_DAECabinet::QW_DAECabinet() fans 1 1"));
    EXPECT_EQ("D0", dae.GetDisk(0)->GetSerialNumber());
    EXPECT_EQ("L2", dae.GetLCC(1)->GetSerialNumber());
    EXPECT_EQ(3, dae.GetFan(0)->GetState());
    EXPECT_EQ(0, dae.IsRackmount());
    EXPECT_EQ(17u, dae.GetNumberOfDevices());
    // LCC index 2 is the first past the two LCC slots, and the trace carries "2 2".
    QW_ERROR e = Thrown([&] { dae.GetLCC(2); });
    EXPECT_STREQ("QW_DAECabinet::GetLCC", e.GetErrorOrigination());
    EXPECT_TRUE(trace.Contains("QW_DAECabinet::GetLCC: 2 2"));
}

// ---- Pellin cabinets ------------------------------------------------------------------------

TEST_F(PellinCabinet, DefaultLayouts) {
    // The 30-slot layout is 30 disks (indexes 0–29), 2 fans (30–31), 3 power supplies (32–34), 2
    // SPs (35–36) and 1 battery (37), for 38 in all.
    QW_30PellinCabinet thirty;
    ASSERT_EQ(38u, thirty.GetNumberOfDevices());
    EXPECT_EQ(6, thirty.GetPrefix());
    EXPECT_EQ("SCSI Cabinet", thirty.GetEnclosureName());
    EXPECT_EQ(1, thirty.GetDisk(0)->GetPrefix());
    EXPECT_EQ(4, thirty.GetDisk(0)->GetSuffix());
    EXPECT_EQ("Disk A0", thirty.GetDisk(0)->GetDeviceName());
    // Disk i sits at prefix i/6+1 and suffix i%6+4. For disk 29 that is 29/6+1 = 5 and 29%6+4 = 9.
    EXPECT_EQ(5, thirty.GetDisk(29)->GetPrefix());
    EXPECT_EQ(9, thirty.GetDisk(29)->GetSuffix());
    EXPECT_EQ(thirty.GetFan(1), thirty.GetDeviceAt(31));
    EXPECT_EQ(thirty.GetPowerSupply(2), thirty.GetDeviceAt(34));
    EXPECT_EQ(thirty.GetPellinSP(0), thirty.GetDeviceAt(35));
    EXPECT_EQ(thirty.GetBattery(0), thirty.GetDeviceAt(37));
    EXPECT_EQ(2, thirty.GetPellinSP(1)->GetSuffix());
    EXPECT_EQ(2, thirty.GetPellinSP(1)->GetSPState().GetSuffix());  // the SP's parts are located too

    QW_20PellinCabinet twenty;
    EXPECT_EQ(28u, twenty.GetNumberOfDevices());
    EXPECT_EQ(5, twenty.GetDisk(19)->GetPrefix());
    EXPECT_EQ(7, twenty.GetDisk(19)->GetSuffix());

    // Built without an argument, the 10-slot cabinet leaves disk prefixes at 0. Arguments 1 and 2
    // give different bus layouts, and only 2 reports dual bus.
    QW_10PellinCabinet unset;
    EXPECT_EQ(17u, unset.GetNumberOfDevices());
    EXPECT_EQ(0, unset.GetDisk(3)->GetPrefix());
    QW_10PellinCabinet twoBuses(1);
    EXPECT_EQ(2, twoBuses.GetDisk(5)->GetPrefix());
    EXPECT_EQ(4, twoBuses.GetDisk(5)->GetSuffix());
    EXPECT_EQ(0, twoBuses.IsDualBus());
    QW_10PellinCabinet fiveBuses(2);
    EXPECT_EQ(2, fiveBuses.GetDisk(2)->GetPrefix());
    EXPECT_EQ(5, fiveBuses.GetDisk(9)->GetSuffix());
    EXPECT_EQ(1, fiveBuses.IsDualBus());

    QW_7PellinCabinet seven;
    ASSERT_EQ(14u, seven.GetNumberOfDevices());
    EXPECT_EQ(2, seven.GetDisk(6)->GetPrefix());
    EXPECT_EQ(6, seven.GetDisk(6)->GetSuffix());
    EXPECT_EQ(seven.GetPellinSP(0), seven.GetDeviceAt(12));
    // The SP's PCMCIA device is listed right after the SP at index 13, and its parent is the
    // cabinet, not the SP.
    EXPECT_EQ(seven.GetPellinSP(0)->GetPCMCIA(), seven.GetDeviceAt(13));
    EXPECT_EQ(3, seven.GetFan(2)->GetSuffix());
    EXPECT_EQ(&seven, seven.GetDeviceAt(13)->GetParent());
}

// Each accessor checks against its own array size and throws with the concrete class's
// origination. The offending index goes in both debug values.
TEST_F(PellinCabinet, AccessorsRefuseIndexesBeyondTheirArrays) {
    QW_30PellinCabinet thirty;
    QW_7PellinCabinet seven;
    testsupport::TraceCapture trace;
    QW_ERROR e = Thrown([&] { thirty.GetDisk(30); });
    EXPECT_STREQ("QW_30PellinCabinet::GetDisk", e.GetErrorOrigination());
    EXPECT_EQ(30u, e.GetDebugValue1());
    EXPECT_EQ(30u, e.GetDebugValue2());
    EXPECT_TRUE(trace.Contains("QW_30PellinCabinet::GetDisk: 30 30"));
    e = Thrown([&] { thirty.GetBattery(1); });
    EXPECT_STREQ("QW_30PellinCabinet::GetBattery", e.GetErrorOrigination());
    e = Thrown([&] { seven.GetPellinSP(1); });
    EXPECT_STREQ("QW_7PellinCabinet::GetPellinSP", e.GetErrorOrigination());
    EXPECT_TRUE(trace.Contains("QW_7PellinCabinet::GetPellinSP: 1 1"));
    e = Thrown([&] { seven.GetFan(3); });
    EXPECT_STREQ("QW_7PellinCabinet::GetFan", e.GetErrorOrigination());
}

// Linear search for a device's position among all devices, or -1 if absent. It lets grid lookups
// be checked as plain indexes.
int DiskIndex(QW_DiskDevice* disk, QW_Cabinet& cabinet) {
    for (unsigned int i = 0; i < cabinet.GetNumberOfDevices(); ++i)
        if (cabinet.GetDeviceAt(i) == disk) return static_cast<int>(i);
    return -1;
}

TEST_F(PellinCabinet, DiskGrid) {
    QW_30PellinCabinet rack;
    EXPECT_EQ(3u, rack.GetNumberOfColumns());
    EXPECT_EQ(10u, rack.GetNumberOfRows());
    EXPECT_EQ(3, DiskIndex(rack.GetDiskByLocation(0, 5), rack));
    EXPECT_EQ(29, DiskIndex(rack.GetDiskByLocation(2, 9), rack));

    // Built through the list constructor, the same cabinet lays out 10 columns by 3 rows. Here
    // column c holds disks 3c to 3c+2 in reverse row order: (0,0) gives 2, (0,2) gives 0 and (9,2)
    // gives 27.
    QW_30PellinCabinet desk(0, 0, "", 1, {}, {}, {}, {}, {});
    EXPECT_EQ(10u, desk.GetNumberOfColumns());
    EXPECT_EQ(3u, desk.GetNumberOfRows());
    EXPECT_EQ(2, DiskIndex(desk.GetDiskByLocation(0, 0), desk));
    EXPECT_EQ(0, DiskIndex(desk.GetDiskByLocation(0, 2), desk));
    EXPECT_EQ(27, DiskIndex(desk.GetDiskByLocation(9, 2), desk));
    {
        // Outside the grid: an error, not some other disk.
        testsupport::TraceCapture trace;
        // Row 3 is past the last row. The lookup throws, with column and row as the two debug
        // values, instead of wrapping onto another disk.
        QW_ERROR e = Thrown([&] { desk.GetDiskByLocation(1, 3); });
        EXPECT_TRUE(trace.Contains("QW_30PellinCabinet::GetDiskByLocation: 1 3"));
        EXPECT_STREQ("Value out of range", e.GetDescription());
        EXPECT_STREQ("QW_30PellinCabinet::GetDiskByLocation", e.GetErrorOrigination());
        EXPECT_EQ(1u, e.GetDebugValue1());
        EXPECT_EQ(3u, e.GetDebugValue2());
    }

    QW_20PellinCabinet rack20;
    EXPECT_EQ(2, DiskIndex(rack20.GetDiskByLocation(0, 5), rack20));
    QW_20PellinCabinet desk20(0, 0, "", 1, {}, {}, {}, {}, {});
    EXPECT_EQ(1, DiskIndex(desk20.GetDiskByLocation(0, 0), desk20));
    // Column 10 is past the ten columns of the list-built 20-slot cabinet.
    EXPECT_THROW(desk20.GetDiskByLocation(10, 0), QW_ERROR);

    QW_10PellinCabinet dual(2);
    EXPECT_EQ(2u, dual.GetNumberOfColumns());
    EXPECT_EQ(5u, dual.GetNumberOfRows());
    EXPECT_EQ(7, DiskIndex(dual.GetDiskByLocation(1, 3), dual));
    QW_10PellinCabinet single(1);
    EXPECT_EQ(1u, single.GetNumberOfColumns());
    EXPECT_EQ(6, DiskIndex(single.GetDiskByLocation(0, 6), single));
    // A single-bus 10-slot cabinet has one column, so column 1 is refused.
    EXPECT_THROW(single.GetDiskByLocation(1, 0), QW_ERROR);

    QW_7PellinCabinet rack7;
    std::vector<int> order;
    for (unsigned int row = 0; row < 7; ++row) order.push_back(DiskIndex(rack7.GetDiskByLocation(0, row), rack7));
    // Rows alternate between the two halves of the seven disks: even rows take 0–3 and odd rows
    // take 4–6.
    EXPECT_EQ((std::vector<int>{0, 4, 1, 5, 2, 6, 3}), order);
    QW_7PellinCabinet desk7(0, 0, "", 1, {}, {}, {}, {});
    EXPECT_EQ(7u, desk7.GetNumberOfColumns());
    EXPECT_EQ(4, DiskIndex(desk7.GetDiskByLocation(1, 0), desk7));
    // The list-built 7-slot cabinet is a single row of 7 columns, so row 1 is refused.
    EXPECT_THROW(desk7.GetDiskByLocation(0, 1), QW_ERROR);
}

TEST_F(PellinCabinet, ListConstructorTracesShortAndHoledLists) {
    std::vector<std::unique_ptr<QW_DiskDevice>> disks;
    std::vector<QW_DiskDevice*> list;
    for (int i = 0; i < 29; ++i) {
        // Uses the same prefix/suffix formula as the default layout, so every supplied disk fits
        // its slot.
        const int prefix = i / 6 + 1, suffix = i % 6 + 4;
        disks.push_back(std::make_unique<QW_DiskDevice>(prefix, suffix, QW_DiskPerformance(prefix, suffix),
                                                        QW_Media(prefix, suffix),
                                                        QW_DiskState(prefix, suffix, "S", "", "", "", 1, 5, 0, 0, 1,
                                                                     0, 0)));
        list.push_back(disks.back().get());
    }
    QW_FanDevice fan(6, 1, 3);
    testsupport::TraceCapture trace;
    // 29 disks for 30 slots plus a fan list with a hole. Each short or holed list is traced, and
    // slots left unfilled keep their default devices.
    QW_30PellinCabinet cabinet(0, 1, "CAB", 1, list, {&fan, nullptr}, {}, {}, {});
    EXPECT_TRUE(trace.Contains("QW_30PellinCabinet::QW_30PellinCabinet() disks 29 30"));
    EXPECT_TRUE(trace.Contains("QW_30PellinCabinet::QW_30PellinCabinet() NULL fan 1"));
    EXPECT_TRUE(trace.Contains("QW_30PellinCabinet::QW_30PellinCabinet() pwr 0 3"));
    EXPECT_TRUE(trace.Contains("QW_30PellinCabinet::QW_30PellinCabinet() sp 0 2"));
    EXPECT_TRUE(trace.Contains("QW_30PellinCabinet::QW_30PellinCabinet() bat 0 1"));
    EXPECT_EQ("S", cabinet.GetDisk(28)->GetSerialNumber());
    EXPECT_EQ(3, cabinet.GetDisk(28)->GetState());
    // The unfilled slot 29 keeps state 0 but still has its default location, 5/9.
    EXPECT_EQ(0, cabinet.GetDisk(29)->GetState());
    EXPECT_EQ(5, cabinet.GetDisk(29)->GetPrefix());
    EXPECT_EQ(9, cabinet.GetDisk(29)->GetSuffix());
    EXPECT_EQ("CAB", cabinet.GetSerialNumber());

    // Clears the capture so the checks below see only the 7-slot construction.
    trace.Clear();
    QW_7PellinCabinet seven(0, 1, "", 1, {}, {}, {}, {});
    EXPECT_TRUE(trace.Contains("QW_7PellinCabinet::QW_7PellinCabinet() disks 0 7"));
    // The 7-slot constructor traces nothing about batteries.
    EXPECT_FALSE(trace.Contains("QW_7PellinCabinet::QW_7PellinCabinet() bat 0 0"));
}

TEST_F(PellinCabinet, MergeAndCopy) {
    QW_20PellinCabinet known;
    AllPresent(known);
    QW_20PellinCabinet polled(known);
    testsupport::RecordingObserver cabinetObserver, batteryObserver;
    known.RegisterObserver(&cabinetObserver);
    known.GetBattery(0)->RegisterObserver(&batteryObserver);
    // Merging an equal copy, or the cabinet into itself, returns 0 and notifies nobody.
    EXPECT_EQ(0, known.Update20PellinCabinet(polled));
    EXPECT_EQ(0, known.Update20PellinCabinet(known));
    EXPECT_EQ(0, cabinetObserver.Count());

    polled.GetFan(1)->UpdateState(4);
    polled.SetTimeStamp(platform::Time(500));
    // One changed fan makes the merge return 1 and copies both the fan state and the time stamp.
    // The cabinet observer fires once, and the unchanged battery's observer never fires.
    EXPECT_EQ(1, known.Update20PellinCabinet(polled));
    EXPECT_EQ(4, known.GetFan(1)->GetState());
    EXPECT_EQ(1, cabinetObserver.Count());
    EXPECT_EQ(0, batteryObserver.Count());
    EXPECT_EQ(500u, known.GetTimeStamp().Seconds());
    known.DeregisterObserver(&cabinetObserver);
    known.GetBattery(0)->DeregisterObserver(&batteryObserver);

    QW_20PellinCabinet assigned;
    // Assignment copies device states and re-parents the copied devices to the target.
    assigned = known;
    EXPECT_EQ(4, assigned.GetFan(1)->GetState());
    EXPECT_EQ(28u, assigned.GetNumberOfDevices());
    EXPECT_EQ(&assigned, assigned.GetDeviceAt(0)->GetParent());
}

TEST_F(PellinCabinet, TenSlotRestoreDerivesItsLayout) {
    Wire w;
    // A 10-slot record (class 0x3b) carries no layout value, only a cabinet state and three disks.
    w.Begin(0x3b);
    w.ObjectPart();
    w.CabinetState(6, 0, 1, "TEN", 1);
    w.U32(3);
    for (int i = 0; i < 3; ++i) {
        Wire::DiskValues d;
        // Gives disks at (1,4), (1,5) and (2,4). From these locations the restore infers a
        // dual-bus cabinet with two columns.
        d.prefix = i / 2 + 1;
        d.suffix = i % 2 + 4;
        d.state = 3;
        w.Disk(d);
    }
    w.End();
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    auto cabinet = in.GetObjectAs<QW_10PellinCabinet>();
    ASSERT_TRUE(cabinet);
    EXPECT_EQ(1, cabinet->IsDualBus());
    EXPECT_EQ(2u, cabinet->GetNumberOfColumns());
    EXPECT_EQ("TEN", cabinet->GetSerialNumber());
}

}  // namespace
