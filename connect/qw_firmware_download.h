// Firmware download to an SP, and the serial line's block protocol it uses.
//
// Over the serial line the image goes in blocks of 8192 bytes, one in flight
// at a time: an 8-byte header (a 32-bit value, a 32-bit type), the SP's
// 32-bit status, the block, its 32-bit checksum (the sum of its 2048
// big-endian words), the SP's status again; status code 2 asks for the
// block once more. All numbers are big-endian. Through SCSI the image goes
// in WRITE BUFFER chunks, closed by an empty WRITE BUFFER.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "platform/file_access.h"

// The waits of the serial firmware protocol. The defaults are a real line's;
// tests shorten them.
struct QW_FirmwareTiming {
    int indReplyWaitMs = 2000;     // after the IND frame, before its reply is read
    int shortStatusWaitMs = 10;    // one attempt of a short status wait
    int shortStatusAttempts = 6001;
    int longStatusWaitMs = 1000;   // one attempt of a long status wait
    int longStatusAttempts = 1201;
};

// Replaces the waits; returns the previous ones.
QW_FirmwareTiming QW_SetFirmwareTiming(const QW_FirmwareTiming& timing);

// Header types.
inline constexpr uint32_t kQW_DataHeader = 0;
inline constexpr uint32_t kQW_InfHeader = 2;
inline constexpr uint32_t kQW_InstallHeader = 3;

// Writes all n bytes to the line; the write waits of the serial pipe bound
// it. 0, or the errno value of the failed write (ETIMEDOUT when the line
// took nothing for too long).
int QW_WriteSerialBytes(int handle, const uint8_t* data, size_t n);
// Writes value and type as two big-endian 32-bit values: 0 or the errno value.
int QW_WriteSerialHeader(uint32_t value, uint32_t type, int handle);
// Reads a 32-bit status, most significant byte first, one byte at a time;
// wait 1 is the long wait, anything else the short one. The status, 8 when
// the attempts run out, 0xFFFFFFFF when the line fails.
uint32_t QW_ReadSerialStatus(int handle, int wait);
// The value with its bytes in big-endian order.
uint32_t QW_SwapBytes32(uint32_t value);

// A firmware image file named in a request, opened for the download as
// platform::OpenInputFile opens one: an existing regular file only (a FIFO
// or a device is refused before anything is read from it), never through a
// link in its last component, beneath the process's file root when one is
// set, and at most kMaxBytes of it: no image the download can carry comes
// near that, and an agent must not hold an endless one.
class QW_FirmwareImage {
public:
    static constexpr uint64_t kMaxBytes = uint64_t{64} << 20;

    // false when the file cannot be used (the caller's "Unable to open file").
    bool Open(const std::string& path);
    // The image from its first byte; valid once Open succeeded.
    std::istream& Stream() { return *stream_; }

private:
    std::unique_ptr<platform::BoundedFileBuffer> buffer_;
    std::unique_ptr<std::istream> stream_;
};
