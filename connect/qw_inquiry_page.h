// The standard INQUIRY data of a SCSI device: peripheral qualifier and device
// type, version fields, capability flags and the vendor, product and
// revision texts. No mode parameter header: offsets count from byte 0.
#pragma once

#include <cstdint>
#include <string>

#include "connect/qw_page_layout.h"

class QW_InquiryPage : public QW_Page {
  public:
    // Also the allocation length of the INQUIRY command.
    static constexpr uint32_t kSize = 96;
    QW_InquiryPage();

    void Dump() const override;

    uint8_t GetQualifer() const;  // peripheral qualifier
    uint8_t GetDeviceType() const;
    int GetRMB() const;
    uint8_t GetDeviceModifier() const;
    uint8_t GetIso() const;
    uint8_t GetECMA() const;
    uint8_t GetAnsiVersion() const;
    int GetAENC() const;
    int GetTmIo() const;
    uint8_t GetResponseFormat() const;
    int GetRelAd() const;
    int GetWB32() const;
    int GetWB16() const;
    int GetSync() const;
    int GetLnkDev() const;
    int GetCmdQ() const;
    int GetSftRe() const;
    // The texts with every byte kept (8, 16, 4 and 20 bytes).
    std::string GetVendorId() const;
    std::string GetProductId() const;
    std::string GetProductRevLevel() const;
    std::string GetVendorSpecific() const;
    // Enclosure services: an enclosure services device, or the ESI bit.
    int SupportsESI() const;
};
