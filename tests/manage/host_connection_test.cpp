/*
 * Checks QW_HostConnection and QW_FactoryHostConnection: their saved bytes, their restore rules,
 * their copy and assignment, and when observers are notified. The fixture describes one connection
 * twice, as an object in Sample and as a wire record in SampleWire, so a save can be compared byte
 * for byte with the golden record that sim::PutHostConnection writes. Restore covers edge cases: a
 * missing or empty factory-name item, an out-of-range suffix, and a truncated record. Observer
 * tests count notifications through Counter, registering it before the change and deregistering it
 * afterwards.
 */
#include "manage/qw_host_connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_expansion.h"
#include "foundation/qw_observer.h"
#include "manage/qw_factory.h"
#include "manage/qw_register.h"
#include "sim/agent_replies.h"
#include "support/byte_writer.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::Hex;
using testsupport::TraceCapture;

// Counts Notify calls, so a test can tell how many notifications a single change sent.
class Counter : public QW_ObjectObserver {
public:
    int Notify(QW_Object*) override {
        ++count;
        return 0;
    }
    int count = 0;
};

class HostConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { QW_RegisterAllClasses(); }

    // Must agree field for field with SampleWire: time stamp 1000, status time stamp 2000, suffix
    // 2, and a factory name "fact0" that differs from the device name "sp0".
    static QW_HostConnection Sample() {
        QW_HostConnection c("hostA", "10.1.2.3", "sp0", 2, "lab array", "Pat", "array one", "fact0");
        c.SetTimeStamp(platform::Time(1000));
        QW_ERROR status;
        status.SetTimeStamp(platform::Time(2000));
        c.SetConnectionStatus(status);
        return c;
    }

    // classId keeps its default here; the factory-connection test sets it to 0x23.
    static sim::WireHostConnection SampleWire() {
        sim::WireHostConnection w;
        w.timeStamp = 1000;
        w.factoryName = "fact0";
        w.hostName = "hostA";
        w.hostAddress = "10.1.2.3";
        w.deviceName = "sp0";
        w.status.timeStamp = 2000;
        w.suffix = 2;
        w.description = "lab array";
        w.contactPerson = "Pat";
        w.arrayName = "array one";
        return w;
    }

    static std::vector<uint8_t> Save(const platform::Persistent& p) {
        platform::OutStream out;
        out.PutObject(&p);
        return out.Take();
    }

    // Yields an empty pointer when the stream cannot produce a T, which the truncation test relies
    // on.
    template <class T>
    static std::unique_ptr<T> Restore(const std::vector<uint8_t>& bytes) {
        platform::InStream in(bytes);
        return in.GetObjectAs<T>();
    }
};

TEST_F(HostConnectionTest, SavesTheGoldenLayout) {
    ByteWriter golden;
    sim::PutHostConnection(golden, SampleWire());
    QW_HostConnection c = Sample();
    EXPECT_EQ(Hex(Save(c)), Hex(golden.Bytes()));
}

TEST_F(HostConnectionTest, FactoryConnectionHasTheSameLayoutUnderItsOwnId) {
    sim::WireHostConnection w = SampleWire();
    w.classId = 0x23;
    ByteWriter golden;
    sim::PutHostConnection(golden, w);
    QW_FactoryHostConnection c(Sample());
    // The time stamp is set again so the saved bytes carry 1000, as the golden record does.
    c.SetTimeStamp(platform::Time(1000));
    EXPECT_EQ(Hex(Save(c)), Hex(golden.Bytes()));
}

// Each save must reuse the single expansion descriptor of class id 0x14 holding the factory name,
// rather than add another one with each call.
TEST_F(HostConnectionTest, SavingTwiceKeepsOneFactoryNameItem) {
    QW_HostConnection c = Sample();
    Save(c);
    Save(c);
    ASSERT_EQ(c.ExpansionDescriptorCount(), 1u);
    QW_ExpansionDescriptor* d = c._locateDescriptorByClassID(0x14);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetStringCount(), 1);
}

TEST_F(HostConnectionTest, RestoresTheGoldenLayout) {
    ByteWriter golden;
    sim::PutHostConnection(golden, SampleWire());
    auto c = Restore<QW_HostConnection>(golden.Bytes());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetTimeStamp().Seconds(), 1000u);
    EXPECT_EQ(c->GetHostName(), "hostA");
    EXPECT_EQ(c->GetHostAddress(), "10.1.2.3");
    EXPECT_EQ(c->GetDeviceName(), "sp0");
    EXPECT_EQ(c->GetSuffix(), 2);
    EXPECT_EQ(c->GetDescription(), "lab array");
    EXPECT_EQ(c->GetContactPerson(), "Pat");
    EXPECT_EQ(c->GetArrayName(), "array one");
    EXPECT_EQ(c->GetFactoryName(), "fact0");
    EXPECT_EQ(c->GetConnectionStatus().IsOK(), 1);
    EXPECT_EQ(c->GetConnectionStatus().GetTimeStamp().Seconds(), 2000u);
    // The restored object saves back to exactly the bytes it was read from.
    EXPECT_EQ(Hex(Save(*c)), Hex(golden.Bytes()));
}

// With no factory-name item in the record, the factory name falls back to the device name "sp0".
TEST_F(HostConnectionTest, WithoutFactoryItemTheFactoryNameIsTheDeviceName) {
    sim::WireHostConnection w = SampleWire();
    w.withFactoryItem = false;
    ByteWriter golden;
    sim::PutHostConnection(golden, w);
    auto c = Restore<QW_HostConnection>(golden.Bytes());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetFactoryName(), "sp0");

    // An empty factory-name item counts as none.
    w.withFactoryItem = true;
    w.factoryName = "";
    ByteWriter empty;
    sim::PutHostConnection(empty, w);
    c = Restore<QW_HostConnection>(empty.Bytes());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetFactoryName(), "sp0");
}

// A suffix of 14 lies outside the accepted range. Restore still succeeds, sets the suffix to 0 and
// writes exactly one trace line.
TEST_F(HostConnectionTest, SuffixOutOfRangeIsTracedAndBecomesZero) {
    sim::WireHostConnection w = SampleWire();
    w.suffix = 14;
    ByteWriter golden;
    sim::PutHostConnection(golden, w);
    TraceCapture trace;
    auto c = Restore<QW_HostConnection>(golden.Bytes());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetSuffix(), 0);
    EXPECT_EQ(trace.Count(), 1u);
}

// The failed status keeps its description, its origin and debug value 1 through the
// save-and-restore cycle.
TEST_F(HostConnectionTest, FailedStatusTravels) {
    sim::WireHostConnection w = SampleWire();
    w.status = sim::FailedError("Agent not running", "Agent::Poll");
    w.status.debug[0] = 7;
    ByteWriter golden;
    sim::PutHostConnection(golden, w);
    auto c = Restore<QW_HostConnection>(golden.Bytes());
    ASSERT_TRUE(c);
    QW_ERROR s = c->GetConnectionStatus();
    EXPECT_EQ(s.IsOK(), 0);
    EXPECT_STREQ(s.GetDescription(), "Agent not running");
    EXPECT_STREQ(s.GetErrorOrigination(), "Agent::Poll");
    EXPECT_EQ(s.GetDebugValue1(), 7u);
}

TEST_F(HostConnectionTest, TruncatedRecordGivesNoObject) {
    ByteWriter golden;
    sim::PutHostConnection(golden, SampleWire());
    std::vector<uint8_t> bytes = golden.Bytes();
    // Cutting the record at its last byte, at its middle or after 5 bytes must each yield no
    // object.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{5}}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_FALSE(Restore<QW_HostConnection>(part)) << cut;
    }
}

TEST_F(HostConnectionTest, ConstructorsAndCopy) {
    // The one-argument constructor uses the device name as the factory name and leaves the host
    // empty, the suffix 0 and the status OK.
    QW_HostConnection byDevice("sp1");
    EXPECT_EQ(byDevice.GetDeviceName(), "sp1");
    EXPECT_EQ(byDevice.GetFactoryName(), "sp1");
    EXPECT_EQ(byDevice.GetHostName(), "");
    EXPECT_EQ(byDevice.GetSuffix(), 0);
    EXPECT_EQ(byDevice.GetConnectionStatus().IsOK(), 1);

    QW_HostConnection c = Sample();
    c.SetCallerHostName("caller");
    c.SetLastPollTime(platform::Time(55));
    // Unlike assignment, copy construction also takes the caller host name and the last poll time.
    QW_HostConnection copy(c);
    EXPECT_EQ(copy.GetCallerHostName(), "caller");
    EXPECT_EQ(copy.GetLastPollTime().Seconds(), 55u);
    EXPECT_EQ(copy.GetTimeStamp().Seconds(), 1000u);
    EXPECT_EQ(copy.GetFactoryName(), "fact0");
}

// Assignment takes the source's identity fields but keeps the target's caller host name and last
// poll time. It notifies observers exactly once.
TEST_F(HostConnectionTest, AssignmentKeepsCallerHostNameAndLastPollTime) {
    QW_HostConnection target("sp9");
    target.SetCallerHostName("mine");
    target.SetLastPollTime(platform::Time(77));
    Counter counter;
    target.RegisterObserver(&counter);
    QW_HostConnection source = Sample();
    source.SetCallerHostName("theirs");
    source.SetLastPollTime(platform::Time(88));
    target = source;
    EXPECT_EQ(target.GetDeviceName(), "sp0");
    EXPECT_EQ(target.GetFactoryName(), "fact0");
    EXPECT_EQ(target.GetCallerHostName(), "mine");
    EXPECT_EQ(target.GetLastPollTime().Seconds(), 77u);
    EXPECT_EQ(target.GetTimeStamp().Seconds(), 1000u);
    EXPECT_EQ(counter.count, 1);
    target.DeregisterObserver(&counter);
}

// UpdateHostConnection returns 1 and notifies only when something differs. An equal connection or
// the object itself gives 0 and no notification. One update may notify more than once, hence the
// greater-or-equal check.
TEST_F(HostConnectionTest, UpdateReportsAndNotifiesOnlyRealChanges) {
    QW_HostConnection kept = Sample();
    Counter counter;
    kept.RegisterObserver(&counter);

    QW_HostConnection same = Sample();
    EXPECT_EQ(kept.UpdateHostConnection(same), 0);
    EXPECT_EQ(kept.UpdateHostConnection(kept), 0);
    EXPECT_EQ(counter.count, 0);

    QW_HostConnection failed = Sample();
    failed.SetConnectionStatus(QW_ERROR("app", "X::Y", "broken"));
    EXPECT_EQ(kept.UpdateHostConnection(failed), 1);
    EXPECT_GE(counter.count, 1);
    EXPECT_EQ(kept.GetConnectionStatus().IsOK(), 0);

    int before = counter.count;
    QW_HostConnection renamed = failed;
    // This differs from the kept connection only in its array name, so the update must still count
    // as a change.
    renamed = QW_HostConnection("hostA", "10.1.2.3", "sp0", 2, "lab array", "Pat", "array two", "fact0");
    renamed.SetConnectionStatus(QW_ERROR("app", "X::Y", "broken"));
    EXPECT_EQ(kept.UpdateHostConnection(renamed), 1);
    EXPECT_EQ(kept.GetArrayName(), "array two");
    EXPECT_GT(counter.count, before);
    kept.DeregisterObserver(&counter);
}

// SetConnectionStatus always replaces the status but notifies only when IsOK changes. Two failures
// in a row give one notification, and the return to OK gives a second.
TEST_F(HostConnectionTest, StatusChangeNotifiesOnlyWhenTheOkFlagFlips) {
    QW_HostConnection c("sp0");
    Counter counter;
    c.RegisterObserver(&counter);
    c.SetConnectionStatus(QW_ERROR("app", "X::Y", "first failure"));
    EXPECT_EQ(counter.count, 1);
    c.SetConnectionStatus(QW_ERROR("app", "X::Y", "second failure"));
    EXPECT_EQ(counter.count, 1);
    EXPECT_STREQ(c.GetConnectionStatus().GetDescription(), "second failure");
    c.SetConnectionStatus(QW_ERROR());
    EXPECT_EQ(counter.count, 2);
    c.DeregisterObserver(&counter);
}

class NamedFactory : public QW_Factory {
public:
    explicit NamedFactory(const std::string& name) : QW_Factory(name) {}
    void ProcessRequest(QW_ERROR&, QW_Request*) override {}
};

// Assigning from a plain connection keeps the target's factory pointer. Assigning from a factory
// connection takes the source's pointer, and copy construction and a later update from a plain
// connection leave that pointer in place.
TEST_F(HostConnectionTest, FactoryConnectionKeepsItsFactoryOnAssignmentFromAPlainOne) {
    NamedFactory f1("f1"), f2("f2");
    QW_FactoryHostConnection a(&f1, "h", "", "sp0", 1, "", "", "", "");
    QW_FactoryHostConnection b(&f2, "h", "", "sp0", 1, "", "", "", "x");
    QW_HostConnection plain = Sample();
    a = plain;
    EXPECT_EQ(a._getFactory(), &f1);
    EXPECT_EQ(a.GetDeviceName(), "sp0");
    a = b;
    EXPECT_EQ(a._getFactory(), &f2);
    EXPECT_EQ(a.UpdateHostConnection(plain), 1);
    EXPECT_EQ(a._getFactory(), &f2);
    QW_FactoryHostConnection copy(a);
    EXPECT_EQ(copy._getFactory(), &f2);
}

// With no factory, _getFactory writes a trace line and throws a failed QW_ERROR whose origin and
// description the test checks.
TEST_F(HostConnectionTest, NullFactoryRaisesReasonFour) {
    QW_FactoryHostConnection c(Sample());
    TraceCapture trace;
    try {
        c._getFactory();
        FAIL() << "no raise";
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_FactoryHostConnection::GetFactory");
        EXPECT_STREQ(e.GetDescription(), "Attempt to dereference a null pointer");
        EXPECT_EQ(e.IsOK(), 0);
    }
    EXPECT_TRUE(trace.Contains("QW_FactoryHostConnection::_getFactory() null factory pointer."));
}

}  // namespace
