/*
 * Tests QW_Page2A, the 142-byte system configuration page, against an image in which each field
 * holds a distinct value. Page2AImage writes the fields in offset order: the flag byte at 10, then
 * cache settings, date and time, PROM revision, a 12-byte serial number, a 32-entry table of
 * per-LUN bind and rebuild states at 56-119, and finally read cache and memory sizes up to offset
 * 141. The tests read each field back, check that LUN indexes from 32 give zero with a trace line,
 * and confirm that each setter changes only its own bytes. They also compare the dumps of a loaded
 * page and of a fresh page with expected text.
 */
#include <gtest/gtest.h>

#include <string>

#include "connect/qw_page2a.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::LoadPage;
using testsupport::PageBytes;
using testsupport::TraceCapture;

// Twelve bytes with two NULs inside; the length-taking std::string constructor keeps them, so the
// serial getter and the dump are checked to pass them through whole.
const std::string kSerial("SN12\0\0ABCDEF", 12);

// A system configuration page with every field distinct; LUN n is bound in
// state n and rebuilt in state 100 + n.
std::vector<uint8_t> Page2AImage() {
    ByteWriter w(true);
    // A page length of 132 at offset 9 makes the allocation length 132 + 10 = 142, the whole
    // buffer.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x2A).U8(132);
    w.U8(0x15);  // 10: ARE, FLT, WEN
    // Offsets 11-19 hold the write cache type, SP memory size, write cache size, cache page size,
    // write cache state and the low and high watermarks.
    w.U8(3).U16(256).U16(128).U8(2).U8(1).U8(40).U8(80);
    w.U16(500).U16(600).U16(700);     // 20-25: cache pages
    w.U8(0xEE).U8(1);                 // 26: unused, 27: auto trespass
    w.U16(1999).U8(12).U8(31).U8(5);  // 28-32: date, day of week
    w.U8(23).U8(59).U8(58);           // 33-35: time
    w.U8(6).U8(2).U8(30).U8(16);      // 36-39: BBU test, minimum memory
    w.U8(0xEE).U8(1).U8(2).U8(3);     // 40-43: unused, PROM revision
    for (char c : kSerial) w.U8(static_cast<uint8_t>(c));
    // LUN n takes offset 56 + 2n for bind state n and 57 + 2n for rebuild state 100 + n, so LUN 31
    // sits at 118 and 119.
    for (int n = 0; n < 32; ++n) w.U8(static_cast<uint8_t>(n)).U8(static_cast<uint8_t>(100 + n));
    w.U8(1).U8(2);  // 120-121: read cache states
    // Offsets 122-137 hold the read cache, physical, system and RAID-3 sizes, with SP A before SP
    // B in each pair, high byte first.
    w.U16(1000).U16(2000).U16(3000).U16(4000).U16(5000).U16(6000).U16(7000).U16(8000);
    // PCMCIA memory size, status and hardware status, then an unused byte that no getter should
    // read.
    w.U8(9).U8(10).U8(11).U8(0xEE);  // 138-141
    return w.Bytes();
}

TEST(QwPage2A, GettersReadTheirOffsets) {
    QW_Page2A page;
    // The buffer length is fixed at 142 before anything is loaded.
    ASSERT_EQ(page.GetBufferLength(), 142u);
    LoadPage(page, Page2AImage());
    ExpectFields({
        {"allocation", page.GetAllocationLength(), 142},
        {"ARE", page.IsARE(), 1},
        {"BRE", page.IsBRE(), 0},
        {"FLT", page.IsFLT(), 1},
        {"STL", page.IsSTL(), 0},
        {"WEN", page.IsWEN(), 1},
        {"write cache type", page.GetWriteCacheType(), 3},
        {"SP memory", page.GetSPMemorySize(), 256},
        {"write cache size", page.GetWriteCacheSize(), 128},
        {"cache page size", page.GetCachePageSize(), 2},
        {"write cache state", page.GetWriteCacheState(), 1},
        {"low watermark", page.GetLowWatermark(), 40},
        {"high watermark", page.GetHighWatermark(), 80},
        {"SP A pages", page.GetSPAWriteCachePages(), 500},
        {"SP B pages", page.GetSPBWriteCachePages(), 600},
        {"unused pages", page.GetUnusedCachePages(), 700},
        {"auto trespass", page.GetAutoTrespassState(), 1},
        {"year", page.GetCurrentSystemDate_Year(), 1999},
        {"month", page.GetCurrentSystemDate_Month(), 12},
        {"day", page.GetCurrentSystemDate_Day(), 31},
        {"day of week", page.GetDayOfWeek(), 5},
        {"hour", page.GetCurrentSystemTime_Hour(), 23},
        {"minute", page.GetCurrentSystemTime_Minute(), 59},
        {"second", page.GetCurrentSystemTime_Second(), 58},
        {"BBU day", page.GetBBUTestDay(), 6},
        {"BBU hour", page.GetBBUTestTime_Hour(), 2},
        {"BBU minute", page.GetBBUTestTime_Minute(), 30},
        {"minimum memory", page.GetMinimumSystemMemorySize(), 16},
        {"PROM major", page.GetPROMMajorRevision(), 1},
        {"PROM minor", page.GetPROMMinorRevision(), 2},
        {"PROM pass", page.GetPROMPassNumber(), 3},
        {"LUN 0 bind", page.GetLUNBindState(0), 0},
        {"LUN 31 bind (byte 118)", page.GetLUNBindState(31), 31},
        {"LUN 31 rebuild (byte 119)", page.GetLUNRebuildState(31), 131},
        {"SP A read cache state", page.GetSPAReadCacheState(), 1},
        {"SP B read cache state", page.GetSPBReadCacheState(), 2},
        {"SP A read cache", page.GetSPAReadCacheSize(), 1000},
        {"SP B read cache", page.GetSPBReadCacheSize(), 2000},
        {"SP A physical", page.GetSPAPhysicalMemorySize(), 3000},
        {"SP B physical", page.GetSPBPhysicalMemorySize(), 4000},
        {"SP A system", page.GetSPASystemMemorySize(), 5000},
        {"SP B system", page.GetSPBSystemMemorySize(), 6000},
        {"SP A RAID-3", page.GetSPARaid3Size(), 7000},
        {"SP B RAID-3", page.GetSPBRaid3Size(), 8000},
        {"PCMCIA memory", page.GetPCMCIAMemorySize(), 9},
        {"PCMCIA status", page.GetPCMCIAStatus(), 10},
        {"PCMCIA hardware", page.GetPCMCIACardHardwareStatus(), 11},
    });
    EXPECT_EQ(page.GetSystemSerialNumber(), kSerial);  // NUL bytes kept, 12 bytes
}

TEST(QwPage2A, LunIndexBeyondTheTableTracesAndGivesZero) {
    QW_Page2A page;
    LoadPage(page, Page2AImage());
    TraceCapture trace;
    // Index 32 is one past the 32-entry table, so each getter returns 0 and writes one trace line.
    EXPECT_EQ(page.GetLUNBindState(32), 0);
    EXPECT_EQ(page.GetLUNRebuildState(32), 0);
    EXPECT_EQ(page.GetLUNBindState(static_cast<uint8_t>(288)), 0);  // the number is 8-bit: 32
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "QW_PAGE2A::GetLUNBindState() -- index var out of range  32",
                                 "QW_PAGE2A::GetLUNRebuildState() -- index var out of range  32",
                                 "QW_PAGE2A::GetLUNBindState() -- index var out of range  32",
                             }));
}

TEST(QwPage2A, SettersWriteOnlyTheirField) {
    QW_Page2A page;
    LoadPage(page, Page2AImage());
    // A snapshot of the loaded bytes; the expected image is this snapshot with only the setters'
    // bytes changed, so a write outside a field shows up as a hex difference.
    std::vector<uint8_t> before = PageBytes(page);

    page.SetSTL(1);  // bit 1 of byte 10; the other four flags stay
    page.SetARE(0);
    page.SetCurrentSystemDate_Year(1999 + 65536);  // two-byte setters keep the low 16 bits
    page.SetCurrentSystemDate_Month(0x1FF);        // one-byte setters keep the low 8 bits
    page.SetSPBRaid3Size(0xABCD);
    page.SetWEN(0);
    // A value of 7 still sets only the BRE bit, bit 3 of byte 10, and not the bits next to it.
    page.SetBRE(7);
    page.SetWriteCacheType(4);
    page.SetWriteCacheSize(0x0102);
    page.SetCachePageSize(8);
    page.SetLowWatermark(20);
    page.SetHighWatermark(90);
    page.SetCurrentSystemDate_Day(1);
    page.SetCurrentSystemTime_Hour(2);
    page.SetCurrentSystemTime_Minute(3);
    page.SetCurrentSystemTime_Second(4);
    page.SetBBUTestDay(5);
    page.SetBBUTestTime_Hour(6);
    page.SetBBUTestTime_Minute(7);
    page.SetSPAReadCacheSize(0x1111);
    page.SetSPBReadCacheSize(0x2222);
    page.SetSPASystemMemorySize(0x3333);
    page.SetSPBSystemMemorySize(0x4444);
    page.SetSPARaid3Size(0x5555);

    std::vector<uint8_t> want = before;
    // 0x15 with ARE and WEN cleared and STL and BRE set leaves bits 1, 2 and 3.
    want[10] = 0x0E;  // BRE, FLT, STL
    want[11] = 4;
    want[14] = 0x01, want[15] = 0x02;
    want[16] = 8;
    want[18] = 20, want[19] = 90;
    // 1999 + 65536 keeps only 1999 = 0x07CF, stored high byte first at 28-29; the month 0x1FF
    // keeps 0xFF.
    want[28] = 0x07, want[29] = 0xCF;
    want[30] = 0xFF, want[31] = 1;
    want[33] = 2, want[34] = 3, want[35] = 4;
    want[36] = 5, want[37] = 6, want[38] = 7;
    // Two-byte sizes are stored high byte first, e.g. 0xABCD gives 0xAB at 136 and 0xCD at 137.
    // The physical memory sizes at 126-129, the unused bytes and the LUN table are not set here
    // and must stay as loaded.
    want[122] = 0x11, want[123] = 0x11, want[124] = 0x22, want[125] = 0x22;
    want[130] = 0x33, want[131] = 0x33, want[132] = 0x44, want[133] = 0x44;
    want[134] = 0x55, want[135] = 0x55, want[136] = 0xAB, want[137] = 0xCD;
    // Comparing hex text makes a failure show every differing byte.
    EXPECT_EQ(testsupport::Hex(PageBytes(page)), testsupport::Hex(want));
}

// The 32 LUN blocks of the report: those of Page2AImage, or all zero.
std::string LunBlocks(bool filled) {
    std::string text;
    // Builds, for LUN 0 to 31, a header line and two tab-indented state lines. The unfilled form
    // expects zeros, which is what a fresh page holds.
    for (int n = 0; n < 32; ++n) {
        text += "\tLUN #" + std::to_string(n) + "\n";
        text += "\t\tBindState: " + std::to_string(filled ? n : 0) + "\n";
        text += "\t\tRebuildState: " + std::to_string(filled ? 100 + n : 0) + "\n";
    }
    return text;
}

TEST(QwPage2A, DumpInOffsetOrderWithTheLunTable) {
    QW_Page2A page;
    LoadPage(page, Page2AImage());
    // The dump lists fields in offset order. The serial number prints as its raw 12 bytes, NULs
    // included, and the LUN table comes between the serial number and the read cache states.
    // Length 0x8e is 142.
    EXPECT_EQ(DumpOf(page),
              "\nPage2A -- System Configuration Page\n"
              "\tPagecode: 0x2a\n\tLength: 0x8e\n"
              "\tARE: 1\n\tBRE: 0\n\tFLT: 1\n\tSTL: 0\n\tWEN: 1\n"
              "\tWriteCacheType: 3\n\tSPMemorySize: 256\n\tWriteCacheSize: 128\n"
              "\tCachePageSize: 2\n\tWriteCacheState: 1\n\tLowWatermark: 40\n\tHighWatermark: 80\n"
              "\tSPAWriteCachePages: 500\n\tSPBWriteCachePages: 600\n\tUnusedCachePages: 700\n"
              "\tAutoTrespassState: 1\n"
              "\tCurrentSystemDate_Year: 1999\n\tCurrentSystemDate_Month: 12\n"
              "\tCurrentSystemDate_Day: 31\n\tDayOfWeek: 5\n"
              "\tCurrentSystemTime_Hour: 23\n\tCurrentSystemTime_Minute: 59\n"
              "\tCurrentSystemTime_Second: 58\n"
              "\tBBUTestDay: 6\n\tBBUTestTime_Hour: 2\n\tBBUTestTime_Minute: 30\n"
              "\tMinimumSystemMemorySize: 16\n"
              "\tPROMMajorRevision: 1\n\tPROMMinorRevision: 2\n\tPROMPassNumber: 3\n"
              "\tSystemSerialNumber: " +
                  kSerial + "\n" + LunBlocks(true) +
                  "\tSPAReadCacheState: 1\n\tSPBReadCacheState: 2\n"
                  "\tSPAReadCacheSize: 1000\n\tSPBReadCacheSize: 2000\n"
                  "\tSPAPhysicalMemorySize: 3000\n\tSPBPhysicalMemorySize: 4000\n"
                  "\tSPASystemMemorySize: 5000\n\tSPBSystemMemorySize: 6000\n"
                  "\tSPARaid3Size: 7000\n\tSPBRaid3Size: 8000\n"
                  "\tPCMCIAMemorySize: 9\n\tPCMCIAStatus: 10\n\tPCMCIACardHardwareStatus: 11\n\n");
}

TEST(QwPage2A, FreshPageReportsAllocationTenAndZeroLuns) {
    QW_Page2A page;
    // The page was never loaded, yet its dump still runs over every field.
    std::string text = DumpOf(page);
    // With a zero page length byte, the allocation length is 0 + 10 = 10.
    EXPECT_NE(text.find("\tLength: 0xa\n"), std::string::npos);
    // Each LUN bind and rebuild state reads zero on the fresh page, and the serial number prints
    // as 12 NUL bytes.
    EXPECT_NE(text.find(LunBlocks(false)), std::string::npos);
    EXPECT_NE(text.find("\tSystemSerialNumber: " + std::string(12, '\0') + "\n"),
              std::string::npos);
}

}  // namespace
