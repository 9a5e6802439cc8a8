/*
 * Tests the page 0x2F reader (one disk's CRU information) and the page 0x29 reader (a table of 52
 * CRU descriptors). Each test builds a byte image with ByteWriter and loads it into the page with
 * LoadPage. It then checks the getters, what ZeroPage and copying do, and the exact Dump text.
 * Indexes or lengths outside a field return an empty or zero value, and the TraceCapture tests
 * check the trace line this writes.
 */
#include <gtest/gtest.h>

#include "connect/qw_page2f.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::Hex;
using testsupport::LoadPage;
using testsupport::PageBytes;
using testsupport::TraceCapture;

// Writes each character as one byte, with no terminator and no length prefix, so a field is
// exactly as wide as the text passed in.
void Text(ByteWriter& w, const std::string& text) {
    for (char c : text) w.U8(static_cast<uint8_t>(c));
}

// Disk 23: needs a format, LUN 4, type 2, state 3, a 10-character serial
// number in its 24-byte field, capacity 0x80000000, bound in enclosure 2
// slot 3, inquiry data valid (byte 55 = inquiryValid).
std::vector<uint8_t> Page2FImage(uint8_t inquiryValid = 7, uint8_t serialLength = 10) {
    ByteWriter w(true);
    // Eight leading zero bytes come before the page code at byte 8 and the length byte at byte 9.
    // The length counts the bytes after byte 9, so 78 + 10 gives the 88-byte page.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x2F).U8(78);
    // Bytes 10-15 are the format flag, disk CRU number, LUN, type, state and serial-number length.
    // The length byte is the only limit GetSerialNumber applies inside the 24-byte field.
    w.U8(0x01).U8(23).U8(4).U8(2).U8(3).U8(serialLength);
    // The serial field runs over bytes 16-39. The 'x' padding lets a length of 24 be told apart
    // from a length of 10.
    Text(w, "3CK0P1Z2AB" + std::string(14, 'x'));
    // Bytes 40-51 hold capacity, controller private space and bind signature. The top bit of the
    // capacity is set so that Dump's signed printing shows.
    w.U32(0x80000000).U32(0x1000).U32(0xCAFE);
    // Bytes 52-55: enclosure, slot, a filler byte, then the inquiry-valid byte that gates the
    // three inquiry texts.
    w.U8(2).U8(3).U8(0xEE).U8(inquiryValid);
    // The inquiry texts lie at 56 (8 bytes), 64 (16) and 80 (4). Trailing spaces are part of each
    // field and are expected back unchanged.
    Text(w, "SEAGATE ");
    Text(w, "ST19171FC       ");
    Text(w, "0017");
    Text(w, "\xEE\xEE\xEE\xEE");
    return w.Bytes();
}

TEST(QwPage2F, DiskFields) {
    QW_Page2F page;
    ASSERT_EQ(page.GetBufferLength(), 88u);
    LoadPage(page, Page2FImage());
    // The allocation length is derived from byte 9 (78 + 10). It is not the number of bytes
    // loaded.
    EXPECT_EQ(page.GetAllocationLength(), 88);
    EXPECT_EQ(page.DoesDiskNeedFormat(), 1);
    EXPECT_EQ(page.GetDiskCRUNumber(), 23);
    EXPECT_EQ(page.GetLogicalUnitNumber(), 4);
    EXPECT_EQ(page.GetCRULUNType(), 2);
    EXPECT_EQ(page.GetCRUState(), 3);
    EXPECT_EQ(page.GetSerialNumberLength(), 10);
    EXPECT_EQ(page.GetSerialNumber(), "3CK0P1Z2AB");  // bytes 16-25 only
    EXPECT_EQ(page.GetCRUCapacity(), 0x80000000u);
    EXPECT_EQ(page.GetControllerPrivateSpace(), 0x1000u);
    EXPECT_EQ(page.GetBindSignature(), 0xCAFEu);
    EXPECT_EQ(page.GetBindTimeSCSIBus(), 2);
    EXPECT_EQ(page.GetBindTimeSCSIId(), 3);
    EXPECT_EQ(page.IsInquiryValid(), 1);  // any non-zero byte
    EXPECT_EQ(page.GetVendorID(), "SEAGATE ");
    EXPECT_EQ(page.GetProduct(), "ST19171FC       ");
    EXPECT_EQ(page.GetProductRevision(), "0017");
}

TEST(QwPage2F, InquiryTextsOnlyWhenValid) {
    QW_Page2F page;
    // Inquiry byte 0 makes all three text getters return "", even though the text bytes are still
    // in the image.
    LoadPage(page, Page2FImage(0));
    EXPECT_EQ(page.IsInquiryValid(), 0);
    EXPECT_EQ(page.GetVendorID(), "");
    EXPECT_EQ(page.GetProduct(), "");
    EXPECT_EQ(page.GetProductRevision(), "");
}

TEST(QwPage2F, SerialNumberLengthIsBoundedByItsField) {
    struct {
        uint8_t length;
        std::string want;
        const char* trace;
    } cases[] = {
        {0, "", nullptr},
        {24, "3CK0P1Z2AB" + std::string(14, 'x'), nullptr},
        {25, "", "QW_Page2F::GetSerialNumber() -- serial number length out of range 25"},
        {255, "", "QW_Page2F::GetSerialNumber() -- serial number length out of range 255"},
    };
    // A new page and capture for each case: 0 and 24 are the ends of the allowed range, while 25
    // and 255 return "" and write one trace line naming the length.
    for (const auto& c : cases) {
        QW_Page2F page;
        LoadPage(page, Page2FImage(7, c.length));
        TraceCapture trace;
        EXPECT_EQ(page.GetSerialNumber(), c.want) << int(c.length);
        EXPECT_EQ(trace.Lines(),
                  c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
    }
}

TEST(QwPage2F, ZeroPageKeepsTheSelectedDisk) {
    QW_Page2F page;
    LoadPage(page, Page2FImage());
    page.ZeroPage();  // byte 9 = 78: allocation 88
    std::vector<uint8_t> want(88, 0);
    // ZeroPage keeps the page code, the length byte and the disk CRU number (byte 11) and clears
    // every other byte up to the allocation length.
    want[8] = 0x2F, want[9] = 78, want[11] = 23;
    EXPECT_EQ(Hex(PageBytes(page)), Hex(want));

    QW_Page2F fresh;  // allocation 10: only byte 10 is cleared
    // 0x105 keeps only its low byte, 5, in byte 11.
    fresh.SetDiskCRUNumber(0x105);
    fresh.SetFormatBit(1);
    fresh.GetData()[12] = 0xAA;
    fresh.ZeroPage();
    // With a zero length byte the allocation is 10: byte 10 is still cleared, byte 11 is kept and
    // byte 12 beyond the allocation is left as it was.
    EXPECT_EQ(fresh.GetData()[10], 0);
    EXPECT_EQ(fresh.GetData()[11], 5);
    EXPECT_EQ(fresh.GetData()[12], 0xAA);

    LoadPage(page, Page2FImage());
    // Length 79 gives an allocation of 89, one byte past the 88-byte buffer.
    page.GetData()[9] = 79;  // 89 bytes: more than the buffer
    TraceCapture trace;
    page.ZeroPage();
    // The too-long allocation makes ZeroPage trace both lengths and leave the format flag set.
    EXPECT_EQ(page.DoesDiskNeedFormat(), 1);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_Page2F::ZeroPage() length 88 89"});
}

TEST(QwPage2F, CopyIsItsOwnAndEqualOnlyToItself) {
    QW_Page2F page;
    LoadPage(page, Page2FImage());
    QW_Page2F copy(page);
    // Only the original is changed; the copy keeps format flag 1, so the copy has its own bytes.
    page.SetFormatBit(0);
    EXPECT_EQ(copy.DoesDiskNeedFormat(), 1);
    EXPECT_TRUE(copy == copy);
    EXPECT_FALSE(copy == page);
}

TEST(QwPage2F, Dump) {
    QW_Page2F page;
    LoadPage(page, Page2FImage());
    // Dump prints the page code and the allocation length (0x58 = 88) in hex. It prints the
    // 0x80000000 capacity as a signed value and shows only the first 10 serial characters.
    EXPECT_EQ(DumpOf(page),
              "\nPage2F -- Disk CRU Information Page\n\tPagecode: 0x2f\n\tLength: 0x58\n"
              "\tDiskCRUNumber: 23\n\tLogicalUnitNumber: 4\n\tCRULUNType: 2\n\tCRUState: 3\n"
              "\tSerialNumberLength: 10\n\tSerialNumber: 3CK0P1Z2AB\n"
              "\tCRUCapacity: -2147483648\n\tControllerPrivateSpace: 4096\n\tBindSignature: 51966\n"
              "\tEnclosure#: 2\n\tSlot#: 3\n\tInquiryBlockValid: 1\n"
              "\tVendorID: SEAGATE \n\tProduct: ST19171FC       \n\tProductRevision: 0017\n\n");
}

// CRU descriptor i: CRU i, type 1, state 2 + i, positions i / 10 and i % 10,
// hot spare 0xFF, vendor "VEND" + i, product "PROD" + i.
std::vector<uint8_t> Page29Image() {
    ByteWriter w(true);
    // Page 0x29 has a 16-bit length at bytes 9-10, so the allocation is 1561 + 11 = 1572. Byte 11
    // holds the maximum CRU number, 51.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x29).U16(1561).U8(51);
    for (uint8_t i = 0; i < 52; ++i) {
        // Each 30-byte descriptor (6 single bytes, 8 vendor bytes, 16 product bytes) starts at 12
        // + 30 × i. Descriptor 51 therefore ends at byte 1571.
        w.U8(i).U8(1).U8(static_cast<uint8_t>(2 + i)).U8(i / 10).U8(i % 10).U8(0xFF);
        // The arrays have one byte more than the text for snprintf's NUL, which Text never writes.
        char vendor[9], product[17];
        std::snprintf(vendor, sizeof vendor, "VEND%04d", i);
        std::snprintf(product, sizeof product, "PROD%012d", i);
        Text(w, vendor);
        Text(w, product);
    }
    return w.Bytes();
}

TEST(QwPage29, Descriptors) {
    QW_Page29 page;
    ASSERT_EQ(page.GetBufferLength(), 1572u);
    LoadPage(page, Page29Image());
    EXPECT_EQ(page.GetAllocationLength(), 1572);
    EXPECT_EQ(page.GetMaximumCRUNumber(), 51);
    EXPECT_EQ(page.GetCRUNumber(17), 17);
    EXPECT_EQ(page.GetCRUType(17), 1);
    EXPECT_EQ(page.GetCRUState(17), 19);
    // Positions are written as i / 10 and i % 10, so descriptor 17 gives 1 and 7.
    EXPECT_EQ(page.GetPosition0(17), 1);
    EXPECT_EQ(page.GetPosition1(17), 7);
    EXPECT_EQ(page.GetHotSpareCRUNumber(17), 0xFF);
    EXPECT_EQ(page.GetVendorID(17), "VEND0017");
    EXPECT_EQ(page.GetProductID(51), "PROD000000000051");  // bytes 1556-1571, the last 16

    TraceCapture trace;
    // Index 52 is one past the last descriptor. The getters return "" or 0 and trace the index;
    // the double space is part of the expected message.
    EXPECT_EQ(page.GetProductID(52), "");
    EXPECT_EQ(page.GetCRUNumber(255), 0);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "QW_Page29::GetProductID() -- index var out of range  52",
                                 "QW_Page29::GetCRUNumber() -- index var out of range  255",
                             }));
}

TEST(QwPage29, DumpListsAllDescriptors) {
    QW_Page29 page;
    LoadPage(page, Page29Image());
    page.GetData()[11] = 2;  // the maximum CRU number does not limit the report
    std::string want =
        "\nPage29 -- CRU Configuration Page\n\tPagecode: 0x29\n\tLength: 0x624\n"
        "\tMaximumCRUNumber: 2\n";
    // Dump walks all 52 descriptors whatever the maximum CRU number byte says and prints every
    // field in decimal.
    for (int i = 0; i < 52; ++i) {
        char vendor[9], product[17];
        std::snprintf(vendor, sizeof vendor, "VEND%04d", i);
        std::snprintf(product, sizeof product, "PROD%012d", i);
        want += "\tCRU descriptor #" + std::to_string(i) + ": \n";
        want += "\t\tCRUNumber: " + std::to_string(i) + "\n\t\tCRUType: 1\n";
        want += "\t\tCRUState: " + std::to_string(2 + i) + "\n";
        want += "\t\tPosition0: " + std::to_string(i / 10) +
                "\n\t\tPosition1: " + std::to_string(i % 10) + "\n";
        want += "\t\tHotSpareCRUNumber: 255\n";
        want += std::string("\t\tVendorID: ") + vendor + "\n\t\tProductID: " + product + "\n";
    }
    EXPECT_EQ(DumpOf(page), want + "\n");
}

}  // namespace
