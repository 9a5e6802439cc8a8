// qrvxcli command lines through the engine's entry against the fake agent:
// a real TCP server on 127.0.0.1 answering with hand-written records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/cli_entry.h"
#include "cli/invocation.h"
#include "cli_test_util.h"
#include "foundation/qw_class_ids.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_register.h"
#include "manage/qw_subsystem.h"
#include "support/model_wire.h"
#include "sim/agent_replies.h"
#include "sim/fake_agent.h"
#include "support/trace_capture.h"

namespace {

using sim::Exchange;

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        QW_RegisterAllClasses();
        // Every test starts from a manager that knows no agent host.
        QW_ERROR ignored;
        GetCliManager().RemoveHost(ignored, "127.0.0.1");
        GetCliManager().SetAgentPort(QW_MultiHostRAIDXX::kDefaultAgentPort);
        GetCliInvocation().previousDevice = 0;
        agent_.SetHandler([this](const sim::Received& r) { return Answer(r); });
    }

    // The agent: its revision, its one Skelm array "sd1" with the LUNs, an
    // empty answer to polls.
    Exchange Answer(const sim::Received& r) {
        switch (r.ClassId()) {
            case QW_RevisionRequest_ClassId:
                return Exchange::Reply(
                    sim::ReplyStream().Revision(sim::AgentRevision()).Error(sim::OkError()).Bytes());
            case QW_QueryServerSubsystemsRequest_ClassId: {
                ++queries_;
                if (wholeSubsystem_) {
                    // The array as one Skelm record: SPs A ("spa") and B ("spb")
                    // with three log entries each, LUN 1 on disk 7_5.
                    sim::WireSkelmSubsystem skelm;
                    skelm.base.connections = {sim::SPConnection("agenthost", "spa", 1),
                                              sim::SPConnection("agenthost", "spb", 2)};
                    skelm.base.name = "array";
                    modeltest::Wire::LUNValues lun;
                    lun.lun = 1;
                    lun.partitions.push_back({0x10000, 0x800000, 7, 5, 1, 1, 7, 5});
                    skelm.luns.push_back(lun);
                    modeltest::Wire wire;
                    sim::PutSkelmSubsystem(wire, skelm);
                    sim::PutError(wire.w, sim::OkError());
                    return Exchange::Reply(wire.Bytes());
                }
                modeltest::Wire wire;
                sim::WireSubsystemDescriptor d;
                d.subsystemClassId = subsystemClass_;
                d.connection.hostName = "agenthost";
                d.connection.hostAddress = "127.0.0.1";
                d.connection.deviceName = "sd1";
                d.connection.factoryName = "sd1";
                d.connection.suffix = 1;
                if (subsystemClass_ == QW_InaccessibleSubsys_ClassId)
                    d.connection.status = sim::FailedError("SP A does not answer");
                sim::PutSubsystemDescriptor(wire.w, d);
                if (subsystemClass_ == QW_SkelmSubsystem_ClassId) {
                    // The LUN numbers list (object part, type 1, count, numbers), then each LUN.
                    wire.Begin(QW_ComponentList_ClassId);
                    wire.ObjectPart();
                    wire.U32(1);
                    wire.U32(static_cast<uint32_t>(luns_.size()));
                    for (int lun : luns_) wire.U32(static_cast<uint32_t>(lun));
                    wire.End();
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
                return Exchange::Reply(sim::ReplyStream().Error(sim::OkError()).Bytes());
            default:
                return Exchange::Reply(sim::ReplyStream().Error(sim::FailedError("unexpected")).Bytes());
        }
    }

    int Run(std::vector<std::string> words, std::string* console = nullptr, std::string* result = nullptr) {
        words.insert(words.begin(), "qrvxcli");
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        testsupport::TraceCapture trace;
        testsupport::FdCapture out(1);
        std::string text;
        int status = RunCliInvocation(text, static_cast<int>(argv.size()), argv.data());
        std::string o = out.Text();
        if (console) *console = o;
        if (result) *result = text;
        return status;
    }

    std::string Port() const { return std::to_string(agent_.Port()); }

    clitest::ScratchDir dir_;
    sim::FakeAgent agent_;
    uint16_t subsystemClass_ = QW_SkelmSubsystem_ClassId;
    bool wholeSubsystem_ = false;
    std::vector<int> luns_{0, 3};
    int queries_ = 0;
    int polls_ = 0;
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
    EXPECT_EQ(queries_, 1);
}

TEST_F(EndToEnd, EchoCopiesTheReportToTheConsole) {
    std::string console;
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-o", "luns", "3", "-num"}, &console), 0);
    const std::string report = clitest::ReadFile("output.txt");
    EXPECT_EQ(report, "\nLUN Information\n===============\n\n127.0.0.1  \n\nUnit Number:               \t3\n\n\n");
    EXPECT_EQ(console, report);
}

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
        clitest::WriteFile("out.txt", "stale\n");
        std::string console, result;
        EXPECT_EQ(Run(words, &console, &result), -1) << c.words.back();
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

TEST_F(EndToEnd, EchoOfAFailingCommandGoesToStandardErrorBeforeTheErrorLine) {
    testsupport::FdCapture err(2);
    std::string console, result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-o", "-d", "sd9", "luns"}, &console, &result), -1);
    EXPECT_EQ(err.Text(), "\nLUN Information\n===============\n\n127.0.0.1 sd9  \n");
    EXPECT_EQ(console, "Invalid Device Namesd9\n");
    EXPECT_EQ(clitest::ReadFile("output.txt"), "Invalid Device Namesd9\n");
}

TEST_F(EndToEnd, OutputFileThatCannotBeOpenedIsReportedInOutputTxt) {
    std::string result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-f", "no-dir/r.txt", "luns"}, nullptr, &result), -1);
    EXPECT_EQ(result, "File Name is Invalid: no-dir/r.txt");
    EXPECT_EQ(clitest::ReadFile("output.txt"), "File Name is Invalid: no-dir/r.txt\n");
}

TEST_F(EndToEnd, AgentThatCannotBeReached) {
    std::string port;
    {
        sim::FakeAgent closed;
        port = std::to_string(closed.Port());
    }
    std::string result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", port, "-t", "5", "luns"}, nullptr, &result), -1);
    EXPECT_EQ(result.rfind("Error contacting agent, verify agent status ", 0), 0u) << result;
    EXPECT_GT(result.size(), 44u);
    EXPECT_EQ(clitest::ReadFile("output.txt"), result + "\n");
}

TEST_F(EndToEnd, InaccessibleDeviceReportsItsFaults) {
    subsystemClass_ = QW_InaccessibleSubsys_ClassId;
    std::string result;
    EXPECT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "sd1", "luns"}, nullptr, &result), -1);
    EXPECT_EQ(result.rfind("Error SP communication failure, verify cable and SP status ", 0), 0u) << result;
}

TEST_F(EndToEnd, CommandsNamingADeviceReadTheSubsystemListOnceThenPoll) {
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "-d", "sd1", "luns", "-num"}), 0);
    EXPECT_EQ(queries_, 1);
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-d", "sd1", "luns", "-num"}), 0);  // the port stays set
    EXPECT_EQ(queries_, 1);
    EXPECT_GE(polls_, 1);
    const int polled = polls_;
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-np", "-d", "sd1", "luns", "-num"}), 0);
    EXPECT_EQ(polls_, polled);
    EXPECT_NE(clitest::ReadFile("output.txt").find("127.0.0.1 sd1  \n"), std::string::npos);
    // Without a device the host is dropped and added again.
    ASSERT_EQ(Run({"-h", "127.0.0.1", "luns", "-num"}), 0);
    EXPECT_EQ(queries_, 2);
    EXPECT_EQ(GetCliManager().GetNumberOfHosts(), 1);
}

TEST_F(EndToEnd, LogOfTheSPTheDeviceNames) {
    wholeSubsystem_ = true;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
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

    ASSERT_EQ(Run({"-h", "127.0.0.1", "-d", "spa", "log", "+1"}), 0);
    EXPECT_NE(clitest::ReadFile("output.txt").find(") SP1 event 0 "), std::string::npos);
}

TEST_F(EndToEnd, LunCacheStatReadsTheDisksOfTheArray) {
    wholeSubsystem_ = true;
    ASSERT_EQ(Run({"-h", "127.0.0.1", "-s", Port(), "luncachestat", "1", "-hrdrd", "-hrdscsi"}), 0);
    const std::string text = clitest::ReadFile("output.txt");
    EXPECT_NE(text.find("\nLUN 1\n\nEnclosure 0 Disk 1 Hard Read Errors:      \t0\nTotal Hard Errors:     \t0\n"),
              std::string::npos)
        << text;
}

TEST_F(EndToEnd, BatchRunnerCollectsTheOutputsOfItsLinesInOneProcess) {
    clitest::WriteFile("script.txt", "qrvxcli -s " + Port() + " luns 3 -num\r\n" +
                                         "qrvxcli luns 7\n"      // no LUN 7: header only
                                         "qrvxcli log 5\n"       // a failing line leaves its error line
                                         "qrvxcli luns 0 -typ");  // the last line without a line end
    batch::Hooks hooks = batch::DefaultHooks();
    int waits = 0;
    hooks.wait = [&] { ++waits; };
    const char* argv[] = {"qrvxall", "script.txt", "report.txt", "-h", "127.0.0.1", "-d", "sd1"};
    testsupport::TraceCapture trace;
    testsupport::FdCapture out(1);
    EXPECT_EQ(batch::RunBatch(7, argv, hooks), 0);
    std::string console = out.Text();
    EXPECT_EQ(waits, 4);
    const std::string header = "\nLUN Information\n===============\n\n127.0.0.1 sd1  \n";
    EXPECT_EQ(clitest::ReadFile("report.txt"), header + "\nUnit Number:               \t3\n\n\n" + header + "\n" +
                                                   "Invalid Switch: 5\n" + header +
                                                   "\nUnit Type:                 \tRAID5\n\n\n");
    EXPECT_EQ(console, "Invalid Switch: 5\n");
    // The device was named on every line: one subsystem query, then polls.
    EXPECT_EQ(queries_, 1);
}

}  // namespace
