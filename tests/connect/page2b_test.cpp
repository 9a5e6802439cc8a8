/*
 * Tests QW_Page2B, the 40-byte unit configuration page of one LUN, against an image with a
 * non-zero header and 0xEE filler after the last field. Single-bit flags are packed into bytes
 * 11-12, and byte 20 holds three bit groups, so the tests check that getters pick the right bits
 * and that setters leave neighbouring bits alone. Further tests cover ZeroPage, which clears from
 * offset 10 up to the allocation length only when that length fits the buffer. The copy
 * constructor and the dump text are also covered.
 */
#include <gtest/gtest.h>

#include "connect/qw_page2b.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::Hex;
using testsupport::LoadPage;
using testsupport::PageBytes;
using testsupport::TraceCapture;

// The settings of LUN 5: owned, BCV, auto trespass, both caches; prefetch
// type 3, retention 2, SRCP; 10 bytes of 0xEE after the last field.
std::vector<uint8_t> Page2BImage(uint8_t pageLength = 30) {
    ByteWriter w(true);
    // The header bytes are non-zero so the ZeroPage cases can show that they survive. Offset 9 is
    // the page length, and the allocation length is pageLength + 10.
    w.Raw({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}).U8(0x2B).U8(pageLength);
    // Offsets 10-19 hold LUN 5, the NM1 flag, the flag byte 0x5B (OWN, BCV, AT, WCE and RCE set,
    // AA clear), the verify time, idle threshold and delay, write-aside size, default owner and
    // rebuild time.
    w.U8(5).U8(0x01).U8(0x5B).U8(60).U8(10).U8(20).U16(300).U8(1).U8(2);
    // Offset 20 is 0x35: SRCP in bit 0, retention 2 in bits 1-3 and prefetch type 3 in bits 4-5.
    // The segment size and the four two-byte prefetch values at 22-29 follow.
    w.U8(0x35).U8(4).U16(512).U16(1024).U16(2048).U16(40);
    for (int k = 0; k < 10; ++k) w.U8(0xEE);
    return w.Bytes();
}

TEST(QwPage2B, GettersReadTheirOffsetsAndBits) {
    QW_Page2B page;
    ASSERT_EQ(page.GetBufferLength(), 40u);
    LoadPage(page, Page2BImage());
    ExpectFields({
        {"allocation", page.GetAllocationLength(), 40},
        {"LUN", page.GetLunNumber(), 5},
        {"NM1", page.IsNM1(), 1},
        {"OWN", page.IsOWN(), 1},
        {"BCV", page.IsBCV(), 1},
        {"AT", page.IsAT(), 1},
        {"AA", page.IsAA(), 0},
        {"WCE", page.IsWCE(), 1},
        {"RCE", page.IsRCE(), 1},
        {"verify time", page.GetMaximumVerifyTime(), 60},
        {"idle threshold", page.GetIdleThreshold(), 10},
        {"idle delay", page.GetIdleDelayTime(), 20},
        {"write aside", page.GetWriteAsideSize(), 300},
        {"default owner", page.GetDefaultOwnership(), 1},
        {"rebuild time", page.GetMaxRebuildTime(), 2},
        {"prefetch type", page.GetPrefetchType(), 3},
        {"retention", page.GetRetention(), 2},
        {"SRCP", page.IsSRCP(), 1},
        {"segment", page.GetSegmentSize(), 4},
        {"prefetch size", page.GetPrefetchSize(), 512},
        {"max prefetch", page.GetMaxPrefetch(), 1024},
        {"prefetch disable", page.GetPrefetchDisable(), 2048},
        {"prefetch idle", page.GetPrefetchIdleCount(), 40},
    });
}

TEST(QwPage2B, BitGroupSettersShareByteTwenty) {
    QW_Page2B page;
    page.SetSRCP(1);
    page.SetPrefetchType(2);
    page.SetRetention(3);
    // SRCP 1 gives 0x01, retention 3 in bits 1-3 gives 0x06 and prefetch type 2 in bits 4-5 gives
    // 0x20, so 0x01 + 0x06 + 0x20 = 0x27.
    EXPECT_EQ(page.GetData()[20], 0x27);
    // A value wider than its bit group stays inside it: the prefetch type
    // next to the retention bits is not changed.
    page.SetRetention(0x0F);
    // 0x0F is cut to the three retention bits, 7, which shifted gives 0x0E; with the 0x21 of the
    // other groups the byte becomes 0x2F.
    EXPECT_EQ(page.GetData()[20], 0x2F);
    EXPECT_EQ(page.GetPrefetchType(), 2);
    EXPECT_EQ(page.GetRetention(), 7);
}

TEST(QwPage2B, SettersWriteTheirFields) {
    QW_Page2B page;
    LoadPage(page, Page2BImage());
    std::vector<uint8_t> want = PageBytes(page);
    page.SetNM1(0);
    page.SetAT(0);
    page.SetAA(1);
    page.SetWCE(0);
    page.SetRCE(0);
    page.SetIdleThreshold(0x77);
    page.SetIdleDelayTime(0x78);
    page.SetWriteAsideSize(0x1234);
    page.SetDefaultOwnership(2);
    page.SetMaxRebuildTime(9);
    page.SetSegmentSize(0x1F);
    page.SetPrefetchSize(0x0102);
    page.SetMaxPrefetch(0x0304);
    page.SetPrefetchDisable(0x0506);
    page.SetPrefetchIdleCount(0x10708);  // low 16 bits
    want[11] = 0x00;
    want[12] = 0x54;  // OWN and BCV kept, AA set
    want[14] = 0x77, want[15] = 0x78, want[16] = 0x12, want[17] = 0x34, want[18] = 2, want[19] = 9;
    // The verify time at 13 and the bit groups at 20 have no setter call here, so they keep 60 and
    // 0x35.
    want[21] = 0x1F;
    want[22] = 1, want[23] = 2, want[24] = 3, want[25] = 4, want[26] = 5, want[27] = 6;
    want[28] = 7, want[29] = 8;
    EXPECT_EQ(Hex(PageBytes(page)), Hex(want));
}

TEST(QwPage2B, ZeroPageClearsTheBodyUpToTheAllocationLength) {
    struct Case {
        uint8_t pageLength;
        bool cleared;
        const char* trace;
    } cases[] = {
        {30, true, nullptr},                                // allocation 40: bytes 10-39
        {31, false, "QW_Page2B::ZeroPage() length 40 41"},  // more than the buffer
        {250, false, nullptr},                              // 260 taken as 8 bits: 4
        {0, false, nullptr},                                // 10: nothing to clear
    };
    // Only the first case may change bytes; in the others, ZeroPage must leave the loaded image
    // exactly as it was.
    for (const Case& c : cases) {
        QW_Page2B page;
        LoadPage(page, Page2BImage(c.pageLength));
        std::vector<uint8_t> want = PageBytes(page);
        // A cleared page keeps bytes 0-9 (header, page code and length) and zeroes the rest, the
        // 0xEE filler included.
        if (c.cleared) std::fill(want.begin() + 10, want.end(), 0);
        TraceCapture trace;
        page.ZeroPage();
        EXPECT_EQ(Hex(PageBytes(page)), Hex(want)) << int(c.pageLength);
        EXPECT_EQ(trace.Lines(),
                  c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{})
            << int(c.pageLength);
    }
}

TEST(QwPage2B, CopyOwnsItsBytes) {
    QW_Page2B page;
    LoadPage(page, Page2BImage());
    QW_Page2B copy(page);
    page.SetIdleThreshold(99);
    // The copy has its own buffer address and reports owning it, so the SetIdleThreshold call on
    // the original cannot reach it.
    EXPECT_NE(copy.GetData(), page.GetData());
    EXPECT_EQ(copy.OwnsBuffer(), 1);
    EXPECT_EQ(copy.GetIdleThreshold(), 10);
    EXPECT_EQ(copy.GetPageCode(), 0x2B);
}

TEST(QwPage2B, Dump) {
    QW_Page2B page;
    LoadPage(page, Page2BImage());
    // The AT and AA labels carry two spaces after the colon, and Length prints the allocation 40
    // as 0x28.
    EXPECT_EQ(
        DumpOf(page),
        "\nPage2B -- Unit Configuration Page\n\tPagecode: 0x2b\n\tLength: 0x28\n"
        "\tLunNumber: 5\n\tNM1: 1\n\tOWN: 1\n\tBCV: 1\n\tAT:  1\n\tAA:  0\n\tWCE: 1\n\tRCE: 1\n"
        "\tMaximumVerifyTime: 60\n\tIdleThreshold: 10\n\tIdleDelayTime: 20\n"
        "\tWriteAsideSize: 300\n\tDefaultOwnership: 1\n\tMaxRebuildTime: 2\n"
        "\tPrefetchType: 3\n\tRetention: 2\n\tSRCP: 1\n\tSegmentSize: 4\n"
        "\tPrefetchSize: 512\n\tMaxPrefetch: 1024\n\tPrefetchDisable: 2048\n"
        "\tPrefetchIdleCount: 40\n\n");
}

}  // namespace
