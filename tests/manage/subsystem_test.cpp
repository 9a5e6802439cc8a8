// The subsystem layer against a scripted factory: request routing, poll and
// merge with delayed notification, LUN changes, cache and memory settings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connect/qw_page.h"
#include "foundation/qw_observer.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_cache_requests.h"
#include "manage/qw_factory.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_lun_requests.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_subsystem_kinds.h"
#include "model/qw_cabinet_state.h"
#include "model/qw_disk_parts.h"
#include "model/qw_pcmcia.h"
#include "model/qw_sp_device.h"
#include "model/qw_unit_devices.h"
#include "support/temp_dir.h"
#include "sim/agent_replies.h"
#include "support/model_builder.h"
#include "support/trace_capture.h"

namespace {

using testsupport::RecordingObserver;
using testsupport::TraceCapture;

// Answers each request with the next scripted result (OK when none is left)
// and hands the next scripted reply objects to requests that return objects.
class ScriptedFactory : public QW_Factory {
public:
    // The name defaults to "agent", the origin the Failure helper puts on its errors.
    explicit ScriptedFactory(const std::string& name = "agent") : QW_Factory(name) {}
    // Only reply lists still queued are deleted here. A list handed to a request in ProcessRequest
    // has already been popped, so its objects go with the request.
    ~ScriptedFactory() override {
        for (auto& reply : replies)
            for (QW_Object* o : reply) delete o;
    }
    // Each request is copied before being recorded, so tests can inspect what was sent after the
    // caller's request is gone. The device name is recorded in the same order as the copies.
    void ProcessRequest(QW_ERROR& result, QW_Request* request) override {
        sent.emplace_back(request->copy());
        devices.push_back(request->GetDeviceName());
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        } else {
            result = QW_ERROR();
        }
        // Only requests that return objects use up a queued reply. Other requests leave the queue
        // alone, so a later poll still gets the reply meant for it.
        if (request->ReturnsObjects() && !replies.empty()) {
            request->SetReturnedObjects(replies.front());
            replies.pop_front();
        }
    }
    // Returns nullptr when the recorded request is of another class. at() throws if fewer than i+1
    // requests were sent, which fails the test loudly.
    template <class T>
    T* SentAs(size_t i) const {
        return dynamic_cast<T*>(sent.at(i).get());
    }

    // Consumed one per request in order. Once it is empty, every further request succeeds.
    std::deque<QW_ERROR> results;
    std::deque<QW_ObjectList> replies;
    std::vector<std::unique_ptr<platform::Persistent>> sent;
    std::vector<std::string> devices;
};

// Only the description varies between failures, so tests match on it and on the fixed origin
// "agent".
QW_ERROR Failure(const std::string& description) {
    return QW_ERROR("agent", "Agent::Test", description, 0, 0, 0, 0);
}

class SubsystemTest : public ::testing::Test {
protected:
    // spa with suffix 1 comes first and spb with suffix 2 second. The send-to-all and try-in-turn
    // paths ask connections in this order, which the device lists below depend on.
    SubsystemTest() {
        QW_RegisterAllClasses();
        skelm_.AddHostConnection(Connection("spa", 1));
        skelm_.AddHostConnection(Connection("spb", 2));
        skelm_.SetName("agenthost - spa");
    }
    QW_FactoryHostConnection Connection(const std::string& device, int suffix) {
        return QW_FactoryHostConnection(&factory_, "agenthost", "127.0.0.1", device, suffix, "d", "p", "a", device);
    }
    // Builds a LUN with the given number and current owner SP and one partition per listed suffix;
    // {6, 7, 8} gives three partitions.
    static QW_LUN Lun(int number, int owner, std::initializer_list<int> suffixes = {4, 5}) {
        return QW_LUN(QW_LUNPerformance(), testsupport::LUNCache(number), testsupport::LUNState(number, 1, owner),
                      testsupport::LUNMedia(number, 7, suffixes));
    }

    QW_RAIDXX manager_;
    ScriptedFactory factory_;
    QW_SkelmSubsystem skelm_;
};

TEST_F(SubsystemTest, SendToAllStopsAtTheFirstSuccessAndJoinsPrefixedFailures) {
    QW_StatsLogRequest request("", "", 0, 1, 1);
    // The first connection fails and the second succeeds, so both are asked and the result is OK.
    factory_.results = {Failure("busy"), QW_ERROR()};
    EXPECT_EQ(skelm_.SendToAllHostConnections(&request).IsOK(), 1);
    EXPECT_EQ(factory_.devices, (std::vector<std::string>{"spa", "spb"}));

    // When every connection fails, the description joins each failure prefixed by its SP, SP A's
    // first.
    factory_.results = {Failure("busy"), Failure("gone")};
    const QW_ERROR both = skelm_.SendToAllHostConnections(&request);
    EXPECT_EQ(both.IsOK(), 0);
    const std::string text = both.GetDescription();
    EXPECT_EQ(text.find("SP A: busy"), 0u) << text;
    EXPECT_NE(text.find("SP B: gone"), std::string::npos) << text;

    // A subsystem without connections fails with the fixed message and asks no factory.
    QW_UnsupportedSubsys lonely;
    EXPECT_STREQ(lonely.SendToAllHostConnections(&request).GetDescription(),
                 "Subsystem has no host connections, or none match given host and device name");
}

TEST_F(SubsystemTest, ActionsGoToTheConnectionsTheirSPNeeds) {
    // LUN 3 is owned by SP 2, so the unbind goes to spb alone.
    skelm_.AddLUN(Lun(3, 2));
    // Unbinding goes to the current owner's connection only.
    EXPECT_EQ(skelm_.UnbindNumberedLUN(3).IsOK(), 1);
    ASSERT_EQ(factory_.devices, std::vector<std::string>{"spb"});
    ASSERT_NE(factory_.SentAs<QW_BindUnbindRequest>(0), nullptr);
    EXPECT_EQ(factory_.sent[0]->isA(), QW_BindUnbindRequest_ClassId);

    // Trespass of a LUN the subsystem does not list carries 255.
    factory_.devices.clear();
    // The request is not cleared from sent, so the trespass is at index 1. LUN 9 is not listed, so
    // the request carries 255.
    EXPECT_EQ(skelm_.Trespass(1, 1, 9).IsOK(), 1);
    EXPECT_EQ(factory_.devices, std::vector<std::string>{"spa"});
    EXPECT_EQ(factory_.SentAs<QW_TrespassRequest>(1)->GetLUNNumber(), 255);

    // Reboot in reset mode 1 tries the connections in turn until one succeeds.
    factory_.devices.clear();
    // Reboot stops at the first success: spa fails, spb succeeds.
    factory_.results = {Failure("x"), QW_ERROR()};
    EXPECT_EQ(skelm_.Reboot(1, 1).IsOK(), 1);
    EXPECT_EQ(factory_.devices, (std::vector<std::string>{"spa", "spb"}));

    // Background verify tries the owner's connection once, failure or not.
    factory_.devices.clear();
    factory_.results = {Failure("x")};
    // Background verify of LUN 3 asks only spb, its owner, and returns that connection's failure.
    EXPECT_EQ(skelm_.EnableBackgroundVerify(3, 1).IsOK(), 0);
    EXPECT_EQ(factory_.devices, std::vector<std::string>{"spb"});
    // LUN 4 is unknown, and the error's first debug value carries its number.
    EXPECT_EQ(skelm_.EnableBackgroundVerify(4, 1).GetDebugValue1(), 4u);
}

TEST_F(SubsystemTest, ChangeLunChecksTheKnownLunBeforeSending) {
    skelm_.AddLUN(Lun(3, 1));
    TraceCapture trace;
    // An unknown LUN is refused with a trace before anything is sent.
    const QW_ERROR unknown = skelm_.ChangeLun(Lun(4, 1), 0);
    EXPECT_STREQ(unknown.GetDescription(), "LUN does not exist");
    EXPECT_TRUE(trace.Contains("QW_SPSubsystem::ChangeLun no LUN 4"));
    // This copy of LUN 3 differs from the known one only in its LUNState, whose second argument is
    // kRaid5 + 1 instead of 1; the change is refused as illegal.
    QW_LUN other(QW_LUNPerformance(), testsupport::LUNCache(3), testsupport::LUNState(3, QW_LUNState::kRaid5 + 1, 1),
                 testsupport::LUNMedia(3, 7, {4, 5}));
    EXPECT_STREQ(skelm_.ChangeLun(other, 0).GetDescription(), "Illegal LUN Change Parameters");
    // Neither refusal reaches the factory.
    EXPECT_TRUE(factory_.sent.empty());
    // Resending the known LUN itself passes the checks, and exactly one change request goes out.
    EXPECT_EQ(skelm_.ChangeLun(*skelm_.GetLUNByNumber(3), 1).IsOK(), 1);
    ASSERT_EQ(factory_.sent.size(), 1u);
    EXPECT_EQ(factory_.sent[0]->isA(), QW_ChangeLunRequest_ClassId);
}

// Records the number of each LUN it is told about, in notification order.
class CountingLunObserver : public QW_LunObserver {
public:
    int Notify(QW_SPSubsystem*, QW_LUN* lun) override {
        numbers.push_back(lun->GetLUNNumber());
        return 0;
    }
    std::vector<int> numbers;
};

TEST_F(SubsystemTest, PollMergesTheReplyWithDelayedNotification) {
    CountingLunObserver bound, removed;
    skelm_.RegisterLunBoundObserver(&bound);
    skelm_.RegisterLunRemovalObserver(&removed);
    int lunsAtNotification = -1;
    // The observer records the LUN count at the moment it is called. A value of 1 proves it ran
    // only after the merge had added the LUN.
    RecordingObserver observer([&](QW_Object*) { lunsAtNotification = static_cast<int>(skelm_.GetNumberOfLUNs()); });
    skelm_.RegisterObserver(&observer);

    QW_ComponentList numbers(QW_ComponentList::kLunNumbers);
    numbers.AddComponentNumber(0);
    QW_Device* fan = skelm_.GetDPE()->GetFan(0);
    ASSERT_NE(fan, nullptr);
    // The spa reply carries the LUN list naming 0, LUN 0 itself, a faulted copy of DPE fan 0, and
    // a disk state for disk 12 4, which the model lacks. It also carries a null entry and cabinet
    // 15, which the model also lacks. The last three must each produce a trace rather than a
    // change.
    factory_.replies.push_back({new QW_ComponentList(numbers), new QW_LUN(Lun(0, 1)),
                                new QW_FanDevice(fan->GetPrefix(), fan->GetSuffix(), QW_Device::kStateFaulted),
                                new QW_DiskState(testsupport::DiskState(12, 4)), nullptr,
                                new QW_CabinetState(15, 0, 1, "nowhere", 1)});
    // spb's poll gets an empty reply, so only spa's reply changes the model.
    factory_.replies.push_back({});
    TraceCapture trace;
    const QW_ERROR result = skelm_.Poll(1, 1, nullptr, nullptr);
    EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
    // One poll per connection, each a poll request for this kind.
    ASSERT_EQ(factory_.sent.size(), 2u);
    EXPECT_EQ(factory_.SentAs<QW_PollRequest>(0)->GetDeviceName(), "spa");
    EXPECT_EQ(skelm_.GetNumberOfLUNs(), 1u);
    EXPECT_EQ(bound.numbers, std::vector<int>{0});
    EXPECT_EQ(fan->GetState(), QW_Device::kStateFaulted);
    // Observers heard of the changes only after the merge was complete.
    EXPECT_GE(observer.Count(), 1);
    EXPECT_EQ(lunsAtNotification, 1);
    // The delayed-notification flag must be off again after the poll, or later changes elsewhere
    // would go unreported.
    EXPECT_EQ(QW_ObjectObserver::IsDelayedNotification(), 0);
    EXPECT_TRUE(trace.Contains("QW_Subsystem::_mergeObjects() - No disk 12 4"));
    EXPECT_TRUE(trace.Contains("QW_Subsystem::_mergeObjects() - No Cab 15"));
    EXPECT_TRUE(trace.Contains("QW_Subsystem::_mergeObjects() - undeleted object type 7 at 0"));
    // The subsystem must be unlocked after the poll, even though parts of the reply could not be
    // placed.
    EXPECT_EQ(skelm_.IsLocked(), 0);

    // The next reply no longer lists LUN 0: it is removed, its observers told.
    factory_.replies.push_back({new QW_ComponentList(QW_ComponentList::kLunNumbers)});
    EXPECT_EQ(skelm_.Poll(1, 1, nullptr, nullptr).IsOK(), 1);
    EXPECT_EQ(skelm_.GetNumberOfLUNs(), 0u);
    EXPECT_EQ(removed.numbers, std::vector<int>{0});
    skelm_.DeregisterLunBoundObserver(&bound);
    skelm_.DeregisterLunRemovalObserver(&removed);
    skelm_.DeregisterObserver(&observer);
}

TEST_F(SubsystemTest, RebindingKeepsTheNumberAndTellsBothObserverLists) {
    skelm_.AddLUN(Lun(2, 1, {4, 5}));
    CountingLunObserver bound, removed;
    skelm_.RegisterLunBoundObserver(&bound);
    skelm_.RegisterLunRemovalObserver(&removed);
    QW_ComponentList numbers(QW_ComponentList::kLunNumbers);
    numbers.AddComponentNumber(2);
    QW_ObjectList reply{new QW_ComponentList(numbers), new QW_LUN(Lun(2, 1, {6, 7, 8}))};
    // The same number with different partitions counts as a rebind: the old LUN is removed and the
    // new one bound. Every object is taken out of the reply.
    skelm_._mergeObjects(reply);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(removed.numbers, std::vector<int>{2});
    EXPECT_EQ(bound.numbers, std::vector<int>{2});
    ASSERT_EQ(skelm_.GetNumberOfLUNs(), 1u);
    EXPECT_EQ(skelm_.GetLUNByNumber(2)->GetNumberOfPartitions(), 3);
    // The rebound LUN's name is the subsystem name followed by its number.
    EXPECT_EQ(skelm_.GetLUNByNumber(2)->GetName(), "agenthost - spa - 2");
    skelm_.DeregisterLunBoundObserver(&bound);
    skelm_.DeregisterLunRemovalObserver(&removed);
}

TEST_F(SubsystemTest, PollPacingAndConnectionSelection) {
    // With interval 3, the first two polls with arguments 0, 0 only count down. The third sends to
    // both connections and resets the countdown to 3.
    skelm_.SetPollInterval(3);
    EXPECT_EQ(skelm_.Poll(0, 0, nullptr, nullptr).IsOK(), 1);
    EXPECT_EQ(skelm_.Poll(0, 0, nullptr, nullptr).IsOK(), 1);
    EXPECT_TRUE(factory_.sent.empty());
    EXPECT_EQ(skelm_.Poll(0, 0, nullptr, nullptr).IsOK(), 1);
    EXPECT_EQ(factory_.sent.size(), 2u);
    EXPECT_EQ(skelm_.GetPollCountdown(), 3);

    // An empty host selects by device alone; an unknown pair polls nothing.
    factory_.devices.clear();
    const std::string empty, spb = "spb", other = "otherhost";
    // An empty host matches any host, so only spb is polled.
    EXPECT_EQ(skelm_.Poll(1, 1, &empty, &spb).IsOK(), 1);
    EXPECT_EQ(factory_.devices, std::vector<std::string>{"spb"});
    // An unknown host polls nothing. The error has debug value 0 and names _specificPoll as its
    // origin.
    EXPECT_EQ(skelm_.Poll(1, 1, &other, &spb).GetDebugValue1(), 0u);
    EXPECT_STREQ(skelm_.Poll(1, 1, &other, &spb).GetErrorOrigination(), "QW_Subsystem::_specificPoll");

    // The first failing connection's result is the poll's; each records its own.
    factory_.results = {Failure("first down"), QW_ERROR()};
    EXPECT_STREQ(skelm_.Poll(1, 1, nullptr, nullptr).GetDescription(), "first down");
    EXPECT_EQ(skelm_.GetHostConnectionAt(0)->GetConnectionStatus().IsOK(), 0);
    EXPECT_EQ(skelm_.GetHostConnectionAt(1)->GetConnectionStatus().IsOK(), 1);
    EXPECT_EQ(skelm_.IsFaulted(), 1);
    const std::vector<std::string> faults = skelm_.GetFaultStrings();
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults[0], " - spa: first down");
}

TEST_F(SubsystemTest, SkelmMergeKeepsVanishedEnclosuresAsMissing) {
    QW_ComponentList prefixes(QW_ComponentList::kEnclosurePrefixes);
    prefixes.AddComponentNumber(8);
    prefixes.AddComponentNumber(9);
    // The list names enclosures 8 and 9 but only DAE 8 comes with it, so 9 has no source. 9 is
    // traced and dropped from the prefix list.
    QW_ObjectList reply{new QW_ComponentList(prefixes), new QW_DAECabinet(8)};
    TraceCapture trace;
    skelm_._mergeObjects(reply);
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(skelm_.GetNumberOfDAEs(), 1u);
    EXPECT_EQ(skelm_.GetNumberOfCabinets(), 2u);
    EXPECT_TRUE(trace.Contains("QW_SkelmSubsystem::_handleDAEChanges() - copy source not found"));
    EXPECT_EQ(skelm_.GetDAEPrefixList().ContainsComponentNumber(9), 0);

    // A later list naming no enclosures does not remove DAE 8. It stays, with connection state 0.
    QW_ObjectList later{new QW_ComponentList(QW_ComponentList::kEnclosurePrefixes)};
    skelm_._mergeObjects(later);
    ASSERT_EQ(skelm_.GetNumberOfDAEs(), 1u);
    EXPECT_EQ(skelm_.GetDAE(0)->GetConnectionState(), 0);
}

TEST_F(SubsystemTest, WholeSubsystemReplyUpdatesTheKnownOne) {
    // The whole subsystem is a copy of skelm_ with an extra LUN 7 and a third connection spc
    // without a factory. The merge takes both, and the new connection gets skelm_'s factory.
    QW_SkelmSubsystem* whole = new QW_SkelmSubsystem(skelm_);
    whole->AddLUN(Lun(7, 1));
    // A connection the array describes comes without a factory.
    whole->AddHostConnection(QW_FactoryHostConnection(nullptr, "agenthost", "127.0.0.1", "spc", 1, "", "", "", ""));
    QW_ObjectList reply{whole};
    skelm_._mergeObjects(reply);
    EXPECT_TRUE(reply.empty());
    EXPECT_NE(skelm_.GetLUNByNumber(7), nullptr);
    ASSERT_EQ(skelm_.GetNumberOfHostConnections(), 3u);
    EXPECT_EQ(skelm_.GetHostConnectionAt(2)->_getFactory(), &factory_);

    // A whole subsystem of another kind is not taken: it ends up unconsumed.
    QW_ObjectList wrong{new QW_20PellinSubsystem()};
    TraceCapture trace;
    skelm_._mergeObjects(wrong);
    EXPECT_EQ(wrong.size(), 1u);
    EXPECT_TRUE(trace.Contains("QW_Subsystem::_mergeObjects() - Unknown object 62"));
    for (QW_Object* o : wrong) delete o;
}

TEST_F(SubsystemTest, HostConnectionsMergeByHostDeviceAndSuffix) {
    // Host case and address differ from connection 1, but host, device spb and suffix 2 match it.
    // Only that connection takes the new description, and it keeps its factory.
    QW_FactoryHostConnection polled(nullptr, "AGENTHOST", "10.0.0.9", "spb", 2, "new description", "p", "a", "spb");
    QW_ObjectList reply{new QW_FactoryHostConnection(polled)};
    skelm_._mergeObjects(reply);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(skelm_.GetHostConnectionAt(1)->GetDescription(), "new description");
    EXPECT_EQ(skelm_.GetHostConnectionAt(1)->_getFactory(), &factory_);
    EXPECT_EQ(skelm_.GetHostConnectionAt(0)->GetDescription(), "d");
}

// ---- Cache and memory settings, on the SPs of an agent's description -------

class SettingsTest : public SubsystemTest {
protected:
    SettingsTest() {
        // The subsystem is read back from a sim wire stream with two SP connections, so its SPs
        // carry the cache values of the stream. SetFactory points its requests at factory_.
        sim::WireSkelmSubsystem s;
        s.base.connections = {sim::SPConnection("agenthost", "spa", 1), sim::SPConnection("agenthost", "spb", 2)};
        modeltest::Wire w;
        sim::PutSkelmSubsystem(w, s);
        described_ = testsupport::ReadStream<QW_SkelmSubsystem>(w.Bytes());
        EXPECT_NE(described_, nullptr);
        described_->SetFactory(&factory_);
    }
    std::unique_ptr<QW_SkelmSubsystem> described_;
};

TEST_F(SettingsTest, WatermarksAreCheckedAgainstTheModel) {
    QW_SPSubsystem& s = *described_;
    const unsigned int high = s.GetHighWatermark(), low = s.GetLowWatermark();
    // A high watermark of 101 is refused. Its debug values carry the asked value and the current
    // low watermark.
    const QW_ERROR tooHigh = s.SetHighWatermark(101);
    EXPECT_STREQ(tooHigh.GetDescription(), "Illegal Watermark Value");
    EXPECT_EQ(tooHigh.GetDebugValue1(), 101u);
    EXPECT_EQ(tooHigh.GetDebugValue2(), low);
    // Equal high and low watermarks of 50 are refused.
    EXPECT_EQ(s.SetWatermarks(50, 50).IsOK(), 0);
    // Asking for the current values succeeds without sending anything.
    EXPECT_EQ(s.SetWatermarks(high, low).IsOK(), 1);
    EXPECT_TRUE(factory_.sent.empty());
    // 100 is accepted and goes out as a write-cache request carrying the new high watermark.
    ASSERT_EQ(s.SetHighWatermark(100).IsOK(), 1);
    ASSERT_EQ(factory_.sent.size(), 1u);
    EXPECT_EQ(factory_.SentAs<QW_WriteCacheRequest>(0)->GetWriteCache()->GetHighWatermark(), 100u);
}

TEST_F(SettingsTest, MemoryPartitionsKeepThePageSizeAndNeedDisabledCaches) {
    QW_SPSubsystem& s = *described_;
    QW_SPDevice* a = s.GetSPBySuffix(1);
    QW_SPDevice* b = s.GetSPBySuffix(2);
    const int write = static_cast<int>(a->GetWriteCacheSizeInMB(0));
    const int readA = static_cast<int>(a->GetReadCacheSizeInMB(0));
    const int readB = static_cast<int>(b->GetReadCacheSizeInMB(0));
    // A page size of 255 keeps the current one, so the request carries SP A's read-cache page
    // size.
    ASSERT_EQ(s.SetMemoryPartitions(1, 255, write, readA, readB, 32, 8, 8).IsOK(), 1);
    ASSERT_EQ(factory_.sent.size(), 1u);
    EXPECT_EQ(factory_.SentAs<QW_MemoryPartitionRequest>(0)->GetPageSize(), a->GetReadCachePageSize(0));

    // The described SPs run with every cache enabled: a new page size needs
    // all of them disabled.
    ASSERT_TRUE(a->GetWriteCacheState(0) != 8 && a->GetReadCacheState(0) != 8 && b->GetReadCacheState(0) != 8);
    // Adding 2 to the current page size gives a size that must differ, so the change is refused
    // while every cache is enabled.
    const QW_ERROR change = s.SetMemoryPartitions(1, a->GetReadCachePageSize(0) + 2, write, readA, readB, 0, 0, 0);
    EXPECT_STREQ(change.GetDescription(), "All caches must be disabled.");
    EXPECT_STREQ(s.SetPageSize(4).GetDescription(), "All caches must be disabled.");
    EXPECT_EQ(factory_.sent.size(), 1u);
    // A first argument of 3 names no SP of this subsystem and yields the null-pointer error.
    EXPECT_STREQ(s.SetMemoryPartitions(3, 255, 0, 0, 0, 0, 0, 0).GetDescription(),
                 "Attempt to dereference a null pointer");
}

// One SP's caches as a poll of that SP would report them (3 Enabled, 8
// Disabled).
void SetCacheStates(QW_SPDevice* sp, int writeState, int readState) {
    // Rebuilds each cache copying every field of the current one except the state, then merges it
    // into the SP, the way a poll of that SP would.
    const QW_WriteCache* w = sp->GetWriteCache(0);
    sp->UpdateSPDevice(QW_WriteCache(w->GetStart(), w->GetSize(), w->GetBank(), w->GetSuffix(), w->GetPageSize(),
                                     w->IsMirrored(), w->GetHighWatermark(), w->GetLowWatermark(),
                                     w->GetTotalPages(), w->GetPeerTotalPages(), w->GetUnassignedPages(),
                                     w->GetDirtyPages(), w->GetPagesOwned(), w->GetHighWatermarkFlushOn(),
                                     w->GetIdleFlush(), w->GetLowWatermarkFlushOff(), w->GetWriteCacheFlushes(),
                                     w->GetWriteCacheBlocksFlushed(), w->GetWriteHitRatio(), writeState));
    const QW_ReadCache* r = sp->GetReadCache(0);
    sp->UpdateSPDevice(QW_ReadCache(r->GetStart(), r->GetSize(), r->GetBank(), r->GetSuffix(), r->GetPageSize(),
                                    r->GetReadHitRatio(), readState));
    ASSERT_EQ(sp->GetWriteCacheState(0), writeState);
    ASSERT_EQ(sp->GetReadCacheState(0), readState);
}
constexpr int kOn = 3, kOff = 8;

TEST_F(SettingsTest, PageSizeNeedsTheCachesOfBothSPsDisabled) {
    QW_SPSubsystem& s = *described_;
    QW_SPDevice* a = s.GetSPBySuffix(1);
    QW_SPDevice* b = s.GetSPBySuffix(2);
    const int page = s.GetPageSize();
    // The target page size always differs from the current one, so every row needs the caches
    // disabled.
    const int other = page == 4 ? 8 : 4;
    // Disabled: SP A's write cache, SP A's read cache, SP B's read cache.
    const struct {
        bool write, readA, readB;
        const char* message;
    } rows[] = {
        {false, true, true, "Write cache not disabled."},
        {false, false, true, "Write cache and SP A read cache not disabled."},
        {false, true, false, "Write cache and SP B read cache not disabled."},
        {false, false, false, "All caches must be disabled."},
        {true, false, false, "SPA and SP B read caches not disabled."},
        {true, true, false, "SP B read cache not disabled."},
        {true, false, true, "SP A read cache not disabled."},
        {true, true, true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.write << row.readA << row.readB);
        SetCacheStates(a, row.write ? kOff : kOn, row.readA ? kOff : kOn);
        SetCacheStates(b, kOn, row.readB ? kOff : kOn);  // SP B's write cache does not count
        // The send count is taken before the call, so a refusal is shown to send nothing.
        const size_t sent = factory_.sent.size();
        const QW_ERROR e = s.SetPageSize(other);
        if (row.message != nullptr) {
            EXPECT_STREQ(e.GetDescription(), row.message);
            EXPECT_STREQ(e.GetErrorOrigination(), "QW_SPSubsystem::SetPageSize");
            EXPECT_EQ(factory_.sent.size(), sent);
        } else {
            ASSERT_EQ(e.IsOK(), 1);
            ASSERT_EQ(factory_.sent.size(), sent + 1);
            // On success, the new page size travels in the request's write cache.
            EXPECT_EQ(factory_.SentAs<QW_WriteCacheRequest>(sent)->GetWriteCache()->GetPageSize(), other);
        }
    }
    // All disabled and the same page size: nothing to send.
    const size_t sent = factory_.sent.size();
    // A page size equal to the current one is a no-op that still succeeds.
    EXPECT_EQ(s.SetPageSize(page).IsOK(), 1);
    EXPECT_EQ(factory_.sent.size(), sent);
}

TEST_F(SettingsTest, PageSizeOfAOneSPSubsystemLooksAtEveryCache) {
    QW_7PellinSubsystem seven(QW_FactoryHostConnection(&factory_, "agenthost", "127.0.0.1", "sp7", 1, "d", "p", "a",
                                                       "sp7"));
    QW_SPDevice* sp = seven.GetSPAt(0);
    const struct {
        int write, read;
        const char* message;
    } rows[] = {
        {kOn, kOn, "All caches must be disabled."},
        {kOn, kOff, "Write cache not disabled."},
        {kOff, kOn, "Read cache not disabled."},
        {kOff, kOff, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.write << " " << row.read);
        SetCacheStates(sp, row.write, row.read);
        // Adding 2 to the current page size always asks for a change, so only the cache states
        // decide the row.
        const QW_ERROR e = seven.SetPageSize(seven.GetPageSize() + 2);
        if (row.message != nullptr) {
            EXPECT_STREQ(e.GetDescription(), row.message);
            // Only the last row succeeds, so nothing has been sent during the refused rows.
            EXPECT_TRUE(factory_.sent.empty());
        } else {
            EXPECT_EQ(e.IsOK(), 1);
            EXPECT_EQ(factory_.sent.size(), 1u);
        }
    }
}

TEST_F(SettingsTest, MemoryPartitionsNameTheCachesThatBlockThem) {
    QW_SPSubsystem& s = *described_;
    QW_SPDevice* a = s.GetSPBySuffix(1);
    QW_SPDevice* b = s.GetSPBySuffix(2);
    const int write = static_cast<int>(a->GetWriteCacheSizeInMB(0));
    const int readA = static_cast<int>(a->GetReadCacheSizeInMB(0));
    const int readB = static_cast<int>(b->GetReadCacheSizeInMB(0));
    const int newPage = a->GetReadCachePageSize(0) + 2;
    // A new page size needs every cache disabled: the enabled ones block it.
    // The last rule that holds gives the message.
    const struct {
        int page, write, readA, readB;  // asked
        bool writeOn, readAOn, readBOn;
        const char* message;
    } rows[] = {
        {newPage, write, readA, readB, true, false, false, "Write cache not disabled."},
        {newPage, write, readA, readB, false, true, false, "SP A read cache not disabled."},
        {newPage, write, readA, readB, false, false, true, "SP B read cache not disabled."},
        {newPage, write, readA, readB, true, true, false, "Write cache and SP A read cache not disabled."},
        {newPage, write, readA, readB, true, false, true, "Write cache and SP B read cache not disabled."},
        {newPage, write, readA, readB, false, true, true, "SPA and SP B read caches not disabled."},
        {newPage, write, readA, readB, true, true, true, "All caches must be disabled."},
        {newPage, write, readA, readB, false, false, false, nullptr},
        // Without a page change only the caches whose size changes count.
        {255, write + 8, readA, readB, true, true, true, "Write cache not disabled."},
        {255, write, readA + 8, readB, true, true, true, "SP A read cache not disabled."},
        {255, write, readA, readB + 8, false, true, false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.page << " " << row.writeOn << row.readAOn << row.readBOn);
        // Unlike the page-size table, these flags mean the cache is on, and SP B's write cache
        // stays on in every row.
        SetCacheStates(a, row.writeOn ? kOn : kOff, row.readAOn ? kOn : kOff);
        SetCacheStates(b, kOn, row.readBOn ? kOn : kOff);
        const size_t sent = factory_.sent.size();
        // The last three arguments are 32, 8 and 4; the request checks read back 32 as the RAID-3
        // size and 4 as SP B's system memory size.
        const QW_ERROR e = s.SetMemoryPartitions(1, row.page, row.write, row.readA, row.readB, 32, 8, 4);
        if (row.message != nullptr) {
            EXPECT_STREQ(e.GetDescription(), row.message);
            EXPECT_STREQ(e.GetErrorOrigination(), "QW_SPSubsystem::SetMemoryPartitions");
            EXPECT_EQ(factory_.sent.size(), sent);
            continue;
        }
        ASSERT_EQ(e.IsOK(), 1);
        ASSERT_EQ(factory_.sent.size(), sent + 1);
        const auto* request = factory_.SentAs<QW_MemoryPartitionRequest>(sent);
        ASSERT_NE(request, nullptr);
        // A page of 255 is replaced by SP A's current read-cache page size.
        EXPECT_EQ(request->GetPageSize(), row.page == 255 ? a->GetReadCachePageSize(0) : row.page);
        EXPECT_EQ(request->GetSPBReadCacheSize(), row.readB);
        EXPECT_EQ(request->GetRaid3Size(), 32);
        EXPECT_EQ(request->GetSPBSystemMemorySize(), 4);
    }
}

TEST_F(SubsystemTest, FirmwareGoesThroughTheConnectionsOfTheNamedHost) {
    // spb gets a caller host name, so a target named "CALLER" reaches spb alone.
    skelm_.GetHostConnectionAt(1)->SetCallerHostName("caller");
    const struct {
        const char* host;
        std::vector<QW_ERROR> results;
        std::vector<std::string> devices;  // the connections asked, in order
        const char* outcome;               // nullptr: OK
    } cases[] = {
        {"AGENTHOST", {}, {"spa"}, nullptr},                  // host name, any case: the first that succeeds
        {"127.0.0.1", {}, {"spa"}, nullptr},                  // host address
        {"CALLER", {}, {"spb"}, nullptr},                     // the name the connection was reached by
        {"agenthost", {Failure("busy")}, {"spa", "spb"}, nullptr},
        {"agenthost", {Failure("busy"), Failure("dead")}, {"spa", "spb"}, "dead"},
        {"127.0.0.2", {}, {}, "Subsystem has no host connections, or none match given host and device name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        factory_.sent.clear();
        factory_.devices.clear();
        // Each case starts with an empty record, and its scripted results are consumed in order.
        factory_.results.assign(c.results.begin(), c.results.end());
        const QW_ERROR e = skelm_.DownloadFirmware("/fw/image.bin", c.host, 0, 1, 1);
        EXPECT_EQ(factory_.devices, c.devices);
        if (c.outcome == nullptr) {
            EXPECT_EQ(e.IsOK(), 1);
        } else {
            EXPECT_STREQ(e.GetDescription(), c.outcome);
        }
        if (c.devices.empty()) {
            EXPECT_STREQ(e.GetErrorOrigination(), "QW_SPSubsystem::DownloadFirmware()");
            continue;
        }
        const auto* request = factory_.SentAs<QW_FirmwareRequest>(0);
        ASSERT_NE(request, nullptr);
        // The request carries the connection's host name, while the target host keeps the caller's
        // spelling, "AGENTHOST" included.
        EXPECT_EQ(request->GetHostName(), "agenthost");
        EXPECT_EQ(request->GetTargetHost(), c.host);
        EXPECT_EQ(request->GetFileName(), "/fw/image.bin");
        EXPECT_EQ(request->GetDownloadOption(), 1);
        EXPECT_EQ(request->GetInstallOption(), 1);
    }
}

TEST_F(SettingsTest, ReadersWithoutSPsGiveTheirDefaults) {
    QW_SkelmSubsystem bare;
    bare.RemoveAllSPs();
    TraceCapture trace;
    EXPECT_EQ(bare.GetHighWatermark(), 0u);
    // A subsystem without SPs reads high watermark 0, write-cache state 8 and page size 2. Only
    // the page-size reader leaves a trace.
    EXPECT_EQ(bare.GetWriteCacheState(), 8);
    EXPECT_EQ(bare.GetPageSize(), 2);
    EXPECT_TRUE(trace.Contains("QW_SPSubsystem::GetPageSize()"));
}

}  // namespace

namespace {

// ---- Bind recommendation ---------------------------------------------------

class BindRecommendationTest : public SubsystemTest {
protected:
    BindRecommendationTest() {
        pellin_.AddHostConnection(Connection("sp0", 1));
        pellin_.AddHostConnection(Connection("sp1", 2));
        QW_20PellinCabinet* cabinet = pellin_.GetCabinet();
        // Every cabinet disk is replaced by the helper's disk at the same location, so
        // recommendations start from uniform disks.
        for (unsigned int i = 0; i < cabinet->GetNumberDisks(); ++i) {
            QW_DiskDevice* disk = cabinet->GetDisk(i);
            *disk = testsupport::Disk(disk->GetPrefix(), disk->GetSuffix());
        }
    }
    QW_20PellinSubsystem pellin_;
};

TEST_F(BindRecommendationTest, HotSparesAvoidVaultAndDatabasePositions) {
    int warnings = -1, lun = -1, owner = -1;
    std::vector<QW_DiskDevice*> disks;
    // The single hot-spare disk comes neither from suffix 4 nor from prefix 1 suffix 7. It gets
    // LUN 31 and SP 1.
    ASSERT_EQ(pellin_.GetHotSpareBindRecommendation(warnings, disks, lun, owner).IsOK(), 1);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_NE(disks[0]->GetSuffix(), 4);
    EXPECT_FALSE(disks[0]->GetPrefix() == 1 && disks[0]->GetSuffix() == 7);
    EXPECT_EQ(lun, 31);
    EXPECT_EQ(owner, 1);

    // Bound disks are no candidates: with every allowed one bound, none is left.
    QW_20PellinCabinet* cabinet = pellin_.GetCabinet();
    for (unsigned int i = 0; i < cabinet->GetNumberDisks(); ++i) {
        QW_DiskDevice* disk = cabinet->GetDisk(i);
        // Every disk outside those positions is bound into LUN 1, so no hot-spare candidate is
        // left.
        if (disk->GetSuffix() != 4 && !(disk->GetPrefix() == 1 && disk->GetSuffix() == 7))
            *disk = testsupport::Disk(disk->GetPrefix(), disk->GetSuffix(), QW_DiskState::kEnabled, {1});
    }
    EXPECT_STREQ(pellin_.GetHotSpareBindRecommendation(warnings, disks, lun, owner).GetDescription(),
                 "No disks available for binding or only vault and/or database disks available");
    // Six disks are left (the vault and database positions): enough for
    // RAID 1/0 until one more is bound.
    int element, read, write, assign;
    unsigned char rebuild, verify;
    EXPECT_EQ(pellin_
                  .GetRAID10BindRecommendation(warnings, disks, lun, rebuild, verify, element, read, write, assign,
                                               owner)
                  .IsOK(),
              1);
    *cabinet->GetDisk(0) = testsupport::Disk(1, 4, QW_DiskState::kEnabled, {2});
    EXPECT_STREQ(pellin_
                     .GetRAID10BindRecommendation(warnings, disks, lun, rebuild, verify, element, read, write, assign,
                                                  owner)
                     .GetDescription(),
                 "Not enough disks for binding");
    EXPECT_TRUE(disks.empty());
}

TEST_F(BindRecommendationTest, RaidFivePicksFiveDisksWithItsFixedValues) {
    int warnings = -1, lun = -1, element = 0, read = 0, write = 0, assign = -1, owner = 0;
    unsigned char rebuild = 0, verify = 0;
    std::vector<QW_DiskDevice*> disks;
    ASSERT_EQ(
        pellin_.GetRAID5BindRecommendation(warnings, disks, lun, rebuild, verify, element, read, write, assign, owner)
            .IsOK(),
        1);
    // RAID 5 takes five disks. It gets LUN 0, rebuild 4, element size 128, auto-assign 0 and SP 1.
    EXPECT_EQ(disks.size(), 5u);
    EXPECT_EQ(lun, 0);
    EXPECT_EQ(rebuild, 4);
    EXPECT_EQ(element, 128);
    EXPECT_EQ(assign, 0);
    EXPECT_EQ(owner, 1);
}

TEST_F(BindRecommendationTest, FreeNumbersAndTheLessLoadedSP) {
    pellin_.AddLUN(Lun(0, 1));
    pellin_.AddLUN(Lun(1, 1));
    // With LUNs 0 and 1 taken, argument 0 gives the lowest free number, 2, while argument 1 gives
    // 31.
    EXPECT_EQ(pellin_._findFreeLUNNumber(0), 2);
    EXPECT_EQ(pellin_._findFreeLUNNumber(1), 31);
    // Two LUNs owned by SP A, none by SP B: SP B is recommended; a tie gives SP A.
    EXPECT_EQ(pellin_._getAvailableSP(), 2);
    pellin_.AddLUN(Lun(2, 2));
    pellin_.AddLUN(Lun(3, 2));
    // Two LUNs each is a tie, which gives SP 1.
    EXPECT_EQ(pellin_._getAvailableSP(), 1);
    for (int n = 4; n < 32; ++n) pellin_.AddLUN(Lun(n, 1));
    EXPECT_EQ(pellin_._findFreeLUNNumber(0), 33);
}

}  // namespace

namespace {

class TestPage : public QW_ModePage {
public:
    explicit TestPage(uint32_t size) : QW_ModePage(size) {}
    // The page length is the buffer length less 10, and the allocation length is the whole buffer,
    // as a subclass must supply both.
    int GetPageLength() const override { return static_cast<int>(GetBufferLength()) - 10; }
    int GetAllocationLength() const override { return static_cast<int>(GetBufferLength()); }
    void Dump() const override {}
};

TEST_F(SubsystemTest, ModeSenseCopiesTheReturnedPageAtMostItsBufferLength) {
    TestPage sent(16);
    // The sent page holds 16 distinct bytes 0xa0 to 0xaf, so the copy shows exactly how many bytes
    // arrived.
    for (uint32_t i = 0; i < 16; ++i) sent.GetData()[i] = static_cast<uint8_t>(0xa0 + i);
    auto* returned = new QW_ModePageRequest(QW_ModePageRequest("h", "d", sent, 0, 0, 0, 1));
    // The reply's null entry, the cabinet state and the mode-page request are each handled, and
    // the null entry leaves a "Null Data" trace.
    factory_.replies.push_back({nullptr, new QW_CabinetState(7), returned});

    TestPage page(8);
    TraceCapture trace;
    const QW_ERROR result = skelm_.ExecuteModeSense(&page, 2, 0, 0);
    EXPECT_EQ(result.IsOK(), 1);
    EXPECT_EQ(factory_.devices, std::vector<std::string>{"spb"});
    // The 8-byte page receives bytes 0xa0 to 0xa7, and the rest of the 16 are not copied.
    EXPECT_EQ(page.GetData()[7], 0xa7);
    EXPECT_TRUE(trace.Contains("QW_Subsystem::_executeModeSense Null Data"));
    EXPECT_TRUE(trace.Contains("QW_Subsystem::_executeModeSense 18"));

    // No connection to SP 3: nothing is sent.
    EXPECT_STREQ(skelm_.ExecuteModeSense(&page, 3, 0, 0).GetDescription(),
                 "No connection exists to the desired SP");
    EXPECT_EQ(factory_.sent.size(), 1u);
}

TEST_F(SubsystemTest, ReportsGoToTheCallersListOrToANewFile) {
    std::vector<std::string> lines{"before"};
    // The report is appended after the caller's "before" line, with the subsystem name two lines
    // in and a row of 80 dashes last.
    skelm_.OutputReport(&lines, 0);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Subsystem Name: agenthost - spa");
    EXPECT_EQ(lines.back(), std::string(80, '-'));

    const std::string file = ::testing::TempDir() + "subsystem_report.txt";
    // The file is removed first so the report can create it. The second call on the same name must
    // then fail.
    std::remove(file.c_str());
    EXPECT_EQ(skelm_.FaultAnalysisReport(file, 0).IsOK(), 1);
    std::ifstream in(file);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(second, "Subsystem Name: agenthost - spa");
    EXPECT_STREQ(skelm_.FaultAnalysisReport(file, 0).GetDescription(), "File already exists");
    std::remove(file.c_str());
}

// The report goes to a new file only: whatever already stands under the name
// is "File already exists", and is neither written nor followed.
TEST_F(SubsystemTest, AFaultReportNeverWritesAnExistingNameOfAnyKind) {
    testsupport::TempDir dir;
    const std::string target = dir.File("target");
    // The target holds the four bytes "keep", so any write through a link would show in its size.
    std::ofstream(target) << "keep";
    ASSERT_EQ(::symlink(target.c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    // A regular file, a symlink, a dangling symlink, a directory and a fifo are each refused by
    // name.
    for (const char* name : {"target", "link", "dangling", "dir", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(skelm_.FaultAnalysisReport(dir.File(name), 0).GetDescription(), "File already exists");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(target).size(), 4u);
    // A negative mode means the dangling link's target still does not exist after the refusal.
    EXPECT_LT(testsupport::FileMode(dir.File("nowhere")), 0) << "nothing is created through a dangling link";
}

}  // namespace

namespace {

TEST_F(SubsystemTest, LongHostileListsMergeWithoutQuadraticWork) {
    // An agent that names 200000 LUNs and sends 20000 of them: the merge
    // must stay near linear (a quadratic one takes minutes).
    QW_ComponentList numbers(QW_ComponentList::kLunNumbers);
    std::vector<int> all;
    for (int n = 0; n < 200000; ++n) all.push_back(n);
    numbers._setComponentNumbers(all);
    QW_ObjectList reply{new QW_ComponentList(numbers)};
    // The 20000 LUNs are numbered 0, 10, 20 up to 199990, with one partition each, so 180000
    // listed numbers have no source.
    for (int n = 0; n < 20000; ++n) reply.push_back(new QW_LUN(Lun(n * 10, 1, {4})));
    const auto start = std::chrono::steady_clock::now();
    TraceCapture trace;
    skelm_._mergeObjects(reply);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    // A quadratic merge takes minutes; a near-linear one well under a second
    // unloaded. The bound leaves room for sanitizer builds on a busy machine.
    EXPECT_LT(seconds, 60);
    EXPECT_EQ(skelm_.GetNumberOfLUNs(), 20000u);
    // Listed numbers without a source leave the list, so it keeps only the 20000 received.
    EXPECT_EQ(skelm_.GetLUNComponentList().GetNumberComponents(), 20000);
    // The last LUN is 199990, so the LUNs stay in the order received.
    EXPECT_EQ(skelm_.GetLUN(19999)->GetLUNNumber(), 199990);

    // The next reply names none of them: all go.
    QW_ObjectList empty{new QW_ComponentList(QW_ComponentList::kLunNumbers)};
    // A list naming nothing removes all 20000 at once.
    skelm_._mergeObjects(empty);
    EXPECT_EQ(skelm_.GetNumberOfLUNs(), 0u);
}

}  // namespace

namespace {

TEST_F(SubsystemTest, PellinKindsTakeWholeSubsystemsAndTheirCard) {
    QW_7PellinSubsystem seven(Connection("sp0", 1));
    RecordingObserver observer;
    seven.RegisterObserver(&observer);
    // The card as the SP holds it: consumed, nobody told.
    QW_ObjectList same{new QW_PCMCIA(*seven.GetCabinet()->GetPellinSP(0)->GetPCMCIA())};
    seven._mergeObjects(same);
    EXPECT_TRUE(same.empty());
    EXPECT_EQ(observer.Count(), 0);
    seven.DeregisterObserver(&observer);

    QW_20PellinSubsystem twenty(Connection("sp0", 1));
    auto* whole = new QW_20PellinSubsystem(twenty);
    whole->AddLUN(Lun(6, 1));
    QW_ObjectList reply{whole};
    // A whole subsystem of the same Pellin kind is consumed: its LUN is taken, and the two SPs and
    // series string stay those of model 5.
    twenty._mergeObjects(reply);
    EXPECT_TRUE(reply.empty());
    EXPECT_NE(twenty.GetLUNByNumber(6), nullptr);
    EXPECT_EQ(twenty.GetNumberOfSPs(), 2u);
    EXPECT_STREQ(twenty.GetSeriesNumberString(), QW_RAIDXX_GLOBALS::GetSeriesNumberString(5));
}

}  // namespace
namespace {

// ---- Bind operations ---------------------------------------------------------

struct BindCase {
    const char* name;
    // Each case binds through one of the bind methods and lists what the sent LUN must carry.
    std::function<QW_ERROR(QW_SPSubsystem&, const std::vector<QW_DiskDevice*>&)> bind;
    size_t diskCount;
    int lunNumber, raidType, elementSize, readCache, writeCache, autoAssign, owner, partitionSize;
    int rebuildTime, verifyTime, nMinusOneGo;
};

// Gives SP 0 of the subsystem a RAID-3 partition of the given size.
void GiveRaid3Memory(QW_SPSubsystem& s, unsigned int megabytes) {
    // Replaces SP 0's first RAID-3 partition with one of the given size, in the same bank and
    // suffix, then checks the SP reports that size.
    QW_SPDevice* sp = s.GetSPAt(0);
    ASSERT_GE(sp->GetNumberOfR3Partitions(), 1u);
    sp->UpdateSPDevice(QW_R3Partition(0, megabytes, sp->GetR3Partitition(0)->GetBank(), sp->GetSuffix()));
    ASSERT_EQ(sp->GetR3PartitionSizeInMB(0), megabytes);
}

TEST_F(SubsystemTest, EachBindSendsTheLunItDescribesToTheOwner) {
    // The first disk may be a hot spare (it is not a vault or database disk).
    std::vector<QW_DiskDevice*> disks{skelm_.GetDPE()->GetDisk(9)};
    for (unsigned int i = 5; i < 9; ++i) disks.push_back(skelm_.GetDPE()->GetDisk(i));
    ASSERT_EQ(disks[0]->IsVaultOrDatabaseDisk(), 0);
    // 12 MB of RAID-3 memory lets the raid3 case pass its memory check.
    GiveRaid3Memory(skelm_, 12);
    using D = const std::vector<QW_DiskDevice*>&;
    const BindCase cases[] = {
        {"disk", [](QW_SPSubsystem& s, D d) { return s.BindDiskLUN(d[0], 3, 1, 0, 1, 2, 5000, 16); }, 1,
         3, 2, 16, 1, 0, 1, 2, 5000, 0, 0, 0},
        {"hot spare", [](QW_SPSubsystem& s, D d) { return s.BindHotSpareLUN(d[0], 31, 1); }, 1,
         31, 6, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {"raid0", [](QW_SPSubsystem& s, D d) { return s.BindRAID0LUN(d, 4, 64, 0, 1, 0, 2, 7000); }, 5,
         4, 4, 64, 0, 1, 0, 2, 7000, 0, 0, 0},
        {"raid1",
         [](QW_SPSubsystem& s, D d) { return s.BindRAID1LUN(d[0], d[1], 5, 6, 7, 1, 1, 0, 1, 8000, 32); }, 2,
         5, 3, 32, 1, 1, 0, 1, 8000, 6, 7, 0},
        {"raid3", [](QW_SPSubsystem& s, D d) { return s.BindRAID3LUN(d, 6, 8, 9, 0, 0, 1, 2, 1, 9000); }, 5,
         6, 5, 1, 0, 0, 1, 2, 9000, 8, 9, 1},
        {"raid5", [](QW_SPSubsystem& s, D d) { return s.BindRAID5LUN(d, 7, 2, 3, 128, 1, 0, 0, 1, 1000); }, 5,
         7, 1, 128, 1, 0, 0, 1, 1000, 2, 3, 0},
        {"raid1/0", [](QW_SPSubsystem& s, D d) { return s.BindRAID10LUN(d, 8, 4, 5, 256, 0, 1, 1, 2, 2000); }, 5,
         8, 7, 256, 0, 1, 1, 2, 2000, 4, 5, 0},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.name);
        factory_.sent.clear();
        factory_.devices.clear();
        // Each case uses the first diskCount disks, one for disk and hot-spare binds, two for RAID
        // 1 and five otherwise.
        const std::vector<QW_DiskDevice*> used(disks.begin(), disks.begin() + static_cast<long>(c.diskCount));
        const QW_ERROR result = c.bind(skelm_, used);
        ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
        // One request, to the connection of the SP that is to own the LUN.
        ASSERT_EQ(factory_.sent.size(), 1u);
        // Owner 1 maps to spa and owner 2 to spb.
        EXPECT_EQ(factory_.devices, std::vector<std::string>{c.owner == 1 ? "spa" : "spb"});
        const auto* request = factory_.SentAs<QW_BindUnbindRequest>(0);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->IsBind(), 1);
        const QW_LUN& lun = *request->GetLUN();
        EXPECT_EQ(lun.GetLUNNumber(), c.lunNumber);
        EXPECT_EQ(lun.GetRAIDType(), c.raidType);
        EXPECT_EQ(lun.GetElementSize(), c.elementSize);
        EXPECT_EQ(lun.IsReadCacheEnabled(), c.readCache);
        EXPECT_EQ(lun.IsWriteCacheEnabled(), c.writeCache);
        EXPECT_EQ(lun.IsAutoAssignEnabled(), c.autoAssign);
        EXPECT_EQ(lun.GetCurrentOwner(), c.owner);
        EXPECT_EQ(lun.GetDefaultOwner(), c.owner);
        EXPECT_EQ(lun.GetRebuildTime(), c.rebuildTime);
        EXPECT_EQ(lun.GetVerifyTime(), c.verifyTime);
        EXPECT_EQ(lun.IsNMinusOneGoEnabled(), c.nMinusOneGo);
        EXPECT_EQ(lun.IsAutoTrespassEnabled(), 0);
        EXPECT_EQ(lun.GetPrefetchType(), 0);
        // A Skelm subsystem asks for no RAID-3 memory of its own.
        EXPECT_EQ(lun.GetRAID3MemorySize(), 0);
        // One partition per disk, in the order given, from block 0.
        ASSERT_EQ(lun.GetNumberOfPartitions(), static_cast<int>(c.diskCount));
        for (int i = 0; i < lun.GetNumberOfPartitions(); ++i) {
            const QW_DiskPartition& p = lun.GetPartition(i);
            EXPECT_EQ(p.GetPrefix(), used[static_cast<size_t>(i)]->GetPrefix());
            EXPECT_EQ(p.GetSuffix(), used[static_cast<size_t>(i)]->GetSuffix());
            EXPECT_EQ(p.GetStart(), 0u);
            EXPECT_EQ(p.GetSize(), static_cast<unsigned int>(c.partitionSize));
            EXPECT_EQ(p.GetLUNNumber(), c.lunNumber);
            EXPECT_EQ(p.GetServingLUNNumber(), c.lunNumber);
            EXPECT_EQ(p.GetReplacedPrefix(), p.GetPrefix());
            EXPECT_EQ(p.GetReplacedSuffix(), p.GetSuffix());
        }
    }
    // Binding changes nothing in the model until the next poll.
    EXPECT_EQ(skelm_.GetNumberOfLUNs(), 0u);
}

TEST_F(SubsystemTest, BindRefusalsSendNothing) {
    QW_DiskDevice* vault = skelm_.GetDPE()->GetDisk(0);
    ASSERT_EQ(vault->IsVaultOrDatabaseDisk(), 1);
    std::vector<QW_DiskDevice*> five;
    for (unsigned int i = 5; i < 10; ++i) five.push_back(skelm_.GetDPE()->GetDisk(i));

    QW_20PellinSubsystem pellin;
    pellin.AddHostConnection(Connection("sp0", 1));
    GiveRaid3Memory(pellin, 64);
    pellin.GetSPAt(1)->UpdateSPDevice(testsupport::SPState(6, 2, 6350));

    struct Refusal {
        const char* name;
        std::function<QW_ERROR()> bind;
        const char* description;
        const char* origin;
    };
    const Refusal cases[] = {
        {"hot spare on a vault disk", [&] { return skelm_.BindHotSpareLUN(vault, 31, 1); },
         "This disk is either a vault or a database drive.", "QW_SPSubsystem::BindHotSpareLUN"},
        // SP 0's RAID-3 partition is empty.
        {"raid3 without memory", [&] { return skelm_.BindRAID3LUN(five, 6, 4, 4, 0, 0, 0, 1, 0, 9000); },
         "Insufficient RAID3 Memory allocated", "QW_SPSubsystem::BindRAID3LUN()"},
        // Either SP of a model without RAID 3 refuses, memory or not.
        {"raid3 on a model without it", [&] { return pellin.BindRAID3LUN(five, 6, 4, 4, 0, 0, 0, 1, 0, 9000); },
         "RAID 3 LUNs are not supported for this SP Model", "QW_SPSubsystem::BindRAID3LUN()"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const QW_ERROR result = c.bind();
        EXPECT_EQ(result.IsOK(), 0);
        EXPECT_STREQ(result.GetDescription(), c.description);
        EXPECT_STREQ(result.GetErrorOrigination(), c.origin);
        // Every refusal leaves debug value 1 at 0.
        EXPECT_EQ(result.GetDebugValue1(), 0u);
    }
    EXPECT_TRUE(factory_.sent.empty());

    // One megabyte left after the RAID-3 LUNs already bound is not enough;
    // two are.
    GiveRaid3Memory(skelm_, 9);
    QW_LUN raid3(QW_LUNPerformance(), testsupport::LUNCache(0),
                 QW_LUNState(0, 5, 1, 8, 1, 1, 4, 0, 0, 0, 4, 0, 0, 0), testsupport::LUNMedia(0, 7, {4, 5}));
    skelm_.AddLUN(raid3);
    EXPECT_STREQ(skelm_.BindRAID3LUN(five, 6, 4, 4, 0, 0, 0, 1, 0, 9000).GetDescription(),
                 "Insufficient RAID3 Memory allocated");
    GiveRaid3Memory(skelm_, 10);
    EXPECT_EQ(skelm_.BindRAID3LUN(five, 6, 4, 4, 0, 0, 0, 1, 0, 9000).IsOK(), 1);

    // With RAID 3 supported, a Pellin LUN asks for 2 MB of RAID-3 memory.
    pellin.GetSPAt(1)->UpdateSPDevice(testsupport::SPState(6, 2, 7620));
    factory_.sent.clear();
    EXPECT_EQ(pellin.BindRAID3LUN(five, 6, 4, 4, 0, 0, 0, 1, 0, 9000).IsOK(), 1);
    ASSERT_EQ(factory_.sent.size(), 1u);
    // The accepted Pellin RAID-3 LUN asks for 2 MB of RAID-3 memory, where the Skelm subsystem
    // asked for 0.
    EXPECT_EQ(factory_.SentAs<QW_BindUnbindRequest>(0)->GetLUN()->GetRAID3MemorySize(), 2);
}

TEST_F(SubsystemTest, BindWithANullDiskOrAnUnreachableOwnerStillSends) {
    QW_DiskDevice* disk = skelm_.GetDPE()->GetDisk(5);
    TraceCapture trace;
    // The LUN goes out without partitions, the ones before the gap included.
    EXPECT_EQ(skelm_.BindRAID5LUN({disk, nullptr, disk}, 2, 4, 4, 128, 1, 1, 0, 1, 9000).IsOK(), 1);
    EXPECT_TRUE(trace.Contains("QW_SPSubsystem::_buildUserLUN() NULL Ptr!"));
    ASSERT_EQ(factory_.sent.size(), 1u);
    EXPECT_EQ(factory_.SentAs<QW_BindUnbindRequest>(0)->GetLUN()->GetNumberOfPartitions(), 0);

    // No connection reaches SP 3: the connections are tried in turn.
    factory_.devices.clear();
    // spa fails and spb then succeeds, so the bind succeeds after trying both.
    factory_.results = {Failure("busy")};
    EXPECT_EQ(skelm_.BindDiskLUN(disk, 2, 1, 1, 0, 3, 9000, 128).IsOK(), 1);
    EXPECT_EQ(factory_.devices, (std::vector<std::string>{"spa", "spb"}));
}

}  // namespace

namespace {

// ---- Merge of polled SP and LUN parts ------------------------------------------

// A polled part for the SP (or LUN) of a number, stamped with the given time.
using PartMaker = std::function<QW_Object*(int number)>;

// Each row gets its own time, so a stamp on the subsystem or cabinet shows which part's merge set
// it.
platform::Time Stamp(int row) { return platform::Time::FromUnix(1000000000 + row); }

TEST_F(SubsystemTest, SPPartsGoToTheirSPOrStayWithATrace) {
    QW_SPDevice* spa = skelm_.GetSPAt(0);
    ASSERT_EQ(spa->GetSuffix(), 1);
    QW_Cabinet* cabinet = spa->GetParent();
    ASSERT_NE(cabinet, nullptr);
    const int wcBank = spa->GetWriteCache(0)->GetBank();
    const int rcBank = spa->GetReadCache(0)->GetBank();
    const int r3Bank = spa->GetR3Partitition(0)->GetBank();
    const int bankType = spa->GetMemoryBank(0)->GetBankType();
    const int extBank = spa->GetExtendedPartitition(0)->GetBank();
    // The expected hard-error count comes from the same helper the part is built with.
    const unsigned int hardErrors = testsupport::SPPerformance(7, 1, 5).GetCounter(QW_SPPerformance::kHardErrors);

    struct Case {
        const char* name;
        PartMaker part;
        std::function<bool()> arrived;
        const char* missing;
    };
    const Case cases[] = {
        {"performance", [](int s) { return new QW_SPPerformance(testsupport::SPPerformance(7, s, 5)); },
         [&] { return spa->GetHardErrors() == hardErrors; },
         "QW_SPSubsystem::_mergeObjects() - SP Perf for missing SP 9"},
        {"state", [](int s) { return new QW_SPState(testsupport::SPState(7, s, 7620)); },
         [&] { return spa->GetModelNumber() == 7620; },
         "QW_SPSubsystem::_mergeObjects() - SP State for missing SP 9"},
        // An empty log changes nothing; the subsystem and cabinet still take its stamp.
        {"event log", [](int s) { return new QW_EventLog({}, s); }, [] { return true; },
         "QW_SPSubsystem::_mergeObjects() - eventlog for missing SP 9"},
        {"write cache", [&](int s) { return new QW_WriteCache(0, 64, wcBank, s, 8, 1, 91, 71, 0); },
         [&] { return spa->GetHighWatermark(0) == 91u && spa->GetLowWatermark(0) == 71u; },
         "QW_SPSubsystem::_mergeObjects() - write cache for missing SP 9"},
        {"read cache", [&](int s) { return new QW_ReadCache(64, 44, rcBank, s, 8, 55, 3); },
         [&] { return spa->GetReadCacheSizeInMB(0) == 44u; },
         "QW_SPSubsystem::_mergeObjects() - read cache for missing SP 9"},
        {"raid3", [&](int s) { return new QW_R3Partition(104, 12, r3Bank, s); },
         [&] { return spa->GetR3PartitionSizeInMB(0) == 12u; },
         "QW_SPSubsystem::_mergeObjects() - RAID3 for missing SP 9"},
        {"memory bank", [&](int s) { return new QW_MemoryBank(bankType, 256, 12, 0, s); },
         [&] { return spa->GetMemoryBank(0)->GetTotalSize() == 256; },
         "QW_SPSubsystem::_mergeObjects() - mem bank for missing SP 9"},
        {"memory partition",
         [&](int s) { return new QW_MemoryPartition(0, 20, QW_MemoryPartition::kExtended, "Extended", extBank, s); },
         [&] { return spa->GetExtendedSizeInMB(0) == 20u; },
         "QW_SPSubsystem::_mergeObjects() - mem part for missing SP 9"},
    };
    RecordingObserver subsystemSeen, cabinetSeen;
    skelm_.RegisterObserver(&subsystemSeen);
    cabinet->RegisterObserver(&cabinetSeen);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++row;
        subsystemSeen.Reset();
        cabinetSeen.Reset();
        QW_Object* part = c.part(1);
        // The merge must copy this stamp to both the subsystem and SP A's cabinet.
        part->SetTimeStamp(Stamp(row));
        QW_ObjectList reply{part};
        skelm_._mergeObjects(reply);
        EXPECT_TRUE(reply.empty());
        EXPECT_TRUE(c.arrived());
        EXPECT_EQ(skelm_.GetTimeStamp(), Stamp(row));
        EXPECT_EQ(cabinet->GetTimeStamp(), Stamp(row));
        EXPECT_GE(subsystemSeen.Count(), 1);
        EXPECT_GE(cabinetSeen.Count(), 1);

        // For an SP the subsystem lacks, the part stays in the reply.
        TraceCapture trace;
        // A part for SP 9 stays in the reply with a trace, and the subsystem keeps the earlier
        // stamp. The test then deletes the part, since the merge did not take it.
        QW_Object* stray = c.part(9);
        stray->SetTimeStamp(Stamp(100 + row));
        QW_ObjectList unmatched{stray};
        skelm_._mergeObjects(unmatched);
        ASSERT_EQ(unmatched.size(), 1u);
        EXPECT_EQ(unmatched[0], stray);
        EXPECT_TRUE(trace.Contains(c.missing));
        EXPECT_EQ(skelm_.GetTimeStamp(), Stamp(row));
        delete stray;
    }
    skelm_.DeregisterObserver(&subsystemSeen);
    cabinet->DeregisterObserver(&cabinetSeen);
}

TEST_F(SubsystemTest, SPPartOfAnSPWithoutCabinetAndNullEntries) {
    QW_SPDevice* spb = skelm_.GetSPAt(1);
    QW_Cabinet* cabinet = spb->GetParent();
    // SP B is detached from its cabinet for the merge and reattached after, so the rest of the
    // test sees the usual model.
    spb->SetParent(nullptr);
    TraceCapture trace;
    QW_Object* part = new QW_SPState(testsupport::SPState(7, 2, 7620));
    part->SetTimeStamp(Stamp(7));
    QW_ObjectList reply{nullptr, part};
    // The null entry is traced by both the LUN extraction and the merge. Whatever is left in the
    // reply is deleted after.
    skelm_._mergeObjects(reply);
    spb->SetParent(cabinet);
    // The part still reaches the SP and the subsystem, and is consumed.
    EXPECT_EQ(spb->GetModelNumber(), 7620);
    EXPECT_EQ(skelm_.GetTimeStamp(), Stamp(7));
    EXPECT_TRUE(trace.Contains("QW_SPSubsystem::_mergeObjects() - No parent for SP 2"));
    EXPECT_TRUE(trace.Contains("QW_SPSubsystem::_mergeObjects() - NULL object 0"));
    EXPECT_TRUE(trace.Contains("QW_SPSubsystem::_extractLUNChanges() - NULL pointer 0"));
    for (QW_Object* o : reply) EXPECT_NE(o, part);
    for (QW_Object* o : reply) delete o;

    // An empty reply reaches nothing, the base merge included.
    trace.Clear();
    const platform::Time before = skelm_.GetTimeStamp();
    QW_ObjectList empty;
    // An empty reply makes no trace and leaves the stamp unchanged.
    skelm_._mergeObjects(empty);
    EXPECT_EQ(trace.Count(), 0u);
    EXPECT_EQ(skelm_.GetTimeStamp(), before);
}

TEST_F(SubsystemTest, LUNPartsGoToTheirLUNOrStayWithATrace) {
    skelm_.AddLUN(Lun(3, 1));
    QW_LUN* lun = skelm_.GetLUNByNumber(3);
    struct Case {
        const char* name;
        PartMaker part;
        std::function<bool()> arrived;
        const char* missing;
    };
    const Case cases[] = {
        {"state", [](int n) { return new QW_LUNState(testsupport::LUNState(n, QW_LUNState::kRaid5, 2)); },
         [&] { return lun->GetCurrentOwner() == 2; },
         "QW_SPSubsystem::_mergeObjects() - LUNState for missing LUN 9"},
        {"performance", [](int n) { return new QW_LUNPerformance(n, 40, 70); },
         [&] { return lun->GetRebuildPercentage() == 40u && lun->GetBindPercentage() == 70u; },
         "QW_SPSubsystem::_mergeObjects() -LUN Perf for missing LUN 9"},
        {"cache", [](int n) { return new QW_LUNCache(n, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
         [&] { return lun->IsReadCacheEnabled() == 0 && lun->IsWriteCacheEnabled() == 1; },
         "QW_SPSubsystem::_mergeObjects()-LUN cache for missing LUN 9"},
        // Unchanged: the subsystem still takes the part's stamp.
        {"same cache again", [](int n) { return new QW_LUNCache(n, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
         [] { return true; }, "QW_SPSubsystem::_mergeObjects()-LUN cache for missing LUN 9"},
        {"media", [](int n) { return new QW_LUNMedia(testsupport::LUNMedia(n, 7, {4, 5})); },
         [&] { return lun->GetNumberOfPartitions() == 2; },
         "QW_SPSubsystem::_mergeObjects()-LUN media for missing LUN 9"},
    };
    RecordingObserver subsystemSeen;
    skelm_.RegisterObserver(&subsystemSeen);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++row;
        subsystemSeen.Reset();
        QW_Object* part = c.part(3);
        part->SetTimeStamp(Stamp(row));
        QW_ObjectList reply{part};
        skelm_._mergeObjects(reply);
        EXPECT_TRUE(reply.empty());
        EXPECT_TRUE(c.arrived());
        EXPECT_EQ(skelm_.GetTimeStamp(), Stamp(row));
        EXPECT_GE(subsystemSeen.Count(), 1);

        TraceCapture trace;
        // The stray LUN 9 parts carry no stamp of their own, so only the trace and the part
        // remaining in the reply are checked.
        QW_Object* stray = c.part(9);
        QW_ObjectList unmatched{stray};
        skelm_._mergeObjects(unmatched);
        ASSERT_EQ(unmatched.size(), 1u);
        EXPECT_EQ(unmatched[0], stray);
        EXPECT_TRUE(trace.Contains(c.missing));
        delete stray;
    }
    // No part ever added or removed a LUN.
    EXPECT_EQ(skelm_.GetNumberOfLUNs(), 1u);
    skelm_.DeregisterObserver(&subsystemSeen);
}

TEST_F(SubsystemTest, LUNListChangesWithMissingSourcesAndUnlistedLUNs) {
    skelm_.AddLUN(Lun(1, 1));
    skelm_.AddLUN(Lun(3, 2));
    const QW_LUN* kept = skelm_.GetLUNByNumber(1);
    CountingLunObserver bound, removed;
    skelm_.RegisterLunBoundObserver(&bound);
    skelm_.RegisterLunRemovalObserver(&removed);

    // Polled LUNs without a component list leave the reply and change nothing.
    QW_ObjectList plain{new QW_LUN(Lun(5, 1)), new QW_LUN(Lun(1, 1, {6}))};
    skelm_._mergeObjects(plain);
    EXPECT_TRUE(plain.empty());
    EXPECT_EQ(skelm_.GetNumberOfLUNs(), 2u);
    EXPECT_EQ(skelm_.GetLUNByNumber(1)->GetNumberOfPartitions(), 2);
    EXPECT_TRUE(bound.numbers.empty());
    EXPECT_TRUE(removed.numbers.empty());

    // The list names 1, 2 and 4; the reply carries 1 (same binding) and 2.
    QW_ComponentList numbers(QW_ComponentList::kLunNumbers);
    for (int n : {1, 2, 4}) numbers.AddComponentNumber(n);
    // The list names 1, 2 and 4 while two LUNs follow, so the lengths differ and 4 finds no
    // source.
    QW_ObjectList reply{nullptr, new QW_ComponentList(numbers), new QW_LUN(Lun(1, 1)), new QW_LUN(Lun(2, 2))};
    TraceCapture trace;
    skelm_._mergeObjects(reply);
    // Only null entries may remain in the reply after the merge.
    for (QW_Object* o : reply) EXPECT_EQ(o, nullptr);
    for (const char* line : {"QW_SPSubsystem::_extractLUNChanges() - NULL pointer 0",
                             "QW_SPSubsystem::_handleLUNChanges() - list lengths differ 3 2",
                             "QW_SPSubsystem::_handleLUNChanges() - copy source not found",
                             "QW_SPSubsystem::_mergeObjects() - NULL object 0"})
        EXPECT_TRUE(trace.Contains(line)) << line;
    // 4 had no source and left the list; 3 was no longer listed; 1 stayed as it was.
    EXPECT_EQ(bound.numbers, std::vector<int>{2});
    EXPECT_EQ(removed.numbers, std::vector<int>{3});
    ASSERT_EQ(skelm_.GetNumberOfLUNs(), 2u);
    // LUN 1's binding is unchanged, so the same object stays in place rather than being replaced.
    EXPECT_EQ(skelm_.GetLUNByNumber(1), kept);
    EXPECT_NE(skelm_.GetLUNByNumber(2), nullptr);
    EXPECT_EQ(skelm_.GetLUNByNumber(3), nullptr);
    const QW_ComponentList& listed = skelm_.GetLUNComponentList();
    EXPECT_EQ(listed.GetNumberComponents(), 2);
    EXPECT_EQ(listed.ContainsComponentNumber(4), 0);
    EXPECT_EQ(listed.ContainsComponentNumber(3), 0);
    skelm_.DeregisterLunBoundObserver(&bound);
    skelm_.DeregisterLunRemovalObserver(&removed);
}

}  // namespace
