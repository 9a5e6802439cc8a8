// The LUN: its setters (checks, then a changed copy to the subsystem), its
// actions, the queries that reach its disks, its merge and its stream.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "support/model_builder.h"
#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "model/qw_sp_models.h"
#include "model/qw_disk_device.h"
#include "model/qw_lun.h"
#include "support/model_wire.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

using testsupport::FakeSubsystem;
using modeltest::Wire;

namespace {

// Every test runs on the ModelTest fixture under a short name.
class LUN : public modeltest::ModelTest {};

// Current and default owner are set alike, with rebuild time 6, verify time 12 and OWN 1; the
// tests below read 6 back as the rebuild time.
QW_LUNState State(int lun, int raidType, int owner = 1, int lunState = 0) {
    return QW_LUNState(lun, raidType, 128, 0, owner, owner, 6, 0, 1, 0, 12, lunState, 0, 1);
}

// Read and write cache are on and prefetch size is 64; only the prefetch type varies.
QW_LUNCache Cache(int lun, int prefetchType) {
    return QW_LUNCache(lun, 1, 1, 10, 20, 30, prefetchType, 0, 64, 4, 32, 2, 512, 100, 5);
}

// Each (prefix, suffix) pair becomes a partition of 1000 on that disk, bound to this LUN. The
// performance part is unmeasured with rebuilt and bound at 100, so progress alone does not make
// the LUN transitioning.
QW_LUN MakeLun(int lun, int raidType, int prefetchType = 1, std::vector<std::pair<int, int>> disks = {},
               int owner = 1) {
    QW_LUNMedia media(lun);
    for (auto [prefix, suffix] : disks) media.AddPartition(QW_DiskPartition(0, 1000, prefix, suffix, lun, lun, prefix, suffix));
    QW_LUNPerformance performance(lun, 100, 100);
    return QW_LUN(performance, Cache(lun, prefetchType), State(lun, raidType, owner), media);
}

// Only the disk state varies; the other disk fields are empty or zero.
std::unique_ptr<QW_DiskDevice> Disk(int prefix, int suffix, int diskState) {
    return std::make_unique<QW_DiskDevice>(
        prefix, suffix, QW_DiskPerformance(prefix, suffix), QW_Media(prefix, suffix),
        QW_DiskState(prefix, suffix, "", "", "", "", 0, diskState, 0, 0, 1, 0, 0));
}

// A subsystem with SP A and SP B.
struct TwoSPs {
    FakeSubsystem subsystem;
    QW_V7SPDevice a, b;
    // SP A sits at (7, 1) and SP B at (7, 2), so owners 1 and 2 exist and any other owner number
    // does not.
    explicit TwoSPs(uint16_t classId = QW_SkelmSubsystem_ClassId) : subsystem(classId) {
        a.InitializeLocation(7, 1);
        b.InitializeLocation(7, 2);
        subsystem.sps = {&a, &b};
    }
};

// Checks a refusal by its reason's WhyString text, its origin and its first debug value, which is
// 0 unless given.
void ExpectError(const QW_ERROR& e, int reason, const char* origin, uint32_t debug1 = 0) {
    EXPECT_FALSE(e.IsOK());
    EXPECT_STREQ(QW_RAIDXX_GLOBALS::WhyString(reason), e.GetDescription());
    EXPECT_STREQ(origin, e.GetErrorOrigination());
    EXPECT_EQ(debug1, e.GetDebugValue1());
}

// A LUN with no subsystem refuses each setter and action with reason 17 from the back-pointer
// check.
TEST_F(LUN, WithoutASubsystemEverySettingAndActionIsRefused) {
    QW_LUN lun = MakeLun(3, 1);
    std::vector<QW_ERROR> results{lun.SetNMinusOneGoEnabled(1), lun.SetVerifyTime(6), lun.SetDefaultOwner(2),
                                  lun.SetRebuildTime(6), lun.SetAutoTrespassEnabled(1), lun.SetAutoAssignEnabled(0),
                                  lun.SetReadCacheEnabled(0), lun.SetWriteCacheEnabled(0), lun.SetWriteAsideSize(1),
                                  lun.SetIdleDelayTime(1), lun.SetIdleThreshold(1), lun.SetPrefetchType(2),
                                  lun.SetRetainingPrefetchData(1), lun.SetPrefetchSize(1), lun.SetSegmentSize(1),
                                  lun.SetPrefetchMultiplier(1), lun.SetSegmentMultiplier(1), lun.SetMaxPrefetch(1),
                                  lun.SetPrefetchDisableSize(1), lun.SetPrefetchIdleCount(1),
                                  lun.SetPrefetchTypeConstant(1, 2, 3, 4, 5),
                                  lun.SetPrefetchTypeVariable(1, 2, 3, 4, 5, 6),
                                  lun.ChangeBindParameters(1, 1, 1, 1, 6, 6, 0), lun.SetPrefetchToDefaults(),
                                  lun.Trespass(2), lun.EnableBackgroundVerify(1), lun.Unbind()};
    for (const QW_ERROR& e : results) ExpectError(e, 17, "QW_LUN::_checkSubsysBackPtr()");

    QW_LUN bound = MakeLun(3, 1, 1, {{7, 4}});
    testsupport::TraceCapture trace;
    // GetDisk does not throw here; it returns null and traces the missing subsystem.
    EXPECT_EQ(nullptr, bound.GetDisk(0));
    EXPECT_TRUE(trace.Contains("QW_LUN::GetDisk(): Null subsys ptr"));
}

TEST_F(LUN, SettersSendAChangedCopyAndKeepTheirOwnValues) {
    TwoSPs s;
    QW_LUN lun = MakeLun(3, 1);
    lun.SetSubsysBackPtr(&s.subsystem);
    lun.SetName("array - 3");

    // Each setter builds a changed copy of the LUN and hands it to the subsystem, which records
    // the copies in call order.
    EXPECT_TRUE(lun.SetRebuildTime(12).IsOK());
    EXPECT_TRUE(lun.SetWriteCacheEnabled(0).IsOK());
    EXPECT_TRUE(lun.SetPrefetchSize(128).IsOK());
    EXPECT_TRUE(lun.SetDefaultOwner(2).IsOK());
    ASSERT_EQ(4u, s.subsystem.changedLuns.size());
    EXPECT_EQ(12, s.subsystem.changedLuns[0]->GetRebuildTime());
    EXPECT_EQ(0, s.subsystem.changedLuns[1]->IsWriteCacheEnabled());
    EXPECT_EQ(1, s.subsystem.changedLuns[1]->IsReadCacheEnabled());
    EXPECT_EQ(128, s.subsystem.changedLuns[2]->GetPrefetchSize());
    EXPECT_EQ(2, s.subsystem.changedLuns[3]->GetDefaultOwner());
    // The copies carry everything else of the LUN, name and subsystem included.
    EXPECT_EQ("array - 3", s.subsystem.changedLuns[3]->GetName());
    EXPECT_EQ(&s.subsystem, s.subsystem.changedLuns[3]->GetSubsysBackPtr());
    EXPECT_EQ(6, s.subsystem.changedLuns[3]->GetRebuildTime());
    // The ordinary setters pass prefetch flag 0; SetPrefetchToDefaults below passes 1.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), s.subsystem.prefetchFlags);
    // The LUN itself waits for the next poll.
    EXPECT_EQ(6, lun.GetRebuildTime());
    EXPECT_EQ(1, lun.IsWriteCacheEnabled());
    EXPECT_EQ(64, lun.GetPrefetchSize());
    EXPECT_EQ(1, lun.GetDefaultOwner());

    EXPECT_TRUE(lun.SetPrefetchToDefaults().IsOK());
    EXPECT_EQ(1, s.subsystem.prefetchFlags.back());

    // The arguments map to disable size, idle count, prefetch size, segment size and retain flag,
    // and the type is set to 1.
    EXPECT_TRUE(lun.SetPrefetchTypeConstant(1, 2, 3, 4, 1).IsOK());
    const QW_LUN& constant = *s.subsystem.changedLuns.back();
    EXPECT_EQ(1, constant.GetPrefetchType());
    EXPECT_EQ(1, constant.GetPrefetchDisableSize());
    EXPECT_EQ(2, constant.GetPrefetchIdleCount());
    EXPECT_EQ(3, constant.GetPrefetchSize());
    EXPECT_EQ(4, constant.GetSegmentSize());
    EXPECT_EQ(1, constant.IsRetainingPrefetchData());

    // Arguments three to five become the multiplier, segment multiplier and maximum prefetch, and
    // the type is set to 2.
    EXPECT_TRUE(lun.SetPrefetchTypeVariable(7, 8, 9, 10, 11, 1).IsOK());
    const QW_LUN& variable = *s.subsystem.changedLuns.back();
    EXPECT_EQ(2, variable.GetPrefetchType());
    EXPECT_EQ(9, variable.GetPrefetchMultiplier());
    EXPECT_EQ(10, variable.GetSegmentMultiplier());
    EXPECT_EQ(11, variable.GetMaxPrefetch());

    // The arguments are read cache, write cache, auto-assign, default owner, rebuild time, verify
    // time and N-minus-one-go, all set in one copy.
    EXPECT_TRUE(lun.ChangeBindParameters(0, 0, 0, 2, 18, 0, 1).IsOK());
    const QW_LUN& bind = *s.subsystem.changedLuns.back();
    EXPECT_EQ(0, bind.IsReadCacheEnabled());
    EXPECT_EQ(0, bind.IsWriteCacheEnabled());
    EXPECT_EQ(0, bind.IsAutoAssignEnabled());
    EXPECT_EQ(2, bind.GetDefaultOwner());
    EXPECT_EQ(18, bind.GetRebuildTime());
    EXPECT_EQ(0, bind.GetVerifyTime());
    EXPECT_EQ(1, bind.IsNMinusOneGoEnabled());

    // The subsystem's answer is returned unchanged.
    s.subsystem.SetResult(QW_MakeError("QW_SPSubsystem::ChangeLun illegal LUN", 15, 128));
    ExpectError(lun.SetIdleThreshold(5), 15, "QW_SPSubsystem::ChangeLun illegal LUN", 128);
}

TEST_F(LUN, SettingChecksByRaidTypeAndPrefetching) {
    TwoSPs s;
    auto lunOf = [&](int raidType, int prefetchType) {
        QW_LUN lun = MakeLun(3, raidType, prefetchType);
        lun.SetSubsysBackPtr(&s.subsystem);
        return lun;
    };
    // A setting of one prefetch mode is refused in another with reason 18, and the debug value is
    // the current prefetch type. Prefetch size is refused under type 2 and segment size under type
    // 0.
    ExpectError(lunOf(1, 2).SetPrefetchSize(1), 18, "QW_LUN::SetPrefetchSize()", 2);
    ExpectError(lunOf(1, 0).SetSegmentSize(1), 18, "QW_LUN::SetSegmentSize()", 0);
    // Maximum prefetch is refused under type 1 with reason 19. Disable size under type 0 gives
    // reason 49 on RAID type 1 but 65 on type 5, so the RAID-type refusal wins over the prefetch
    // one.
    ExpectError(lunOf(1, 1).SetMaxPrefetch(1), 19, "QW_LUN::SetMaxPrefetch()", 1);
    ExpectError(lunOf(1, 0).SetPrefetchDisableSize(1), 49, "QW_LUN::SetPrefetchDisableSize()");
    ExpectError(lunOf(5, 0).SetPrefetchDisableSize(1), 65, "QW_LUN::SetPrefetchDisableSize()");
    ExpectError(lunOf(6, 1).SetPrefetchType(2), 65, "QW_LUN::SetPrefetchType()");
    ExpectError(lunOf(5, 1).SetReadCacheEnabled(1), 65, "QW_LUN::SetReadCacheEnabled()");
    ExpectError(lunOf(6, 1).SetAutoAssignEnabled(1), 65, "QW_LUN::SetAutoAssignEnabled()");
    ExpectError(lunOf(4, 1).SetRebuildTime(6), 65, "QW_LUN::SetRebuildTime()");
    // Verify time is refused for RAID type 2 with reason 67 but accepted for type 1 below.
    ExpectError(lunOf(2, 1).SetVerifyTime(6), 67, "QW_LUN::SetVerifyTime()");
    ExpectError(lunOf(6, 1).SetPrefetchToDefaults(), 65, "QW_LUN::SetPrefetchToDefaults()");
    // N-minus-one-go is refused with reason 22 for RAID type 1 and accepted for type 5 in a Skelm
    // subsystem.
    ExpectError(lunOf(1, 1).SetNMinusOneGoEnabled(1), 22, "QW_LUN::SetNMinusOneGoEnabled()");
    EXPECT_TRUE(lunOf(5, 1).SetNMinusOneGoEnabled(1).IsOK());  // RAID3 of a Skelm subsystem
    EXPECT_TRUE(lunOf(1, 1).SetVerifyTime(6).IsOK());
    EXPECT_TRUE(lunOf(1, 2).SetPrefetchDisableSize(1).IsOK());
    EXPECT_TRUE(lunOf(1, 2).SetMaxPrefetch(1).IsOK());
    // An owner the subsystem lacks is refused before the RAID type is looked at.
    ExpectError(lunOf(6, 1).SetDefaultOwner(3), 16, "QW_LUN::SetDefaultOwner()", 3);
    // With an owner the subsystem has, the RAID-type refusal (65) comes next.
    ExpectError(lunOf(6, 1).SetDefaultOwner(2), 65, "QW_LUN::SetDefaultOwner()");
    // ChangeBindParameters checks its owner the same way, giving reason 16 with the owner as debug
    // value. With owner 2 it succeeds even on RAID type 6, unlike SetDefaultOwner.
    ExpectError(lunOf(6, 1).ChangeBindParameters(1, 1, 1, 4, 0, 0, 0), 16, "QW_LUN::ChangeBindParameters()", 4);
    EXPECT_TRUE(lunOf(6, 1).ChangeBindParameters(1, 1, 1, 2, 0, 0, 0).IsOK());

    // In a Pellin subsystem, verify time is refused for both RAID types 5 and 1, and
    // N-minus-one-go for type 5 as well.
    TwoSPs pellin(QW_30PellinSubsystem_ClassId);
    pellin.subsystem.pellin = 1;
    QW_LUN raid3 = MakeLun(3, 5);
    raid3.SetSubsysBackPtr(&pellin.subsystem);
    ExpectError(raid3.SetVerifyTime(6), 67, "QW_LUN::SetVerifyTime()");
    ExpectError(raid3.SetNMinusOneGoEnabled(1), 22, "QW_LUN::SetNMinusOneGoEnabled()");
    QW_LUN raid5 = MakeLun(3, 1);
    raid5.SetSubsysBackPtr(&pellin.subsystem);
    ExpectError(raid5.SetVerifyTime(6), 67, "QW_LUN::SetVerifyTime()");
}

TEST_F(LUN, TrespassToTheOtherSPOrAGivenOne) {
    TwoSPs s;
    // LUN 9 is currently owned by SP 2.
    QW_LUN lun = MakeLun(9, 1, 1, {}, 2);
    lun.SetSubsysBackPtr(&s.subsystem);
    // Trespass(0) picks the SP other than the owner, SP 1; the subsystem gets code 1, SP 1 and LUN
    // 9.
    EXPECT_TRUE(lun.Trespass(0).IsOK());
    ASSERT_EQ(1u, s.subsystem.trespasses.size());
    EXPECT_EQ(1, s.subsystem.trespasses[0].code);
    EXPECT_EQ(1, s.subsystem.trespasses[0].sp);
    EXPECT_EQ(9, s.subsystem.trespasses[0].lun);
    // To the owner: nothing to do.
    EXPECT_TRUE(lun.Trespass(2).IsOK());
    EXPECT_EQ(1u, s.subsystem.trespasses.size());
    // An SP number the subsystem lacks is refused with reason 16 and that number as debug value.
    ExpectError(lun.Trespass(5), 16, "QW_LUN::Trespass()", 5);
    // Without a known owner there is no other SP.
    QW_LUN unowned = MakeLun(9, 1, 1, {}, 0);
    unowned.SetSubsysBackPtr(&s.subsystem);
    // Owner 0 leaves no other SP, so Trespass(0) is refused with debug 0 and nothing is sent;
    // naming SP 1 still works.
    ExpectError(unowned.Trespass(0), 16, "QW_LUN::Trespass()", 0);
    EXPECT_EQ(1u, s.subsystem.trespasses.size());
    EXPECT_TRUE(unowned.Trespass(1).IsOK());
    EXPECT_EQ(2u, s.subsystem.trespasses.size());

    // Background verify and unbind go straight to the subsystem; unbind passes the LUN itself with
    // bind 0.
    EXPECT_TRUE(lun.EnableBackgroundVerify(1).IsOK());
    ASSERT_EQ(1u, s.subsystem.verifies.size());
    EXPECT_EQ(9, s.subsystem.verifies[0].lun);
    EXPECT_TRUE(lun.Unbind().IsOK());
    ASSERT_EQ(1u, s.subsystem.bindCalls.size());
    EXPECT_EQ(&lun, s.subsystem.bindCalls[0].lun);
    EXPECT_EQ(0, s.subsystem.bindCalls[0].bind);
}

TEST_F(LUN, DiskQueries) {
    TwoSPs s;
    s.subsystem.name = "host - dev";
    // The third argument is the disk state, and the LUNs below mix these three disks.
    auto ready = Disk(7, 4, 5);
    auto faulted = Disk(7, 5, 2);
    auto rebuilding = Disk(7, 6, 6);
    s.subsystem.devices = {ready.get(), faulted.get(), rebuilding.get()};

    QW_LUN lun = MakeLun(3, 1, 1, {{7, 4}, {7, 5}});
    lun.SetSubsysBackPtr(&s.subsystem);
    // GetDisk(i) finds the device whose prefix and suffix match partition i.
    EXPECT_EQ(ready.get(), lun.GetDisk(0));
    EXPECT_EQ(faulted.get(), lun.GetDisk(1));
    testsupport::TraceCapture trace;
    try {
        // Index 2 with two partitions throws reason 1 with the index and the count as debug
        // values, and traces both.
        lun.GetDisk(2);
        FAIL();
    } catch (const QW_ERROR& e) {
        ExpectError(e, 1, "QW_LUN::GetDisk", 2);
        EXPECT_EQ(2u, e.GetDebugValue2());
    }
    EXPECT_TRUE(trace.Contains("QW_LUN::GetDisk: 2 2"));
    EXPECT_EQ(1, lun.IsFaulted());
    EXPECT_EQ(0, lun.IsTransitioning());  // faulted wins
    // Only the faulted disk is listed, as its DiskString followed by " : Faulted".
    EXPECT_EQ((std::vector<std::string>{std::string(QW_RAIDXX_GLOBALS::DiskString(7, 5)) + " : Faulted"}),
              lun.GetStatus());

    QW_LUN healthy = MakeLun(4, 1, 1, {{7, 4}, {7, 6}});
    healthy.SetSubsysBackPtr(&s.subsystem);
    EXPECT_EQ(0, healthy.IsFaulted());
    EXPECT_EQ(1, healthy.IsTransitioning());  // a rebuilding disk
    EXPECT_TRUE(healthy.GetStatus().empty());

    // Disk 8_4 is not among the subsystem's devices. GetDisk returns null and traces it, and
    // IsFaulted returns 1 for the missing disk. IsTransitioning throws reason 4 with debug values
    // 0 and 1, and GetStatus returns an empty list.
    QW_LUN missing = MakeLun(5, 1, 1, {{8, 4}});
    missing.SetSubsysBackPtr(&s.subsystem);
    trace.Clear();
    EXPECT_EQ(nullptr, missing.GetDisk(0));
    EXPECT_TRUE(trace.Contains("QW_LUN::GetDisk(), cannot find disk 8_4 for LUN 5 Subsys host - dev"));
    EXPECT_EQ(1, missing.IsFaulted());
    EXPECT_TRUE(trace.Contains("QW_LUN::IsFaulted: 0 1"));
    try {
        missing.IsTransitioning();
        FAIL();
    } catch (const QW_ERROR& e) {
        ExpectError(e, 4, "QW_LUN::IsTransitioning", 0);
        EXPECT_EQ(1u, e.GetDebugValue2());
    }
    EXPECT_TRUE(missing.GetStatus().empty());
    EXPECT_TRUE(trace.Contains("QW_LUN::GetStatus: 0 1"));
}

TEST_F(LUN, StateCountsAsFaultedOrTransitioning) {
    TwoSPs s;
    // LUN states 5, 6 and 7 count as faulted, 1 and 8 as transitioning, and 0 as neither. There
    // are no partitions, so only the state decides.
    for (auto [lunState, faulted, transitioning] :
         {std::tuple{0, 0, 0}, {5, 1, 0}, {6, 1, 0}, {7, 1, 0}, {1, 0, 1}, {8, 0, 1}}) {
        QW_LUN lun(QW_LUNPerformance(3, 100, 100), Cache(3, 1), State(3, 1, 1, lunState), QW_LUNMedia(3));
        lun.SetSubsysBackPtr(&s.subsystem);
        EXPECT_EQ(faulted, lun.IsFaulted()) << lunState;
        EXPECT_EQ(transitioning, lun.IsTransitioning()) << lunState;
    }
    // Percent rebuilt 50 makes a LUN with state 0 transitioning, with no subsystem set.
    QW_LUN rebuilding(QW_LUNPerformance(3, 50, 100), Cache(3, 1), State(3, 1), QW_LUNMedia(3));
    EXPECT_EQ(1, rebuilding.IsTransitioning());
}

TEST_F(LUN, HotSpareAndCapacity) {
    QW_LUN spare = MakeLun(7, 6, 1, {{7, 8}, {7, 9}});
    testsupport::TraceCapture trace;
    // With two partitions the check returns 0 and traces the count, 2.
    EXPECT_EQ(0, spare.IsHotSpareActive());
    EXPECT_TRUE(trace.Contains("QW_LUN::IsHotSpareActive() 2"));

    QW_LUNMedia media(7);
    // The outputs come from this partition's sixth, seventh and eighth values: serving 2, prefix 8
    // and suffix 5.
    media.AddPartition(QW_DiskPartition(0, 500, 7, 8, 7, 2, 8, 5));
    QW_LUN active(QW_LUNPerformance(7), Cache(7, 1), State(7, 6), media);
    int serving = 0, prefix = 0, suffix = 0;
    EXPECT_EQ(1, active.IsHotSpareActive(serving, prefix, suffix));
    EXPECT_EQ(2, serving);
    EXPECT_EQ(8, prefix);
    EXPECT_EQ(5, suffix);
    // A LUN of RAID type 1 with a plain partition returns 0.
    EXPECT_EQ(0, MakeLun(7, 1, 1, {{7, 8}}).IsHotSpareActive());

    // Each partition holds 1000, so two disks give 2000, three disks less one give 2000, and a
    // pair gives 1000.
    EXPECT_EQ(2000, MakeLun(1, 4, 1, {{7, 4}, {7, 5}}).GetUserCapacity());  // RAID0: all
    EXPECT_EQ(2000, MakeLun(1, 1, 1, {{7, 4}, {7, 5}, {7, 6}}).GetUserCapacity());  // RAID5: one for parity
    EXPECT_EQ(1000, MakeLun(1, 3, 1, {{7, 4}, {7, 5}}).GetUserCapacity());  // RAID1
}

TEST_F(LUN, MergeComparesThePartsAndNotifies) {
    QW_LUN known = MakeLun(3, 1, 1, {{7, 4}});
    testsupport::RecordingObserver lunObserver, cacheObserver;
    known.RegisterObserver(&lunObserver);
    known.RegisterCacheObserver(&cacheObserver);
    QW_LUN same = MakeLun(3, 1, 1, {{7, 4}});
    // An equal LUN and the LUN itself both merge as no change, and nobody is notified.
    EXPECT_EQ(0, known = same);
    EXPECT_EQ(0, known = known);
    EXPECT_EQ(0, lunObserver.Count());

    // This LUN differs from known only in its read-cache flag and its name.
    QW_LUN changed(QW_LUNPerformance(3, 100, 100), QW_LUNCache(3, 0, 1, 10, 20, 30, 1, 0, 64, 4, 32, 2, 512, 100, 5),
                   State(3, 1), same.GetMediaPart());
    changed.SetName("other");
    EXPECT_EQ(1, known = changed);
    EXPECT_EQ(0, known.IsReadCacheEnabled());
    EXPECT_EQ(1, cacheObserver.Count());
    EXPECT_EQ(2, lunObserver.Count());  // the part's merge, then the LUN's
    EXPECT_EQ("", known.GetName());   // the name is not merged
    known.DeregisterObserver(&lunObserver);
    known.DeregisterCacheObserver(&cacheObserver);

    // Binding ignores the cache: known still binds like same after its cache changed, while a
    // different disk or RAID type does not.
    EXPECT_EQ(1, known.IsSameBinding(same));
    EXPECT_EQ(0, known.IsSameBinding(MakeLun(3, 1, 1, {{7, 5}})));
    EXPECT_EQ(0, known.IsSameBinding(MakeLun(3, 7, 1, {{7, 4}})));
}

TEST_F(LUN, HourSettings) {
    struct Case {
        int hours, setting;
    };
    // Hours map to 0, 6, 12 or 18. 0 stays 0, 1 to 6 become 6, 7 to 15 become 12, and 16 to 255
    // become 18; all three functions agree here.
    for (const Case& c : {Case{0, 0}, Case{1, 6}, Case{6, 6}, Case{7, 12}, Case{15, 12}, Case{16, 18}, Case{255, 18}}) {
        unsigned char out = 99;
        EXPECT_EQ(1, ConvertHoursChecked(c.hours, out));
        EXPECT_EQ(c.setting, out);
        EXPECT_EQ(1, ConvertHours(c.hours, out));
        EXPECT_EQ(c.setting, out);
        EXPECT_EQ(c.setting, NormalizeHours(c.hours));
    }
    unsigned char out = 99;
    // 256 fails the checked conversion, which leaves out untouched.
    EXPECT_EQ(0, ConvertHoursChecked(256, out));
    EXPECT_EQ(99, out);
    // The unchecked conversion turns -1 into 18, while NormalizeHours gives 0 for 256.
    EXPECT_EQ(1, ConvertHours(-1, out));
    EXPECT_EQ(18, out);
    EXPECT_EQ(0, NormalizeHours(256));
}

Wire::LUNValues LunValues() {
    // cache[0] and perf[0] repeat the LUN number 12.
    Wire::LUNValues l;
    l.lun = 12;
    l.raidType = 1;
    l.currentOwner = 2;
    l.defaultOwner = 1;
    l.cache[0] = 12;
    l.cache[6] = 2;  // variable prefetching
    l.cache[9] = 4;
    l.perf[0] = 12;
    l.perf[1] = 1111;      // host read requests
    l.perf[11] = 90;       // read hit ratio
    l.perf[17] = 100;      // percent rebuilt
    l.readHistogram[3] = 33;
    l.writeOverflow = 44;
    // Two partitions of 2048 on disks 7_4 and 7_5, both bound to LUN 12.
    l.partitions = {{0, 2048, 7, 4, 12, 12, 7, 4}, {0, 2048, 7, 5, 12, 12, 7, 5}};
    l.name = "host - dev - 12";
    return l;
}

TEST_F(LUN, RestoresAllItsPartsAndRoundTrips) {
    Wire w;
    w.LUN(LunValues());
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    auto lun = in.GetObjectAs<QW_LUN>();
    ASSERT_TRUE(lun);
    EXPECT_EQ(12, lun->GetLUNNumber());
    EXPECT_EQ("RAID5", lun->GetRAIDTypeAsString());
    EXPECT_EQ(2, lun->GetCurrentOwner());
    EXPECT_EQ(12, lun->GetVerifyTime());
    EXPECT_EQ(2, lun->GetPrefetchType());
    EXPECT_EQ(4, lun->GetPrefetchMultiplier());
    EXPECT_EQ(1111u, lun->GetHostReadRequests());
    EXPECT_EQ(90u, lun->GetReadHitPercentage());
    EXPECT_EQ(100u, lun->GetRebuildPercentage());
    EXPECT_EQ(33u, lun->GetReadHistogramBucket(3));
    // Bucket 10 is out of range yet returns 0 here, unlike QW_LUNPerformance::GetReadHistogram,
    // which throws.
    EXPECT_EQ(0u, lun->GetReadHistogramBucket(10));
    EXPECT_EQ(44u, lun->GetWriteHistogramOverflow());
    ASSERT_EQ(2, lun->GetNumberOfDisks());
    EXPECT_EQ(5, lun->GetPartition(1).GetSuffix());
    EXPECT_EQ("host - dev - 12", lun->GetName());
    // A restored LUN has no subsystem back pointer until one is set.
    EXPECT_EQ(nullptr, lun->GetSubsysBackPtr());
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(w.Bytes()));
}

TEST_F(LUN, APartOfAnotherClassIsRefused) {
    Wire w;
    // In this LUN record, a cache part follows the object part. GetObjectAs returns nothing, and
    // the stream enters its fail state.
    w.Begin(0x20);
    w.ObjectPart();
    w.LUNCache(LunValues());  // where the state part belongs
    w.End();
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    EXPECT_FALSE(in.GetObjectAs<QW_LUN>());
    EXPECT_TRUE(in.fail());
}

}  // namespace
