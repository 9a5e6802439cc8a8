// The SP device: list accessors and their errors, the page-size percentage,
// requests through the subsystem, merges of a polled SP and its parts,
// change collection and the stream layout with its count checks.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "support/model_builder.h"
#include "foundation/qw_error.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_sp_models.h"
#include "support/model_wire.h"
#include "sp_builders.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

using testsupport::FakeSubsystem;
using modeltest::Thrown;
using modeltest::Wire;

namespace {

// Every test starts from the shared frame: registered classes, a fixed identity and a manager that
// requests take their revision record from.
class SPDevice : public modeltest::ModelTest {};

// A model whose write-cache list ends with a null entry.
class HoledSP : public QW_V7SPDevice {
public:
    // The default V7 SP already holds one write cache, so the null appended here is entry 1 of
    // two, reaching the accessors' null-entry branch.
    HoledSP() { _addWCtoList(nullptr); }
};

// The percentage maps to page sizes in quarters: 0 to 24 gives 2, 25 to 49 gives 4, 50 to 74 gives
// 8, and 75 to 100 gives 16; above 100 still gives 16 but is traced once.
TEST_F(SPDevice, ConvertPercentageToPageSize) {
    struct Case {
        unsigned int percent;
        int pageSize;
        bool traced;
    };
    for (const Case& c : {Case{0, 2, false}, Case{24, 2, false}, Case{25, 4, false}, Case{49, 4, false},
                          Case{50, 8, false}, Case{74, 8, false}, Case{75, 16, false}, Case{100, 16, false},
                          Case{101, 16, true}}) {
        testsupport::TraceCapture trace;
        EXPECT_EQ(c.pageSize, QW_SPDevice::ConvertPercentageToPageSize(c.percent)) << c.percent;
        EXPECT_EQ(c.traced ? 1u : 0u, trace.Count()) << c.percent;
    }
    testsupport::TraceCapture trace;
    QW_SPDevice::ConvertPercentageToPageSize(101);
    EXPECT_TRUE(trace.Contains("QW_SPDevice::ConvertPercentageToPageSize() 101"));
}

// GetIOSizeInPercent maps the subsystem's page size back: 2, 4, 8 and 16 give 0, 33, 67 and 100;
// no subsystem, or an unlisted size such as 32, gives 0 and a trace.
TEST_F(SPDevice, IOSizeInPercentFromTheSubsystemsPageSize) {
    QW_V7SPDevice sp;
    {
        testsupport::TraceCapture trace;
        EXPECT_EQ(0, sp.GetIOSizeInPercent());
        EXPECT_TRUE(trace.Contains("QW_SPDevice::GetIOSizeInPercent() NULL SUBSYSTEM"));
    }
    FakeSubsystem subsystem;
    sp.SetSPBackPtr(&subsystem);
    for (auto [page, percent] : {std::pair{2, 0}, {4, 33}, {8, 67}, {16, 100}}) {
        subsystem.pageSize = page;
        testsupport::TraceCapture trace;
        EXPECT_EQ(percent, sp.GetIOSizeInPercent());
        EXPECT_EQ(0u, trace.Count());
    }
    subsystem.pageSize = 32;
    testsupport::TraceCapture trace;
    EXPECT_EQ(0, sp.GetIOSizeInPercent());
    EXPECT_TRUE(trace.Contains("QW_SPDevice::GetIOSizeInPercent() 32"));
}

TEST_F(SPDevice, ListAccessorsRefuseBadIndexesAndNullEntries) {
    QW_V7SPDevice sp;
    testsupport::TraceCapture trace;
    // Index 1 equals the length of the one-entry list; the error carries 1 in both debug values
    // and the trace shows the same pair.
    QW_ERROR e = Thrown([&] { sp.GetWriteCache(1); });
    EXPECT_STREQ("Value out of range", e.GetDescription());
    EXPECT_STREQ("QW_SPDevice::GetWriteCache", e.GetErrorOrigination());
    EXPECT_EQ(1u, e.GetDebugValue1());
    EXPECT_EQ(1u, e.GetDebugValue2());
    EXPECT_TRUE(trace.Contains("QW_SPDevice::GetWriteCache: 1 1"));

    e = Thrown([&] { sp.GetMemoryBank(1); });
    // The thrown origin and the trace text are matched exactly, each as spelled in the bank
    // accessor.
    EXPECT_STREQ("QWSPDevice::GetBankAt", e.GetErrorOrigination());
    EXPECT_TRUE(trace.Contains("QW_SPDevice::GetBankAt: 1 1"));

    QW_7PellinSPDevice seven;
    // This SP holds no TRELK control partition, so even index 0 throws, with count 0 as the second
    // debug value.
    e = Thrown([&] { seven.GetTrelkPartitition(0); });
    EXPECT_STREQ("QW_SPDevice::GetTrelkPartitition", e.GetErrorOrigination());
    EXPECT_EQ(0u, e.GetDebugValue2());
    // The report getters pass the accessors' errors on.
    e = Thrown([&] { sp.GetReadCacheSizeInMB(3); });
    EXPECT_STREQ("QW_SPDevice::GetReadCache", e.GetErrorOrigination());

    HoledSP holed;
    ASSERT_EQ(2u, holed.GetNumberOfWriteCaches());
    // For a null entry the description changes; the first debug value is the index, the second 0,
    // and the trace says NULL POINTER.
    e = Thrown([&] { holed.GetWriteCache(1); });
    EXPECT_STREQ("Attempt to dereference a null pointer", e.GetDescription());
    EXPECT_EQ(1u, e.GetDebugValue1());
    EXPECT_EQ(0u, e.GetDebugValue2());
    EXPECT_TRUE(trace.Contains("QW_SPDevice::GetWriteCache: NULL POINTER 1"));

    trace.Clear();
    // Front-end lists throw the same range error but trace nothing, while index 0 still answers
    // from the one default front end.
    e = Thrown([&] { sp.GetFrontEndBusyTicks(1); });
    EXPECT_STREQ("QW_SPDevice::GetFrontEndBusyTicks", e.GetErrorOrigination());
    EXPECT_EQ(1u, e.GetDebugValue2());
    EXPECT_EQ(0u, trace.Count());  // no trace for the front-end lists
    EXPECT_EQ(0, sp.GetFrontEndID(0));
}

TEST_F(SPDevice, ReportGettersReadTheParts) {
    // The sizes go to write, read, RAID-3, extended, TRELK and free in that order; suffix 2 names
    // the SP "SP B", and the total memory 205 is their sum.
    auto sp = modeltest::MakeV7(2, {100, 50, 20, 10, 5, 20});
    EXPECT_EQ("SP B", sp->GetDeviceName());
    EXPECT_EQ(100u, sp->GetWriteCacheSizeInMB(0));
    EXPECT_EQ(50u, sp->GetReadCacheSizeInMB(0));
    EXPECT_EQ(20u, sp->GetR3PartitionSizeInMB(0));
    EXPECT_EQ(10u, sp->GetExtendedSizeInMB(0));
    EXPECT_EQ(8, sp->GetReadCachePageSize(0));
    EXPECT_EQ(1, sp->IsWriteCacheMirrored(0));
    EXPECT_EQ(80u, sp->GetHighWatermark(0));
    EXPECT_EQ(60u, sp->GetLowWatermark(0));
    EXPECT_EQ(3, sp->GetWriteCacheState(0));
    EXPECT_EQ(sp->GetWriteCacheStateAsString(0), sp->GetReadCacheStateAsString(0));
    EXPECT_EQ(102, sp->GetSignature());
    EXPECT_EQ(198, sp->GetPeerSignature());
    EXPECT_EQ(2u, sp->GetNumberOfInternalBuses());
    EXPECT_EQ(205, sp->GetTotalMemory());
    EXPECT_EQ(1, sp->GetNumberOfFrontEnds());
    EXPECT_EQ(0u, sp->GetNumberOfEventLogEntries());
}

TEST_F(SPDevice, RequestsNeedASubsystem) {
    auto sp = modeltest::MakeV7(1, {100, 50, 20, 10, 5, 20});
    // Every request first checks for a parent subsystem; without one it returns, rather than
    // throws, an error whose origin is _checkSPBackPtr.
    for (QW_ERROR e : {sp->SetWriteCacheSizeInMB(1), sp->SetR3PartitionSizeInMB(1), sp->SetReadCacheSizeInMB(1),
                       sp->SetExtendedSizeInMB(1), sp->SetMemoryPartitions(2, 1, 1, 1, 1, 1, 1),
                       sp->SetTime(platform::Time(5)), sp->SendTrespassCode0(), sp->SendTrespassCode2(),
                       sp->Reboot(0)}) {
        EXPECT_FALSE(e.IsOK());
        EXPECT_STREQ("LUN does not have a parent subsystem", e.GetDescription());
        EXPECT_STREQ("QW_SPDevice::_checkSPBackPtr()", e.GetErrorOrigination());
    }
    testsupport::TraceCapture trace;
    // Without a parent there is no peer either: a null result and a trace.
    EXPECT_EQ(nullptr, sp->_getPeerSP());
    EXPECT_TRUE(trace.Contains("QW_SPDevice::_getPeerSP() NO PARENT"));
}

// Both SPs share one subsystem with page size 4, which each memory request sends along.
TEST_F(SPDevice, MemoryRequestsSendTheFiguresOfBothSPs) {
    auto a = modeltest::MakeV7(1, {100, 50, 20, 10, 5, 20});
    auto b = modeltest::MakeV7(2, {100, 40, 20, 15, 5, 20});
    FakeSubsystem subsystem;
    subsystem.pageSize = 4;
    subsystem.sps = {a.get(), b.get()};
    a->SetSPBackPtr(&subsystem);
    b->SetSPBackPtr(&subsystem);

    // Each size request sends a full memory record: the new figure takes its own slot, every other
    // slot comes from the current models of both SPs, so b's read of 32 lands in read B.
    EXPECT_TRUE(b->SetReadCacheSizeInMB(32).IsOK());
    EXPECT_TRUE(a->SetWriteCacheSizeInMB(64).IsOK());
    EXPECT_TRUE(a->SetR3PartitionSizeInMB(8).IsOK());
    EXPECT_TRUE(b->SetExtendedSizeInMB(3).IsOK());
    // The seven figures pass straight through, reordered into the record: page size 16, write 2,
    // read A 3, read B 4, RAID-3 1, extended A 5, extended B 6.
    EXPECT_TRUE(a->SetMemoryPartitions(16, 1, 2, 3, 4, 5, 6).IsOK());
    using M = FakeSubsystem::Memory;
    // sp, page size, write, read A, read B, RAID-3, extended A, extended B
    EXPECT_EQ((std::vector<M>{{2, 4, 100, 50, 32, 20, 10, 15},
                              {1, 4, 64, 50, 40, 20, 10, 15},
                              {1, 4, 100, 50, 40, 8, 10, 15},
                              {2, 4, 100, 50, 40, 20, 10, 3},
                              {1, 16, 2, 3, 4, 1, 5, 6}}),
              subsystem.memory);

    // A missing SP counts 0; another suffix is traced and changes nothing.
    subsystem.memory.clear();
    // With only SP A listed, B's read and extended figures go out as 0.
    subsystem.sps = {a.get()};
    a->SetReadCacheSizeInMB(7);
    EXPECT_EQ((M{1, 4, 100, 7, 0, 20, 10, 0}), subsystem.memory.at(0));
    auto odd = modeltest::MakeV7(3, {100, 50, 20, 10, 5, 20});
    odd->SetSPBackPtr(&subsystem);
    testsupport::TraceCapture trace;
    // Suffix 3 is neither SP, so the new figure is dropped and traced, but a record is still sent
    // with the model's own figures and 0 for the absent B.
    odd->SetReadCacheSizeInMB(7);
    odd->SetExtendedSizeInMB(7);
    EXPECT_TRUE(trace.Contains("QW_SPDevice::SetReadCacheSizeInMB bad suffix 3"));
    EXPECT_TRUE(trace.Contains("QW_SPDevice::SetExtendedSizeInMB bad suffix 3"));
    EXPECT_EQ((M{3, 4, 100, 50, 0, 20, 10, 0}), subsystem.memory.at(1));
}

TEST_F(SPDevice, TimeTrespassAndRebootGoThroughTheSubsystem) {
    auto sp = modeltest::MakeV7(2, {});
    auto peer = modeltest::MakeV7(1, {});
    FakeSubsystem subsystem;
    subsystem.sps = {peer.get(), sp.get()};
    sp->SetSPBackPtr(&subsystem);
    // The peer is the subsystem's other SP, found by suffix.
    EXPECT_EQ(peer.get(), sp->_getPeerSP());
    EXPECT_TRUE(sp->SetTime(platform::Time(1234)).IsOK());
    ASSERT_EQ(1u, subsystem.sent.size());
    // SetTime sends one QW_SetTimeRequest carrying the given seconds, not marked as a battery test
    // time.
    auto* request = dynamic_cast<QW_SetTimeRequest*>(subsystem.sent[0].get());
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(1234u, request->GetTime().Seconds());
    EXPECT_EQ(0, request->IsBatteryTestTime());

    // The second trespass carries code 2, the SP's suffix and LUN 255.
    sp->SendTrespassCode0();
    sp->SendTrespassCode2();
    ASSERT_EQ(2u, subsystem.trespasses.size());
    EXPECT_EQ(0, subsystem.trespasses[0].code);
    EXPECT_EQ(2, subsystem.trespasses[1].code);
    EXPECT_EQ(2, subsystem.trespasses[1].sp);
    EXPECT_EQ(255, subsystem.trespasses[1].lun);
    // Reboot passes the SP's suffix and the mode as given.
    sp->Reboot(1);
    ASSERT_EQ(1u, subsystem.reboots.size());
    EXPECT_EQ(2, subsystem.reboots[0].sp);
    EXPECT_EQ(1, subsystem.reboots[0].mode);
}

TEST_F(SPDevice, MergeOfAPolledSP) {
    auto known = modeltest::MakeV7(1, {100, 50, 20, 10, 5, 20});
    testsupport::RecordingObserver spObserver, perfObserver;
    known->RegisterObserver(&spObserver);
    known->RegisterPerformanceObserver(&perfObserver);
    QW_SPDevice& base = *known;
    // Merging an SP with itself, or with an equal copy, through the base-class assignment returns
    // 0 and notifies no one.
    EXPECT_EQ(0, base = *known);
    QW_V7SPDevice copy(*known);
    EXPECT_EQ(0, base = copy);
    EXPECT_EQ(0, spObserver.Count());

    // A measured report that differs in one counter.
    QW_TimeStamp when;
    // A report differing only in one counter, 42, which surfaces as the total reads once merged.
    QW_SPPerformance measured(when, 7, 1, 0, 0, 0, 2, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    auto polled = modeltest::MakeV7(1, {100, 50, 20, 10, 5, 20});
    polled->UpdateSPDevice(measured);
    spObserver.Reset();
    perfObserver.Reset();
    // Merging the polled SP copies the counter and returns 1; the performance observer is notified
    // once, the SP observer twice.
    EXPECT_EQ(1, base = *polled);
    EXPECT_EQ(42u, known->GetTotalReads());
    EXPECT_EQ(1, perfObserver.Count());
    // Once for the part's merge, once for the SP as a whole.
    EXPECT_EQ(2, spObserver.Count());
    known->DeregisterObserver(&spObserver);
    known->DeregisterPerformanceObserver(&perfObserver);
}

TEST_F(SPDevice, PolledPartsFindTheirEntry) {
    // A polled part is matched by its bank, and partitions also by type; one that matches no entry
    // is traced with its bank, changes nothing and returns 0.
    auto sp = modeltest::MakeV9(1, {100, 50, 20, 10, 5, 20, 10});
    testsupport::TraceCapture trace;
    QW_WriteCache foreign(0, 300, 5, 1, 8, 1, 80, 60, 3);
    EXPECT_EQ(0, sp->UpdateSPDevice(foreign));
    EXPECT_TRUE(trace.Contains("QW_SPDevice::UpdateSPDevice() - Missing WC 5"));
    EXPECT_EQ(0, sp->UpdateSPDevice(QW_ReadCache(0, 1, 7, 1, 8, 3)));
    EXPECT_TRUE(trace.Contains("QW_SPDevice::UpdateSPDevice() - Missing RC 7"));
    EXPECT_EQ(0, sp->UpdateSPDevice(QW_R3Partition(0, 1, 6, 1)));
    EXPECT_TRUE(trace.Contains("QW_SPDevice::UpdateSPDevice() - Missing R3 6"));
    EXPECT_EQ(0, sp->UpdateSPDevice(QW_MemoryBank(4, 1, 1, 0, 1)));
    EXPECT_TRUE(trace.Contains("QW_SPDevice::UpdateSPDevice() - Missing bank 4"));
    EXPECT_EQ(0, sp->UpdateSPDevice(QW_MemoryPartition(0, 1, 6, "x", 2, 1)));
    EXPECT_TRUE(trace.Contains("QW_SPDevice::UpdateSPDevice() - Missing extended/trelk partition 2"));

    // The second RAID-3 partition lies in bank 2; the TRELK partition is found by bank and type.
    EXPECT_EQ(1, sp->UpdateSPDevice(QW_R3Partition(0, 33, 2, 1)));
    EXPECT_EQ(20u, sp->GetR3PartitionSizeInMB(0));
    EXPECT_EQ(33u, sp->GetR3Partitition(1)->GetSize());
    EXPECT_EQ(1, sp->UpdateSPDevice(QW_MemoryPartition(0, 9, 4, "TrelkControl", 3, 1)));
    EXPECT_EQ(9u, sp->GetTrelkPartitition(0)->GetSize());
    EXPECT_EQ(1, sp->UpdateSPDevice(QW_MemoryBank(2, 999, 77, 0, 1)));
    EXPECT_EQ(77, sp->GetBankB()->GetFreeSize());

    // A polled state applies the device-state rule.
    EXPECT_EQ(1, sp->UpdateSPDevice(modeltest::State(7, 1, 1)));
    EXPECT_EQ(QW_Device::kStateRemoved, sp->GetState());
    EXPECT_EQ(0, sp->UpdateSPDevice(sp->GetSPState()));
}

TEST_F(SPDevice, CollectChangedObjectsAsksItsParts) {
    auto sp = modeltest::MakeV7(1, {100, 50, 20, 10, 5, 20});
    // Nothing is strictly newer than stamp 100, so nothing is collected.
    sp->SetTimeStamp(platform::Time(100));
    std::vector<QW_Object*> list;
    sp->CollectChangedObjects(list, platform::Time(100));
    EXPECT_TRUE(list.empty());
    // Everything is newer than 50; the empty log is asked only because the
    // SP has no subsystem, and it lists itself.
    sp->CollectChangedObjects(list, platform::Time(50));
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), sp->GetEventLog()));
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), sp->GetWriteCache(0)));
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), sp->GetMemoryBank(0)));
    EXPECT_EQ(list.end(), std::find(list.begin(), list.end(), sp.get()));

    // With a subsystem, an empty log is asked only when a connection leads to its SP.
    FakeSubsystem subsystem;
    sp->SetSPBackPtr(&subsystem);
    // The log now sits at prefix 7 and suffix 1, so the subsystem must list a connection with
    // suffix 1 before the empty log is collected.
    sp->GetEventLog()->InitializeLocation(7, 1);
    subsystem.connectionSuffixes = {2};
    list.clear();
    sp->CollectChangedObjects(list, platform::Time(50));
    EXPECT_EQ(list.end(), std::find(list.begin(), list.end(), sp->GetEventLog()));
    // Once suffix 1 is among the connection suffixes the log is collected.
    subsystem.connectionSuffixes = {2, 1};
    sp->CollectChangedObjects(list, platform::Time(50));
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), sp->GetEventLog()));
}

// Record values for a V9 SP: sizes spread over three banks, a valid SP state and performance
// report, two log entries in time order and a loop with two prefixes.
Wire::SPValues V9Values(int suffix) {
    Wire::SPValues v;
    v.prefix = 7;
    v.suffix = suffix;
    v.write = 200;
    v.read = 100;
    v.raid3 = 40;
    v.extended = 10;
    v.trelk = 5;
    v.free[0] = 60;
    v.free[1] = 10;
    v.spState.prefix = 7;
    v.spState.suffix = suffix;
    v.spState.state = 3;
    v.spState.model = 9400;
    v.spState.signature = 77;
    v.spState.valid = 1;
    v.spState.revisions[0] = 8;
    v.performance.prefix = 7;
    v.performance.suffix = suffix;
    v.performance.counters[0] = 4242;
    v.performance.counters[4] = 2;
    v.performance.valid = 1;
    Wire::EntryValues e;
    e.time = 400;
    e.description = "older";
    v.log.push_back(e);
    e.time = 500;
    e.description = "newer";
    v.log.push_back(e);
    v.loopFlags[0] = 1;  // DN
    v.loopPrefixes = {7, 8};
    v.loopValid = 1;
    return v;
}

TEST_F(SPDevice, V9SPRestoresFromItsRecordAndRoundTrips) {
    Wire w;
    w.V9SP(V9Values(2));
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    // Restoring by class id yields the V9 model with every embedded part filled from the record.
    auto sp = in.GetObjectAs<QW_V9SPDevice>();
    ASSERT_TRUE(sp);
    EXPECT_EQ(7, sp->GetPrefix());
    EXPECT_EQ(2, sp->GetSuffix());
    EXPECT_EQ(9400, sp->GetModelNumber());
    EXPECT_EQ(8, sp->GetMCodeMajorRevision());
    EXPECT_EQ(4242u, sp->GetTotalReads());
    EXPECT_EQ(200u, sp->GetWriteCacheSizeInMB(0));
    EXPECT_EQ(1000, sp->GetTotalPages(0));
    EXPECT_EQ(75, sp->GetReadHitPercentage(0));
    EXPECT_EQ(450u, sp->GetAssignableMemory());
    EXPECT_EQ(2u, sp->GetNumberOfEventLogEntries());
    EXPECT_EQ("older", sp->GetEventLog()->GetEntryAt(0)->GetDescription());
    EXPECT_EQ(1, sp->IsDN());
    EXPECT_EQ(2, sp->GetNumberOfCableConnections());
    EXPECT_EQ(1, sp->GetBankA()->GetBankType());
    EXPECT_EQ(3, sp->GetMemoryBank(2)->GetBankType());
    EXPECT_EQ(2, sp->GetMemoryBank(0)->GetNumberOfPartitions());  // the model's registration stays
    // Writing the restored SP back must reproduce the input bytes, so every field read is written
    // again in the same order.
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(w.Bytes()));
}

TEST_F(SPDevice, AStreamListingMorePartitionsThanTheModelHoldsIsRefused) {
    // The V7 model holds one write cache; a stream claiming two is refused by restoreGuts, which
    // traces the counts 2 and 1, puts the stream in the fail state and leaves the cache size at
    // 100.
    auto sp = modeltest::MakeV7(1, {100, 50, 20, 10, 5, 20});
    Wire::SPValues v = V9Values(1);
    // A V7 record whose write-cache list claims two entries.
    Wire w;
    w.SPHead(0x54, v);
    w.U32(2);
    Wire::WriteCacheValues c;
    c.size = 999;
    c.bank = 6;
    c.suffix = 1;
    w.WriteCache(c);
    w.WriteCache(c);
    w.End();
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    testsupport::TraceCapture trace;
    EXPECT_FALSE(in.GetEmbeddedMember(*sp));
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(trace.Contains("QW_SPDevice::restoreGuts() WC 2 1"));
    EXPECT_EQ(100u, sp->GetWriteCacheSizeInMB(0));
}

TEST_F(SPDevice, APartitionOfAnotherClassIsRefused) {
    Wire::SPValues v = V9Values(1);
    Wire w;
    w.SPHead(0x54, v);
    w.U32(1);
    w.ReadCache(0, 5, 6, 1, 8, 0, 3, 0, "ReadCache");  // where the write cache belongs
    w.End();
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    // A read-cache record where the write-cache list is expected makes the read fail and return
    // nothing.
    EXPECT_FALSE(in.GetObjectAs<QW_V7SPDevice>());
    EXPECT_TRUE(in.fail());
}

}  // namespace
