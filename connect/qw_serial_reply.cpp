#include "connect/qw_serial_reply.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "connect/qw_connect_globals.h"
#include "connect/qw_pipe.h"
#include "connect/qw_sync_pipe.h"
#include "foundation/qw_globals.h"
#include "foundation/qw_trace.h"

namespace {

constexpr int kTimeOutCode = 8;
constexpr uint32_t kDataOffset = 8;
const char kTimeOutOrigin[] = "QW_SyncPipe::_readTTY()";

enum class Fill { kDone, kTimedOut, kFailed };

// Reads until size bytes have arrived. Ends with kTimedOut after more than
// waits waits of waitMs without input, with kFailed (and the errno value in
// error) when the line fails. afterRead runs after every read that brought
// bytes and may end the read early by returning false.
template <typename AfterRead>
Fill FillBuffer(platform::SerialLine& line, uint8_t* buffer, size_t size, size_t& got, int waitMs,
                int waits, int& error, AfterRead afterRead) {
    int silent = 0;
    bool promised = false;  // the last wait reported input
    while (got < size) {
        long n = line.Read(buffer + got, size - got);
        if (n < 0) {
            error = static_cast<int>(-n);
            return Fill::kFailed;
        }
        if (n > 0) {
            got += static_cast<size_t>(n);
            promised = false;
            if (!afterRead()) return Fill::kDone;
            continue;
        }
        // Input announced but none there counts as silence too, so that a
        // line that keeps announcing nothing cannot spin for ever.
        if (promised && ++silent > waits) return Fill::kTimedOut;
        int ready = line.WaitReadable(waitMs);
        if (ready < 0) {
            error = -ready;
            return Fill::kFailed;
        }
        promised = ready > 0;
        if (ready == 0 && ++silent > waits) return Fill::kTimedOut;
    }
    return Fill::kDone;
}

Fill FillBuffer(platform::SerialLine& line, uint8_t* buffer, size_t size, int waitMs, int waits,
                int& error) {
    size_t got = 0;
    return FillBuffer(line, buffer, size, got, waitMs, waits, error, [] { return true; });
}

QW_DebugErrorMessage TimeOut() {
    return QW_ConnectError(kTimeOutOrigin, QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(kTimeOutCode),
                           kTimeOutCode);
}

QW_DebugErrorMessage ReadFailed(const char* origin, int code) {
    return QW_ConnectError(origin, QW_SyncPipeErrorText(code), static_cast<uint32_t>(code));
}

}  // namespace

QW_DebugErrorMessage QW_ReadSerialReply(platform::SerialLine& line, QW_Page& reply, int nameLength,
                                        const QW_SerialTiming& timing) {
    uint8_t* data = reply.GetData();
    uint32_t length = reply.GetBufferLength();
    if (data == nullptr) {
        QW_Trace("QW_SyncPipe::_readTTY() NULL page");
        return QW_ConnectError("QW_SyncPipe::_readTTY() NULL buffer", "NULL buffer");
    }
    if (length < 4) {
        QW_Trace("QW_SyncPipe::_readTTY() zero transfer");
        return QW_ConnectError("QW_SyncPipe::_readTTY() no data", "Transfer Too Small", length);
    }
    std::memset(data, 0, length);
    const size_t t = static_cast<size_t>(std::clamp(nameLength, 0, kQW_MaxSerialNameLength));
    uint8_t header[3] = {};
    // One byte more than the longest name: room for the code of an "ERR" reply.
    uint8_t name[kQW_MaxSerialNameLength + 1] = {};
    int error = 0;

    // Header: the frame mark and the length of the rest.
    switch (FillBuffer(line, header, sizeof header, timing.headerWaitMs, timing.headerWaits, error)) {
        case Fill::kTimedOut: return TimeOut();
        case Fill::kFailed:
            return QW_ConnectError("QW_SyncPipe::_sendCommand() Error reading serial header",
                                   QW_SyncPipeErrorText(error), static_cast<uint32_t>(error),
                                   header[0], header[1], header[2]);
        case Fill::kDone: break;
    }
    if (header[0] != 0x01) {
        return QW_ConnectError("QW_SyncPipe::_readTTY() bad serial mark read", kQW_BadSerialMarkReceived,
                               header[0], header[1], header[2]);
    }
    const uint32_t declared = QW_GetBigEndian16("QW_SyncPipe::_readTTY()", header + 1);

    // Name. An "ERR" reply carries its code in the byte after the three letters.
    size_t got = 0;
    bool errorReply = false;
    Fill named = FillBuffer(line, name, t, got, timing.nameWaitMs, timing.nameWaits, error, [&] {
        errorReply = got >= 3 && std::memcmp(name, "ERR", 3) == 0;
        return !errorReply;
    });
    if (errorReply) {
        if (got < 4) {
            // The code has not arrived yet: wait for it as for the name.
            int ignored = 0;
            size_t have = got;
            FillBuffer(line, name, 4, have, timing.nameWaitMs, timing.nameWaits, ignored, [] { return true; });
            got = have;
        }
        uint8_t code = got >= 4 ? name[3] : 0;
        return QW_ConnectError("QW_SyncPipe::_readTTY() ERROR returned from TRELK",
                               QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(QW_SerialReplyCode{code}),
                               code);
    }
    if (named == Fill::kTimedOut) return TimeOut();
    if (named == Fill::kFailed) return ReadFailed("QW_SyncPipe::_readTTY() Serial Command string error", error);

    // The length counts the name, the data and three more bytes (the length
    // field's second byte, the checksum and the line feed).
    if (declared < t + 3) {
        return QW_ConnectError("QW_SyncPipe::_readTTY() bad serial length", "Bad Serial Length Received",
                               declared, static_cast<uint32_t>(t));
    }
    const uint32_t dataLength = declared - static_cast<uint32_t>(t) - 3;
    const uint32_t room = length > kDataOffset ? length - kDataOffset : 0;
    const uint32_t kept = std::min(dataLength, room);
    Fill filled = FillBuffer(line, data + kDataOffset, kept, timing.dataWaitMs, timing.dataWaits, error);
    if (filled == Fill::kDone && kept < dataLength) {
        QW_Trace("QW_SyncPipe::_readTTY() reply data cut to the buffer %u %u", dataLength, room);
        std::vector<uint8_t> dropped(dataLength - kept);
        filled = FillBuffer(line, dropped.data(), dropped.size(), timing.dataWaitMs, timing.dataWaits, error);
    }
    if (filled == Fill::kTimedOut) return TimeOut();
    if (filled == Fill::kFailed) return ReadFailed("QW_SyncPipe::_readTTY() read data error", error);

    // Checksum and line feed: read, not compared.
    uint8_t trailer[2];
    switch (FillBuffer(line, trailer, sizeof trailer, timing.trailerWaitMs, timing.trailerWaits, error)) {
        case Fill::kTimedOut: return TimeOut();
        case Fill::kFailed: return ReadFailed("QW_SyncPipe::_readTTY() read data error", error);
        case Fill::kDone: break;
    }
    return QW_DebugErrorMessage();
}
