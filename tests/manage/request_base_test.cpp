// What every request carries and how the agent client treats it: defaults,
// the sending side's identity, reply waits, returned objects, copies.
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_disk_list_requests.h"
#include "manage/qw_feature_requests.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_lun_requests.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_transfer_requests.h"
#include "platform/local_host.h"
#include "platform/os.h"
#include "request_wire.h"
#include "support/trace_capture.h"

namespace requesttest {
namespace {

using testsupport::TraceCapture;

// Adds nothing to RequestTest; every TEST_F in this namespace gets the manager, the counting
// identity_ and the fixed clock that RequestTest sets up.
class RequestBase : public RequestTest {};

TEST_F(RequestBase, DefaultsComeFromTheManagerAndTheSendingHost) {
    QW_ClearLogRequest r;
    // A request built with no arguments reports a reply wait of 25 and client code -1 until the
    // client stamps its own values.
    EXPECT_EQ(r.GetWaitTime(), 25u);
    EXPECT_EQ(r.GetClientCode(), -1);
    EXPECT_EQ(r.GetHostName(), "");
    EXPECT_EQ(r.GetDeviceName(), "");
    EXPECT_EQ(r.GetClientName(), "");
    // Local host name and address are taken from the identity source the fixture provides, so they
    // equal kLocalHost and kLocalAddress rather than the machine's real values.
    EXPECT_EQ(r.GetLocalHostName(), kLocalHost);
    EXPECT_EQ(r.GetLocalAddress(), kLocalAddress);
    // The class level and the revision digits come from the manager's revision object; 93 is the
    // same value the Manager test reads through GetClassLevel.
    EXPECT_EQ(r.GetHighestClassID(), 93);
    EXPECT_EQ(r.GetRevision()->GetRaidRevision(0), 3);
    EXPECT_EQ(r.GetRevision()->GetConnectRevision(1), 2);
    EXPECT_EQ(r.GetRevision()->GetApplicationRevision(0), 0);
    // The time stamp is taken at construction, so it equals kWireNow only because the fixture pins
    // the clock.
    EXPECT_EQ(r.GetTimeStamp().Seconds(), kWireNow);

    // The third argument is the clear-log value; the golden vector for this class encodes it as
    // U32 2.
    QW_ClearLogRequest named("hostA", "sp0", 2);
    EXPECT_EQ(named.GetHostName(), "hostA");
    EXPECT_EQ(named.GetDeviceName(), "sp0");
}

// Three requests of different classes are built, but each identity query is counted once, so the
// answers are fetched for the first request and reused by the manager after that.
TEST_F(RequestBase, LocalHostIsAskedOncePerManager) {
    QW_ClearLogRequest a;
    QW_SetTimeRequest b;
    QW_PollRequest c;
    EXPECT_EQ(identity_.hostNameCalls, 1);
    EXPECT_EQ(identity_.hostAddressCalls, 1);
}

// No QW_RAIDXX exists in this scope, so the request constructor's lookup of the manager fails and
// throws instead of building a request.
TEST(RequestWithoutManager, ConstructionRaisesReasonFour) {
    // A fixed identity is installed so that the only thing missing is the manager, and no system
    // lookup can run.
    testsupport::FixedIdentity identity;
    TraceCapture trace;
    try {
        QW_ClearLogRequest r;
        // Reached only if the constructor returned normally, which this test treats as a failure.
        FAIL() << "a request was made without a manager";
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_RAIDXX::GetRAIDXX");
        EXPECT_STREQ(e.GetDescription(), "Attempt to dereference a null pointer");
        // IsOK returns 0, so the thrown error counts as a failure and not as a status.
        EXPECT_EQ(e.IsOK(), 0);
    }
    // The failed lookup writes exactly one trace line, and that line names the null singleton.
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_RAIDXX::GetRAIDXX() - Null _theRAIDXX"});
}

// A second manager built while the first is alive only logs a warning, and the singleton keeps
// pointing at the first one.
TEST(Manager, SecondManagerLeavesTheFirstAsSingleton) {
    testsupport::FixedIdentity identity;
    QW_RAIDXX first;
    {
        TraceCapture trace;
        QW_RAIDXX second;
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_RAIDXX::QW_RAIDXX() - multiple RAIDXXs"});
        // While the second manager is alive, GetRAIDXX still returns the first.
        EXPECT_EQ(QW_RAIDXX::GetRAIDXX(), &first);
    }
    // Destroying the extra manager does not clear the singleton; the first manager is still
    // returned.
    EXPECT_EQ(QW_RAIDXX::GetRAIDXX(), &first);
    // These are the manager's own defaults, read without any request having been made.
    EXPECT_EQ(first.GetDefaultBaud(), 9600);
    EXPECT_EQ(first.GetEventLogReadCount(), 0);
    EXPECT_EQ(first.GetRevision()->GetClassLevel(), 93);
    EXPECT_EQ(first.GetRevision()->GetUtilRevision(0), 3);
}

// Reply wait and returned objects of each class, with the stored wait time
// 120 that the client stamps in.
TEST_F(RequestBase, WaitAndReturnedObjectsFollowTheClass) {
    // One registered class: the reply wait it reports after SetWaitTime(120), and whether it keeps
    // returned objects.
    struct Row {
        uint16_t classId;
        unsigned int wait;
        int returnsObjects;
    } rows[] = {
        {0x25, 240, 1}, {0x26, 120, 0}, {0x27, 120, 0}, {0x28, 120, 0}, {0x29, 120, 0}, {0x2a, 120, 0}, {0x32, 0, 0},   {0x33, 120, 0},
        {0x35, 120, 0}, {0x36, 120, 0}, {0x39, 120, 0}, {0x3a, 120, 0},
        {0x41, 120, 0}, {0x42, 120, 0}, {0x44, 120, 0}, {0x46, 120, 0}, {0x49, 120, 0}, {0x55, 120, 0},
        {0x56, 120, 0}, {0x57, 120, 0}, {0x59, 240, 1}, {0x5a, 0, 0},   {0x5b, 0, 0},   {0x5c, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.classId);
        // The object is built from its class ID alone, the same way a decoder builds one; the
        // unique_ptr owns it through the Persistent base.
        std::unique_ptr<platform::Persistent> p(platform::ClassRegistry::Create(row.classId));
        // Every ID in the table must name a QW_Request; a null result fails that row only.
        auto* r = dynamic_cast<QW_Request*>(p.get());
        ASSERT_NE(r, nullptr);
        r->SetWaitTime(120);
        // The reported wait depends on the class. For 120 set, 0x25 and 0x59 report 240, 0x32,
        // 0x5a, 0x5b and 0x5c report 0, and every other class reports 120.
        EXPECT_EQ(r->GetWaitTime(), row.wait);
        // The stored value is 120 in every row, so the class rule is applied when the wait is
        // read, not when it is set.
        EXPECT_EQ(r->GetStoredWaitTime(), 120u);
        EXPECT_EQ(r->ReturnsObjects(), row.returnsObjects);
    }
}

TEST_F(RequestBase, UnlimitedRequestsStoreZeroFromConstruction) {
    // These four classes store a wait of 0 from construction onward, whether they are built with
    // the default constructor or the full one.
    EXPECT_EQ(QW_FirmwareRequest().GetStoredWaitTime(), 0u);
    EXPECT_EQ(QW_FirmwareRequest("h", "d", "t", "f", 0, 1, 1).GetStoredWaitTime(), 0u);
    EXPECT_EQ(QW_UploadDumpRequest("h", "d", "t", "p", 0, 1).GetStoredWaitTime(), 0u);
    EXPECT_EQ(QW_DownloadDiskRequest().GetStoredWaitTime(), 0u);
    EXPECT_EQ(QW_CruBlockReadRequest().GetStoredWaitTime(), 0u);
    QW_UploadDumpRequest upload;
    // UploadDump defaults to SP selection 1 and disk 0.
    EXPECT_EQ(upload.GetSPSelection(), 1);
    EXPECT_EQ(upload.GetDisk(), 0);
}

// The copy constructor stores the source's reply wait, while assignment copies the stored wait
// unchanged.
TEST_F(RequestBase, CopyStoresTheReplyWaitAndAssignmentTheStoredWait) {
    QW_PollRequest poll;
    poll.SetWaitTime(60);
    QW_PollRequest copy(poll);
    // Poll was set to 60, so its reply wait is 120, and that reply wait is what the copy stores.
    EXPECT_EQ(copy.GetStoredWaitTime(), 120u);
    QW_PollRequest assigned;
    assigned = poll;
    EXPECT_EQ(assigned.GetStoredWaitTime(), 60u);

    QW_FirmwareRequest firmware;
    firmware.SetWaitTime(120);
    // Firmware's reply wait is 0, so its copy stores 0 even though 120 was set on the source.
    EXPECT_EQ(QW_FirmwareRequest(firmware).GetStoredWaitTime(), 0u);
    QW_ClearLogRequest plain;
    plain.SetWaitTime(45);
    // For a class whose reply wait equals its stored wait, a copy keeps the set value 45.
    EXPECT_EQ(QW_ClearLogRequest(plain).GetStoredWaitTime(), 45u);
}

TEST_F(RequestBase, CopiesKeepEveryRequestField) {
    QW_RebootSPRequest r("hostA", "sp1", 2, 1);
    r.SetClientName("someone");
    r.SetClientCode(-7);
    r.SetTimeStamp(platform::Time(12345));
    QW_RebootSPRequest copy(r);
    // Equal encodings show that the copy carries every field that goes on the wire, including the
    // client name and code.
    EXPECT_EQ(Encode(copy), Encode(r));
    EXPECT_EQ(copy.GetClientCode(), -7);
    EXPECT_EQ(copy.GetTimeStamp().Seconds(), 12345u);

    // Assignment into a default-built request overwrites both the base request fields and the
    // class fields (SP and reset mode).
    QW_RebootSPRequest assigned;
    assigned = r;
    EXPECT_EQ(assigned.GetHostName(), "hostA");
    EXPECT_EQ(assigned.GetSP(), 2);
    EXPECT_EQ(assigned.GetResetMode(), 1);
    EXPECT_EQ(assigned.GetClientName(), "someone");
    EXPECT_EQ(assigned.GetTimeStamp().Seconds(), 12345u);
}

TEST_F(RequestBase, ReturnedObjectsStayWithTheClassesThatKeepThem) {
    QW_ClearLogRequest a, b;
    QW_ObjectList list{&a, &b};
    QW_ClearLogRequest plain;
    // ClearLog does not keep the list it is given, and GetReturnedObjects empties the caller's
    // list, which held two pointers before the call.
    plain.SetReturnedObjects(list);
    plain.GetReturnedObjects(list);
    EXPECT_TRUE(list.empty());

    QW_PollRequest poll;
    poll.SetReturnedObjects(QW_ObjectList{&a, &b});
    QW_ObjectList taken{&plain};
    // GetReturnedObjects replaces the contents of the caller's list rather than appending to them:
    // &plain is gone afterwards.
    poll.GetReturnedObjects(taken);
    EXPECT_EQ(taken, (QW_ObjectList{&a, &b}));
    // Both copying and assigning a poll request carry the returned-object list over. Assignment
    // also drops the one the target held before.
    QW_PollRequest copy(poll);
    copy.GetReturnedObjects(taken);
    EXPECT_EQ(taken, (QW_ObjectList{&a, &b}));
    QW_PollRequest assigned;
    assigned.SetReturnedObjects(QW_ObjectList{&plain});
    assigned = poll;
    assigned.GetReturnedObjects(taken);
    EXPECT_EQ(taken, (QW_ObjectList{&a, &b}));

    // The mode page class reports that it returns objects, but its copy constructor does not carry
    // the list over, so pageCopy hands back an empty list.
    QW_ModePageRequest page;
    page.SetReturnedObjects(QW_ObjectList{&a});
    QW_ModePageRequest pageCopy(page);
    pageCopy.GetReturnedObjects(taken);
    EXPECT_TRUE(taken.empty());
}

TEST_F(RequestBase, ClassDefaultsThatAreNotZero) {
    QW_TrespassRequest trespass;
    // A default trespass request carries code 3 and LUN 255, not zeros.
    EXPECT_EQ(trespass.GetTrespassCode(), 3);
    EXPECT_EQ(trespass.GetLUNNumber(), 255);
    EXPECT_EQ(trespass.GetSP(), 0);
    EXPECT_EQ(QW_RAIDOptimizationRequest().GetRAIDOptimizationType(), 2);
    // A default bind/unbind request is a bind.
    EXPECT_EQ(QW_BindUnbindRequest().IsBind(), 1);
    EXPECT_EQ(QW_ChangeLunRequest().IsPrefetchToDefaults(), 0);
    QW_PollRequest poll;
    // A default poll request has no subsystem class, is not forced, and has a last-poll time of 0.
    EXPECT_EQ(poll.GetSubsystemClassID(), 0);
    EXPECT_EQ(poll.IsForced(), 0);
    EXPECT_EQ(poll.GetLastPollTime().Seconds(), 0u);
}

TEST_F(RequestBase, SetTimeDefaultsToItsConstructionTime) {
    QW_SetTimeRequest r;
    // Without an explicit time, the time to set is the construction time, which is the fixed
    // kWireNow.
    EXPECT_EQ(r.GetTime().Seconds(), kWireNow);
    EXPECT_EQ(r.IsBatteryTestTime(), 0);
}

}  // namespace
}  // namespace requesttest

namespace requesttest {
namespace {

// The system's own source: a name, and a dotted IPv4 address or one blank.
TEST(LocalIdentity, SystemSourceGivesAnAddressOrABlank) {
    // No fixed identity is installed here, so Current returns the source that asks the operating
    // system.
    QW_LocalIdentity& system = QW_LocalIdentity::Current();
    std::string address = system.HostAddress();
    // A single blank stands for an address that could not be found. Any other value must be
    // exactly four dotted groups of digits.
    if (address != " ") {
        int dots = 0;
        for (char c : address) {
            if (c == '.') ++dots;
            else EXPECT_TRUE(c >= '0' && c <= '9') << address;
        }
        EXPECT_EQ(dots, 3) << address;
    }
    // Asked once per process, the answers are those of the separate queries.
    EXPECT_EQ(system.HostName(), QW_RAIDXX_GLOBALS::GetLocalHostID());
    EXPECT_EQ(address, QW_RAIDXX_GLOBALS::GetLocalHostAddress());
    EXPECT_EQ(system.HostAddress(), address);
    EXPECT_EQ(system.UserName(), platform::UserName());
    // While a FixedIdentity is alive, Current returns that object instead of the system source.
    testsupport::FixedIdentity fixed("h", "a", "u");
    EXPECT_EQ(&QW_LocalIdentity::Current(), &fixed);
    EXPECT_EQ(QW_LocalIdentity::Current().UserName(), "u");
}

// Counts the address lookups made through CountingQuery during the child run.
int g_hostQueries = 0;
// Counts the call, then forwards it unchanged to getaddrinfo, so the lookup results stay real.
int CountingQuery(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    ++g_hostQueries;
    return getaddrinfo(node, service, hints, result);
}

// Environment variable that marks the re-executed child, so the child runs the check instead of
// forking again.
constexpr char kOnceChild[] = "QRVX_IDENTITY_ONCE_CHILD";

TEST(LocalIdentity, SystemSourceLooksUpTheHostOncePerProcess) {
    // The system source keeps its answers for the life of the process, so
    // the count is only meaningful in a fresh one: the test runs itself
    // again as a new process and checks there.
    if (std::getenv(kOnceChild) == nullptr) {
        // The child sets the marker and replaces itself with this same test binary, filtered to
        // run only this test.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv(kOnceChild, "1", 1);
            const char* argv[] = {"test_manage", "--gtest_filter=LocalIdentity.SystemSourceLooksUpTheHostOncePerProcess",
                                  nullptr};
            ::execv("/proc/self/exe", const_cast<char* const*>(argv));
            ::_exit(127);
        }
        // The parent passes only if the child exited normally with status 0, which the test runner
        // returns when every test in it passed.
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the run in a fresh process failed";
        return;
    }
    // The counting hook must be installed before the first call to Current in this fresh process,
    // or the one lookup would go uncounted.
    platform::SetAddressQuery(&CountingQuery);
    QW_LocalIdentity& system = QW_LocalIdentity::Current();
    const std::string name = system.HostName();
    const std::string address = system.HostAddress();
    // A single lookup has to supply both the name and the address.
    EXPECT_EQ(g_hostQueries, 1);
    // Repeated reads must return the cached strings without another lookup.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(system.HostName(), name);
        EXPECT_EQ(system.HostAddress(), address);
    }
    EXPECT_EQ(g_hostQueries, 1);
    // Clears the hook so later code in this process does not go through CountingQuery.
    platform::SetAddressQuery(nullptr);
}

}  // namespace
}  // namespace requesttest
