/*
 * Reads sense bytes through a zeroed 32-byte copy, so short input reads as 0 past its end and a
 * null pointer gives data that IsPresent calls absent. Text passes the parsed values to the global
 * translator.
 */
#include "connect/qw_sense_data.h"

#include <algorithm>

#include "connect/qw_connect_globals.h"

QW_SenseData QW_SenseData::Parse(const uint8_t* bytes, size_t length) {
    uint8_t b[kMaxLength] = {};
    if (bytes != nullptr) std::copy_n(bytes, std::min(length, kMaxLength), b);
    QW_SenseData s;
    s.responseCode = b[0];
    // The format test masks bit 7 of the response code, so 0xF0 reads as fixed format and 0xF2 as
    // descriptor format.
    if (s.IsDescriptorFormat()) {
        s.senseKey = b[1] & 0x0F;
        s.asc = b[2];
        s.ascq = b[3];
    } else {
        s.senseKey = b[2];
        s.asc = b[12];
        s.ascq = b[13];
        s.statusHigh = b[3];
        s.statusLow = b[4];
    }
    return s;
}

std::string QW_SenseData::Text() const {
    return QW_CONNECT_GLOBALS::TranslateSenseBuffer(senseKey, asc, ascq, statusHigh, statusLow);
}
