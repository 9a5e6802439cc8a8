// Reading one reply frame of an SP's serial line into a reply buffer, and the
// waits of the serial line.
//
// Every phase of the read is bounded: a phase ends with the time-out error
// after its count of waits without any input. The reply's data lands in the
// reply buffer from offset 8 on; data that does not fit is read and dropped
// (the buffer keeps what fits, as a SCSI transfer keeps what its allocation
// length allows).
#pragma once

#include "connect/qw_page.h"
#include "foundation/qw_error.h"
#include "platform/serial_port.h"

// The waits of the serial pipe. The defaults are those of a real line;
// tests shorten them.
struct QW_SerialTiming {
    int speedSettleMs = 3000;  // before every change of the port's speed
    int writeWaitMs = 1000;    // one write attempt
    int writeAttempts = 40;    // failed write attempts allowed per command
    int headerWaitMs = 500;    // reply header
    int headerWaits = 360;
    int nameWaitMs = 1000;     // reply name
    int nameWaits = 160;
    int dataWaitMs = 1000;     // reply data
    int dataWaits = 160;
    int trailerWaitMs = 10;    // checksum and line feed
    int trailerWaits = 500;
};

// The description of a reply that does not start with the frame mark.
inline constexpr char kQW_BadSerialMarkReceived[] = "Bad Serial Mark Received";

// The longest reply name a frame has.
inline constexpr int kQW_MaxSerialNameLength = 12;

// Reads one reply: the 3-byte header (0x01 and the length), nameLength name
// bytes (an "ERR" name ends the read with the SP's error code), the data,
// and the checksum and line feed, which are read but not compared. The whole
// reply buffer is zeroed first.
QW_DebugErrorMessage QW_ReadSerialReply(platform::SerialLine& line, QW_Page& reply, int nameLength,
                                        const QW_SerialTiming& timing);
