// A pipe: the access library's connection to one storage processor (SP),
// over a serial line (QW_SyncPipe) or SCSI pass-through (QW_ScsiPipe).
// Everything above the pipes talks to an SP through these operations alone,
// handing over a page buffer or a command and getting a QW_DebugErrorMessage
// back: the default (OK) value on success, else an error carrying the
// library's revision text, an origin naming the failing operation, a
// description and four debug values.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "foundation/qw_error.h"

class QW_ModePage;
class QW_PipeCommand;

// Disks chosen for a firmware download: bit n (byte n / 8, mask 1 << n % 8)
// stands for disk n.
struct QW_DiskMap {
    uint8_t bits[32] = {};
};

// An error of this library: its revision text, the origin, the description.
QW_DebugErrorMessage QW_ConnectError(const std::string& origin, const std::string& description,
                                     uint32_t debug1 = 0, uint32_t debug2 = 0, uint32_t debug3 = 0,
                                     uint32_t debug4 = 0);

// The system's text of an errno value on one line (at most 79 characters,
// line feeds made blanks, carriage returns dropped) followed by
// " (Error code N)"; empty when the system has no text for the code.
std::string QW_PipeSystemErrorText(int code);

class QW_Pipe {
public:
    // keepOpen 1: the connection stays open between commands (until
    // ClosePipe or the destructor); 0: every ExecuteCommand opens and closes it.
    QW_Pipe(const std::string& deviceName, int keepOpen);
    virtual ~QW_Pipe();
    QW_Pipe(const QW_Pipe&) = delete;
    QW_Pipe& operator=(const QW_Pipe&) = delete;

    // Fills the page's buffer with the SP's copy of the page of its code.
    virtual QW_DebugErrorMessage ExecuteModeSense(QW_ModePage& page) = 0;
    // Sends the page to the SP.
    virtual QW_DebugErrorMessage ExecuteModeSelect(QW_ModePage& page) = 0;
    // Writes one dump file per selected dump into directory (disk < 0: none given).
    virtual QW_DebugErrorMessage UploadDump(const std::string& directory, int disk, int selection) = 0;
    // Copies blockCount 512-byte blocks of a CRU from firstBlock on into path.
    virtual QW_DebugErrorMessage CruBlockRead(const std::string& path, int cru, int firstBlock,
                                              int blockCount) = 0;
    // Sends a firmware image; diskMap may be null.
    virtual QW_DebugErrorMessage DownloadFirmare(std::istream& image, int installOption,
                                                 int downloadOption, const QW_DiskMap* diskMap) = 0;
    // Resets the SP; mode 1 selects the second kind of reset.
    virtual QW_DebugErrorMessage RebootSP(int resetMode) = 0;
    // Changes the line speed; the base does nothing and succeeds.
    virtual QW_DebugErrorMessage SetSpeed(int baudRate);
    // 1 when the pipe holds no open connection.
    virtual int IsClosed() = 0;
    // Replaces the name the next open uses, unless name is empty.
    virtual void SetDeviceName(const std::string& name);

    // Runs one command: opens the connection when it is closed or keepOpen
    // is 0 (an open failure is returned and nothing is sent), sends, and with
    // keepOpen 0 closes again. A send error wins over a close error.
    QW_DebugErrorMessage ExecuteCommand(QW_PipeCommand& command);
    QW_DebugErrorMessage ClosePipe() { return _closePipe(); }

    std::string GetDeviceName() const { return deviceName_; }
    int GetKeepOpen() const { return keepOpen_; }
    void SetKeepOpen(int flag) { keepOpen_ = flag; }

protected:
    virtual QW_DebugErrorMessage _sendCommand(QW_PipeCommand& command) = 0;
    // Opens the connection; an open one is released first.
    virtual QW_DebugErrorMessage _openPipe() = 0;
    virtual QW_DebugErrorMessage _closePipe() = 0;

private:
    std::string deviceName_;
    int keepOpen_;
};

// Holds a pipe's connection open for a run of exchanges that must share one
// open (a firmware download, a dump upload): a pipe whose keepOpen is 0 has
// it set to 1 while the holder lives, then back to 0 with the connection
// closed, as a poll does. A pipe that keeps its connection open is left alone.
class QW_PipeOpenHold {
public:
    explicit QW_PipeOpenHold(QW_Pipe& pipe) : pipe_(pipe), held_(pipe.GetKeepOpen() == 0) {
        if (held_) pipe_.SetKeepOpen(1);
    }
    ~QW_PipeOpenHold() {
        if (!held_) return;
        pipe_.SetKeepOpen(0);
        pipe_.ClosePipe();  // the run's result stands whatever the close gives
    }
    QW_PipeOpenHold(const QW_PipeOpenHold&) = delete;
    QW_PipeOpenHold& operator=(const QW_PipeOpenHold&) = delete;

private:
    QW_Pipe& pipe_;
    bool held_;
};
