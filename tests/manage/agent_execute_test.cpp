// The agent side of the requests: each request's Execute run against a
// simulated DPE SP that this process manages by name (no client, no agent
// connection), as an agent runs it for a request it received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "connect/qw_page26.h"
#include "foundation/qw_app_revision.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_factory.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "manage/qw_skelm_subsystem.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_subsystem_kinds.h"
#include "model/qw_event_log.h"
#include "model/qw_sp_device.h"
#include "sim/dpe_array.h"
#include "sim/sim_sp.h"
#include "support/fixed_identity.h"
#include "support/trace_capture.h"

namespace {

using testsupport::TraceCapture;

constexpr const char* kDevice = "/dev/sg5";
constexpr const char* kLoose = "/dev/sg6";  // an SP path no subsystem manages
constexpr int64_t kNow = 913621361;

int g_sleeps = 0;
void CountSleep(int seconds) { g_sleeps += seconds; }

std::string Why(int reason) { return QW_RAIDXX_GLOBALS::WhyString(reason); }

class AgentExecuteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QW_RegisterAllClasses();
        previousSleep_ = QW_PollRequest::SetSleep(&CountSleep);
        g_sleeps = 0;
        array_.LoadSample();
        backend_.AddDevice(kDevice, array_.Sp());
        QW_ERROR managed = manager_.ManageName(kDevice, "lab array", "Pat", "Array 7", 1, 0, 0, 0);
        ASSERT_EQ(managed.IsOK(), 1) << managed.GetDescription();
        skelm_ = dynamic_cast<QW_SkelmSubsystem*>(manager_.GetSkelmSubsystem(0));
        ASSERT_NE(skelm_, nullptr);
    }
    void TearDown() override {
        QW_PollRequest::SetSleep(previousSleep_);
        QW_ModePageRequest::ForgetDirectDevices();
    }

    // A subsystem of another kind, reached through no factory, added after
    // the managed one.
    QW_Subsystem* AddPellin(const std::string& device) {
        QW_FactoryHostConnection c(nullptr, "agenthost", "127.0.0.1", device, 1, "", "", "", device);
        return manager_._add30PellinSubsystem(new QW_30PellinSubsystem(c));
    }
    // Polls the SP has answered so far (page 0x26 is read by every poll).
    int Polls() const { return array_.SensesOf(0x26); }

    testsupport::FixedIdentity identity_;
    testsupport::FixedClock clock_{kNow};
    QW_RAIDXX manager_;
    sim::DpeArray array_;
    sim::SimScsiBackend backend_;
    QW_SkelmSubsystem* skelm_ = nullptr;
    QW_PollRequest::SleepFunction previousSleep_ = nullptr;
};

TEST_F(AgentExecuteTest, AnUnknownDeviceIsRefusedByEveryRequest) {
    struct Case {
        QW_Request* request;
        const char* origin;
        const char* trace;  // empty: no trace
    };
    QW_Page26 page;
    QW_CruOnOffRequest cru("agenthost", "nosuch", 7, 4, 1);
    QW_PollRequest poll("agenthost", "nosuch", QW_SkelmSubsystem_ClassId, platform::Time(), "", "", "", 1);
    QW_ClearLogRequest clear("agenthost", "nosuch", 1);
    QW_ModePageRequest sense("agenthost", "nosuch", page, 0, 0, 0, 1);
    QW_QueryServerSubsystemsRequest query("agenthost", "nosuch", 1, 1);
    Case cases[] = {
        {&cru, "QW_Request::Execute", "QW_Request::Execute() - Null subsystem agenthost"},
        {&poll, "QW_PollReqest::Execute()", ""},
        {&clear, "QW_ClearLogRequest::Execute", "QW_ClearLogRequest::Execute() - Null subsystem agenthost"},
        {&sense, "QW_ModePageRequest::Execute", "QW_ModePageRequest::Execute() - Null subsystem nosuch"},
        {&query, "QW_QueryServerSubsystems::Execute", ""},
    };
    const int opens = backend_.Opens();
    for (const Case& c : cases) {
        TraceCapture trace;
        QW_ERROR result;
        c.request->Execute(result);
        EXPECT_EQ(result.IsOK(), 0) << c.origin;
        EXPECT_EQ(std::string(result.GetDescription()), Why(9)) << c.origin;
        EXPECT_STREQ(result.GetErrorOrigination(), c.origin);
        if (*c.trace == '\0')
            EXPECT_EQ(trace.Count(), 0u) << c.origin;
        else
            EXPECT_TRUE(trace.Contains(c.trace)) << c.origin;
        QW_ObjectList returned{nullptr};
        c.request->GetReturnedObjects(returned);
        EXPECT_TRUE(returned.empty()) << c.origin;
    }
    // Nothing was opened for a name the agent was not given.
    EXPECT_EQ(backend_.Opens(), opens);
}

TEST_F(AgentExecuteTest, BaseRequestsGoToTheManagedSubsystem) {
    // The factory answers a request for the SP it reaches and refuses the
    // other SP's (reason 26): either way the subsystem's factory answered.
    QW_ClearLogRequest other("", kDevice, 2);
    QW_ERROR result;
    other.Execute(result);
    EXPECT_STREQ(result.GetDescription(), Why(26).c_str());
    QW_CruOnOffRequest cru("", kDevice, 7, 4, 1);
    cru.Execute(result);
    EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(array_.SelectionsOf(0x24).size(), 1u);
}

TEST_F(AgentExecuteTest, PollIsDueByForceZeroIntervalOrElapsedInterval) {
    struct Case {
        const char* what;
        int force;
        int interval;
        int64_t lastPollAgo;  // of the agent's connection
        bool polls;
    } cases[] = {
        {"interval not over", 0, 60, 30, false},
        {"exactly the interval", 0, 60, 60, false},
        {"interval over", 0, 60, 61, true},
        {"forced", 1, 60, 30, true},
        {"zero interval", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        skelm_->SetPollInterval(c.interval);
        skelm_->GetHostConnectionAt(0)->SetLastPollTime(platform::Time::FromUnix(kNow - c.lastPollAgo));
        const int before = Polls();
        QW_PollRequest request("", kDevice, QW_SkelmSubsystem_ClassId, platform::Time(), "", "", "", c.force);
        QW_ERROR result;
        request.Execute(result);
        ASSERT_EQ(result.IsOK(), 1) << c.what << ": " << result.GetDescription();
        EXPECT_EQ(Polls() > before, c.polls) << c.what;
        // Whether polled or not, what changed since the time origin comes back.
        QW_ObjectList returned;
        request.GetReturnedObjects(returned);
        EXPECT_FALSE(returned.empty()) << c.what;
    }
    EXPECT_EQ(g_sleeps, 0);
}

TEST_F(AgentExecuteTest, PollNotDueNeedsAConnectionOfThatDeviceName) {
    // Managed by the SP's serial name, the array is still found by its
    // device token (the factory's name), but no connection carries it.
    ASSERT_EQ(manager_.UnManageName(kDevice).IsOK(), 1);
    ASSERT_EQ(manager_.ManageName(kDevice, "", "", "", 1, 0, 1, 0).IsOK(), 1);
    QW_Subsystem* s = manager_.GetSubsystem(0);
    ASSERT_EQ(s->GetHostConnectionAt(0)->GetDeviceName(), "A-SN0001");
    s->SetPollInterval(60);
    s->GetHostConnectionAt(0)->SetLastPollTime(platform::Time::FromUnix(kNow));

    QW_PollRequest byToken("", kDevice, QW_SkelmSubsystem_ClassId, platform::Time(), "", "", "", 0);
    QW_ERROR result;
    byToken.Execute(result);
    EXPECT_STREQ(result.GetDescription(), Why(27).c_str());
    EXPECT_STREQ(result.GetErrorOrigination(), "QW_PollRequest::Execute");

    QW_PollRequest bySerial("", "A-SN0001", QW_SkelmSubsystem_ClassId, platform::Time(), "", "", "", 0);
    bySerial.Execute(result);
    EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
}

TEST_F(AgentExecuteTest, PollWaitsASecondWhenTheRequesterPolledThisSecond) {
    QW_PollRequest request("", kDevice, QW_SkelmSubsystem_ClassId, platform::Time::FromUnix(kNow), "", "", "", 1);
    QW_ERROR result;
    request.Execute(result);
    EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(g_sleeps, 1);

    // Not polled (not due): no wait, and nothing changed after that time.
    skelm_->SetPollInterval(60);
    skelm_->GetHostConnectionAt(0)->SetLastPollTime(platform::Time::FromUnix(kNow));
    QW_PollRequest idle("", kDevice, QW_SkelmSubsystem_ClassId, platform::Time::FromUnix(kNow), "", "", "", 0);
    idle.Execute(result);
    EXPECT_EQ(result.IsOK(), 1);
    EXPECT_EQ(g_sleeps, 1);
    QW_ObjectList returned;
    idle.GetReturnedObjects(returned);
    EXPECT_TRUE(returned.empty());
}

TEST_F(AgentExecuteTest, AnOlderRequesterGetsOnlyTheClassesItKnows) {
    auto collect = [&](int classLevel) {
        QW_PollRequest request("", kDevice, QW_SkelmSubsystem_ClassId, platform::Time(), "", "", "", 0);
        request.GetRevision()->SetClassLevel(classLevel);
        QW_ERROR result;
        request.Execute(result);
        EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
        QW_ObjectList returned;
        request.GetReturnedObjects(returned);
        return returned;
    };
    skelm_->SetPollInterval(600);
    skelm_->GetHostConnectionAt(0)->SetLastPollTime(platform::Time::FromUnix(kNow));
    const QW_ObjectList all = collect(93);
    ASSERT_FALSE(all.empty());
    // The level is compared as unsigned: one with the high bit set is no
    // older requester and gets everything.
    EXPECT_EQ(collect(-1), all);
    EXPECT_EQ(collect(INT32_MIN), all);
    for (int level : {0x22, 72, 0}) {
        QW_ObjectList expected;
        for (QW_Object* o : all)
            if (QW_RAIDXX::GetHighestID(o->isA()) < level) expected.push_back(o);
        EXPECT_EQ(collect(level), expected) << level;
        if (level == 0x22) {
            // The level drops some but not all: the filter matters here.
            EXPECT_LT(expected.size(), all.size());
            EXPECT_FALSE(expected.empty());
        }
    }
}

TEST_F(AgentExecuteTest, ClearLogEmptiesTheAgentsModelOfThatLog) {
    QW_EventLog* log = skelm_->GetSPBySuffix(1)->GetEventLog();
    ASSERT_EQ(log->GetNumberOfEntries(), 2u);
    QW_EventLog* peerLog = skelm_->GetSPBySuffix(2)->GetEventLog();
    const unsigned int peerEntries = peerLog->GetNumberOfEntries();
    clock_.Set(kNow + 100);
    const size_t clears = array_.SelectionsOf(0x2E).size();

    QW_ClearLogRequest request("", kDevice, 1);
    QW_ERROR result;
    request.Execute(result);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(array_.SelectionsOf(0x2E).size(), clears + 1);  // the array cleared its log
    EXPECT_EQ(log->GetNumberOfEntries(), 0u);
    EXPECT_EQ(log->GetRecordedCount(), 0u);
    EXPECT_EQ(log->GetTimeStamp(), platform::Time::FromUnix(kNow + 100));
    EXPECT_EQ(peerLog->GetNumberOfEntries(), peerEntries);

    // A poll from before the clear (and after everything else) returns the
    // emptied log, and nothing else changed.
    skelm_->SetPollInterval(600);
    skelm_->GetHostConnectionAt(0)->SetLastPollTime(platform::Time::FromUnix(kNow + 100));
    QW_PollRequest poll("", kDevice, QW_SkelmSubsystem_ClassId, platform::Time::FromUnix(kNow + 50), "", "", "",
                        0);
    poll.Execute(result);
    ASSERT_EQ(result.IsOK(), 1);
    QW_ObjectList returned;
    poll.GetReturnedObjects(returned);
    EXPECT_EQ(returned, QW_ObjectList{log});

    // A refused clear leaves the model alone.
    clock_.Set(kNow + 200);
    QW_ClearLogRequest refused("", kDevice, 2);
    refused.Execute(result);
    EXPECT_EQ(result.IsOK(), 0);
    EXPECT_EQ(peerLog->GetNumberOfEntries(), peerEntries);
}

TEST_F(AgentExecuteTest, ClearInTheSecondOfTheRequestersLastPollIsNotReturnedEvenByADuePoll) {
    // Times travel in whole seconds: a poll returns what changed after the
    // requester's last poll, so a clear in that same second is not returned,
    // whether the poll is due (forced here) or not; one second earlier it is.
    QW_EventLog* log = skelm_->GetSPBySuffix(1)->GetEventLog();
    clock_.Set(kNow + 100);
    QW_ClearLogRequest clear("", kDevice, 1);
    QW_ERROR result;
    clear.Execute(result);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    clock_.Set(kNow + 105);
    skelm_->SetPollInterval(600);
    for (const int force : {0, 1}) {
        for (const int64_t lastPoll : {kNow + 100, kNow + 99}) {
            skelm_->GetHostConnectionAt(0)->SetLastPollTime(platform::Time::FromUnix(kNow + 104));
            const int before = Polls();
            QW_PollRequest poll("", kDevice, QW_SkelmSubsystem_ClassId, platform::Time::FromUnix(lastPoll), "", "",
                                "", force);
            poll.Execute(result);
            ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
            EXPECT_EQ(Polls() > before, force == 1);
            QW_ObjectList returned;
            poll.GetReturnedObjects(returned);
            const bool logReturned = std::find(returned.begin(), returned.end(), log) != returned.end();
            EXPECT_EQ(logReturned, lastPoll == kNow + 99) << "force " << force << ", last poll " << lastPoll;
        }
    }
}

// A factory that answers every request with OK, as an array's factory does
// for a clear it carried out.
class AcceptingFactory : public QW_Factory {
public:
    AcceptingFactory() : QW_Factory("accepting") {}
    void ProcessRequest(QW_ERROR& result, QW_Request*) override {
        ++requests;
        result = QW_ERROR();
    }
    int requests = 0;
};

TEST_F(AgentExecuteTest, ClearLogOfASubsystemWithoutSPsTracesAndSucceeds) {
    // The factory carried the clear out, but the subsystem the device names
    // is no SP subsystem: no log to empty in the model.
    AcceptingFactory factory;
    QW_FactoryHostConnection c(&factory, "agenthost", "127.0.0.1", "noreach", 1, "", "", "", "noreach");
    QW_Subsystem* other = manager_._addInaccessibleSubsystem(new QW_InaccessibleSubsys(c));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->IsSPSubsystem(), 0);
    TraceCapture trace;
    QW_ClearLogRequest request("", "noreach", 1);
    QW_ERROR result;
    request.Execute(result);
    EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(factory.requests, 1);
    EXPECT_TRUE(trace.Contains("QW_ClearLogRequest::Execute() Not SP Sub"));
    EXPECT_FALSE(trace.Contains("NULL SP"));
}

TEST_F(AgentExecuteTest, RevisionReplyForOlderManagementLibraries) {
    QW_AppRevisionObject* own = manager_.GetRevision();
    ASSERT_EQ(own->GetRaidRevision(0), 3);
    ASSERT_EQ(own->GetRaidRevision(1), 2);
    struct Case {
        int raid[3];
        int classLevel;
        bool ownRecord;
    } cases[] = {
        {{3, 0, 3}, 72, false}, {{3, 0, 0}, 60, false}, {{3, 0, 4}, 80, false},
        {{3, 0, 5}, 72, true},  {{3, 2, 0}, 93, true},  {{2, 0, 3}, 72, true},
        // The third number is compared as unsigned: a negative one is no
        // old library.
        {{3, 0, -1}, 72, true}, {{3, 0, INT32_MIN}, 72, true},
    };
    for (const Case& c : cases) {
        QW_RevisionRequest request("", "");
        for (int i = 0; i < 3; ++i) request.GetRevision()->SetRaidRevision(i, c.raid[i]);
        request.GetRevision()->SetClassLevel(c.classLevel);
        QW_ERROR result;
        request.Execute(result);
        EXPECT_EQ(result.IsOK(), 1);
        QW_ObjectList returned;
        request.GetReturnedObjects(returned);
        ASSERT_EQ(returned.size(), 1u);
        if (c.ownRecord) {
            EXPECT_EQ(returned[0], own) << c.raid[2];
            continue;
        }
        auto* reply = dynamic_cast<QW_AppRevisionObject*>(returned[0]);
        ASSERT_NE(reply, nullptr);
        EXPECT_NE(reply, own);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(reply->GetRaidRevision(i), c.raid[i]);
        for (int i = 3; i < 5; ++i) EXPECT_EQ(reply->GetRaidRevision(i), own->GetRaidRevision(i));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(reply->GetConnectRevision(i), own->GetConnectRevision(i));
            EXPECT_EQ(reply->GetUtilRevision(i), own->GetUtilRevision(i));
        }
        EXPECT_EQ(reply->GetClassLevel(), c.classLevel);
        EXPECT_EQ(own->GetClassLevel(), 93);
    }
}

TEST_F(AgentExecuteTest, SubsystemQueryFiltersClassesAndSetsTheEventLogShare) {
    QW_Subsystem* pellin = AddPellin("pellin30");
    ASSERT_NE(pellin, nullptr);
    auto query = [&](const std::string& device, int classLevel, int sendLogs) {
        QW_QueryServerSubsystemsRequest request("", device, sendLogs, 0);
        request.GetRevision()->SetClassLevel(classLevel);
        QW_ERROR result;
        request.Execute(result);
        EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
        QW_ObjectList returned;
        request.GetReturnedObjects(returned);
        return returned;
    };
    QW_SPDevice* spA = skelm_->GetSPBySuffix(1);

    // Every subsystem in the manager's order; the SPs send their whole log.
    EXPECT_EQ(query("", 93, 1), (QW_ObjectList{skelm_, pellin}));
    EXPECT_EQ(spA->GetEventLog()->GetEntriesToSend(), 2u);
    EXPECT_EQ(query(kDevice, 93, 0), (QW_ObjectList{skelm_}));
    EXPECT_EQ(spA->GetEventLog()->GetEntriesToSend(), 0u);

    // 0x40 is not below 0x40: the 30-slot goes as its unsupported companion.
    QW_Object* companion = pellin->GetUnsupportedSubsystem();
    EXPECT_EQ(query("", 0x40, 1), (QW_ObjectList{skelm_, companion}));
    EXPECT_EQ(query("", 0x41, 1), (QW_ObjectList{skelm_, pellin}));
    // A requester that does not know the companion's class gets nothing for it.
    EXPECT_EQ(query("", 0x1c, 1), (QW_ObjectList{skelm_}));
    EXPECT_EQ(query("pellin30", 0x0f, 1), QW_ObjectList{});
}

TEST_F(AgentExecuteTest, SubsystemQueryPollsFirstWhenAsked) {
    // Both for the one device named and for every subsystem (no name).
    for (const char* device : {kDevice, ""}) {
        for (int pollFirst : {0, 1}) {
            const int before = Polls();
            QW_QueryServerSubsystemsRequest request("", device, 1, pollFirst);
            QW_ERROR result;
            request.Execute(result);
            EXPECT_EQ(result.IsOK(), 1);
            EXPECT_EQ(Polls() - before, pollFirst) << '"' << device << '"';
        }
    }
}

TEST_F(AgentExecuteTest, HostRequestListsConnectionZeroInManagerOrder) {
    QW_Subsystem* second = AddPellin("pellin-a");
    QW_FactoryHostConnection c(nullptr, "otherhost", "127.0.0.2", "gone", 2, "", "", "", "gone");
    QW_Subsystem* third = manager_._addInaccessibleSubsystem(new QW_InaccessibleSubsys(c));
    QW_HostRequest request("", "");
    QW_ERROR result;
    request.Execute(result);
    EXPECT_EQ(result.IsOK(), 1);
    QW_ObjectList returned;
    request.GetReturnedObjects(returned);
    EXPECT_EQ(returned, (QW_ObjectList{skelm_->GetHostConnectionAt(0), second->GetHostConnectionAt(0),
                                       third->GetHostConnectionAt(0)}));

    // A subsystem whose connections are gone is skipped: the others are
    // still listed and the request succeeds.
    second->RemoveAllHostConnections();
    ASSERT_EQ(second->GetNumberOfHostConnections(), 0u);
    QW_HostRequest again("", "");
    again.Execute(result);
    EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
    again.GetReturnedObjects(returned);
    EXPECT_EQ(returned, (QW_ObjectList{skelm_->GetHostConnectionAt(0), third->GetHostConnectionAt(0)}));
}

TEST_F(AgentExecuteTest, ModePageSenseReturnsTheRequestWithThePage) {
    QW_Page26 page;
    QW_ModePageRequest sense("", kDevice, page, 0, 0, 0, 1);
    QW_ERROR result;
    sense.Execute(result);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(sense.IsModeSelect(), 1);
    QW_ObjectList returned;
    sense.GetReturnedObjects(returned);
    EXPECT_EQ(returned, QW_ObjectList{&sense});
    EXPECT_EQ(page.GetCabinetType(), array_.cabinetType);

    // A select carries its page out and returns nothing.
    QW_ModePageRequest select("", kDevice, page, 1, 0, 0, 1);
    select.Execute(result);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    select.GetReturnedObjects(returned);
    EXPECT_TRUE(returned.empty());
    EXPECT_EQ(array_.SelectionsOf(0x26).size(), 1u);

    // A failed sense leaves the flag and returns nothing.
    array_.absent.insert(0x26);
    array_.Publish();
    QW_ModePageRequest failed("", kDevice, page, 0, 0, 0, 1);
    failed.Execute(result);
    EXPECT_EQ(result.IsOK(), 0);
    EXPECT_EQ(failed.IsModeSelect(), 0);
    failed.GetReturnedObjects(returned);
    EXPECT_TRUE(returned.empty());
}

TEST_F(AgentExecuteTest, ModePageOnAnUnmanagedDeviceOpensOnlyAllowedNames) {
    sim::DpeArray loose;
    loose.spId = 1;
    loose.Publish();
    backend_.AddDevice(kLoose, loose.Sp());
    QW_Page26 page;
    QW_ERROR result;
    const int opens = backend_.Opens();
    QW_ModePageRequest refused("", kLoose, page, 0, 0, 0, 1);
    refused.Execute(result);
    EXPECT_STREQ(result.GetDescription(), Why(9).c_str());
    EXPECT_EQ(backend_.Opens(), opens);

    QW_ModePageRequest::AllowDirectDevice(kLoose);
    QW_ModePageRequest sense("", kLoose, page, 0, 0, 0, 1);
    sense.Execute(result);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(page.GetSPID(), 1);
    EXPECT_EQ(backend_.Opens(), opens + 1);
    EXPECT_EQ(backend_.OpenDevices(), 0);  // the temporary pipe was closed
    QW_ObjectList returned;
    sense.GetReturnedObjects(returned);
    EXPECT_EQ(returned, QW_ObjectList{&sense});

    // Use-SCSI 0: a serial-line pipe at 9600 baud on the allowed name.
    sim::DpeArray serial;
    sim::SimSerialLine line(serial.Sp());
    QW_ModePageRequest::AllowDirectDevice(line.DevicePath());
    QW_ModePageRequest overLine("", line.DevicePath(), page, 0, 0, 0, 0);
    overLine.Execute(result);
    ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
    EXPECT_EQ(line.HostBaud(), 9600);
    EXPECT_EQ(page.GetSPID(), 0);
}

}  // namespace
