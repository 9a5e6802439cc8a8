// The SP dump upload over the serial line against a simulated SP on a
// pseudo-terminal: the UPLOAD exchange, the block protocol with its resend
// requests, the status block, and the bounds of every wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "connect/qw_sync_dump_upload.h"
#include "connect/qw_sync_pipe.h"
#include "sim/dump_pages.h"
#include "sim/serial_timing.h"
#include "sim/sim_sp.h"
#include "support/byte_writer.h"
#include "support/temp_dir.h"

namespace {

using sim::Bytes;
using sim::PackedDumpTime;
using sim::SimSerialLine;
using sim::SimSp;
using sim::UploadFault;
using sim::UploadPage;
using sim::UploadRecord;
using sim::UploadScript;
using testsupport::Hex;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using Replies = std::vector<int32_t>;

// Runs QW_SyncPipe::UploadDump against a SimSp reached through a pseudo-terminal and checks the
// dump files it writes, the per-block replies the SP recorded and the errors it returns. The
// fixture shortens the upload timing in SetUp, restores the saved timing in TearDown, and installs
// page 0x39, which lists the dumps per disk. Each test scripts the SP's side with an UploadScript
// (zero segments, faulty or bodiless blocks, an initiate or final status, silence) before
// uploading, and compares the files in a temp directory with DumpBytes, which rebuilds the
// expected bytes from the simulated disk.
constexpr uint32_t kLbaA = 0x100;
constexpr uint32_t kLbaB = 0x900;
// PackedDumpTime(1998, 3, 7, 9, 5, 2) appears in file names as 03-07-1998_09-05-02: the two fields
// after the year come first, then the year, then the three time fields.
const uint32_t kT1 = PackedDumpTime(1998, 3, 7, 9, 5, 2);
const uint32_t kT2 = PackedDumpTime(1999, 1, 1, 0, 0, 0);

// The dump file's bytes as the SP holds them: the disk's bytes of the SP's
// dump area, zeros in the zero segments.
Bytes DumpBytes(uint8_t disk, int sp, uint32_t segments, const std::vector<uint32_t>& zeros = {}) {
    // Each SP's dump starts at its own block address in 512-byte blocks and a segment is 8192
    // bytes, so SP B's three segments are the 24576 bytes from byte 0x900 * 512 = 1179648 of the
    // disk.
    uint32_t lba = sp == 0 ? kLbaA : kLbaB;
    Bytes b = SimSp::DiskBytes(disk, uint64_t(lba) * 512, size_t(segments) * 8192);
    // Segment z covers bytes z * 8192 up to (z + 1) * 8192; for z = 1 that is 8192 to 16383.
    for (uint32_t z : zeros) std::fill(b.begin() + z * 8192, b.begin() + (z + 1) * 8192, 0);
    return b;
}

class SyncDumpUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        QW_UploadTiming u;
        // Ten empty reads of 20 ms put the give-up point of a silent SP at about 200 ms, and the
        // 100 ms pause after each dump makes two dumps take at least 200 ms; both bounds are
        // checked below.
        u.emptyReadWaitMs = 20;
        u.emptyReads = 10;
        u.pauseMs = 100;
        u.maxResends = 4;
        // SetTiming hands back the timing that was in force, kept so TearDown can put it back for
        // the tests that follow.
        savedUpload_ = QW_SyncDumpUpload::SetTiming(u);
        // Disk 3 holds a dump of each SP, disk 5 one of SP B; three segments each.
        sp_.SetPage(0x39, UploadPage(kLbaA, kLbaB, 3, {{3, 3, kT1}, {5, 2, kT2}}));
    }
    void TearDown() override {
        QW_SyncDumpUpload::SetTiming(savedUpload_);
    }

    QW_DebugErrorMessage Upload(int disk, int selection) { return pipe_.UploadDump(dir_.Path(), disk, selection); }
    // Empty when the SP recorded no upload at all, as after a refused initiate.
    Replies RepliesOfLastUpload() const {
        std::vector<UploadRecord> u = sp_.Uploads();
        return u.empty() ? Replies() : u.back().replies;
    }

    sim::FastSerialTiming timing_;
    SimSp sp_;
    // Members initialize in declaration order: the simulated SP exists before the line that wraps
    // it, and the line before the pipe that opens its device path.
    SimSerialLine line_{sp_};
    // Keep-open is 1 here, unlike the pipe built with 0 in the last test.
    QW_SyncPipe pipe_{line_.DevicePath(), 9600, 1};
    TempDir dir_;
    QW_UploadTiming savedUpload_;
};


// The file name joins dump, the device part of the path, the disk number, a or b for the SP, and
// the dump time, with dots between.
std::string DumpName(const std::string& device, uint8_t disk, int sp, const char* time) {
    return "dump." + QW_DumpUpload::DevicePart(device) + "." + std::to_string(disk) + (sp == 0 ? ".a." : ".b.") + time;
}

TEST_F(SyncDumpUploadTest, EachDumpIsAnUploadExchangeIntoItsFile) {
    UploadScript script;
    script.zeroSegments = {1};
    sp_.SetUploadScript(script);
    auto start = std::chrono::steady_clock::now();
    // Disk -1 with selection 3 uploads every listed dump, here disk 3 and then disk 5, both from
    // SP B.
    QW_DebugErrorMessage e = Upload(-1, 3);
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();

    std::vector<UploadRecord> uploads = sp_.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].disk, 3);
    EXPECT_EQ(uploads[0].sp, 1);
    EXPECT_EQ(uploads[1].disk, 5);
    EXPECT_EQ(uploads[1].sp, 1);
    // Header and body of three segments, then the status header: all accepted.
    EXPECT_EQ(uploads[0].replies, Replies(7, 0));

    std::string device = line_.DevicePath();
    Bytes first = ReadFileBytes(dir_.File(DumpName(device, 3, 1, "03-07-1998_09-05-02")));
    EXPECT_EQ(first.size(), 3u * 8192);
    // Segment 1 was scripted as zeros, so the file holds zeros there while segments 0 and 2 match
    // the disk.
    EXPECT_TRUE(first == DumpBytes(3, 1, 3, {1}));
    EXPECT_TRUE(ReadFileBytes(dir_.File(DumpName(device, 5, 1, "01-01-1999_00-00-00"))) == DumpBytes(5, 1, 3, {1}));

    // The UPLOAD frame, as the line carried it.
    Bytes received = line_.Received();
    Bytes frame = {0x01, 0x00, 0x09, 'U', 'P', 'L', 'O', 'A', 'D', 0x0A, 0x0A};
    EXPECT_NE(std::search(received.begin(), received.end(), frame.begin(), frame.end()), received.end());
    // Several dumps: a pause after each one, the last included.
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
}

TEST_F(SyncDumpUploadTest, BlocksThatArriveWrongAreAskedForAgain) {
    struct Case {
        UploadFault fault;
        Replies replies;
    };
    // In each list a negative entry is the refusal sent for the faulty block, and the extra
    // entries after it cover the resend; the run still completes and the file still matches. Where
    // the refusal falls differs by fault: fourth for a bad checksum or zero marker, third for a
    // sequence or type fault.
    const Case cases[] = {
        {UploadFault::kBadChecksum, {0, 0, 0, -254, 0, 0, 0, 0, 0}},
        {UploadFault::kSequenceAhead, {0, 0, -252, 0, 0, 0, 0, 0}},
        {UploadFault::kBadType, {0, 0, -253, 0, 0, 0, 0, 0}},
        {UploadFault::kBadZeroMarker, {0, 0, 0, -254, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        UploadScript script;
        script.faults[1] = c.fault;
        // The zero-marker fault only arises on a zero segment, so segment 1 is made one.
        if (c.fault == UploadFault::kBadZeroMarker) script.zeroSegments = {1};
        sp_.SetUploadScript(script);
        // A fresh directory per case keeps an earlier case's file from satisfying the comparison.
        TempDir dir;
        QW_DebugErrorMessage e = pipe_.UploadDump(dir.Path(), 5, 3);
        ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
        EXPECT_EQ(RepliesOfLastUpload(), c.replies);
        EXPECT_TRUE(ReadFileBytes(dir.File(DumpName(line_.DevicePath(), 5, 1, "01-01-1999_00-00-00"))) ==
                    DumpBytes(5, 1, 3, script.zeroSegments));
    }
}

TEST_F(SyncDumpUploadTest, BlocksWithoutABodyStandForASegmentOfZeros) {
    // Block types -1 and 3, each sent without a body for segment 1, must both yield the same
    // zero-filled segment.
    for (int32_t type : {-1, 3}) {
        SCOPED_TRACE(type);
        UploadScript script;
        script.noBodySegments[1] = type;
        sp_.SetUploadScript(script);
        TempDir dir;
        QW_DebugErrorMessage e = pipe_.UploadDump(dir.Path(), 5, 3);
        ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
        // Three segments, each a header and a body (none for the second),
        // then the status header: all accepted.
        EXPECT_EQ(RepliesOfLastUpload(), Replies(7, 0));
        EXPECT_TRUE(ReadFileBytes(dir.File(DumpName(line_.DevicePath(), 5, 1, "01-01-1999_00-00-00"))) ==
                    DumpBytes(5, 1, 3, {1}));
    }
}

TEST(UploadCommandTest, TheFrameAndItsReply) {
    QW_UploadCommand upload;
    const uint8_t* b = upload.GetBytes();
    EXPECT_EQ(Hex(Bytes(b, b + upload.GetByteCount())),
              Hex({0x01, 0x00, 0x09, 0x55, 0x50, 0x4C, 0x4F, 0x41, 0x44, 0x0A, 0x0A}));
    EXPECT_EQ(upload.GetTransferLength(), 6);
    EXPECT_EQ(upload.GetDirection(), 0);
    ASSERT_NE(upload.GetPage(), nullptr);
    EXPECT_EQ(upload.GetPage()->GetBufferLength(), 12u);
    // Writing 0x20 at byte 9 of the 12-byte page shows that GetStatus reads its value from that
    // byte.
    upload.GetPage()->GetData()[9] = 0x20;
    EXPECT_EQ(upload.GetStatus(), 0x20);
}

TEST_F(SyncDumpUploadTest, SpBSegmentsAreNumberedAfterSpAs) {
    sp_.SetPage(0x39, UploadPage(kLbaA, kLbaB, 40, {{4, 2, kT1}}));
    ASSERT_EQ(Upload(-1, 6).IsOK(), 1);
    // With 40 segments per SP, the SP B dump is 40 headers and 40 bodies plus the status header,
    // 81 replies, and the file is 40 * 8192 = 327680 bytes.
    EXPECT_EQ(RepliesOfLastUpload(), Replies(81, 0));
    EXPECT_TRUE(ReadFileBytes(dir_.File(DumpName(line_.DevicePath(), 4, 1, "03-07-1998_09-05-02"))) ==
                DumpBytes(4, 1, 40));
}

TEST_F(SyncDumpUploadTest, StatusBlocksOtherThanComplete) {
    struct Case {
        uint32_t status;
        const char* description;
    };
    // Each status in the final block maps to its own description and lands in the second debug
    // value, while the first and third stay zero.
    const Case cases[] = {
        {1, "No valid dump on arrary"},
        {2, "Unable to Read database disks"},
        {3, "Bad Image read from database disks"},
        {4, "Serial port time-out"},
        {5, "Serial Request outstanding - download not allowed"},
        {7, "Bad host status"},
        {9, "Unknown error occurred"},
    };
    for (const Case& c : cases) {
        UploadScript script;
        script.finalStatus = c.status;
        sp_.SetUploadScript(script);
        QW_DebugErrorMessage e = Upload(3, 2);
        EXPECT_STREQ(e.GetDescription(), c.description);
        EXPECT_EQ(e.GetDebugValue2(), c.status);
        EXPECT_EQ(e.GetDebugValue1(), 0u);
        EXPECT_EQ(e.GetDebugValue3(), 0u);
    }
}

TEST_F(SyncDumpUploadTest, RefusedInitiate) {
    UploadScript script;
    // A refusal at the initiate step ends the upload before the SP records any exchange; status 5
    // here reads as "Unable to Read database disks", the same text a final status of 2 gives.
    script.initiateStatus = 5;
    sp_.SetUploadScript(script);
    QW_DebugErrorMessage e = Upload(3, 2);
    EXPECT_STREQ(e.GetDescription(), "Unable to Read database disks");
    EXPECT_EQ(e.GetDebugValue2(), 5u);
    EXPECT_TRUE(sp_.Uploads().empty());
}

TEST_F(SyncDumpUploadTest, SizesThatDisagreeWithThePage) {
    for (int segments : {2, 4}) {
        UploadScript script;
        script.segments = segments;
        sp_.SetUploadScript(script);
        TempDir dir;
        QW_DebugErrorMessage e = pipe_.UploadDump(dir.Path(), 3, 2);
        // The error text is matched by prefix; the third debug value is 10 for both two and four
        // segments.
        EXPECT_EQ(std::string(e.GetDescription()).rfind("The bytes written to disk does not match", 0), 0u) << segments;
        EXPECT_EQ(e.GetDebugValue3(), 10u);
        // Never more than the dump holds.
        EXPECT_EQ(ReadFileBytes(dir.File(DumpName(line_.DevicePath(), 3, 0, "03-07-1998_09-05-02"))).size(),
                  size_t(std::min(segments, 3)) * 8192);
        pipe_.ClosePipe();  // the SP may still be sending
    }
}

TEST_F(SyncDumpUploadTest, ASilentSpEndsTheReadAfterTenWaits) {
    UploadScript script;
    // The SP goes quiet after its first block, so the reader spends its ten 20 ms empty reads.
    script.silentAfter = 1;
    sp_.SetUploadScript(script);
    auto start = std::chrono::steady_clock::now();
    QW_DebugErrorMessage e = Upload(3, 2);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_STREQ(e.GetDescription(), "Exhausted retries on reading data from SP");
    EXPECT_EQ(e.GetDebugValue3(), 2u);
    // At least the ten empty reads of 20 ms, and well within three seconds, so the run ends once
    // that budget is spent.
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
    EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST_F(SyncDumpUploadTest, ABlockThatNeverArrivesWholeIsNotAskedForForever) {
    UploadScript script;
    // Block 0 keeps arriving with a bad checksum, so each resend is refused until the four allowed
    // by maxResends are used up.
    script.faults[0] = UploadFault::kAlwaysBadChecksum;
    sp_.SetUploadScript(script);
    QW_DebugErrorMessage e = Upload(3, 2);
    EXPECT_STREQ(e.GetDescription(), "Exhausted retries on reading data from SP");
    Replies replies = RepliesOfLastUpload();
    // Four requests allowed in a row; the fifth ends the run (the SP may not
    // have read it yet).
    auto requests = std::count(replies.begin(), replies.end(), -254);
    EXPECT_GE(requests, 4);
    EXPECT_LE(requests, 5);
}

TEST_F(SyncDumpUploadTest, BlocksWithoutSegmentsCannotGoOnForever) {
    UploadScript script;
    // Block 1 repeats without end as a bodiless type-three block.
    script.faults[1] = UploadFault::kEndlessTypeThree;
    sp_.SetUploadScript(script);
    std::string path = dir_.File(DumpName(line_.DevicePath(), 3, 0, "03-07-1998_09-05-02"));
    QW_DebugErrorMessage e = Upload(3, 2);
    // Each stands for a segment: one more than the dump holds ends the run.
    EXPECT_EQ(std::string(e.GetDescription()).rfind("The bytes written to disk does not match", 0), 0u)
        << e.GetDescription();
    EXPECT_EQ(e.GetDebugValue3(), 10u);
    // The file stops at the three segments the page lists, 24576 bytes, although the SP keeps
    // sending.
    EXPECT_EQ(ReadFileBytes(path).size(), 3u * 8192);
    pipe_.ClosePipe();  // the SP may still be sending
}

TEST_F(SyncDumpUploadTest, APipeThatClosesBetweenCommandsHoldsThePortForTheWholeUpload) {
    sp_.SetUploadScript(UploadScript());
    QW_SyncPipe pipe(line_.DevicePath(), 9600, 0);
    QW_DebugErrorMessage e = pipe.UploadDump(dir_.Path(), -1, 3);
    ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
    ASSERT_EQ(sp_.Uploads().size(), 2u);
    EXPECT_TRUE(ReadFileBytes(dir_.File(DumpName(line_.DevicePath(), 3, 1, "03-07-1998_09-05-02"))) ==
                DumpBytes(3, 1, 3));
    EXPECT_TRUE(ReadFileBytes(dir_.File(DumpName(line_.DevicePath(), 5, 1, "01-01-1999_00-00-00"))) ==
                DumpBytes(5, 1, 3));
    // One open for the page and both dumps, and the port closed after them.
    EXPECT_EQ(sp_.FrameNames(), (std::vector<std::string>{"AMODE", "MODE_SEN", "UPLOAD", "UPLOAD", "PMODE"}));
    EXPECT_EQ(pipe.IsClosed(), 1);
    // Keep-open reads 0 after the upload, so holding the port for it left the setting as
    // constructed.
    EXPECT_EQ(pipe.GetKeepOpen(), 0);
}

}  // namespace
