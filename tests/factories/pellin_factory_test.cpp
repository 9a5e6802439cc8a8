// The Pellin factories: polls of 30- and 10-slot arrays, their cabinets and
// SPs, disk numbering and the page-0x2A settings.
#include <gtest/gtest.h>

#include "factories/qw_pellin_server_factory.h"
#include "factory_fixture.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_cache_requests.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_lun_parts.h"
#include "model/qw_media.h"
#include "model/qw_partition.h"
#include "support/trace_capture.h"

namespace factorytest {
namespace {

using testsupport::TraceCapture;

// Page 0x2A of an array whose SP A has 128 units of memory: 16 system
// (8 of them the minimum), 4 RAID-3, 20 read cache; 30 write cache.
Bytes Page2A(uint8_t stl = 0) {
    // Builds the SP A report from a blank 142-byte image, so only the offsets written here are
    // non-zero. The tests read several of them back: the clock at 33-35, the battery test day at
    // 36, the serial at 44 and the memory sizes from 120 on.
    Bytes page = Image(0x2A, 142);
    // The STL bit 0x02 is set only for a nonzero stl. The published page is built with stl = 0, so
    // the bit starts clear, and SettingsWritePage2A then watches a statistics reset clear and set
    // it.
    Put8(page, 10, 0x10 | (stl ? 0x02 : 0) | 0x01);  // ARE, STL, WEN
    Put8(page, 11, 2);                               // mirrored
    Put16(page, 14, 30);                             // write cache size
    Put8(page, 16, 8);                               // page size
    Put8(page, 17, 3);                               // write cache state
    Put8(page, 18, 40);
    Put8(page, 19, 80);
    Put16(page, 20, 11);
    Put16(page, 22, 22);
    Put16(page, 28, 1999);
    Put8(page, 30, 7);
    Put8(page, 31, 4);
    Put8(page, 33, 10);
    Put8(page, 34, 20);
    Put8(page, 35, 30);
    Put8(page, 36, 2);  // battery test Monday
    Put8(page, 37, 3);
    Put8(page, 38, 15);
    Put8(page, 39, 8);  // minimum system memory
    // Read back as the cabinet's serial number; its twelve bytes end at offset 56, where the
    // per-LUN pairs begin.
    PutText(page, 44, "PELLIN000001");
    // Two bytes per LUN: LUN n's entry is at 56 + 2n.
    Put8(page, 56 + 2 * 0, 3);  // LUN 0 bound here
    Put8(page, 120, 3);
    Put16(page, 122, 20);
    Put16(page, 124, 25);
    // 128 is SP A's total, which GetTotalSize reports; the free size the cabinet test expects, 58,
    // is this total less the sizes listed in that test's comment.
    Put16(page, 126, 128);
    Put16(page, 128, 64);
    Put16(page, 130, 16);
    Put16(page, 132, 4);  // SP B: less system memory than the minimum
    Put16(page, 134, 4);
    Put16(page, 136, 4);
    return page;
}

// Page 0x29: the disks 0-34, two fans, three power supplies, one battery.
Bytes Page29() {
    // 1572 bytes hold the 41 records of 30 bytes from offset 12, which end at byte 1242, with room
    // to spare.
    Bytes page = Image(0x29, 1572);
    size_t n = 0;
    auto add = [&](uint8_t cru, uint8_t type, uint8_t state) {
        // Records are 30 bytes from offset 12, in the order add is called: the first at 12, the
        // second at 42. n also counts them for the header byte.
        size_t at = 12 + 30 * n++;
        Put8(page, at, cru);
        Put8(page, at + 1, type);
        Put8(page, at + 2, state);
        // Only disk records, type 0, carry the vendor text at offset 6 of the record.
        if (type == 0) PutText(page, at + 6, "SEAGATE ");
    };
    // CRUs 0-34 as disks, all in state 5, one fewer than the 36 disk pages SetUp serves.
    for (uint8_t cru = 0; cru < 35; ++cru) add(cru, 0, 5);
    // The cabinet test reads these entries back: CRU 41 (state 0) as fan 1 Empty, CRU 44 (state 7)
    // as power supply 2 Invalid, and CRU 45 (state 2) as battery 0 Empty.
    add(40, 2, 1);
    add(41, 2, 0);
    add(42, 3, 1);
    add(43, 3, 1);
    add(44, 3, 7);
    add(45, 5, 2);
    // Byte 11 holds the record count less one: 35 disks and six other units make n = 41, written
    // as 40.
    Put8(page, 11, static_cast<uint8_t>(n - 1));
    return page;
}

// Serves a 30-slot cabinet, type 10, which the detection table maps to class 0x40, with LUN 0
// bound on two disks. Tests change array_ fields and call Publish to serve the change.
class PellinTest : public FactoryTest {
  protected:
    void SetUp() override {
        FactoryTest::SetUp();
        array_.cabinetType = 10;
        // LUN 0 lies on CRUs 0 and 6; CRU 6 is the one the cabinet test finds at (1, 5) as the
        // LUN's second partition.
        array_.lun27[0] = Page27(0, 1, {{0, 5, 255, 1000, 64}, {6, 5, 255, 1000, 64}});
        array_.lun2B[0] = Page2B(0, 0x40, 1);
        // Disk pages are served for CRUs 0-35, more than a poll selects, so every CRU a layout
        // asks for has an answer.
        for (uint8_t cru = 0; cru < 36; ++cru)
            array_.disks[cru] = Page2F(cru, 5, "S" + std::to_string(cru), 2048);
        Publish();
    }
    // Republishes the array and then sets the three hand-built pages, so a test that changes
    // array_ and calls this gets its change together with the fixed 0x2A, 0x29 and 0x20 pages.
    void Publish() {
        array_.Publish();
        array_.Sp().SetPage(0x2A, Page2A());
        array_.Sp().SetPage(0x29, Page29());
        array_.Sp().SetPage(0x20, Image(0x20, 44));  // the older SPs' bind page
    }
    // SP B of the array, at kOtherSp: its own clock and its signatures
    // swapped.
    static constexpr const char* kOtherSp = "/dev/sg6";
    // Builds SP B as a second DpeArray with the same LUNs and disks and spId 1. Its signatures are
    // swapped so that each SP's peer signature names the other. Its page 0x2A gets a clock of its
    // own.
    void AddOtherSp(DpeArray& other) {
        other.cabinetType = array_.cabinetType;
        other.lun27 = array_.lun27;
        other.lun2B = array_.lun2B;
        other.disks = array_.disks;
        other.spId = 1;
        other.signature = array_.peerSignature;
        other.peerSignature = array_.signature;
        other.Publish();
        Bytes page2A = Page2A();
        Put8(page2A, 33, 11);  // 11:42:17 where SP A's clock says 10:20:30
        Put8(page2A, 34, 42);
        Put8(page2A, 35, 17);
        other.Sp().SetPage(0x2A, page2A);
        other.Sp().SetPage(0x29, Page29());
        other.Sp().SetPage(0x20, Image(0x20, 44));
        // Registered once all its pages are set. The caller keeps `other` alive for the whole
        // test, because the factory on kOtherSp reads it on every poll.
        backend_.AddDevice(kOtherSp, other.Sp());
    }
    // The CRU numbers of the disk pages selected, in order.
    std::vector<int> DiskSelects() const {
        std::vector<int> crus;
        // Byte 3 of each selected page 0x2F names the CRU; the CRUs are taken in the order the
        // selections were made.
        for (const auto& s : array_.SelectionsOf(0x2F)) crus.push_back(s.page[3]);
        return crus;
    }
    template <class Subsystem>
    std::unique_ptr<Subsystem> PollFor(QW_Factory& factory, QW_ERROR& result) {
        // The request uses class 0, not the 0x0f of the fixture's Poll; the Pellin factories are
        // polled through this helper instead.
        QW_PollRequest request("host", "array-dev", 0, platform::Time(), "Pat", "lab", "Array", 1);
        factory.ProcessRequest(result, &request);
        QW_ObjectList objects;
        request.GetReturnedObjects(objects);
        // A failed poll returns no objects, so callers check for null and read the reason from
        // result.
        if (objects.empty()) return nullptr;
        EXPECT_EQ(objects.size(), 1u);
        // Takes ownership of the single object and casts it to the Subsystem type the caller
        // names.
        return std::unique_ptr<Subsystem>(static_cast<Subsystem*>(objects[0]));
    }
};

TEST_F(PellinTest, ThirtySlotPollBuildsTheCabinet) {
    QW_30PellinServerFactory factory(NewPipe());
    QW_ERROR result;
    TraceCapture trace;
    auto subsystem = PollFor<QW_30PellinSubsystem>(factory, result);
    ASSERT_NE(subsystem, nullptr) << result.GetDescription();
    EXPECT_EQ(subsystem->isA(), 0x40);
    // Thirty disk pages are selected, in the order given in the comments as (prefix, suffix)
    // rather than in CRU order: the second is CRU 6 and the sixth is CRU 30.
    std::vector<int> crus = DiskSelects();
    ASSERT_EQ(crus.size(), 30u);
    EXPECT_EQ(crus[0], 0);    // (1, 4)
    EXPECT_EQ(crus[1], 6);    // (1, 5)
    EXPECT_EQ(crus[5], 30);   // (1, 9)
    EXPECT_EQ(crus[29], 34);  // (5, 9)

    QW_30PellinCabinet* cabinet = subsystem->GetCabinet();
    EXPECT_EQ(cabinet->IsRackmount(), 1);
    EXPECT_EQ(cabinet->GetSerialNumber(), "PELLIN000001");
    EXPECT_EQ(cabinet->GetFan(1)->GetState(), QW_Device::kStateEmpty);
    EXPECT_EQ(cabinet->GetPowerSupply(2)->GetState(), QW_Device::kStateInvalid);
    EXPECT_EQ(cabinet->GetBattery(0)->GetState(), QW_Device::kStateEmpty);
    // Day 2 is the value written at byte 36 of page 0x2A.
    EXPECT_EQ(cabinet->GetBattery(0)->GetTestDay(), 2);

    QW_PellinSPDevice* own = cabinet->GetPellinSP(0);
    // SP A takes suffix 1 and the peer takes suffix 2; GetSPBySuffix and the host connections use
    // the same numbers.
    EXPECT_EQ(own->GetSuffix(), 1);
    QW_MemoryBank* bank = own->GetBank();
    EXPECT_EQ(bank->GetTotalSize(), 128);
    EXPECT_EQ(bank->GetFreeSize(), 58);  // 128 - (8 + 4 + 20 + 30 + 8)
    // These are offsets within the 128-unit bank: the write cache starts at 8 and the read cache
    // at 96.
    EXPECT_EQ(own->GetWriteCache(0)->GetStart(), 8u);
    EXPECT_EQ(own->GetReadCache(0)->GetStart(), 96u);
    // SP B's system memory (4) is below the minimum (8): no extended area.
    EXPECT_TRUE(
        trace.Contains("QW_PellinServerFactory::_buildPellinPeerSP() invalid memory size 8 4"));
    // Despite the memory trace, the peer SP is still built, and it is present.
    QW_PellinSPDevice* peer = cabinet->GetPellinSP(1);
    EXPECT_EQ(peer->GetSuffix(), 2);
    EXPECT_EQ(peer->GetState(), QW_Device::kStatePresent);

    ASSERT_EQ(subsystem->GetNumberOfLUNs(), 1u);
    QW_LUN* lun = subsystem->GetLUN(0);
    // Partition 1 is CRU 6 of page 0x27, which the thirty-slot numbering places at (1, 5).
    EXPECT_EQ(lun->GetPartition(1).GetPrefix(), 1);
    EXPECT_EQ(lun->GetPartition(1).GetSuffix(), 5);
    EXPECT_EQ(lun->GetCurrentOwner(), 1);
}

// The factory's first poll reached SP A. Once the array answers as SP B (spId 1), the same factory
// returns nothing, with reason 63 tagged by the SP it first saw.
TEST_F(PellinTest, ThirtySlotPollOfTheOtherSp) {
    QW_30PellinServerFactory factory(NewPipe());
    QW_ERROR result;
    ASSERT_NE(PollFor<QW_30PellinSubsystem>(factory, result), nullptr);
    array_.spId = 1;
    Publish();
    EXPECT_EQ(PollFor<QW_30PellinSubsystem>(factory, result), nullptr);
    EXPECT_EQ(std::string(result.GetDescription()),
              std::string("SP A: ") + QW_RAIDXX_GLOBALS::WhyString(63));
}

// What the model holds of one SP that its own factory and the other SP's
// factory report differently.
std::string OwnView(QW_SPDevice& sp) {
    // Joins, separated by spaces, the SP clock in seconds, each Trelk and extended partition as
    // name:size, and the first write and read caches as name:MB:dirty-pages and name:MB:read-hit.
    // Two views can then be compared as one string.
    std::string view = std::to_string(sp.GetSPTime().Seconds());
    for (unsigned int i = 0; i < sp.GetNumberOfTrelkPartitions(); ++i)
        view += " " + sp.GetTrelkPartitition(i)->GetName() + ":" + std::to_string(sp.GetTrelkPartitition(i)->GetSize());
    for (unsigned int i = 0; i < sp.GetNumberOfExtendedPartitions(); ++i)
        view += " " + sp.GetExtendedPartitition(i)->GetName() + ":" +
                std::to_string(sp.GetExtendedPartitition(i)->GetSize());
    view += " " + sp.GetWriteCache(0)->GetName() + ":" + std::to_string(sp.GetWriteCacheSizeInMB(0)) + ":" +
            std::to_string(sp.GetDirtyPages(0));
    view += " " + sp.GetReadCache(0)->GetName() + ":" + std::to_string(sp.GetReadCacheSizeInMB(0)) + ":" +
            std::to_string(sp.GetReadHitPercentage(0));
    return view;
}

// Polls each SP through its own factory, then merges the two subsystems in both orders, twice
// over. Each SP must end up as its own factory saw it, never as the other SP's factory did.
TEST_F(PellinTest, BothSpsMergedShowEachAsItsOwnFactoryReportsItWhicheverComesLast) {
    DpeArray other;
    AddOtherSp(other);
    QW_30PellinServerFactory factoryA(NewPipe());
    QW_30PellinServerFactory factoryB(new QW_ScsiPipe(kOtherSp, 0, "", 0));
    QW_ERROR result;
    auto onlyA = PollFor<QW_30PellinSubsystem>(factoryA, result);
    ASSERT_NE(onlyA, nullptr) << result.GetDescription();
    auto onlyB = PollFor<QW_30PellinSubsystem>(factoryB, result);
    ASSERT_NE(onlyB, nullptr) << result.GetDescription();
    // a is SP A as SP A's factory reports it; b is SP B as SP B's factory reports it.
    const std::string a = OwnView(*onlyA->GetSPBySuffix(1));
    const std::string b = OwnView(*onlyB->GetSPBySuffix(2));
    // Each factory's view of the other SP differs from that SP's own.
    ASSERT_NE(OwnView(*onlyB->GetSPBySuffix(1)), a);
    ASSERT_NE(OwnView(*onlyA->GetSPBySuffix(2)), b);

    for (bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "SP B last" : "SP A last");
        auto known = PollFor<QW_30PellinSubsystem>(aFirst ? factoryA : factoryB, result);
        auto next = PollFor<QW_30PellinSubsystem>(aFirst ? factoryB : factoryA, result);
        ASSERT_NE(known, nullptr);
        ASSERT_NE(next, nullptr);
        // Both reports must be recognized as one subsystem before the merge.
        ASSERT_EQ(known->IsSameSubsystem(*next), 1);
        known->Update30PellinSubsystem(*next);
        EXPECT_EQ(OwnView(*known->GetSPBySuffix(1)), a);
        EXPECT_EQ(OwnView(*known->GetSPBySuffix(2)), b);
        // Polled once more each, in the same order: nothing changes.
        known->Update30PellinSubsystem(*PollFor<QW_30PellinSubsystem>(aFirst ? factoryA : factoryB, result));
        known->Update30PellinSubsystem(*PollFor<QW_30PellinSubsystem>(aFirst ? factoryB : factoryA, result));
        EXPECT_EQ(OwnView(*known->GetSPBySuffix(1)), a);
        EXPECT_EQ(OwnView(*known->GetSPBySuffix(2)), b);
    }
}

// SP A's page says it has no peer, so SP A's factory builds SP B as empty. Merging must keep SP B
// as its own factory reports it until the host connection with suffix 2 carries an error.
TEST_F(PellinTest, AnSpItsPeerCannotSeeShowsAsItsOwnFactoryReportsItUntilItsLineFails) {
    DpeArray other;
    AddOtherSp(other);
    // SP A's page 0x25 says it has no peer.
    array_.peerId = 0xFF;
    Publish();
    QW_30PellinServerFactory factoryA(NewPipe());
    QW_30PellinServerFactory factoryB(new QW_ScsiPipe(kOtherSp, 0, "", 0));
    QW_ERROR result;
    auto poll = [&](QW_Factory& factory) {
        auto polled = PollFor<QW_30PellinSubsystem>(factory, result);
        EXPECT_NE(polled, nullptr) << result.GetDescription();
        return polled;
    };
    // SP A's factory builds SP B absent; SP B's own reports it present.
    ASSERT_EQ(poll(factoryA)->GetSPBySuffix(2)->GetState(), QW_Device::kStateEmpty);
    ASSERT_EQ(poll(factoryB)->GetSPBySuffix(2)->GetState(), QW_Device::kStatePresent);

    for (bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "SP B last" : "SP A last");
        auto known = poll(aFirst ? factoryA : factoryB);
        ASSERT_NE(known, nullptr);
        // Three merges that alternate the two factories, starting after the one polled first in
        // this round.
        known->Update30PellinSubsystem(*poll(aFirst ? factoryB : factoryA));
        known->Update30PellinSubsystem(*poll(aFirst ? factoryA : factoryB));
        known->Update30PellinSubsystem(*poll(aFirst ? factoryB : factoryA));
        QW_SPDevice* b = known->GetSPBySuffix(2);
        EXPECT_EQ(b->GetState(), QW_Device::kStatePresent);
        EXPECT_EQ(b->IsFaulted(), 0);
        EXPECT_EQ(b->GetMCodeMajorRevision(), 9);  // SP B's own report

        // SP B's line fails; SP A's next report shows SP B as SP A sees it:
        // a present SP gone missing, faulted.
        for (unsigned int i = 0; i < known->GetNumberOfHostConnections(); ++i)
            if (known->GetHostConnectionAt(i)->GetSuffix() == 2)
                known->GetHostConnectionAt(i)->SetConnectionStatus(QW_MakeError("test", 27));
        // SP A's factory is polled here in both rounds, so SP B's state now comes from SP A's
        // view.
        known->Update30PellinSubsystem(*poll(factoryA));
        EXPECT_EQ(b->GetState(), QW_Device::kStateRemoved);
        EXPECT_EQ(b->IsFaulted(), 1);
    }
}

// Cabinet types 7 and 3 give the two ten-slot layouts. Each expected list is the order in which
// disk pages are selected, and that order differs between the layouts.
TEST_F(PellinTest, TenSlotLayoutsAndFirstPollRetry) {
    struct Case {
        uint8_t cabinet;
        std::vector<int> crus;
    } cases[] = {{7, {0, 6, 1, 7, 2, 8, 3, 9, 4, 10}}, {3, {0, 6, 12, 18, 24, 1, 7, 13, 19, 25}}};
    for (const Case& c : cases) {
        array_.cabinetType = c.cabinet;
        Publish();
        // Selections from earlier cases stay in array_, so only the ones after this count belong
        // to this case.
        size_t before = array_.SelectionsOf(0x2F).size();
        QW_10PellinServerFactory factory(NewPipe());
        QW_ERROR result;
        auto subsystem = PollFor<QW_10PellinSubsystem>(factory, result);
        ASSERT_NE(subsystem, nullptr) << result.GetDescription();
        std::vector<int> crus = DiskSelects();
        EXPECT_EQ(std::vector<int>(crus.begin() + static_cast<long>(before), crus.end()), c.crus);
        // Type 7 gives layout 2 and type 3 gives layout 1.
        EXPECT_EQ(subsystem->GetCabinet()->GetDiskLayout(), c.cabinet == 7 ? 2 : 1);
    }

    // A first poll that fails after the rewind is repeated as a first poll.
    array_.absent.insert(0x2A);
    QW_10PellinServerFactory factory(NewPipe());
    QW_ERROR result;
    // Counts the rewinds written so far; the failed first poll and its repeat each write one,
    // hence rewinds + 2.
    size_t rewinds = array_.SelectionsOf(0x2E).size();
    EXPECT_EQ(PollFor<QW_10PellinSubsystem>(factory, result), nullptr);
    array_.absent.clear();
    EXPECT_NE(PollFor<QW_10PellinSubsystem>(factory, result), nullptr);
    EXPECT_EQ(array_.SelectionsOf(0x2E).size(), rewinds + 2);

    // Without page 0x26 the poll fails with reason 46.
    array_.absent.insert(0x26);
    // A fresh factory, so this is a first poll again, and it meets the missing page 0x26. The
    // error names the ten-slot factory's _poll as its origin.
    QW_10PellinServerFactory blind(NewPipe());
    EXPECT_EQ(PollFor<QW_10PellinSubsystem>(blind, result), nullptr);
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(46));
    EXPECT_STREQ(result.GetErrorOrigination(), "QW_10PellinServerFactory::_poll");
}

// Unlike the ten-slot factory, the thirty-slot one tags a failed first poll with "SP A: " and does
// not repeat it. After a failed poll and a good one, only one rewind (page 0x2E) has been written.
TEST_F(PellinTest, ThirtySlotFailedFirstPollIsNotRepeated) {
    array_.absent.insert(0x2A);
    QW_30PellinServerFactory factory(NewPipe());
    QW_ERROR result;
    EXPECT_EQ(PollFor<QW_30PellinSubsystem>(factory, result), nullptr);
    EXPECT_EQ(std::string(result.GetDescription()).rfind("SP A: ", 0), 0u);
    array_.absent.clear();
    EXPECT_NE(PollFor<QW_30PellinSubsystem>(factory, result), nullptr);
    EXPECT_EQ(array_.SelectionsOf(0x2E).size(), 1u);
}

TEST_F(PellinTest, NumberingAndEventDevices) {
    QW_30PellinServerFactory factory(NewPipe());
    int prefix = 0, suffix = 0;
    // Results are packed as prefix × 100 + suffix: CRU 0 is at (1, 4), CRU 29 is at (6, 8), and
    // (5, 9) maps back to CRU 34.
    factory._cruToLocation(0, prefix, suffix);
    EXPECT_EQ(prefix * 100 + suffix, 104);
    factory._cruToLocation(29, prefix, suffix);
    EXPECT_EQ(prefix * 100 + suffix, 608);
    EXPECT_EQ(factory._locationToCru(5, 9), 34);
    int type = 0;
    // The arguments 0, 2, 3 give (3, 7) and 5, 2, 0 give (6, 1). An unknown first argument, 9,
    // sets type 12 and writes a trace that names it.
    factory._buildDeviceInformation(0, 2, 3, type, prefix, suffix);
    EXPECT_EQ(prefix * 100 + suffix, 307);
    factory._buildDeviceInformation(5, 2, 0, type, prefix, suffix);
    EXPECT_EQ(prefix * 100 + suffix, 601);
    TraceCapture trace;
    factory._buildDeviceInformation(9, 2, 0, type, prefix, suffix);
    EXPECT_EQ(type, 12);
    EXPECT_TRUE(trace.Contains("QW_PellinServerFactory::_buildDeviceInformation() 9"));
}

TEST_F(PellinTest, SettingsWritePage2A) {
    QW_30PellinServerFactory factory(NewPipe());
    QW_ERROR result;
    ASSERT_NE(PollFor<QW_30PellinSubsystem>(factory, result), nullptr);
    // Marks after the poll so that only writes caused by the requests below are counted; written
    // re-marks after each read.
    Mark();
    auto written = [&] {
        auto w = Written();
        Mark();
        return w;
    };

    // A statistics log reset writes page 0x2A twice, first with the STL bit cleared and then with
    // it set.
    QW_StatsLogRequest reset("h", "d", 1, 1, 1);
    factory.ProcessRequest(result, &reset);
    auto w = written();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(Get8(w[0].page, 10) & 0x02u, 0u);
    EXPECT_EQ(Get8(w[1].page, 10) & 0x02u, 2u);

    // A Sunday at 02:30 local time is written in one selection as day 1, hour 2 and minute 30 at
    // bytes 36-38.
    QW_SetTimeRequest sunday("h", "d", platform::Time::FromLocal(1999, 7, 4, 2, 30, 0), 1);
    factory.ProcessRequest(result, &sunday);
    w = written();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(Get8(w[0].page, 36), 1u);
    EXPECT_EQ(Get8(w[0].page, 37), 2u);
    EXPECT_EQ(Get8(w[0].page, 38), 30u);

    // A layout that does not fit the SPs' memory is dropped with a trace.
    TraceCapture trace;
    // The request still returns OK; the only sign that it was dropped is the single trace line.
    QW_MemoryPartitionRequest tooBig("h", "d", 1, 8, 200, 10, 10, 4, 4, 4);
    factory.ProcessRequest(result, &tooBig);
    EXPECT_EQ(result.IsOK(), 1);
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(trace.Count(), 1u);

    // A RAID-5 bind carries 0x00FF as RAID-3 memory; empty CRU slots read 255.
    QW_LUNState state(4, 1, 128, 0, 1, 1, 5, 0, 0, 1, 3, 3, 0, 1);
    QW_LUNMedia media(4);
    // The partition's location (5, 9) is CRU 34 by _locationToCru, and the bind writes that at
    // byte 28.
    media.AddPartition(QW_DiskPartition(64, 500, 5, 9, 4, 4, 5, 9));
    QW_LUN lun(QW_LUNPerformance(4, 100u, 100u),
               QW_LUNCache(4, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), state, media);
    QW_BindUnbindRequest bind("h", "d", lun, 1);
    factory.ProcessRequest(result, &bind);
    EXPECT_EQ(result.IsOK(), 1);
    EXPECT_TRUE(trace.Contains("QW_PellinServerFactory::_bindLun() - can't set NM1"));
    w = written();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].page.size(), 36u);  // a 44-byte page
    // The RAID-3 memory field is at bytes 26-27.
    EXPECT_EQ(Get16(w[0].page, 26), 0x00FFu);
    EXPECT_EQ(Get8(w[0].page, 28), 34u);
    // The next CRU slot, which this one-disk LUN does not use, reads 255.
    EXPECT_EQ(Get8(w[0].page, 29), 255u);
}

}  // namespace
}  // namespace factorytest
