// An array whose two SPs the agent reaches on two serial lines: each line's
// factory reports its own SP in full and the other one from the little it
// knows of it, and the agent merges both into one array. The reports must
// show each SP as its own line reports it, and whatever either SP sees,
// whichever line is polled last.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_entry.h"
#include "cli_test_util.h"
#include "sim/agent_process.h"
#include "sim/dpe_array.h"
#include "sim/sim_sp.h"
#include "support/trace_capture.h"

namespace {

class TwoLinesTest : public ::testing::Test {
  protected:
    void SetUp() override { clitest::ForgetLoopbackAgent(); }
    void TearDown() override {
        agent_.reset();
        clitest::ForgetLoopbackAgent();
    }

    // The agent managing the arrays on these lines, in this order.
    void Start(const std::vector<const sim::SimSerialLine*>& lines) {
        agent_.reset();
        clitest::ForgetLoopbackAgent();
        std::vector<std::string> arguments{"--fast-serial"};
        for (const sim::SimSerialLine* line : lines) arguments.insert(arguments.end(), {"--serial", line->DevicePath()});
        agent_ = std::make_unique<sim::AgentProcess>(dir_.Path(), arguments);
        ASSERT_FALSE(agent_->Port().empty()) << agent_->Log();
        device_ = lines.front()->DevicePath();
    }

    // One command's report with the device name replaced by a fixed word;
    // unless poll is set, the agent answers from what it holds.
    std::string Report(std::vector<std::string> words, bool poll = false) {
        std::string text;
        EXPECT_EQ(Run(words, poll, text), 0) << text << agent_->Log();
        std::string report = clitest::ReadFile("out.txt");
        for (size_t at = report.find(device_); at != std::string::npos; at = report.find(device_, at))
            report.replace(at, device_.size(), "DEVICE");
        return report;
    }

    // Has the agent poll every line once more, whatever the lines answer.
    void PollLines() {
        std::string text;
        Run({"fault"}, true, text);
    }

    // What the reports show of one SP (1: A, 2: B) when it is the SP the
    // array is reached through, and of the enclosures. The agent polled
    // each line when it took it into management, in the order given; the
    // first report has it poll them all once more, in the same order (the
    // serial lines are slow, so the others do not).
    struct Seen {
        std::string config, memory, fault, disks;
    };
    Seen Reports(int sp) {
        Seen seen;
        seen.config = Report({"systemconfig"}, true);
        seen.memory = sp == 1 ? Report({"systemmemory", "-asys", "-awrt", "-ard", "-ard3", "-afr", "-atot"})
                              : Report({"systemmemory", "-bsys", "-bwrt", "-brd", "-brd3", "-bfr", "-btot"});
        seen.fault = Report({"fault"});
        seen.disks = Report({"disks", "-total", "-loc", "-st"});
        return seen;
    }

    clitest::ScratchDir dir_;
    std::unique_ptr<sim::AgentProcess> agent_;
    std::string device_;

  private:
    // One command against the agent; its status, its messages in text.
    int Run(std::vector<std::string> words, bool poll, std::string& text) {
        if (!poll) words.insert(words.begin(), "-np");
        words.insert(words.begin(), {"qrvxcli", "-h", "127.0.0.1", "-s", agent_->Port(), "-f", "out.txt", "-d", device_});
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        testsupport::TraceCapture trace;
        return RunCliInvocation(text, static_cast<int>(argv.size()), argv.data());
    }
};

// The two SPs of one array: the same pages but for the SP's side, its
// signatures and its clock. When hideDae is set, SP B's loop does not
// see the DAE, which LUN 2 uses.
void Configure(sim::DpeArray& a, sim::DpeArray& b, uint32_t spModel) {
    for (sim::DpeArray* array : {&a, &b}) {
        array->LoadSample();
        array->spModel = spModel;
        // LUN 2 on DAE disks 10-12, so that an SP that does not see the
        // DAE still builds it.
        array->lunStates[2] = 3;
        array->lun27[2] = sim::Page27(2, 1, {{10, 5, 255, 1000, 64}, {11, 5, 255, 1000, 64}, {12, 5, 255, 1000, 64}});
        array->lun2B[2] = sim::Page2B(2, 0x40, 1);
    }
    b.spId = 1;
    b.signature = a.peerSignature;
    b.peerSignature = a.signature;
    b.clock[0] = 11;
    b.clock[1] = 42;
    b.clock[2] = 17;
    // SP B's loop ends at the DPE.
    b.enclosures.resize(1);
    a.Publish();
    b.Publish();
}

// The lines of a report in order of their text: the enclosures keep the
// order of the line the agent managed first, and every line of an
// enclosure names it.
std::vector<std::string> SortedLines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A report with the line that starts with label taken from another.
std::string WithLineOf(std::string report, const std::string& other, const std::string& label) {
    const size_t mine = report.find("\n" + label);
    const size_t theirs = other.find("\n" + label);
    if (mine == std::string::npos || theirs == std::string::npos) return report;
    const size_t mineEnd = report.find('\n', mine + 1);
    const size_t theirsEnd = other.find('\n', theirs + 1);
    report.replace(mine, mineEnd - mine, other.substr(theirs, theirsEnd - theirs));
    return report;
}

TEST_F(TwoLinesTest, EachSpAndEveryEnclosureShowAsTheirOwnLineReportsThemWhicheverLineIsPolledLast) {
    for (uint32_t model : {2u, 1u}) {  // Kapok (V7 SPs), Ironwood (V9 SPs)
        SCOPED_TRACE(model == 2 ? "V7" : "V9");
        sim::DpeArray a, b;
        Configure(a, b, model);
        sim::SimSerialLine lineA(a.Sp()), lineB(b.Sp());

        Start({&lineA});
        const Seen onlyA = Reports(1);
        Start({&lineB});
        const Seen onlyB = Reports(2);
        // The fixture shows what it is meant to: the SPs' clocks differ,
        // and SP B's loop does not see the DAE.
        ASSERT_NE(onlyA.config, onlyB.config);
        ASSERT_NE(SortedLines(onlyA.fault), SortedLines(onlyB.fault));
        // Each SP's state as its own line reports it; the enclosures as SP A
        // sees them all.
        const std::string fault = WithLineOf(onlyA.fault, onlyB.fault, "SPB State:");

        // SP B's line polled last.
        Start({&lineA, &lineB});
        const Seen ab = Reports(1);
        EXPECT_EQ(ab.config, onlyA.config);
        EXPECT_EQ(ab.memory, onlyA.memory);
        EXPECT_EQ(ab.fault, fault);
        EXPECT_EQ(ab.disks, onlyA.disks);

        // SP A's line polled last.
        Start({&lineB, &lineA});
        const Seen ba = Reports(2);
        EXPECT_EQ(ba.config, onlyB.config);
        EXPECT_EQ(ba.memory, onlyB.memory);
        EXPECT_EQ(SortedLines(ba.fault), SortedLines(fault));
        EXPECT_EQ(SortedLines(ba.disks), SortedLines(onlyA.disks));
    }
}

// The lines of an sp report from the one SP section that label starts on,
// and the one line of a report that starts with label.
std::string SectionOf(const std::string& report, const std::string& label) {
    const size_t at = report.find("\n" + label);
    if (at == std::string::npos) return {};
    return report.substr(at + 1);
}
std::string LineOf(const std::string& report, const std::string& label) {
    const std::string from = SectionOf(report, label);
    return from.substr(0, from.find('\n'));
}

TEST_F(TwoLinesTest, AnSpItsPeerCannotSeeShowsAsItsOwnLineReportsItUntilThatLineFallsSilent) {
    const std::vector<std::string> memoryA{"systemmemory", "-asys", "-awrt", "-ard", "-ard3", "-afr", "-atot"};
    const std::vector<std::string> memoryB{"systemmemory", "-bsys", "-bwrt", "-brd", "-brd3", "-bfr", "-btot"};
    struct Views {
        std::string fault, sp, memoryA, memoryB;
    };
    // The first report has the agent poll every line once more.
    auto views = [&] {
        Views v;
        v.fault = Report({"fault"}, true);
        v.sp = Report({"sp"});
        v.memoryA = Report(memoryA);
        v.memoryB = Report(memoryB);
        return v;
    };
    for (uint32_t model : {2u, 1u}) {  // Kapok (V7 SPs), Ironwood (V9 SPs)
        SCOPED_TRACE(model == 2 ? "V7" : "V9");
        sim::DpeArray a, b;
        Configure(a, b, model);
        // SP A's page 0x25 says it has no peer; both loops are sound, so
        // that each SP reports itself present.
        a.peerId = 0xFF;
        a.loopFailures = b.loopFailures = 0;
        a.Publish();
        b.Publish();
        sim::SimSerialLine lineA(a.Sp()), lineB(b.Sp());

        Start({&lineA});
        const Views onlyA = views();
        Start({&lineB});
        const Views onlyB = views();
        // The fixture shows what it is meant to: SP A's line builds SP B
        // absent, without memory, where SP B's own line reports it present.
        ASSERT_NE(LineOf(onlyA.fault, "SPB State:"), LineOf(onlyB.fault, "SPB State:"));
        ASSERT_NE(onlyA.memoryB, onlyB.memoryB);
        const std::string absentB = SectionOf(onlyA.sp, "SPB\n");
        const std::string ownB = SectionOf(onlyB.sp, "SPB\n");
        ASSERT_NE(LineOf(absentB, "Mem: Total Memory"), LineOf(ownB, "Mem: Total Memory"));
        // SP B as SP A builds it has no memory beside partitions of the
        // array's layout: the figures taken from its total are 0, never a
        // wrapped 32-bit difference.
        EXPECT_EQ(LineOf(absentB, "Mem: Total Memory"), "Mem: Total Memory \t0");
        EXPECT_EQ(LineOf(absentB, "Mem: Free Memory"), "Mem: Free Memory  \t0");
        EXPECT_EQ(LineOf(onlyA.memoryB, "System Buffer(spB):"), "System Buffer(spB): \t0");
        EXPECT_EQ(LineOf(onlyA.memoryB, "Available(spB):"), "Available(spB):     \t0");
        // Each SP as its own line reports it; the enclosures as SP A sees
        // them all.
        const std::string fault = WithLineOf(onlyA.fault, onlyB.fault, "SPB State:");
        const std::string sp = onlyA.sp.substr(0, onlyA.sp.size() - absentB.size()) + ownB;

        for (bool bLast : {true, false}) {
            SCOPED_TRACE(bLast ? "SP B's line polled last" : "SP A's line polled last");
            if (bLast)
                Start({&lineA, &lineB});
            else
                Start({&lineB, &lineA});
            const Views both = views();
            EXPECT_EQ(SortedLines(both.fault), SortedLines(fault));
            EXPECT_EQ(both.sp, sp);
            EXPECT_EQ(both.memoryA, onlyA.memoryA);
            EXPECT_EQ(both.memoryB, onlyB.memoryB);
        }

        // SP B's line falls silent while SP A still sees no peer. The agent
        // polls SP B's line first and finds it failing; SP A's report then
        // builds SP B as absent, which is taken: a present SP gone missing
        // shows as faulted, without memory.
        b.Sp().SetFrameHandler([](const std::string&, const sim::Bytes&, sim::Bytes& reply) {
            reply.clear();
            return true;
        });
        PollLines();
        const std::string silentFault = Report({"fault"});
        const std::string silentSp = SectionOf(Report({"sp"}), "SPB\n");
        EXPECT_EQ(LineOf(silentFault, "SPB State:"), "SPB State:        \tFaulted");
        EXPECT_EQ(LineOf(silentSp, "SCSI Id:"), "SCSI Id:          \tSP is faulted");
        EXPECT_EQ(LineOf(silentSp, "Mem: Total Memory"), LineOf(absentB, "Mem: Total Memory"));
        EXPECT_EQ(Report(memoryB), onlyA.memoryB);
        EXPECT_EQ(Report(memoryA), onlyA.memoryA);
    }
}

}  // namespace
