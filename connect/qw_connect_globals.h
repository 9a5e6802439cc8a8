// The texts of the array access library's errors: SCSI sense data, the
// array's own 16-bit status codes, the statuses of the serial line and its
// "ERR" replies, and the fixed texts of the transfers and pages. Every
// operation yields a text for every code; codes without an entry of their
// own give a formatted fallback text and a trace line.
#pragma once

#include <cstdint>
#include <string>

// The code of an "ERR" reply on the serial line. A type of its own, so that
// a status code can never be looked up in the reply table by accident.
enum class QW_SerialReplyCode : uint8_t {};

class QW_CONNECT_GLOBALS {
public:
    // The text of a check condition: the array's status code (statusHigh,
    // statusLow) when it is not 0, else the sense key (the whole byte, flag
    // bits included), ASC and ASCQ.
    static std::string TranslateSenseBuffer(uint8_t senseKey, uint8_t asc, uint8_t ascq,
                                            uint8_t statusHigh, uint8_t statusLow);
    // Serial status and install codes (firmware download, dump upload, code
    // 8 for the line's time-outs).
    static std::string GetGenericSerialErrorCode(int statusCode);
    // Codes of the serial line's "ERR" replies.
    static std::string GetGenericSerialErrorCode(QW_SerialReplyCode replyCode);

    static std::string GetStreamExceptionText();
    static std::string GetScsiDriverErrorText(int code);
    static std::string GetValueOutOfRangeText();
    static std::string GetBadFileFormatText();
    static std::string GetBadSerialMarkText();
    static std::string GetSerialDiskDownloadText();
    static std::string GetInvalidEnclosureCountText();
    static std::string GetInvalidLCCCountText();
    static std::string GetInvalidPowerSupplyCountText();
    static std::string GetInvalidFanCountText();
    static std::string GetInvalidSPSCountText();
    static std::string GetInvalidDiskCountText();
    static std::string GetInvalidFeatureCountText();
    static std::string GetInvalidParameterCountText();

    // The SCSI pipe on Linux: a device name that is no SCSI generic or SCSI
    // disk node (the path follows the text), and an SP (sp 0 = A, 1 = B)
    // that no SCSI generic device answers for.
    static std::string GetNotScsiDeviceText();
    static std::string GetSpNotFoundText(int sp);
};
