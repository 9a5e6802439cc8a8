/*
 * Drives an SP over a serial port. _openPipe opens the port at 9600, sends AMODE, and switches
 * both sides to the requested rate; _closePipe undoes these in reverse, using amodeDone_ and
 * speedSwitched_ to know which steps happened. Every command passes through _sendCommand, which
 * writes the frame and, for commands with data, reads the reply through QW_ReadSerialReply with
 * the shared g_timing. GetFileDescriptor hands out a process-wide cached duplicate of the port's
 * descriptor, which _closePipe drops when that port closes.
 */
#include "connect/qw_sync_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "connect/qw_connect_globals.h"
#include "connect/qw_page.h"
#include "connect/qw_serial_commands.h"

namespace {

// The time-out code QW_ReadSerialReply also uses, so _openPipe can recognise its description.
constexpr int kTimeOutCode = 8;
constexpr int kBaseRate = 9600;
constexpr int kRetryRate = 19200;

// Shared by every pipe in the process; SetTiming replaces it for all.
QW_SerialTiming g_timing;

// The process-wide descriptor cache: the port descriptor a second descriptor
// was last made for, and that descriptor.
int g_cachedHandle = -1;
int g_cachedDescriptor = -1;

// Closes the duplicate and forgets both; a descriptor handed out earlier is invalid afterwards.
void DropCachedDescriptor() {
    if (g_cachedDescriptor >= 0) ::close(g_cachedDescriptor);
    g_cachedDescriptor = -1;
    g_cachedHandle = -1;
}

}  // namespace

// System error text comes first; the generic serial text fills in when it is empty.
std::string QW_SyncPipeErrorText(int code) {
    std::string text = QW_PipeSystemErrorText(code);
    return text.empty() ? QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(code) : text;
}

QW_SyncPipe::QW_SyncPipe(const std::string& deviceName, int baudRate, int keepOpen)
    : QW_Pipe(deviceName, keepOpen), baudRate_(baudRate) {}

// Closing here returns the SP to the base speed and sends PMODE when those steps are needed.
QW_SyncPipe::~QW_SyncPipe() {
    if (port_.IsOpen()) _closePipe();
}

QW_SerialTiming QW_SyncPipe::SetTiming(const QW_SerialTiming& timing) {
    QW_SerialTiming previous = g_timing;
    g_timing = timing;
    return previous;
}

const QW_SerialTiming& QW_SyncPipe::GetTiming() { return g_timing; }

// On failure the pipe is closed and the command tried once more; the second result is returned as
// it is.
QW_DebugErrorMessage QW_SyncPipe::ExecuteModeSense(QW_ModePage& page) {
    QW_SerialModeSenseCommand sense(page);
    QW_DebugErrorMessage result = ExecuteCommand(sense);
    if (result.IsOK()) return result;
    _closePipe();
    return ExecuteCommand(sense);
}

QW_DebugErrorMessage QW_SyncPipe::ExecuteModeSelect(QW_ModePage& page) {
    static const char kOrigin[] = "QW_SyncPipe::ExecuteModeSelect() error";
    // The allocation must cover the mode page header, fit the page buffer and stay within the
    // command's limit; the error carries the allocation and the buffer length.
    int allocation = page.GetAllocationLength();
    if (allocation < static_cast<int>(QW_ModePage::kHeaderLength) ||
        static_cast<uint32_t>(allocation) > page.GetBufferLength() ||
        allocation > QW_SerialModeSelectCommand::kMaxAllocationLength) {
        return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::GetValueOutOfRangeText(),
                               static_cast<uint32_t>(allocation), page.GetBufferLength());
    }
    QW_SerialModeSelectCommand select(page);
    QW_DebugErrorMessage result = ExecuteCommand(select);
    if (!result.IsOK()) return result;
    uint16_t status = select.GetStatus();
    if (status != 0) {
        // The status splits into its two bytes for the sense translation: 0x2400 gives 0x24 and
        // 0x00.
        return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::TranslateSenseBuffer(
                                            0, 0, 0, static_cast<uint8_t>(status >> 8),
                                            static_cast<uint8_t>(status & 0xFF)));
    }
    return result;
}

QW_DebugErrorMessage QW_SyncPipe::RebootSP(int resetMode) {
    QW_ReplyBuffer reply(10);
    // Mode 1 sends DRESET; every other value sends RESET.
    if (resetMode == 1) {
        QW_DResetCommand reset(reply);
        return ExecuteCommand(reset);
    }
    QW_ResetCommand reset(reply);
    return ExecuteCommand(reset);
}

QW_DebugErrorMessage QW_SyncPipe::SetSpeed(int baudRate) {
    // Rates without a speed code are refused before any wait or port change.
    if (QW_BaudCommand::SpeedCode(baudRate) < 0) {
        // No system error stands behind this refusal; EINVAL says what it is.
        return QW_ConnectError("QW_SyncPipe::SetSpeed() Unsupported Baud Rate provided.",
                               QW_SyncPipeErrorText(EINVAL), EINVAL);
    }
    // The settle wait comes before each change of speed, including the one in _openPipe and
    // _closePipe.
    if (g_timing.speedSettleMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(g_timing.speedSettleMs));
    }
    platform::SerialSettings settings;
    int code = port_.GetSettings(settings);
    if (code != 0) {
        return QW_ConnectError("QW_SyncPipe::SetSpeed() tcgetattr() failed.", QW_SyncPipeErrorText(code),
                               static_cast<uint32_t>(code));
    }
    settings.baudRate = baudRate;
    settings.dataBits = 8;
    settings.parity = false;
    settings.stopBits = 1;
    settings.rtsCtsFlow = false;
    settings.xonXoff = false;
    code = port_.SetSettings(settings);
    if (code != 0) {
        return QW_ConnectError("QW_SyncPipe::SetSpeed() SetCommState() was unsuccessful.",
                               QW_SyncPipeErrorText(code), static_cast<uint32_t>(code));
    }
    return QW_DebugErrorMessage();
}

// Kind 1 gives the port's own descriptor. Other kinds give a close-on-exec duplicate, cached per
// port descriptor, so repeated calls return the same one; a failed duplicate caches -1, and the
// next call tries again.
int QW_SyncPipe::GetFileDescriptor(int kind) {
    int handle = port_.Descriptor();
    if (kind == 1) return handle;
    if (handle < 0) return -1;
    if (g_cachedHandle == handle && g_cachedDescriptor >= 0) return g_cachedDescriptor;
    DropCachedDescriptor();
    g_cachedDescriptor = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    g_cachedHandle = handle;
    return g_cachedDescriptor;
}

QW_DebugErrorMessage QW_SyncPipe::_sendBaud(int rate) {
    QW_ReplyBuffer reply(19);
    QW_BaudCommand baud(reply);
    baud.SetBaudRate(rate);
    baud.SetFlag(1);
    return _sendCommand(baud);
}

// Any failure closes the port again, so the pipe is either fully set up or closed.
QW_DebugErrorMessage QW_SyncPipe::_openPipe() {
    if (port_.IsOpen()) _closePipe();
    amodeDone_ = 0;
    speedSwitched_ = 0;
    int code = port_.Open(GetDeviceName());
    if (code != 0) {
        return QW_ConnectError("QW_SyncPipe::_openPipe() error", QW_SyncPipeErrorText(code),
                               static_cast<uint32_t>(code));
    }
    port_.Purge();
    QW_DebugErrorMessage result = SetSpeed(kBaseRate);
    if (!result.IsOK()) {
        _closePipe();
        return result;
    }

    QW_ReplyBuffer reply(18);
    QW_AmodeCommand amode(reply);
    result = _sendCommand(amode);
    bool retried = false;
    std::string why = result.GetDescription();
    // Only a time-out or a bad frame mark leads to the retry; other errors end the open.
    if (!result.IsOK() && (why == QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(kTimeOutCode) ||
                           why == kQW_BadSerialMarkReceived ||
                           why == QW_CONNECT_GLOBALS::GetBadSerialMarkText())) {
        // The SP may be listening at another speed: the requested one, or
        // 19200 when 9600 was requested.
        retried = true;
        // A request for 9600 retries at 19200; a request for 38400 retries at 38400.
        int retryRate = baudRate_ == kBaseRate ? kRetryRate : baudRate_;
        result = SetSpeed(retryRate);
        if (result.IsOK()) result = _sendCommand(amode);
    }
    if (!result.IsOK()) {
        _closePipe();
        return result;
    }
    amodeDone_ = 1;

    // The BAUD command goes out at the host's current speed; the host follows only after the SP
    // has accepted it.
    if (baudRate_ != kBaseRate || retried) {
        result = _sendBaud(baudRate_);
        if (!result.IsOK()) {
            QW_DebugErrorMessage error =
                QW_ConnectError("QW_SyncPipe::_openPipe(), Sending BaudRate", result.GetDescription());
            _closePipe();
            return error;
        }
        // Set before the host changes speed, so _closePipe sends the SP back to the base rate even
        // when the host's change fails.
        speedSwitched_ = 1;
        result = SetSpeed(baudRate_);
        if (!result.IsOK()) {
            QW_DebugErrorMessage error =
                QW_ConnectError("QW_SyncPipe::_openPipe(), Setting Host Speed", result.GetDescription());
            _closePipe();
            return error;
        }
    }
    return QW_DebugErrorMessage();
}

// Undoes _openPipe in reverse: base rate first, then PMODE at that rate. Results of these commands
// are ignored, and the result is always OK.
QW_DebugErrorMessage QW_SyncPipe::_closePipe() {
    if (!port_.IsOpen()) return QW_DebugErrorMessage();
    if (baudRate_ != kBaseRate && speedSwitched_ == 1) {
        _sendBaud(kBaseRate);
        SetSpeed(kBaseRate);
    }
    if (amodeDone_ == 1) {
        QW_ReplyBuffer reply(18);
        QW_PmodeCommand pmode(reply);
        _sendCommand(pmode);
    }
    if (g_cachedHandle == port_.Descriptor()) DropCachedDescriptor();
    port_.Close();
    amodeDone_ = 0;
    speedSwitched_ = 0;
    return QW_DebugErrorMessage();
}

QW_DebugErrorMessage QW_SyncPipe::_sendCommand(QW_PipeCommand& command) {
    // Stale input goes; output stays, so that a frame without a reply (RESET)
    // is never cut off by the command after it.
    port_.Purge(true, false);
    const uint8_t* bytes = command.GetBytes();
    const size_t count = static_cast<size_t>(command.GetByteCount());
    size_t sent = 0;
    int failed = 0;
    while (sent < count) {
        // Failed attempts need not be in a row: with writeAttempts 40 the 41st write that sends
        // nothing ends the command.
        if (failed > g_timing.writeAttempts) {
            return QW_ConnectError("QW_SyncPipe::_sendCommand()",
                                   QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(kTimeOutCode),
                                   kTimeOutCode);
        }
        long n = port_.Write(bytes + sent, count - sent, g_timing.writeWaitMs);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else {
            ++failed;
        }
    }
    // Frames without data get no reply read at all.
    if (command.GetDirection() == QW_PipeCommand::kNoData) return QW_DebugErrorMessage();
    if (command.GetPage() == nullptr) {
        return QW_ConnectError("QW_SyncPipe::_readTTY() NULL buffer", "NULL buffer");
    }
    // The command's transfer length is the reply's name length.
    return _readTTY(*command.GetPage(), command.GetTransferLength());
}

QW_DebugErrorMessage QW_SyncPipe::_readTTY(QW_Page& reply, int nameLength) {
    return QW_ReadSerialReply(port_, reply, nameLength, g_timing);
}
