/*
 * Tests QW_ObjectObserver's two notification modes. In immediate mode, _notifyObservers calls each
 * observer in order, and one that returns nonzero is removed from that object and deleted. In
 * delayed mode, which is global, notifications queue as unique (observer, object) pairs for
 * PerformDelayedNotification. Deregistering an observer while delayed drops all its pairs, and
 * destroying an object drops the pairs for that object. The mode and the queue outlive a test, so
 * TearDown flushes and switches off any delayed mode left on, then checks that the queue is empty.
 */
#include "foundation/qw_observer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/qw_object.h"
#include "support/trace_capture.h"

namespace {

using testsupport::TraceCapture;

// Bare concrete QW_Object with no fields of its own, enough to register observers on.
class Thing : public QW_Object {
public:
    uint16_t isA() const override { return 0x7103; }
    Thing* newSpecies() const override { return new Thing; }
    Thing* copy() const override { return new Thing(*this); }
};

// Records (observer, object) deliveries into a shared log.
struct Delivery {
    const QW_ObjectObserver* observer;
    const QW_Object* object;
    // Defaulted equality lets a whole log be compared with an expected vector.
    bool operator==(const Delivery&) const = default;
};

// Appends one Delivery per notification to the shared log and returns the fixed result; deletions
// counts destructor runs, so a test sees whether the code under test deleted it.
class LoggingObserver : public QW_ObjectObserver {
public:
    LoggingObserver(std::vector<Delivery>& log, int result = 0, int* deletions = nullptr)
        : log_(log), result_(result), deletions_(deletions) {}
    ~LoggingObserver() override {
        if (deletions_) ++*deletions_;
    }
    int Notify(QW_Object* changed) override {
        log_.push_back({this, changed});
        return result_;
    }

private:
    std::vector<Delivery>& log_;
    int result_;
    int* deletions_;
};

class ObserverTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (QW_ObjectObserver::IsDelayedNotification()) {
            QW_ObjectObserver::PerformDelayedNotification();
            QW_ObjectObserver::SetDelayedNotification(0);
        }
        EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 0u);
    }
    std::vector<Delivery> log;
};

// A nonzero result removes and deletes that observer in the same pass: afterwards only keep
// remains, and the second pass adds one delivery, three in all.
TEST_F(ObserverTest, ImmediateFinishedObserverIsRemovedAndDeleted) {
    int deletions = 0;
    Thing t;
    auto* done = new LoggingObserver(log, 1, &deletions);
    LoggingObserver keep(log, 0);
    t.RegisterObserver(done)->RegisterObserver(&keep);
    t._notifyObservers();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(t.ObserverCount(), 1u);
    t._notifyObservers();
    EXPECT_EQ(log.size(), 3u);
    t.DeregisterObserver(&keep);
}

// Two entries for one observer: its nonzero result on the first entry deletes it and clears both
// entries, so there is one delivery and no observer left.
TEST_F(ObserverTest, ObserverRegisteredTwiceIsDeletedOnceAndNotUsedAfter) {
    int deletions = 0;
    Thing t;
    auto* done = new LoggingObserver(log, 1, &deletions);
    t.RegisterObserver(done)->RegisterObserver(done);
    t._notifyObservers();  // the second entry must not reach the deleted observer
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(t.ObserverCount(), 0u);
    EXPECT_EQ(log.size(), 1u);

    // The same in delayed mode: two objects, the observer finishes on the first pair.
    Thing a, b;
    auto* twice = new LoggingObserver(log, 1, &deletions);
    a.RegisterObserver(twice)->RegisterObserver(twice);
    b.RegisterObserver(twice);
    log.clear();
    // a's two entries collapse to one pair and b adds another; delivering the first pair deletes
    // the observer, so its pair for b is skipped and only (twice, a) is logged.
    QW_ObjectObserver::SetDelayedNotification(1);
    a._notifyObservers();
    b._notifyObservers();
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 2u);
    EXPECT_EQ(QW_ObjectObserver::PerformDelayedNotification(), 1);
    QW_ObjectObserver::SetDelayedNotification(0);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(log, (std::vector<Delivery>{{twice, &a}}));
    EXPECT_EQ(a.ObserverCount(), 0u);
    b._forgetObserver(twice);  // b still lists it: its owner's business, not the queue's
}

// Repeated notifications of one object queue a single pair; nothing is delivered until
// PerformDelayedNotification, which delivers in queue order, empties the queue and returns 1.
TEST_F(ObserverTest, DelayedModeQueuesOnePairPerObserverAndObject) {
    Thing a, b;
    LoggingObserver obs(log);
    a.RegisterObserver(&obs);
    b.RegisterObserver(&obs);
    // Returns 1 because the mode actually changes; the same applies when switching off below.
    EXPECT_EQ(QW_ObjectObserver::SetDelayedNotification(1), 1);
    a._notifyObservers();
    a._notifyObservers();
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 1u);
    b._notifyObservers();
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 2u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(QW_ObjectObserver::PerformDelayedNotification(), 1);
    EXPECT_EQ(log, (std::vector<Delivery>{{&obs, &a}, {&obs, &b}}));
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 0u);
    EXPECT_EQ(QW_ObjectObserver::SetDelayedNotification(0), 1);
    a.DeregisterObserver(&obs);
    b.DeregisterObserver(&obs);
}

// PerformDelayedNotification while off returns 0 and traces; setting the mode it already has
// returns 0. The expected lines pin the exact trace messages.
TEST_F(ObserverTest, ModeSwitchesAndTheirTraces) {
    TraceCapture trace;
    EXPECT_EQ(QW_ObjectObserver::PerformDelayedNotification(), 0);
    EXPECT_EQ(QW_ObjectObserver::SetDelayedNotification(1), 1);
    EXPECT_EQ(QW_ObjectObserver::SetDelayedNotification(1), 0);
    Thing t;
    LoggingObserver obs(log);
    t.RegisterObserver(&obs);
    t._notifyObservers();
    EXPECT_EQ(QW_ObjectObserver::SetDelayedNotification(0), 1);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "QW_ObjectObserver::PerformDelayedNotification not enabled",
                                 "QW_ObjectObserver::SetDelayedNotification Booleans: 1 1",
                                 "QW_ObjectObserver::SetDelayedNotification Lists: 1 1",
                             }));
    // Pairs queued while on and never delivered stay queued.
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 1u);
    t.DeregisterObserver(&obs);  // mode off: the pair stays, as the object still exists
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 1u);
}

// Deregistering obs from a alone drops its pairs for both a and b, leaving (other, a): pairs
// follow the observer, not only the object it left.
TEST_F(ObserverTest, DeregisteringDropsAllQueuedPairsOfTheObserver) {
    Thing a, b;
    LoggingObserver obs(log), other(log);
    a.RegisterObserver(&obs)->RegisterObserver(&other);
    b.RegisterObserver(&obs);
    QW_ObjectObserver::SetDelayedNotification(1);
    a._notifyObservers();
    b._notifyObservers();
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 3u);
    EXPECT_EQ(a.DeregisterObserver(&obs), &obs);
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 1u);
    QW_ObjectObserver::PerformDelayedNotification();
    QW_ObjectObserver::SetDelayedNotification(0);
    EXPECT_EQ(log, (std::vector<Delivery>{{&other, &a}}));
    a.DeregisterObserver(&other);
    b.DeregisterObserver(&obs);
}

TEST_F(ObserverTest, DestroyedObjectsLeaveNoQueuedPair) {
    LoggingObserver obs(log);
    QW_ObjectObserver::SetDelayedNotification(1);
    {
        // Deregistering while delayed removes the pair this object had just queued.
        Thing t;
        t.RegisterObserver(&obs);
        t._notifyObservers();
        EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 1u);
        t.DeregisterObserver(&obs);
    }
    {
        TraceCapture trace;  // the destructor reports the observer still registered
        Thing t;
        t.RegisterObserver(&obs);
        t._notifyObservers();
    }
    // Neither object left a pair, so the flush below delivers nothing.
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 0u);
    QW_ObjectObserver::PerformDelayedNotification();
    EXPECT_TRUE(log.empty());
    QW_ObjectObserver::SetDelayedNotification(0);
}

// Queue order is (destroyer, a), (victim, a), (plain, b). Destroyer's delivery deletes b and the
// victim, so the two later pairs must be dropped: nothing is logged, and the victim is deleted
// once, by the destroyer.
TEST_F(ObserverTest, DeliveryNeverReachesObjectsOrObserversGoneMeanwhile) {
    // The first delivery destroys the second object and the third pair's observer.
    Thing a;
    auto* b = new Thing;
    int deletions = 0;
    auto* victim = new LoggingObserver(log, 0, &deletions);
    const QW_ObjectObserver* victimAddress = victim;
    // Holds pointers to the test's pointers, so it can delete through them and null them for later
    // checks.
    struct Destroyer : QW_ObjectObserver {
        Thing** object;
        LoggingObserver** observer;
        int Notify(QW_Object*) override {
            delete *object;
            *object = nullptr;
            delete *observer;
            *observer = nullptr;
            return 0;
        }
    } destroyer;
    destroyer.object = &b;
    destroyer.observer = &victim;
    LoggingObserver plain(log);
    a.RegisterObserver(&destroyer);
    b->RegisterObserver(&plain);
    a.RegisterObserver(victim);
    QW_ObjectObserver::SetDelayedNotification(1);
    a._notifyObservers();
    b->_notifyObservers();
    EXPECT_EQ(QW_ObjectObserver::QueuedCount(), 3u);
    TraceCapture trace;
    QW_ObjectObserver::PerformDelayedNotification();
    QW_ObjectObserver::SetDelayedNotification(0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(deletions, 1);
    a.DeregisterObserver(&destroyer);
    // a still lists the deleted victim's address; this clears that entry so a has no observer left
    // when destroyed.
    a._forgetObserver(const_cast<QW_ObjectObserver*>(victimAddress));
}

// DelayedScope turns delayed mode on for its lifetime and restores the earlier mode on exit, also
// when an exception leaves the block. Nested inside a mode that is already delayed, it writes no
// trace and leaves the mode on.
TEST_F(ObserverTest, DelayedScopeRestoresTheModeOnEveryExit) {
    EXPECT_EQ(QW_ObjectObserver::IsDelayedNotification(), 0);
    try {
        QW_ObjectObserver::DelayedScope scope;
        EXPECT_EQ(QW_ObjectObserver::IsDelayedNotification(), 1);
        throw std::runtime_error("merge failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QW_ObjectObserver::IsDelayedNotification(), 0);
    // Nested in a scope that is already delayed: the outer mode survives.
    QW_ObjectObserver::SetDelayedNotification(1);
    {
        TraceCapture trace;
        QW_ObjectObserver::DelayedScope scope;
        EXPECT_EQ(trace.Count(), 0u);
    }
    EXPECT_EQ(QW_ObjectObserver::IsDelayedNotification(), 1);
    QW_ObjectObserver::SetDelayedNotification(0);
}

}  // namespace
