// The log command: its arguments and its entry lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_factory.h"
#include "cli/invocation.h"
#include "cli/log_command.h"
#include "cli_test_util.h"
#include "foundation/qw_event_log_entry.h"

namespace {

// Builds the index-th test entry with stamps one minute apart, so index 1 reads 14:56:17. The
// fourth device field cycles 4, 5, 6 with index % 3, and the description ends in the index, e.g.
// "Event 12", which Written reads back to tell entries apart.
QW_EventLogEntry Entry(int index, uint32_t code, int ext1 = 0, int ext2 = 0, uint32_t sense = 5,
                       const std::string& description = "Event") {
    // 1998-11-18 14:55:17 UTC plus index minutes.
    return QW_EventLogEntry(1, platform::Time::FromUnix(911400917 + 60 * index), 0, 7, 4 + (index % 3),
                            static_cast<int>(code), sense, description + " " + std::to_string(index), ext1, ext2);
}

TEST(LogParse, ArgumentForms) {
    // One parse case. error is the expected description, or nullptr when Parse must succeed; the
    // other fields are the expected getter results, with newestFirst, faults and ecode as 0/1
    // flags and code the parsed event code.
    struct Case {
        ArgList arguments;
        const char* error;  // nullptr: OK
        uint32_t count;
        int newestFirst;
        int faults;
        int ecode;
        uint32_t code;
    } cases[] = {
        {{}, nullptr, 0, 1, 0, 0, 0},
        {{"-all", "junk"}, nullptr, 0, 1, 0, 0, 0},
        {{"-fe", "junk"}, nullptr, 0, 1, 1, 0, 0},
        {{"-ecode", "512"}, nullptr, 0, 1, 0, 1, 512},
        {{"-ecode", "12ab"}, nullptr, 0, 1, 0, 1, 12},
        {{"-ecode", "ab"}, nullptr, 0, 1, 0, 1, 0},
        {{"-5"}, nullptr, 5, 1, 0, 0, 0},
        {{"--5"}, nullptr, 5, 1, 0, 0, 0},
        {{"+5"}, nullptr, 5, 0, 0, 0, 0},
        {{"-ecode"}, "Invalid Switch: -ecode", 0, 0, 0, 0, 0},
        {{"-ecode", "1", "2"}, "Invalid Switch: -ecode", 0, 0, 0, 0, 0},
        {{"-5", "-fe"}, "Invalid Switch: -fe", 0, 0, 0, 0, 0},
        {{"5"}, "Invalid Switch: 5", 0, 0, 0, 0, 0},
        {{"-"}, "Invalid Switch: -", 0, 0, 0, 0, 0},
        {{"-0"}, "Invalid Switch: 0", 0, 0, 0, 0, 0},
        {{"+-5"}, "Invalid Switch: -5", 0, 0, 0, 0, 0},
        {{"-5x"}, "Invalid Switch: 5x", 0, 0, 0, 0, 0},
        {{"53"}, "Invalid Switch: 53", 0, 0, 0, 0, 0},
        {{"-99999999999"}, "Invalid Switch: 99999999999", 0, 0, 0, 0, 0},
    };
    // Each case gets a fresh Log, so no switch state carries over from the one before; after a
    // failure only the message and origin are checked, not the getters.
    for (const Case& c : cases) {
        Log log(c.arguments);
        QW_DebugErrorMessage result = log.Parse();
        // The first argument names the case in failure output; an empty argument list prints as
        // "(none)".
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        // For a count switch the error names the text after its leading sign, so "-0" reports "0"
        // and "+-5" reports "-5", while a word switch such as "-fe" keeps its dash; "-ecode 12ab"
        // parses, because digits are read up to the first non-digit.
        if (c.error) {
            EXPECT_STREQ(result.GetDescription(), c.error) << label;
            EXPECT_STREQ(result.GetErrorOrigination(), "Log::Parse");
            continue;
        }
        ASSERT_TRUE(result.IsOK()) << label << ": " << result.GetDescription();
        EXPECT_EQ(log.GetEntryCount(), c.count) << label;
        EXPECT_EQ(log.IsNewestFirst(), c.newestFirst) << label;
        EXPECT_EQ(log.IsFaultEntriesOnly(), c.faults) << label;
        EXPECT_EQ(log.IsEventCodeFiltered(), c.ecode) << label;
        EXPECT_EQ(log.GetEventCode(), c.code) << label;
    }
}

// Traces one full line for code 0x6a0: 20 characters of date and time with a blank, the device
// column cut or padded to 20, " (6a0) ", the description padded to 39, then sense, ext1 and ext2
// in hex, the first two padded to 8 and each followed by a blank.
TEST(LogFormat, ColumnsAndHexadecimalFields) {
    QW_EventLogEntry entry(1, platform::Time::FromUnix(911400917), 0, 7, 4, 0x6a0, 15, "Disk soft SCSI bus error",
                           0x1b, 0x2c);
    const std::string line = FormatLogEntry(entry);
    const std::string device = entry.GetCRUAsString().substr(0, 20);
    std::string expected = "11/18/1998 14:55:17 " + device + std::string(20 - device.size(), ' ') + " (6a0) " +
                           "Disk soft SCSI bus error" + std::string(39 - 24, ' ') + " [0x0f]   1b       2c";
    EXPECT_EQ(line, expected);

    struct Case {
        uint32_t sense;
        const char* column;
    } senses[] = {{0, "[0x00]  "}, {15, "[0x0f]  "}, {16, "[0x10]  "}, {255, "[0xff]  "}, {0x12345, "[0x12345"}};
    // With code 1 the code column is " (1) ", which puts the description at 20 + 21 + 4 = 45 and
    // the sense column at 45 + 39 + 1 = 85. Values below 16 gain a leading zero (15 prints
    // [0x0f]), and a wider value such as 0x12345 is cut to its first 8 characters.
    for (const Case& c : senses) {
        QW_EventLogEntry e(1, platform::Time::FromUnix(911400917), 0, 7, 4, 1, c.sense, "x", 0, 0);
        EXPECT_EQ(FormatLogEntry(e).substr(20 + 21 + 4 + 39 + 1, 8), c.column) << c.sense;
    }

    // PadColumn pads with blanks or truncates to exactly the width; an empty text gives only
    // blanks.
    EXPECT_EQ(PadColumn("abc", 5), "abc  ");
    EXPECT_EQ(PadColumn("abcdefgh", 5), "abcde");
    EXPECT_EQ(PadColumn("", 3), "   ");
    // A 60-character description is cut to 39, and the separating blank still follows it.
    QW_EventLogEntry longOne(1, platform::Time::FromUnix(911400917), 0, 7, 4, 1, 1, std::string(60, 'd'), 0, 0);
    EXPECT_EQ(FormatLogEntry(longOne).substr(20 + 21 + 4, 40), std::string(39, 'd') + " ");

    // A description padded with zero bytes ends at the first one and is
    // padded with blanks like any other.
    std::string padded("Cache dirty");
    padded.append(40, '\0');
    QW_EventLogEntry zeros(1, platform::Time::FromUnix(911400917), 0, 7, 4, 1, 1, padded, 0, 0);
    const std::string zeroLine = FormatLogEntry(zeros);
    EXPECT_EQ(zeroLine.find('\0'), std::string::npos);
    EXPECT_EQ(zeroLine.substr(20 + 21 + 4, 40), "Cache dirty" + std::string(39 - 11, ' ') + " ");
}

// The line is built by hand rather than by strftime and printf per entry; it
// must read as they would: zero-padded date and time fields, "%x" codes.
TEST(LogFormat, StampsAndCodesReadAsStrftimeAndPrintfWrite) {
    // Builds the expected line with the C library. localtime_r and strftime "%m/%d/%Y %X" write
    // the stamp, so the comparison follows the test machine's local zone, and snprintf "%x" writes
    // the codes; a sense below 16 gets the extra 0 explicitly.
    auto reference = [](int64_t unixTime, uint32_t code, uint32_t sense, uint32_t ext1, uint32_t ext2) {
        std::time_t when = static_cast<std::time_t>(platform::Time::FromUnix(unixTime).ToUnix());
        std::tm local{};
        char stamp[64] = "";
        if (::localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%m/%d/%Y %X", &local);
        char codes[128];
        std::snprintf(codes, sizeof codes, " (%x) ", code);
        char senseText[32], ext1Text[16], ext2Text[16];
        std::snprintf(senseText, sizeof senseText, sense < 16 ? "[0x0%x]" : "[0x%x]", sense);
        std::snprintf(ext1Text, sizeof ext1Text, "%x", ext1);
        std::snprintf(ext2Text, sizeof ext2Text, "%x", ext2);
        return std::string(stamp) + " " + PadColumn("SP A", 20) + codes + PadColumn("x", 39) + " " +
               PadColumn(senseText, 8) + " " + PadColumn(ext1Text, 8) + " " + ext2Text;
    };
    // Cases reach the epoch, a leap day, one second before the epoch, a negative time decades
    // earlier and the last 32-bit second. A sense of 0xffffffff prints "[0xffffffff]" and is cut
    // to "[0xfffff" by the 8-wide column.
    struct Case {
        int64_t unixTime;
        uint32_t code, sense, ext1, ext2;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {911400917, 0x6a0, 15, 0x1b, 0x2c},
        {951782400, 0xf, 16, 0x10, 0xffffffffu},          // 2000-02-29 00:00:00
        {-1, 0xabcdef, 0xffffffffu, 0xffffffffu, 1},      // 1969-12-31 23:59:59
        {-2000000000, 0xffffffffu, 0x12345, 0x7fffffff, 0},  // 1906
        {2147483647, 0x80000000u, 255, 0xfffffff, 0x10},  // 2038-01-19 03:14:07
    };
    for (const Case& c : cases) {
        QW_EventLogEntry e(1, platform::Time::FromUnix(c.unixTime), 4, 0, 0, c.code, c.sense, "x", c.ext1, c.ext2);
        std::string expected = reference(c.unixTime, c.code, c.sense, c.ext1, c.ext2);
        const std::string device = e.GetCRUAsString().substr(0, 20);
        // Characters 20 to 39 are the device column; they are overwritten with the entry's own CRU
        // text, cut or padded to 20.
        expected.replace(20, 20, device + std::string(20 - device.size(), ' '));
        EXPECT_EQ(FormatLogEntry(e), expected) << c.unixTime;
        // AppendLogEntry must add the same line after existing text and leave that text alone, so
        // "kept" has to stay as the prefix.
        std::string appended = "kept";
        AppendLogEntry(appended, e);
        EXPECT_EQ(appended, "kept" + expected);
    }
}

// Points output at log.txt in a scratch directory and restores the global invocation in TearDown.
// The 30 entries have codes 500 + 2i, a first extended value of 1 where i % 7 == 3 (i = 3, 10, 17,
// 24) and a second extended value of 2 at i = 10.
class LogReport : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GetCliInvocation();
        GetCliInvocation().outputFile = "log.txt";
        for (int i = 0; i < 30; ++i) entries_.push_back(Entry(i, 500 + 2 * i, i % 7 == 3 ? 1 : 0, i == 10 ? 2 : 0));
    }
    void TearDown() override { GetCliInvocation() = saved_; }

    // The entry indexes the report wrote, read back from the description column.
    std::vector<int> Written(const ArgList& arguments) {
        {
            // The inner block ends the Log's life, so log.txt is read only after the Log is
            // destroyed.
            Log log(arguments);
            EXPECT_TRUE(log.Parse().IsOK());
            log.OpenOutputFile();
            log.WriteEntries(entries_);
        }
        std::string text = clitest::ReadFile("log.txt");
        std::vector<int> indexes;
        std::size_t pos = 0;
        // Each written line has one "(" at its code column, and the digits after ") Event " are
        // the entry index; code 500 prints as "(1f4) Event 0", which gives 0.
        while ((pos = text.find("(", pos)) != std::string::npos) {
            std::size_t desc = text.find(") Event ", pos) + 8;
            indexes.push_back(std::stoi(text.substr(desc)));
            pos = desc;
        }
        // The newline count must equal the number of indexes found, so each entry takes exactly
        // one line.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(indexes.size()));
        return indexes;
    }

    clitest::ScratchDir dir_;
    CliInvocation saved_;
    std::vector<QW_EventLogEntry> entries_;
};

TEST_F(LogReport, WhichEntriesInWhichOrder) {
    // "-5" gives the five newest entries, newest first, and "+5" the five oldest, oldest first; a
    // count past 30 writes every entry, and with no switch the newest comes first.
    EXPECT_EQ(Written({"-5"}), (std::vector<int>{29, 28, 27, 26, 25}));
    EXPECT_EQ(Written({"+5"}), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Written({"-500"}).size(), 30u);
    EXPECT_EQ(Written({}).front(), 29);
    // -fe reports exactly the four entries built with a first extended value of 1, still newest
    // first.
    EXPECT_EQ(Written({"-fe"}), (std::vector<int>{24, 17, 10, 3}));
    // Event codes 500 + 2i: 550 and up is i >= 25.
    EXPECT_EQ(Written({"-ecode", "550"}), (std::vector<int>{29, 28, 27, 26, 25}));

    // With no entries the report writes nothing, not even an empty line.
    entries_.clear();
    EXPECT_EQ(Written({"-5"}), std::vector<int>{});
}

TEST_F(LogReport, EventCodeFilterReadsDecimalWhileTheLogPrintsHexadecimal) {
    // The documented example: the entry printed "(a07)" has code 0xa07,
    // 2567 in decimal.
    entries_ = {Entry(0, 0xa06), Entry(1, 0xa07), Entry(2, 0xa08)};
    // The code column prints hex without 0x while the switch reads decimal. The filter keeps codes
    // from 2567 up, so 0xa07 and 0xa08 pass and 0xa06 (2566) does not.
    EXPECT_NE(FormatLogEntry(entries_[1]).find(" (a07) "), std::string::npos);
    EXPECT_EQ(Written({"-ecode", "2567"}), (std::vector<int>{2, 1}));
    // Reading stops at the first character that is no decimal digit: "a07"
    // reads as 0 and keeps every entry.
    EXPECT_EQ(Written({"-ecode", "a07"}), (std::vector<int>{2, 1, 0}));
}

}  // namespace
