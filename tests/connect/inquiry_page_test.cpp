/*
 * Checks how QW_InquiryPage decodes a 96-byte standard INQUIRY reply: each bit field of the
 * header, the four fixed-width text fields, the enclosure-services rule and the dump text.
 * InquiryImage builds the reply, and LoadPage copies it into the page before the getters are read.
 * One check instead writes the version byte straight through GetData.
 */
#include <gtest/gtest.h>

#include "connect/qw_inquiry_page.h"
#include "support/byte_writer.h"
#include "support/page_image.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::LoadPage;

// INQUIRY data of a disk-array LUN: qualifier 3, type 0x1F, removable with
// modifier 0x45, ANSI version 2, AENC and response format 2, ESI clear,
// RelAd, WB16, Sync, CmdQ; a vendor shorter than its 8 bytes.
std::vector<uint8_t> InquiryImage(uint8_t byte0 = 0x7F, uint8_t byte6 = 0x00) {
    // Byte 0, 0x7F, gives qualifier 3 in bits 5-7 and type 0x1F in bits 0-4. Byte 1, 0xC5, sets
    // RMB in bit 7 with modifier 0x45. Byte 4, 91, is the additional length, 96 - 5. Byte 7, 0xB2,
    // sets RelAd, WB16, Sync and CmdQ.
    ByteWriter w(true);
    w.U8(byte0).U8(0xC5).U8(0x02).U8(0x82).U8(91).U8(0).U8(byte6).U8(0xB2);
    // The length argument keeps the two NUL bytes that a plain literal would stop at. The 8 + 16 +
    // 4 + 20 text bytes follow the 8 header bytes.
    for (char c : std::string("QRVX\0\0  ", 8)) w.U8(static_cast<uint8_t>(c));
    for (char c : std::string("DISK ARRAY 5    ")) w.U8(static_cast<uint8_t>(c));
    for (char c : std::string("0302")) w.U8(static_cast<uint8_t>(c));
    for (char c : std::string("vendor specific 0123")) w.U8(static_cast<uint8_t>(c));
    return w.Bytes();
}

TEST(QwInquiryPage, FieldsAndTexts) {
    QW_InquiryPage page;
    ASSERT_EQ(page.GetBufferLength(), 96u);
    EXPECT_EQ(page.GetPageCode(), 0);
    LoadPage(page, InquiryImage());
    ExpectFields({
        {"qualifier", page.GetQualifer(), 3},
        {"type", page.GetDeviceType(), 0x1F},
        {"RMB", page.GetRMB(), 1},
        {"modifier", page.GetDeviceModifier(), 0x45},
        {"ISO", page.GetIso(), 0},
        {"ECMA", page.GetECMA(), 0},
        {"ANSI", page.GetAnsiVersion(), 2},
        {"AENC", page.GetAENC(), 1},
        {"TmIo", page.GetTmIo(), 0},
        {"format", page.GetResponseFormat(), 2},
        {"RelAd", page.GetRelAd(), 1},
        {"WB32", page.GetWB32(), 0},
        {"WB16", page.GetWB16(), 1},
        {"Sync", page.GetSync(), 1},
        {"LnkDev", page.GetLnkDev(), 0},
        {"CmdQ", page.GetCmdQ(), 1},
        {"SftRe", page.GetSftRe(), 0},
        {"ESI", page.SupportsESI(), 0},
    });
    EXPECT_EQ(page.GetVendorId(), std::string("QRVX\0\0  ", 8));
    EXPECT_EQ(page.GetProductId(), "DISK ARRAY 5    ");
    EXPECT_EQ(page.GetProductRevLevel(), "0302");
    EXPECT_EQ(page.GetVendorSpecific(), "vendor specific 0123");
}

// ESI is 1 when the device type (bits 0-4 of byte 0) is 0x0D, or when bit 6 (0x40) of byte 6 is
// set. 0x1D differs from 0x0D only in bit 4 and is not an enclosure.
TEST(QwInquiryPage, VersionBitsAndEnclosureServices) {
    struct {
        uint8_t byte0, byte6;
        int esi;
    } cases[] = {
        {0x0D, 0x00, 1},                   // an enclosure services device, whatever byte 6 holds
        {0x0D, 0x40, 1}, {0x00, 0x40, 1},  // the ESI bit
        {0x00, 0x00, 0}, {0x1D, 0x00, 0},  // only bits 0-4 name the type
    };
    for (const auto& c : cases) {
        QW_InquiryPage page;
        LoadPage(page, InquiryImage(c.byte0, c.byte6));
        EXPECT_EQ(page.SupportsESI(), c.esi) << int(c.byte0) << " " << int(c.byte6);
    }
    // A fresh page is written through GetData without LoadPage. Byte 2 splits into ISO in bits
    // 6-7, ECMA in bits 3-5 and ANSI in bits 0-2.
    QW_InquiryPage page;
    page.GetData()[2] = 0xDB;  // ISO 3, ECMA 3, ANSI 3
    EXPECT_EQ(page.GetIso(), 3);
    EXPECT_EQ(page.GetECMA(), 3);
    EXPECT_EQ(page.GetAnsiVersion(), 3);
}

// The dump prints each flag and number in decimal, tab-indented, and the vendor id raw, NUL bytes
// included.
TEST(QwInquiryPage, Dump) {
    QW_InquiryPage page;
    LoadPage(page, InquiryImage());
    EXPECT_EQ(DumpOf(page),
              "\nInquiry page\n"
              "\tQualifier: 3\n\tDeviceType: 31\n\tRMB: 1\n\tDevive Modifer: 69\n"
              "\tISO: 0\n\tECMA: 0\n\tAnsiVersion: 2\n\tAENC: 1\n\tTmIo: 0\n\tResponseFormat: 2\n"
              "\tRelAd: 1\n\tWB32: 0\n\tWB16: 1\n\tSync: 1\n\tLnkDev: 0\n\tCmdQ: 1\n\tSftRev: 0\n"
              "\tVendorId: " +
                  std::string("QRVX\0\0  ", 8) +
                  "\n"
                  "\tProductId: DISK ARRAY 5    \n\tProductRevLevel: 0302\n"
                  "\tVendorSpecific: vendor specific 0123\n"
                  "\tSupports ESI: 0\n");
}

}  // namespace
