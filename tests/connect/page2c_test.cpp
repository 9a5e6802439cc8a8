/*
 * Tests two performance report pages against hand-built images: QW_Page2C, an SP-wide page of 122
 * bytes, and QW_Page2D, a per-LUN page of 152 bytes. In both, four bytes of hours, minutes,
 * seconds and hundredths form a time stamp. It reads as one high-byte-first 32-bit value and also
 * field by field, and runs of 32-bit counters with distinct values follow it. The Page2D tests
 * also cover the two 11-bucket histograms, where bucket 10 is the overflow, bucket indexes whose
 * offset wraps or runs past the buffer, and a copy whose dump ignores later writes to the
 * original.
 */
#include <gtest/gtest.h>

#include "connect/qw_page2c.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::LoadPage;
using testsupport::TraceCapture;

// SP performance: ratios 90/80, 7 dirty pages, 200 owned, SP B, statistics
// logging on, time stamp 12:30:05.99; the 25 counters from offset 22 hold
// 1001, 1002, ... and the last one 0x80000001.
std::vector<uint8_t> Page2CImage() {
    ByteWriter w(true);
    // A page length of 112 gives an allocation of 112 + 10 = 122, which the dump shows as Length
    // 0x7a.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x2C).U8(112);
    // Offsets 10-17 hold the read and write hit ratios, dirty pages, pages owned, SP id 1, two
    // unused bytes and the STL flag.
    w.U8(90).U8(80).U8(7).U8(200).U8(1).U8(0xEE).U8(0xEE).U8(0x01);
    // Offsets 18-21 hold the time stamp 12:30:05.99, which as one value is 0x0C1E0563 = 203294051.
    w.U8(12).U8(30).U8(5).U8(99);
    // Counter k sits at 18 + 4k and holds 1000 + k, so the 24 counters fill offsets 22-117.
    for (uint32_t k = 1; k <= 24; ++k) w.U32(1000 + k);
    // The last counter, at 118-121, has the top bit set, so the dump shows that it is printed
    // signed, as -2147483647.
    w.U32(0x80000001);
    return w.Bytes();
}

TEST(QwPage2C, FieldsAndTimeStamp) {
    QW_Page2C page;
    ASSERT_EQ(page.GetBufferLength(), 122u);
    LoadPage(page, Page2CImage());
    ExpectFields({
        {"read hit", page.GetReadHitRatio(), 90},
        {"write hit", page.GetWriteHitRatio(), 80},
        {"dirty", page.GetDirtyPages(), 7},
        {"owned", page.GetPagesOwned(), 200},
        {"SP", page.GetSPID(), 1},
        {"STL", page.IsSTL(), 1},
        {"stamp", page.GetTimeStamp(), 0x0C1E0563},
        {"hours", page.GetTimeStampHours(), 12},
        {"minutes", page.GetTimeStampMinutes(), 30},
        {"seconds", page.GetTimeStampSeconds(), 5},
        {"hundredths", page.GetTimeStampHundredths(), 99},
        {"host busy", page.GetHostBusyTicks(), 1001},
        {"host idle", page.GetHostBusIdleTicks(), 1002},
        {"bus 1 busy", page.GetIntBus1_BusyTicks(), 1003},
        {"bus 1 idle", page.GetIntBus1_IdleTicks(), 1004},
        {"bus 2 busy", page.GetIntBus2_BusyTicks(), 1005},
        {"bus 2 idle", page.GetIntBus2_IdleTicks(), 1006},
        {"bus 3 busy", page.GetIntBus3_BusyTicks(), 1007},
        {"bus 3 idle", page.GetIntBus3_IdleTicks(), 1008},
        {"bus 4 busy", page.GetIntBus4_BusyTicks(), 1009},
        {"bus 4 idle", page.GetIntBus4_IdleTicks(), 1010},
        {"bus 5 busy", page.GetIntBus5_BusyTicks(), 1011},
        {"bus 5 idle", page.GetIntBus5_IdleTicks(), 1012},
        {"SP busy", page.GetSPBusyTicks(), 1013},
        {"SP idle", page.GetSPIdleTicks(), 1014},
        {"reads", page.GetReadRequests(), 1015},
        {"writes", page.GetWriteRequests(), 1016},
        {"blocks read", page.GetBlocksRead(), 1017},
        {"blocks written", page.GetBlocksWrite(), 1018},
        {"queue lengths", page.GetSumQueueLengths(), 1019},
        {"arrivals", page.GetArrivalsNonzero(), 1020},
        {"high flush", page.GetHighWatermarkFlushOn(), 1021},
        {"idle flush", page.GetIdleFlush(), 1022},
        {"low flush", page.GetLowWatermarkFlushOff(), 1023},
        {"flushes", page.GetWriteCacheFlushes(), 1024},
        {"blocks flushed (last bytes)", page.GetWriteCacheBlocksFlushed(), 0x80000001},
    });
}

TEST(QwPage2C, DumpPrintsTheTimeStampOnceAsOneValue) {
    QW_Page2C page;
    LoadPage(page, Page2CImage());
    // The time stamp appears as one decimal value, not as separate hours, minutes, seconds and
    // hundredths.
    EXPECT_EQ(DumpOf(page),
              "\nPage2C -- SP Performance Report Page\n\tPagecode: 0x2c\n\tLength: 0x7a\n"
              "\tReadHitRatio: 90\n\tWriteHitRatio: 80\n\tDirtyPages: 7\n\tPagesOwned: 200\n"
              "\tSPID: 1\n\tSTL: 1\n\tTimeStamp: 203294051\n"
              "\tHostBusBusyTicks: 1001\n\tHostBusIdleTicks: 1002\n"
              "\tIntBus1_BusyTicks: 1003\n\tIntBus1_IdleTicks: 1004\n"
              "\tIntBus2_BusyTicks: 1005\n\tIntBus2_IdleTicks: 1006\n"
              "\tIntBus3_BusyTicks: 1007\n\tIntBus3_IdleTicks: 1008\n"
              "\tIntBus4_BusyTicks: 1009\n\tIntBus4_IdleTicks: 1010\n"
              "\tIntBus5_BusyTicks: 1011\n\tIntBus5_IdleTicks: 1012\n"
              "\tSPBusyTicks: 1013\n\tSPIdleTicks: 1014\n\tReadRequests: 1015\n"
              "\tWriteRequests: 1016\n\tBlocksRead: 1017\n\tBlocksWrite: 1018\n"
              "\tSumQueueLength: 1019\n\tArrivalsNonzero: 1020\n\tHighWatermarkFlushOn: 1021\n"
              "\tIdleFlush: 1022\n\tLowWatermarkFlushOff: 1023\n\tWriteCacheFlushes: 1024\n"
              "\tWriteCacheBlocksFlushed: -2147483647\n\n");
}

// Unit performance of LUN 9: counters from 18 hold 2001, 2002, ...; read
// buckets 100 + i, read overflow 110, write buckets 200 + i, write overflow 210.
std::vector<uint8_t> Page2DImage() {
    ByteWriter w(true);
    // A page length of 142 gives the 152-byte allocation, shown as Length 0x98.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x2D).U8(142);
    // Offsets 10-17 hold the read and write hit ratios, dirty pages, the STL flag and the time
    // stamp bytes 1, 2, 3, 4, which read together as 0x01020304 = 16909060.
    w.U8(70).U8(60).U8(3).U8(0x01).U8(1).U8(2).U8(3).U8(4);
    // Eleven counters at offsets 18-61, holding 2001 to 2011.
    for (uint32_t k = 1; k <= 11; ++k) w.U32(2000 + k);
    // Read bucket i sits at 62 + 4i, so buckets 0-10 fill 62-105, and bucket 10 is the overflow.
    for (uint32_t i = 0; i <= 10; ++i) w.U32(100 + i);
    // The write buckets fill 106-149, with overflow bucket 10 at 146.
    for (uint32_t i = 0; i <= 10; ++i) w.U32(200 + i);
    // The LUN number comes after the histograms, at 150, and 151 is unused.
    w.U8(9).U8(0xEE);
    return w.Bytes();
}

TEST(QwPage2D, FieldsAndHistograms) {
    QW_Page2D page;
    ASSERT_EQ(page.GetBufferLength(), 152u);
    LoadPage(page, Page2DImage());
    // Read bucket 64 gives 62 + 4 * 64 = 318, which wraps past 256 back to 62, so it reads bucket
    // 0's value. Index 10 and the overflow getter read the same four bytes.
    ExpectFields({
        {"LUN", page.GetLunNumber(), 9},
        {"read hit", page.GetReadHitRatio(), 70},
        {"write hit", page.GetWriteHitRatio(), 60},
        {"dirty", page.GetDirtyPages(), 3},
        {"STL", page.IsSTL(), 1},
        {"stamp", page.GetTimeStamp(), 0x01020304},
        {"hours", page.GetTimeStampHours(), 1},
        {"hundredths", page.GetTimeStampHundredths(), 4},
        {"host reads", page.GetHostReadRequests(), 2001},
        {"host writes", page.GetHostWriteRequests(), 2002},
        {"blocks read", page.GetHostBlocksRead(), 2003},
        {"blocks written", page.GetHostBlocksWrite(), 2004},
        {"hits", page.GetReadCacheHits(), 2005},
        {"misses", page.GetReadCacheMisses(), 2006},
        {"prefetch", page.GetBlockPrefetch(), 2007},
        {"unused prefetch", page.GetUnusedBlockPrefetch(), 2008},
        {"write hits", page.GetWriteHits(), 2009},
        {"force flush", page.GetForceFlush(), 2010},
        {"stripe cross", page.GetStripeCross(), 2011},
        {"read 0", page.GetReadHistogram(0), 100},
        {"read 9 (offset 98)", page.GetReadHistogram(9), 109},
        {"read 10 is the overflow", page.GetReadHistogram(10), 110},
        {"read overflow", page.GetReadHistogramOverflow(), 110},
        {"read 64 wraps to offset 62", page.GetReadHistogram(64), 100},
        {"write 0", page.GetWriteHistogram(0), 200},
        {"write 9", page.GetWriteHistogram(9), 209},
        {"write overflow", page.GetWriteHistogramOverflow(), 210},
    });
}

TEST(QwPage2D, BucketPastTheBufferGivesZeroWithTheWarning) {
    QW_Page2D page;
    LoadPage(page, Page2DImage());
    TraceCapture trace;
    // Write bucket 12 would take bytes 106 + 48 = 154 to 158, past the 152-byte buffer, so the
    // getter returns 0 and traces that start and end.
    EXPECT_EQ(page.GetWriteHistogram(12), 0u);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{
                                 "QW_Page2D::GetWriteHistogram() Exceeded length of page 154 158"});
}

TEST(QwPage2D, CopyAndDump) {
    QW_Page2D original;
    LoadPage(original, Page2DImage());
    QW_Page2D page(original);
    // The LUN byte of the original is written after the copy is made; the copy's dump must still
    // show LUN 9.
    original.GetData()[150] = 1;
    std::string buckets;
    // The dump lists buckets 0-9 by index and then prints each overflow under its own label.
    for (int i = 0; i < 10; ++i)
        buckets += "\tReadHistogram (index = " + std::to_string(i) +
                   "): " + std::to_string(100 + i) + "\n";
    buckets += "\tReadHistogramOverflow: 110\n";
    for (int i = 0; i < 10; ++i)
        buckets += "\tWriteHistogram (index = " + std::to_string(i) +
                   "): " + std::to_string(200 + i) + "\n";
    buckets += "\tWriteHistogramOverflow: 210\n";
    EXPECT_EQ(DumpOf(page),
              "\nPage2D -- Unit Performance Report Page\n\tPagecode: 0x2d\n\tLength: 0x98\n"
              "\tLunNumber: 9\n\tReadHitRatio: 70\n\tWriteHitRatio: 60\n\tDirtyPages: 3\n\tSTL: 1\n"
              "\tTimeStamp: 16909060\n\tHostReadRequests: 2001\n\tHostWriteRequests: 2002\n"
              "\tHostBlocksRead: 2003\n\tHostBlocksWrite: 2004\n\tReadCacheHits: 2005\n"
              "\tReadCacheMisses: 2006\n\tBlocksPrefetch: 2007\n\tUnusedBlocksPrefetch: 2008\n"
              "\tWriteHits: 2009\n\tForceFlush: 2010\n\tStripeCross: 2011\n" +
                  buckets + "\n");
}

}  // namespace
