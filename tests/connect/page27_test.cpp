/*
 * Checks QW_Page27 against a hand-built 2144-byte image: a 32-byte LUN head followed by sixteen
 * 132-byte CRU reports, laid out by Page27Image and CruReport with distinct values so that each
 * value read can be traced to its offset. The tests read the head fields and the fields of reports
 * 3 and 15. They check that a report index from 16 up, or a valid-report count above 16, gives
 * zero, empty text or a clipped dump together with a trace line. They also compare the text dump
 * with expected strings and confirm that a copied page keeps its own bytes. Each test loads the
 * image with LoadPage before reading, and TraceCapture is created just before the calls whose
 * trace lines are compared.
 */
#include <gtest/gtest.h>

#include "connect/qw_page27.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::LoadPage;
using testsupport::TraceCapture;

// The 132-byte report of CRU 0x20 + i in enclosure 1, slot i: the 4-byte
// counters hold 1000 * (i + 1) + k for k = 0..23, the high seek sum has only
// bit 31 set, and so has the reads counter of report 0.
void CruReport(ByteWriter& w, uint8_t i) {
    // Bytes 0-3 of a report hold the CRU number, enclosure 1, slot i and status 0x11, so report 3
    // starts 0x23, 1, 3, 0x11.
    w.U8(static_cast<uint8_t>(0x20 + i)).U8(1).U8(i).U8(0x11);
    for (uint32_t k = 0; k < 24; ++k) {
        // For report 3 the counters run 4000, 4001, ... 4023, so the last two digits of a value
        // give its place k in the run of 24 four-byte counters.
        uint32_t value = 1000 * (i + 1) + k;
        // The top bit set here makes the dump print report 0's reads as -2147483648, which shows
        // that this field is printed signed.
        if (k == 6 && i == 0) value = 0x80000000;  // reads
        // With the same top bit, the high seek sum prints as 2147483648 in the dump, so this field
        // is printed unsigned.
        if (k == 18) value = 0x80000000;           // high seek sum
        w.U32(value);
    }
    // Bytes 100-103 hold hot spare CRU 0x2F, two zero bytes and the inquiry-valid flag 1.
    w.U8(0x2F).U8(0).U8(0).U8(1);
    // An 8-byte vendor field ending in two NUL bytes; the getter and the dump must return all 8
    // bytes, NULs included.
    for (char c : std::string("VENDOR") + '\0' + '\0') w.U8(static_cast<uint8_t>(c));
    // A 16-byte product field made of "PRODUCT-", the two digits of 10 + i and six spaces, e.g.
    // "PRODUCT-13      " for report 3.
    for (char c : std::string("PRODUCT-") + std::to_string(10 + i) + "      ")
        w.U8(static_cast<uint8_t>(c));
    // A 4-byte revision whose last digit is i mod 10, so report 15 gives "R005".
    for (char c : std::string("R00") + static_cast<char>('0' + i % 10))
        w.U8(static_cast<uint8_t>(c));
}

// valid goes into the count byte at offset 15 and can differ from reports, the number of reports
// actually written, so the dump's reliance on the count can be tested apart from the bytes
// present.
std::vector<uint8_t> Page27Image(uint8_t valid, int reports) {
    ByteWriter w(true);
    // Eight zero bytes, page code 0x27 at offset 8, then the two-byte page length 2133 at offsets
    // 9-10, high byte first; the allocation length the page reports is 2133 + 11 = 2144.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x27).U16(2133);
    // Offsets 11-19 hold the LUN, the N-1 flag, the RAID-3 memory size, the valid-report count,
    // percent rebuilt and percent bound, an unused 0xEE byte and the bind type.
    w.U8(7).U8(0x01).U16(512).U8(valid).U8(100).U8(50).U8(0xEE).U8(5);
    // Offsets 20-31 hold the element size, auto assignment, default owner and a user capacity with
    // the top bit set, which the dump prints as -2147483647.
    w.U32(128).U16(1).U16(0xFFFF).U32(0x80000001);
    // Reports follow the 32-byte head, so report i starts at 32 + 132 * i, and 32 + 132 * 16 =
    // 2144 fills the buffer exactly.
    for (int i = 0; i < reports; ++i) CruReport(w, static_cast<uint8_t>(i));
    return w.Bytes();
}

TEST(QwPage27, HeadAndReports) {
    QW_Page27 page;
    // The buffer size is fixed before any load: the 32-byte head plus 16 reports of 132 bytes.
    ASSERT_EQ(page.GetBufferLength(), 2144u);
    LoadPage(page, Page27Image(16, 16));
    EXPECT_EQ(page.GetAllocationLength(), 2144);
    ExpectFields({
        {"LUN", page.GetLunNumber(), 7},
        {"N-1", page.IsNMinusOneAndGoEnabled(), 1},
        {"RAID-3", page.GetRaid3MemorySize(), 512},
        {"valid reports", page.GetNumValidCruReports(), 16},
        {"rebuilt", page.GetPcntRebuilt(), 100},
        {"bound", page.GetPcntbound(), 50},
        {"bind type", page.GetBindType(), 5},
        {"element size", page.GetElementSize(), 128},
        {"auto assign", page.GetAutoAssignmentPermission(), 1},
        {"owner", page.GetDefaultOwner(), 0xFFFF},
        {"capacity", page.GetUserCapacity(), 0x80000001},
        {"CRU 3", page.GetCruNumber(3), 0x23},
        {"enclosure", page.GetEnclosureID(3), 1},
        {"slot", page.GetSlotNumberInEnclosure(3), 3},
        {"status", page.GetCruStatus(3), 0x11},
        {"hard reads", page.GetNumHardReadErrors(3), 4000},
        {"hard writes", page.GetNumHardWriteErrors(3), 4001},
        {"soft reads", page.GetNumSoftReadErrors(3), 4002},
        {"soft writes", page.GetNumSoftWriteErrors(3), 4003},
        {"service time", page.GetAvgDiskRequestSrvsTime(3), 4004},
        {"address diff", page.GetAvgAddressDiff(3), 4005},
        {"reads", page.GetNumReads(3), 4006},
        {"writes", page.GetNumWrites(3), 4007},
        {"read retries", page.GetNumReadRetries(3), 4008},
        {"write retries", page.GetNumWriteRetries(3), 4009},
        {"CRU sectors", page.GetNumCruSectors(3), 4010},
        {"user sectors", page.GetNumUserSectors(3), 4011},
        {"private sectors", page.GetNumPrivateSectors(3), 4012},
        {"max queue", page.GetMaxRequestsInQue(3), 4013},
        {"avg queue", page.GetAvgRequestsInQue(3), 4014},
        {"remapped", page.GetNumReMappedSectors(3), 4015},
        {"blocks read", page.GetBlocksRead(3), 4016},
        {"blocks written", page.GetBlocksWritten(3), 4017},
        {"high seek", page.GetHighSumBlksSeeked(3), 0x80000000},
        {"low seek", page.GetLowSumBlksSeeked(3), 4019},
        {"queue sum", page.GetSumQueLenOnArrival(3), 4020},
        {"arrivals", page.GetNumArrivalsNonZeroQue(3), 4021},
        {"idle", page.GetTicksCruIdle(3), 4022},
        {"busy", page.GetTicksCruBusy(3), 4023},
        {"hot spare", page.GetHotSpareCruNum(3), 0x2F},
        {"inquiry valid", page.GetCruInqBlkValid(3), 1},
        {"CRU 15", page.GetCruNumber(15), 0x2F},
    });
    // The expected vendor text is built with an explicit length so that the two trailing NULs take
    // part in the match.
    EXPECT_EQ(page.GetCruVendorInfo(3), std::string("VENDOR\0\0", 8));
    EXPECT_EQ(page.GetCruProductInfo(3), "PRODUCT-13      ");
    EXPECT_EQ(page.GetCruProductRevision(15), "R005");  // bytes 2140-2143, the last four

    // A LUN number wider than one byte keeps only its low 8 bits, so 0x109 stores 0x09 at offset
    // 11.
    page.SetLunNumber(0x109);
    EXPECT_EQ(page.GetData()[11], 0x09);
}

TEST(QwPage27, ReportSixteenIsOutOfRange) {
    QW_Page27 page;
    LoadPage(page, Page27Image(16, 16));
    TraceCapture trace;
    // Index 16 is one past the last report; the getter returns zero and writes a trace line naming
    // the method and the index.
    EXPECT_EQ(page.GetNumReads(16), 0u);
    // An index far outside the table gives an empty string, again with one trace line.
    EXPECT_EQ(page.GetCruProductRevision(200), "");
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{
                  "QW_Page27::GetNumReads()  -- index var out of range  16",
                  "QW_Page27::GetCruProductRevision()  -- index var out of range  200",
              }));
}

// The dump head with the count left as %d; Length 0x860 is the allocation 2144, and the capacity
// 0x80000001 appears signed.
const char kHead[] =
    "\nPage27 -- LUN Report Page\n\tPagecode: 0x27\n\tLength: 0x860\n"
    "\tLunNumber: 7\n\tNumValidCruReports: %d\n\tPcntRebuilt: 100\n\tPcntBound: 50\n"
    "\tBindType: 5\n\tElementSize: 128\n\tAutoAssignmentPermission: 1\n\tDefaultOwner: 65535\n"
    "\tGetUserCapacity: -2147483647\n";

// Fills kHead with the valid-report count; the 512-byte buffer is larger than the expanded text.
std::string Head(int valid) {
    char text[512];
    std::snprintf(text, sizeof text, kHead, valid);
    return text;
}

TEST(QwPage27, DumpListsTheValidReports) {
    QW_Page27 page;
    // Two reports are written but the count says one, so only report #0 is expected: the dump
    // follows the count, not the bytes present.
    LoadPage(page, Page27Image(1, 2));
    std::string report0 =
        "\tCRU Report #0: \n"
        "\t\tCruNumber: 32\n\t\tEnclosureID: 1\n\t\tSlotNumberInEnclosure: 0\n\t\tCruStatus: 17\n"
        "\t\tNumHardReadErrors: 1000\n\t\tNumHardWriteErrors: 1001\n\t\tNumSoftReadErrors: 1002\n"
        "\t\tNumSoftWriteErrors: 1003\n\t\tAvgDiskRequestSrvsTime: 1004\n\t\tAvgAddressDiff: 1005\n"
        "\t\tNumReads: -2147483648\n\t\tNumWrites: 1007\n\t\tNumReadRetries: 1008\n"
        "\t\tNumWriteRetries: 1009\n\t\tNumCruSectors: 1010\n\t\tNumUserSectors: 1011\n"
        "\t\tNumPrivateSectors: 1012\n\t\tMaxRequestsInQue: 1013\n\t\tAvgRequestsInQue: 1014\n"
        "\t\tNumReMappedSectors: 1015\n\t\tBlocksRead: 1016\n\t\tBlocksWritten: 1017\n"
        "\t\tHighSumBlksSeeked: 2147483648\n\t\tLowSumBlksSeeked: 1019\n"
        "\t\tSumQueLenOnArrival: 1020\n\t\tNumArrivalsNonZeroQue: 1021\n\t\tTicksCruIdle: 1022\n"
        "\t\tTicksCruBusy: 1023\n\t\tHotSpareCruNum: 47\n\t\tCruInqBlkValid: 1\n"
        "\t\tCruVendorInfo: " +
        std::string("VENDOR\0\0", 8) +
        "\n"
        "\t\tCruProductInfo: PRODUCT-10      \n\t\tCruProductRevision: R000\n\n";
    EXPECT_EQ(DumpOf(page), Head(1) + report0 + "\n");

    // With a count of zero, the dump ends after the head and one blank line, with no report
    // blocks.
    LoadPage(page, Page27Image(0, 0));
    EXPECT_EQ(DumpOf(page), Head(0) + "\n");
}

TEST(QwPage27, DumpOfACountBeyondSixteenStopsAtTheBuffer) {
    QW_Page27 page;
    LoadPage(page, Page27Image(200, 16));
    TraceCapture trace;
    std::string text = DumpOf(page);
    // The dump stops at report #15, the last one the 2144-byte buffer holds, and writes one trace
    // line naming the count 200.
    EXPECT_NE(text.find("\tCRU Report #15: \n"), std::string::npos);
    EXPECT_EQ(text.find("\tCRU Report #16: \n"), std::string::npos);
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{"QW_Page27::Dump() -- CRU report count out of range 200"});
}

TEST(QwPage27, CopyOwnsItsBytes) {
    QW_Page27 page;
    LoadPage(page, Page27Image(16, 16));
    QW_Page27 copy(page);
    // This change to the original comes after the copy is made. The copy keeps LUN 7, and its
    // report 15 still reads busy ticks of 1000 * 16 + 23 = 16023.
    page.SetLunNumber(1);
    EXPECT_EQ(copy.GetLunNumber(), 7);
    EXPECT_EQ(copy.GetTicksCruBusy(15), 16023u);
}

}  // namespace
