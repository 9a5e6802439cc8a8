// The four SP models: their members and lists, copies, memory limits and
// the three rules that fit a new partition size, the DPE SP's loop.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "support/model_builder.h"
#include "foundation/qw_error.h"
#include "manage/qw_feature_requests.h"
#include "model/qw_sp_models.h"
#include "sp_builders.h"
#include "support/trace_capture.h"

using testsupport::FakeSubsystem;
using modeltest::Sizes;

namespace {

class SPModels : public modeltest::ModelTest {};

// Collects the bank number of each member in a fixed order: write cache, read cache, every RAID-3
// partition, the extended partition, then every TRELK partition. A V7 or Pellin model gives five
// entries, a V9 six (two RAID-3 partitions) and the seven-slot model four (no TRELK partition).
std::vector<int> Banks(const QW_SPDevice& sp) {
    std::vector<int> out;
    out.push_back(sp.GetWriteCache(0)->GetBank());
    out.push_back(sp.GetReadCache(0)->GetBank());
    for (unsigned int i = 0; i < sp.GetNumberOfR3Partitions(); ++i) out.push_back(sp.GetR3Partitition(i)->GetBank());
    out.push_back(sp.GetExtendedPartitition(0)->GetBank());
    for (unsigned int i = 0; i < sp.GetNumberOfTrelkPartitions(); ++i)
        out.push_back(sp.GetTrelkPartitition(i)->GetBank());
    return out;
}

TEST_F(SPModels, DefaultModelsListTheirOwnMembersInTheirBanks) {
    // Each default-built model must list its own members and give each one the bank type of the
    // bank it sits in. The V7 and Pellin models hold everything in one bank of five partitions.
    QW_V7SPDevice v7;
    EXPECT_EQ(4, v7.GetDeviceType());
    ASSERT_EQ(1u, v7.GetNumberOfMemoryBanks());
    EXPECT_EQ(6, v7.GetMemoryBank(0)->GetBankType());
    EXPECT_EQ(5, v7.GetMemoryBank(0)->GetNumberOfPartitions());
    EXPECT_EQ((std::vector<int>{6, 6, 6, 6, 6}), Banks(v7));
    EXPECT_EQ(v7.GetBank(), v7.GetMemoryBank(0));

    QW_PellinSPDevice pellin;
    EXPECT_EQ(4, pellin.GetMemoryBank(0)->GetBankType());
    EXPECT_EQ((std::vector<int>{4, 4, 4, 4, 4}), Banks(pellin));
    EXPECT_EQ(pellin.GetTrelkPartition(), pellin.GetTrelkPartitition(0));

    QW_V9SPDevice v9;
    ASSERT_EQ(3u, v9.GetNumberOfMemoryBanks());
    EXPECT_EQ(2u, v9.GetNumberOfR3Partitions());
    for (unsigned int i = 0; i < 3; ++i) EXPECT_EQ(0, v9.GetMemoryBank(i)->GetBankType());
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0}), Banks(v9));
    // InitializeLocation retypes the V9's three banks and passes the suffix down to its members,
    // as the write cache and SP state checks below show.
    v9.InitializeLocation(7, 1);
    EXPECT_EQ(1, v9.GetBankA()->GetBankType());
    EXPECT_EQ(2, v9.GetBankB()->GetBankType());
    EXPECT_EQ(3, v9.GetBankC()->GetBankType());
    // Write cache and first RAID-3 in bank A, read cache and second RAID-3 in
    // bank B, extended and TRELK memory in bank C.
    EXPECT_EQ((std::vector<int>{1, 2, 1, 2, 3, 3}), Banks(v9));
    EXPECT_EQ(1, v9.GetWriteCache(0)->GetSuffix());
    EXPECT_EQ(1, v9.GetSPState().GetSuffix());

    QW_7PellinSPDevice seven;
    EXPECT_EQ(0u, seven.GetNumberOfTrelkPartitions());
    ASSERT_EQ(2u, seven.GetNumberOfMemoryBanks());
    // The seven-slot model's second bank is the card's bank, and its write cache is the card's
    // only partition. The extra partition sits fourth in the first bank.
    EXPECT_EQ(seven.GetPCMCIA()->GetMemoryBank(), seven.GetMemoryBank(1));
    EXPECT_EQ(5, seven.GetMemoryBank(0)->GetNumberOfPartitions());
    ASSERT_EQ(1, seven.GetPCMCIA()->GetNumberOfPartitions());
    EXPECT_EQ(seven.GetWriteCache(0), seven.GetPCMCIA()->GetMemoryBank()->GetPartitionAt(0));
    EXPECT_EQ(seven.GetExtraPartition(), seven.GetMemoryBank(0)->GetPartitionAt(3));
    // Its bank and the card's are typed like the other models' banks, so
    // that polled banks and partitions find them.
    EXPECT_EQ(QW_BankState::kScsi, seven.GetMemoryBank(0)->GetBankType());
    EXPECT_EQ(QW_BankState::kPcmcia, seven.GetMemoryBank(1)->GetBankType());
    EXPECT_EQ((std::vector<int>{4, 4, 4, 4}), Banks(seven));
    EXPECT_EQ(4, seven.GetExtraPartition()->GetBank());
}

TEST_F(SPModels, ACopyListsItsOwnMembers) {
    auto source = modeltest::MakeV7(1, {100, 50, 20, 10, 0, 20});
    // The copy constructor must rebuild the member list for the new object. A copy that shared
    // member pointers with its source would change both on any update.
    QW_V7SPDevice copy(*source);
    EXPECT_NE(source->GetWriteCache(0), copy.GetWriteCache(0));
    EXPECT_EQ(copy.GetBank(), copy.GetMemoryBank(0));
    EXPECT_EQ(5, copy.GetBank()->GetNumberOfPartitions());
    EXPECT_EQ(copy.GetWriteCache(0), copy.GetBank()->GetPartitionAt(0));
    // Changing the copy's write cache leaves the source's alone.
    auto bigger = modeltest::MakeV7(1, {150, 50, 20, 10, 0, 20});
    // UpdateSPDevice with a write cache partition returns 1 and takes that partition's 150 MB
    // size.
    EXPECT_EQ(1, copy.UpdateSPDevice(*bigger->GetWriteCache(0)));
    EXPECT_EQ(150u, copy.GetWriteCacheSizeInMB(0));
    EXPECT_EQ(100u, source->GetWriteCacheSizeInMB(0));

    auto seven = modeltest::Make7Pellin(1, {30, 20, 25, 10, 0, 15});
    QW_7PellinSPDevice sevenCopy(*seven);
    EXPECT_EQ(sevenCopy.GetPCMCIA()->GetMemoryBank(), sevenCopy.GetMemoryBank(1));
    // The seven-slot copy gets a card bank of its own and still lists it as memory bank 1.
    EXPECT_NE(seven->GetMemoryBank(1), sevenCopy.GetMemoryBank(1));
}

TEST_F(SPModels, V9LimitsComeFromItsTwoBanks) {
    Sizes s;
    s.raid3 = 40;
    s.write = 200;
    s.read = 100;
    s.free = 60;
    s.freeB = 10;
    auto v9 = modeltest::MakeV9(1, s);
    // 450 is write 200 + read 100 + two RAID-3 partitions of 40 + the two banks' free 60 and 10.
    // Bank A (write 200, RAID-3 40, free 60) gives the write cache its limit of 300. Bank B (read
    // 100, RAID-3 40, free 10) gives the read cache 150. RAID-3 sits in both banks, so its limit
    // is the smaller, 150.
    EXPECT_EQ(450u, v9->GetAssignableMemory());
    EXPECT_EQ(450u, v9->GetUserMemory());
    EXPECT_EQ(150u, v9->GetMaxReadCacheValue(0));
    EXPECT_EQ(300u, v9->GetMaxWriteCacheValue(0));
    EXPECT_EQ(150u, v9->GetMaxRAID3Value(0));
    // The V9 allows no extended memory, so a change request for it fails and leaves the other
    // sizes untouched.
    EXPECT_EQ(0u, v9->GetMaxExtendedMemoryValue(0));
    EXPECT_EQ(0u, v9->GetMaxExtendedMemoryValue(1));
    unsigned int a = 1, b = 2, c = 3;
    EXPECT_EQ(0, v9->ChangeExtendedMemoryValue(5, &a, &b, &c));
    EXPECT_EQ(1u, a);
}

TEST_F(SPModels, V9ClampRuleLowersTheOtherPartitions) {
    Sizes s;
    s.raid3 = 40;
    s.write = 200;
    s.read = 100;
    s.free = 60;
    s.freeB = 10;
    auto a = modeltest::MakeV9(1, s);
    auto b = modeltest::MakeV9(2, s);
    FakeSubsystem subsystem;
    subsystem.sps = {a.get(), b.get()};
    a->SetSPBackPtr(&subsystem);
    b->SetSPBackPtr(&subsystem);

    // Each other partition is lowered to at most its own limit minus the new value. RAID-3 120
    // leaves write at 300 - 120 = 180 and read at 150 - 120 = 30. At RAID-3 50 both still fit (250
    // and 100), so nothing changes.
    unsigned int read = 100, write = 200, extended = 0;
    EXPECT_EQ(1, a->ChangeRAID3Value(120, &read, &write, &extended));
    EXPECT_EQ(180u, write);
    EXPECT_EQ(30u, read);
    read = 100;
    write = 200;
    EXPECT_EQ(1, a->ChangeRAID3Value(50, &read, &write, &extended));
    EXPECT_EQ(200u, write);
    EXPECT_EQ(100u, read);

    testsupport::TraceCapture trace;
    // 151 is one above the RAID-3 limit of 150, so the call fails and traces the rejected value.
    EXPECT_EQ(0, a->ChangeRAID3Value(151, &read, &write, &extended));
    EXPECT_TRUE(trace.Contains("QW_V9SPDevice::ChangeRAID3Value() 151"));
    unsigned int raid3 = 40;
    EXPECT_EQ(0, a->ChangeReadCacheValue(151, &write, &raid3, &extended));
    EXPECT_TRUE(trace.Contains("QW_V9SPDevice::ChangeReadCacheValue() 151"));
    // Read 130 is within its 150 limit and lowers RAID-3 to 150 - 130 = 20.
    EXPECT_EQ(1, a->ChangeReadCacheValue(130, &write, &raid3, &extended));
    EXPECT_EQ(20u, raid3);
    raid3 = 40;
    EXPECT_EQ(1, a->ChangeWriteCacheValue(280, &read, &raid3, &extended));
    EXPECT_EQ(0u, raid3);  // 150 - 280 does not wrap: nothing is left for RAID-3
}

TEST_F(SPModels, V9ReadCacheBeyondThePeersRaid3LimitLeavesNoRaid3Memory) {
    Sizes s;
    s.raid3 = 40;
    s.write = 200;
    s.read = 100;
    s.free = 60;
    s.freeB = 10;
    Sizes smaller = s;
    smaller.read = 50;  // the peer's read bank holds 100
    auto a = modeltest::MakeV9(1, s);
    auto b = modeltest::MakeV9(2, smaller);
    FakeSubsystem subsystem;
    subsystem.sps = {a.get(), b.get()};
    a->SetSPBackPtr(&subsystem);
    b->SetSPBackPtr(&subsystem);
    // With the peer reached through the subsystem, the both-SP RAID-3 limit drops to the peer's
    // 100 (read 50 + RAID-3 40 + free 10). This SP's own read limit stays 150.
    EXPECT_EQ(100u, a->GetMaxRAID3Value(1));
    EXPECT_EQ(150u, a->GetMaxReadCacheValue(0));
    unsigned int write = 200, raid3 = 40, extended = 0;
    // This SP's read limit allows 120; the RAID-3 limit over both SPs is 100.
    EXPECT_EQ(1, a->ChangeReadCacheValue(120, &write, &raid3, &extended));
    // 100 - 120 is floored at zero instead of wrapping as an unsigned value.
    EXPECT_EQ(0u, raid3);
}

TEST_F(SPModels, BothSPLimitsCountOnlyPresentSPs) {
    auto a = modeltest::MakeV7(1, {100, 50, 20, 10, 0, 20});
    auto b = modeltest::MakeV7(2, {50, 50, 20, 10, 0, 20});
    FakeSubsystem subsystem;
    subsystem.sps = {a.get(), b.get()};
    a->SetSPBackPtr(&subsystem);
    // Argument 0 gives this SP's own limit of 200 assignable. Argument 1 gives the smallest limit
    // over the SPs in the subsystem, and b has only 150 (write 50 + read 50 + RAID-3 20 + extended
    // 10 + free 20).
    EXPECT_EQ(200u, a->GetMaxWriteCacheValue(0));
    EXPECT_EQ(150u, a->GetMaxWriteCacheValue(1));
    EXPECT_EQ(150u, a->GetMaxReadCacheValue(1));
    // The SP named absent is left out of the both-SP limit, which then equals this SP's own.
    auto absent = modeltest::MakeV7(2, {50, 50, 20, 10, 0, 20, 0, 2});
    subsystem.sps = {a.get(), absent.get()};
    EXPECT_EQ(a->GetMaxWriteCacheValue(0), a->GetMaxWriteCacheValue(1));
    // Without a subsystem the SP alone counts.
    EXPECT_EQ(150u, b->GetMaxRAID3Value(1));
}

TEST_F(SPModels, ShortfallRuleTakesFromThePartitionsInTurn) {
    // Write 100, read 50, RAID-3 20, extended 10 and 20 free: 200 assignable.
    for (bool pellin : {false, true}) {
        SCOPED_TRACE(pellin ? "Pellin" : "V7");
        std::unique_ptr<QW_SPDevice> sp;
        if (pellin)
            sp = modeltest::MakePellin(1, {100, 50, 20, 10, 0, 20});
        else
            sp = modeltest::MakeV7(1, {100, 50, 20, 10, 0, 20});
        EXPECT_EQ(200u, sp->GetAssignableMemory());

        unsigned int write = 100, raid3 = 20, extended = 10;
        // Free memory is 200 - (100 + 20 + 10) = 70. Read 120 leaves a shortfall of 50, all taken
        // from the write cache: 100 - 50 = 50.
        EXPECT_EQ(1, sp->ChangeReadCacheValue(120, &write, &raid3, &extended));
        EXPECT_EQ(50u, write);
        EXPECT_EQ(20u, raid3);
        EXPECT_EQ(10u, extended);

        unsigned int read = 50;
        write = 100;
        extended = 10;
        // Free memory is 200 - (50 + 100 + 10) = 40, so RAID-3 180 leaves a shortfall of 140.
        // Extended 10 and read 50 are emptied, and the remaining 80 comes from write, leaving 20.
        EXPECT_EQ(1, sp->ChangeRAID3Value(180, &read, &write, &extended));
        EXPECT_EQ(0u, extended);
        EXPECT_EQ(0u, read);
        EXPECT_EQ(20u, write);

        // Fits in the free memory: nothing changes.
        read = 50;
        write = 100;
        raid3 = 20;
        EXPECT_EQ(1, sp->ChangeExtendedMemoryValue(30, &read, &write, &raid3));
        EXPECT_EQ(50u, read);
        EXPECT_EQ(100u, write);
        EXPECT_EQ(20u, raid3);

        testsupport::TraceCapture trace;
        // A size above the 200 assignable fails. The read-cache path traces the size and the limit
        // under _adjustMemoryPartitions, while the write and RAID-3 paths trace under the DPE
        // class names checked below.
        EXPECT_EQ(0, sp->ChangeReadCacheValue(201, &write, &raid3, &extended));
        EXPECT_TRUE(trace.Contains(pellin ? "QW_PellinSPDevice::_adjustMemoryPartitions() 201 200"
                                          : "QW_V7SPDevice::_adjustMemoryPartitions() 201 200"));
        EXPECT_EQ(0, sp->ChangeWriteCacheValue(201, &read, &raid3, &extended));
        EXPECT_TRUE(trace.Contains(pellin ? "QW_PellinDPEDevice::ChangeWriteCacheValue() 201"
                                          : "QW_V7DPEDevice::ChangeWriteCacheValue() 201"));
        EXPECT_EQ(0, sp->ChangeRAID3Value(201, &read, &write, &extended));
        EXPECT_TRUE(trace.Contains(pellin ? "QW_PellinDPEDevice::ChangeRAID3Value() 201"
                                          : "QW_V7DPEDevice::ChangeRAID3Value() 201"));
    }
}

TEST_F(SPModels, AdjustMemoryPartitionsOfTheOneBankModels) {
    // 200 assignable: write 100, read 50, RAID-3 20, extended 10, 20 free.
    const struct {
        unsigned int value, first, second, third;
        int fits;
        unsigned int firstAfter, secondAfter, thirdAfter;
    } cases[] = {
        {20, 30, 40, 50, 1, 30, 40, 50},   // free 80: nothing to take
        {100, 30, 40, 50, 1, 10, 40, 50},  // shortfall 20 from the first
        {120, 30, 40, 50, 1, 0, 30, 50},   // 40: the first, then 10 of the second
        {180, 30, 40, 50, 1, 0, 0, 20},    // 100: first, second, 30 of the third
        {200, 30, 40, 50, 1, 0, 0, 0},     // all of it
        {201, 30, 40, 50, 0, 30, 40, 50},  // beyond the assignable memory
    };
    // Both one-bank models are driven through _adjustMemoryPartitions directly. In every row the
    // free memory is 200 minus the three given sizes, here 200 - 120 = 80.
    std::unique_ptr<QW_V7SPDevice> v7 = modeltest::MakeV7(1, {100, 50, 20, 10, 0, 20});
    std::unique_ptr<QW_PellinSPDevice> pellin = modeltest::MakePellin(1, {100, 50, 20, 10, 0, 20});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        unsigned int a[3] = {c.first, c.second, c.third};
        unsigned int b[3] = {c.first, c.second, c.third};
        testsupport::TraceCapture trace;
        EXPECT_EQ(c.fits, v7->_adjustMemoryPartitions(c.value, &a[0], &a[1], &a[2]));
        EXPECT_EQ(c.fits, pellin->_adjustMemoryPartitions(c.value, &b[0], &b[1], &b[2]));
        // A failing call must leave all three sizes as given, as the 201 row checks.
        for (const unsigned int* r : {a, b}) {
            EXPECT_EQ(c.firstAfter, r[0]);
            EXPECT_EQ(c.secondAfter, r[1]);
            EXPECT_EQ(c.thirdAfter, r[2]);
        }
        // Only the failing row traces, and each model traces under its own class name.
        EXPECT_EQ(c.fits == 0, trace.Contains("QW_V7SPDevice::_adjustMemoryPartitions() 201 200"));
        EXPECT_EQ(c.fits == 0, trace.Contains("QW_PellinSPDevice::_adjustMemoryPartitions() 201 200"));
    }
}

TEST_F(SPModels, UserMemoryIsTheAssignableMemory) {
    // The reports: system buffer = total - user memory; available = user
    // memory - write - read - RAID-3 - extended.
    auto v7 = modeltest::MakeV7(1, {100, 50, 20, 10, 5, 20});
    // The V7's 205 total is its 200 of partitions and free memory plus 5 MB of TRELK memory, which
    // is left out of the user memory.
    EXPECT_EQ(205, v7->GetTotalMemory());
    EXPECT_EQ(200u, v7->GetUserMemory());
    EXPECT_EQ(5u, v7->GetTotalMemory() - v7->GetUserMemory());  // the firmware's TRELK memory
    EXPECT_EQ(20u, v7->GetUserMemory() - 100 - 50 - 20 - 10);   // the bank's free memory

    Sizes s;
    s.write = 256;
    s.read = 128;
    s.raid3 = 32;
    s.extended = 8;
    s.trelk = 4;
    s.free = 16;
    s.freeB = 8;
    auto v9 = modeltest::MakeV9(2, s);
    // 484 = 256 + 128 + two RAID-3 partitions of 32 + 8 extended + 4 TRELK + free 16 and 8. The
    // user memory leaves out bank C's 12.
    EXPECT_EQ(484, v9->GetTotalMemory());
    EXPECT_EQ(472u, v9->GetUserMemory());
    EXPECT_EQ(12u, v9->GetTotalMemory() - v9->GetUserMemory());  // bank C: TRELK and extended memory
    EXPECT_EQ(48u, v9->GetUserMemory() - 256 - 128 - 32 - 8);    // second RAID-3 and both banks' free, less extended
}

TEST_F(SPModels, ShortfallRuleDoesNotWrapWhenTheOthersAlreadyExceedTheMemory) {
    auto sp = modeltest::MakeV7(1, {100, 50, 20, 10, 0, 20});
    // The three sizes given add up to 220 of 200: no memory is free, so the
    // new read cache size is taken from the write cache.
    unsigned int write = 150, raid3 = 40, extended = 30;
    // Free memory is floored at zero instead of 200 - 220 wrapping, so all 50 is a shortfall taken
    // from the write cache: 150 - 50 = 100.
    EXPECT_EQ(1, sp->ChangeReadCacheValue(50, &write, &raid3, &extended));
    EXPECT_EQ(100u, write);
    EXPECT_EQ(40u, raid3);
    EXPECT_EQ(30u, extended);
}

TEST_F(SPModels, SqueezeRuleGivesOutAllAssignableMemory) {
    // Write 30, read 20, RAID-3 25, extended 10 and 15 free: 100 assignable.
    auto sp = modeltest::Make7Pellin(1, {30, 20, 25, 10, 0, 15});
    // The seven-slot model uses a third rule. The new size is set, and the rest of the 100 is
    // shared out with RAID-3 served first, extended next, and write getting whatever is left.
    EXPECT_EQ(100u, sp->GetAssignableMemory());
    struct Case {
        unsigned int value, write, raid3, extended;
    };
    for (const Case& c : {Case{60, 5, 25, 10}, Case{70, 0, 25, 5}, Case{80, 0, 20, 0}, Case{100, 0, 0, 0}}) {
        SCOPED_TRACE(c.value);
        unsigned int write = 30, raid3 = 25, extended = 10;
        // Read 60 leaves 40: RAID-3 keeps 25, extended keeps 10 of the remaining 15, and write
        // takes the last 5. Read 80 leaves 20, all of it going to RAID-3.
        EXPECT_EQ(1, sp->ChangeReadCacheValue(c.value, &write, &raid3, &extended));
        EXPECT_EQ(c.write, write);
        EXPECT_EQ(c.raid3, raid3);
        EXPECT_EQ(c.extended, extended);
        // Write takes the remainder rather than keeping its own size, so the four sizes always sum
        // to exactly 100.
        EXPECT_EQ(100u, c.value + write + raid3 + extended);
    }
    testsupport::TraceCapture trace;
    unsigned int write = 30, raid3 = 25, extended = 10, read = 20;
    // Above the 100 assignable the call fails, traces the size and the limit, and leaves the sizes
    // alone.
    EXPECT_EQ(0, sp->ChangeReadCacheValue(101, &write, &raid3, &extended));
    EXPECT_TRUE(trace.Contains("QW_7PellinSPDevice::ChangeReadCacheValue: 101 100"));
    EXPECT_EQ(30u, write);
    // RAID-3: the remainder is the extended memory, write kept first, read second.
    EXPECT_EQ(1, sp->ChangeRAID3Value(50, &read, &write, &extended));
    EXPECT_EQ(0u, extended);
    EXPECT_EQ(30u, write);
    EXPECT_EQ(20u, read);
    // Extended and write sizes above 100 fail the same way, each tracing under its own method
    // name.
    EXPECT_EQ(0, sp->ChangeExtendedMemoryValue(101, &read, &write, &raid3));
    EXPECT_TRUE(trace.Contains("QW_7PellinSPDevice::ChangeExtendedMemoryValue: 101 100"));
    EXPECT_EQ(0, sp->ChangeWriteCacheValue(101, &read, &raid3, &extended));
    EXPECT_TRUE(trace.Contains("QW_7PellinSPDevice::ChangeWriteCacheValue: 101 100"));
}

TEST_F(SPModels, SqueezeRuleDoesNotWrapWhenAKeptPartitionExceedsTheMemory) {
    auto sp = modeltest::Make7Pellin(1, {30, 20, 25, 10, 0, 15});
    unsigned int write = 30, raid3 = 150, extended = 10;
    // Read 10 leaves 90. RAID-3's 150 is cut to 90, and extended and write get nothing, since each
    // share is floored at zero.
    EXPECT_EQ(1, sp->ChangeReadCacheValue(10, &write, &raid3, &extended));
    EXPECT_EQ(0u, write);
    EXPECT_EQ(0u, extended);
    EXPECT_EQ(90u, raid3);
}

TEST_F(SPModels, SevenSlotSPIsFaultedByItsCard) {
    auto sp = modeltest::Make7Pellin(1, {30, 20, 25, 10, 0, 15});
    EXPECT_EQ(1, sp->IsFaulted());  // a default card (state 0) counts as faulted
    QW_PCMCIA present(6, 1, QW_MemoryBank(5, 4, 4, 0, 1), QW_PCMCIAState(2, 0, 0, 0, 0, 1, 1, "", ""));
    // _assign copies the present card over the default one, after which the SP no longer counts as
    // faulted.
    sp->GetPCMCIA()->_assign(present);
    EXPECT_EQ(0, sp->IsFaulted());
}

TEST_F(SPModels, LoopFaultsAndTheirStateText) {
    std::vector<int> prefixes{7, 18, 6, 19};
    // The loop's enclosure prefixes serve, in order, as the SP's cable connections, four here.
    QW_SkelmLoopState loop(1, 0, 0, 1, 0, 0, 0, 0, prefixes);
    auto sp = modeltest::MakeV7(1, {}, loop);
    // Faulted through its loop state, the SP reports the loop text. The SP built as faulted
    // reports "Faulted" even with the same loop, so its own state's text comes first.
    EXPECT_EQ(1, sp->IsFaulted());
    EXPECT_EQ("Fibre loop has failed over or is illegally cabled", sp->GetStateAsString());
    auto faulted = modeltest::MakeV7(1, {0, 0, 0, 0, 0, 0, 0, 4}, loop);
    EXPECT_EQ("Faulted", faulted->GetStateAsString());
    auto healthy = modeltest::MakeV9(1, {}, QW_SkelmLoopState(1, 1, 0, 0, 1, 1, 1, 0, {7}));
    EXPECT_EQ(0, healthy->IsFaulted());
    EXPECT_EQ("Present", healthy->GetStateAsString());

    EXPECT_EQ(4, sp->GetNumberOfCableConnections());
    // Prefix 7 converts to 0 and 18 to 11 without a trace. Prefixes 6 and 19 convert to 0, and
    // each leaves a trace line with its index and prefix.
    EXPECT_EQ(0, sp->GetCableConnectionPrefixAsInteger(0));
    EXPECT_EQ(11, sp->GetCableConnectionPrefixAsInteger(1));
    testsupport::TraceCapture trace;
    EXPECT_EQ(0, sp->GetCableConnectionPrefixAsInteger(2));
    EXPECT_EQ(0, sp->GetCableConnectionPrefixAsInteger(3));
    EXPECT_EQ((std::vector<std::string>{"QW_SPDPEDevice::GetCableConnectionPrefixAsInteger: 2 6",
                                        "QW_SPDPEDevice::GetCableConnectionPrefixAsInteger: 3 19"}),
              trace.Lines());
    try {
        // Index 4 equals the connection count, so it is out of range, and the error carries 4 in
        // both debug values.
        sp->GetCableConnectionPrefix(4);
        FAIL();
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ("Value out of range", e.GetDescription());
        EXPECT_STREQ("QW_SPDPEDevice::GetCableConnectionPrefix", e.GetErrorOrigination());
        EXPECT_EQ(4u, e.GetDebugValue1());
        EXPECT_EQ(4u, e.GetDebugValue2());
    }
}

TEST_F(SPModels, LoopRequestsCarryTheCurrentValuesAndTheChangedOne) {
    QW_SkelmLoopState loop(2, 0, 0, 0, 1, 0, 0, 0, {7});
    auto sp = modeltest::MakeV7(2, {}, loop);
    // Without a back pointer there is no subsystem to send through, so the call returns an error
    // status with this description.
    EXPECT_STREQ("LUN does not have a parent subsystem", sp->SetLoopDM(1).GetDescription());
    FakeSubsystem subsystem;
    sp->SetSPBackPtr(&subsystem);
    EXPECT_TRUE(sp->SetLoopDM(1).IsOK());
    EXPECT_TRUE(sp->SendLoopMD().IsOK());
    EXPECT_TRUE(sp->SendLoopMFB().IsOK());
    EXPECT_TRUE(sp->SetLoopPLE(0).IsOK());
    EXPECT_TRUE(sp->SetLoopLFE(1).IsOK());
    // Each of the five calls sends exactly one loop request through the subsystem.
    ASSERT_EQ(5u, subsystem.sent.size());
    struct Bits {
        int md, mfb, ple, lfe, dm;
        bool operator==(const Bits&) const = default;
    };
    std::vector<Bits> bits;
    for (const auto& p : subsystem.sent) {
        auto* r = dynamic_cast<QW_LoopRequest*>(p.get());
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(2, r->GetSP());
        EXPECT_EQ("", r->GetDeviceName());
        bits.push_back({r->GetMD(), r->GetMFB(), r->GetInvertedPLE(), r->GetLFE(), r->GetDM()});
    }
    // Each request carries SP 2, an empty device name, and the loop's current bits with only the
    // one being set changed. DM 1 appears in the first request alone, so later requests still
    // start from the SP's unchanged loop bits.
    EXPECT_EQ((std::vector<Bits>{{0, 0, 1, 0, 1}, {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 1, 1, 0}}),
              bits);
}

TEST_F(SPModels, MergeOfAModelReportsWhetherAnyMemberChanged) {
    auto known = modeltest::MakeV9(1, {100, 50, 20, 10, 5, 20, 10});
    testsupport::RecordingObserver observer;
    known->RegisterObserver(&observer);
    QW_V9SPDevice same(*known);
    // Assignment merges and returns 1 only when some member changed. Copying an identical model,
    // or assigning a model to itself, gives 0 and notifies no observer.
    EXPECT_EQ(0, *known = same);
    EXPECT_EQ(0, *known = *known);
    EXPECT_EQ(0, observer.Count());

    auto polled = modeltest::MakeV9(1, {100, 60, 20, 10, 5, 20, 10});
    // A polled model that differs only in its read cache size makes the merge return 1, take the
    // 60 MB size and notify the observer.
    EXPECT_EQ(1, *known = *polled);
    EXPECT_EQ(60u, known->GetReadCacheSizeInMB(0));
    EXPECT_GE(observer.Count(), 1);
    known->DeregisterObserver(&observer);

    // The copy assignment takes every member.
    QW_V9SPDevice target;
    // _assign copies every member into a default model, bank A's free 20 and the suffix 1 among
    // them.
    target._assign(*polled);
    EXPECT_EQ(60u, target.GetReadCacheSizeInMB(0));
    EXPECT_EQ(20, target.GetBankA()->GetFreeSize());
    EXPECT_EQ(1, target.GetSuffix());
}

}  // namespace
