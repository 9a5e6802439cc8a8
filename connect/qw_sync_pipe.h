// The pipe to an SP over its serial line.
//
// Opening the port brings host and SP to the requested speed: the host
// starts at 9600 baud and sends AMODE; an SP that stays silent (or answers
// with garbage) is tried once more at the requested speed, or at 19200 when
// 9600 was requested; then, unless both already talk at the requested speed,
// a BAUD frame switches the SP and the host follows. Closing brings a
// switched SP back to 9600 and ends its command mode with PMODE.
//
// Frames are written whole and every reply is read with bounded waits
// (QW_SerialTiming). Errors name the class "QW_SyncPipe".
#pragma once

#include <string>

#include "connect/qw_pipe.h"
#include "connect/qw_serial_reply.h"
#include "platform/serial_port.h"

// The system's text of an errno value with " (Error code N)" appended; the
// serial status text of the code when the system has none.
std::string QW_SyncPipeErrorText(int code);

class QW_SyncPipe : public QW_Pipe {
public:
    // Nothing is opened here. The open and close sequences send their frames
    // themselves, so keepOpen only decides whether every command opens and
    // closes the port; a firmware download and a dump upload hold the port
    // open for their whole run either way.
    QW_SyncPipe(const std::string& deviceName, int baudRate, int keepOpen);
    ~QW_SyncPipe() override;

    // On failure the port is closed and the sense is tried once more on a
    // freshly opened port.
    QW_DebugErrorMessage ExecuteModeSense(QW_ModePage& page) override;
    // The page bytes from offset 8 on, as many as its allocation length
    // says; the reply overwrites the page, and a non-zero status in it is an
    // error. A page whose allocation length is below 8 or beyond its buffer
    // is refused ("Value out of range") before anything is sent.
    QW_DebugErrorMessage ExecuteModeSelect(QW_ModePage& page) override;
    QW_DebugErrorMessage UploadDump(const std::string& directory, int disk, int selection) override;
    QW_DebugErrorMessage CruBlockRead(const std::string& path, int cru, int firstBlock,
                                      int blockCount) override;
    QW_DebugErrorMessage DownloadFirmare(std::istream& image, int installOption, int downloadOption,
                                         const QW_DiskMap* diskMap) override;
    // Mode 1 sends DRESET (its reply is read), any other mode RESET (no reply).
    QW_DebugErrorMessage RebootSP(int resetMode) override;
    // Sets the host port to 1200, 2400, 4800, 9600, 19200 or 38400 baud,
    // 8 data bits, no parity, one stop bit, no flow control, after letting
    // the line settle. The requested speed of the pipe stays as it was.
    QW_DebugErrorMessage SetSpeed(int baudRate) override;
    int IsClosed() override { return port_.Descriptor() < 0 ? 1 : 0; }

    // Kind 1: the port's own descriptor. Any other kind: a second descriptor
    // of the open port, made once per opened port and shared by all callers
    // (one process-wide cache); the pipe closes it when it closes the port,
    // so callers must not close it. -1 when the port is closed.
    virtual int GetFileDescriptor(int kind);

    int GetBaudRate() const { return baudRate_; }
    int IsAmodeDone() const { return amodeDone_; }
    int IsSpeedSwitched() const { return speedSwitched_; }

    // The waits of every serial pipe; returns the previous ones.
    static QW_SerialTiming SetTiming(const QW_SerialTiming& timing);
    static const QW_SerialTiming& GetTiming();

protected:
    QW_DebugErrorMessage _sendCommand(QW_PipeCommand& command) override;
    QW_DebugErrorMessage _openPipe() override;
    // Always succeeds; failures of the closing frames are ignored.
    QW_DebugErrorMessage _closePipe() override;
    QW_DebugErrorMessage _readTTY(QW_Page& reply, int nameLength);

private:
    // Sends a BAUD frame for rate with the flag set.
    QW_DebugErrorMessage _sendBaud(int rate);

    platform::SerialPort port_;
    int baudRate_;
    int amodeDone_ = 0;
    int speedSwitched_ = 0;
};
