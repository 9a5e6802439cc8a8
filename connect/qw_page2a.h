// The system configuration page (0x2A) of the Pellin SPs: cache enables and
// sizes, watermarks, date and time, the battery test time, PROM revision,
// system serial number, the bind and rebuild state of 32 LUNs, per-SP read
// cache and memory sizes and the PCMCIA card status.
#pragma once

#include <cstdint>
#include <string>

#include "connect/qw_page_layout.h"

class QW_Page2A : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 142;
    static constexpr unsigned kLunCount = 32;
    QW_Page2A();

    void Dump() const override;

    int IsARE() const;  // SP A read cache enable
    void SetARE(int flag);
    int IsBRE() const;  // SP B read cache enable
    void SetBRE(int flag);
    int IsFLT() const;
    int IsSTL() const;  // statistics logging
    void SetSTL(int flag);
    int IsWEN() const;  // write cache enable
    void SetWEN(int flag);
    uint8_t GetWriteCacheType() const;
    void SetWriteCacheType(uint32_t value);
    uint16_t GetSPMemorySize() const;
    uint16_t GetWriteCacheSize() const;
    void SetWriteCacheSize(uint32_t value);
    uint8_t GetCachePageSize() const;
    void SetCachePageSize(uint32_t value);
    uint8_t GetWriteCacheState() const;
    uint8_t GetLowWatermark() const;
    void SetLowWatermark(uint32_t value);
    uint8_t GetHighWatermark() const;
    void SetHighWatermark(uint32_t value);
    uint16_t GetSPAWriteCachePages() const;
    uint16_t GetSPBWriteCachePages() const;
    uint16_t GetUnusedCachePages() const;
    uint8_t GetAutoTrespassState() const;
    uint16_t GetCurrentSystemDate_Year() const;
    void SetCurrentSystemDate_Year(uint32_t value);
    uint8_t GetCurrentSystemDate_Month() const;
    void SetCurrentSystemDate_Month(uint32_t value);
    uint8_t GetCurrentSystemDate_Day() const;
    void SetCurrentSystemDate_Day(uint32_t value);
    uint8_t GetDayOfWeek() const;
    uint8_t GetCurrentSystemTime_Hour() const;
    void SetCurrentSystemTime_Hour(uint32_t value);
    uint8_t GetCurrentSystemTime_Minute() const;
    void SetCurrentSystemTime_Minute(uint32_t value);
    uint8_t GetCurrentSystemTime_Second() const;
    void SetCurrentSystemTime_Second(uint32_t value);
    uint8_t GetBBUTestDay() const;
    void SetBBUTestDay(uint32_t value);
    uint8_t GetBBUTestTime_Hour() const;
    void SetBBUTestTime_Hour(uint32_t value);
    uint8_t GetBBUTestTime_Minute() const;
    void SetBBUTestTime_Minute(uint32_t value);
    uint8_t GetMinimumSystemMemorySize() const;
    uint8_t GetPROMMajorRevision() const;
    uint8_t GetPROMMinorRevision() const;
    uint8_t GetPROMPassNumber() const;
    // The 12 bytes as they are.
    std::string GetSystemSerialNumber() const;

    // LUN n of 0 to 31; a higher number traces and gives 0.
    uint8_t GetLUNBindState(uint8_t lun) const;
    uint8_t GetLUNRebuildState(uint8_t lun) const;

    uint8_t GetSPAReadCacheState() const;
    uint8_t GetSPBReadCacheState() const;
    uint16_t GetSPAReadCacheSize() const;
    void SetSPAReadCacheSize(uint32_t value);
    uint16_t GetSPBReadCacheSize() const;
    void SetSPBReadCacheSize(uint32_t value);
    uint16_t GetSPAPhysicalMemorySize() const;
    uint16_t GetSPBPhysicalMemorySize() const;
    uint16_t GetSPASystemMemorySize() const;
    void SetSPASystemMemorySize(uint32_t value);
    uint16_t GetSPBSystemMemorySize() const;
    void SetSPBSystemMemorySize(uint32_t value);
    uint16_t GetSPARaid3Size() const;  // SP A RAID-3 memory
    void SetSPARaid3Size(uint32_t value);
    uint16_t GetSPBRaid3Size() const;
    void SetSPBRaid3Size(uint32_t value);
    uint8_t GetPCMCIAMemorySize() const;
    uint8_t GetPCMCIAStatus() const;
    uint8_t GetPCMCIACardHardwareStatus() const;
};
