/*
 * Tests the page 0x31 reader (one unsolicited sense event with its date and text) and the page
 * 0x2E control page (SP id, a clear bit and a seek record). The 0x31 test loads one fixed image
 * and checks every getter and the Dump text, including a copy made with the copy constructor. The
 * 0x2E test loads a short image and checks that the setters change only their own bits. It also
 * checks the bytes after ZeroReservedByte and the Dump text.
 */
#include <gtest/gtest.h>

#include "connect/qw_page31.h"
#include "support/byte_writer.h"
#include "support/page_image.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::Hex;
using testsupport::LoadPage;
using testsupport::PageBytes;

// An 80-byte text: 12 characters and 68 NUL bytes. It is built from two std::strings so that the
// NULs are counted in the length.
const std::string kText = std::string("Fan A failed") + std::string(68, '\0');

// One event: valid, error code 0x70, sense key 5 (byte 0x25: only bits 0-3
// count), SP code 0x1234, extended bytes 0xE0..0xE7, 1998-12-14 (a Monday)
// 07:42:41, a text padded with NUL bytes.
std::vector<uint8_t> Page31Image() {
    ByteWriter w(true);
    // Length 252 + 10 gives the 262-byte allocation checked below.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x31).U8(252);
    // Byte 10 = 0xF0 holds the valid bit (0x80) and the event code 0x70. Byte 11 is filler, and
    // byte 12 gives sense key 5 from its low four bits.
    w.U8(0xF0).U8(0xEE).U8(0x25);
    w.U8(0x12).U8(0x34).U8(0x56).U8(0x78);  // 13-16: info bytes
    w.U8(18);                               // 17: additional sense length
    w.U8(1).U8(2).U8(3).U8(4);              // 18-21: command info
    w.U8(0x44).U8(0x55).U8(0x66);           // 22-24: ASC, ASCQ, FRU
    // The top bit of byte 25 is SKSV. SenseKey0 masks it off (0x81 reads as 1), but SenseKey1 and
    // SenseKey2 return their whole bytes.
    w.U8(0x81).U8(0x82).U8(0x83);           // 25-27: SKSV + sense key 0, 1, 2
    // Extended bytes 28-35 are read singly and as two 32-bit codes: 0xE0E1E2E3 from bytes 28-31
    // and 0xE4E5E6E7 from 32-35.
    for (uint8_t k = 0; k < 8; ++k) w.U8(static_cast<uint8_t>(0xE0 + k));
    // Bytes 36-43: a 16-bit year, then month, day, day of week, hour, minute and second.
    w.U16(1998).U8(12).U8(14).U8(1).U8(7).U8(42).U8(41);
    // The text fills bytes 44-123. Writing char by char keeps the NUL bytes.
    for (char c : kText) w.U8(static_cast<uint8_t>(c));
    return w.Bytes();
}

TEST(QwPage31, SenseDataDateAndText) {
    QW_Page31 page;
    ASSERT_EQ(page.GetBufferLength(), 262u);
    LoadPage(page, Page31Image());
    // Both SP codes read bytes 13-14 as one 16-bit value (0x1234), the same bytes that InfoByte0
    // and InfoByte1 return.
    ExpectFields({
        {"valid", page.GetValid(), 1},
        {"event code", page.EventCode(), 0x70},
        {"sense key", page.GetSenseKey(), 5},
        {"SP event code", page.GetSPEventCode(), 0x1234},
        {"SP error code", page.GetSPErrorCode(), 0x1234},
        {"info 0", page.GetInfoByte0(), 0x12},
        {"info 1", page.GetInfoByte1(), 0x34},
        {"info 2", page.GetInfoByte2(), 0x56},
        {"info 3", page.InfoByte3(), 0x78},
        {"additional length", page.GetAdditionalSenseLength(), 18},
        {"command 0", page.GetCommandInfo0(), 1},
        {"command 3", page.GetCommandInfo3(), 4},
        {"ASC", page.GetAdditionalSenseCode(), 0x44},
        {"ASCQ", page.GetAdditionalSenseCodeQualifier(), 0x55},
        {"FRU", page.FieldReplacableUnitNumber(), 0x66},
        {"SKSV", page.IsSKSV(), 1},
        {"sense key 0", page.SenseKey0(), 0x01},
        {"sense key 1", page.SenseKey1(), 0x82},
        {"sense key 2", page.SenseKey2(), 0x83},
        {"extended code 1", page.GetExtendedCode1(), 0xE0E1E2E3},
        {"extended code 2", page.GetExtendedCode2(), 0xE4E5E6E7},
        {"extended 0", page.ExtendedByte0(), 0xE0},
        {"extended 7", page.ExtendedByte7(), 0xE7},
        {"year", page.GetYear(), 1998},
        {"month", page.GetMonth(), 12},
        {"day", page.GetDayOfMonth(), 14},
        {"weekday", page.GetDayOfWeek(), 1},
        {"hour", page.GetHour(), 7},
        {"minute", page.GetMinute(), 42},
        {"second", page.GetSecond(), 41},
    });
    EXPECT_EQ(page.GetASCIIInterp(), kText);  // 80 bytes, NUL padding kept
}

TEST(QwPage31, DumpWritesTheEventCodeInHex) {
    QW_Page31 original;
    LoadPage(original, Page31Image());
    QW_Page31 page(original);  // entries are kept by value
    // Only the event code and the header are printed in hex. The other sense bytes are printed in
    // decimal (0x12 → 18), and the SP error code 0x1234 is printed as 4660.
    EXPECT_EQ(
        DumpOf(page),
        "\nPage31 -- Retrieve Unsolicited Sense Data Page\n\tPagecode: 0x31\n\tLength: 0x106\n"
        "\tUnsolicited Sense Block --\n"
        "\t\tValid: 1\n\t\tEventCode: 0x70\n\t\tSenseKey: 5\n"
        "\t\tInfoByte0: 18\n\t\tInfoByte1: 52\n\t\tInfoByte2: 86\n\t\tInfoByte3: 120\n"
        "\t\tAdditionalSenseLength: 18\n"
        "\t\tCommandInfo0: 1\n\t\tCommandInfo1: 2\n\t\tCommandInfo2: 3\n\t\tCommandInfo3: 4\n"
        "\t\tAdditionalSenseCode: 68\n\t\tAdditionalSenseCodeQualifier: 85\n"
        "\t\tFieldReplacableUnitNumber: 102\n\t\tSKSV: 1\n"
        "\t\tSenseKey0: 1\n\t\tSenseKey1: 130\n\t\tSenseKey2: 131\n"
        "\t\tExtendedByte0: 224\n\t\tExtendedByte1: 225\n\t\tExtendedByte2: 226\n"
        "\t\tExtendedByte3: 227\n\t\tExtendedByte4: 228\n\t\tExtendedByte5: 229\n"
        "\t\tExtendedByte6: 230\n\t\tExtendedByte7: 231\n"
        "\tYear: 1998\n\tMonth: 12\n\tDayOfMonth: 14\n\tDayOfWeek: 1\n"
        "\tHour: 7\n\tMinute: 42\n\tSecond: 41\n"
        "\tASCIIInterp: " +
            kText +
            "\n"
            "\tSPErrorCode: 4660\n\n");
}

TEST(QwPage2E, SeekAndClear) {
    QW_Page2E page;
    ASSERT_EQ(page.GetBufferLength(), 24u);
    ByteWriter w(true);
    // Page 0x2E: length 14 + 10 = 24, SP id 1 in byte 10, 0xFE in byte 11 (CLR bit clear, other
    // bits set) and the seek record in bytes 12-13.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x2E).U8(14).U8(1).U8(0xFE).U16(0x0203);
    LoadPage(page, w.Bytes());
    EXPECT_EQ(page.GetSPID(), 1);
    EXPECT_EQ(page.IsCLR(), 0);
    EXPECT_EQ(page.GetSeekRecord(), 0x0203);

    page.SetCLR(1);             // only bit 0 of byte 11
    page.SetSeekRecord(65536);  // only the low 16 bits: 0
    // ZeroReservedByte clears byte 10, the same byte GetSPID reads, so the dump below shows SPID
    // 0.
    page.ZeroReservedByte();
    std::vector<uint8_t> want = w.Bytes();
    // The image is only 14 bytes long; resizing to 24 gives the zero bytes expected after it.
    want.resize(24);
    want[10] = 0, want[11] = 0xFF, want[12] = 0, want[13] = 0;
    EXPECT_EQ(Hex(PageBytes(page)), Hex(want));
    // Clearing CLR restores 0xFE, so the other seven bits of byte 11 survive both setters.
    page.SetCLR(0);
    EXPECT_EQ(page.GetData()[11], 0xFE);

    page.SetSeekRecord(0xFFFF);
    EXPECT_EQ(DumpOf(page),
              "\nPage2E -- Unsolicited Event Log Control Page\n\tPageCode: 0x2e\n\tLength: 0x18\n"
              "\tSPID: 0\n\tCLR: 0\n\tSeekRecord: 65535\n\n");
}

}  // namespace
