/*
 * Tests QW_Page39, the upload page that lists dumps. The page holds two 32-bit dump addresses, a
 * segment count, and one 6-byte entry per dump with a disk number, an SP flag byte and a packed
 * time. The getters check indexes against the dump count. The search methods compare packed times
 * with CompareDumpTimes to pick the latest dump for one SP, for both SPs or on one disk. Report
 * writes a text listing that marks those picks. One test routes the library log to standard error
 * to check the record written when the stored page length disagrees with the dump count.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "connect/qw_connect_log.h"
#include "connect/qw_page39.h"
#include "foundation/qw_log.h"
#include "foundation/qw_revision.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::LoadPage;
using testsupport::TraceCapture;

// month, day, year - 1994, hour, minute, second packed into 32 bits
uint32_t Pack(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute,
              uint32_t second) {
    // Month in bits 28-31, day in 23-27, year offset in 17-22, hour in 12-16, minute in 6-11 and
    // second in 0-5.
    return month << 28 | day << 23 | year << 17 | hour << 12 | minute << 6 | second;
}

struct DumpEntry {
    uint8_t disk, flags;
    uint32_t time;
};

// The stored length is pageLength when one is given; otherwise it is 11 + 6 per dump, so two dumps
// give 23.
std::vector<uint8_t> Page39Image(const std::vector<DumpEntry>& dumps, int pageLength = -1) {
    ByteWriter w(true);
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x39);
    w.U16(static_cast<uint16_t>(pageLength < 0 ? 6 * dumps.size() + 11 : pageLength));
    // Offsets 11-14 and 15-18 hold the SP A and SP B dump addresses, 19-20 the segment count 2 and
    // 21 the dump count; the entries start at 22.
    w.U32(0x1000).U32(0x2000).U16(2).U8(static_cast<uint8_t>(dumps.size()));
    // Flag bit 0 marks an SP A dump and bit 1 an SP B dump, so a flag byte of 3 holds both.
    for (const DumpEntry& d : dumps) w.U8(d.disk).U8(d.flags).U32(d.time);
    return w.Bytes();
}

const uint32_t kEarly = Pack(3, 7, 4, 9, 5, 2);  // 03-07-1998_09-05-02
const uint32_t kLate = Pack(1, 2, 5, 0, 0, 0);   // 01-02-1999_00-00-00

// The library's log, writing to standard error while in scope, where the
// test reads it.
class LogToStandardError {
  public:
    LogToStandardError() {
        // Opens the log on file descriptor 2 at trace level, with the level and name in each
        // record.
        QW_ConnectLog().Open(2, QW_LOG_TRACE, QW_LOG_FLAG_LEVEL | QW_LOG_FLAG_NAME);
    }
    ~LogToStandardError() { QW_ConnectLog().SetLevel(QW_LOG_NONE); }
};

TEST(QwPage39, HeadFields) {
    QW_Page39 page;
    // The default buffer is 1559 bytes, and its page code is set before any image is loaded.
    ASSERT_EQ(page.GetBufferLength(), 1559u);
    EXPECT_EQ(page.GetData()[8], 0x39);  // written by the constructor
    LoadPage(page, Page39Image({{4, 1, kEarly}, {5, 2, kLate}}));
    EXPECT_EQ(page.GetPageCode(), 0x39);
    EXPECT_EQ(page.GetAllocationLength(), 1559);
    // 23 agrees with 11 + 6 * 2, so no log record is written.
    EXPECT_EQ(page.GetPageLength(), 23);
    EXPECT_EQ(page.GetDumpLBA(0), 0x1000u);
    EXPECT_EQ(page.GetDumpLBA(1), 0x2000u);
    // Any SP number other than 0 reads the SP B address.
    EXPECT_EQ(page.GetDumpLBA(7), 0x2000u);
    // Two segments give 16384 bytes, which the report also shows as 0x20 blocks.
    EXPECT_EQ(page.GetDumpSize(), 16384u);
    EXPECT_EQ(page.GetNumberOfDumps(), 2);
    EXPECT_EQ(page.GetDumpDisk(1), 5);
    EXPECT_EQ(page.GetDumpTime(0), kEarly);
    EXPECT_EQ(page.IsSPdumpPresent(0, 0), 1);
    EXPECT_EQ(page.IsSPdumpPresent(0, 1), 0);
    EXPECT_EQ(page.IsSPdumpPresent(1, 3), 1);  // any SP other than 0 is SP B
    // The time string reads month-day-year_hour-minute-second, with the year rebuilt from its
    // stored offset.
    EXPECT_EQ(page.GetDumpTimeString(0), "03-07-1998_09-05-02");
    EXPECT_EQ(page.GetDumpTimeString(1), "01-02-1999_00-00-00");
}

TEST(QwPage39, PageLengthMismatchIsLoggedAndReturned) {
    QW_Page39 page;
    // The stored length of 30 disagrees with 11 + 6 * 2 = 23.
    LoadPage(page, Page39Image({{4, 1, kEarly}, {5, 2, kLate}}, 30));
    // The capture of file descriptor 2 is set up before the log opens it, and both last to the end
    // of the test.
    testsupport::FdCapture err(2);
    LogToStandardError log;
    // GetPageLength returns the stored value and writes one record for each disagreeing call, so
    // these two calls give two records.
    EXPECT_EQ(page.GetPageLength(), 30);
    EXPECT_EQ(page.GetPageLength(), 30);
    LoadPage(page, Page39Image({{4, 1, kEarly}}));
    EXPECT_EQ(page.GetPageLength(), 17);  // agrees: no record
    // One record per disagreeing call, at level INTERNAL, led by the writing
    // statement's source position.
    const std::string head = "INTERNAL connect qw_page39.cpp ";
    const std::string tail =
        ": The page length given (30) does not aggree with a multiple of the number of valid "
        "dumps (2) equalling 23";
    std::istringstream text(err.Text());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << text.str();
    for (const std::string& line : lines) {
        ASSERT_GT(line.size(), head.size() + tail.size()) << line;
        EXPECT_EQ(line.substr(0, head.size()), head) << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        // Between the fixed head and tail lies only the source line number, whose value the test
        // leaves open.
        std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
    }
}

TEST(QwPage39, InvalidIndexes) {
    QW_Page39 page;
    TraceCapture trace;
    // A fresh page holds no dumps, so even index 0 is invalid and the string getter returns empty
    // text.
    EXPECT_EQ(page.IsValidIndex(0), 0);
    EXPECT_EQ(page.GetDumpTimeString(0), "");
    LoadPage(page, Page39Image({{4, 1, kEarly}, {5, 2, kLate}, {6, 3, kLate}}));
    // With three dumps, index 3 is the first one out of range; each rejected call returns 0 and
    // traces its index and the count.
    EXPECT_EQ(page.GetDumpDisk(3), 0);
    EXPECT_EQ(page.GetDumpTime(200), 0u);
    EXPECT_EQ(page.IsSPdumpPresent(3, 0), 0);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "There are no valid dumps.",
                                 "There are no valid dumps.",
                                 "Invalid index (3). Maximum dumps is 3.",
                                 "Invalid index (200). Maximum dumps is 3.",
                                 "Invalid index (3). Maximum dumps is 3.",
                             }));
}

// CompareDumpTimes returns 1 when a is later, -1 when it is earlier and 0 when they are equal. It
// decides on the year, then the month, day, hour, minute and second, so a later field never
// outweighs an earlier one.
TEST(QwPage39, CompareDumpTimesFieldByField) {
    struct {
        uint32_t a, b;
        int want;
    } cases[] = {
        {kEarly, kEarly, 0},
        {kLate, kEarly, 1},  // year decides before month
        {kEarly, kLate, -1},
        {Pack(2, 1, 4, 0, 0, 0), Pack(1, 31, 4, 23, 59, 59), 1},  // month before day
        {Pack(1, 2, 4, 0, 0, 0), Pack(1, 1, 4, 23, 0, 0), 1},
        {Pack(1, 1, 4, 1, 0, 0), Pack(1, 1, 4, 0, 59, 0), 1},
        {Pack(1, 1, 4, 1, 1, 0), Pack(1, 1, 4, 1, 0, 59), 1},
        {Pack(1, 1, 4, 1, 1, 0), Pack(1, 1, 4, 1, 1, 1), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QW_Page39::CompareDumpTimes(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(QwPage39, LatestDumps) {
    QW_Page39 page;
    // SP A: disk 1 early, disk 2 late, disk 3 late (a tie: the first wins);
    // SP B: disk 4 early; disk 5 holds a dump of both SPs, late.
    LoadPage(
        page,
        Page39Image({{1, 1, kEarly}, {2, 1, kLate}, {3, 1, kLate}, {4, 2, kEarly}, {5, 3, kLate}}));
    // The outputs start at sentinel values, so the test sees which of them each search writes.
    uint8_t index = 99, disk = 99;
    int sp = 9;
    // For SP A, entries 1, 2 and 4 tie at kLate, and the first one, index 1 on disk 2, is
    // returned.
    EXPECT_EQ(page.FindLatestDump(index, 0, disk), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(disk, 2);
    // For SP B, entry 4 (flags 3) beats entry 3's kEarly.
    EXPECT_EQ(page.FindLatestDump(index, 1, disk), 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(disk, 5);
    // Equal times of A and B: SP B is taken.
    EXPECT_EQ(page.FindLatestDumpAB(index, sp, disk), 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(sp, 1);
    EXPECT_EQ(disk, 5);

    // With SP 0, disk 5's entry carries the SP A bit and is found at index 4; disk 4's entry
    // carries only the SP B bit and is not found.
    EXPECT_EQ(page.FindCRUindex(5, 0, index), 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(page.FindCRUindex(4, 0, index), 0);
    disk = 5;
    // Disk 5 holds both SPs' dumps in one entry, and, as with FindLatestDumpAB, SP B is reported.
    EXPECT_EQ(page.FindLatestDumpOnDisk(index, sp, disk), 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(sp, 1);
    disk = 1;
    EXPECT_EQ(page.FindLatestDumpOnDisk(index, sp, disk), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(sp, 0);
    EXPECT_EQ(disk, 1);
    disk = 9;
    index = 77;
    // A disk with no dump returns 0 and leaves index untouched.
    EXPECT_EQ(page.FindLatestDumpOnDisk(index, sp, disk), 0);
    EXPECT_EQ(index, 77);
}

TEST(QwPage39, LaterSpAIsTakenAndNoDumpIsNotFound) {
    QW_Page39 page;
    // SP B's only dump is kEarly and SP A's is kLate, so SP A is taken here.
    LoadPage(page, Page39Image({{1, 2, kEarly}, {2, 1, kLate}}));
    uint8_t index = 0, disk = 0;
    int sp = 9;
    EXPECT_EQ(page.FindLatestDumpAB(index, sp, disk), 1);
    EXPECT_EQ(sp, 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(disk, 2);

    // Flags of 0 mark no SP, so neither search finds a dump and index keeps its 7.
    LoadPage(page, Page39Image({{1, 0, kEarly}}));
    index = 7;
    EXPECT_EQ(page.FindLatestDump(index, 0, disk), 0);
    EXPECT_EQ(page.FindLatestDumpAB(index, sp, disk), 0);
    EXPECT_EQ(index, 7);
}

// A dump whose time word is 0 is still a dump: the search that reports it
// found also tells which one it is.
TEST(QwPage39, AFoundDumpAlwaysComesWithItsIndex) {
    QW_Page39 page;
    // The SP A entry's time is 0, the lowest possible, yet it is the only SP A dump and must be
    // returned with its index 1 and disk 6.
    LoadPage(page, Page39Image({{1, 2, kEarly}, {6, 1, 0}}));
    uint8_t index = 99, disk = 99;
    EXPECT_EQ(page.FindLatestDump(index, 0, disk), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(disk, 6);
}

TEST(QwPage39, DumpTagsTheLatestDumps) {
    QW_Page39 page;
    // The report marks index 1 as latest A, the first of the kLate ties. Index 2 is marked latest
    // B and latest AB, because equal A and B times go to B. Index 3's entry, with flags 3, is
    // listed under SP A. The page length is 0x23 = 11 + 6 * 4.
    LoadPage(page, Page39Image({{1, 1, kEarly}, {2, 1, kLate}, {3, 2, kLate}, {4, 3, kEarly}}));
    const char* expected =
        "\nPage39 -- Upload information Page.\n\n"
        "page code:                                        0x39 (57)\n"
        "page length:                                      0x23 (35)\n"
        "logical block address of storage processor A:     0x1000 (4096)\n"
        "logical block address of storage processor B:     0x2000 (8192)\n"
        "dump size:\n"
        "      in bytes:                                   0x4000 (16384)\n"
        "      in blocks:                                  0x20 (32)\n"
        "      in segments:                                0x2 (2)\n"
        "valid dumps:                                      0x4 (4)\n"
        "index 0\n"
        "      disk                                        1\n"
        "      storage processor                           A\n"
        "      time stamp                                  03-07-1998_09-05-02\n"
        "index 1\n"
        "      disk (latest A)                             2\n"
        "      storage processor                           A\n"
        "      time stamp                                  01-02-1999_00-00-00\n"
        "index 2\n"
        "      disk (latest B, and latest AB)              3\n"
        "      storage processor                           B\n"
        "      time stamp                                  01-02-1999_00-00-00\n"
        "index 3\n"
        "      disk                                        4\n"
        "      storage processor                           A\n"
        "      time stamp                                  03-07-1998_09-05-02\n";
    EXPECT_EQ(DumpOf(page), expected);

    std::ostringstream file;
    // The stream is put into hex mode first, to check that Report formats its own numbers and then
    // gives the caller's flags back.
    file << std::hex;
    EXPECT_TRUE(page.Report(file).IsOK());
    EXPECT_EQ(file.str(), expected);
    EXPECT_TRUE(file.flags() & std::ios::hex);  // the stream's own settings come back
    EXPECT_FALSE(file.flags() & std::ios::left);
}

TEST(QwPage39, ReportIntoAFailedStreamWritesNothing) {
    QW_Page39 page;
    LoadPage(page, Page39Image({{1, 1, kEarly}}));
    std::ofstream file("/nonexistent-dir/upload.txt");
    // The failed open leaves the stream unusable. errno is set explicitly so the description
    // Report returns is the ENOENT text.
    errno = ENOENT;
    QW_DebugErrorMessage e = page.Report(file);
    EXPECT_FALSE(e.IsOK());
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_Page39::Report");
    EXPECT_STREQ(e.GetDescription(), "No such file or directory");
    // The revision string in the error is the library's own what-string.
    EXPECT_STREQ(e.GetApplicationAndRevision(), QW_ConnectWhatString());
}

}  // namespace
