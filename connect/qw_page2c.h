// The performance pages, read only: the SP performance page (0x2C) with one
// SP's cache ratios, bus and SP tick counters, request, block and flush
// counters; the unit performance page (0x2D) with one LUN's cache ratios and
// counters and a read and a write histogram of 10 buckets and an overflow.
#pragma once

#include <cstdint>

#include "connect/qw_page_layout.h"

class QW_Page2C : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 122;
    QW_Page2C();

    void Dump() const override;

    uint8_t GetReadHitRatio() const;
    uint8_t GetWriteHitRatio() const;
    uint8_t GetDirtyPages() const;
    uint8_t GetPagesOwned() const;
    uint8_t GetSPID() const;
    int IsSTL() const;  // statistics logging
    // The four bytes hours, minutes, seconds, hundredths as one value.
    uint32_t GetTimeStamp() const;
    uint8_t GetTimeStampHours() const;
    uint8_t GetTimeStampMinutes() const;
    uint8_t GetTimeStampSeconds() const;
    uint8_t GetTimeStampHundredths() const;
    uint32_t GetHostBusyTicks() const;
    uint32_t GetHostBusIdleTicks() const;
    uint32_t GetIntBus1_BusyTicks() const;
    uint32_t GetIntBus1_IdleTicks() const;
    uint32_t GetIntBus2_BusyTicks() const;
    uint32_t GetIntBus2_IdleTicks() const;
    uint32_t GetIntBus3_BusyTicks() const;
    uint32_t GetIntBus3_IdleTicks() const;
    uint32_t GetIntBus4_BusyTicks() const;
    uint32_t GetIntBus4_IdleTicks() const;
    uint32_t GetIntBus5_BusyTicks() const;
    uint32_t GetIntBus5_IdleTicks() const;
    uint32_t GetSPBusyTicks() const;
    uint32_t GetSPIdleTicks() const;
    uint32_t GetReadRequests() const;
    uint32_t GetWriteRequests() const;
    uint32_t GetBlocksRead() const;
    uint32_t GetBlocksWrite() const;
    uint32_t GetSumQueueLengths() const;
    uint32_t GetArrivalsNonzero() const;
    uint32_t GetHighWatermarkFlushOn() const;
    uint32_t GetIdleFlush() const;
    uint32_t GetLowWatermarkFlushOff() const;
    uint32_t GetWriteCacheFlushes() const;
    uint32_t GetWriteCacheBlocksFlushed() const;
};

class QW_Page2D : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 152;
    static constexpr unsigned kBuckets = 10;
    QW_Page2D();
    QW_Page2D(const QW_Page2D& other) = default;

    void Dump() const override;

    uint8_t GetLunNumber() const;
    uint8_t GetReadHitRatio() const;
    uint8_t GetWriteHitRatio() const;
    uint8_t GetDirtyPages() const;
    int IsSTL() const;
    uint32_t GetTimeStamp() const;
    uint8_t GetTimeStampHours() const;
    uint8_t GetTimeStampMinutes() const;
    uint8_t GetTimeStampSeconds() const;
    uint8_t GetTimeStampHundredths() const;
    uint32_t GetHostReadRequests() const;
    uint32_t GetHostWriteRequests() const;
    uint32_t GetHostBlocksRead() const;
    uint32_t GetHostBlocksWrite() const;
    uint32_t GetReadCacheHits() const;
    uint32_t GetReadCacheMisses() const;
    uint32_t GetBlockPrefetch() const;
    uint32_t GetUnusedBlockPrefetch() const;
    uint32_t GetWriteHits() const;
    uint32_t GetForceFlush() const;
    uint32_t GetStripeCross() const;
    // Bucket i of 0 to 9. The offset is formed in 8 bits and the index is
    // not checked: bucket 10 is the overflow counter, and a bucket past the
    // buffer gives 0 with the base's warning.
    uint32_t GetReadHistogram(uint8_t i) const;
    uint32_t GetReadHistogramOverflow() const;
    uint32_t GetWriteHistogram(uint8_t i) const;
    uint32_t GetWriteHistogramOverflow() const;
};
