/*
 * Defines the two read-only performance pages from field tables. Each getter reads a fixed offset
 * and width, and Dump prints the table rows in order between the base's head and tail. The unit
 * page's two histograms are not plain rows. Their getters and report lines go through Bucket,
 * which copies the table row for bucket 0 and moves its offset 4 bytes per bucket, so they share
 * one read path with the scalar fields. Both tables are built in the anonymous namespace and used
 * only by the definitions below.
 */
#include "connect/qw_page2c.h"

#include <iostream>

namespace {

// Bytes 18 to 21 are read twice: TimeStamp reads all four as one 4-byte value, and the four
// unlabeled byte getters read them one at a time. Every row from offset 22 on is a 4-byte counter,
// packed back to back up to byte 121, the last byte of the 122-byte page.
#define QW_PAGE2C_FIELDS(X)                                                \
    X(NUM, GetReadHitRatio, -, 10, 1, "\tReadHitRatio: ")                  \
    X(NUM, GetWriteHitRatio, -, 11, 1, "\tWriteHitRatio: ")                \
    X(NUM, GetDirtyPages, -, 12, 1, "\tDirtyPages: ")                      \
    X(NUM, GetPagesOwned, -, 13, 1, "\tPagesOwned: ")                      \
    X(NUM, GetSPID, -, 14, 1, "\tSPID: ")                                  \
    X(FLAG, IsSTL, -, 17, 0x01, "\tSTL: ")                                 \
    X(NUM, GetTimeStamp, -, 18, 4, "\tTimeStamp: ")                        \
    X(NUM, GetTimeStampHours, -, 18, 1, nullptr)                           \
    X(NUM, GetTimeStampMinutes, -, 19, 1, nullptr)                         \
    X(NUM, GetTimeStampSeconds, -, 20, 1, nullptr)                         \
    X(NUM, GetTimeStampHundredths, -, 21, 1, nullptr)                      \
    X(NUM, GetHostBusyTicks, -, 22, 4, "\tHostBusBusyTicks: ")             \
    X(NUM, GetHostBusIdleTicks, -, 26, 4, "\tHostBusIdleTicks: ")          \
    X(NUM, GetIntBus1_BusyTicks, -, 30, 4, "\tIntBus1_BusyTicks: ")        \
    X(NUM, GetIntBus1_IdleTicks, -, 34, 4, "\tIntBus1_IdleTicks: ")        \
    X(NUM, GetIntBus2_BusyTicks, -, 38, 4, "\tIntBus2_BusyTicks: ")        \
    X(NUM, GetIntBus2_IdleTicks, -, 42, 4, "\tIntBus2_IdleTicks: ")        \
    X(NUM, GetIntBus3_BusyTicks, -, 46, 4, "\tIntBus3_BusyTicks: ")        \
    X(NUM, GetIntBus3_IdleTicks, -, 50, 4, "\tIntBus3_IdleTicks: ")        \
    X(NUM, GetIntBus4_BusyTicks, -, 54, 4, "\tIntBus4_BusyTicks: ")        \
    X(NUM, GetIntBus4_IdleTicks, -, 58, 4, "\tIntBus4_IdleTicks: ")        \
    X(NUM, GetIntBus5_BusyTicks, -, 62, 4, "\tIntBus5_BusyTicks: ")        \
    X(NUM, GetIntBus5_IdleTicks, -, 66, 4, "\tIntBus5_IdleTicks: ")        \
    X(NUM, GetSPBusyTicks, -, 70, 4, "\tSPBusyTicks: ")                    \
    X(NUM, GetSPIdleTicks, -, 74, 4, "\tSPIdleTicks: ")                    \
    X(NUM, GetReadRequests, -, 78, 4, "\tReadRequests: ")                  \
    X(NUM, GetWriteRequests, -, 82, 4, "\tWriteRequests: ")                \
    X(NUM, GetBlocksRead, -, 86, 4, "\tBlocksRead: ")                      \
    X(NUM, GetBlocksWrite, -, 90, 4, "\tBlocksWrite: ")                    \
    X(NUM, GetSumQueueLengths, -, 94, 4, "\tSumQueueLength: ")             \
    X(NUM, GetArrivalsNonzero, -, 98, 4, "\tArrivalsNonzero: ")            \
    X(NUM, GetHighWatermarkFlushOn, -, 102, 4, "\tHighWatermarkFlushOn: ") \
    X(NUM, GetIdleFlush, -, 106, 4, "\tIdleFlush: ")                       \
    X(NUM, GetLowWatermarkFlushOff, -, 110, 4, "\tLowWatermarkFlushOff: ") \
    X(NUM, GetWriteCacheFlushes, -, 114, 4, "\tWriteCacheFlushes: ")       \
    X(NUM, GetWriteCacheBlocksFlushed, -, 118, 4, "\tWriteCacheBlocksFlushed: ")

// In report order: the LUN number (offset 150) leads.
#define QW_PAGE2D_FIELDS(X)                                                  \
    X(NUM, GetLunNumber, -, 150, 1, "\tLunNumber: ")                         \
    X(NUM, GetReadHitRatio, -, 10, 1, "\tReadHitRatio: ")                    \
    X(NUM, GetWriteHitRatio, -, 11, 1, "\tWriteHitRatio: ")                  \
    X(NUM, GetDirtyPages, -, 12, 1, "\tDirtyPages: ")                        \
    X(FLAG, IsSTL, -, 13, 0x01, "\tSTL: ")                                   \
    X(NUM, GetTimeStamp, -, 14, 4, "\tTimeStamp: ")                          \
    X(NUM, GetTimeStampHours, -, 14, 1, nullptr)                             \
    X(NUM, GetTimeStampMinutes, -, 15, 1, nullptr)                           \
    X(NUM, GetTimeStampSeconds, -, 16, 1, nullptr)                           \
    X(NUM, GetTimeStampHundredths, -, 17, 1, nullptr)                        \
    X(NUM, GetHostReadRequests, -, 18, 4, "\tHostReadRequests: ")            \
    X(NUM, GetHostWriteRequests, -, 22, 4, "\tHostWriteRequests: ")          \
    X(NUM, GetHostBlocksRead, -, 26, 4, "\tHostBlocksRead: ")                \
    X(NUM, GetHostBlocksWrite, -, 30, 4, "\tHostBlocksWrite: ")              \
    X(NUM, GetReadCacheHits, -, 34, 4, "\tReadCacheHits: ")                  \
    X(NUM, GetReadCacheMisses, -, 38, 4, "\tReadCacheMisses: ")              \
    X(NUM, GetBlockPrefetch, -, 42, 4, "\tBlocksPrefetch: ")                 \
    X(NUM, GetUnusedBlockPrefetch, -, 46, 4, "\tUnusedBlocksPrefetch: ")     \
    X(NUM, GetWriteHits, -, 50, 4, "\tWriteHits: ")                          \
    X(NUM, GetForceFlush, -, 54, 4, "\tForceFlush: ")                        \
    X(NUM, GetStripeCross, -, 58, 4, "\tStripeCross: ")                      \
    X(NUMI, GetReadHistogram, -, 62, 4, "\tReadHistogram (index = ")         \
    X(NUM, GetReadHistogramOverflow, -, 102, 4, "\tReadHistogramOverflow: ") \
    X(NUMI, GetWriteHistogram, -, 106, 4, "\tWriteHistogram (index = ")      \
    X(NUM, GetWriteHistogramOverflow, -, 146, 4, "\tWriteHistogramOverflow: ")

// Each table namespace holds kFields in row order plus an index constant per getter, such as
// f2d::kGetReadHistogram, which the code below uses to pick a row.
#define QW_CLASS QW_Page2C
QW_FIELD_TABLE(f2c, QW_PAGE2C_FIELDS)
#undef QW_CLASS

#define QW_CLASS QW_Page2D
QW_FIELD_TABLE(f2d, QW_PAGE2D_FIELDS)
#undef QW_CLASS

// Bucket i of a histogram whose bucket 0 is the given field. The offset is
// formed in 8 bits and every access is bound-checked by the base.
uint32_t Bucket(const QW_Page& page, const QW_PageField& first, uint8_t i) {
    // Bucket i lies at first.offset + 4 * i, kept in 8 bits. For the read histogram at 62, bucket
    // 3 is at 74 and i = 10 reaches 102, the overflow counter. For the write histogram at 106, i =
    // 12 gives 154, past the 152-byte page.
    QW_PageField bucket = first;
    bucket.offset = static_cast<uint8_t>(first.offset + 4 * i);
    return bucket.Read(page);
}

void ReportHistogram(const QW_Page& page, const QW_PageField& first) {
    // Prints buckets 0 to 9 only; the overflow counter that follows each histogram is left to the
    // caller.
    for (unsigned i = 0; i < QW_Page2D::kBuckets; ++i)
        QW_ReportIndexedLine(first.label, i,
                             static_cast<int32_t>(Bucket(page, first, static_cast<uint8_t>(i))));
}

}  // namespace

// ---- QW_Page2C ----

#define QW_CLASS QW_Page2C
// Expands each row into its member definition, reading through the table named by QW_FIELDS.
#define QW_FIELDS f2c
QW_PAGE2C_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page2C::QW_Page2C() : QW_VendorModePage(kSize, 0x2C, "QW_Page2C") {}

void QW_Page2C::Dump() const {
    _dumpHead("Page2C -- SP Performance Report Page");
    QW_ReportFields(*this, f2c::kFields);
    _dumpTail();
}

// ---- QW_Page2D ----

#define QW_CLASS QW_Page2D
#define QW_FIELDS f2d
QW_PAGE2D_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page2D::QW_Page2D() : QW_VendorModePage(kSize, 0x2D, "QW_Page2D") {}

// The row is looked up by index constant, so the offset lives only in the table; the unchecked i
// goes straight to Bucket.
uint32_t QW_Page2D::GetReadHistogram(uint8_t i) const {
    return Bucket(*this, f2d::kFields[f2d::kGetReadHistogram], i);
}

uint32_t QW_Page2D::GetWriteHistogram(uint8_t i) const {
    return Bucket(*this, f2d::kFields[f2d::kGetWriteHistogram], i);
}

void QW_Page2D::Dump() const {
    using namespace f2d;
    _dumpHead("Page2D -- Unit Performance Report Page");
    // The rows before the read histogram, with LunNumber first as the table orders it, take the
    // generic report. The indexed rows are printed by ReportHistogram, each followed by its
    // overflow row. A row added to the table after the write histogram overflow would not be
    // printed by this Dump.
    QW_ReportFields(*this, kFields, kFields + kGetReadHistogram);
    ReportHistogram(*this, kFields[kGetReadHistogram]);
    kFields[kGetReadHistogramOverflow].Report(*this);
    ReportHistogram(*this, kFields[kGetWriteHistogram]);
    kFields[kGetWriteHistogramOverflow].Report(*this);
    _dumpTail();
}
