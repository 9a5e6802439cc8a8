// The LUN report layouts against LUNs built in memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/command_factory.h"
#include "cli/invocation.h"
#include "cli/lun_commands.h"
#include "cli_test_util.h"
#include "manage/qw_register.h"
#include "model/qw_disk_device.h"
#include "model/qw_lun.h"
#include "support/model_builder.h"
#include "support/trace_capture.h"

namespace {

using testsupport::FakeSubsystem;

// Registers the model classes, points report output at report.txt, and builds two disks in a fake
// subsystem plus two LUNs that point back to it; TearDown restores the global invocation.
class LunReport : public ::testing::Test {
protected:
    void SetUp() override {
        QW_RegisterAllClasses();
        saved_ = GetCliInvocation();
        GetCliInvocation().outputFile = "report.txt";
        // LUN 0: RAID-5 on disks 0_0..0_2 (0_2 missing from the subsystem);
        // LUN 5: RAID-1, owned by SP B, nothing auto.
        disks_.push_back(std::make_unique<QW_DiskDevice>(testsupport::Disk(7, 4, QW_DiskState::kEnabled, {0})));
        disks_.push_back(std::make_unique<QW_DiskDevice>(testsupport::Disk(7, 5, QW_DiskState::kEnabled, {0})));
        for (auto& d : disks_) subsystem_.devices.push_back(d.get());
        // Rebuild time is given as 0x104 & 0xff = 4, which the default report prints as "Rebuild
        // Time: 4". LUN 0's media lists a third disk that the subsystem does not hold, which later
        // prints N/A.
        luns_.push_back(MakeLun(QW_LUNState(0, QW_LUNState::kRaid5, 128, 0, 1, 1, 0x104 & 0xff, 1, 0, 0, 6, 0, 0, 1),
                                QW_LUNCache(0, 1, 0, 2048, 20, 40, 2, 1, 4, 7, 4, 3, 512, 129, 40),
                                testsupport::LUNMedia(0, 7, {4, 5, 6})));
        // LUN 5's state values 64, 12 and 9 come out in the report as stripe size, RAID-3 memory
        // and rebuild time; its media has no partitions.
        luns_.push_back(MakeLun(QW_LUNState(5, QW_LUNState::kRaid1, 64, 12, 2, 2, 9, 0, 1, 0, 6, 0, 0, 1),
                                QW_LUNCache(5, 0, 1, 2048, 20, 40, 0, 0, 4, 1, 4, 2, 256, 65, 40),
                                QW_LUNMedia(5)));
        for (auto& l : luns_) list_.push_back(l.get());
    }
    void TearDown() override { GetCliInvocation() = saved_; }

    // The back pointer to the subsystem is how the report reaches the disks named in a LUN's
    // media.
    std::unique_ptr<QW_LUN> MakeLun(const QW_LUNState& state, const QW_LUNCache& cache, const QW_LUNMedia& media) {
        auto lun = std::make_unique<QW_LUN>(testsupport::LUNPerformance(state.GetLunNumber()), cache, state, media);
        lun->SetSubsysBackPtr(&subsystem_);
        return lun;
    }

    // Parses the command line, writes the blocks of the one subsystem, returns the file.
    std::string Report(const std::string& word, const ArgList& arguments, std::string* parseError = nullptr) {
        // CreateCommand picks the command class by word. A parse failure is handed back through
        // parseError and leaves the file unwritten, so the caller gets ""; on success the file is
        // read only after the command is destroyed.
        std::unique_ptr<Command> command(CreateCommand(word, arguments));
        EXPECT_NE(command, nullptr);
        QW_DebugErrorMessage parsed = command->Parse();
        if (parseError) *parseError = parsed.IsOK() ? "" : parsed.GetDescription();
        if (!parsed.IsOK()) return "";
        auto* report = dynamic_cast<LunReportCommand*>(command.get());
        report->OpenOutputFile();
        report->WriteSubsystemLuns(list_);
        command.reset();
        return clitest::ReadFile("report.txt");
    }

    clitest::ScratchDir dir_;
    CliInvocation saved_;
    FakeSubsystem subsystem_;
    std::vector<std::unique_ptr<QW_DiskDevice>> disks_;
    std::vector<std::unique_ptr<QW_LUN>> luns_;
    std::vector<QW_LUN*> list_;
};

TEST_F(LunReport, LunsWithoutArgumentsWritesTheCountAndEveryField) {
    const std::string lun5 =
        "\n"
        "\n"
        "Unit Number:               \t5\n"
        "Unit Type:                 \tRAID1\n"
        "Stripe Size:               \t64\n"
        "Rebuild Time:              \t9\n"
        "RAID-3 Memory Allocation:  \t12\n"
        "Default Owner:             \tSPB\n"
        "Auto-Assign Status:        \tEnabled\n"
        "Auto-Trespass Status:      \tDisabled\n"
        "Rebuild Percentage:        \t100\n"
        "Bind Percentage:           \t100\n"
        "\n";
    std::string text = Report("luns", {});
    // The count line takes 37 characters: a newline, the 32-character label, "2" and three
    // newlines. LUN 5's block comes last because LUNs are written in list order.
    EXPECT_EQ(text.substr(0, 37), "\nTotal Number of Available Luns: 2\n\n\n");
    EXPECT_EQ(text.substr(text.size() - lun5.size()), lun5);
    EXPECT_NE(text.find("Unit Type:                 \tRAID5\nStripe Size:               \t128\n"
                        "Rebuild Time:              \t4\n"),
              std::string::npos);
}

TEST_F(LunReport, LunsSelections) {
    struct Case {
        ArgList arguments;
        const char* text;
    } cases[] = {
        // One LUN, all fields but the count.
        {{"5", "-num", "-own"}, "\nUnit Number:               \t5\nDefault Owner:             \tSPB\n\n"},
        // The order typed wins; repeats repeat.
        {{"-typ", "-num", "-num"},
         "\nUnit Type:                 \tRAID5\nUnit Number:               \t0\nUnit Number:               \t0\n\n"
         "\nUnit Type:                 \tRAID1\nUnit Number:               \t5\nUnit Number:               \t5\n\n"},
        // -total with a LUN number: the count line, then only empty lines for the LUN.
        {{"5", "-total"}, "\nTotal Number of Available Luns: 2\n\n\n\n"},
        // A LUN no one has: nothing at all for the LUNs.
        {{"9", "-num"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Report("luns", c.arguments), c.text) << c.arguments.front();

    // With only a LUN number the block starts straight with the unit number.
    std::string all5 = Report("luns", {"5"});
    EXPECT_EQ(all5.find("Total"), std::string::npos);
    EXPECT_EQ(all5.substr(0, 30), "\nUnit Number:               \t5");
}

TEST_F(LunReport, ParseErrorsNameTheText) {
    struct Case {
        const char* word;
        ArgList arguments;
        const char* error;
    } cases[] = {
        {"luns", {"3a"}, "Invalid Switch: 3a"},
        {"luns", {"1-2"}, "Invalid Switch: 1-2"},
        {"luns", {"-Num"}, "Invalid Switch: -Num"},
        {"luns", {"5", "7"}, "Invalid Switch: 7"},
        {"luns", {"99999999999"}, "Invalid Switch: 99999999999"},
        {"luncache", {"2", "-wrt", "-num"}, "Invalid Switch: -num"},
        {"luncachestat", {"x"}, "Invalid Switch: x"},
    };
    // The error names the offending text in full; "5 7" names the second number, since only one
    // LUN may be given.
    for (const Case& c : cases) {
        std::string error;
        Report(c.word, c.arguments, &error);
        EXPECT_EQ(error, c.error) << c.word;
    }
    // luncache names its own parser as the origin, while an unknown luns switch is reported by the
    // shared Command parser.
    std::unique_ptr<Command> cache(CreateCommand("luncache", {"3a"}));
    EXPECT_STREQ(cache->Parse().GetErrorOrigination(), "LunCache::Parse");
    std::unique_ptr<Command> luns(CreateCommand("luns", {"-bad"}));
    EXPECT_STREQ(luns->Parse().GetErrorOrigination(), "Command::Parse");
}

TEST_F(LunReport, LunCacheBlocks) {
    // The second and third cache arguments come out as read and write caching: LUN 0 has (1, 0)
    // and prints read 1, write 0, while LUN 5 has (0, 1) and prints write 1.
    EXPECT_EQ(Report("luncache", {"5", "-wrt"}), "\nLUN 5\n\nWrite Caching:             \t1\n");
    EXPECT_EQ(Report("luncache", {"0"}),
              "\nLUN 0\n\n"
              "Write Caching:             \t0\n"
              "Read Caching:              \t1\n"
              "Prefetch Type:             \t2\n"
              "Prefetch Factor:           \t7\n"
              "Segment Factor:            \t3\n"
              "Maximum Factor:            \t512\n"
              "Prefetch Disable Length:   \t129\n"
              "Read Cache Data Retention: \t1\n");
}

TEST_F(LunReport, LunCacheStatSumsAndPerDiskLines) {
    const QW_DiskDevice& d0 = *disks_[0];
    const QW_DiskDevice& d1 = *disks_[1];
    testsupport::TraceCapture trace;
    // The per-disk switch writes one line per disk in LUN 0's media under the disk's own name, and
    // N/A for the disk the subsystem lacks. -hrdscsi writes the sum of hard read and write errors
    // of the disks present, and -totque the sum of their queue lengths.
    std::string text = Report("luncachestat", {"0", "-hrdrd", "-hrdscsi", "-totque"});
    std::string expected = "\nLUN 0\n\n" + d0.GetDeviceName() + " Hard Read Errors:      \t" +
                           std::to_string(d0.GetHardReadErrors()) + "\n" + d1.GetDeviceName() +
                           " Hard Read Errors:      \t" + std::to_string(d1.GetHardReadErrors()) + "\n" +
                           "Enclosure 0 Disk 2 Hard Read Errors:      \tN/A\n" + "Total Hard Errors:     \t" +
                           std::to_string(d0.GetHardReadErrors() + d0.GetHardWriteErrors() + d1.GetHardReadErrors() +
                                          d1.GetHardWriteErrors()) +
                           "\n" + "Total Queue Lengths:   \t" +
                           std::to_string(d0.GetQueueLength() + d1.GetQueueLength()) + "\n";
    EXPECT_EQ(text, expected);

    // A LUN without partitions writes only the field's own line end.
    EXPECT_EQ(Report("luncachestat", {"5", "-que", "-rdhit"}),
              "\nLUN 5\n\n\nRead Hit Percentage:   \t75\n");
}

}  // namespace
