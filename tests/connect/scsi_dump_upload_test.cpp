// The SP dump upload through SCSI pass-through against a simulated SP: the
// selection of dumps from page 0x39, the dump files, and the errors of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "connect/qw_dump_upload.h"
#include "connect/qw_scsi_pipe.h"
#include "sim/dump_pages.h"
#include "sim/sim_sp.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"
#include "connect/qw_connect_log.h"

namespace {

using sim::Bytes;
using sim::DumpDescriptor;
using sim::PackedDumpTime;
using sim::SimScsiBackend;
using sim::SimSp;
using sim::UploadPage;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

// Start blocks of SP A's and SP B's dump areas, the same on every disk. Each expected read and
// each file's bytes derive from them at 512 bytes a block, so SP A's dump begins at byte 0x1000 *
// 512 of its disk.
constexpr uint32_t kLbaA = 0x1000;
constexpr uint32_t kLbaB = 0x8000;
// Packed dump times: kT2 is the latest and kT3 the earliest, which decides the latest-dump
// selections. File names spell them month-day-year_hour-minute-second, kT1 as
// "03-07-1998_09-05-02".
const uint32_t kT1 = PackedDumpTime(1998, 3, 7, 9, 5, 2);
const uint32_t kT2 = PackedDumpTime(1999, 1, 1, 0, 0, 0);
const uint32_t kT3 = PackedDumpTime(1997, 12, 31, 23, 59, 59);

// Disk 3 holds a dump of each SP (one descriptor, flags 3), disk 5 one of
// SP B, disk 7 one of SP A.
Bytes ThreeDisks(uint16_t segments = 2) {
    // Each descriptor is {disk, flags, time}. With the default two segments a dump is read as two
    // 16-block reads and its file holds 16384 bytes.
    return UploadPage(kLbaA, kLbaB, segments, {{3, 3, kT1}, {5, 2, kT2}, {7, 1, kT3}});
}

// One dump file that a case expects. sp is 0 for SP A and anything else for SP B, and time is
// already formatted as in the file name.
struct Expected {
    int sp;  // 0 = A
    uint8_t disk;
    const char* time;
};

// Builds the expected name dump.<device>.<disk>.<a|b>.<time>, with /dev/sg2 written as "dev-sg2";
// {1, 5, t2} gives "dump.dev-sg2.5.b.01-01-1999_00-00-00".
std::string FileName(const Expected& e) {
    return "dump.dev-sg2." + std::to_string(e.disk) + (e.sp == 0 ? ".a." : ".b.") + e.time;
}

// Each test gets a simulated SP reachable as /dev/sg2 that serves page 0x39 from ThreeDisks, a
// pipe opened by that path, and an empty directory for the dump files. Tests that want another
// page replace it before uploading.
class ScsiDumpUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend_.AddDevice("/dev/sg2", sp_);
        sp_.SetPage(0x39, ThreeDisks());
    }

    // A disk of -1 matches every disk; the selection decides which SP's dumps are uploaded.
    QW_DebugErrorMessage Upload(int disk, int selection) { return pipe_.UploadDump(dir_.Path(), disk, selection); }

    SimSp sp_;
    SimScsiBackend backend_;
    QW_ScsiPipe pipe_{"/dev/sg2", 0, "", 0};
    TempDir dir_;
};

TEST_F(ScsiDumpUploadTest, SelectionsPickTheirDumpsAndEachBecomesAFile) {
    const testsupport::ScopedUmask mask(022);  // the modes below, whatever the runner's umask
    const char* t1 = "03-07-1998_09-05-02";
    const char* t2 = "01-01-1999_00-00-00";
    const char* t3 = "12-31-1997_23-59-59";
    struct Case {
        int disk, selection;
        std::vector<Expected> files;  // in upload order
    };
    // As the cases show, 2 takes SP A's dumps and 3 SP B's, 4 takes one dump per descriptor (SP
    // A's where a disk holds both), 5 and 6 take the latest of SP A and of SP B, and 7 the latest
    // of all. A disk number keeps only that disk's dumps.
    const std::vector<Case> cases = {
        {-1, 2, {{0, 3, t1}, {0, 7, t3}}},
        {-1, 3, {{1, 3, t1}, {1, 5, t2}}},
        {-1, 4, {{0, 3, t1}, {1, 5, t2}, {0, 7, t3}}},
        {5, 4, {{1, 5, t2}}},
        {7, 2, {{0, 7, t3}}},
        {3, 3, {{1, 3, t1}}},
        {-1, 5, {{0, 3, t1}}},
        {-1, 6, {{1, 5, t2}}},
        {-1, 7, {{1, 5, t2}}},
        {3, 7, {{1, 3, t1}}},  // equal times: SP B
        {7, 7, {{0, 7, t3}}},
    };
    // Each case builds its own SP, backend, pipe and directory, so DiskReads and the directory
    // hold only that case's upload.
    for (const Case& c : cases) {
        SCOPED_TRACE("disk " + std::to_string(c.disk) + ", selection " + std::to_string(c.selection));
        SimSp sp;
        sp.SetPage(0x39, ThreeDisks());
        SimScsiBackend backend;
        backend.AddDevice("/dev/sg2", sp);
        QW_ScsiPipe pipe("/dev/sg2", 0, "", 0);
        TempDir dir;
        QW_DebugErrorMessage e = pipe.UploadDump(dir.Path(), c.disk, c.selection);
        ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
        std::vector<std::string> want;
        for (const Expected& f : c.files) want.push_back(FileName(f));
        // The directory listing is compared with the names sorted, while the reads below follow
        // the expected upload order.
        std::vector<std::string> sorted = want;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(dir.Names(), sorted);
        std::vector<SimSp::DiskRead> reads = sp.DiskReads();
        // Two segments per dump, so two reads per file, in upload order.
        ASSERT_EQ(reads.size(), 2 * c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i) {
            const Expected& f = c.files[i];
            uint32_t lba = f.sp == 0 ? kLbaA : kLbaB;
            EXPECT_EQ(reads[2 * i].cru, f.disk);
            EXPECT_EQ(reads[2 * i].lba, lba);
            // The second segment starts 16 blocks on: 0x1000 becomes 0x1010.
            EXPECT_EQ(reads[2 * i + 1].lba, lba + 16);
            // 16384 bytes is two segments of 16 blocks of 512 bytes, taken from the dump area's
            // first byte.
            EXPECT_TRUE(ReadFileBytes(dir.File(FileName(f))) == SimSp::DiskBytes(f.disk, uint64_t(lba) * 512, 16384))
                << FileName(f);
            // With umask 022 each created file gets mode 0644.
            EXPECT_EQ(testsupport::FileMode(dir.File(FileName(f))), 0644);
        }
    }
}

// Only disk 4 has a dump, of SP B, and selection 3 takes it. That gives 40 reads of 16 blocks
// stepping from 0x8000, so the last starts at 0x8000 + 16 * 39 = 0x8270, and the file holds 40 *
// 8192 = 327680 bytes.
TEST_F(ScsiDumpUploadTest, FortySegmentsOfSpB) {
    sp_.SetPage(0x39, UploadPage(kLbaA, 0x8000, 40, {{4, 2, kT1}}));
    ASSERT_EQ(Upload(-1, 3).IsOK(), 1);
    std::vector<SimSp::DiskRead> reads = sp_.DiskReads();
    ASSERT_EQ(reads.size(), 40u);
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].lba, 0x8000 + 16 * i);
        EXPECT_EQ(reads[i].blocks, 16);
        EXPECT_EQ(reads[i].cru, 4);
    }
    EXPECT_EQ(reads.back().lba, 0x8270u);
    EXPECT_EQ(ReadFileBytes(dir_.File("dump.dev-sg2.4.b.03-07-1998_09-05-02")).size(), 40u * 8192);
}

// Bad selections, and a disk number given with a latest-of-one-SP selection, are refused before
// any command reaches the SP: no CDB is recorded and no file is written.
TEST_F(ScsiDumpUploadTest, RefusalsBeforeThePageIsRead) {
    struct Case {
        int disk, selection;
        std::string description;
        uint32_t reason;
    };
    const std::string bad = "Internal error has occurred";
    // The selection must lie in 1..7 (reason 7, with the internal text appended straight after the
    // general one). A disk of 0 or more with selection 5 or 6 is reason 8, while a disk with
    // selection 7 is accepted in the first test.
    const Case cases[] = {
        {-1, 1, bad + "INTERNAL: Bad SP selection value: 1, min= 1, max= 7", 7},
        {-1, 0, bad + "INTERNAL: Bad SP selection value: 0, min= 1, max= 7", 7},
        {-1, 8, bad + "INTERNAL: Bad SP selection value: 8, min= 1, max= 7", 7},
        {0, 5, "Cannot select a disk when requesting latest SP A or B", 8},
        {2, 6, "Cannot select a disk when requesting latest SP A or B", 8},
    };
    for (const Case& c : cases) {
        QW_DebugErrorMessage e = Upload(c.disk, c.selection);
        EXPECT_EQ(e.IsOK(), 0);
        EXPECT_EQ(e.GetDescription(), c.description);
        EXPECT_EQ(e.GetDebugValue3(), c.reason);
        EXPECT_EQ(e.GetDebugValue1(), 0u);
        // rfind at position 0 tests that the origin starts with this prefix.
        EXPECT_EQ(std::string(e.GetErrorOrigination()).rfind("qw_dump_upload.cpp:", 0), 0u);
    }
    EXPECT_TRUE(sp_.Cdbs().empty());
    EXPECT_TRUE(dir_.Names().empty());
}

// Each page is read but selects no dump, so no disk read happens and no file appears.
TEST_F(ScsiDumpUploadTest, PagesThatSelectNothing) {
    struct Case {
        Bytes page;
        int disk, selection;
        const char* description;
        uint32_t reason;
    };
    // An empty page is reason 9, descriptors that fail the SP or disk filter are reason 3, and a
    // matching dump with zero segments is reason 5. Disk 257 would equal disk 1 if cut to 8 bits,
    // yet every selection still expects no match.
    const Case cases[] = {
        {UploadPage(kLbaA, kLbaB, 2, {}), -1, 4, "No valid dump on arrary", 9},
        {UploadPage(kLbaA, kLbaB, 2, {{1, 2, kT1}, {2, 2, kT2}}), -1, 2,
         "No dump found that matches given disk and SP", 3},
        {UploadPage(kLbaA, kLbaB, 2, {{1, 2, kT1}}), 1, 2, "No dump found that matches given disk and SP", 3},
        {UploadPage(kLbaA, kLbaB, 2, {{1, 3, kT1}}), 2, 7, "No dump found that matches given disk and SP", 3},
        {UploadPage(kLbaA, kLbaB, 0, {{1, 3, kT1}}), -1, 4, "Selected dump size is zero", 5},
        // Disk 257 is not disk 1.
        {UploadPage(kLbaA, kLbaB, 2, {{1, 3, kT1}}), 257, 2, "No dump found that matches given disk and SP", 3},
        {UploadPage(kLbaA, kLbaB, 2, {{1, 3, kT1}}), 257, 4, "No dump found that matches given disk and SP", 3},
        {UploadPage(kLbaA, kLbaB, 2, {{1, 3, kT1}}), 257, 7, "No dump found that matches given disk and SP", 3},
    };
    for (const Case& c : cases) {
        sp_.SetPage(0x39, c.page);
        QW_DebugErrorMessage e = Upload(c.disk, c.selection);
        EXPECT_STREQ(e.GetDescription(), c.description);
        EXPECT_EQ(e.GetDebugValue3(), c.reason);
    }
    // No case got as far as a disk read.
    EXPECT_TRUE(sp_.DiskReads().empty());
    EXPECT_TRUE(dir_.Names().empty());
}

// Every MODE SENSE is answered with a zeroed buffer carrying page code 0x26 at byte 8, the first
// byte after the header, instead of 0x39. Every other opcode makes the handler return false.
TEST_F(ScsiDumpUploadTest, AReplyWithoutTheUploadPageIsAReadFailure) {
    sp_.SetCdbHandler([](const platform::ScsiCommand& c, platform::ScsiOutcome& o) {
        if (c.cdb[0] != 0x5A) return false;
        std::memset(c.data, 0, c.dataLength);
        c.data[8] = 0x26;
        c.data[21] = 3;  // a count that must not be believed
        o.status = 0;
        return true;
    });
    QW_DebugErrorMessage e = Upload(-1, 4);
    // A reply whose page is not 0x39 is reported as reason 11.
    EXPECT_STREQ(e.GetDescription(), "Failure reading from SP");
    EXPECT_EQ(e.GetDebugValue3(), 11u);
}

// Five segments of SP A's dump on disk 4. FailDiskRead counts from 0, so the third disk read
// returns status 0x02. The error carries that status as value 2, and the file keeps the two
// segments already written, 2 * 8192 = 16384 bytes.
TEST_F(ScsiDumpUploadTest, PassThroughStatusOnTheThirdSegment) {
    sp_.SetPage(0x39, UploadPage(kLbaA, kLbaB, 5, {{4, 1, kT1}}));
    sp_.FailDiskRead(2, 0x02);
    QW_DebugErrorMessage e = Upload(-1, 2);
    EXPECT_STREQ(e.GetDescription(), "page 30 SCSI mode sense failure=2");
    EXPECT_EQ(e.GetDebugValue2(), 2u);
    EXPECT_EQ(ReadFileBytes(dir_.File("dump.dev-sg2.4.a.03-07-1998_09-05-02")).size(), 16384u);
}

// SP B's dumps are on disks 3 and 5, uploaded in that order. The first read fails, so disk 3's
// file exists but is empty, disk 5's file is still written in full, and disk 3's failure is what
// comes back.
TEST_F(ScsiDumpUploadTest, EveryDumpIsAttemptedAndTheLastFailureIsReturned) {
    sp_.FailDiskRead(0, 0x08);  // SP B's dump on disk 3, first segment
    QW_DebugErrorMessage e = Upload(-1, 3);
    EXPECT_STREQ(e.GetDescription(), "page 30 SCSI mode sense failure=8");
    EXPECT_EQ(ReadFileBytes(dir_.File("dump.dev-sg2.3.b.03-07-1998_09-05-02")).size(), 0u);
    EXPECT_TRUE(ReadFileBytes(dir_.File("dump.dev-sg2.5.b.01-01-1999_00-00-00")) ==
                SimSp::DiskBytes(5, uint64_t(kLbaB) * 512, 16384));
}

// The target directory does not exist. The description is strerror(ENOENT) joined directly to the
// full file path, and value 1 is the errno. No disk read happened, so the file is opened before
// the dump is read.
TEST_F(ScsiDumpUploadTest, FileThatCannotBeCreated) {
    std::string dir = dir_.File("missing");
    QW_DebugErrorMessage e = pipe_.UploadDump(dir, 7, 2);
    EXPECT_EQ(e.GetDescription(), std::string(std::strerror(ENOENT)) + dir + "/dump.dev-sg2.7.a.12-31-1997_23-59-59");
    EXPECT_EQ(e.GetDebugValue1(), uint32_t(ENOENT));
    EXPECT_TRUE(sp_.DiskReads().empty());
}

// A symbolic link already sits at the dump's name. The upload refuses to open it, value 1 stays 0,
// and the link's target keeps its contents.
TEST_F(ScsiDumpUploadTest, ALinkUnderTheDumpsNameIsNotWrittenThrough) {
    TempDir elsewhere;
    std::string target = elsewhere.File("victim");
    { std::ofstream(target) << "keep"; }
    std::string name = dir_.File("dump.dev-sg2.7.a.12-31-1997_23-59-59");
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    QW_DebugErrorMessage e = Upload(7, 2);
    EXPECT_STREQ(e.GetDescription(), "Unable to open file");
    EXPECT_EQ(e.GetDebugValue1(), 0u);
    EXPECT_EQ(ReadFileBytes(target), Bytes({'k', 'e', 'e', 'p'}));
}

// SP A's area starts at 0xFFFFFFF0, and two 16-block segments would end at 0xFFFFFFF0 + 32, past
// the largest 32-bit block number. The dump is refused as reason 7 with no disk read.
TEST_F(ScsiDumpUploadTest, DumpAreaBeyondTheBlockNumbersIsRefused) {
    sp_.SetPage(0x39, UploadPage(0xFFFFFFF0, kLbaB, 2, {{4, 1, kT1}}));
    QW_DebugErrorMessage e = Upload(-1, 2);
    EXPECT_EQ(e.GetDebugValue3(), 7u);
    EXPECT_NE(std::string(e.GetDescription()).find("INTERNAL: Dump area beyond the block numbers"), std::string::npos);
    EXPECT_TRUE(sp_.DiskReads().empty());
}

// With the first disk read failing, the debug log on file descriptor 2 must show the selection,
// the failure on disk 3 and the full upload from disk 5.
TEST_F(ScsiDumpUploadTest, TheRunIsRecordedInTheLibrarysLog) {
    sp_.FailDiskRead(0, 0x08);
    std::string err;
    {
        ASSERT_EQ(QW_ConnectLog().Open(2, QW_LOG_DEBUG, QW_LOG_FLAG_LEVEL), 0);
        testsupport::FdCapture capture(2);
        Upload(-1, 3);
        // Lowering the level before the capture is read keeps any later log output out of the
        // text.
        QW_ConnectLog().SetLevel(QW_LOG_NONE);
        err = capture.Text();
    }
    const std::string file5 = dir_.Path() + "/dump.dev-sg2.5.b.01-01-1999_00-00-00";
    // The exception record's value 2 is the failing read's status 0x08, and disk 5's dump is index
    // 1 of the two found.
    for (const std::string& record : {
             std::string("Total of 2 dump(s) found that matches criteria.\n"),
             std::string("Found valid dump for SP B on disk 3\n"),
             std::string("Found valid dump for SP B on disk 5\n"),
             std::string("Throwing exception: where: qw_scsi_dump_upload.cpp:"),
             std::string(", why: page 30 SCSI mode sense failure=8, value1: 0, value2: 8, value3: 0, value4: 0\n"),
             std::string("Upload failure. SP=B, disk=3\n"),
             "Found valid dump at index 1 for SP B. Writing dump to: " + file5 + "\n",
             std::string("writing segment 2 of 2\n"),
             "SP dump B from index 1 was succesfully copied to file " + file5 + "\n",
         }) {
        // Each record is searched for anywhere in the text; their order is not checked.
        EXPECT_NE(err.find(record), std::string::npos) << record << "\n-- in --\n" << err;
    }
}

// At trace level the pages exchanged (page 0x39, and page 0x30 in both select and sense) are
// printed on standard output. Standard error is captured only to keep the debug records off the
// test output.
TEST_F(ScsiDumpUploadTest, TraceLevelShowsThePagesOnStandardOutput) {
    sp_.SetPage(0x39, UploadPage(kLbaA, kLbaB, 1, {{4, 1, kT1}}));
    std::string out;
    {
        ASSERT_EQ(QW_ConnectLog().Open(2, QW_LOG_TRACE, QW_LOG_FLAG_LEVEL), 0);
        testsupport::FdCapture capture(1);
        testsupport::FdCapture quiet(2);
        ASSERT_EQ(Upload(-1, 2).IsOK(), 1);
        QW_ConnectLog().SetLevel(QW_LOG_NONE);
        out = capture.Text();
    }
    EXPECT_NE(out.find("Page39 -- Upload information Page."), std::string::npos);
    EXPECT_NE(out.find("Page30 -- SCSI Pass-Thru Page. Mode: Select, Direction: From SP"), std::string::npos);
    EXPECT_NE(out.find("Page30 -- SCSI Pass-Thru Page. Mode: Sense, Direction: From SP"), std::string::npos);
}

TEST(DumpFileNameTest, TheDevicePartIsOnePlainName) {
    struct Case {
        const char* device;
        const char* part;
    };
    const Case cases[] = {
        {"\\\\.\\Scsi2:", "Scsi2-"},
        {"/dev/sg2", "dev-sg2"},
        {"SCSI2:0:1:3", "SCSI2-0-1-3"},
        {"../../etc/passwd", "etc-passwd"},
        {"a/../b", "a-..-b"},
        {"..", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QW_DumpUpload::DevicePart(c.device), c.part) << c.device;
}

// The device is registered and opened under a name with .. parts and a colon, and the single file
// still lands directly in the directory, named with tmp-sp-x.
TEST(DumpFileNameTest, ADeviceNameWithPathPartsStillWritesIntoTheDirectory) {
    SimSp sp;
    sp.SetPage(0x39, ThreeDisks());
    SimScsiBackend backend;
    backend.AddDevice("../../tmp/sp:x", sp);
    QW_ScsiPipe pipe("../../tmp/sp:x", 0, "", 0);
    TempDir dir;
    ASSERT_EQ(pipe.UploadDump(dir.Path(), 5, 3).IsOK(), 1);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"dump.tmp-sp-x.5.b.01-01-1999_00-00-00"});
}

}  // namespace
