// The frames of an SP's serial line.
//
// Frame format (commands and replies alike):
//   0x01, the frame length minus 2 (16 bits, big-endian), the command name
//   in ASCII, the parameters (command) or data (reply), a checksum (XOR of
//   every byte from offset 1 up to the byte before it), 0x0A.
// A reply repeats the command's name; its name field is GetTransferLength()
// bytes long. The reader stores the reply's data from offset 8 of the reply
// buffer on, so offsets 0 to 7 stay zero (the place of a mode parameter
// header).
#pragma once

#include <cstdint>
#include <string>

#include "connect/qw_pipe_command.h"

// The checksum of a frame: XOR of the bytes from offset 1 up to, not
// including, offset end.
uint8_t QW_SerialChecksum(const uint8_t* frame, uint32_t end);

// A frame of fixed bytes, with a report of them (Dump).
class QW_SerialFrameCommand : public QW_PipeCommand {
public:
    int GetTransferLength() const override { return nameLength_; }
    // "<class>::Dump", then one line per frame byte.
    virtual void Dump() const;

protected:
    // Builds 01, length, name, parameters, checksum, 0A.
    QW_SerialFrameCommand(QW_Page* reply, int direction, const char* className,
                          const char* dumpPrefix, const std::string& name,
                          const std::string& parameters, int replyNameLength);
    // Recomputes the checksum after a parameter changed.
    void _resum();

private:
    const char* className_;
    const char* dumpPrefix_;
    int nameLength_;
};

// Enters the SP's command mode; sent when a port is opened. Reply buffer: 18 bytes.
class QW_AmodeCommand : public QW_SerialFrameCommand {
public:
    explicit QW_AmodeCommand(QW_Page& reply);
};

// Leaves the command mode; sent before a port is closed. Reply buffer: 18 bytes.
class QW_PmodeCommand : public QW_SerialFrameCommand {
public:
    explicit QW_PmodeCommand(QW_Page& reply);
};

// Resets the SP; no reply is read.
class QW_ResetCommand : public QW_SerialFrameCommand {
public:
    explicit QW_ResetCommand(QW_Page& reply);
};

// The second kind of reset. Reply buffer: 10 bytes.
class QW_DResetCommand : public QW_SerialFrameCommand {
public:
    explicit QW_DResetCommand(QW_Page& reply);
};

// Changes the SP's line speed: byte 8 holds the speed code in its high four
// bits and a flag in bit 0. Reply buffer: 19 bytes.
class QW_BaudCommand : public QW_SerialFrameCommand {
public:
    explicit QW_BaudCommand(QW_Page& reply);
    // 1200, 2400, 4800, 9600, 19200, 38400 give the codes 0 to 5; any other
    // rate leaves the frame as it is.
    void SetBaudRate(int rate);
    // Sets bit 0 of byte 8 for a non-zero flag, clears it for 0.
    void SetFlag(int flag);
    // The speed code of a rate, or -1 for a rate without one.
    static int SpeedCode(int rate);
};

// Firmware PROM update. Reply buffer: 9 bytes.
class QW_PROMCommand : public QW_SerialFrameCommand {
public:
    explicit QW_PROMCommand(QW_Page& reply);
};

// Firmware download information. Reply buffer: 8 bytes.
class QW_INFCommand : public QW_SerialFrameCommand {
public:
    explicit QW_INFCommand(QW_Page& reply);
    // The reply buffer's data plus 3; null when the buffer has fewer than 4 bytes.
    uint8_t* GetStatusPointer() const;
};

// Reads a mode page: the reply carries the page from its code byte on,
// which lands at the page's offset 8.
class QW_SerialModeSenseCommand : public QW_PipeCommand {
public:
    explicit QW_SerialModeSenseCommand(QW_ModePage& page);
    int GetTransferLength() const override { return 12; }
};

// Writes a mode page: the page bytes from offset 8 on (without the mode
// parameter header), as many as the page's allocation length says. The
// reply overwrites the page; its data bytes 2 and 3 are the SP's status.
class QW_SerialModeSelectCommand : public QW_PipeCommand {
public:
    // The page's allocation length, bounded by its buffer and by what a frame
    // can carry (8 to kMaxAllocationLength); the pipe refuses pages outside
    // those bounds before it builds the frame.
    explicit QW_SerialModeSelectCommand(QW_ModePage& page);
    int GetTransferLength() const override { return 12; }
    // The reply status: bytes 10 and 11 of the page buffer, big-endian (0 = accepted).
    virtual uint16_t GetStatus() const;

    // The largest allocation length a frame can carry: its length field is
    // 16 bits and holds the allocation length plus 7.
    static constexpr int kMaxAllocationLength = 0xFFFF - 7;

private:
    QW_ModePage& page_;
};
