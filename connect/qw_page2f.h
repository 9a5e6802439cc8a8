// The disk pages: the disk CRU information page (0x2F) describes one disk,
// chosen by selecting the page with the disk's CRU number in byte 11 and then
// sensing it (with the format bit set the select asks the SP to format the
// disk); the CRU configuration page (0x29) of the older SPs lists up to 52
// CRUs with their type, state, position, hot spare and inquiry identity.
#pragma once

#include <cstdint>
#include <string>

#include "connect/qw_page_layout.h"

class QW_Page2F : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 88;
    QW_Page2F();
    QW_Page2F(const QW_Page2F& other) = default;

    void Dump() const override;
    // Clears byte 10 and the body from byte 12 on, keeping the disk CRU
    // number in byte 11 that selects the disk.
    void ZeroPage();

    int DoesDiskNeedFormat() const;
    void SetFormatBit(int flag);
    uint8_t GetDiskCRUNumber() const;
    void SetDiskCRUNumber(uint32_t n);
    uint8_t GetLogicalUnitNumber() const;
    uint8_t GetCRULUNType() const;
    uint8_t GetCRUState() const;
    uint8_t GetSerialNumberLength() const;
    // The first n bytes of the 24-byte serial number field (n = byte 15);
    // a length beyond the field traces and gives an empty text.
    std::string GetSerialNumber() const;
    uint32_t GetCRUCapacity() const;
    uint32_t GetControllerPrivateSpace() const;
    uint32_t GetBindSignature() const;
    uint8_t GetBindTimeSCSIBus() const;  // enclosure of the disk when its LUN was bound
    uint8_t GetBindTimeSCSIId() const;   // slot
    int IsInquiryValid() const;
    // The inquiry texts (8, 16 and 4 bytes), empty while the inquiry data
    // are not valid.
    std::string GetVendorID() const;
    std::string GetProduct() const;
    std::string GetProductRevision() const;
};

class QW_Page29 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 1572;  // 12-byte head + 52 descriptors of 30 bytes
    static constexpr unsigned kDescriptors = 52;
    QW_Page29();

    void Dump() const override;

    uint8_t GetMaximumCRUNumber() const;
    // CRU descriptor i of 0 to 51; a higher index traces and gives 0 (an
    // empty text).
    uint8_t GetCRUNumber(uint8_t i) const;
    uint8_t GetCRUType(uint8_t i) const;
    uint8_t GetCRUState(uint8_t i) const;
    uint8_t GetPosition0(uint8_t i) const;
    uint8_t GetPosition1(uint8_t i) const;
    uint8_t GetHotSpareCRUNumber(uint8_t i) const;
    std::string GetVendorID(uint8_t i) const;   // 8 bytes
    std::string GetProductID(uint8_t i) const;  // 16 bytes
};
