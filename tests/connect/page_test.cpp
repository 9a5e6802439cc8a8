/*
 * Tests that QW_Page's accessors read and write big-endian fields at byte offsets within the
 * buffer length. Accesses out of range or on a null buffer give one trace line each and yield
 * zero, an empty string or untouched bytes. FixedPage is a small QW_ModePage whose page length
 * comes from byte 9, so the mode-page lengths, transfer bound and Dump layout can be checked too.
 * TraceCapture gathers the warnings each case expects, and Bytes snapshots the buffer for
 * before-and-after checks. Ownership is covered as well: sized pages own zeroed bytes, wrapped
 * buffers stay the caller's, and copies take their own bytes.
 */
#include "connect/qw_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/trace_capture.h"

namespace {

using testsupport::TraceCapture;

// A fixed-size page as the concrete pages build it: page length from byte 9,
// allocation length page length + 10.
class FixedPage : public QW_ModePage {
public:
    // Builds a page that owns a zeroed buffer of the given size, as the ownership test shows with
    // 24 zero bytes and OwnsBuffer 1.
    explicit FixedPage(uint32_t size) : QW_ModePage(size) {}
    // Wraps the caller's buffer without owning it; a non-zero zeroFlag clears the caller's bytes,
    // a zero one leaves them as they are.
    FixedPage(uint8_t* buffer, uint32_t size, int zeroFlag) : QW_ModePage(buffer, size, zeroFlag) {}
    uint8_t GetPageCode() const override { return 0x2A; }
    // Reads byte 9 whole (mask 0xFF, shift 0), so a fresh zeroed page reports 0; the tag string is
    // what a warning from this read starts with.
    int GetPageLength() const override { return BuildPage8Bit("FixedPage::GetPageLength()", 9, 0xFF, 0); }
    // Derived each call, not stored: byte 9 = 200 gives 210 even in a 20-byte buffer, which is why
    // the transfer length has to be bounded separately.
    int GetAllocationLength() const override { return GetPageLength() + 10; }
    void Dump() const override {
        _dumpHead("Fixed Page");
        // Read as an unsigned 16-bit field at bytes 10-11 and printed in decimal, so 300 appears
        // as "Width: 300".
        _dumpField("Width", BuildPage16Bit("FixedPage::Dump()", 10));
        // The cast to int32_t makes 0xFFFFFFFE print as -2 rather than as a large unsigned number.
        _dumpField("Signed", static_cast<int32_t>(BuildPage32Bit("FixedPage::Dump()", 12)));
        // Ends the block with a blank line; after the dump std::cout must be back in decimal,
        // which DumpLayouts checks.
        _dumpTail();
    }
};

// Snapshot of every byte up to GetBufferLength, used to prove that refused writes leave the buffer
// as it was.
std::vector<uint8_t> Bytes(const QW_Page& page) {
    return std::vector<uint8_t>(page.GetData(), page.GetData() + page.GetBufferLength());
}

// 16 bytes 0x10, 0x21, ..., 0xFF-ish: each byte distinct so a wrong offset shows.
void Fill(QW_Page& page) {
    // The last value wraps, 0x10 + 15 x 0x11 = 0x10F giving 0x0F, and no byte is zero, so a getter
    // that yields 0 has been refused rather than having read a zero.
    for (uint32_t i = 0; i < page.GetBufferLength(); ++i) page.GetData()[i] = static_cast<uint8_t>(0x10 + i * 0x11);
}

TEST(QwPage, GettersReadBigEndianFieldsAtTheirOffsets) {
    FixedPage page(16);
    Fill(page);  // 10 21 32 43 54 65 76 87 98 a9 ba cb dc ed fe 0f
    // Traced from the fill: byte 9 is 0xA9, 0xA9 & 0x3C = 0x28, shifted right 2 gives 0x0A; AnyBit
    // with size 1 masks like the 8-bit getter, 0x54 & 0x0F = 0x4, while sizes 2 to 4 read that
    // many bytes from offset 4 with mask 0 unused; size 257 reads like size 1; the code from the
    // buffer is byte 8 masked with 0x3F, 0x98 & 0x3F = 0x18.
    struct Case {
        const char* what;
        uint32_t got;
        uint32_t want;
    } cases[] = {
        {"8-bit whole byte", page.BuildPage8Bit("t", 3, 0xFF, 0), 0x43},
        {"8-bit high nibble", page.BuildPage8Bit("t", 3, 0xF0, 4), 0x4},
        {"8-bit middle bits", page.BuildPage8Bit("t", 9, 0x3C, 2), (0xA9 & 0x3C) >> 2},
        {"16-bit", page.BuildPage16Bit("t", 14), 0xFE0F},
        {"24-bit", page.BuildPage24Bit("t", 1), 0x213243},
        {"32-bit", page.BuildPage32Bit("t", 12), 0xDCEDFE0F},
        {"bit set", static_cast<uint32_t>(page.IsPageBitSet("t", 0, 0x10)), 1},
        {"bit clear", static_cast<uint32_t>(page.IsPageBitSet("t", 0, 0x01)), 0},
        {"any 1", page.BuildPageAnyBit("t", 1, 4, 0x0F, 0), 0x4},
        {"any 2", page.BuildPageAnyBit("t", 2, 4, 0, 0), 0x5465},
        {"any 3", page.BuildPageAnyBit("t", 3, 4, 0, 0), 0x546576},
        {"any 4", page.BuildPageAnyBit("t", 4, 4, 0, 0), 0x54657687},
        {"any 257 acts as 1", page.BuildPageAnyBit("t", 257, 4, 0xFF, 0), 0x54},
        {"code from buffer", page.GetPageCodeFromBuffer(), 0x98 & 0x3F},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // Length 3 from offset 2 copies bytes 2, 3 and 4 of the fill.
    std::string s = page.BuildPageString("t", 2, 3);
    EXPECT_EQ(s, std::string("\x32\x43\x54", 3));
}

TEST(QwPage, StringKeepsNulBytes) {
    FixedPage page(12);
    std::memcpy(page.GetData() + 2, "ab\0cd", 5);
    // The result is sized by the length argument, not by a terminating NUL, so the 0 byte at
    // offset 4 and the "cd" after it survive.
    EXPECT_EQ(page.BuildPageString("t", 2, 5), std::string("ab\0cd", 5));
}

// Every accessor at the last offset where its field fits reads; one further
// it warns with the offset and the end of the field and yields 0.
TEST(QwPage, FieldsBeyondTheBufferAreRefusedWithTheirEnd) {
    FixedPage page(16);
    Fill(page);
    struct Case {
        uint32_t width;
        // Captureless lambdas convert to plain function pointers, so one loop runs every width,
        // the string case measured by the size it returns.
        uint32_t (*get)(const QW_Page&, uint32_t);
    } cases[] = {
        {1, [](const QW_Page& p, uint32_t o) -> uint32_t { return p.BuildPage8Bit("tag", o, 0xFF, 0); }},
        {2, [](const QW_Page& p, uint32_t o) -> uint32_t { return p.BuildPage16Bit("tag", o); }},
        {3, [](const QW_Page& p, uint32_t o) -> uint32_t { return p.BuildPage24Bit("tag", o); }},
        {4, [](const QW_Page& p, uint32_t o) -> uint32_t { return p.BuildPage32Bit("tag", o); }},
        {5, [](const QW_Page& p, uint32_t o) -> uint32_t {
             return static_cast<uint32_t>(p.BuildPageString("tag", o, 5).size());
         }},
    };
    for (const auto& c : cases) {
        TraceCapture trace;
        // At offset 16 minus width the field ends exactly at the buffer's end and must read
        // without a warning; as the fill has no zero byte, a nonzero result shows the read
        // happened.
        EXPECT_NE(c.get(page, 16 - c.width), 0u) << c.width;
        EXPECT_EQ(trace.Count(), 0u) << c.width;
        // One byte further the field's end is 17: for width 4 the offset is 13 and 13 + 4 = 17, so
        // the line reads "tag Exceeded length of page 13 17" and the getter yields 0.
        EXPECT_EQ(c.get(page, 17 - c.width), 0u) << c.width;
        ASSERT_EQ(trace.Count(), 1u) << c.width;
        EXPECT_EQ(trace.Lines()[0], "tag Exceeded length of page " + std::to_string(17 - c.width) + " 17");
    }
}

TEST(QwPage, HugeOffsetsNeverWrapIntoTheBuffer) {
    FixedPage page(16);
    Fill(page);
    std::vector<uint8_t> before = Bytes(page);
    TraceCapture trace;
    // 0xFFFFFFFE + 4 wraps to 2 in 32-bit arithmetic, inside the buffer; the read must still be
    // refused and yield 0.
    EXPECT_EQ(page.BuildPage32Bit("t", 0xFFFFFFFEu), 0u);
    // Here the end, 4 + 0xFFFFFFFF, wraps to 3; the string comes back empty.
    EXPECT_EQ(page.BuildPageString("t", 4, 0xFFFFFFFFu), "");
    page.SetPage32Bit("t", 0xFFFFFFFDu, 0xFFFFFFFFu);
    page.SetPage16Bit("t", 0xFFFFFFFFu, 0xFFFF);
    page.SetPageBit("t", 0xFFFFFFFFu, 0, 1);
    // One warning per refused call, five in all, and the snapshot below must match, so no setter
    // wrote through a wrapped offset.
    EXPECT_EQ(trace.Count(), 5u);
    EXPECT_EQ(Bytes(page), before);
}

TEST(QwPage, BitAccessorsReportTheOffsetTwice) {
    FixedPage page(16);
    TraceCapture trace;
    // For the bit accessors the printed end equals the offset, so offset 16, the first byte past a
    // 16-byte buffer, gives "16 16" for both the test and the set.
    EXPECT_EQ(page.IsPageBitSet("tag", 16, 0xFF), 0);
    page.SetPageBit("tag", 16, 1, 1);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"tag Exceeded length of page 16 16",
                                                       "tag Exceeded length of page 16 16"}));
}

TEST(QwPage, NullBufferWarnsAndYieldsNothing) {
    // The page keeps length 16 but has no bytes; each of the six calls, readers and setters alike,
    // gives exactly "tag Null buffer", and readers yield 0 or an empty string.
    FixedPage page(nullptr, 16, 1);
    TraceCapture trace;
    EXPECT_EQ(page.BuildPage8Bit("tag", 0, 0xFF, 0), 0);
    EXPECT_EQ(page.BuildPage16Bit("tag", 0), 0);
    EXPECT_EQ(page.BuildPageString("tag", 0, 2), "");
    EXPECT_EQ(page.IsPageBitSet("tag", 0, 1), 0);
    page.SetPage32Bit("tag", 0, 1);
    page.SetPageBit("tag", 0, 1, 1);
    ASSERT_EQ(trace.Count(), 6u);
    for (const std::string& line : trace.Lines()) EXPECT_EQ(line, "tag Null buffer");
}

// Setters change exactly their field: values wider than the field are cut,
// the neighbouring bytes and bits keep their values.
TEST(QwPage, SettersWriteOnlyTheirField) {
    // Traced from 0xAA: 0x1F shifted 4 is 0x1F0, masked with 0xF0 gives 0xF0, so the byte becomes
    // 0xFA; 0x0F shifted 1 is 0x1E, masked with 0x0E gives 0x0E, so bit 4 stays 0 and the byte is
    // 0xAE; 74565 is 0x12345, of which 0x2345 lands in bytes 1-2; AnyBit size 1 puts 0x3 shifted 4
    // into mask 0x30, giving 0xBA.
    struct Case {
        const char* what;
        void (*set)(QW_Page&);
        std::vector<uint8_t> want;  // bytes 0..5 after the set, starting from 0xAA each
    } cases[] = {
        {"8-bit nibble cut to the mask", [](QW_Page& p) { p.SetPage8Bit("t", 2, 0x1F, 0xF0, 4); },
         {0xAA, 0xAA, 0xFA, 0xAA, 0xAA, 0xAA}},
        {"8-bit value wider than the mask keeps bit 4",
         [](QW_Page& p) { p.SetPage8Bit("t", 2, 0x0F, 0x0E, 1); },
         {0xAA, 0xAA, 0xAE, 0xAA, 0xAA, 0xAA}},
        {"8-bit zero clears only the field", [](QW_Page& p) { p.SetPage8Bit("t", 2, 0, 0x0C, 2); },
         {0xAA, 0xAA, 0xA2, 0xAA, 0xAA, 0xAA}},
        {"8-bit shift beyond the byte writes zero into the field",
         [](QW_Page& p) { p.SetPage8Bit("t", 2, 0xFF, 0xFF, 40); },
         {0xAA, 0xAA, 0x00, 0xAA, 0xAA, 0xAA}},
        {"16-bit low bits", [](QW_Page& p) { p.SetPage16Bit("t", 1, 74565); },
         {0xAA, 0x23, 0x45, 0xAA, 0xAA, 0xAA}},
        {"24-bit via any size 3", [](QW_Page& p) { p.SetPageAnyBit("t", 3, 1, 0xFF123456, 0, 0); },
         {0xAA, 0x12, 0x34, 0x56, 0xAA, 0xAA}},
        {"32-bit", [](QW_Page& p) { p.SetPage32Bit("t", 2, 0x01020304); },
         {0xAA, 0xAA, 0x01, 0x02, 0x03, 0x04}},
        {"any size 1 is the 8-bit setter", [](QW_Page& p) { p.SetPageAnyBit("t", 1, 0, 0x3, 0x30, 4); },
         {0xBA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"bit set", [](QW_Page& p) { p.SetPageBit("t", 0, 0, 1); }, {0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"bit clear", [](QW_Page& p) { p.SetPageBit("t", 0, 1, 0); }, {0xA8, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"bit number beyond the byte changes nothing", [](QW_Page& p) { p.SetPageBit("t", 0, 9, 0); },
         {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
    };
    for (const Case& c : cases) {
        // A fresh 0xAA buffer per case, wrapped with zeroFlag 0 so the page neither clears nor
        // owns it and the vector shows exactly what the setter wrote.
        std::vector<uint8_t> buffer(6, 0xAA);
        FixedPage page(buffer.data(), 6, 0);
        TraceCapture trace;
        c.set(page);
        EXPECT_EQ(buffer, c.want) << c.what;
        // No case warns, not even shift 40 or bit 9, because their offsets are in range.
        EXPECT_EQ(trace.Count(), 0u) << c.what;
    }
}

TEST(QwPage, AnySizeRoundTripsAndRejectsBadSizes) {
    FixedPage page(16);
    for (uint32_t size = 1; size <= 4; ++size) {
        page.SetPageAnyBit("t", size, 5, 0xA1B2C3D4, 0xFF, 0);
        // Sizes below 4 keep only the low 8 x size bits, e.g. size 2 reads back 0xC3D4; size 4 is
        // taken apart because 1u << 32 is undefined in C++.
        uint32_t want = size == 4 ? 0xA1B2C3D4 : (0xA1B2C3D4 & ((1u << (8 * size)) - 1));
        EXPECT_EQ(page.BuildPageAnyBit("t", size, 5, 0xFF, 0), want) << size;
    }
    std::vector<uint8_t> before = Bytes(page);
    TraceCapture trace;
    // Sizes 0 and 5 are outside 1 to 4: the getter yields 0, the setter writes nothing, and each
    // warns with its own AnyBit tag and offset 7.
    EXPECT_EQ(page.BuildPageAnyBit("t", 0, 7, 0xFF, 0), 0u);
    page.SetPageAnyBit("t", 5, 7, 1, 0xFF, 0);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"QW_Page::BuildPageAnyBit Bad bytes size conversion 7",
                                                       "QW_Page::SetPageAnyBit Bad bytes size conversion 7"}));
    EXPECT_EQ(Bytes(page), before);
    // The chosen accessor warns with the AnyBit tag, not the caller's.
    trace.Clear();
    // 14 + 4 = 18 exceeds the 16 bytes, so the line carries offset 14 and end 18.
    page.BuildPageAnyBit("caller", 4, 14, 0, 0);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"QW_Page::BuildPageAnyBit Exceeded length of page 14 18"}));
}

TEST(QwPage, OwnedPagesAreZeroedAndWrappedBuffersKeptOrZeroed) {
    FixedPage fresh(24);
    EXPECT_EQ(Bytes(fresh), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(fresh.OwnsBuffer(), 1);
    // Byte 9 of the zeroed buffer is 0, so the page length is 0 and the allocation length 0 + 10.
    EXPECT_EQ(fresh.GetPageLength(), 0);
    EXPECT_EQ(fresh.GetAllocationLength(), 10);

    std::vector<uint8_t> caller(8, 0x5A);
    {
        FixedPage wrap(caller.data(), 8, 0);
        EXPECT_EQ(wrap.OwnsBuffer(), 0);
        // The wrapper hands out the caller's own pointer rather than a copy.
        EXPECT_EQ(wrap.GetData(), caller.data());
    }
    EXPECT_EQ(caller, std::vector<uint8_t>(8, 0x5A));  // still the caller's, untouched
    {
        // With zeroFlag 1 the caller's eight bytes read 0 once this wrapper is gone.
        FixedPage wrap(caller.data(), 8, 1);
    }
    EXPECT_EQ(caller, std::vector<uint8_t>(8, 0));
}

TEST(QwPage, CopiesOwnTheirBytes) {
    std::vector<uint8_t> caller(12, 0x33);
    FixedPage wrap(caller.data(), 12, 0);
    // The copy allocates its own buffer and copies the wrapped bytes into it, so it owns them
    // although the source did not.
    FixedPage copy(wrap);
    EXPECT_EQ(copy.OwnsBuffer(), 1);
    EXPECT_NE(copy.GetData(), caller.data());
    EXPECT_EQ(Bytes(copy), caller);
    caller[0] = 0;
    EXPECT_EQ(copy.GetData()[0], 0x33);
    EXPECT_TRUE(copy == copy);
    // After caller[0] was set to 0 the wrapper sees that change and the copy does not, so the two
    // differ at byte 0.
    EXPECT_FALSE(copy == wrap);

    FixedPage empty(nullptr, 12, 0);
    TraceCapture trace;
    // Copying a page with no buffer warns once and gives a copy with a null buffer that still
    // reports length 12.
    FixedPage copyOfEmpty(empty);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"QW_Page::QW_Page Copy NULL Buffer"}));
    EXPECT_EQ(copyOfEmpty.GetData(), nullptr);
    EXPECT_EQ(copyOfEmpty.GetBufferLength(), 12u);
}

TEST(QwModePage, ZeroPageHeaderClearsOnlyTheHeader) {
    std::vector<uint8_t> buffer(12, 0xEE);
    FixedPage page(buffer.data(), 12, 0);
    // Only bytes 0 to 7 are cleared; bytes 8 onward keep 0xEE.
    page.ZeroPageHeader();
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));

    std::vector<uint8_t> shortBuffer(7, 0xEE);
    FixedPage shortPage(shortBuffer.data(), 7, 0);
    FixedPage none(nullptr, 0, 0);
    TraceCapture trace;
    // A 7-byte buffer is shorter than the 8 bytes cleared, so the call warns with the length and
    // changes no byte; a null buffer warns instead.
    shortPage.ZeroPageHeader();
    none.ZeroPageHeader();
    EXPECT_EQ(shortBuffer, std::vector<uint8_t>(7, 0xEE));
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"QW_ModePage::ZeroPageHeader length: 7",
                                                       "QW_ModePage::ZeroPageHeader NULL buffer"}));
}

// The page's own lengths stay what the page says; a transfer takes at most
// the buffer.
TEST(QwModePage, TransferLengthIsBoundedByTheBuffer) {
    FixedPage page(20);
    // Byte 9 = 200 makes the allocation length 210, but only the 20 buffer bytes can be
    // transferred.
    page.SetPage8Bit("t", 9, 200, 0xFF, 0);
    EXPECT_EQ(page.GetAllocationLength(), 210);
    EXPECT_EQ(page.GetTransferLength(), 20u);
    // Byte 9 = 6 gives allocation 16, below the buffer, so the transfer length is 16.
    page.SetPage8Bit("t", 9, 6, 0xFF, 0);
    EXPECT_EQ(page.GetTransferLength(), 16u);

    uint8_t raw[4] = {};
    // An allocation length of -1 yields transfer length 0 rather than a huge unsigned count.
    QW_GenericModePage negative(raw, 4, -1, 0, 0x20, 0);
    EXPECT_EQ(negative.GetTransferLength(), 0u);
}

TEST(QwModePage, GenericPageKeepsItsOwnValues) {
    std::vector<uint8_t> buffer(32, 0x77);
    QW_GenericModePage page(buffer.data(), 32, 0x1C, 0x12, 0x2B, 1);
    // zeroFlag 1 clears all 32 caller bytes at construction, yet OwnsBuffer stays 0.
    EXPECT_EQ(buffer, std::vector<uint8_t>(32, 0));
    buffer[8] = 0x05;
    buffer[9] = 0x03;
    EXPECT_EQ(page.GetPageCode(), 0x2B);
    // Code and both lengths come from the constructor arguments, so byte 9 = 3 leaves
    // GetPageLength at 0x12; only GetPageCodeFromBuffer reads the buffer, byte 8.
    EXPECT_EQ(page.GetPageCodeFromBuffer(), 0x05);
    EXPECT_EQ(page.GetPageLength(), 0x12);
    EXPECT_EQ(page.GetAllocationLength(), 0x1C);
    EXPECT_EQ(page.OwnsBuffer(), 0);
}

TEST(QwModePage, DumpLayouts) {
    std::vector<uint8_t> buffer(32, 0);
    QW_GenericModePage generic(buffer.data(), 32, 0x1C, 18, 0x2B, 0);
    // FdCapture on descriptor 1 collects everything written to standard output, std::cout
    // included.
    testsupport::FdCapture out(1);
    generic.Dump();
    FixedPage fixed(16);
    fixed.SetPage8Bit("t", 9, 6, 0xFF, 0);
    fixed.SetPage16Bit("t", 10, 300);
    fixed.SetPage32Bit("t", 12, 0xFFFFFFFE);
    fixed.Dump();
    // Had a dump left std::cout in hex this would print 1a; the expected text ends with 26.
    std::cout << 26 << std::endl;  // the stream is back in decimal
    // The generic dump prints page length 18 in decimal directly after "Page Length"; the fixed
    // dump shows Length 0x10 for byte 9 = 6 in a 16-byte page.
    EXPECT_EQ(out.Text(),
              "\nGeneric Mode Page\n\tPagecode: 0x2b\n\tAllocation Length: 0x1c\n\tPage Length18\n\n"
              "\nFixed Page\n\tPagecode: 0x2a\n\tLength: 0x10\n\tWidth: 300\n\tSigned: -2\n\n"
              "26\n");
}

}  // namespace
