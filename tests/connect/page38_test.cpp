/*
 * Tests QW_Page38 against a hand-built page 0x38 image. The image has a head with counts and
 * descriptor sizes at offsets 16-19, feature descriptors from offset 20 and memory-system
 * descriptors after them. Indexed getters and setters check the index against the counts in the
 * buffer. The searching getters return the first descriptor whose feature or memory-system ID
 * matches, and the SP where one is given; when none matches they return 0 and trace the ID they
 * looked for.
 */
#include <gtest/gtest.h>

#include "connect/qw_page38.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::LoadPage;
using testsupport::TraceCapture;

// Three features of 8 bytes (write cache 0x200 with DFT, read cache of SP 0
// 100 with RBF, read cache of SP 1 200), then four memory systems of 8 bytes
// from offset 44 (CPU, front-end, back-end and physical memory of SP 1).
std::vector<uint8_t> Page38Image() {
    // Eight leading bytes, page code 0x38 at offset 8 and a page length of 65 at 9-10, which is
    // the 76-byte image minus its first 11 bytes.
    ByteWriter w(true);
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x38).U16(65);
    // Offsets 11-19 hold revision 2, SP ID 1, three zero bytes, then 3 features of 8 bytes and 4
    // memory systems of 8 bytes.
    w.U8(2).U8(1).U8(0).U8(0).U8(0).U8(3).U8(8).U8(4).U8(8);
    // Each feature holds an ID, flags (0x02 read back as DFT, 0x01 as RBF), an SP, three zero
    // bytes and a 16-bit allocation; the three features fill offsets 20-43.
    w.U8(1).U8(0x02).U8(0).U8(0).U8(0).U8(0).U16(0x200);
    w.U8(2).U8(0x01).U8(0).U8(0).U8(0).U8(0).U16(100);
    w.U8(2).U8(0x00).U8(1).U8(0).U8(0).U8(0).U16(200);
    // Each memory system holds an ID, an SP, a 3-byte size and 3-byte free space, so descriptor
    // 0's size sits at offsets 46-48.
    w.U8(1).U8(1).N(0x010203, 3).N(0x000400, 3);
    w.U8(2).U8(1).N(5000, 3).N(100, 3);
    w.U8(3).U8(1).N(6000, 3).N(200, 3);
    w.U8(5).U8(1).N(0xFFFFFF, 3).N(0, 3);
    return w.Bytes();
}

TEST(QwPage38, HeadAndDescriptors) {
    QW_Page38 page;
    ASSERT_EQ(page.GetBufferLength(), 65535u);
    LoadPage(page, Page38Image());
    // The allocation length is the whole image, 44 + 4 * 8 = 76.
    EXPECT_EQ(page.GetAllocationLength(), 76);
    EXPECT_EQ(page.GetRevisionNumber(), 2);
    EXPECT_EQ(page.GetSPID(), 1);
    EXPECT_EQ(page.GetNumberFeatureDescriptors(), 3);
    EXPECT_EQ(page.GetFeatureDescriptorSize(), 8);
    EXPECT_EQ(page.GetNumberMemorySystemDescriptors(), 4);
    EXPECT_EQ(page.GetMemorySystemDescriptorSize(), 8);
    EXPECT_EQ(page.GetFeatureID(0), 1);
    EXPECT_EQ(page.IsDFT(0), 1);
    EXPECT_EQ(page.IsRBF(0), 0);
    EXPECT_EQ(page.IsRBF(1), 1);
    EXPECT_EQ(page.GetFeature_SPID(2), 1);
    EXPECT_EQ(page.GetMemoryAllocatedToFeature(2), 200);
    EXPECT_EQ(page.GetMemorySystemID(0), 1);
    EXPECT_EQ(page.GetMemorySystem_SPID(0), 1);
    EXPECT_EQ(page.GetMemorySystemSize(0), 0x010203u);  // bytes 46-48
    EXPECT_EQ(page.GetMemorySystemFreeSpace(0), 0x400u);
    EXPECT_EQ(page.GetMemorySystemSize(3), 0xFFFFFFu);
}

TEST(QwPage38, SearchingGettersAnswerFromTheFirstMatch) {
    QW_Page38 page;
    LoadPage(page, Page38Image());
    // Feature ID 1 answers the write cache and ID 2 the read cache per SP. Memory-system IDs 1, 2,
    // 3 and 5 answer the CPU, front-end, back-end and physical getters.
    EXPECT_EQ(page.GetWriteCacheMemAllocation(), 0x200);
    EXPECT_EQ(page.GetReadCacheMemAllocation(0), 100);
    EXPECT_EQ(page.GetReadCacheMemAllocation(1), 200);
    EXPECT_EQ(page.GetCPURamSize(1), 0x010203u);
    EXPECT_EQ(page.GetCPURamFreeSpace(1), 0x400u);
    EXPECT_EQ(page.GetFrontEndRamSize(1), 5000u);
    EXPECT_EQ(page.GetFrontEndRamFreeSpace(1), 100u);
    EXPECT_EQ(page.GetBackEndRamSize(1), 6000u);
    EXPECT_EQ(page.GetBackEndRamFreeSpace(1), 200u);
    EXPECT_EQ(page.GetPhysicalSize(1), 0xFFFFFFu);

    page.GetData()[36] = 1;  // the third feature becomes a second write cache
    // The first matching descriptor still answers, so the second write cache at offset 36 is never
    // read.
    EXPECT_EQ(page.GetWriteCacheMemAllocation(), 0x200);

    TraceCapture trace;
    // There is no read cache for SP 2, no feature 3 or 4, and no CPU or physical memory for SP 0,
    // so each call returns 0 and names the ID it searched for.
    EXPECT_EQ(page.GetReadCacheMemAllocation(2), 0);
    EXPECT_EQ(page.GetRaid3MemAllocation(), 0);
    EXPECT_EQ(page.GetExtraBuffersMemAllocation(0), 0);
    EXPECT_EQ(page.GetCPURamSize(0), 0u);
    EXPECT_EQ(page.GetPhysicalSize(0), 0u);
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{
                  "QW_Page38::GetReadCacheMemAllocation() -- cannot find Feature ID#  2",
                  "QW_Page38::GetRaid3MemAllocation() -- cannot find Feature ID#  3",
                  "QW_Page38::GetExtraBuffersMemAllocation() -- cannot find Feature ID#  4",
                  "QW_Page38::GetCPURamSize() -- cannot find Memory System ID#  1",
                  "QW_Page38::GetPhysicalSize() -- cannot find Memory System ID#  5",
              }));
}

TEST(QwPage38, IndexesAreCheckedAgainstTheCounts) {
    QW_Page38 page;
    LoadPage(page, Page38Image());
    // Lowers the feature count to 2, so index 2 is out of range although its bytes are still in
    // the buffer.
    page.GetData()[16] = 2;
    // Takes 80 bytes, the 76-byte image plus 4 beyond it, to show that the rejected setters write
    // nothing anywhere.
    std::vector<uint8_t> before(page.GetData(), page.GetData() + 80);
    TraceCapture trace;
    page.SetFeatureID(1, 2);
    page.SetFeature_SPID(1, 2);
    page.SetMemoryAllocatedToFeature(1, 2);
    EXPECT_EQ(page.GetFeatureID(2), 0);
    EXPECT_EQ(page.IsDFT(5), 0);
    EXPECT_EQ(page.GetMemorySystemSize(4), 0u);
    EXPECT_EQ(std::vector<uint8_t>(page.GetData(), page.GetData() + 80), before);
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{
                  "QW_Page38::SetFeatureID() -- index var out of range  2",
                  "QW_Page38::SetFeature_SPID() -- index var out of range  2",
                  "QW_Page38::SetMemoryAllocatedToFeature() -- index var out of range  2",
                  "QW_Page38::GetFeatureID() -- index var out of range  2",
                  "QW_Page38::IsDFT() -- index var out of range  5",
                  "QW_Page38::GetMemorySystemSize() -- index var out of range  4",
              }));

    // Restores the count to 3. The setters take the value first and the index second, so feature
    // 2's ID and SP land at 20 + 2 * 8 and 22 + 2 * 8.
    page.SetNumberFeatureDescriptors(3);
    page.SetFeatureID(4, 2);
    page.SetFeature_SPID(0, 2);
    page.SetMemoryAllocatedToFeature(0x10203, 2);
    EXPECT_EQ(page.GetData()[20 + 2 * 8], 4);
    EXPECT_EQ(page.GetData()[22 + 2 * 8], 0);
    // 0x10203 does not fit the 16-bit allocation field, and only 0x0203 is read back.
    EXPECT_EQ(page.GetMemoryAllocatedToFeature(2), 0x0203);
}

TEST(QwPage38, CountsAndSizesFromTheDeviceStayInsideTheBuffer) {
    QW_Page38 page;
    LoadPage(page, Page38Image());
    // Counts and sizes of 255 at offsets 16-19 put most descriptors past the 65535-byte buffer;
    // memory system 254 would start at 20 + 255 * 255 + 254 * 255 = 129815.
    page.GetData()[16] = 255, page.GetData()[17] = 255;
    page.GetData()[18] = 255, page.GetData()[19] = 255;
    TraceCapture trace;
    EXPECT_EQ(page.GetMemorySystemSize(254), 0u);  // far beyond the buffer
    // The physical-memory search must also end at the buffer instead of following the claimed
    // counts.
    EXPECT_EQ(page.GetPhysicalSize(7), 0u);
    EXPECT_FALSE(trace.Lines().empty());
}

TEST(QwPage38, Dump) {
    QW_Page38 page;
    LoadPage(page, Page38Image());
    // The report prints the head, then every feature and memory system in decimal: 0x200 as 512,
    // 0x010203 as 66051 and 0xFFFFFF as 16777215. Length 0x4c is the 76-byte image.
    EXPECT_EQ(
        DumpOf(page),
        "\nPage 38 -- Advanced Memory Configuration Mode Page\n\tPagecode: 0x38\n\tLength: 0x4c\n"
        "\tRevisionNumber: 2\n\tSP ID: 1\n\tNumberFeatureDescriptors: 3\n"
        "\tFeatureDescriptorSize: 8\n\tNumberMemorySystemDescriptors: 4\n"
        "\tMemorySystemDescriptorSize: 8\n"
        "\tFeatureID(0): 1\n\tDFT(0): 1\n\tRBF(0): 0\n\tFeature_SPID(0): 0\n"
        "\tMemoryAllocatedToFeature(0): 512\n"
        "\tFeatureID(1): 2\n\tDFT(1): 0\n\tRBF(1): 1\n\tFeature_SPID(1): 0\n"
        "\tMemoryAllocatedToFeature(1): 100\n"
        "\tFeatureID(2): 2\n\tDFT(2): 0\n\tRBF(2): 0\n\tFeature_SPID(2): 1\n"
        "\tMemoryAllocatedToFeature(2): 200\n"
        "\tMemorySystemID(0): 1\n\tMemorySystem_SPID(0): 1\n\tMemorySystemSize(0): 66051\n"
        "\tMemorySystemFreeSpace(0): 1024\n"
        "\tMemorySystemID(1): 2\n\tMemorySystem_SPID(1): 1\n\tMemorySystemSize(1): 5000\n"
        "\tMemorySystemFreeSpace(1): 100\n"
        "\tMemorySystemID(2): 3\n\tMemorySystem_SPID(2): 1\n\tMemorySystemSize(2): 6000\n"
        "\tMemorySystemFreeSpace(2): 200\n"
        "\tMemorySystemID(3): 5\n\tMemorySystem_SPID(3): 1\n\tMemorySystemSize(3): 16777215\n"
        "\tMemorySystemFreeSpace(3): 0\n\n");
}

}  // namespace
