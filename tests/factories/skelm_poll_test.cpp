// A poll of a DPE array through the Skelm factory: the pages it reads and the
// subsystem it builds from them.
#include <gtest/gtest.h>

#include "factory_fixture.h"
#include "foundation/qw_raidxx_globals.h"
#include "model/qw_sp_models.h"
#include "support/trace_capture.h"

namespace factorytest {
namespace {

using testsupport::TraceCapture;

class SkelmPollTest : public FactoryTest {
  protected:
    void SetUp() override {
        FactoryTest::SetUp();
        array_.LoadSample();
    }
};

TEST_F(SkelmPollTest, BuildsTheSubsystemFromThePages) {
    auto factory = NewSkelm();
    QW_ERROR result;
    TraceCapture trace;
    std::unique_ptr<QW_SkelmSubsystem> subsystem = Poll(*factory, result);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    ASSERT_NE(subsystem, nullptr);
    EXPECT_EQ(factory->GetSPSuffix(), 1);
    EXPECT_EQ(factory->GetSPID(), 0);
    EXPECT_EQ(factory->IsFirstPoll(), 0);
    // Between polls the factory holds no pages.
    EXPECT_EQ(factory->GetSystemPage(), nullptr);
    EXPECT_EQ(factory->GetEnclosurePage(), nullptr);
    EXPECT_TRUE(factory->GetMissingEnclosureDiskPages().empty());

    // Host connection: the poll's strings and the pipe's device name.
    ASSERT_EQ(subsystem->GetNumberOfHostConnections(), 1u);
    QW_FactoryHostConnection* connection = subsystem->GetHostConnectionAt(0);
    EXPECT_EQ(connection->GetDeviceName(), "array-dev");
    EXPECT_EQ(connection->GetFactoryName(), kDevice);
    EXPECT_EQ(connection->GetContactPerson(), "Pat");
    EXPECT_EQ(connection->GetDescription(), "lab array");
    EXPECT_EQ(connection->GetArrayName(), "Array 7");
    EXPECT_EQ(connection->GetSuffix(), 1);

    // LUNs.
    ASSERT_EQ(subsystem->GetNumberOfLUNs(), 2u);
    QW_LUN* lun0 = subsystem->GetLUN(0);
    EXPECT_EQ(lun0->GetLUNNumber(), 0);
    EXPECT_EQ(lun0->GetCurrentOwner(), 1);
    EXPECT_EQ(lun0->GetDefaultOwner(), 1);
    EXPECT_EQ(lun0->GetStatePart().GetLunState(), 5);  // bound here with a failed disk
    EXPECT_EQ(lun0->GetRebuildPercentage(), 100u);
    EXPECT_EQ(lun0->IsWriteCacheEnabled(), 1);
    ASSERT_EQ(lun0->GetNumberOfPartitions(), 3);
    EXPECT_EQ(lun0->GetPartition(2).GetPrefix(), 7);
    EXPECT_EQ(lun0->GetPartition(2).GetSuffix(), 6);
    QW_LUN* lun1 = subsystem->GetLUN(1);
    EXPECT_EQ(lun1->GetCurrentOwner(), 2);
    EXPECT_EQ(lun1->GetDefaultOwner(), 2);
    EXPECT_EQ(lun1->GetStatePart().GetLunState(), 8);  // a disk rebuilding
    EXPECT_EQ(lun1->GetPartition(0).GetPrefix(), 10);
    EXPECT_EQ(lun1->GetPartition(0).GetSuffix(), 9);

    // The DPE with both fans, its disks and the two SPs (V7: the SP model is not Ironwood).
    QW_DPECabinet* dpe = subsystem->GetDPE();
    EXPECT_EQ(dpe->GetSPType(), QW_DPECabinet::kSPTypeV7);
    EXPECT_EQ(dpe->GetDisk(0)->GetDiskState(), 5);
    EXPECT_EQ(dpe->GetDisk(0)->GetCapacity(), 4096u);
    EXPECT_EQ(dpe->GetDisk(0)->GetManufacturer(), std::string("KELVORA") + '\0');
    EXPECT_EQ(dpe->GetDisk(4)->GetState(), QW_Device::kStateEmpty);
    EXPECT_EQ(dpe->GetNumberFans(), 2u);
    QW_SPDPEDevice* spA = dpe->GetSPDPEDevice(0);
    QW_SPDPEDevice* spB = dpe->GetSPDPEDevice(1);
    EXPECT_EQ(spA->GetSuffix(), 1);
    EXPECT_EQ(spA->GetState(), QW_Device::kStatePresent);
    EXPECT_EQ(spA->GetModelNumber(), 2u);
    EXPECT_EQ(spB->GetSuffix(), 2);
    EXPECT_EQ(spB->GetState(), QW_Device::kStatePresent);
    ASSERT_EQ(spA->GetNumberOfEventLogEntries(), 2u);
    EXPECT_EQ(spB->GetNumberOfEventLogEntries(), 0u);
    std::vector<QW_EventLogEntry> events = spA->GetEventLog()->GetEntries();
    EXPECT_EQ(events[0].GetEventCode(), 0x0615u);
    EXPECT_EQ(events[0].GetPrefix(), 8);      // enclosure 1
    EXPECT_EQ(events[0].GetSuffix(), 6);      // slot 2
    EXPECT_EQ(events[1].GetDeviceType(), 9);  // this SP's own LCC
    EXPECT_EQ(events[1].GetSuffix(), 1);

    // DAEs: the listed one, then the one only LUN 1 reveals.
    ASSERT_EQ(subsystem->GetNumberOfDAEs(), 2u);
    QW_DAECabinet* dae = subsystem->GetDAE(0);
    EXPECT_EQ(dae->GetPrefix(), 8);
    EXPECT_EQ(dae->GetFan(0)->GetSuffix(), 1);
    EXPECT_EQ(dae->GetBattery(0)->GetSuffix(), 1);
    EXPECT_EQ(dae->GetBattery(0)->GetState(), QW_Device::kStateCharging);
    EXPECT_EQ(dae->GetBattery(1)->GetState(), QW_Device::kStateEmpty);
    EXPECT_EQ(dae->GetLCC(0)->GetSerialNumber().substr(0, 10), "LCC-A-0001");
    EXPECT_EQ(dae->GetDisk(9)->GetSerialNumber(), "SER19");
    QW_DAECabinet* missing = subsystem->GetDAE(1);
    EXPECT_EQ(missing->GetPrefix(), 10);
    EXPECT_EQ(missing->GetFan(0)->GetState(), QW_Device::kStateRemoved);
    EXPECT_EQ(missing->GetBattery(0)->GetState(), QW_Device::kStateEmpty);
    EXPECT_EQ(missing->GetDisk(5)->GetDiskState(), 6);                   // CRU 35
    EXPECT_EQ(missing->GetDisk(0)->GetState(), QW_Device::kStateEmpty);  // answered, empty slot
}

TEST_F(SkelmPollTest, ReadsEachPageOnceAndRewindsTheEventLogOnTheFirstPoll) {
    auto factory = NewSkelm();
    QW_ERROR result;
    Poll(*factory, result);
    ASSERT_EQ(result.IsOK(), 1);
    // Enclosures 0 and 1 and the missing enclosure 3: ten disk pages each,
    // each selected before it is sensed; the missing one read once though
    // two of LUN 1's disks lie in it.
    auto diskSelects = array_.SelectionsOf(0x2F);
    ASSERT_EQ(diskSelects.size(), 30u);
    EXPECT_EQ(diskSelects[0].page[3], 0);
    EXPECT_EQ(diskSelects[19].page[3], 19);
    EXPECT_EQ(diskSelects[20].page[3], 30);
    EXPECT_EQ(diskSelects[29].page[3], 39);
    // The seek record of the first poll (read count 0: record 0).
    auto control = array_.SelectionsOf(0x2E);
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(Get16(control[0].page, 12), 0u);
    // No statistics logging: no page 0x2D, no page 0x2C.
    EXPECT_EQ(array_.SensesOf(0x2D), 0);
    EXPECT_EQ(array_.SensesOf(0x2C), 0);

    // A second poll writes no seek record.
    Poll(*factory, result);
    ASSERT_EQ(result.IsOK(), 1);
    EXPECT_EQ(array_.SelectionsOf(0x2E).size(), 1u);
}

TEST_F(SkelmPollTest, EventReadCountLimitsTheReadAndSetsTheSeekRecord) {
    manager_.SetEventLogReadCount(1);
    auto factory = NewSkelm();
    QW_ERROR result;
    auto subsystem = Poll(*factory, result);
    ASSERT_NE(subsystem, nullptr);
    EXPECT_EQ(Get16(array_.SelectionsOf(0x2E)[0].page, 12), 65535u);
    EXPECT_EQ(subsystem->GetDPE()->GetSPDPEDevice(0)->GetNumberOfEventLogEntries(), 1u);
}

TEST_F(SkelmPollTest, SpBFactoryBuildsThePeerFirstAndTagsLaterErrors) {
    array_.spId = 1;
    array_.peerId = 0xFF;  // no peer
    array_.Publish();
    auto factory = NewSkelm();
    QW_ERROR result;
    auto subsystem = Poll(*factory, result);
    ASSERT_NE(subsystem, nullptr);
    EXPECT_EQ(factory->GetSPSuffix(), 2);
    QW_DPECabinet* dpe = subsystem->GetDPE();
    EXPECT_EQ(dpe->GetSPDPEDevice(0)->GetSuffix(), 1);
    EXPECT_EQ(dpe->GetSPDPEDevice(0)->GetState(), QW_Device::kStateEmpty);
    EXPECT_EQ(dpe->GetSPDPEDevice(1)->GetSuffix(), 2);
    // LUN 0 reports OWN 1: owned by SP A, this SP being SP B.
    EXPECT_EQ(subsystem->GetLUN(0)->GetDefaultOwner(), 2);

    // The pipe now reaches SP A: reason 62, tagged with this SP's name.
    array_.spId = 0;
    array_.Publish();
    subsystem = Poll(*factory, result);
    EXPECT_EQ(subsystem, nullptr);
    EXPECT_EQ(result.IsOK(), 0);
    EXPECT_EQ(std::string(result.GetDescription()),
              std::string("SP B: ") + QW_RAIDXX_GLOBALS::WhyString(62));
    EXPECT_STREQ(result.GetErrorOrigination(), "QW_VTrelkServerFactory::_getNeededPages");
}

TEST_F(SkelmPollTest, AnEnclosureOneSpCannotSeeStaysAsTheOtherSpReportsIt) {
    // LUN 2 on DAE disks, so that an SP whose loop misses the DAE still
    // builds it, as missing.
    auto useDae = [](DpeArray& array) {
        array.lunStates[2] = 3;
        array.lun27[2] = Page27(2, 1, {{10, 5, 255, 1000, 64}, {11, 5, 255, 1000, 64}});
        array.lun2B[2] = Page2B(2, 0x40, 1);
        array.Publish();
    };
    useDae(array_);
    // SP B of the same array, on a path of its own; its loop ends at the DPE.
    constexpr const char* kOtherSp = "/dev/sg6";
    DpeArray other;
    other.LoadSample();
    other.spId = 1;
    other.signature = array_.peerSignature;
    other.peerSignature = array_.signature;
    other.enclosures.resize(1);
    useDae(other);
    backend_.AddDevice(kOtherSp, other.Sp());
    auto factoryA = NewSkelm();
    QW_SkelmServerFactory factoryB(new QW_ScsiPipe(kOtherSp, 0, "", 0));
    QW_ERROR result;
    auto poll = [&](QW_Factory& factory) {
        auto subsystem = Poll(factory, result);
        EXPECT_NE(subsystem, nullptr) << result.GetDescription();
        return subsystem;
    };
    constexpr int kDae = 8;
    auto present = [&](QW_SkelmSubsystem& s) {
        QW_DAECabinet* dae = s.GetDAEByPrefix(kDae);
        return dae != nullptr && !dae->IsBuiltAsMissing() && dae->GetLCC(0)->GetState() == QW_Device::kStatePresent &&
               dae->GetFan(0)->GetState() != QW_Device::kStateRemoved;
    };
    auto missing = [&](QW_SkelmSubsystem& s) {
        QW_DAECabinet* dae = s.GetDAEByPrefix(kDae);
        return dae != nullptr && dae->IsBuiltAsMissing() && dae->GetLCC(0)->GetState() == QW_Device::kStateRemoved;
    };
    auto fromB = poll(factoryB);
    ASSERT_TRUE(fromB && missing(*fromB));

    for (bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "SP B last" : "SP A last");
        auto known = poll(aFirst ? *factoryA : static_cast<QW_Factory&>(factoryB));
        ASSERT_TRUE(known);
        for (int round = 0; round < 2; ++round) {
            known->UpdateSkelmSubsystem(*poll(aFirst ? static_cast<QW_Factory&>(factoryB) : *factoryA));
            EXPECT_TRUE(present(*known)) << round;
            known->UpdateSkelmSubsystem(*poll(aFirst ? *factoryA : static_cast<QW_Factory&>(factoryB)));
            EXPECT_TRUE(present(*known)) << round;
        }
    }

    // Once SP A no longer sees the DAE either, its own report of it as
    // missing is taken, whichever SP is polled next; and when SP A sees it
    // again, it is present again.
    auto known = poll(*factoryA);
    known->UpdateSkelmSubsystem(*poll(factoryB));
    ASSERT_TRUE(present(*known));
    array_.enclosures.resize(1);
    array_.Publish();
    known->UpdateSkelmSubsystem(*poll(*factoryA));
    EXPECT_TRUE(missing(*known));
    known->UpdateSkelmSubsystem(*poll(factoryB));
    EXPECT_TRUE(missing(*known));
    array_.LoadSample();
    useDae(array_);
    known->UpdateSkelmSubsystem(*poll(factoryB));
    known->UpdateSkelmSubsystem(*poll(*factoryA));
    EXPECT_TRUE(present(*known));
    known->UpdateSkelmSubsystem(*poll(factoryB));
    EXPECT_TRUE(present(*known));
}

TEST_F(SkelmPollTest, EnclosureUnitsSeenFromSpB) {
    array_.spId = 1;
    Enclosure33& dae = array_.enclosures[1];
    dae.lccStatus[1] = 0x01 | 0x40;  // SP B's LCC: inserted, EPO
    dae.lccSerial[1] = "LCC-B-0002";
    dae.lccMicrocode[1] = 0x17;
    dae.lccStatus[0] = 0x01 | 0x02;  // SP A's LCC faulted
    dae.disks.clear();
    for (uint8_t slot : {0, 1, 2, 3, 4, 5, 6, 8, 9})
        dae.disks.push_back({slot, static_cast<uint8_t>(slot == 8 ? 0x08 : 0)});
    dae.spsStatus.clear();
    array_.disks[13] = Page2F(99, 5, "ELSEWHERE", 2048);  // the SP answers for another disk
    array_.Publish();
    auto factory = NewSkelm();
    QW_ERROR result;
    TraceCapture trace;
    auto subsystem = Poll(*factory, result);
    ASSERT_NE(subsystem, nullptr) << result.GetDescription();
    QW_DAECabinet* cabinet = subsystem->GetDAE(0);
    QW_LCCDevice* partial = cabinet->GetLCC(0);
    QW_LCCDevice* full = cabinet->GetLCC(1);
    EXPECT_EQ(partial->GetSuffix(), 1);
    EXPECT_EQ(partial->GetState(), QW_Device::kStateFaulted);
    EXPECT_EQ(partial->GetSerialNumber(), "");
    EXPECT_EQ(full->GetSuffix(), 2);
    EXPECT_EQ(full->IsEPO(), 1);
    EXPECT_EQ(full->GetSerialNumber().substr(0, 10), "LCC-B-0002");
    EXPECT_EQ(full->GetMicrocodeRevision(), 0x17);
    ASSERT_EQ(full->GetNumberOfPortBypassValues(), 10u);
    EXPECT_EQ(full->GetPortBypassStatusValue(8), 1);  // BYEB of slot 8
    EXPECT_EQ(full->GetPortBypassStatusValue(7), 0);  // no descriptor for slot 7
    // No standby power supply: two Empty batteries.
    EXPECT_EQ(cabinet->GetBattery(0)->GetState(), QW_Device::kStateEmpty);
    EXPECT_EQ(cabinet->GetBattery(1)->GetState(), QW_Device::kStateEmpty);
    // Slot 3 of enclosure 1: the page named another disk.
    EXPECT_TRUE(trace.Contains("QW_VTrelkServerFactory::_createDiskList() diskpage not found 3"));
    EXPECT_EQ(cabinet->GetDisk(3)->GetState(), QW_Device::kStateEmpty);
}

TEST_F(SkelmPollTest, FailedFirstPollIsUntaggedAndRepeatedAsFirstPoll) {
    array_.absent.insert(0x26);
    auto factory = NewSkelm();
    QW_ERROR result;
    EXPECT_EQ(Poll(*factory, result), nullptr);
    EXPECT_EQ(result.IsOK(), 0);
    EXPECT_EQ(std::string(result.GetDescription()).rfind("SP ", 0), std::string::npos);
    EXPECT_EQ(factory->IsFirstPoll(), 1);
    array_.absent.clear();
    EXPECT_NE(Poll(*factory, result), nullptr);
    EXPECT_EQ(array_.SelectionsOf(0x2E).size(),
              1u);  // the rewind happens on the repeated first poll
}

TEST_F(SkelmPollTest, FirmwareAndModelChecks) {
    // More than four features with the LIC flag set: refused before page 0x26.
    array_.extraFeature0.clear();
    array_.licIncompatible = 1;
    array_.Publish();
    auto factory = NewSkelm();
    QW_ERROR result;
    EXPECT_EQ(Poll(*factory, result), nullptr);
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(52));
    EXPECT_EQ(array_.SensesOf(0x26), 0);

    // Four features only: the check does not apply.
    array_.withLicFeature = false;
    array_.Publish();
    EXPECT_NE(Poll(*factory, result), nullptr);

    // The SP exchanged for an Ironwood model after a Kapok first poll.
    array_.spModel = QW_VTrelkServerFactory::kModelIronwood;
    array_.Publish();
    EXPECT_EQ(Poll(*factory, result), nullptr);
    EXPECT_EQ(std::string(result.GetDescription()),
              std::string("SP A: ") + QW_RAIDXX_GLOBALS::WhyString(50));
}

TEST_F(SkelmPollTest, MalformedPagesGiveErrorsNotCrashes) {
    auto factory = NewSkelm();
    QW_ERROR result;
    // A bound LUN whose page reports bind type 8 and no disks.
    array_.lun27[0] = Page27(0, 8, {});
    array_.Publish();
    EXPECT_EQ(Poll(*factory, result), nullptr);
    EXPECT_EQ(std::string(result.GetDescription()).find(QW_RAIDXX_GLOBALS::WhyString(64)) !=
                  std::string::npos,
              true);

    // An enclosure page claiming 200 enclosures.
    Bytes page33 = Page33(0, 0, 0, array_.enclosures);
    Put8(page33, 19, 200);
    array_.lun27[0] = Page27(0, 1, {{0, 5, 255, 1000, 64}});
    array_.Publish();
    array_.Sp().SetPage(0x33, page33);
    EXPECT_EQ(Poll(*factory, result), nullptr);
    EXPECT_EQ(result.IsOK(), 0);

    // A LUN page claiming 255 CRU reports: only the 16 the page holds are read.
    array_.Publish();
    Bytes lun = Page27(0, 1, {{0, 5, 255, 1000, 64}});
    Put8(lun, 15, 255);
    array_.lun27[0] = lun;
    TraceCapture trace;
    auto subsystem = Poll(*factory, result);
    ASSERT_NE(subsystem, nullptr) << result.GetDescription();
    EXPECT_EQ(subsystem->GetLUN(0)->GetNumberOfPartitions(), 16);
}

TEST_F(SkelmPollTest, GarbledPagesNeverCrashAPoll) {
    // Random bytes in every page a poll reads (the codes and lengths kept,
    // so that the pages are taken in): each poll ends with a subsystem or an
    // error, and never reads outside a page.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    auto garble = [&](Bytes page, size_t from) {
        for (size_t i = from; i < page.size(); ++i) page[i] = next();
        return page;
    };
    auto factory = NewSkelm();
    TraceCapture quiet;
    int built = 0;
    for (int round = 0; round < 40; ++round) {
        array_.lunStates.clear();
        for (uint8_t lun = 0; lun < 8; ++lun) array_.lunStates[lun] = next() % 5;
        array_.Publish();
        sim::SimSp& sp = array_.Sp();
        // Keep the SP ID bytes that say which SP answers, so that later
        // rounds are not all refused as the other SP.
        // Every fourth round garbles the pages that describe the array's
        // layout too; the others keep them, so that the model gets built.
        bool layout = round % 4 == 0;
        for (uint8_t code : {0x37, 0x33, 0x38, 0x25, 0x2C}) {
            if (!layout && (code == 0x37 || code == 0x33)) continue;
            size_t keep = code == 0x37 ? 5 : code == 0x33 ? 9 : 3;
            sp.SetPage(code, garble(sp.GetPage(code), keep));
        }
        for (uint8_t lun = 0; lun < 8; ++lun) {
            array_.lun27[lun] = garble(Page27(lun, 1, {}), 3);
            if (!layout) Put8(array_.lun27[lun], 19, 1 + lun % 7);  // a valid bind type
            array_.lun2B[lun] = garble(Page2B(lun, 0, 0), 2);
        }
        for (uint8_t cru = 0; cru < 40; ++cru) array_.disks[cru] = garble(Page2F(cru, 0, "", 0), 4);
        array_.events = {garble(Page31(0x0615, 0, 0, 0, ""), 2)};
        QW_ERROR result;
        auto subsystem = Poll(*factory, result);
        EXPECT_EQ(subsystem != nullptr, result.IsOK() == 1) << round;
        built += subsystem != nullptr ? 1 : 0;
    }
    EXPECT_GE(built, 20);  // the builders did run on garbled pages
}

TEST_F(SkelmPollTest, MemoryOfTheV7Sps) {
    // SP B reports more free CPU memory than it has: its control partition
    // is empty, not a wrapped size.
    array_.memSystems = {
        {1, 0, 1048576, 0}, {5, 0, 2097152, 524288}, {1, 1, 1048576, 4194304}, {5, 1, 2097152, 0}};
    array_.Publish();
    auto factory = NewSkelm();
    QW_ERROR result;
    auto subsystem = Poll(*factory, result);
    ASSERT_NE(subsystem, nullptr) << result.GetDescription();
    auto* spA = static_cast<QW_V7SPDevice*>(subsystem->GetDPE()->GetSPDPEDevice(0));
    auto* spB = static_cast<QW_V7SPDevice*>(subsystem->GetDPE()->GetSPDPEDevice(1));
    EXPECT_EQ(spA->GetTrelkPartition()->GetSize(), 1024u);  // (2097152 - 1048576) / 1024
    EXPECT_EQ(spA->GetTrelkPartition()->GetName(), "TrelkControl");
    EXPECT_EQ(spA->GetBank()->GetTotalSize(), 2048);
    EXPECT_EQ(spA->GetBank()->GetFreeSize(), 0);
    EXPECT_EQ(spA->GetWriteCache(0)->GetSize(), 200u);
    EXPECT_EQ(spA->GetReadCache(0)->GetSize(), 100u);
    EXPECT_EQ(spB->GetTrelkPartition()->GetSize(), 0u);
    EXPECT_EQ(spB->GetReadCache(0)->GetSize(), 90u);
    EXPECT_EQ(spB->GetWriteCache(0)->GetName(), "DummyCache");
}

TEST_F(SkelmPollTest, MoreLunEntriesThanLunNumbersEndTheLunWalk) {
    // Feature 3 of page 0x37 lists 300 LUN states, more than there are LUN
    // numbers: the walk ends (an 8-bit count would wrap and never end) and
    // the extra entries add nothing.
    array_.lunEntries = 300;
    array_.Publish();
    auto factory = NewSkelm();
    QW_ERROR result;
    TraceCapture quiet;
    auto subsystem = Poll(*factory, result);
    ASSERT_NE(subsystem, nullptr) << result.GetDescription();
    EXPECT_EQ(subsystem->GetNumberOfLUNs(), 2u);
}

TEST_F(SkelmPollTest, StatisticsLoggingReadsThePerformancePages) {
    array_.statisticsLogging = 1;
    Bytes perf = Image(0x2D, 152);
    Put8(perf, 10, 150);  // read hit ratio above 100
    Put8(perf, 11, 40);   // write hit ratio
    array_.lun2D[0] = perf;
    array_.lun2D[1] = perf;
    array_.Publish();
    auto factory = NewSkelm();
    QW_ERROR result;
    auto subsystem = Poll(*factory, result);
    ASSERT_NE(subsystem, nullptr) << result.GetDescription();
    EXPECT_EQ(array_.SensesOf(0x2D), 2);
    EXPECT_EQ(array_.SensesOf(0x2C), 1);
    EXPECT_EQ(subsystem->GetLUN(0)->GetReadHitPercentage(), 0u);
    EXPECT_EQ(subsystem->GetLUN(0)->GetWriteHitPercentage(), 40u);
    QW_SPDPEDevice* spA = subsystem->GetDPE()->GetSPDPEDevice(0);
    EXPECT_EQ(spA->GetReadHitPercentage(0), 0u);     // 101 on page 0x2C
    EXPECT_EQ(spA->GetWriteHitPercentage(0), 100u);  // 100 stays
}

}  // namespace
}  // namespace factorytest
