/*
 * Checks the SCSI command page classes for bind (0x20), unbind (0x21), trespass (0x22), verify
 * report (0x23) and CRU on/off (0x24). The tests load byte images built with ByteWriter, read
 * fields back through the getters, build pages through the setters and compare the raw bytes, and
 * match Dump output and trace lines. Each image starts with a ten-byte prefix: eight filler bytes,
 * the page code at byte 8 and a length at byte 9. The tests read the allocation length as that
 * byte plus 10, and the fields start at offset 10. Refused accesses are expected to return 0,
 * leave the bytes unchanged and emit one trace line, which TraceCapture records while it is in
 * scope.
 */
#include <gtest/gtest.h>

#include "connect/qw_command_pages.h"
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

// Builds the prefix: filler bytes 1..8, then the code and length bytes. Length 54 gives an
// allocation of 64, and length 34 gives 44.
std::vector<uint8_t> Header(uint8_t code, uint8_t pageLength) {
    ByteWriter w(true);
    w.Raw({1, 2, 3, 4, 5, 6, 7, 8}).U8(code).U8(pageLength);
    return w.Bytes();
}

// A bind of LUN 4 as RAID-5 over CRUs 10..14: checksum 0x5A, stripe count
// 0x01020304, element size 128, owner SP B, NM1 and WCE, RAID-3 memory 0x0102,
// verify time 9.
std::vector<uint8_t> Page20Image() {
    // Layout from byte 10: checksum, bind type, rebuild time, CRU count, LUN, auto assign, stripe
    // count at 16-19, element size at 20-23, owner at 24, flag byte at 25 (0x0A sets the NM1 and
    // WCE bits), RAID-3 memory at 26-27.
    ByteWriter w(true);
    w.Raw(Header(0x20, 54));
    w.U8(0x5A).U8(5).U8(6).U8(5).U8(4).U8(1).U32(0x01020304).U32(128).U8(1).U8(0x0A).U16(0x0102);
    // Sixteen CRU slots fill bytes 28-43: slots 0-4 hold 10..14 and the rest hold 0xFF.
    for (uint8_t i = 0; i < 16; ++i) w.U8(i < 5 ? static_cast<uint8_t>(10 + i) : 0xFF);
    // Bytes 44-59 are zero padding that no getter here reads.
    for (int k = 0; k < 16; ++k) w.U8(0);
    // The verify time sits at byte 60, followed by zeros to byte 63, which ends the 64-byte page.
    w.U8(9).U8(0).U8(0).U8(0);
    return w.Bytes();
}

TEST(QwPage20, FieldsAndCruList) {
    QW_Page20 page;
    // The default page owns a 64-byte buffer, the same size as the image above.
    ASSERT_EQ(page.GetBufferLength(), 64u);
    LoadPage(page, Page20Image());
    ExpectFields({
        {"checksum", page.GetChecksum(), 0x5A},
        {"bind type", page.GetBindType(), 5},
        {"rebuild", page.GetMaxRebuildTime(), 6},
        {"CRUs", page.GetNumberCRU(), 5},
        {"LUN", page.GetLUN(), 4},
        {"auto assign", page.GetAutoAssign(), 1},
        {"stripe count", page.GetStripeCount(), 0x01020304},
        {"element size", page.GetElementSize(), 128},
        {"owner", page.GetDefaultOwnership(), 1},
        {"NM1", page.IsNM1(), 1},
        {"ATE", page.IsATE(), 0},
        {"WCE", page.IsWCE(), 1},
        {"RCE", page.IsRCE(), 0},
        {"RAID-3 memory", page.GetRAID3MemAlloc(), 0x0102},
        {"CRU 0", page.GetCRUList(0), 10},
        {"CRU 4", page.GetCRUList(4), 14},
        {"CRU 15", page.GetCRUList(15), 0xFF},
        {"verify time", page.GetMaximumVerifyTime(), 9},
    });
}

TEST(QwPage20, CruSlotsBeyondFifteenAreRefused) {
    QW_Page20 page;
    TraceCapture trace;
    page.SetCRUList(7, 15);
    // Index 15, the last valid slot, lands at byte 28 + 15 = 43, the final byte of the list.
    EXPECT_EQ(page.GetData()[43], 7);
    // Snapshot taken to prove that the refused writes below change no byte.
    std::vector<uint8_t> before = PageBytes(page);
    page.SetCRUList(7, 16);
    page.SetCRUList(7, static_cast<uint8_t>(272));  // the slot is 8-bit: 16
    // A refused read yields 0 rather than the byte that follows the list.
    EXPECT_EQ(page.GetCRUList(16), 0);
    EXPECT_EQ(PageBytes(page), before);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "QW_Page20::SetCRUList() -- index var out of range  16",
                                 "QW_Page20::SetCRUList() -- index var out of range  16",
                                 "QW_Page20::GetCRUList() -- index var out of range  16",
                             }));
}

TEST(QwPage20, BuilderWritesEveryField) {
    QW_Page20 page;
    page.SetBindType(1);
    page.SetMaxRebuildTime(2);
    page.SetNumberCRU(3);
    page.SetLUN(0x104);  // one-byte fields keep the low 8 bits
    page.SetAutoAssign(1);
    page.SetStripeCount(0xA1B2C3D4);
    page.SetElementSize(0x00000080);
    page.SetDefaultOwnership(1);
    page.SetNM1(1);
    page.SetATE(1);
    page.SetWCE(1);
    page.SetRCE(1);
    // Clearing ATE after setting it shows that each flag setter touches only its own bit. The flag
    // byte ends as 0x0B with NM1, WCE and RCE still set.
    page.SetATE(0);
    page.SetRAID3MemAlloc(0x12345);  // the low 16 bits
    page.SetCRUList(0x21, 0);
    page.SetMaximumVerifyTime(3);
    // The given checksum byte appears unchanged at byte 10 in the expected image.
    page.SetChecksum(0xCC);
    // A fresh page is all zero, including the code and length bytes, so only the fields set above
    // differ from this vector.
    std::vector<uint8_t> want(64, 0);
    const uint8_t body[] = {0xCC, 1, 2, 3,    4, 1,    0xA1, 0xB2, 0xC3, 0xD4,
                            0,    0, 0, 0x80, 1, 0x0B, 0x23, 0x45, 0x21};
    // The body covers bytes 10-28. LUN 0x104 lands as 4, the stripe count is stored high byte
    // first as A1 B2 C3 D4, the element size as 00 00 00 80, the flags as 0x0B and the RAID-3
    // memory as 0x2345. CRU slot 0 at byte 28 holds 0x21.
    std::copy(std::begin(body), std::end(body), want.begin() + 10);
    // The verify time sits alone at byte 60.
    want[60] = 3;
    EXPECT_EQ(Hex(PageBytes(page)), Hex(want));
}

TEST(QwPage20, ChecksumIsTheXorFromByteElevenToTheEndOfThePage) {
    QW_Page20 page;
    LoadPage(page, Header(0x20, 54));  // allocation length 64
    const uint8_t bytes[] = {0x77, 1, 2, 3, 4, 5};
    std::copy(std::begin(bytes), std::end(bytes), page.GetData() + 10);
    // The XOR of bytes 11-15 is 1^2^3^4^5 = 0x01. The 0x77 in the checksum byte itself does not
    // count, and the zero bytes up to 63 change nothing.
    EXPECT_EQ(page.CalculateChecksum(), 0x01);  // byte 10 is left out
    page.GetData()[63] = 0x10;
    // Byte 63 is included, giving 0x01 ^ 0x10 = 0x11.
    EXPECT_EQ(page.CalculateChecksum(), 0x11);
    page.GetData()[9] = 1;  // allocation 11: nothing to sum
    EXPECT_EQ(page.CalculateChecksum(), 0);

    // A page claiming more than its buffer: the sum covers what the buffer
    // holds, which is all a transfer of it can carry.
    QW_Page20 small(44);
    LoadPage(small, Header(0x20, 54));
    small.GetData()[11] = 0x0F, small.GetData()[43] = 0xF0;
    TraceCapture trace;
    // Only bytes 11-43 are summed, giving 0x0F ^ 0xF0 = 0xFF. The trace reports the buffer size 44
    // against the claimed 64.
    EXPECT_EQ(small.CalculateChecksum(), 0xFF);
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{"QW_Page20::CalculateChecksum() length 44 64"});
}

TEST(QwPage20, ZeroPageOfTheShortBindPage) {
    QW_Page20 page(44);
    std::vector<uint8_t> image = Header(0x20, 34);  // allocation 44
    // Bytes 10-43 are filled with 0xAB so that the effect of ZeroPage is visible.
    image.resize(44, 0xAB);
    LoadPage(page, image);
    // ZeroPage clears bytes 10 to the end of the allocation and keeps the ten-byte prefix, as the
    // expected vector shows.
    page.ZeroPage();
    std::vector<uint8_t> want = Header(0x20, 34);
    want.resize(44, 0);
    EXPECT_EQ(Hex(PageBytes(page)), Hex(want));

    LoadPage(page, image);
    page.GetData()[9] = 35;  // 45 bytes: beyond the buffer
    TraceCapture trace;
    // An allocation larger than the buffer makes ZeroPage only trace, so byte 10 still holds 0xAB.
    page.ZeroPage();
    EXPECT_EQ(page.GetData()[10], 0xAB);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_Page20::ZeroPage() length 44 45"});
}

TEST(QwPage20, DumpOfTheShortPageWarnsForTheVerifyTime) {
    QW_Page20 page(44);
    std::vector<uint8_t> image = Page20Image();
    image.resize(44);
    // Length 34 gives an allocation of 44, which matches the truncated buffer. The verify time at
    // byte 60 now falls outside it.
    image[9] = 34;
    LoadPage(page, image);
    TraceCapture trace;
    std::string cru;
    for (int i = 0; i < 16; ++i)
        cru +=
            "\tCRUList(" + std::to_string(i) + "): " + std::to_string(i < 5 ? 10 + i : 255) + "\n";
    // Dump prints the allocation length (0x2c = 44) and the values in decimal: checksum 0x5A as
    // 90, stripe count 0x01020304 as 16909060 and RAID-3 memory 0x0102 as 258. It prints all
    // sixteen CRU slots, since they end at byte 43, and 0 for the verify time it cannot read.
    EXPECT_EQ(DumpOf(page),
              "\nPage20 -- Bind Command Page\n\tPagecode: 0x20\n\tLength: 0x2c\n"
              "\tChecksum: 90\n\tBindType: 5\n\tMaxRebuildTime: 6\n\tNumberCRU: 5\n\tLUN: 4\n"
              "\tAutoAssign: 1\n\tStripeCount: 16909060\n\tElementSize: 128\n"
              "\tDefaultOwnership: 1\n\tNM1: 1\n\tATE: 0\n\tWCE: 1\n\tRCE: 0\n"
              "\tRAID3MemAlloc: 258\n" +
                  cru + "\tMaximumVerifyTime: 0\n\n");
    // Only the verify-time getter is refused, so there is exactly one line. Its numbers match
    // offset 60 and offset + 1.
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{
                  "QW_Page20::GetMaximumVerifyTime() Exceeded length of page 60 61"});
}

TEST(QwPage21, UnbindCarriesTheComplementOfTheLun) {
    QW_Page21 page;
    // The unbind page is 12 bytes: the prefix, the LUN at byte 10 and its complement at byte 11.
    ASSERT_EQ(page.GetBufferLength(), 12u);
    page.SetLUN(5);
    // CalculateBitwiseInvLUN gives ~5 in eight bits, which is 0xFA, and the value is stored only
    // through the setter.
    page.SetBitwiseInvLUN(page.CalculateBitwiseInvLUN());
    EXPECT_EQ(page.GetData()[10], 0x05);
    EXPECT_EQ(page.GetData()[11], 0xFA);
    EXPECT_EQ(page.GetBitwiseInvLUN(), 0xFA);
    // Length byte 2 gives an allocation of 12, which Dump prints as 0xc. The complement prints in
    // decimal as 250.
    page.GetData()[9] = 2;
    EXPECT_EQ(DumpOf(page),
              "\nPage21 -- Unbind Command Page\n\tPagecode: 0x21\n\tLength: 0xc\n"
              "\tLUN: 5\n\tBitwiseInvLUN: 250\n\n");
}

TEST(QwPage22, Trespass) {
    QW_Page22 page;
    page.SetTrespassCode(1);
    page.SetLUN(17);
    EXPECT_EQ(page.GetTrespassCode(), 1);
    EXPECT_EQ(page.GetLUN(), 17);
    // The trespass code sits at byte 10 and the LUN at byte 11.
    EXPECT_EQ(page.GetData()[10], 1);
    EXPECT_EQ(page.GetData()[11], 17);
    EXPECT_EQ(DumpOf(page),
              "\nPage22 -- Trespass Command Page\n\tPagecode: 0x22\n\tLength: 0xa\n"
              "\tTrespassCode: 1\n\tLUN: 17\n\n");
}

// Verify reports: report i holds type i, state 10 + i, 20 + i percent, then
// 2-byte counters 1000 * (i + 1) + k for the passes (k = 0) and the ten
// error counters (k = 1..10).
std::vector<uint8_t> Page23Image() {
    // Byte 10 is a flag byte of 0x06 (the SNE bit plus the BV bit 0x02), byte 11 is the SNE rate
    // 50, byte 12 is the BV time 7, and bytes 13-15 are zero. The four reports start at byte 16.
    ByteWriter w(true);
    w.Raw(Header(0x23, 118)).U8(0x06).U8(50).U8(7).U8(0).U8(0).U8(0);
    // Each report is 28 bytes: type, state and percent, a 2-byte pass count, three 0xEE filler
    // bytes that no getter reads, then ten 2-byte counters. Report i starts at 16 + 28i, so the
    // four end exactly at byte 127.
    for (uint16_t i = 0; i < 4; ++i) {
        w.U8(static_cast<uint8_t>(i))
            .U8(static_cast<uint8_t>(10 + i))
            .U8(static_cast<uint8_t>(20 + i));
        w.U16(static_cast<uint16_t>(1000 * (i + 1))).U8(0xEE).U8(0xEE).U8(0xEE);
        for (uint16_t k = 1; k <= 10; ++k) w.U16(static_cast<uint16_t>(1000 * (i + 1) + k));
    }
    return w.Bytes();
}

TEST(QwPage23, VerifyReports) {
    QW_Page23 page;
    // An allocation of 118 + 10 = 128 fills the whole buffer.
    ASSERT_EQ(page.GetBufferLength(), 128u);
    LoadPage(page, Page23Image());
    EXPECT_EQ(page.IsSNE(), 1);
    EXPECT_EQ(page.GetSNRATE(), 50);
    EXPECT_EQ(page.GetBVTIME(), 7);
    EXPECT_EQ(page.GetReportType(2), 2);
    EXPECT_EQ(page.GetVerifyState(1), 11);
    EXPECT_EQ(page.GetPercentComplete(3), 23);
    EXPECT_EQ(page.GetPasses(3), 4000);  // bytes 103-104
    EXPECT_EQ(page.GetCorrectedChecksumErrors(0), 1001);
    EXPECT_EQ(page.GetUncorrectableChecksumErrors(1), 2002);
    EXPECT_EQ(page.GetCorrectedWriteStampErrors(2), 3003);
    EXPECT_EQ(page.GetUncorrectableWriteStampErrors(3), 4004);
    EXPECT_EQ(page.GetCorrectedTimeStampErrors(0), 1005);
    EXPECT_EQ(page.GetUncorrectableTimeStampErrors(0), 1006);
    EXPECT_EQ(page.GetCorrectedShedStampErrors(0), 1007);
    EXPECT_EQ(page.GetUncorrectableShedStampErrors(0), 1008);
    EXPECT_EQ(page.GetCorrectedCoherencyErrors(0), 1009);
    EXPECT_EQ(page.GetUncorrectableCoherencyErrors(3), 4010);  // bytes 126-127, the last two

    TraceCapture trace;
    EXPECT_EQ(page.GetReportType(4), 0);  // unchecked index, refused by the buffer
    // Report 4 would start at 16 + 4 * 28 = 128, one byte past the buffer. The trace names that
    // offset and offset + 1.
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{
                                 "QW_Page23::GetReportType() Exceeded length of page 128 129"});

    page.SetBV(0);
    // Clearing BV drops bit 0x02 and keeps the 0x04 bit.
    EXPECT_EQ(page.GetData()[10], 0x04);
    page.SetBV(1);
    // BVTIME is a single byte, so 0x1FF keeps only 0xFF at byte 12.
    page.SetBVTIME(0x1FF);
    EXPECT_EQ(page.GetData()[10], 0x06);
    EXPECT_EQ(page.GetData()[12], 0xFF);
}

TEST(QwPage23, DumpListsTheFourReports) {
    QW_Page23 page;
    LoadPage(page, Page23Image());
    const char* titles[] = {"\tHistorical Totals of all Nonvol Verifies Report",
                            "\tCurrent Background Verify Report",
                            "\tMost Recent Background Verify Report",
                            "\tHistorical Totals of all Background Verifies Report"};
    const char* counters[] = {"GetCorrectedChecksumErrors",   "GetUncorrectableChecksumErrors",
                              "GetCorrectedWriteStampErrors", "GetUncorrectableWriteStampErrors",
                              "GetCorrectedTimeStampErrors",  "GetUncorrectableTimeStampErrors",
                              "GetCorrectedShedStampErrors",  "GetUncorrectableShedStampErrors",
                              "GetCorrectedCoherencyErrors",  "GetUncorrectableCoherencyErrors"};
    // The heading spells the page as "Page 23" with a space, and the lines are labelled with
    // getter names rather than field names.
    std::string want =
        "\nPage 23 -- Verify Report Mode Page\n\tPagecode: 0x23\n\tLength: 0x80\n"
        "\tIsSNE: 1\n\tGetSNRATE: 50\n";
    // Each report gives a title line, then type, state, percent and passes, then the ten counters
    // in layout order with values 1000(i+1)+1 through +10.
    for (int i = 0; i < 4; ++i) {
        std::string n = std::to_string(i);
        want += std::string(titles[i]) + "\n";
        want += "\t\tGetReportType(" + n + "): " + n + "\n";
        want += "\t\tGetVerifyState(" + n + "): " + std::to_string(10 + i) + "\n";
        want += "\t\tGetPercentComplete(" + n + "): " + std::to_string(20 + i) + "\n";
        want += "\t\tGetPasses(" + n + "): " + std::to_string(1000 * (i + 1)) + "\n";
        for (int k = 0; k < 10; ++k)
            want += std::string("\t\t") + counters[k] + "(" + n +
                    "): " + std::to_string(1000 * (i + 1) + k + 1) + "\n";
    }
    EXPECT_EQ(DumpOf(page), want + "\n");
}

TEST(QwPage24, BuiltReadyToSend) {
    // The constructor builds a ready page: zero filler, code 0x24, length 2 for an allocation of
    // 12, the CRU number at byte 10 and the on value at byte 11.
    QW_Page24 page(3, 1);
    ASSERT_EQ(page.GetBufferLength(), 12u);
    EXPECT_EQ(Hex(PageBytes(page)), "00 00 00 00 00 00 00 00 24 02 03 01");
    EXPECT_EQ(page.GetAllocationLength(), 12);
    EXPECT_EQ(page.GetCRUNumber(), 3);
    EXPECT_EQ(page.IsCRUOn(), 1);
    EXPECT_EQ(QW_Page24(9, 0x80).IsCRUOn(), 0x80);  // the whole byte
    EXPECT_EQ(DumpOf(page),
              "\nPage 24 -- CRU On/Off Mode Page\n\tPagecode: 0x24\n\tLength: 0xc\n"
              "\tCRUNumber: 3\n\tCRUOn: 1\n\n");
}

}  // namespace
