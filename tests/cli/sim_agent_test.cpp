// Command lines through the engine's entry against the simulated agent: a
// real TCP server on 127.0.0.1 that answers from a simulated DPE array
// through the Skelm server factory, so that the whole chain (client, agent
// protocol, factory, pages, model, merge, report) runs end to end.
#include "sim/sim_agent.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_entry.h"
#include "cli_test_util.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_error.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_poll_request.h"
#include "platform/persist.h"
#include "support/trace_capture.h"

namespace {

class SimAgentEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        clitest::ForgetLoopbackAgent();
        agent_ = std::make_unique<sim::SimAgent>(
            sim::SimAgent::Options(), [this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override { agent_.reset(); }

    // Runs one command line; the output file's text.
    std::string Run(std::vector<std::string> words, int expectedStatus = 0) {
        words.insert(words.begin(), {"qrvxcli", "-h", "127.0.0.1", "-s",
                                     std::to_string(agent_->Port()), "-f", "out.txt"});
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        testsupport::TraceCapture trace;
        std::string result;
        EXPECT_EQ(RunCliInvocation(result, static_cast<int>(argv.size()), argv.data()),
                  expectedStatus)
            << result;
        return clitest::ReadFile("out.txt");
    }

    static void ExpectLines(const std::string& report, const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos)
                << "missing: " << line << "\nin:\n"
                << report;
    }

    clitest::ScratchDir dir_;
    std::vector<std::string> log_;
    std::unique_ptr<sim::SimAgent> agent_;
};

TEST_F(SimAgentEndToEnd, LunsReportFromTheSimulatedArray) {
    std::string report = Run({"luns", "-total", "-num", "-own", "-build"});
    ExpectLines(report, {"LUN Information", "Total Number of Available Luns: 2",
                         "Unit Number:               \t0", "Default Owner:             \tSPA",
                         "Rebuild Percentage:        \t100", "Unit Number:               \t1",
                         "Default Owner:             \tSPB"});
    // First contact, then the subsystem query (polled on the agent's side).
    ASSERT_GE(log_.size(), 2u);
    EXPECT_EQ(log_[0].rfind("QW_RevisionRequest", 0), 0u) << log_[0];
    EXPECT_EQ(log_[1].rfind("QW_QueryServerSubsystemsRequest", 0), 0u) << log_[1];
    EXPECT_NE(log_[1].find("OK"), std::string::npos) << log_[1];
}

TEST_F(SimAgentEndToEnd, NoReportHoldsAZeroByte) {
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

TEST_F(SimAgentEndToEnd, RunOfDeviceCommandsPollsThroughTheFactoryAndKeepsTheEventLog) {
    // The first command adds the host; the second, naming the device again,
    // polls the subsystem instead (as in a batch run) and merges the answer.
    std::string first = Run({"-d", "sim-dpe", "log"});
    std::string second = Run({"-d", "sim-dpe", "log"});
    for (const std::string* report : {&first, &second}) {
        EXPECT_NE(report->find("(615) "), std::string::npos)
            << (report == &first ? "first" : "second") << *report;
        EXPECT_NE(report->find("(901) "), std::string::npos) << *report;
    }
    bool polled = false;
    for (const std::string& line : log_)
        polled = polled || line.rfind("QW_PollRequest device 'sim-dpe': 1 object(s), OK", 0) == 0;
    EXPECT_TRUE(polled);
    // A later full query still carries the log the agent read before.
    std::string third = Run({"log"});
    EXPECT_NE(third.find("(615) "), std::string::npos) << third;
}

TEST_F(SimAgentEndToEnd, UnknownDeviceIsRefusedByTheAgent) {
    std::string result;
    std::vector<const char*> argv{"qrvxcli", "-h",      "127.0.0.1", "-s",     nullptr,
                                  "-f",      "out.txt", "-d",        "nosuch", "luns"};
    std::string port = std::to_string(agent_->Port());
    argv[4] = port.c_str();
    testsupport::TraceCapture trace;
    EXPECT_EQ(RunCliInvocation(result, static_cast<int>(argv.size()), argv.data()), -1);
    EXPECT_NE(result.find(QW_RAIDXX_GLOBALS::WhyString(9)), std::string::npos) << result;
}

// Sends raw bytes on one connection and returns the agent's whole reply.
std::vector<uint8_t> Exchange(int port, const std::vector<uint8_t>& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    std::vector<uint8_t> reply;
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (fd >= 0) ::close(fd);
        return reply;
    }
    if (!bytes.empty() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        ::close(fd);
        return reply;
    }
    ::shutdown(fd, SHUT_WR);
    uint8_t buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.insert(reply.end(), buf, buf + n);
    ::close(fd);
    return reply;
}

// The closing error of a reply that holds nothing else.
std::string OnlyErrorOf(const std::vector<uint8_t>& reply) {
    platform::InStream in(std::span<const uint8_t>(reply.data(), reply.size()));
    in.ReadHeader();
    std::unique_ptr<platform::Persistent> object = in.GetOwnedObject();
    auto* error = dynamic_cast<QW_ERROR*>(object.get());
    if (error == nullptr) return "<no error record>";
    return error->IsOK() ? "OK" : error->GetDescription();
}

TEST_F(SimAgentEndToEnd, MalformedRequestsGetAnErrorAndTheAgentServesOn) {
    testsupport::TraceCapture trace;
    platform::OutStream header;
    header.WriteHeader();
    std::vector<uint8_t> truncated = header.Bytes();
    truncated.insert(truncated.end(), {':', 0x25, 0x00, 0x07});  // a poll request cut short
    platform::OutStream notRequest;
    notRequest.WriteHeader();
    QW_ERROR record;
    notRequest.PutObject(&record);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int reason;
    } cases[] = {
        {"nothing", {}, 35},
        {"garbage", {0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4, 5, 6, 7}, 35},
        {"truncated", truncated, 35},
        {"not a request", notRequest.Bytes(), 36},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnlyErrorOf(Exchange(agent_->Port(), c.bytes)),
                  QW_RAIDXX_GLOBALS::WhyString(c.reason))
            << c.what;
    }
    std::string report = Run({"luns", "-num"});
    ExpectLines(report, {"Unit Number:               \t0"});
}

TEST_F(SimAgentEndToEnd, LogLinesShowClientTextEscaped) {
    testsupport::TraceCapture trace;
    QW_PollRequest poll("127.0.0.1", "sim\ndpe\\", QW_SkelmSubsystem_ClassId, platform::Time(), "",
                        "", "", 1);
    platform::OutStream out;
    out.WriteHeader();
    out.PutObject(&poll);
    EXPECT_EQ(OnlyErrorOf(Exchange(agent_->Port(), out.Bytes())), QW_RAIDXX_GLOBALS::WhyString(9));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], std::string("QW_PollRequest device 'sim\\x0adpe\\x5c': 0 object(s), ") +
                           QW_RAIDXX_GLOBALS::WhyString(9));
}

}  // namespace
