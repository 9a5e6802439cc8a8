/*
 * Tests the QW_Object base through Probe, a subclass with one unsigned field. Copy construction
 * takes the time stamp but neither the observer list nor the expansion descriptors; assignment
 * copies the stamp and notifies observers in registration order. A new object takes the clock's
 * current time, which the fixture pins and restores. Expansion items are reached by a class id
 * that picks a descriptor. A hand-written golden record fixes the stream layout: tag, time stamp,
 * descriptor count, each descriptor, then the subclass's own fields.
 */
#include "foundation/qw_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_expansion.h"
#include "foundation/qw_observer.h"
#include "foundation/qw_register.h"
#include "support/byte_writer.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::Hex;
using testsupport::TraceCapture;

constexpr uint16_t kProbeId = 0x7101;
constexpr int64_t kNowUnix = 913621361;  // 1998-12-14 07:42:41 UTC
// Stamps count seconds from 1901, so the fixed Unix time is shifted by the library constant; a
// default-constructed Probe's stamp equals this.
constexpr uint32_t kNow = static_cast<uint32_t>(kNowUnix + platform::kSecondsFrom1901To1970);

// Installed as the clock in SetUp, so every default-constructed object in these tests gets the
// same stamp.
int64_t FixedClock() { return kNowUnix; }

// The smallest concrete QW_Object: one unsigned field after the QW_Object part.
class Probe : public QW_Object {
public:
    Probe() = default;
    explicit Probe(uint32_t v) : value(v) {}
    Probe(const Probe&) = default;
    // Copies its own field before calling the base operator=, so observers notified during the
    // base assignment already see the new value.
    Probe& operator=(const Probe& o) {
        value = o.value;
        QW_Object::operator=(o);
        return *this;
    }
    uint16_t isA() const override { return kProbeId; }
    Probe* newSpecies() const override { return new Probe; }
    Probe* copy() const override { return new Probe(*this); }
    static platform::Persistent* Create() { return new Probe; }
    // Base part first, then the field; restoreGuts reads in the same order, which the golden
    // record encodes.
    void saveGuts(platform::OutStream& out) const override {
        QW_Object::saveGuts(out);
        out.PutUInt(value);
    }
    void restoreGuts(platform::InStream& in) override {
        QW_Object::restoreGuts(in);
        value = in.GetUInt();
    }
    uint32_t value = 0;
};

// Counts its notifications; answers with a fixed result.
class CountingObserver : public QW_ObjectObserver {
public:
    // When given, deleted is set true by the destructor, so a test can show the object under test
    // left the observer alive.
    explicit CountingObserver(int result = 0, bool* deleted = nullptr) : result_(result), deleted_(deleted) {}
    ~CountingObserver() override {
        if (deleted_) *deleted_ = true;
    }
    // Records each notified object and returns the fixed result; every test here uses 0.
    int Notify(QW_Object* changed) override {
        seen.push_back(changed);
        return result_;
    }
    std::vector<QW_Object*> seen;

private:
    int result_;
    bool* deleted_;
};

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::SetClock(&FixedClock);
        QW_RegisterFoundationClasses();
        platform::ClassRegistry::Register(kProbeId, "Probe", &Probe::Create);
    }
    void TearDown() override { platform::SetClock(previous_); }

    // Writes o as a top-level object and returns the stream's bytes for comparison with expected
    // records.
    static std::vector<uint8_t> Save(const QW_Object& o) {
        platform::OutStream out;
        out.PutObject(&o);
        return out.Take();
    }

private:
    // Clock in effect before the test, put back in TearDown so the fixed clock does not reach
    // other suites.
    platform::ClockFunction previous_ = nullptr;
};

// The copy gets stamp 1234 but no observers and no descriptors, while a plain Probe gets kNow from
// the fixed clock. The observer is deregistered at the end because destroying an object with
// observers left writes a trace.
TEST_F(ObjectTest, CopyTakesTheTimeStampButNeitherList) {
    Probe a(1);
    a.SetTimeStamp(platform::Time(1234));
    CountingObserver obs;
    a.RegisterObserver(&obs);
    a.AddExpansion32BitItem(0x43, 7);
    Probe b(a);
    EXPECT_EQ(b.GetTimeStamp().Seconds(), 1234u);
    EXPECT_EQ(b.ObserverCount(), 0u);
    EXPECT_EQ(b.ExpansionDescriptorCount(), 0u);
    EXPECT_EQ(Probe().GetTimeStamp().Seconds(), kNow);
    a.DeregisterObserver(&obs);
}

TEST_F(ObjectTest, AssignmentCopiesTheTimeStampAndNotifiesInRegistrationOrder) {
    Probe target(1), source(2);
    source.SetTimeStamp(platform::Time(77));
    CountingObserver first, second;
    // RegisterObserver returns the object, so calls chain; notification follows this order.
    target.RegisterObserver(&first)->RegisterObserver(&second);

    Probe& alias = target;
    target = alias;  // self-assignment: nothing
    EXPECT_TRUE(first.seen.empty());

    // A real assignment copies value and stamp, then notifies each observer once with the target's
    // address.
    target = source;
    EXPECT_EQ(target.GetTimeStamp().Seconds(), 77u);
    EXPECT_EQ(target.value, 2u);
    ASSERT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(first.seen[0], &target);
    EXPECT_EQ(second.seen.size(), 1u);

    // One that leaves during its own notification does not stop the next.
    class Leaver : public QW_ObjectObserver {
    public:
        // Removes itself from the list it is being notified from; the next observer must still be
        // reached once, and one entry remains.
        int Notify(QW_Object* o) override {
            o->DeregisterObserver(this);
            return 0;
        }
    } leaver;
    Probe other(3);
    CountingObserver after;
    other.RegisterObserver(&leaver)->RegisterObserver(&after);
    other._notifyObservers();
    EXPECT_EQ(after.seen.size(), 1u);
    EXPECT_EQ(other.ObserverCount(), 1u);
    other.DeregisterObserver(&after);
    target.DeregisterObserver(&first);
    target.DeregisterObserver(&second);
}

// A null entry is skipped with a trace line both in _notifyObservers and in the notification at
// the end of assignment; it stays listed until deregistered.
TEST_F(ObjectTest, NullObserverEntriesAreTracedNotCalled) {
    Probe p;
    p.RegisterObserver(nullptr);
    TraceCapture trace;
    p._notifyObservers();
    p = Probe();
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"QW_Object::_notifyObservers() NULL observer",
                                                       "QW_Object::operator=() NULL observer"}));
    p.DeregisterObserver(nullptr);
}

// Only a stamp later than the given time counts: 1000 against 1000 adds nothing, against 999 adds
// the object.
TEST_F(ObjectTest, CollectChangedObjectsComparesStrictly) {
    Probe p;
    p.SetTimeStamp(platform::Time(1000));
    std::vector<QW_Object*> list;
    p.CollectChangedObjects(list, platform::Time(1000));
    EXPECT_TRUE(list.empty());
    p.CollectChangedObjects(list, platform::Time(999));
    EXPECT_EQ(list, std::vector<QW_Object*>{&p});
}

// Destroying an object that still has an observer traces the count left and does not delete the
// observer.
TEST_F(ObjectTest, DestructorTracesObserversLeftAndLeavesThemAlive) {
    bool deleted = false;
    CountingObserver obs(0, &deleted);
    TraceCapture trace;
    {
        Probe p;
        p.RegisterObserver(&obs);
    }
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_Object::~QW_Object, entries: 1"});
    EXPECT_FALSE(deleted);
}

// Removing an observer that was never registered returns null and traces, rather than throwing.
TEST_F(ObjectTest, DeregisteringAStrangerTracesAndGivesNull) {
    Probe p;
    CountingObserver obs;
    TraceCapture trace;
    EXPECT_EQ(p.DeregisterObserver(&obs), nullptr);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_Object::DeregisterObserver, NULL Observer"});
}

// Each Add returns the count of that kind in the descriptor for the class id, and the first Add
// creates the descriptor: two 32-bit adds under 0x43 give 1 then 2 with one descriptor. Gets with
// an unknown id, an index past the end or a negative index leave the output as it was (-1 stays).
TEST_F(ObjectTest, ExpansionItemsByClassId) {
    Probe p;
    EXPECT_EQ(p.AddExpansion32BitItem(0x43, 7), 1);
    EXPECT_EQ(p.ExpansionDescriptorCount(), 1u);
    EXPECT_EQ(p.AddExpansion32BitItem(0x43, 9), 2);
    int out = -1;
    p.GetExpansion32BitItem(0x43, 1, out);
    EXPECT_EQ(out, 9);
    out = -1;
    p.GetExpansion32BitItem(0x44, 0, out);  // no such descriptor
    p.GetExpansion32BitItem(0x43, 2, out);  // index past the end
    p.GetExpansion32BitItem(0x43, -1, out);
    EXPECT_EQ(out, -1);

    EXPECT_EQ(p.AddExpansionStringItem(0x14, "desc"), 1);
    EXPECT_EQ(p.AddExpansion8BitItem(0x14, 0xab), 1);
    std::string s = "unchanged";
    p.GetExpansionStringItem(0x14, 0, s);
    EXPECT_EQ(s, "desc");
    unsigned char b = 0;
    p.GetExpansion8BitItem(0x14, 0, b);
    EXPECT_EQ(b, 0xab);

    EXPECT_EQ(p.RemoveExpansionItems(0x43), 1);
    EXPECT_EQ(p.RemoveExpansionItems(0x14), 0);
    EXPECT_EQ(p.RemoveExpansionItems(0x14), 0);
}

// Getting an object item assigns only the QW_Object part: the stored stamp 42 comes over, the
// target's value stays 8, and the base assignment notifies the target's observer once.
TEST_F(ObjectTest, ExpansionObjectItemAssignsOnlyTheObjectPart) {
    Probe p;
    auto* stored = new Probe(5);
    stored->SetTimeStamp(platform::Time(42));
    EXPECT_EQ(p.AddExpansionQW_ObjectItem(0x20, stored), 1);
    Probe target(8);
    CountingObserver obs;
    target.RegisterObserver(&obs);
    p.GetExpansionQW_ObjectItem(0x20, 0, target);
    EXPECT_EQ(target.GetTimeStamp().Seconds(), 42u);
    EXPECT_EQ(target.value, 8u);
    EXPECT_EQ(obs.seen.size(), 1u);
    target.DeregisterObserver(&obs);
}

// The golden record: a Probe whose one descriptor holds every item kind,
// written by hand from the layout.
std::vector<uint8_t> GoldenProbe() {
    // The nested Probe is written as a full tagged object with a zero descriptor count. Its stamp
    // kNow - 60 differs from the outer one, so a mix-up would show.
    return ByteWriter()
        .Begin(kProbeId)
        .U32(kNow).U32(1)                                     // QW_Object part: time stamp, one descriptor
        .Begin(0x4a).U32(0x43)                                // descriptor, key 0x43
        .U32(2).U8(0x01).U8(0xff)                             // 8-bit items
        .U32(2).I32(-7).U32(0x80000000u)                      // 32-bit items
        .U32(2).Str("host").Str("")                           // text items
        .U32(1).Begin(kProbeId).U32(kNow - 60).U32(0).U32(99).End()  // object items
        .End()
        .U32(5)  // the Probe's own field
        .End()
        .Bytes();
}

// Round trip: the built object must save to exactly the golden bytes and restore every item,
// including 0x80000000 through the int cast. Saving the restored copy must give the same bytes
// again.
TEST_F(ObjectTest, GoldenObjectWithEveryExpansionItemKind) {
    Probe p(5);
    p.AddExpansion8BitItem(0x43, 0x01);
    p.AddExpansion8BitItem(0x43, 0xff);
    p.AddExpansion32BitItem(0x43, -7);
    p.AddExpansion32BitItem(0x43, static_cast<int>(0x80000000u));
    p.AddExpansionStringItem(0x43, "host");
    p.AddExpansionStringItem(0x43, "");
    auto* inner = new Probe(99);
    inner->SetTimeStamp(platform::Time(kNow - 60));
    p.AddExpansionQW_ObjectItem(0x43, inner);
    EXPECT_EQ(Hex(Save(p)), Hex(GoldenProbe()));

    auto bytes = GoldenProbe();
    platform::InStream in(bytes);
    auto q = in.GetObjectAs<Probe>();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->value, 5u);
    EXPECT_EQ(q->GetTimeStamp().Seconds(), kNow);
    // Gives the descriptor stored under that class id, or null if none.
    const QW_ExpansionDescriptor* d = q->_locateDescriptorByClassID(0x43);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Get8BitCount(), 2);
    EXPECT_EQ(d->Get8BitItem(1), 0xff);
    EXPECT_EQ(d->Get32BitItem(0), -7);
    EXPECT_EQ(static_cast<uint32_t>(d->Get32BitItem(1)), 0x80000000u);
    EXPECT_EQ(d->GetStringItem(0), "host");
    EXPECT_EQ(d->GetStringItem(1), "");
    auto* restoredInner = dynamic_cast<Probe*>(d->GetQW_ObjectItem(0));
    ASSERT_NE(restoredInner, nullptr);
    EXPECT_EQ(restoredInner->value, 99u);
    EXPECT_EQ(restoredInner->GetTimeStamp().Seconds(), kNow - 60);
    EXPECT_EQ(Hex(Save(*q)), Hex(GoldenProbe()));
}

TEST_F(ObjectTest, BackReferencesInsideDescriptorsGiveOwnCopies) {
    // Object items: a probe (index 3), "@3" (that probe again) and "@1" (the
    // object being read). Each item must be a separate object.
    auto bytes = ByteWriter()
                     .Begin(kProbeId).U32(kNow).U32(1)
                     .Begin(0x4a).U32(0x43).U32(0).U32(0).U32(0)
                     .U32(3).Begin(kProbeId).U32(kNow).U32(0).U32(99).End().Ref(3).Ref(1)
                     .End()
                     .U32(5).End()
                     .Bytes();
    platform::InStream in(bytes);
    auto q = in.GetObjectAs<Probe>();
    ASSERT_TRUE(q);
    const QW_ExpansionDescriptor* d = q->_locateDescriptorByClassID(0x43);
    ASSERT_EQ(d->GetQW_ObjectCount(), 3);
    auto* a = dynamic_cast<Probe*>(d->GetQW_ObjectItem(0));
    auto* b = dynamic_cast<Probe*>(d->GetQW_ObjectItem(1));
    auto* c = dynamic_cast<Probe*>(d->GetQW_ObjectItem(2));
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->value, 99u);
    EXPECT_NE(c, q.get());
    EXPECT_EQ(c->GetTimeStamp().Seconds(), kNow);
}

// Three class ids give three separate descriptors, each holding one item kind; all three and the
// stamp 555 must survive the round trip.
TEST_F(ObjectTest, ThreeDescriptorsSurviveSaveAndRestore) {
    Probe p(1);
    p.SetTimeStamp(platform::Time(555));
    p.AddExpansion32BitItem(1, 10);
    p.AddExpansionStringItem(2, "two");
    p.AddExpansion8BitItem(3, 3);
    auto bytes = Save(p);
    platform::InStream in(bytes);
    auto q = in.GetObjectAs<Probe>();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetTimeStamp().Seconds(), 555u);
    ASSERT_EQ(q->ExpansionDescriptorCount(), 3u);
    int i = 0;
    q->GetExpansion32BitItem(1, 0, i);
    std::string s;
    q->GetExpansionStringItem(2, 0, s);
    unsigned char c = 0;
    q->GetExpansion8BitItem(3, 0, c);
    EXPECT_EQ(i, 10);
    EXPECT_EQ(s, "two");
    EXPECT_EQ(c, 3);
}

// Restoring into an existing object through GetEmbedded replaces its descriptors instead of
// merging: 0x14 is gone, and 0x43 holds the saved 1, not 100.
TEST_F(ObjectTest, RestoringIntoAUsedObjectReplacesItsDescriptors) {
    Probe source(1);
    source.AddExpansion32BitItem(0x43, 1);
    auto bytes = Save(source);
    Probe used(2);
    used.AddExpansion32BitItem(0x43, 100);
    used.AddExpansion32BitItem(0x14, 200);
    platform::InStream in(bytes);
    ASSERT_TRUE(in.GetEmbedded(used));
    EXPECT_EQ(used.ExpansionDescriptorCount(), 1u);
    int v = 0;
    used.GetExpansion32BitItem(0x43, 0, v);
    EXPECT_EQ(v, 1);
}

// A descriptor count of 0x40000000 with no bytes behind it must give null and fail the stream.
TEST_F(ObjectTest, DescriptorCountBeyondTheBytesIsRejected) {
    auto bytes = ByteWriter().Begin(kProbeId).U32(kNow).U32(0x40000000).End().Bytes();
    platform::InStream in(bytes);
    EXPECT_EQ(in.GetOwnedObject(), nullptr);
    EXPECT_TRUE(in.fail());
}

}  // namespace
