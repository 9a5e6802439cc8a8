// The CRU block read through the pass-through page 0x30, against a simulated
// SP behind the SCSI backend, and its serial form.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "connect/qw_cru_block_read.h"
#include "connect/qw_page30.h"
#include "connect/qw_scsi_commands.h"
#include "connect/qw_scsi_pipe.h"
#include "connect/qw_sync_pipe.h"
#include "foundation/qw_revision.h"
#include "sim/sim_sp.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/temp_dir.h"

namespace {

using sim::Bytes;
using sim::SimScsiBackend;
using sim::SimSp;
using testsupport::ByteWriter;
using testsupport::Hex;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

// Fixture with one simulated SP registered in the SCSI backend under /dev/sg2, the same path pipe_
// is built with, so every command pipe_ sends in a TEST_F reaches sp_. dir_ supplies the output
// files.
class CruBlockReadTest : public ::testing::Test {
protected:
    void SetUp() override { backend_.AddDevice("/dev/sg2", sp_); }

    SimSp sp_;
    SimScsiBackend backend_;
    QW_ScsiPipe pipe_{"/dev/sg2", 0, "", 0};
    TempDir dir_;
};

TEST(Page30Test, LayoutOfTheCommandPage) {
    // The read names LBA 0x01020304 and 8192 bytes; at 512 bytes a block that is a transfer length
    // of 16 (0x0010) in the command below.
    QW_ReadCommand read(0x01020304, 8192, 0);
    QW_Page30 page(read, 7, 8192);
    // 8220 is 28 header bytes plus the 8192 data bytes. The 28 are the 8-byte mode parameter
    // header, the code, the two-byte length, the CRU, the 12-byte command and 4 zero bytes.
    ASSERT_EQ(page.GetBufferLength(), 8220u);
    ByteWriter want(true);
    want.Raw(Bytes(8, 0)).U8(0x30).U16(0x2011).U8(7);
    // A READ(10) command block (opcode 0x28, LBA 01 02 03 04, length 0x0010), padded to 12 bytes.
    want.Raw({0x28, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00});
    want.Raw({0x00, 0x00, 0x00, 0x00});
    Bytes head(page.QW_Page::GetData(), page.QW_Page::GetData() + 28);
    EXPECT_EQ(Hex(head), Hex(want.Bytes()));
    // The page length counts the bytes after the length field, 8220 - 11 = 8209 = 0x2011, while
    // the allocation length is the whole buffer.
    EXPECT_EQ(page.GetPageLength(), 0x2011);
    EXPECT_EQ(page.GetAllocationLength(), 8220);
    EXPECT_EQ(page.GetCRU(), 7);
    // The page's own GetData skips the 28-byte header and points at the data area, while
    // QW_Page::GetData is the start of the buffer.
    EXPECT_EQ(page.GetData(), page.QW_Page::GetData() + 28);

    // With a data length of 0 the page is the bare 28-byte form, and its length is 28 - 11 = 17.
    QW_Page30 select(read, 7, 0);
    EXPECT_EQ(select.GetBufferLength(), 28u);
    EXPECT_EQ(select.GetPageLength(), 17);
}

TEST(Page30Test, ReportOfASelectAndOfASense) {
    QW_ReadCommand read(0x10, 8192, 0);
    QW_Page30 select(read, 3, 0);
    // DumpOf captures the page's report text. A select page marks the fields that only a sense
    // reply fills as not applicable.
    std::string text = testsupport::DumpOf(select);
    const std::string s = "(not applicable for mode select)";
    std::string want = "\nPage30 -- SCSI Pass-Thru Page. Mode: Select, Direction: From SP\n";
    // Each report line pads its label with spaces to 60 columns before the value.
    auto line = [](std::string label, const std::string& value) {
        label.resize(60, ' ');
        return label + value + "\n";
    };
    want += line("page code: ", "0x30 (48)");
    want += line("page length: ", "0x11 (17)");
    want += line("cru number:", "0x3 (3)");
    want += line("scsi status " + s + " :", "0x0 (0)");
    want += line("sense data " + s + " :", "0x1103 (4355)");
    want += line("command data length " + s + " :", "0");
    EXPECT_EQ(text, want);

    QW_Page30 sense(read, 3, 8192);
    text = testsupport::DumpOf(sense);
    // In the sense form the not-applicable note is left out of the label, which leaves two spaces
    // before the colon.
    EXPECT_NE(text.find("Mode: Sense, Direction: From SP"), std::string::npos);
    EXPECT_NE(text.find(line("command data length  :", "16")), std::string::npos) << text;
}

// Reads go out in 16-block (8192-byte) chunks at first, first + 16, and so on. Each chunk is
// fetched whole, but the file keeps only count * 512 bytes. For count 20 at block 100 the reads
// start at 100 and 116, and the file holds 20 * 512 = 10240 bytes, so the last 12 blocks of the
// second chunk are dropped.
TEST_F(CruBlockReadTest, WholeChunksAndAPartialLastChunk) {
    const testsupport::ScopedUmask mask(022);  // the modes below, whatever the runner's umask
    struct Case {
        int first, count;
        std::vector<uint32_t> lbas;
        size_t fileSize;
    };
    const Case cases[] = {
        {100, 16, {100}, 8192},
        {100, 20, {100, 116}, 10240},
        {0, 33, {0, 16, 32}, 33 * 512},
        {7, 128, {7, 23, 39, 55, 71, 87, 103, 119}, 65536},  // the most a read takes
    };
    for (const Case& c : cases) {
        // A fresh SP, backend and pipe for each case, so DiskReads and the open-device count hold
        // only that case's reads.
        SimSp sp;
        SimScsiBackend backend;
        backend.AddDevice("/dev/sg9", sp);
        QW_ScsiPipe pipe("/dev/sg9", 0, "", 0);
        std::string path = dir_.File("cru." + std::to_string(c.count));
        QW_DebugErrorMessage e = pipe.CruBlockRead(path, 0x105, c.first, c.count);
        ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
        std::vector<SimSp::DiskRead> reads = sp.DiskReads();
        ASSERT_EQ(reads.size(), c.lbas.size()) << "count " << c.count;
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].cru, 0x05) << "the CRU's low 8 bits";
            EXPECT_EQ(reads[i].lba, c.lbas[i]);
            EXPECT_EQ(reads[i].blocks, 16) << "every read asks for a whole chunk";
            EXPECT_EQ(reads[i].dataLength, 8192u);
        }
        Bytes file = ReadFileBytes(path);
        EXPECT_EQ(file.size(), c.fileSize);
        // The file must equal the simulated disk of CRU 5 from byte first * 512, the CRU number as
        // it was truncated on the way to the SP.
        EXPECT_TRUE(file == SimSp::DiskBytes(5, uint64_t(c.first) * 512, c.fileSize));
        EXPECT_EQ(testsupport::FileMode(path), 0644);
        // The pipe object still exists here, so CruBlockRead itself closed the device before it
        // returned.
        EXPECT_EQ(backend.OpenDevices(), 0);
    }
}

// One chunk costs two commands: MODE SELECT sends the page naming the read, then MODE SENSE brings
// the page back with its data.
TEST_F(CruBlockReadTest, EachChunkIsASelectThenASenseOfPage30) {
    ASSERT_EQ(pipe_.CruBlockRead(dir_.File("c"), 2, 0x1234, 16).IsOK(), 1);
    std::vector<SimSp::CdbRecord> cdbs = sp_.Cdbs();
    ASSERT_EQ(cdbs.size(), 2u);
    // MODE SELECT(10) of the 28-byte page, then MODE SENSE(10) of 8220 bytes.
    EXPECT_EQ(Hex(cdbs[0].cdb), Hex({0x55, 0, 0, 0, 0, 0, 0, 0x00, 0x1C, 0}));
    // MODE SELECT sends the data-less form of the page: page length 17, CRU 2, and READ(10) with
    // LBA 0x00001234 and 16 blocks.
    ByteWriter page(true);
    page.Raw(Bytes(8, 0)).U8(0x30).U16(17).U8(2);
    page.Raw({0x28, 0, 0, 0, 0x12, 0x34, 0, 0, 0x10, 0, 0, 0}).Raw({0, 0, 0, 0});
    EXPECT_EQ(Hex(cdbs[0].dataOut), Hex(page.Bytes()));
    // Byte 1, 0x08, sets DBD. Byte 2 asks for page 0x30, and bytes 7-8 give 0x201C = 8220, the
    // full sense-form buffer.
    EXPECT_EQ(Hex(cdbs[1].cdb), Hex({0x5A, 0x08, 0x30, 0, 0, 0, 0, 0x20, 0x1C, 0}));
}

TEST_F(CruBlockReadTest, DiskStatusEndsTheRunKeepingTheChunksBeforeIt) {
    // The second disk read, the chunk at block 16, reports status 0x02, so the third chunk of the
    // 48-block run is never asked for.
    sp_.FailDiskRead(1, 0x02);
    std::string path = dir_.File("c");
    QW_DebugErrorMessage e = pipe_.CruBlockRead(path, 1, 0, 48);
    EXPECT_EQ(e.IsOK(), 0);
    // The SP's status appears both in the text and as the second debug value.
    EXPECT_STREQ(e.GetDescription(), "page 30 SCSI mode sense failure=2");
    EXPECT_EQ(e.GetDebugValue1(), 0u);
    EXPECT_EQ(e.GetDebugValue2(), 2u);
    EXPECT_EQ(e.GetDebugValue3(), 0u);
    EXPECT_STREQ(e.GetApplicationAndRevision(), QW_ConnectWhatString());
    // rfind at position 0 is a prefix test: the origin begins with the source file name and a
    // colon.
    EXPECT_EQ(std::string(e.GetErrorOrigination()).rfind("qw_cru_block_read.cpp:", 0), 0u)
        << e.GetErrorOrigination();
    // 8192 bytes is the first chunk alone, written before the failing one.
    EXPECT_EQ(ReadFileBytes(path).size(), 8192u);
    EXPECT_EQ(sp_.DiskReads().size(), 2u);
}

TEST_F(CruBlockReadTest, PipeErrorComesBackAsThePipeMadeIt) {
    // Sense key 5 with ASC 0x24, ASCQ 0 is the standard Invalid Field in CDB, and CruBlockRead
    // hands the pipe's error back unchanged, origin included.
    sp_.QueueSense(SimSp::FixedSense(0x05, 0x24, 0x00));
    QW_DebugErrorMessage e = pipe_.CruBlockRead(dir_.File("c"), 1, 0, 16);
    EXPECT_STREQ(e.GetDescription(), "Invalid Field in CDB");
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_NTPipe::_sendCommand() - Sense Data ");
}

TEST_F(CruBlockReadTest, AReplyThatIsNotThePassThroughPageIsAReadFailure) {
    // The SP answers the sense with a page of another code: its bytes are
    // no disk data.
    sp_.SetCdbHandler([](const platform::ScsiCommand& c, platform::ScsiOutcome& o) {
        // The handler answers only MODE SENSE (0x5A), with a zeroed reply and good status. Byte 8
        // of that reply, the page code after the 8-byte header, is 0x26.
        if (c.cdb[0] != 0x5A) return false;
        std::memset(c.data, 0, c.dataLength);
        c.data[8] = 0x26;
        o.status = 0;
        return true;
    });
    std::string path = dir_.File("c");
    QW_DebugErrorMessage e = pipe_.CruBlockRead(path, 1, 0, 16);
    EXPECT_STREQ(e.GetDescription(), "Failure reading from SP");
    EXPECT_EQ(e.GetDebugValue3(), 11u);
    // The file is created before any command is sent, so a failed read leaves it present but
    // empty.
    EXPECT_TRUE(ReadFileBytes(path).empty());
}

TEST_F(CruBlockReadTest, FileThatCannotBeCreated) {
    // A missing parent directory makes creating the file fail with ENOENT. That is reported as the
    // strerror text followed by the path, with errno as the first debug value.
    std::string path = dir_.File("missing/c");
    QW_DebugErrorMessage e = pipe_.CruBlockRead(path, 1, 0, 16);
    EXPECT_EQ(e.IsOK(), 0);
    EXPECT_EQ(e.GetDescription(), std::string(std::strerror(ENOENT)) + path);
    EXPECT_EQ(e.GetDebugValue1(), uint32_t(ENOENT));
    EXPECT_TRUE(sp_.Cdbs().empty()) << "nothing is read for a file that cannot be written";
}

// The count must lie in 1..128, where 128 blocks = 65536 bytes is the limit of one read. A refused
// count is the first debug value, as uint32, and 128 is the second. A negative first block is an
// internal error with 7 as the third debug value instead. In every case no file is made and no
// command is sent.
TEST_F(CruBlockReadTest, CountsAndRangesOutsideWhatAReadTakesAreRefusedBeforeTheFileIsMade) {
    struct Case {
        int first, count;
        const char* description;
        uint32_t debug1, debug2, debug3;
    };
    const Case cases[] = {
        {0, 0, "Value out of range", 0, 128, 0},
        {0, 129, "Value out of range", 129, 128, 0},
        {0, -16, "Value out of range", uint32_t(-16), 128, 0},
        {0, 8388608, "Value out of range", 8388608, 128, 0},  // 4 GB
        {0, INT32_MIN, "Value out of range", 0x80000000u, 128, 0},
        {-1, 16, "Internal error has occurredINTERNAL: Bad block range: first= -1, count= 16", 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::string path = dir_.File("r");
        QW_DebugErrorMessage e = pipe_.CruBlockRead(path, 1, c.first, c.count);
        EXPECT_EQ(e.IsOK(), 0);
        EXPECT_STREQ(e.GetDescription(), c.description);
        EXPECT_EQ(e.GetDebugValue1(), c.debug1);
        EXPECT_EQ(e.GetDebugValue2(), c.debug2);
        EXPECT_EQ(e.GetDebugValue3(), c.debug3);
        EXPECT_STREQ(e.GetApplicationAndRevision(), QW_ConnectWhatString());
        // -1 here means there is no file at the path.
        EXPECT_EQ(testsupport::FileMode(path), -1);
    }
    EXPECT_TRUE(sp_.Cdbs().empty());
}

// The serial pipe creates the output file (0644 under umask 022), then refuses with 12 as the
// third debug value. The file stays empty and the port is closed.
TEST(SyncCruBlockReadTest, TheSerialLineCannotReadBlocks) {
    const testsupport::ScopedUmask mask(022);  // the modes below, whatever the runner's umask
    TempDir dir;
    QW_SyncPipe pipe("/dev/null-port", 9600, 1);
    std::string path = dir.File("c");
    QW_DebugErrorMessage e = pipe.CruBlockRead(path, 1, 0, 16);
    EXPECT_EQ(e.IsOK(), 0);
    EXPECT_STREQ(e.GetDescription(), "This feature is not implemented on the serial line yet.");
    EXPECT_EQ(e.GetDebugValue3(), 12u);
    EXPECT_EQ(e.GetDebugValue1(), 0u);
    EXPECT_TRUE(ReadFileBytes(path).empty());
    EXPECT_EQ(testsupport::FileMode(path), 0644) << "the file is created, nothing more";
    EXPECT_EQ(pipe.IsClosed(), 1);
}

}  // namespace
