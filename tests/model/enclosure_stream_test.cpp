// Whole enclosures as a poll reply carries them, from hand-written bytes:
// a DPE with V9 SPs and their event logs and two DAEs, LUNs with all their
// parts, a 30-slot and a 7-slot Pellin cabinet (whose card lists a bank the
// SP already sent). Each restores, answers its getters, merges into a model
// with notifications and goes through the stream round-trip tool.
#include <gtest/gtest.h>

#include "support/enclosure_wire.h"
#include "model_fixture.h"
#include "support/model_builder.h"
#include "foundation/qw_raidxx_globals.h"
#include "model/qw_dae_cabinets.h"
#include "model/qw_lun.h"
#include "model/qw_pellin_cabinets.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

using modeltest::Wire;

namespace {

// No members of its own; each test runs with modeltest::ModelTest's setup and teardown.
class EnclosureStreams : public modeltest::ModelTest {};

// Reads objects until the stream ends or yields a null object, then expects no failure and no
// bytes left over, so a record that is read only in part fails the calling test.
std::vector<std::unique_ptr<platform::Persistent>> ReadAll(const std::vector<uint8_t>& bytes) {
    std::vector<std::unique_ptr<platform::Persistent>> objects;
    platform::InStream in(bytes);
    in.ReadHeader();
    while (in.good() && in.Remaining() > 0) {
        auto object = in.GetOwnedObject();
        if (!object) break;
        objects.push_back(std::move(object));
    }
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(0u, in.Remaining());
    return objects;
}

template <class T>
T* As(const std::unique_ptr<platform::Persistent>& p) {
    // A wrong class fails the test through EXPECT_NE but still returns nullptr, so callers stop at
    // their own ASSERT_TRUE instead of dereferencing it.
    T* t = dynamic_cast<T*>(p.get());
    EXPECT_NE(nullptr, t);
    return t;
}

Wire::LUNValues Lun(int number, std::vector<std::pair<int, int>> disks) {
    Wire::LUNValues l;
    l.lun = number;
    l.cache[0] = number;
    // perf[1] is 100 plus the LUN number, so LUN 1 reports 101 host read requests.
    l.perf[0] = static_cast<uint32_t>(number);
    l.perf[1] = 100u + static_cast<uint32_t>(number);
    l.perf[17] = 100;
    l.perf[18] = 100;
    for (auto [prefix, suffix] : disks)
        l.partitions.push_back({0x10000, 0x800000, prefix, suffix, number, number, prefix, suffix});
    l.name = "";
    return l;
}

// The reply holds five objects in this order: DPE, DAE 8, DAE 9, LUN 0, LUN 1, which is the order
// in which the tests index them.
std::vector<uint8_t> SkelmReply() {
    Wire w;
    modeltest::DPE(w, 0, modeltest::DPESP(1), modeltest::DPESP(2));
    // DAE 8, written with the extra 3, later reports one faulted disk, at index 3 (DiskString(8,
    // 7)); DAE 9 reports none.
    modeltest::DAE(w, 8, 3);
    modeltest::DAE(w, 9);
    w.Restart();
    w.LUN(Lun(0, {{7, 4}, {7, 5}}));
    w.Restart();
    w.LUN(Lun(1, {{8, 4}, {8, 5}, {8, 6}}));
    return w.Bytes();
}

TEST_F(EnclosureStreams, DPEWithTwoDAEsAndLunsRestore) {
    auto objects = ReadAll(SkelmReply());
    ASSERT_EQ(5u, objects.size());
    auto* dpe = As<QW_DPECabinet>(objects[0]);
    auto* dae8 = As<QW_DAECabinet>(objects[1]);
    auto* dae9 = As<QW_DAECabinet>(objects[2]);
    auto* lun0 = As<QW_LUN>(objects[3]);
    auto* lun1 = As<QW_LUN>(objects[4]);
    ASSERT_TRUE(dpe && dae8 && dae9 && lun0 && lun1);

    EXPECT_EQ(0, dpe->GetSPType());
    EXPECT_EQ("DPE-SN", dpe->GetSerialNumber());
    EXPECT_EQ("Enclosure 0", dpe->GetEnclosureName());
    QW_SPDPEDevice* spA = dpe->GetSPDPEDevice(0);
    QW_SPDPEDevice* spB = dpe->GetSPDPEDevice(1);
    EXPECT_EQ(QW_V9SPDevice::kClassId, spA->isA());
    EXPECT_EQ("SP B", spB->GetDeviceName());
    EXPECT_EQ(1002, spB->GetSignature());
    EXPECT_EQ(5002u, spB->GetTotalReads());
    EXPECT_EQ(128u, spB->GetReadCacheSizeInMB(0));
    // The expected value is written as six amounts added together, 472 in all.
    EXPECT_EQ(256u + 32u + 16u + 32u + 128u + 8u, spB->GetAssignableMemory());
    EXPECT_EQ(3, spA->GetNumberOfCableConnections());
    ASSERT_EQ(3u, spA->GetNumberOfEventLogEntries());
    EXPECT_EQ("SP1 event 2", spA->GetEventLog()->GetEntryAt(2)->GetDescription());
    EXPECT_EQ(1, spA->GetEventLog()->WasRestored());
    EXPECT_EQ(1, spA->GetEventLog()->GetLocation());
    // All three entries of SP A's log match this query.
    EXPECT_EQ(3u, spA->GetEventLog()->GetDeviceEntries(0, 8, 14).size());
    EXPECT_EQ(0, dpe->IsFaulted());
    EXPECT_EQ("DSK704", dpe->GetDisk(4)->GetSerialNumber());

    EXPECT_EQ(8, dae8->GetPrefix());
    EXPECT_EQ("LCC-A-8", dae8->GetLCC(0)->GetSerialNumber());
    EXPECT_EQ(1, dae8->GetLCC(0)->GetPortBypassStatusValue(9));
    EXPECT_EQ(2, dae8->GetBattery(1)->GetTestDay());
    EXPECT_EQ(1, dae8->IsFaulted());
    const std::string disk3 = QW_RAIDXX_GLOBALS::DiskString(8, 7);
    EXPECT_EQ((std::vector<std::string>{disk3 + " : Faulted"}), dae8->GetFaultStrings());
    EXPECT_EQ(0, dae9->IsFaulted());

    EXPECT_EQ(2, lun0->GetNumberOfPartitions());
    EXPECT_EQ(101u, lun1->GetHostReadRequests());
    EXPECT_EQ(6, lun1->GetPartition(2).GetSuffix());
}

TEST_F(EnclosureStreams, DPEWithTwoDAEsMergesIntoTheModel) {
    auto objects = ReadAll(SkelmReply());
    ASSERT_EQ(5u, objects.size());
    auto* polledDpe = As<QW_DPECabinet>(objects[0]);
    auto* polledDae = As<QW_DAECabinet>(objects[1]);

    QW_DPECabinet dpe(7);
    QW_DAECabinet dae(8);
    testsupport::FakeSubsystem subsystem;
    // The subsystem lists both cabinets and is the DPE's parent, which lets QW_GetCabinetParent
    // find it from an SP of the model.
    dpe.SetParent(&subsystem);
    subsystem.cabinets = {&dpe, &dae};
    testsupport::RecordingObserver cabinetObserver, logObserver, daeObserver;
    dpe.RegisterObserver(&cabinetObserver);
    dae.RegisterObserver(&daeObserver);
    // The SPs are re-seated when the type is learned: observe the V9 pair's log.
    QW_ObjectObserver::DelayedScope delayed;
    // Both updates run inside the DelayedScope, and PerformDelayedNotification comes before any
    // observer count is checked.
    EXPECT_EQ(1, dpe.UpdateDPECabinet(*polledDpe));
    EXPECT_EQ(1, dae.UpdateDAECabinet(*polledDae));
    QW_ObjectObserver::PerformDelayedNotification();
    EXPECT_EQ(0, dpe.GetSPType());
    EXPECT_GE(cabinetObserver.Count(), 1);
    EXPECT_GE(daeObserver.Count(), 1);

    QW_SPDPEDevice* spA = dpe.GetSPDPEDevice(0);
    spA->RegisterEventLogObserver(&logObserver);
    EXPECT_EQ(3u, spA->GetNumberOfEventLogEntries());
    EXPECT_EQ(5001u, spA->GetTotalReads());
    EXPECT_EQ(1, dae.IsFaulted());
    EXPECT_EQ(QW_Device::kStateFaulted, dae.GetDisk(3)->GetState());
    // The model's units reach the subsystem through their cabinet.
    EXPECT_EQ(&subsystem, QW_GetCabinetParent(spA->GetParent()));

    // The same reply again: the whole log is matched, nothing is duplicated.
    cabinetObserver.Reset();
    dpe.UpdateDPECabinet(*polledDpe);
    QW_ObjectObserver::PerformDelayedNotification();
    EXPECT_EQ(3u, spA->GetNumberOfEventLogEntries());
    // The repeated reply matches the whole held log: no entries are added, yet the log counts as
    // extended and its observer is told once.
    EXPECT_EQ(1, spA->GetEventLog()->WasExtended());
    EXPECT_EQ(1, logObserver.Count());
    // The observers are declared after the cabinets and so are destroyed first; deregistering here
    // keeps the cabinets from holding pointers to them.
    spA->DeregisterEventLogObserver(&logObserver);
    dpe.DeregisterObserver(&cabinetObserver);
    dae.DeregisterObserver(&daeObserver);
}

TEST_F(EnclosureStreams, DPEWithTwoDAEsRoundTrips) { EXPECT_TRUE(testsupport::RoundTripsUnchanged(SkelmReply())); }

Wire::SPValues PellinSPValues(int suffix) {
    Wire::SPValues v = modeltest::DPESP(suffix);
    // Every prefix becomes the cabinet number 6; model 5603 is what GetModelNumber reports, and
    // each log entry gets prefix 1 and type 0.
    v.prefix = 6;
    v.spState.prefix = 6;
    v.spState.model = 5603;
    v.performance.prefix = 6;
    v.performance.counters[4] = 5;
    for (Wire::EntryValues& e : v.log) {
        e.prefix = 1;
        e.type = 0;
    }
    return v;
}

std::vector<uint8_t> ThirtySlotReply() {
    Wire w;
    w.Restart();
    w.Begin(0x3f);
    w.ObjectPart();
    w.CabinetState(6, 0, 0, "PELLIN-30", 1);
    // 38 equals the device records that follow: 30 disks, 2 fans, 3 power units, 2 SPs and 1
    // battery.
    w.U32(38);
    for (int i = 0; i < 30; ++i) {
        Wire::DiskValues d;
        d.prefix = i / 6 + 1;
        // Disk i has prefix i/6 + 1 and suffix i%6 + 4: i = 0 gives (1, 4) and i = 29 gives (5,
        // 9).
        d.suffix = i % 6 + 4;
        d.state = 3;
        d.diskState = 5;
        d.serial = "P" + std::to_string(i);
        w.Disk(d);
    }
    w.Fan(6, 1, 3);
    // The second fan, written with 4 where every other device has 3, is the source of the only
    // fault line, "FAN B : Faulted".
    w.Fan(6, 2, 4);
    for (int i = 1; i <= 3; ++i) w.Power(6, i, 3);
    w.PellinSP(PellinSPValues(1));
    w.PellinSP(PellinSPValues(2));
    w.Battery(6, 1, 5, 1, 23, 59);
    w.End();
    return w.Bytes();
}

TEST_F(EnclosureStreams, ThirtySlotPellinCabinet) {
    const std::vector<uint8_t> bytes = ThirtySlotReply();
    auto objects = ReadAll(bytes);
    ASSERT_EQ(1u, objects.size());
    auto* polled = As<QW_30PellinCabinet>(objects[0]);
    ASSERT_TRUE(polled);
    EXPECT_EQ(0, polled->IsRackmount());
    // Location (0, 0) holds P2, not P0, so lookup by location does not follow record order.
    EXPECT_EQ("P2", polled->GetDiskByLocation(0, 0)->GetSerialNumber());
    EXPECT_EQ(5603, polled->GetPellinSP(1)->GetModelNumber());
    EXPECT_EQ(3u, polled->GetPellinSP(0)->GetNumberOfEventLogEntries());
    EXPECT_EQ(5, polled->GetBattery(0)->GetState());
    EXPECT_EQ(59, polled->GetBattery(0)->GetTestMinute());
    EXPECT_EQ(1, polled->IsFaulted());
    EXPECT_EQ((std::vector<std::string>{"FAN B : Faulted"}), polled->GetFaultStrings());

    QW_30PellinCabinet model;
    testsupport::RecordingObserver observer, spObserver;
    model.RegisterObserver(&observer);
    model.GetPellinSP(1)->RegisterObserver(&spObserver);
    EXPECT_EQ(1, model.Update30PellinCabinet(*polled));
    // Once for the cabinet state, once for the cabinet as a whole.
    EXPECT_EQ(2, observer.Count());
    EXPECT_GE(spObserver.Count(), 1);
    // The model is default-constructed and takes all 30 disks, both SPs and the fans in one
    // update.
    EXPECT_EQ("P29", model.GetDisk(29)->GetSerialNumber());
    EXPECT_EQ(128u, model.GetPellinSP(1)->GetReadCacheSizeInMB(0));
    EXPECT_EQ(3u, model.GetPellinSP(1)->GetNumberOfEventLogEntries());
    EXPECT_EQ(4, model.GetFan(1)->GetState());
    model.DeregisterObserver(&observer);
    model.GetPellinSP(1)->DeregisterObserver(&spObserver);

    EXPECT_TRUE(testsupport::RoundTripsUnchanged(bytes));
}

// With false, the card points at the record just before the bank, which is a different object, and
// restore must reject it.
std::vector<uint8_t> SevenSlotReply(bool cardRefersToTheBank = true) {
    Wire w;
    w.Restart();
    w.Begin(0x37);
    w.ObjectPart();
    w.CabinetState(6, 0, 1, "PELLIN-7", 1);
    // 14 equals the device records that follow: 7 disks, 3 fans, 2 power units, 1 SP and 1 card.
    w.U32(14);
    for (int i = 0; i < 7; ++i) {
        Wire::DiskValues d;
        d.prefix = i < 4 ? 1 : 2;
        // Disks 0 to 3 get prefix 1 with suffixes 4 to 7, and disks 4 to 6 get prefix 2 with
        // suffixes 4 to 6.
        d.suffix = i < 4 ? i + 4 : i;
        d.state = 3;
        d.diskState = 5;
        w.Disk(d);
    }
    for (int i = 1; i <= 3; ++i) w.Fan(6, i, 3);
    for (int i = 1; i <= 2; ++i) w.Power(6, i, 3);
    Wire::SPValues v = PellinSPValues(1);
    // free[1] = 3 is what the card later reports as its free size, since its bank is the SP's bank
    // 1.
    v.free[1] = 3;
    const int cardBank = w.SevenPellinSP(v);
    // The card: its bank was sent with the SP, so here it is a back reference.
    w.PCMCIAWithBankRef(cardRefersToTheBank ? cardBank : cardBank - 1, 2, 1, 1);
    w.End();
    return w.Bytes();
}

TEST_F(EnclosureStreams, SevenSlotCabinetResolvesTheCardsBankToTheSPsBank) {
    const std::vector<uint8_t> bytes = SevenSlotReply();
    auto objects = ReadAll(bytes);
    ASSERT_EQ(1u, objects.size());
    auto* polled = As<QW_7PellinCabinet>(objects[0]);
    ASSERT_TRUE(polled);
    QW_7PellinSPDevice* sp = polled->GetPellinSP(0);
    QW_PCMCIA* card = sp->GetPCMCIA();
    // The card is device 13, the last of the 14, and is also the PCMCIA of the SP.
    EXPECT_EQ(card, polled->GetDeviceAt(13));
    EXPECT_EQ(card->GetMemoryBank(), sp->GetMemoryBank(1));
    EXPECT_EQ(5, card->GetBankType());
    EXPECT_EQ(3, card->GetFreeSize());
    EXPECT_EQ(2, card->GetCRUState());
    EXPECT_EQ("card", card->GetText1());
    EXPECT_EQ(3, card->GetState());
    EXPECT_EQ(0, sp->IsFaulted());
    EXPECT_EQ(2u, sp->GetExtraPartition()->GetSize());
    EXPECT_EQ(0, polled->IsFaulted());

    QW_7PellinCabinet model;
    EXPECT_EQ(1, model.Update7PellinCabinet(*polled));
    EXPECT_EQ(2, model.GetPellinSP(0)->GetPCMCIA()->GetCRUState());
    EXPECT_EQ(3, model.GetPellinSP(0)->GetPCMCIA()->GetFreeSize());
    EXPECT_EQ(0, model.GetPellinSP(0)->IsFaulted());

    EXPECT_TRUE(testsupport::RoundTripsUnchanged(bytes));
}

TEST_F(EnclosureStreams, ACardReferringToAnotherObjectIsRefused) {
    auto result = testsupport::RunStreamRoundTrip(SevenSlotReply(false));
    // The round-trip tool reports status 1 for the bad back reference, and a direct restore
    // returns nothing and leaves the stream failed.
    EXPECT_EQ(1, result.status);
    const std::vector<uint8_t> bytes = SevenSlotReply(false);
    platform::InStream in(bytes);
    in.ReadHeader();
    EXPECT_FALSE(in.GetObjectAs<QW_7PellinCabinet>());
    EXPECT_TRUE(in.fail());
}

}  // namespace
