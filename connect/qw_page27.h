// The LUN report page (0x27): one LUN's bind parameters and up to 16 per-disk
// (CRU) reports of error, traffic and queue statistics and the disk's
// inquiry identity. Fixed layout; every field is read from the buffer.
#pragma once

#include <cstdint>
#include <string>

#include "connect/qw_page_layout.h"

class QW_Page27 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 2144;  // 32-byte head + 16 reports of 132 bytes
    static constexpr unsigned kReports = 16;
    QW_Page27();
    QW_Page27(const QW_Page27& other) = default;

    void Dump() const override;

    uint8_t GetLunNumber() const;
    void SetLunNumber(uint32_t lun);
    int IsNMinusOneAndGoEnabled() const;
    uint16_t GetRaid3MemorySize() const;
    uint8_t GetNumValidCruReports() const;
    uint8_t GetPcntRebuilt() const;
    uint8_t GetPcntbound() const;
    uint8_t GetBindType() const;
    uint32_t GetElementSize() const;
    uint16_t GetAutoAssignmentPermission() const;
    uint16_t GetDefaultOwner() const;
    uint32_t GetUserCapacity() const;

    // CRU report i of 0 to 15; a higher index traces and gives 0 (an empty
    // text). The count of valid reports is not consulted.
    uint8_t GetCruNumber(uint8_t i) const;
    uint8_t GetEnclosureID(uint8_t i) const;
    uint8_t GetSlotNumberInEnclosure(uint8_t i) const;
    uint8_t GetCruStatus(uint8_t i) const;
    uint32_t GetNumHardReadErrors(uint8_t i) const;
    uint32_t GetNumHardWriteErrors(uint8_t i) const;
    uint32_t GetNumSoftReadErrors(uint8_t i) const;
    uint32_t GetNumSoftWriteErrors(uint8_t i) const;
    uint32_t GetAvgDiskRequestSrvsTime(uint8_t i) const;
    uint32_t GetAvgAddressDiff(uint8_t i) const;
    uint32_t GetNumReads(uint8_t i) const;
    uint32_t GetNumWrites(uint8_t i) const;
    uint32_t GetNumReadRetries(uint8_t i) const;
    uint32_t GetNumWriteRetries(uint8_t i) const;
    uint32_t GetNumCruSectors(uint8_t i) const;
    uint32_t GetNumUserSectors(uint8_t i) const;
    uint32_t GetNumPrivateSectors(uint8_t i) const;
    uint32_t GetMaxRequestsInQue(uint8_t i) const;
    uint32_t GetAvgRequestsInQue(uint8_t i) const;
    uint32_t GetNumReMappedSectors(uint8_t i) const;
    uint32_t GetBlocksRead(uint8_t i) const;
    uint32_t GetBlocksWritten(uint8_t i) const;
    uint32_t GetHighSumBlksSeeked(uint8_t i) const;
    uint32_t GetLowSumBlksSeeked(uint8_t i) const;
    uint32_t GetSumQueLenOnArrival(uint8_t i) const;
    uint32_t GetNumArrivalsNonZeroQue(uint8_t i) const;
    uint32_t GetTicksCruIdle(uint8_t i) const;
    uint32_t GetTicksCruBusy(uint8_t i) const;
    uint8_t GetHotSpareCruNum(uint8_t i) const;
    uint8_t GetCruInqBlkValid(uint8_t i) const;
    std::string GetCruVendorInfo(uint8_t i) const;       // 8 bytes
    std::string GetCruProductInfo(uint8_t i) const;      // 16 bytes
    std::string GetCruProductRevision(uint8_t i) const;  // 4 bytes
};
