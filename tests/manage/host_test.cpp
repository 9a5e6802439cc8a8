/*
 * Tests QW_Host, which owns the factory passed to its constructor and keeps pointers to host
 * connections it does not own. AddHostConnection merges a connection into an existing entry when
 * the host name matches ignoring case and the device name matches exactly; otherwise it appends,
 * and it returns the new count. Out-of-range indexes and a missing factory raise QW_ERROR and
 * write a trace line. The file also checks identity equality on hosts and factories, and the line
 * layout of QW_RAIDXX_GLOBALS::OutputConnections: a count line, then four lines per connection.
 */
#include "manage/qw_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_factory.h"
#include "manage/qw_host_connection.h"
#include "support/trace_capture.h"

namespace {

using testsupport::TraceCapture;

// Counts its destructions.
class CountedFactory : public QW_Factory {
public:
    // destroyed points at a counter the test owns, so the counter must outlive the factory for the
    // destructor's increment to be valid.
    CountedFactory(const std::string& name, int* destroyed) : QW_Factory(name), destroyed_(destroyed) {}
    ~CountedFactory() override { ++*destroyed_; }
    // No request is sent through this factory in these tests, so ProcessRequest does nothing.
    void ProcessRequest(QW_ERROR&, QW_Request*) override {}

private:
    int* destroyed_;
};

// Address and suffix are fixed, and description and contact are blank. The device name is passed
// again as the last argument, and the array name defaults to empty.
QW_HostConnection Connection(const std::string& host, const std::string& device,
                             const std::string& array = "") {
    return QW_HostConnection(host, "10.0.0.1", device, 1, "", "", array, device);
}

// The host lives in its own scope so that its destructor runs before the checks. A count of 1
// shows it deleted its factory exactly once. Reading c afterwards shows the host left its
// connections alone.
TEST(Host, DestroyingTheHostDeletesItsFactoryOnceAndLeavesConnectionsAlive) {
    int destroyed = 0;
    QW_HostConnection c = Connection("hostA", "sp0");
    {
        QW_Host host(new CountedFactory("hostA", &destroyed));
        host.AddHostConnection(&c);
        EXPECT_EQ(host.GetName(), "hostA");
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(c.GetDeviceName(), "sp0");
}

TEST(Host, SameHostIgnoringCaseAndSameDeviceUpdatesTheEntry) {
    int destroyed = 0;
    QW_Host host(new CountedFactory("hostA", &destroyed));
    QW_HostConnection first = Connection("hostA", "sp0", "old");
    first.SetCallerHostName("caller");
    QW_HostConnection again = Connection("HOSTA", "sp0", "new");
    QW_HostConnection otherDevice = Connection("hostA", "sp1");
    QW_HostConnection otherCase = Connection("hostA", "SP0");

    // "HOSTA" matches "hostA" ignoring case and the device matches, so adding again returns 1 and
    // copies array and host name into first, while first keeps its caller host name. "SP0" differs
    // from "sp0", so it becomes a third entry.
    EXPECT_EQ(host.AddHostConnection(&first), 1);
    EXPECT_EQ(host.AddHostConnection(&again), 1);
    EXPECT_EQ(host.GetHostConnectionAt(0), &first);
    EXPECT_EQ(first.GetArrayName(), "new");
    EXPECT_EQ(first.GetHostName(), "HOSTA");
    EXPECT_EQ(first.GetCallerHostName(), "caller");

    EXPECT_EQ(host.AddHostConnection(&otherDevice), 2);
    EXPECT_EQ(host.AddHostConnection(&otherCase), 3);  // device names are exact
    EXPECT_EQ(host.GetDeviceNameAt(1), "sp1");
    EXPECT_EQ(host.GetNumberOfHostConnections(), 3);
}

TEST(Host, IndexOutOfRangeRaisesReasonOneWithTheTrace) {
    int destroyed = 0;
    QW_Host host(new CountedFactory("hostA", &destroyed));
    QW_HostConnection c = Connection("hostA", "sp0");
    host.AddHostConnection(&c);
    // The capture starts after the add, so it records only the two raises.
    TraceCapture trace;
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0) host.GetHostConnectionAt(1);
            else host.GetDeviceNameAt(1);
            FAIL() << "no raise";
        } catch (const QW_ERROR& e) {
            // GetDeviceNameAt reports GetHostConnectionAt as its origination, so it raises from
            // inside that method.
            EXPECT_STREQ(e.GetErrorOrigination(), "QW_Host::GetHostConnectionAt");
            EXPECT_STREQ(e.GetDescription(), "Value out of range");
            EXPECT_EQ(e.GetDebugValue1(), 1u);
        }
    }
    EXPECT_EQ(trace.Count(), 2u);
    // The trace line gives the requested index and the list size, both 1 here.
    EXPECT_TRUE(trace.Contains("QW_Host::GetHostConnectionAt 1 1"));
}

TEST(Host, WithoutFactoryNameAndFactoryRaiseReasonFour) {
    QW_Host host;
    TraceCapture trace;
    EXPECT_THROW(host.GetFactory(), QW_ERROR);
    try {
        // GetName with no factory raises with GetFactory's origination, so the name is read
        // through the factory.
        host.GetName();
        FAIL() << "no raise";
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_Host::GetFactory");
        EXPECT_STREQ(e.GetDescription(), "Attempt to dereference a null pointer");
    }
    EXPECT_TRUE(trace.Contains("QW_Host::GetFactory() null factory pointer."));
}

// Equality compares identity, so two default hosts differ and two factories with the same name
// differ. MatchesName gives 0 for the factory's own name.
TEST(Host, IdentityComparisons) {
    QW_Host a, b;
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    int destroyed = 0;
    CountedFactory f1("x", &destroyed), f2("x", &destroyed);
    EXPECT_TRUE(f1 == f1);
    EXPECT_FALSE(f1 == f2);
    EXPECT_EQ(f1.MatchesName("x"), 0);
}

TEST(OutputConnections, FourLinesPerConnectionAfterTheCount) {
    QW_HostConnection a("hostA", "10.0.0.1", "sp0", 1, "first", "Pat", "arr0", "sp0");
    QW_HostConnection b("hostB", "10.0.0.2", "sp1", 5, "second", "Sam", "arr1", "sp1");
    std::vector<std::string> lines{"before"};
    // Lines are appended after whatever the vector already holds. Suffix 1 prints as "A" and
    // suffix 5 as "1".
    QW_RAIDXX_GLOBALS::OutputConnections({&a, &b}, lines);
    std::vector<std::string> expected{
        "before",
        "There are 2 connection(s) to this subsystem",
        "Connection #0 is located on host hostA at device location sp0, suffix A",
        "Description: first",
        "Array name: arr0",
        "Contact person: Pat",
        "Connection #1 is located on host hostB at device location sp1, suffix 1",
        "Description: second",
        "Array name: arr1",
        "Contact person: Sam",
    };
    EXPECT_EQ(lines, expected);
}

TEST(OutputConnections, LongNamesAreNotCut) {
    std::string host(300, 'h');
    QW_HostConnection a(host, "", "sp0", 0, "", "", "", "");
    std::vector<std::string> lines;
    QW_RAIDXX_GLOBALS::OutputConnections({&a}, lines);
    ASSERT_EQ(lines.size(), 5u);
    // A 300-character host name comes out whole. Suffix 0 prints as a blank, which after the
    // separating space leaves two trailing spaces.
    EXPECT_EQ(lines[1], "Connection #0 is located on host " + host + " at device location sp0, suffix  ");
    lines.clear();
    // An empty list still yields the count line.
    QW_RAIDXX_GLOBALS::OutputConnections({}, lines);
    EXPECT_EQ(lines, std::vector<std::string>{"There are 0 connection(s) to this subsystem"});
}

}  // namespace
