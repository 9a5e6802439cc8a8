// qrvxcli command lines through the engine's entry against the fake agent:
// a real TCP server on 127.0.0.1 answering with hand-written records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/cli_entry.h"
#include "cli/firmware_commands.h"
#include "cli/lun_read_block.h"
#include "cli/invocation.h"
#include "cli_test_util.h"
#include "foundation/qw_class_ids.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_register.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_client_factory.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_subsystem.h"
#include "manage/qw_transfer_requests.h"
#include "support/model_wire.h"
#include "sim/agent_replies.h"
#include "sim/fake_agent.h"
#include "sim/sim_sp.h"
#include "support/hostile_peer.h"
#include "support/trace_capture.h"
#include "support/wire_records.h"

#include <chrono>

namespace {

using sim::Exchange;

// Runs whole qrvxcli command lines through RunCliInvocation and batch::RunBatch against a
// FakeAgent on loopback. Each test checks the report files, the text on standard output and error,
// the result line and the requests the agent received. Answer is the agent's handler: it answers
// revision requests, subsystem queries and polls, and passes anything else to other_. A query is
// answered either with an "sd1" descriptor and its LUN list, optionally a second array, or with
// one whole Skelm array with SPs spa and spb. The fixture's fields shape these answers and count
// queries and polls, so tests can see when the manager, whose state persists between Run calls in
// a test, asks again or only polls. EndToEndHostile swaps the agent for a HostilePeer to bound how
// long and how much the client reads.
class EndToEnd : public ::testing::Test {
protected:
    // The client manager keeps hosts across Run calls, so each test first drops the loopback agent
    // host.
    void SetUp() override {
        // Every test starts from a manager that knows no agent host.
        clitest::ForgetLoopbackAgent();
        // The lambda captures this, so fields a test changes after SetUp still shape the answers.
        agent_.SetHandler([this](const sim::Received& r) { return Answer(r); });
    }

    // The agent: its revision, its one Skelm array "sd1" with the LUNs, an
    // empty answer to polls.
    Exchange Answer(const sim::Received& r) {
        // Each request is dispatched on the class id of the decoded request.
        switch (r.ClassId()) {
            case QW_RevisionRequest_ClassId:
                return Exchange::Reply(
                    sim::ReplyStream().Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes());
            case QW_QueryServerSubsystemsRequest_ClassId: {
                // Every subsystem query is counted, so tests can tell a fresh query apart from
                // reuse of a known array.
                ++queries_;
                if (wholeSubsystem_) {
                    // The array as one Skelm record: SPs A ("spa") and B ("spb")
                    // with three log entries each, LUN 1 on disk 7_5.
                    sim::WireSkelmSubsystem skelm;
                    // Both connections take their host from connectionHost_, so a test can make
                    // the array belong to a host other than 127.0.0.1.
                    skelm.base.connections = {sim::SPConnection(connectionHost_, "spa", 1),
                                              sim::SPConnection(connectionHost_, "spb", 2)};
                    for (sim::WireHostConnection& c : skelm.base.connections) c.hostAddress = connectionAddress_;
                    // SP A's factory name is set only when a test gives one. The readlun test uses
                    // it as the SCSI address.
                    if (!spaFactory_.empty()) skelm.base.connections[0].factoryName = spaFactory_;
                    skelm.base.name = "array";
                    modeltest::Wire::LUNValues lun;
                    lun.lun = 1;
                    lun.partitions.push_back({0x10000, 0x800000, 7, 5, 1, 1, 7, 5});
                    skelm.luns.push_back(lun);
                    modeltest::Wire wire;
                    sim::PutSkelmSubsystem(wire, skelm);
                    // Each reply ends with an error record, and an OK error marks success.
                    sim::PutError(wire.w, sim::OkError());
                    return Exchange::Reply(wire.Bytes());
                }
                modeltest::Wire wire;
                sim::WireSubsystemDescriptor d;
                // The class comes from subsystemClass_, so a test can describe an inaccessible
                // array instead.
                d.subsystemClassId = subsystemClass_;
                d.connection.hostName = "agenthost";
                d.connection.hostAddress = "127.0.0.1";
                d.connection.deviceName = "sd1";
                // Only a query that names secondDevice_ gets that device back as a 20-slot array.
                // All other queries still describe sd1.
                if (auto* q = dynamic_cast<QW_QueryServerSubsystemsRequest*>(r.request.get());
                    q != nullptr && !secondDevice_.empty() && q->GetDeviceName() == secondDevice_) {
                    d.subsystemClassId = QW_20PellinSubsystem_ClassId;
                    d.connection.deviceName = secondDevice_;
                }
                d.connection.factoryName = "sd1";
                d.connection.suffix = 1;
                // The failure text carried in the connection status becomes the tail of the CLI's
                // error line.
                if (subsystemClass_ == QW_InaccessibleSubsys_ClassId)
                    d.connection.status = sim::FailedError("SP A does not answer");
                sim::PutSubsystemDescriptor(wire.w, d);
                // Only a Skelm descriptor is followed by LUN data. Other classes send the
                // descriptor alone.
                if (subsystemClass_ == QW_SkelmSubsystem_ClassId) {
                    // The LUN numbers list (object part, type 1, count, numbers), then each LUN.
                    wire.Begin(QW_ComponentList_ClassId);
                    wire.ObjectPart();
                    wire.U32(1);
                    wire.U32(static_cast<uint32_t>(luns_.size()));
                    for (int lun : luns_) wire.U32(static_cast<uint32_t>(lun));
                    wire.End();
                    // Each listed LUN follows as its own record with RAID type 1, which the luns
                    // report prints as RAID5.
                    for (int lun : luns_) {
                        modeltest::Wire::LUNValues v;
                        v.lun = lun;
                        v.raidType = 1;  // RAID-5
                        v.elementSize = 128;
                        wire.LUN(v);
                    }
                }
                sim::PutError(wire.w, sim::OkError());
                return Exchange::Reply(wire.Bytes());
            }
            case QW_PollRequest_ClassId:
                ++polls_;
                // When pollFails_ is set, the poll reply carries a failed error instead of OK.
                if (pollFails_) return Exchange::Reply(sim::ReplyStream().Error(sim::FailedError("SP A does not answer")).Bytes());
                return Exchange::Reply(sim::ReplyStream().Error(sim::OkError()).Bytes());
            default:
                // Requests other than these go to other_ when a test sets it; otherwise they get
                // an "unexpected" failure.
                if (other_) return other_(r);
                return Exchange::Reply(sim::ReplyStream().Error(sim::FailedError("unexpected")).Bytes());
        }
    }

    // The argv pointers point into words, which outlives the call. Standard output is captured for
    // the whole call, and the status, the console text and the result line are returned.
    int Run(std::vector<std::string> words, std::string* console = nullptr, std::string* result = nullptr) {
        // The program name is prepended so the words start at argv[1].
        words.insert(words.begin(), "qrvxcli");
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        testsupport::TraceCapture trace;
        // Capturing descriptor 1 catches what the CLI writes to standard output.
        testsupport::FdCapture out(1);
        std::string text;
        int status = RunCliInvocation(text, static_cast<int>(argv.size()), argv.data());
        std::string o = out.Text();
        if (console) *console = o;
        if (result) *result = text;
        return status;
    }

    // The agent's port as text, for the -s option.
    std::string Port() const { return std::to_string(agent_.Port()); }

    clitest::ScratchDir dir_;
    sim::FakeAgent agent_;
    // The default class makes each query describe a Skelm array with the LUNs in luns_.
    uint16_t subsystemClass_ = QW_SkelmSubsystem_ClassId;
    // When set, each query is answered with the whole Skelm array instead of the sd1 descriptor.
    bool wholeSubsystem_ = false;
    // The LUN numbers the sd1 descriptor lists, in this order.
    std::vector<int> luns_{0, 3};
    // The host name the whole array's connections carry.
    std::string connectionHost_ = "agenthost";
    // ... and the host address they carry.
    std::string connectionAddress_ = "127.0.0.1";
    // The factory name (SCSI address on the agent's host) of SP A's connection.
    std::string spaFactory_;
    // Answers the requests the cases above do not.
    std::function<Exchange(const sim::Received&)> other_;
    // Counts of subsystem queries and polls received by the agent.
    int queries_ = 0;
    int polls_ = 0;
    // Makes each poll reply fail while it is set.
    bool pollFails_ = false;
    // A second array, a 20-slot one, that the agent describes only when a
    // query names it.
    std::string secondDevice_;
};

TEST_F(EndToEnd, LunsReportIntoTheNamedFile) {
    std::string console;
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-f", "luns.txt", "luns", "-num", "-typ"}, &console), 0);
    EXPECT_EQ(console, "");
    EXPECT_EQ(clitest::ReadFile("luns.txt"),
              "\nLUN Information\n===============\n\n127.0.0.1  \n"
              "\nUnit Number:               \t0\nUnit Type:                 \tRAID5\n\n"
              "\nUnit Number:               \t3\nUnit Type:                 \tRAID5\n\n"
              "\n");
    EXPECT_FALSE(clitest::FileExists("output.txt"));
    // One run makes one subsystem query.
    EXPECT_EQ(queries_, 1);
}

TEST_F(EndToEnd, EchoCopiesTheReportToTheConsole) {
    std::string console;
    // -o copies the report to standard output unchanged. "3" keeps only that LUN.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-o", "luns", "3", "-num"}, &console), 0);
    const std::string report = clitest::ReadFile("output.txt");
    EXPECT_EQ(report, "\nLUN Information\n===============\n\n127.0.0.1  \n\nUnit Number:               \t3\n\n\n");
    EXPECT_EQ(console, report);
}

// Each line fails with status -1. The result line, the console and out.txt all hold only the error
// line, each of the last two with a line end.
TEST_F(EndToEnd, FailuresLeaveOnlyTheErrorLine) {
    struct Case {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"nosuch"}, nullptr},  // the command set text
        {{"luns", "-Num"}, "Invalid Switch: -Num"},
        {{"luns", "-f"}, "Invalid Switch: -f"},
        {{"-d", "sd9", "luns"}, "Invalid Device Namesd9"},
        {{"-d", "sd9", "log"}, "Invalid Device Namesd9"},
        {{"log", "5"}, "Invalid Switch: 5"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"-h", "127.0.0.1", "-s", Port(), "-f", "out.txt"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // out.txt is filled with stale text before each case to show it is rewritten, not appended
        // to.
        clitest::WriteFile("out.txt", "stale\n");
        std::string console, result;
        EXPECT_EQ(Run(words, &console, &result), -1) << c.words.back();
        // A null error marks the unknown-command case. Its text starts with the command set list,
        // so only that prefix is fixed, and the whole result is then used as the expected text.
        std::string expected = c.error ? c.error : "Command Set: bbu            chassis        devices\n";
        if (!c.error) {
            EXPECT_EQ(result.substr(0, expected.size()), expected);
            expected = result;
        }
        EXPECT_EQ(result, expected);
        EXPECT_EQ(console, expected + "\n");
        EXPECT_EQ(clitest::ReadFile("out.txt"), expected + "\n") << c.words.back();
    }
}

// On failure the echoed header is on standard error, while the error line is on standard output
// and replaces the report in output.txt.
TEST_F(EndToEnd, EchoOfAFailingCommandGoesToStandardErrorBeforeTheErrorLine) {
    testsupport::FdCapture err(2);
    std::string console, result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-o", "-d", "sd9", "luns"}, &console, &result), -1);
    // The header names the device as given on the command line (sd9), even though the command then
    // refuses it.
    EXPECT_EQ(err.Text(), "\nLUN Information\n===============\n\n127.0.0.1 sd9  \n");
    EXPECT_EQ(console, "Invalid Device Namesd9\n");
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Invalid Device Namesd9\n");
}

TEST_F(EndToEnd, EchoOfAnOutputFileThatIsNoRegularFile) {
    // The copy must not read a device until its end: such a file is refused
    // before anything is written or copied, and the error goes to output.txt.
    for (const char* name : {"/dev/zero", "/dev/null"}) {
        testsupport::FdCapture err(2);
        std::string console, result;
        // With -f, the error goes to output.txt, not to the named device file.
        EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-o", "-f", name, "luns"}, &console, &result), -1);
        EXPECT_EQ(result, std::string("File Name is Invalid: ") + name);
        EXPECT_EQ(console, result + "\n");
        EXPECT_EQ(err.Text(), "");
        EXPECT_EQ(clitest::ReadFile("output.txt"), result + "\n");
    }
    // An error line meant for such a file goes to output.txt as well.
    std::string result;
    // Without -o the same file is refused, and an error line meant for it goes to output.txt.
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-f", "/dev/null", "luns", "-x"}, nullptr, &result), -1);
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Invalid Switch: -x\n");
}

TEST_F(EndToEnd, ReportsOfAHostWithoutArraysFail) {
    // The agent's array is reached through another host: no report finds a
    // subsystem for the host given, sp included.
    wholeSubsystem_ = true;
    connectionHost_ = "elsewhere";
    connectionAddress_ = "elsewhere";
    // All five reports, sp included, fail the same way when the host owns no array.
    for (const char* command : {"sp", "luns", "chassis", "disks", "systemmemory"}) {
        std::string result;
        EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), command}, nullptr, &result), -1) << command;
        EXPECT_EQ(result, "Unknown Subystem") << command;
        EXPECT_EQ(clitest::ReadFile("output.txt"), "Unknown Subystem\n") << command;
    }
}

TEST_F(EndToEnd, OutputFileThatCannotBeOpenedIsReportedInOutputTxt) {
    std::string result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-f", "no-dir/r.txt", "luns"}, nullptr, &result), -1);
    EXPECT_EQ(result, "File Name is Invalid: no-dir/r.txt");
    EXPECT_EQ(clitest::ReadFile("output.txt"), "File Name is Invalid: no-dir/r.txt\n");
}

TEST_F(EndToEnd, PortAndTimeoutValuesThatAreNotNumbersInRangeAreRefused) {
    // 65536 + the agent's port would reach the agent if the number wrapped;
    // "abc" would be port 0 or no time limit, "" the default port.
    const std::string wrapped = std::to_string(65536 + agent_.Port());
    // Each pair is one bad value on an otherwise valid line. For -t cases a good -s is added so
    // that only the time-out is wrong.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-s", wrapped}, {"-s", "-5"}, {"-s", "abc"}, {"-s", ""}, {"-s", "0"}, {"-s", Port() + "x"},
        {"-t", "abc"},   {"-t", "-5"}, {"-t", ""},    {"-t", "5s"}, {"-t", "1000001"},
    };
    for (const auto& [option, value] : cases) {
        std::string result;
        std::vector<std::string> words{"-h", "127.0.0.1", "-f", "out.txt"};
        if (option == "-t") words.insert(words.end(), {"-s", Port()});
        words.insert(words.end(), {option, value, "luns"});
        EXPECT_EQ(Run(words, nullptr, &result), -1) << option << " " << value;
        // The error names the option and the refused value, separated by a space.
        EXPECT_EQ(result, "Invalid Switch: " + option + " " + value);
        EXPECT_EQ(clitest::ReadFile("out.txt"), result + "\n");
    }
    // No refused line opened a connection to the agent.
    EXPECT_EQ(agent_.ConnectionCount(), 0u);
    EXPECT_EQ(GetCliManager().GetRequestTimeout(), 120);  // nothing of a refused line is kept

    // 0 is no limit, and a value in range is used.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-t", "0", "luns"}), 0);
    EXPECT_EQ(GetCliManager().GetRequestTimeout(), 0);
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-t", "30", "luns"}), 0);
    EXPECT_EQ(GetCliManager().GetRequestTimeout(), 30);
}

// The inner agent is destroyed at the end of its block, leaving a port nothing listens on.
TEST_F(EndToEnd, AgentThatCannotBeReached) {
    std::string port;
    {
        sim::FakeAgent closed;
        port = std::to_string(closed.Port());
    }
    std::string result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", port, "-t", "5", "luns"}, nullptr, &result), -1);
    EXPECT_EQ(result.rfind("Error contacting agent, verify agent status ", 0), 0u) << result;
    // 44 is the length of the fixed prefix "Error contacting agent, verify agent status ", so the
    // result also carries a reason after it.
    EXPECT_GT(result.size(), 44u);
    EXPECT_EQ(clitest::ReadFile("output.txt"), result + "\n");
}

// The descriptor's connection status is appended to the fixed SP communication prefix.
TEST_F(EndToEnd, InaccessibleDeviceReportsItsFaults) {
    subsystemClass_ = QW_InaccessibleSubsys_ClassId;
    std::string result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "sd1", "luns"}, nullptr, &result), -1);
    // The failure is the one the descriptor's connection carries.
    EXPECT_EQ(result, "Error SP communication failure, verify cable and SP status SP A does not answer");
}

// A named device is found by one query. Later runs reuse the known array and the port, and only
// poll it. -np skips the poll as well.
TEST_F(EndToEnd, CommandsNamingADeviceReadTheSubsystemListOnceThenPoll) {
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "sd1", "luns", "-num"}), 0);
    EXPECT_EQ(queries_, 1);
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-d", "sd1", "luns", "-num"}), 0);  // the port stays set
    EXPECT_EQ(queries_, 1);
    EXPECT_GE(polls_, 1);
    const int polled = polls_;
    // With -np the poll count must stay at the value recorded just before.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-np", "-d", "sd1", "luns", "-num"}), 0);
    EXPECT_EQ(polls_, polled);
    EXPECT_NE(clitest::ReadFile("output.txt").find("127.0.0.1 sd1  \n"), std::string::npos);
    // Without a device the host is dropped and added again.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "luns", "-num"}), 0);
    EXPECT_EQ(queries_, 2);
    EXPECT_EQ(GetCliManager().GetNumberOfHosts(), 1);
}

// A device the manager has not seen yet causes a query that names it. Once both arrays are known,
// runs naming either one send no further query.
TEST_F(EndToEnd, ADeviceNotSeenYetIsAskedForAfterAnotherDevice) {
    secondDevice_ = "sd2";
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "sd1", "luns", "-num"}), 0);
    EXPECT_EQ(queries_, 1);
    std::string result;
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-d", "sd2", "luns"}, nullptr, &result), 0) << result;
    EXPECT_EQ(queries_, 2);
    EXPECT_EQ(clitest::ReadFile("output.txt").rfind("\nLUN Information\n===============\n\n127.0.0.1 sd2  \n", 0), 0u);
    // The last request the agent got is the query for sd2, which carries that device name.
    const std::vector<sim::Received> received = agent_.ReceivedRequests();
    auto* query = dynamic_cast<QW_QueryServerSubsystemsRequest*>(received.back().request.get());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetDeviceName(), "sd2");
    // Both arrays are known now: the next device commands only poll.
    EXPECT_EQ(GetCliManager().GetNumberOfSPSubsystems(), 2u);
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-d", "sd1", "luns", "-num"}), 0);
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-d", "sd2", "luns", "-num"}), 0);
    EXPECT_EQ(queries_, 2);
    // A name the agent does not describe is still refused after asking it.
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-d", "sd9", "luns"}, nullptr, &result), -1);
    EXPECT_EQ(result, "Invalid Device Namesd9");
    EXPECT_EQ(queries_, 3);
}

// TZ is set to UTC so the timestamps in the log lines do not depend on the host's time zone.
TEST_F(EndToEnd, LogOfTheSPTheDeviceNames) {
    wholeSubsystem_ = true;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // -d spb selects SP B's log, and "-2" keeps its two newest entries.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "spb", "log", "-2"}), 0);
    const std::string text = clitest::ReadFile("output.txt");
    const std::string header = "\nLOG Information\n===============\n\n127.0.0.1 spb  \n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    std::string body = text.substr(header.size());
    // Two lines, newest first, of SP B's log.
    ASSERT_EQ(std::count(body.begin(), body.end(), '\n'), 2);
    EXPECT_EQ(body.substr(0, 20), "01/25/1996 05:22:00 ");
    EXPECT_NE(body.find(") SP2 event 2 "), std::string::npos);
    EXPECT_LT(body.find("SP2 event 2"), body.find("SP2 event 1"));
    EXPECT_EQ(body.find("SP1 event"), std::string::npos);

    // The port stays set from the previous run. "+1" on spa yields SP A's event 0.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-d", "spa", "log", "+1"}), 0);
    EXPECT_NE(clitest::ReadFile("output.txt").find(") SP1 event 0 "), std::string::npos);
}

// luncachestat follows LUN 1's partition to its disk and prints the disk's hard read errors and
// the total.
TEST_F(EndToEnd, LunCacheStatReadsTheDisksOfTheArray) {
    wholeSubsystem_ = true;
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "luncachestat", "1", "-hrdrd", "-hrdscsi"}), 0);
    const std::string text = clitest::ReadFile("output.txt");
    EXPECT_NE(text.find("\nLUN 1\n\nEnclosure 0 Disk 1 Hard Read Errors:      \t0\nTotal Hard Errors:     \t0\n"),
              std::string::npos)
        << text;
}

// The first line ends in CR LF, and the last has no line end. Each line's output is appended to
// report.txt in turn.
TEST_F(EndToEnd, BatchRunnerCollectsTheOutputsOfItsLinesInOneProcess) {
    clitest::WriteFile("script.txt", "qrvxcli -s " + Port() + " luns 3 -num\r\n" +
                                         "qrvxcli luns 7\n"      // no LUN 7: header only
                                         "qrvxcli log 5\n"       // a failing line leaves its error line
                                         "qrvxcli luns 0 -typ");  // the last line without a line end
    batch::Hooks hooks = batch::DefaultHooks();
    int waits = 0;
    // The wait hook runs once for each of the four lines.
    hooks.wait = [&] { ++waits; };
    const char* argv[] = {"qrvxall", "script.txt", "report.txt", "-h", "127.0.0.1", "-d", "sd1"};
    testsupport::TraceCapture trace;
    testsupport::FdCapture out(1);
    // 7 is the number of argv entries. The -h and -d given here apply to every script line.
    EXPECT_EQ(batch::RunBatch(7, argv, hooks), 0);
    std::string console = out.Text();
    EXPECT_EQ(waits, 4);
    const std::string header = "\nLUN Information\n===============\n\n127.0.0.1 sd1  \n";
    // "luns 7" writes only the header. The failing "log 5" line writes its error line both to the
    // report and to the console.
    EXPECT_EQ(clitest::ReadFile("report.txt"), header + "\nUnit Number:               \t3\n\n\n" + header + "\n" +
                                                   "Invalid Switch: 5\n" + header +
                                                   "\nUnit Type:                 \tRAID5\n\n\n");
    EXPECT_EQ(console, "Invalid Switch: 5\n");
    // The device was named on every line: one subsystem query, then polls.
    EXPECT_EQ(queries_, 1);
}

// The first line queries, and lines two and three poll (polls_ ends at 2). The second line's poll
// reply fails, and that line reports the failure instead of the LUN data read before it.
TEST_F(EndToEnd, BatchLineWhosePollFailsReportsTheFailureNotTheOldData) {
    clitest::WriteFile("script.txt", "qrvxcli -s " + Port() + " luns 3 -num\nqrvxcli luns 3 -num\nqrvxcli luns 0 -num\n");
    batch::Hooks hooks = batch::DefaultHooks();
    int lines = 0;
    // The hook sets pollFails_ only when its count reaches 1, and clears it on every later call.
    hooks.wait = [&] { pollFails_ = ++lines == 1; };  // only the second line's poll fails
    const char* argv[] = {"qrvxall", "script.txt", "report.txt", "-h", "127.0.0.1", "-d", "sd1"};
    testsupport::TraceCapture trace;
    testsupport::FdCapture out(1);
    EXPECT_EQ(batch::RunBatch(7, argv, hooks), 0);
    const std::string console = out.Text();
    const std::string header = "\nLUN Information\n===============\n\n127.0.0.1 sd1  \n";
    const std::string report = clitest::ReadFile("report.txt");
    const std::string first = header + "\nUnit Number:               \t3\n\n\n";
    const std::string failure = "Error contacting agent, verify agent status ";
    ASSERT_EQ(report.substr(0, first.size()), first);
    std::string rest = report.substr(first.size());
    ASSERT_EQ(rest.rfind(failure, 0), 0u) << rest;
    EXPECT_NE(rest.find("SP A does not answer"), std::string::npos) << rest;
    // Drops the one-line failure, leaving the third line's report.
    rest = rest.substr(rest.find('\n') + 1);
    EXPECT_EQ(rest, header + "\nUnit Number:               \t0\n\n\n");
    EXPECT_EQ(console.rfind(failure, 0), 0u);
    EXPECT_EQ(polls_, 2);
}

// ---- report and action commands

TEST_F(EndToEnd, SpReportListsEverySpOfTheHost) {
    // With -d spa, the sp report still lists both SPs of the array. A serial number the array does
    // not give prints as N/A.
    wholeSubsystem_ = true;
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "spa", "sp", "-type", "-ser"}), 0);
    EXPECT_EQ(clitest::ReadFile("output.txt"),
              "\nStorage Processor Information\n============================\n\n127.0.0.1 spa  \n"
              "\nSPA\n\nType:             \tDPE Storage Processor Disk Array\nSerial Number:    \tN/A\n"
              "\nSPB\n\nType:             \tDPE Storage Processor Disk Array\nSerial Number:    \tN/A\n");
}

TEST_F(EndToEnd, SystemReportsOfTheWholeArray) {
    wholeSubsystem_ = true;
    // systemcache reports for the whole array. The header is followed by the page size and the
    // report ends with three line ends.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "systemcache", "-pg", "-und"}), 0);
    const std::string text = clitest::ReadFile("output.txt");
    const std::string header = "\nSystem Caching Parameters Information\n=====================================\n\n"
                               "127.0.0.1  \n\nCache Page Size:        \t";
    ASSERT_EQ(text.substr(0, header.size()), header) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
    // systemconfig refuses -ti, and its error replaces the earlier report in output.txt.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "systemconfig", "-ti"}), -1);
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Invalid Switch: -ti\n");
}

TEST_F(EndToEnd, DisksAndFaultOfTheWholeArray) {
    wholeSubsystem_ = true;
    // disks with -total on the whole array writes the header and a disk count.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "spa", "disks", "-total"}), 0);
    std::string text = clitest::ReadFile("output.txt");
    EXPECT_EQ(text.rfind("\nHard Drives Information\n=======================\n\n127.0.0.1 spa  \n", 0), 0u);
    EXPECT_NE(text.find("Total Number of Disks:  \t"), std::string::npos) << text;

    const int queries = queries_;
    // Even with -np, fault sends a new subsystem query.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-np", "-d", "spa", "fault", "-sys", "-sps"}), 0);
    // The fault command drops the host and asks the agent again, polling.
    EXPECT_EQ(queries_, queries + 1);
    text = clitest::ReadFile("output.txt");
    EXPECT_EQ(text.rfind("\nFault Status Information\n========================\n\n127.0.0.1 spa  \n", 0), 0u);
    EXPECT_NE(text.find("SPA State:        \t"), std::string::npos) << text;
    std::vector<sim::Received> received = agent_.ReceivedRequests();
    auto query = std::find_if(received.rbegin(), received.rend(), [](const sim::Received& r) {
        return r.ClassId() == QW_QueryServerSubsystemsRequest_ClassId;
    });
    ASSERT_NE(query, received.rend());
    auto* request = dynamic_cast<QW_QueryServerSubsystemsRequest*>(query->request.get());
    ASSERT_NE(request, nullptr);
    // The fault command's query asks the agent to poll first.
    EXPECT_EQ(request->GetPollFirst(), 1);
    EXPECT_EQ(GetCliInvocation().previousDevice, 1);
}

TEST_F(EndToEnd, DevicesListsTheConnectionsOfTheHost) {
    wholeSubsystem_ = true;
    // devices lists only connections of the host given with -h, so the connections are put on
    // 127.0.0.1.
    connectionHost_ = "127.0.0.1";
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "devices"}), 0);
    // One line per connection device name, in the order the array lists them.
    EXPECT_EQ(clitest::ReadFile("output.txt"), "spa\nspb\n");
    ASSERT_EQ(Run({"-h", "127.0.0.1", "devices", "-x"}), -1);
}

TEST_F(EndToEnd, UploadAndReadcruRequestsReachTheAgent) {
    wholeSubsystem_ = true;
    int answered = 0;
    // Counts the requests other_ answers. A CRU block read fails with "disk not ready", and any
    // other request succeeds.
    other_ = [&answered](const sim::Received& r) {
        ++answered;
        if (r.ClassId() == QW_CruBlockReadRequest_ClassId)
            return Exchange::Reply(sim::ReplyStream().Error(sim::FailedError("disk not ready")).Bytes());
        return Exchange::Reply(sim::ReplyStream().Error(sim::OkError()).Bytes());
    };
    // upload sends one request carrying the -directory path and the values that "-select lab"
    // selects.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "spa", "upload", "-select", "lab", "-directory", "/dumps"}),
              0);
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Upload information\n==================\n\nUpload Completed.\n");
    std::vector<sim::Received> received = agent_.ReceivedRequests();
    ASSERT_FALSE(received.empty());
    auto* upload = dynamic_cast<QW_UploadDumpRequest*>(received.back().request.get());
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->GetPath(), "/dumps");
    EXPECT_EQ(upload->GetSPSelection(), 7);
    EXPECT_EQ(upload->GetDisk(), -1);

    std::string result;
    // readcru's failure text from the agent becomes the result and the only line of output.txt.
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-d", "spa", "readcru", "-cruname", "b0", "-blocks", "2", "-directory", "/c"},
                  nullptr, &result),
              -1);
    EXPECT_EQ(result, "disk not ready");
    EXPECT_EQ(clitest::ReadFile("output.txt"), "disk not ready\n");
    received = agent_.ReceivedRequests();
    auto* cru = dynamic_cast<QW_CruBlockReadRequest*>(received.back().request.get());
    ASSERT_NE(cru, nullptr);
    // "b0" becomes CRU number 1 in the request, and -blocks gives the block count 2.
    EXPECT_EQ(cru->GetCRUNumber(), 1);
    EXPECT_EQ(cru->GetBlockCount(), 2);
    // Only the upload request and the CRU read reached other_.
    EXPECT_EQ(answered, 2);
}

TEST_F(EndToEnd, FirmwareDownloadWithoutConfirmation) {
    wholeSubsystem_ = true;
    connectionHost_ = "127.0.0.1";
    other_ = [](const sim::Received&) { return Exchange::Reply(sim::ReplyStream().Error(sim::OkError()).Bytes()); };
    // firmware with a file name and no -r sends the download request without asking for
    // confirmation.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "spa", "firmware", "/fw/new.bin"}), 0);
    EXPECT_EQ(clitest::ReadFile("output.txt"),
              "Firmware Download Information\n=============================\n\nDownload firmware initiated\n");
    std::vector<sim::Received> received = agent_.ReceivedRequests();
    auto* firmware = dynamic_cast<QW_FirmwareRequest*>(received.back().request.get());
    ASSERT_NE(firmware, nullptr);
    EXPECT_EQ(firmware->GetFileName(), "/fw/new.bin");
    // The download option is 0 for this form of the command.
    EXPECT_EQ(firmware->GetDownloadOption(), 0);
}

TEST_F(EndToEnd, DeclinedDownloadShowsNothingOfAnEarlierRun) {
    wholeSubsystem_ = true;
    connectionHost_ = "127.0.0.1";
    other_ = [](const sim::Received&) { return Exchange::Reply(sim::ReplyStream().Error(sim::OkError()).Bytes()); };
    // Firmware questions are read from answer and written to question instead of the terminal.
    std::istringstream answer;
    std::ostringstream question;
    SetFirmwareConsole(&answer, &question);
    struct Case {
        std::vector<std::string> words;
        const char* answer;
    } cases[] = {
        {{"firmware", "/fw/new.bin", "-r"}, "n\n"},
        {{"firmware", "/fw/new.bin", "-r"}, "\n"},
        {{"drive_firmware", "/fw/disk.bin"}, ""},  // end of input
    };
    for (const Case& c : cases) {
        // clear() resets the stream's end-of-file state left by the previous case before the new
        // text is set.
        answer.clear();
        answer.str(c.answer);
        // output.txt starts with text like a successful download's, to show that a declined run
        // empties it.
        clitest::WriteFile("output.txt", "Download firmware initiated\n");
        std::vector<std::string> words{"-h", "127.0.0.1", "-s", Port(), "-o", "-d", "spa"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::string console;
        testsupport::FdCapture err(2);
        // A declined download still ends with status 0. It writes nothing to standard output,
        // standard error or output.txt.
        EXPECT_EQ(Run(words, &console), 0) << c.words[0];
        EXPECT_EQ(console, "");
        EXPECT_EQ(err.Text(), "");
        EXPECT_EQ(clitest::ReadFile("output.txt"), "");
    }

    // In a batch the declined line adds nothing and the next line still runs.
    answer.clear();
    // The first firmware line reads "n", and the drive_firmware line then meets end of input, so
    // both are declined.
    answer.str("n\n");
    clitest::WriteFile("script.txt", "qrvxcli firmware /fw/new.bin -r\nqrvxcli drive_firmware /fw/disk.bin\nqrvxcli devices\n");
    batch::Hooks hooks = batch::DefaultHooks();
    hooks.wait = [] {};
    const char* argv[] = {"qrvxall", "script.txt", "report.txt", "-h", "127.0.0.1", "-d", "spa"};
    {
        testsupport::TraceCapture trace;
        testsupport::FdCapture out(1);
        EXPECT_EQ(batch::RunBatch(7, argv, hooks), 0);
    }
    // The firmware console goes back to its default, so later tests are not affected.
    SetFirmwareConsole(nullptr, nullptr);
    EXPECT_EQ(clitest::ReadFile("report.txt"), "spa\nspb\n");  // the devices line only
    // No firmware request of any kind reached the agent.
    for (const sim::Received& r : agent_.ReceivedRequests())
        EXPECT_EQ(dynamic_cast<QW_FirmwareRequest*>(r.request.get()), nullptr);
}

// readlun refuses a LUN the array does not hold (2). With a simulated SCSI device at the address
// SP A's factory name gives, it sends one READ(10) command and writes the returned 512-byte block
// to the -directory file.
TEST_F(EndToEnd, ReadlunReadsTheBlockThroughTheConnectionsScsiAddress) {
    wholeSubsystem_ = true;
    connectionHost_ = "127.0.0.1";
    spaFactory_ = "Scsi3:0:6";
    std::string result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "spa", "readlun", "-lun", "2", "-directory", "l.bin"},
                  nullptr, &result),
              -1);
    EXPECT_EQ(result, "Invalid lun");

    sim::SimScsiBackend backend;
    sim::SimSp sp;
    backend.AddDevice("/dev/sg7", sp, platform::ScsiAddress{3, 0, 6, 1});
    // The handler answers only opcode 0x28 (READ(10)) and fills byte i with i*3, so byte 5 of the
    // block is 15.
    sp.SetCdbHandler([](const platform::ScsiCommand& c, platform::ScsiOutcome& out) {
        if (c.cdb[0] != 0x28) return false;
        out = platform::ScsiOutcome{};
        for (size_t i = 0; i < c.dataLength; ++i) c.data[i] = static_cast<uint8_t>(i * 3);
        return true;
    });
    std::ostringstream diagnostics;
    // Diagnostics of the block read are collected here rather than written to the console.
    LunReadBlockFunctions::SetDiagnosticStream(&diagnostics);
    // Without -lun: the lowest LUN of the array (1), at address 0x10.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-d", "spa", "readlun", "-startLBA", "10", "-directory", "l.bin"}, nullptr,
                  &result),
              0)
        << result;
    LunReadBlockFunctions::SetDiagnosticStream(nullptr);
    std::vector<sim::SimSp::CdbRecord> cdbs = sp.Cdbs();
    ASSERT_EQ(cdbs.size(), 1u);
    // Bytes 2 to 5 hold LBA 0x10, taken from "-startLBA 10", and bytes 7 and 8 hold a transfer
    // length of 1 block.
    EXPECT_EQ(cdbs[0].cdb, (sim::Bytes{0x28, 0, 0, 0, 0, 0x10, 0, 0, 1, 0}));
    std::string block = clitest::ReadFile("l.bin");
    ASSERT_EQ(block.size(), 512u);
    EXPECT_EQ(static_cast<uint8_t>(block[5]), 15);
    // The output file holds the device list the command looked up.
    EXPECT_EQ(clitest::ReadFile("output.txt"), "spa\nspb\n");

    // The copy shows exactly that list (the device list truncated the file
    // after the heading), before the error line replaces it.
    sim::SimScsiBackend none;
    testsupport::FdCapture err(2);
    // With no simulated device the open fails. The device list already echoed to standard error
    // stays there, while the error line becomes the result.
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-o", "-d", "spa", "readlun", "-directory", "l.bin"}, nullptr, &result), -1);
    EXPECT_EQ(result, "Can not open device.");
    EXPECT_EQ(err.Text(), "spa\nspb\n");
}

// other_ never answers, so with -t 1 each transfer command must fail within 10 seconds. The upload
// and readcru failures mention "timed out"; firmware reports its own download error.
TEST_F(EndToEnd, AGivenTimeOutBoundsTheTransfersOfAnAgentThatNeverAnswers) {
    wholeSubsystem_ = true;
    connectionHost_ = "127.0.0.1";
    other_ = [](const sim::Received&) { return Exchange::Silent(); };
    struct Case {
        std::vector<std::string> command;
        const char* result;  // what the failure says
    } cases[] = {
        {{"upload", "-select", "lab", "-directory", "/dumps"}, "timed out"},
        {{"readcru", "-cruname", "b0", "-blocks", "2", "-directory", "/c"}, "timed out"},
        {{"firmware", "/fw/new.bin"}, "Error downloading firmware"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.front());
        std::vector<std::string> words = {"-h", "127.0.0.1", "-s", Port(), "-t", "1", "-d", "spa"};
        words.insert(words.end(), c.command.begin(), c.command.end());
        std::string result;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(words, nullptr, &result), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_NE(result.find(c.result), std::string::npos) << result;
    }
}

// An agent that answers the revision request, then holds the client.
class EndToEndHostile : public ::testing::Test {
protected:
    // The peer first answers the revision request normally, then behaves as the test sets.
    void SetUp() override {
        clitest::ForgetLoopbackAgent();
        peer_.AnswerNext(sim::ReplyStream().Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes());
    }
    // The manager is reset again so later tests do not reach this peer's port.
    void TearDown() override { clitest::ForgetLoopbackAgent(); }

    // Every line is aimed at the hostile peer's port on loopback.
    int Run(std::vector<std::string> words, std::string& result) {
        words.insert(words.begin(), {"qrvxcli", "-h", "127.0.0.1", "-s", std::to_string(peer_.Port())});
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        testsupport::TraceCapture trace;
        testsupport::FdCapture out(1);
        return RunCliInvocation(result, static_cast<int>(argv.size()), argv.data());
    }

    clitest::ScratchDir dir_;
    testsupport::HostilePeer peer_;
};

// The peer sends a header and then repeats a valid revision record at a slow pace. The client must
// stop at its time-out, not keep reading.
TEST_F(EndToEndHostile, EndlessValidRecordsEndAtTheGivenTimeOut) {
    testsupport::ByteWriter record;
    testsupport::RevisionRecord(record, 0, {});
    // The first buffer is sent once and the second is repeated.
    peer_.Behave(testsupport::ByteWriter().Header().Bytes(), record.Bytes());
    peer_.Pace(1);
    std::string result;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({"-t", "1", "luns"}, result), -1);
    // The subsystem query may take twice the time-out, for the whole reply too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(result.rfind("Error contacting agent, verify agent status User data transfer timed out. Err: ", 0),
              0u)
        << result;
}

TEST_F(EndToEndHostile, AHugeAnnouncedLengthIsRefusedWithinTheReplyByteLimit) {
    testsupport::ByteWriter prefix;
    // An error record whose two announced lengths are the largest 32-bit values.
    prefix.Header().Begin(QW_ERROR_ClassId).ObjectPart(0).U32(0xffffffffu).U32(0xffffffffu);
    // The prefix is followed by 64 KiB chunks of filler (1 << 16 bytes).
    peer_.Behave(prefix.Bytes(), std::vector<uint8_t>(1 << 16, 'x'));
    std::string result;
    EXPECT_EQ(Run({"luns"}, result), -1);
    EXPECT_EQ(result.rfind("Error contacting agent, verify agent status Client re", 0), 0u) << result;
    // The client must stop reading before the peer has sent kMaxReplyBytes plus a 32 MiB margin.
    EXPECT_LT(peer_.HostileBytesSent(), QW_ClientFactory::kMaxReplyBytes + (size_t{32} << 20));
}

}  // namespace
