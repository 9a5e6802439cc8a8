// The SP's event log, read one entry at a time: the retrieve unsolicited
// sense data page (0x31) holds one entry (fixed-format sense data, the date
// and time of the event and an 80-character text); the unsolicited event log
// control page (0x2E) positions the read and clears the log.
#pragma once

#include <cstdint>
#include <string>

#include "connect/qw_page_layout.h"

class QW_Page31 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 262;
    QW_Page31();
    QW_Page31(const QW_Page31& other) = default;

    void Dump() const override;

    // Sense data of the event, byte 10 being sense byte 0.
    uint8_t GetValid() const;
    uint8_t EventCode() const;  // sense error code
    uint8_t GetSenseKey() const;
    // The SP's code of the event: the 16 bits at 13 (both names).
    uint16_t GetSPEventCode() const;
    uint16_t GetSPErrorCode() const;
    uint8_t GetInfoByte0() const;
    uint8_t GetInfoByte1() const;
    uint8_t GetInfoByte2() const;
    uint8_t InfoByte3() const;
    uint8_t GetAdditionalSenseLength() const;
    uint8_t GetCommandInfo0() const;
    uint8_t GetCommandInfo1() const;
    uint8_t GetCommandInfo2() const;
    uint8_t GetCommandInfo3() const;
    uint8_t GetAdditionalSenseCode() const;
    uint8_t GetAdditionalSenseCodeQualifier() const;
    uint8_t FieldReplacableUnitNumber() const;
    int IsSKSV() const;
    uint8_t SenseKey0() const;
    uint8_t SenseKey1() const;
    uint8_t SenseKey2() const;
    uint32_t GetExtendedCode1() const;
    uint32_t GetExtendedCode2() const;
    uint8_t ExtendedByte0() const;
    uint8_t ExtendedByte1() const;
    uint8_t ExtendedByte2() const;
    uint8_t ExtendedByte3() const;
    uint8_t ExtendedByte4() const;
    uint8_t ExtendedByte5() const;
    uint8_t ExtendedByte6() const;
    uint8_t ExtendedByte7() const;
    // When the event happened.
    uint16_t GetYear() const;
    uint8_t GetMonth() const;
    uint8_t GetDayOfMonth() const;
    uint8_t GetDayOfWeek() const;
    uint8_t GetHour() const;
    uint8_t GetMinute() const;
    uint8_t GetSecond() const;
    // The 80 bytes of the text as they are.
    std::string GetASCIIInterp() const;
};

class QW_Page2E : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 24;
    QW_Page2E();

    void Dump() const override;

    // The SP's ID as sensed; the byte is reserved in a select.
    uint8_t GetSPID() const;
    void ZeroReservedByte();
    int IsCLR() const;  // clear the log
    void SetCLR(int flag);
    uint16_t GetSeekRecord() const;
    void SetSeekRecord(uint32_t value);
};
