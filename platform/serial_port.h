// A serial port on termios, as the array access library drives a storage
// processor's service line: opened raw and exclusive, reads that return at
// once with whatever has arrived, writes bounded by a time-out, purge, and
// the line settings (speed, 8 data bits, no parity, one stop bit, no flow
// control).
//
// SerialLine is the reading side alone, so that the reply reader above it
// can run over a port or over bytes held in memory (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class SerialLine {
public:
    virtual ~SerialLine() = default;
    // Up to size bytes that have already arrived: their count, 0 when none
    // has, or a negative errno value when the line failed.
    virtual long Read(uint8_t* data, size_t size) = 0;
    // Waits up to ms milliseconds for input: 1 when some is there, 0 when
    // the time ran out, or a negative errno value (a hang-up gives -EIO).
    virtual int WaitReadable(int ms) = 0;
};

struct SerialSettings {
    int baudRate = 9600;
    int dataBits = 8;        // 5 to 8
    bool parity = false;     // false: none
    int stopBits = 1;        // 1 or 2
    bool rtsCtsFlow = false;  // hardware flow control
    bool xonXoff = false;    // software flow control, both directions
};

// An open line reached through a descriptor the caller keeps: the reads,
// waits and bounded writes of SerialPort, without opening or closing.
class SerialDescriptor : public SerialLine {
public:
    explicit SerialDescriptor(int fd) : fd_(fd) {}

    // What has arrived, up to size bytes: the count (0 when nothing has),
    // or a negative errno value.
    long Read(uint8_t* data, size_t size) override;
    int WaitReadable(int ms) override;
    // Writes what the line takes within timeoutMs: the count written (0 when
    // the time ran out first) or a negative errno value.
    long Write(const uint8_t* data, size_t size, int timeoutMs);
    int Descriptor() const { return fd_; }

private:
    int fd_;
};

class SerialPort : public SerialLine {
public:
    SerialPort() = default;
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for reading and writing, for this process alone
    // (other opens fail while it is open), in raw mode with reads that never
    // wait. Returns 0 or the errno value. An open port is closed first.
    int Open(const std::string& path);
    // Returns 0 or the errno value of close; harmless when closed.
    int Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The port's descriptor, -1 when closed.
    int Descriptor() const { return fd_; }

    // Discards what was received and not read (input) and what was written
    // and not yet sent (output). Returns 0 or the errno value.
    int Purge(bool input = true, bool output = true);
    // Writes what the port takes within timeoutMs: the count written (0 when
    // the time ran out first) or a negative errno value.
    long Write(const uint8_t* data, size_t size, int timeoutMs);

    long Read(uint8_t* data, size_t size) override;
    int WaitReadable(int ms) override;

    // The current settings; 0 or the errno value.
    int GetSettings(SerialSettings& settings) const;
    // Applies the settings (other line settings stay as they are); 0 or the
    // errno value. A baud rate without a termios speed gives EINVAL.
    int SetSettings(const SerialSettings& settings);

private:
    int fd_ = -1;
};

}  // namespace platform
