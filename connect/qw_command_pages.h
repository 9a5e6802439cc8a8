// The command pages through which an SP is made to act: bind a LUN (0x20),
// unbind it (0x21), trespass LUNs to the other SP (0x22), set the background
// verify and read the verify reports (0x23), switch a CRU's power (0x24).
// All but page 0x24 are sensed first (which fills the SP's page length),
// then their header is zeroed, their fields written and the page selected.
#pragma once

#include <cstdint>

#include "connect/qw_page_layout.h"

class QW_Page20 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 64;
    static constexpr unsigned kCruSlots = 16;
    QW_Page20();
    // A shorter page (44 bytes holds the fields up to the CRU list).
    explicit QW_Page20(uint32_t size);

    void Dump() const override;
    // Clears the body before the builder writes the fields.
    void ZeroPage();
    // XOR of the bytes from 11 to the end of the page (the allocation
    // length, bounded by the buffer); byte 10, where it is stored, is left
    // out. Stored last, right before the select.
    uint8_t CalculateChecksum() const;

    uint8_t GetChecksum() const;
    void SetChecksum(uint32_t value);
    uint8_t GetBindType() const;
    void SetBindType(uint32_t value);
    uint8_t GetMaxRebuildTime() const;
    void SetMaxRebuildTime(uint32_t value);
    uint8_t GetNumberCRU() const;
    void SetNumberCRU(uint32_t value);
    uint8_t GetLUN() const;
    void SetLUN(uint32_t value);
    uint8_t GetAutoAssign() const;
    void SetAutoAssign(uint32_t value);
    uint32_t GetStripeCount() const;
    void SetStripeCount(uint32_t value);
    uint32_t GetElementSize() const;
    void SetElementSize(uint32_t value);
    uint8_t GetDefaultOwnership() const;
    void SetDefaultOwnership(uint32_t value);
    int IsNM1() const;
    void SetNM1(int flag);
    int IsATE() const;
    void SetATE(int flag);
    int IsWCE() const;
    void SetWCE(int flag);
    int IsRCE() const;
    void SetRCE(int flag);
    uint16_t GetRAID3MemAlloc() const;
    void SetRAID3MemAlloc(uint32_t value);
    // CRU slot i of 0 to 15; a higher slot traces and is not touched.
    uint8_t GetCRUList(uint8_t i) const;
    void SetCRUList(uint32_t cru, uint8_t i);
    uint8_t GetMaximumVerifyTime() const;
    void SetMaximumVerifyTime(uint32_t value);
};

class QW_Page21 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 12;
    QW_Page21();

    void Dump() const override;
    // The complement of the LUN byte, stored after the LUN as a check.
    uint8_t CalculateBitwiseInvLUN() const;

    uint8_t GetLUN() const;
    void SetLUN(uint32_t value);
    uint8_t GetBitwiseInvLUN() const;
    void SetBitwiseInvLUN(uint32_t value);
};

class QW_Page22 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 12;
    QW_Page22();

    void Dump() const override;

    uint8_t GetTrespassCode() const;
    void SetTrespassCode(uint32_t value);
    uint8_t GetLUN() const;
    void SetLUN(uint32_t value);
};

class QW_Page23 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 128;
    static constexpr unsigned kReports = 4;
    QW_Page23();

    void Dump() const override;

    int IsSNE() const;
    void SetBV(int flag);  // background verify
    uint8_t GetSNRATE() const;
    uint8_t GetBVTIME() const;
    void SetBVTIME(uint32_t value);

    // Verify report i of 0 to 3: historical totals of all nonvolatile
    // verifies, the current background verify, the most recent one, the
    // historical totals of all background verifies. The index is not
    // checked: past the buffer the base gives 0 with its warning.
    uint8_t GetReportType(uint8_t i) const;
    uint8_t GetVerifyState(uint8_t i) const;
    uint8_t GetPercentComplete(uint8_t i) const;
    uint16_t GetPasses(uint8_t i) const;
    uint16_t GetCorrectedChecksumErrors(uint8_t i) const;
    uint16_t GetUncorrectableChecksumErrors(uint8_t i) const;
    uint16_t GetCorrectedWriteStampErrors(uint8_t i) const;
    uint16_t GetUncorrectableWriteStampErrors(uint8_t i) const;
    uint16_t GetCorrectedTimeStampErrors(uint8_t i) const;
    uint16_t GetUncorrectableTimeStampErrors(uint8_t i) const;
    uint16_t GetCorrectedShedStampErrors(uint8_t i) const;
    uint16_t GetUncorrectableShedStampErrors(uint8_t i) const;
    uint16_t GetCorrectedCoherencyErrors(uint8_t i) const;
    uint16_t GetUncorrectableCoherencyErrors(uint8_t i) const;
};

class QW_Page24 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 12;
    // A page ready to send: code, page length 2, the CRU and the on byte.
    QW_Page24(uint32_t cruNumber, uint32_t on);

    void Dump() const override;

    uint8_t GetCRUNumber() const;
    uint8_t IsCRUOn() const;  // the whole byte
};
