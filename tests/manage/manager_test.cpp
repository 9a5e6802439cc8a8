// The manager's lists, lookups, observers and the merging of an equal
// subsystem, with subsystems built in memory.
#include <gtest/gtest.h>

#include <string>

#include "manage/qw_factory.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_register.h"
#include "manage/qw_subsystem_kinds.h"
#include "manage/qw_subsystem_observer.h"
#include "support/trace_capture.h"

namespace {

using testsupport::TraceCapture;

// Replaces the result with a default-constructed QW_ERROR and contacts nothing, so subsystems can
// be built without an agent.
class NullFactory : public QW_Factory {
public:
    NullFactory() : QW_Factory("null") {}
    void ProcessRequest(QW_ERROR& result, QW_Request*) override { result = QW_ERROR(); }
};

class Observer : public QW_SubsystemObserver {
public:
    // deleted may be null for observers the test owns, whose destruction is not counted.
    Observer(int answer, int* count, int* deleted) : answer_(answer), count_(count), deleted_(deleted) {}
    ~Observer() override {
        if (deleted_ != nullptr) ++*deleted_;
    }
    // The return value decides the observer's fate. A non-zero answer makes the manager drop and
    // delete the observer after one notification, as the one-shot case shows, while 0 keeps it
    // registered.
    int Notify(QW_Subsystem*) override {
        ++*count_;
        return answer_;
    }

private:
    int answer_;
    int* count_;
    int* deleted_;
};

// Every connection shares one address, so lookups by address find any of them.
QW_FactoryHostConnection Connection(QW_Factory* f, const std::string& host, const std::string& device, int suffix) {
    return QW_FactoryHostConnection(f, host, "192.0.2.7", device, suffix, "d", "p", "a", device);
}

class ManagerTest : public ::testing::Test {
protected:
    // Classes are registered before each test. factory_ is a fixture member, so it outlives the
    // managers created inside test bodies.
    ManagerTest() { QW_RegisterAllClasses(); }
    NullFactory factory_;
};

TEST_F(ManagerTest, AnEqualSubsystemUpdatesTheKnownOneAndIsDeleted) {
    int added = 0, deleted = 0, oneShot = 0;
    {
        QW_MultiHostRAIDXX manager;
        Observer every(0, &added, nullptr);
        manager.RegisterSubsysAddObserver(&every);
        manager.RegisterSubsysAddObserver(new Observer(1, &oneShot, &deleted));

        // The manager takes ownership of subsystems passed to its _add methods.
        auto* first = new QW_10PellinSubsystem(Connection(&factory_, "hostA", "sp0", 1));
        EXPECT_EQ(manager._add10PellinSubsystem(first), first);
        EXPECT_EQ(first->GetName(), "hostA - sp0");
        EXPECT_EQ(deleted, 1);  // the one-shot observer heard of the first only
        auto* second = new QW_10PellinSubsystem(Connection(&factory_, "hostA", "sp1", 2));
        second->AddLUN(QW_LUN());
        // second shares host hostA with first but has another device and suffix, yet the manager
        // treats it as equal. It merges second's connection and LUN into first, deletes second and
        // returns first.
        EXPECT_EQ(manager._add10PellinSubsystem(second), first);
        EXPECT_EQ(manager.GetNumberOfSubsystems(), 1u);
        EXPECT_EQ(manager.GetNumberOfSPSubsystems(), 1u);
        EXPECT_EQ(manager.GetNumberOf10PellinSubsystems(), 1u);
        EXPECT_EQ(first->GetNumberOfHostConnections(), 2u);
        EXPECT_EQ(first->GetNumberOfLUNs(), 1u);
        // The merged subsystem is not announced again, so the kept observer has still heard of
        // one.
        EXPECT_EQ(added, 1);
        EXPECT_EQ(oneShot, 1);

        // Inaccessible arrays are never merged.
        manager._addInaccessibleSubsystem(new QW_InaccessibleSubsys(Connection(&factory_, "hostA", "sp9", 1)));
        manager._addInaccessibleSubsystem(new QW_InaccessibleSubsys(Connection(&factory_, "hostA", "sp9", 1)));
        EXPECT_EQ(manager.GetNumberOfInaccessibleSubsystems(), 2u);

        // Host lookup ignores case and also accepts the address. A host lookup returns first plus
        // both inaccessible subsystems.
        EXPECT_EQ(manager.GetSubsystemByName("HOSTA", "sp1"), first);
        EXPECT_EQ(manager.GetSubsystemByName("192.0.2.7", "sp0"), first);
        EXPECT_EQ(manager.GetSubsystemsOnHost("hosta").size(), 3u);
        EXPECT_EQ(manager.GetSubsystemsUsingFactory(&factory_).size(), 4u);

        manager.DeregisterSubsysAddObserver(&every);
    }
    // The manager's destructor does not delete the one-shot observer again, nor the observer the
    // test still owns.
    EXPECT_EQ(deleted, 1);
}

TEST_F(ManagerTest, DestroyingTheManagerReportsRemainingObservers) {
    int count = 0;
    Observer stays(0, &count, nullptr);
    TraceCapture trace;
    {
        QW_RAIDXX manager;
        manager._addUnsupportedSubsystem(new QW_UnsupportedSubsys(Connection(&factory_, "h", "d", 1), "why"));
        manager.RegisterSubsysAddObserver(&stays);
    }
    // An observer still registered when the manager is destroyed is reported in the trace with the
    // count.
    EXPECT_TRUE(trace.Contains("QW_RAIDXX::~QW_RAIDXX(): Addition Observers: 1"));
}

TEST_F(ManagerTest, RemovingConnectionsOfAHostTakesAdjacentOnes) {
    QW_RAIDXX manager;
    auto* s = new QW_20PellinSubsystem(Connection(&factory_, "hostA", "sp0", 1));
    s->AddHostConnection(Connection(&factory_, "HOSTA", "sp1", 2));
    s->AddHostConnection(Connection(&factory_, "hostB", "sp1", 2));
    manager._add20PellinSubsystem(s);
    // Host "hosta" with an empty device removes both the hostA and HOSTA connections, leaving only
    // hostB.
    manager._removeHostConnection(s, "hosta", "", nullptr, 0);
    ASSERT_EQ(s->GetNumberOfHostConnections(), 1u);
    EXPECT_EQ(s->GetHostConnectionAt(0)->GetHostName(), "hostB");

    TraceCapture trace;
    // Removing the subsystem a second time does not raise: it traces that the subsystem is not
    // managed and is missing from each list. The manager no longer owns s afterwards, so the test
    // deletes it.
    manager._removeSubsystemFromManagement(s);
    EXPECT_EQ(manager.GetNumberOfSubsystems(), 0u);
    manager._removeSubsystemFromManagement(s);
    EXPECT_TRUE(trace.Contains("QW_RAIDXX::_removeSubsystemFromManagement() - Not managed hostA - sp0"));
    EXPECT_TRUE(trace.Contains("QW_RAIDXX::_removeSubsystemFromManagement: hostA - sp0 missing from 20Pellins"));
    EXPECT_TRUE(trace.Contains("QW_RAIDXX::_removeSubsystemFromManagement:hostA - sp0 missing from SPsubs"));
    delete s;
}

TEST_F(ManagerTest, EveryListGetterRaisesWithItsOwnTag) {
    QW_RAIDXX manager;
    using Getter = QW_Subsystem* (QW_RAIDXX::*)(unsigned int) const;
    const struct {
        Getter get;
        const char* tag;
    } cases[] = {
        {&QW_RAIDXX::GetSubsystem, "QW_RAIDXX::GetSubsystem"},
        {&QW_RAIDXX::GetSkelmSubsystem, "QW_RAIDXX::GetSkelmSubsystem"},
        {&QW_RAIDXX::Get7PellinSubsystem, "QW_RAIDXX::Get7PellinSubsystem"},
        {&QW_RAIDXX::Get10PellinSubsystem, "QW_RAIDXX::Get10PellinSubsystem"},
        {&QW_RAIDXX::Get20PellinSubsystem, "QW_RAIDXX::Get20PellinSubsystem"},
        {&QW_RAIDXX::Get30PellinSubsystem, "QW_RAIDXX::Get30PellinSubsystem"},
        {&QW_RAIDXX::GetInaccessibleSubsystem, "QW_RAIDXX::GetInaccessibleSubsystem"},
        {&QW_RAIDXX::GetUnsupportedSubsystem, "QW_RAIDXX::GetUnsupportedSubsystem"},
    };
    for (const auto& c : cases) {
        TraceCapture trace;
        try {
            (manager.*c.get)(0);
            ADD_FAILURE() << c.tag;
        } catch (const QW_ERROR& e) {
            EXPECT_STREQ(e.GetErrorOrigination(), c.tag);
            EXPECT_EQ(e.GetDebugValue1(), 0u);
        }
        // On an empty manager, each getter traces the requested index and the list size, both 0.
        EXPECT_TRUE(trace.Contains(std::string(c.tag) + ": 0 0")) << c.tag;
    }
}

}  // namespace
