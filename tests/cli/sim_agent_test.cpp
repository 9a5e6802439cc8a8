// Command lines through the engine's entry against the simulated agent
// program, which runs in a process of its own and answers every request
// through the request's agent-side Execute, against a simulated DPE array it
// manages by name: the whole chain (client, agent protocol, agent-side
// execution, server factory, pages, model, merge, report) runs end to end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/cli_entry.h"
#include "cli/cli_messages_commands.h"
#include "cli/invocation.h"
#include "cli_test_util.h"
#include "connect/qw_page39.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_subsystem.h"
#include "platform/persist.h"
#include "sim/agent_process.h"
#include "sim/dpe_array.h"
#include "sim/sim_agent.h"
#include "sim/sim_sp.h"
#include "support/page_image.h"
#include "support/sanitizer.h"
#include "support/trace_capture.h"

namespace {

class SimAgentEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override { clitest::ForgetLoopbackAgent(); }
    void TearDown() override {
        agent_.reset();
        clitest::ForgetLoopbackAgent();
    }

    void Start(const std::vector<std::string>& arguments = {}) {
        agent_ = std::make_unique<sim::AgentProcess>(dir_.Path(), arguments);
        ASSERT_FALSE(agent_->Port().empty()) << agent_->Log();
    }

    // Runs one command line; the output file's text.
    std::string Run(std::vector<std::string> words, int expectedStatus = 0, std::string* result = nullptr) {
        words.insert(words.begin(), {"qrvxcli", "-h", "127.0.0.1", "-s", agent_->Port(), "-f", "out.txt"});
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        testsupport::TraceCapture trace;
        std::string text;
        EXPECT_EQ(RunCliInvocation(text, static_cast<int>(argv.size()), argv.data()), expectedStatus)
            << text << "\n" << agent_->Log();
        if (result != nullptr) *result = text;
        return clitest::ReadFile("out.txt");
    }

    static void ExpectLines(const std::string& report, const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos)
                << "missing: " << line << "\nin:\n"
                << report;
    }

    clitest::ScratchDir dir_;
    std::unique_ptr<sim::AgentProcess> agent_;
};

TEST_F(SimAgentEndToEnd, LunsReportFromTheSimulatedArray) {
    Start();
    std::string report = Run({"luns", "-total", "-num", "-own", "-build"});
    ExpectLines(report, {"LUN Information", "Total Number of Available Luns: 2",
                         "Unit Number:               \t0", "Default Owner:             \tSPA",
                         "Rebuild Percentage:        \t100", "Unit Number:               \t1",
                         "Default Owner:             \tSPB"});
    // First contact, then the subsystem query (polled on the agent's side).
    const std::string log = agent_->Log();
    EXPECT_NE(log.find("QW_RevisionRequest device '': 1 object(s), OK\n"), std::string::npos) << log;
    EXPECT_NE(log.find("QW_QueryServerSubsystemsRequest device '': 1 object(s), OK\n"), std::string::npos) << log;
}

TEST_F(SimAgentEndToEnd, NoReportHoldsAZeroByte) {
    Start();
    // The array's fixed-width text fields (product data of the disks, the
    // chassis serial number) arrive padded with zero bytes.
    for (const char* command :
         {"bbu", "chassis", "devices", "disks", "diskstat", "fault", "log", "luncache", "luncachestat", "luns", "sp",
          "spcachestat", "systemcache", "systemconfig", "systemmemory"}) {
        testsupport::FdCapture out(1);
        const std::string report = Run({"-o", command});
        const std::string console = out.Text();
        EXPECT_EQ(report.find('\0'), std::string::npos) << command;
        EXPECT_EQ(console, report) << command;
    }
    ExpectLines(Run({"disks", "-ven", "-mmn"}), {"Enclosure 0 Disk 0 Manufacturer:           \tKELVORA",
                                                 "Enclosure 0 Disk 0 Mfr. Model Number:      \tKD9"});
    ExpectLines(Run({"chassis", "-ser"}), {"Chassis Serial No: \tSN0001"});
}

TEST_F(SimAgentEndToEnd, DevicesListsTheArrayUnderTheHostClientsUse) {
    Start();
    std::string report = Run({"devices"});
    EXPECT_NE(report.find("sim-dpe"), std::string::npos) << report;
}

TEST_F(SimAgentEndToEnd, ReadlunFindsTheArraysDevice) {
    Start();
    // The device list names the array under the host the client uses, so
    // readlun goes on to open the device on this machine (where it is not:
    // the simulated SP lives in the agent).
    sim::SimScsiBackend none;
    std::string result;
    Run({"-d", "sim-dpe", "readlun", "-directory", "l.bin"}, -1, &result);
    EXPECT_NE(result, climsg::ReadlunMessage(climsg::kNoDevice));
    EXPECT_EQ(result, "Can not open device.");
}

TEST_F(SimAgentEndToEnd, RunOfDeviceCommandsPollsThroughExecuteAndKeepsTheEventLog) {
    Start();
    // The first command adds the host; the second, naming the device again,
    // polls the subsystem instead (as in a batch run) and merges the answer.
    std::string first = Run({"-d", "sim-dpe", "log"});
    std::string second = Run({"-d", "sim-dpe", "log"});
    for (const std::string* report : {&first, &second}) {
        EXPECT_NE(report->find("(615) "), std::string::npos)
            << (report == &first ? "first" : "second") << *report;
        EXPECT_NE(report->find("(901) "), std::string::npos) << *report;
    }
    EXPECT_EQ(agent_->CountLines("QW_PollRequest device 'sim-dpe': "), 1) << agent_->Log();
    // A later full query still carries the log the agent read before.
    std::string third = Run({"log"});
    EXPECT_NE(third.find("(615) "), std::string::npos) << third;
}

TEST_F(SimAgentEndToEnd, BatchOfDeviceLinesPollsOncePerLineAndKeepsOneConnection) {
    Start();
    clitest::WriteFile("script.txt",
                       "qrvxcli -s " + agent_->Port() + " luns -num\nqrvxcli -s " + agent_->Port() +
                           " sp\nqrvxcli -s " + agent_->Port() + " log\nqrvxcli -s " + agent_->Port() +
                           " disks -total\n");
    batch::Hooks hooks = batch::DefaultHooks();
    hooks.wait = [] {};
    std::vector<const char*> argv{"qrvxall", "script.txt", "report.txt", "-h", "127.0.0.1", "-d", "sim-dpe"};
    testsupport::TraceCapture trace;
    testsupport::FdCapture out(1);
    ASSERT_EQ(batch::RunBatch(static_cast<int>(argv.size()), argv.data(), hooks), 0) << agent_->Log();
    const std::string report = clitest::ReadFile("report.txt");
    for (const char* heading : {"LUN Information", "Storage Processor Information", "LOG Information",
                                "Hard Drives Information"})
        EXPECT_NE(report.find(heading), std::string::npos) << heading << "\n" << report;
    // The first line queries; every later line polls once.
    EXPECT_EQ(agent_->CountLines("QW_QueryServerSubsystemsRequest "), 1) << agent_->Log();
    EXPECT_EQ(agent_->CountLines("QW_PollRequest device 'sim-dpe': "), 3) << agent_->Log();
    QW_MultiHostRAIDXX& manager = GetCliManager();
    ASSERT_EQ(manager.GetNumberOfSubsystems(), 1u);
    QW_Subsystem* array = manager.GetSubsystem(0);
    ASSERT_EQ(array->GetNumberOfHostConnections(), 1u);
    EXPECT_EQ(array->GetHostConnectionAt(0)->GetHostName(), "127.0.0.1");
    EXPECT_EQ(array->GetHostConnectionAt(0)->GetCallerHostName(), "127.0.0.1");
}

TEST_F(SimAgentEndToEnd, UploadReportPrintsTheDumpIndex) {
    Start();
    std::string report = Run({"-d", "sim-dpe", "upload", "-report"});
    std::vector<uint8_t> image(8, 0);
    const std::vector<uint8_t> page = sim::SampleDumpIndex();
    image.insert(image.end(), page.begin(), page.end());
    QW_Page39 expected;
    testsupport::LoadPage(expected, image);
    std::ostringstream dump;
    expected.Dump(dump);
    ASSERT_FALSE(dump.str().empty());
    EXPECT_NE(report.find(dump.str() + "Upload Completed.\n"), std::string::npos) << report << "\nwanted:\n"
                                                                                 << dump.str();
}

TEST_F(SimAgentEndToEnd, UnknownDeviceIsRefusedByTheAgent) {
    Start();
    std::string result;
    Run({"-d", "nosuch", "luns"}, -1, &result);
    EXPECT_NE(result.find(QW_RAIDXX_GLOBALS::WhyString(9)), std::string::npos) << result;
}

using sim::OnlyErrorOf;
using sim::RequestBytes;

std::vector<uint8_t> Exchange(const std::string& port, const std::vector<uint8_t>& bytes,
                              bool wholeRequest = false) {
    return sim::ExchangeOnce(port, bytes, wholeRequest);
}

TEST_F(SimAgentEndToEnd, LogAfterAClearIsEmpty) {
    Start();
    std::string before = Run({"-d", "sim-dpe", "log"});
    EXPECT_NE(before.find("(615) "), std::string::npos) << before;
    // Times travel in whole seconds and a poll returns what changed after
    // the requester's last poll: the clear must fall in a later second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    testsupport::TraceCapture trace;
    QW_ClearLogRequest clear("127.0.0.1", "sim-dpe", 1);
    EXPECT_EQ(OnlyErrorOf(Exchange(agent_->Port(), RequestBytes(clear))), "OK") << agent_->Log();
    // A process that knew the log before, and one that did not, see it empty.
    std::string polled = Run({"-d", "sim-dpe", "log"});
    clitest::ForgetLoopbackAgent();
    std::string fresh = Run({"-d", "sim-dpe", "log"});
    for (const std::string* report : {&polled, &fresh}) {
        EXPECT_NE(report->find("LOG Information"), std::string::npos) << *report;
        EXPECT_EQ(report->find("(615) "), std::string::npos) << *report;
        EXPECT_EQ(report->find("(901) "), std::string::npos) << *report;
    }
}

TEST_F(SimAgentEndToEnd, MalformedRequestsGetAnErrorAndTheAgentServesOn) {
    Start();
    testsupport::TraceCapture trace;
    platform::OutStream header;
    header.WriteHeader();
    std::vector<uint8_t> truncated = header.Bytes();
    truncated.insert(truncated.end(), {':', 0x25, 0x00, 0x07});  // a poll request cut short
    QW_ERROR record;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int reason;
    } cases[] = {
        {"nothing", {}, 35},
        {"garbage", {0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4, 5, 6, 7}, 35},
        {"truncated", truncated, 35},
        {"not a request", RequestBytes(record), 36},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnlyErrorOf(Exchange(agent_->Port(), c.bytes)), QW_RAIDXX_GLOBALS::WhyString(c.reason))
            << c.what;
    }
    std::string report = Run({"luns", "-num"});
    ExpectLines(report, {"Unit Number:               \t0"});
}

TEST_F(SimAgentEndToEnd, LogLinesShowClientTextEscaped) {
    Start();
    testsupport::TraceCapture trace;
    QW_PollRequest poll("127.0.0.1", "sim\ndpe\\", QW_SkelmSubsystem_ClassId, platform::Time(), "", "", "", 1);
    EXPECT_EQ(OnlyErrorOf(Exchange(agent_->Port(), RequestBytes(poll))), QW_RAIDXX_GLOBALS::WhyString(9));
    const std::string log = agent_->Log();
    EXPECT_NE(log.find(std::string("QW_PollRequest device 'sim\\x0adpe\\x5c': 0 object(s), ") +
                       QW_RAIDXX_GLOBALS::WhyString(9) + "\n"),
              std::string::npos)
        << log;
}

// The reports of an array, with the device name the agent manages it under
// replaced by a fixed word.
std::string Neutral(std::string report, const std::string& device) {
    for (size_t at = report.find(device); at != std::string::npos; at = report.find(device, at))
        report.replace(at, device.size(), "DEVICE");
    return report;
}

TEST_F(SimAgentEndToEnd, ArraysOverSerialLineAndScsiReportAlike) {
    const std::vector<std::vector<std::string>> commands = {
        {"luns", "-total", "-num", "-typ", "-own", "-build"}, {"sp"}, {"disks", "-total", "-loc", "-cap", "-st"},
        {"log"}};
    auto reports = [&](const std::string& device) {
        std::string all;
        for (const auto& words : commands) {
            std::vector<std::string> line{"-d", device};
            line.insert(line.end(), words.begin(), words.end());
            all += Neutral(Run(line), device);
        }
        return all;
    };

    // The simulated SP behind the simulated pass-through, named by --scsi.
    Start({"--sim-scsi", "/dev/sg7", "--scsi", "/dev/sg7"});
    const std::string scsi = reports("/dev/sg7");
    EXPECT_NE(scsi.find("Total Number of Available Luns: 2"), std::string::npos) << scsi;
    agent_.reset();
    clitest::ForgetLoopbackAgent();

    // The same array on the far end of a pty pair, named by --serial.
    sim::DpeArray array;
    array.LoadSample();
    sim::SimSerialLine line(array.Sp());
    Start({"--serial", line.DevicePath()});
    EXPECT_EQ(agent_->CountLines("serial device '" + line.DevicePath() + "' managed as 127.0.0.1 - "), 1)
        << agent_->Log();
    const std::string serial = reports(line.DevicePath());
    EXPECT_EQ(serial, scsi);
}

TEST_F(SimAgentEndToEnd, ResidentSizeStaysFlatOverManyPollingQueries) {
    if (testsupport::kAddressSanitizer)
        GTEST_SKIP()
            << "AddressSanitizer's allocator keeps freed memory resident (quarantine, free lists), "
               "so the agent's resident size does not show what it holds; and the run takes "
               "minutes";
    Start();
    // The full query with a poll first, as the engine's client sends it.
    QW_QueryServerSubsystemsRequest query("127.0.0.1", "", 1, 1);
    query.SetClientName("root");
    query.SetClientCode(0);
    query.SetWaitTime(120);
    const std::vector<uint8_t> bytes = RequestBytes(query);
    auto send = [&](int count) {
        for (int i = 0; i < count; ++i)
            if (Exchange(agent_->Port(), bytes, true).empty()) return false;
        return true;
    };
    // Every record that is meant to stay (the model, the simulated SP's
    // latest commands) is full long before the first mark.
    ASSERT_TRUE(send(2000)) << agent_->Log();
    const long early = sim::ResidentKb(agent_->Pid());
    ASSERT_TRUE(send(18000)) << agent_->Log();
    const long late = sim::ResidentKb(agent_->Pid());
    ASSERT_GT(early, 0);
    EXPECT_LE(late - early, 4096) << "kB after 2,000 queries: " << early
                                  << ", after 20,000: " << late;
    EXPECT_EQ(agent_->CountLines("QW_QueryServerSubsystemsRequest device '': 1 object(s), OK"),
              20000);
}

// The large array the benchmarks measure is the size they claim: every
// LUN, every disk and every event-log entry reaches the reports, the log
// one entry a minute, newest first.
TEST_F(SimAgentEndToEnd, LargeArrayReachesTheReportsWhole) {
    Start({"--large"});
    ExpectLines(Run({"luns", "-total"}), {"Total Number of Available Luns: 256"});

    auto countLines = [](const std::string& report, const std::string& part) {
        std::istringstream in(report);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(countLines(Run({"disks"}), " State:"), 30);

    const std::string log = Run({"log", "-all"});
    EXPECT_EQ(countLines(log, "/1999 "), 16800);
    EXPECT_NE(log.find("\n07/15/1999 15:59:00 "), std::string::npos);
    EXPECT_NE(log.find("\n07/04/1999 00:00:00 "), std::string::npos);
    EXPECT_LT(log.find("\n07/15/1999 15:59:00 "), log.find("\n07/04/1999 00:00:00 "));
}

}  // namespace
