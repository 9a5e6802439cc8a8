/*
 * Holds the QW_Pipe behaviour that does not depend on the link: construction, the default speed
 * change, renaming and ExecuteCommand, which wraps the derived class's _sendCommand in its
 * _openPipe and _closePipe according to keepOpen_. Two helpers build this library's errors and
 * one-line system error texts.
 */
#include "connect/qw_pipe.h"

#include <cstdio>

#include "foundation/qw_revision.h"
#include "platform/os.h"

QW_Pipe::QW_Pipe(const std::string& deviceName, int keepOpen)
    : deviceName_(deviceName), keepOpen_(keepOpen) {}

QW_Pipe::~QW_Pipe() = default;

QW_DebugErrorMessage QW_Pipe::SetSpeed(int) { return QW_DebugErrorMessage(); }

void QW_Pipe::SetDeviceName(const std::string& name) {
    if (!name.empty()) deviceName_ = name;
}

QW_DebugErrorMessage QW_Pipe::ExecuteCommand(QW_PipeCommand& command) {
    // IsClosed must return exactly 1 to force an open, so an open connection is reused only while
    // keepOpen_ is non-zero.
    if (IsClosed() == 1 || keepOpen_ == 0) {
        QW_DebugErrorMessage opened = _openPipe();
        if (!opened.IsOK()) return opened;
    }
    QW_DebugErrorMessage sent = _sendCommand(command);
    if (keepOpen_ == 0) {
        QW_DebugErrorMessage closed = _closePipe();
        if (!closed.IsOK() && sent.IsOK()) return closed;
    }
    return sent;
}

QW_DebugErrorMessage QW_ConnectError(const std::string& origin, const std::string& description,
                                     uint32_t debug1, uint32_t debug2, uint32_t debug3,
                                     uint32_t debug4) {
    return QW_DebugErrorMessage(QW_ConnectWhatString(), origin, description, debug1, debug2,
                                debug3, debug4);
}

std::string QW_PipeSystemErrorText(int code) {
    static const size_t kMaxText = 79;
    std::string text = platform::SystemErrorText(code);
    if (text.empty()) return text;
    // The cut to 79 characters comes before carriage returns are dropped, so the cleaned text can
    // be shorter than 79.
    if (text.size() > kMaxText) text.resize(kMaxText);
    std::string clean;
    for (char c : text) {
        if (c == '\r') continue;
        clean += c == '\n' ? ' ' : c;
    }
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, " (Error code %d)", code);
    return clean + suffix;
}
