/*
 * Checks the decoding and report text of two mode pages: QW_Page26, the SP report page, and
 * QW_Page25, the peer SP page. Each test builds the page image with a ByteWriter, copies it in
 * with LoadPage and reads the fields back; the last test reads pages that were never loaded. In
 * both pages the page length counts the bytes after the 8-byte header and the code and length
 * bytes, so the allocation length is the page length plus 10.
 */
#include <gtest/gtest.h>

#include "connect/qw_page26.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::LoadPage;

// An SP report page as SP B of a cabinet of type 0x0F sends it: every field a
// distinct value, the write-request counter at 2^31.
std::vector<uint8_t> Page26Image() {
    // The image is 48 bytes, with page length 38 = 48 - 10. The cabinet type is at byte 10 and the
    // SP ID at 11. The model is at 12-15, byte 16 is unread, and the microcode revision is at
    // 17-19. Six counters fill 20-43, and write requests fill 44-47.
    ByteWriter w(true);
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0});  // mode parameter header
    w.U8(0x26).U8(38);                // code, page length
    w.U8(0x0F).U8(0x01);              // cabinet type, SP ID
    w.U32(0x00012345);                // model number
    w.U8(0xEE);                       // 16: no accessor
    w.U8(3).U8(21).U8(7);             // microcode major, minor, pass
    w.U32(11).U32(22).U32(33).U32(44).U32(55).U32(66);
    w.U32(0x80000000);  // write requests
    return w.Bytes();
}

TEST(QwPage26, FieldsAtTheirOffsets) {
    QW_Page26 page;
    ASSERT_EQ(page.GetBufferLength(), 48u);
    LoadPage(page, Page26Image());
    ExpectFields({
        {"code", page.GetPageCode(), 0x26},
        {"length", page.GetPageLength(), 38},
        {"allocation", page.GetAllocationLength(), 48},
        {"cabinet", page.GetCabinetType(), 0x0F},
        {"spid", page.GetSPID(), 1},
        {"model", page.GetSPModelNumber(), 0x12345},
        {"major", page.GetMCodeMajorRevNum(), 3},
        {"minor", page.GetMCodeMinorRevNum(), 21},
        {"pass", page.GetMCodePassNum(), 7},
        {"hard errors", page.GetHardErrors(), 11},
        {"max outstanding", page.GetMaxOutstandingReq(), 22},
        {"avg outstanding", page.GetAvgOutstandingReq(), 33},
        {"busy", page.GetBusyTicks(), 44},
        {"idle", page.GetIdleTicks(), 55},
        {"reads", page.GetReadReq(), 66},
        {"writes", page.GetWriteReq(), 2147483648u},
    });
}

// The Length line prints the allocation length, 48 = 0x30, not the page length. The counters print
// as signed 32-bit values, so 2^31 shows as -2147483648.
TEST(QwPage26, DumpShowsAllocationLengthInHexAndCountersSigned) {
    QW_Page26 page;
    LoadPage(page, Page26Image());
    EXPECT_EQ(DumpOf(page),
              "\nPage26 -- SP Report Page\n"
              "\tPageCode: 0x26\n"
              "\tLength: 0x30\n"
              "\tCabinetType: 15\n"
              "\tSPID: 1\n"
              "\tSPModelNumber: 74565\n"
              "\tMCodeMajorRevNum: 3\n"
              "\tMCodeMinorRevNum: 21\n"
              "\tMCodePassNum: 7\n"
              "\tHardErrors: 11\n"
              "\tMaxOutstandingReq: 22\n"
              "\tAvgOutstandingReq: 33\n"
              "\tBusyTicks: 44\n"
              "\tIdleTicks: 55\n"
              "\tReadReq: 66\n"
              "\tWriteReq: -2147483648\n"
              "\n");
}

// Here the page is 24 bytes, with page length 14 = 24 - 10. Target and peer ids sit at 10-11, the
// two signatures at 12-19, the cabinet at 20 and the SP ID at 21. The dump prints the signatures
// signed, 0xCAFEF00D as -889262067, and has no closing blank line.
TEST(QwPage25, FieldsAndReportWithoutClosingLine) {
    QW_Page25 page;
    ASSERT_EQ(page.GetBufferLength(), 24u);
    ByteWriter w(true);
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x25).U8(14);
    w.U8(2).U8(3).U32(0xCAFEF00D).U32(0x01020304).U8(9).U8(1);
    LoadPage(page, w.Bytes());
    EXPECT_EQ(page.GetTargetId(), 2);
    EXPECT_EQ(page.GetPeerId(), 3);
    EXPECT_EQ(page.GetSignature(), 0xCAFEF00Du);
    EXPECT_EQ(page.GetPeerSignature(), 0x01020304u);
    EXPECT_EQ(page.GetCabinetId(), 9);
    EXPECT_EQ(page.GetSPID(), 1);
    EXPECT_EQ(DumpOf(page),
              "\nPage25 -- Peer SP Page\n"
              "\tPagecode: 0x25\n"
              "\tLength: 0x18\n"
              "\tTargetId: 2\n"
              "\tPeerId: 3\n"
              "\tSignature: -889262067\n"
              "\tPeerSignature: 16909060\n"
              "\tCabinetId: 9\n"
              "\tSPID: 1\n");
}

// Before any load every byte is zero, and the allocation length is still 0 + 10.
TEST(QwPage26, FreshPageIsZeroWithAllocationLengthTen) {
    QW_Page26 page;
    EXPECT_EQ(page.GetAllocationLength(), 10);
    EXPECT_EQ(page.GetWriteReq(), 0u);
    EXPECT_EQ(page.GetCabinetType(), 0);
    QW_Page25 peer;
    EXPECT_EQ(peer.GetAllocationLength(), 10);
}

}  // namespace
