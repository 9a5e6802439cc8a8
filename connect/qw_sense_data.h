// Sense data returned with a check condition, read into the values the
// error texts are chosen by. Fixed-format sense (response codes 0x70, 0x71
// and anything that is not descriptor format) carries the key in byte 2 (the
// whole byte, flag bits included), ASC and ASCQ in bytes 12 and 13 and the
// array's own status code in bytes 3 and 4. Descriptor-format sense (0x72,
// 0x73) carries the key in the low bits of byte 1, ASC and ASCQ in bytes 2
// and 3, and no status code.
//
// Only the first 32 bytes count; bytes the device did not send read as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct QW_SenseData {
    static constexpr size_t kMaxLength = 32;

    uint8_t responseCode = 0;  // byte 0; 0 means no sense data
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t statusHigh = 0;
    uint8_t statusLow = 0;

    static QW_SenseData Parse(const uint8_t* bytes, size_t length);

    bool IsPresent() const { return responseCode != 0; }
    bool IsDescriptorFormat() const { return (responseCode & 0x7F) == 0x72 || (responseCode & 0x7F) == 0x73; }
    // Key, ASC and ASCQ as one value: key << 16 | ASC << 8 | ASCQ.
    uint32_t KeyCode() const { return uint32_t(senseKey) << 16 | uint32_t(asc) << 8 | ascq; }
    // The array's status code: high << 8 | low.
    uint32_t StatusCode() const { return uint32_t(statusHigh) << 8 | statusLow; }
    // The reset or power-up unit attention, 06/29/00.
    bool IsResetUnitAttention() const { return senseKey == 0x06 && asc == 0x29 && ascq == 0x00; }
    // The error text (QW_CONNECT_GLOBALS::TranslateSenseBuffer).
    std::string Text() const;
};
