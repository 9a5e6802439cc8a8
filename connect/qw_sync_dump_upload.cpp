/*
 * Runs a serial dump upload on top of a sync pipe. TransferDump sends the UPLOAD frame through the
 * pipe, then works on a second descriptor taken from the pipe, alternating _readHeader and
 * _readBody until a status block has been read. Each header and each non-status body is answered
 * with a 4-byte big-endian reply; a reply asking for a resend makes the host read that header or
 * segment again, and expected_ and resends_ are kept in step with it. _readPort and _writePort
 * move the bytes, and every failure, bad status, run of resends or surplus segment ends the run
 * through SetAndThrowError. The waits come from g_timing, which all uploads in the process share.
 */
#include "connect/qw_sync_dump_upload.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "connect/qw_connect_globals.h"
#include "connect/qw_connect_log.h"
#include "connect/qw_firmware_download.h"
#include "connect/qw_page39.h"
#include "connect/qw_sync_pipe.h"
#include "foundation/qw_globals.h"
#include "foundation/qw_osa.h"
#include "foundation/qw_revision.h"
#include "platform/serial_port.h"

namespace {

// The reply name's length, passed to the frame command; it matches the six letters of "UPLOAD".
constexpr int kReplyNameLength = 6;
// The reply's data lands at offset 8 of the reply page, so the status at 9 is the reply's second
// data byte.
constexpr uint32_t kReplyPageLength = 12;
constexpr uint32_t kStatusAt = 9;
constexpr int32_t kDataBlock = 0, kStatusBlock = 1, kZeroBlock = 2;
constexpr int32_t kAccepted = 0;
// Reply codes written back to the SP; each is sent as a 4-byte big-endian value.
constexpr int32_t kSequenceOutOfOrder = -252;
constexpr int32_t kBadBlockType = -253;
constexpr int32_t kResendSegment = -254;
constexpr int32_t kHostWriteFailed = -255;
constexpr uint32_t kUploadComplete = 6;
// The checksum after each data body, so data_ holds a segment and its checksum and one read takes
// a whole body.
constexpr uint32_t kChecksumLength = 4;
// Values passed to SetAndThrowError for the failures of this file.
constexpr int kPipeNotOpen = 1;
constexpr int kRetriesExhausted = 2;
constexpr int kSizeMismatch = 10;
constexpr int kReadFailure = 11;

// Shared by every QW_SyncDumpUpload in the process; SetTiming swaps it for all of them at once.
QW_UploadTiming g_timing;

constexpr char kTag[] = "QW_SyncDumpUpload";

uint32_t BigEndian32(const uint8_t* b) { return QW_GetBigEndian32(kTag, b); }

const char* BlockTypeName(int32_t type) {
    switch (type) {
        case kDataBlock: return "data";
        case kStatusBlock: return "status";
        case kZeroBlock: return "zero";
        default: return "unknown";
    }
}

}  // namespace

// reply_ is handed to the base as the reply page, so ExecuteCommand fills this command's own
// 12-byte page.
QW_UploadCommand::QW_UploadCommand()
    : QW_SerialFrameCommand(&reply_, kDataIn, "QW_UploadCommand", "_serialUpload", "UPLOAD", "",
                            kReplyNameLength),
      reply_(kReplyPageLength) {}

// Byte kStatusAt of the reply page as filled by the last execution; _initiate treats anything but
// 0 as a refusal.
uint8_t QW_UploadCommand::GetStatus() const {
    uint8_t status = reply_.BuildPage8Bit("QW_UploadCommand::GetStatus()", kStatusAt, 0xFF, 0);
    QW_CONNECT_LOG(QW_LOG_DEBUG) << "status from upload initiate=" << unsigned(status) << std::endl;
    return status;
}

// data_ is sized once here and only zeroed and refilled later.
QW_SyncDumpUpload::QW_SyncDumpUpload(QW_SyncPipe& pipe, const std::string& directory, int disk, int selection)
    : QW_DumpUpload(pipe, directory, disk, selection), syncPipe_(pipe), data_(kSegmentSize + kChecksumLength) {}

// Returns the old waits so that a caller can put them back.
QW_UploadTiming QW_SyncDumpUpload::SetTiming(const QW_UploadTiming& timing) {
    QW_UploadTiming previous = g_timing;
    g_timing = timing;
    return previous;
}

std::string QW_SyncDumpUpload::GetStatusText(int value) const {
    switch (value) {
        case 1: return QW_TransferReasonText(9);
        case 2: return QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(5);
        case 3: return QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(7);
        case 4: return QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(8);
        case 5: return QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(32);
        case 6: return "Upload complete";
        case 7: return "Bad host status";
        default: return "Unknown error occurred";
    }
}

// The loop ends only after a status block, and _readBody returns from one only when the status is
// kUploadComplete; every other status throws. The pause runs only when more than one dump is
// listed, before the written size is checked.
void QW_SyncDumpUpload::TransferDump() {
    _initiate();
    do {
        _readHeader();
        _readBody();
    } while (blockType_ != kStatusBlock);
    if (_listLength() > 1) {
        QW_CONNECT_LOG(QW_LOG_DEBUG) << "Sleeping " << g_timing.pauseMs / 1000 << " seconds before the next upload"
                                     << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(g_timing.pauseMs));
    }
    VerifyWrittenSize();
}

// Sends UPLOAD through the pipe, then switches to raw reads and writes on the pipe's port.
void QW_SyncDumpUpload::_initiate() {
    QW_CONNECT_LOG(QW_LOG_DEBUG) << "Sending upload command to SP" << std::endl;
    QW_UploadCommand upload;
    heldError_ = syncPipe_.ExecuteCommand(upload);
    CheckError();
    uint8_t status = upload.GetStatus();
    if (status != 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 1, status, "");

    // Kind 0 gives the pipe's cached duplicate of its descriptor, which the pipe closes itself;
    // the upload never closes it.
    port_ = syncPipe_.GetFileDescriptor(0);
    if (port_ == QW_OSA::GetInvalidDescriptor()) {
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kPipeNotOpen, "");
    }
    QW_CONNECT_LOG(QW_LOG_DEBUG) << "Attaching to open pipe. Descriptor=" << port_ << std::endl;
    // F_GETFD only checks that the descriptor is still open.
    if (::fcntl(port_, F_GETFD) < 0) {
        int code = errno;
        QW_CONNECT_LOG(QW_LOG_ERROR) << "Failed attaching to open pipe. Descriptor= " << port_ << std::endl;
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, code, "");
    }
    uint8_t parameters[4] = {0, 0, disk_, currentSp_};
    _writePort(parameters, sizeof parameters);
    // SP B's sequence numbers continue after SP A's: with dumpSize_ 81920 and kSegmentSize 8192,
    // SP B's first block must carry 10. The counters start fresh for each dump.
    expected_ = currentSp_ == 0 ? 0 : dumpSize_ / kSegmentSize;
    resends_ = 0;
    segmentsReceived_ = 0;
}

// Repeats until a header is accepted; each rejected header is answered, counted, and read again.
void QW_SyncDumpUpload::_readHeader() {
    do {
        resend_ = 0;
        // Zeroing both buffers means a short-lived header cannot leak old bytes into the decode or
        // the reply.
        std::fill(std::begin(header_), std::end(header_), 0);
        std::fill(std::begin(reply_), std::end(reply_), 0);
        _readPort(header_, sizeof header_);
        sequence_ = BigEndian32(header_);
        blockType_ = static_cast<int32_t>(BigEndian32(header_ + 4));
        QW_CONNECT_LOG(QW_LOG_DEBUG) << "SP block type=" << blockType_ << " (" << BlockTypeName(blockType_) << ")"
                                     << std::endl;
        int32_t reply = kAccepted;
        // Only -1 to 3 are known types; anything else is rejected.
        if (blockType_ < -1 || blockType_ > 3) {
            reply = kBadBlockType;
            resend_ = 1;
            QW_CONNECT_LOG(QW_LOG_WARNING) << "Bad upload header type from SP:" << blockType_
                                           << ". Requesting SP to resend header for segment "
                                           << bytesWritten_ / kSegmentSize << std::endl;
        } else if (blockType_ != kStatusBlock) {
            // Status blocks are not numbered, so only the other types are checked against
            // expected_.
            if (sequence_ != expected_) {
                reply = kSequenceOutOfOrder;
                resend_ = 1;
                QW_CONNECT_LOG(QW_LOG_WARNING) << "Sequence out of order. sequence=" << sequence_
                                               << ", expected=" << expected_
                                               << ". Requesting SP to resend header for segment "
                                               << bytesWritten_ / kSegmentSize << std::endl;
            } else {
                QW_CONNECT_LOG(QW_LOG_TRACE) << "Sequence=" << sequence_ << std::endl;
                // expected_ moves on before the body is read; _readBody moves it back if the body
                // must come again, so the repeated block keeps its number (expected_ 5, header 5
                // accepted, bad checksum, expected_ back to 5).
                ++expected_;
            }
        }
        QW_PutBigEndian32(kTag, reply_, static_cast<uint32_t>(reply));
        _writeReply();
        // The reply goes out first, so the SP has the resend request even when _countResend then
        // throws.
        if (resend_) _countResend();
    } while (resend_);
}

// Reads the body that blockType_ announces, writes its segment, and answers it. No reply is
// written for a status body.
void QW_SyncDumpUpload::_readBody() {
    resend_ = 0;
    // Zeroing data_ makes zero blocks and bodiless blocks write a segment of zeros through the
    // same WriteSegment call.
    std::fill(data_.begin(), data_.end(), 0);
    int32_t reply = kAccepted;
    switch (blockType_) {
        case kStatusBlock:
            _readPort(reply_, sizeof reply_);
            lastStatus_ = BigEndian32(reply_);
            QW_CONNECT_LOG(QW_LOG_DEBUG) << "SP sent status=" << lastStatus_ << std::endl;
            if (lastStatus_ == kUploadComplete) return;
            // The status value itself is passed on as the error's value.
            SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 0, static_cast<int>(lastStatus_), "");
            return;
        case kZeroBlock:
            _readPort(zeroMarker_, sizeof zeroMarker_);
            // The zero marker must be all ones.
            if (BigEndian32(zeroMarker_) != 0xFFFFFFFF) {
                reply = kResendSegment;
                resend_ = 1;
                QW_CONNECT_LOG(QW_LOG_WARNING) << "Invalid zero page response. Received="
                                               << static_cast<int32_t>(BigEndian32(zeroMarker_)) << ", Expected=" << -1
                                               << ". Requesting SP to resend segment " << bytesWritten_ / kSegmentSize
                                               << std::endl;
            }
            break;
        case kDataBlock: {
            _readPort(data_.data(), data_.size());
            checksum_ = BigEndian32(data_.data() + kSegmentSize);
            QW_CONNECT_LOG(QW_LOG_DEBUG) << " checksum=" << checksum_ << std::endl;
            uint8_t sum[4] = {0, 0, 0, 0};
            // Byte i is XORed into sum[i % 4]: for data 01 02 03 04 05 the sum is 04 02 03 04,
            // read big-endian and compared with the sent checksum.
            for (uint32_t i = 0; i < kSegmentSize; ++i) sum[i % 4] ^= data_[i];
            uint32_t calculated = BigEndian32(sum);
            if (calculated != checksum_) {
                reply = kResendSegment;
                resend_ = 1;
                QW_CONNECT_LOG(QW_LOG_WARNING) << "Bad checksum from SP. Requesting SP to resend segment "
                                               << bytesWritten_ / kSegmentSize << ". calculated:" << calculated
                                               << ", given:" << checksum_ << std::endl;
            }
            break;
        }
        default:
            // Types -1 and 3 carry no body; like a zero block they stand for
            // a segment of zeros, which is written as such.
            QW_CONNECT_LOG(QW_LOG_DEBUG) << "SP block type " << blockType_ << " carries no body" << std::endl;
            break;
    }
    if (resend_) {
        // The block comes again under the same sequence number.
        --expected_;
    } else {
        // Every block but the status block stands for one segment of the dump.
        resends_ = 0;
        // segmentsReceived_ starts at 0 for each SP, so each SP is limited to the dump's own
        // segment count.
        if (++segmentsReceived_ > dumpSize_ / kSegmentSize) {
            QW_CONNECT_LOG(QW_LOG_INTERNAL) << "The SP sent more segments (" << segmentsReceived_
                                            << ") than page 39 gives for the dump (" << dumpSize_ / kSegmentSize
                                            << ")" << std::endl;
            SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kSizeMismatch, "");
        }
        // A failed write is reported to the SP as -255 instead of thrown, and the upload goes on
        // with the next header.
        try {
            WriteSegment(data_.data(), kSegmentSize);  // zeros for a block without data
            reply = kAccepted;
        } catch (const QW_DebugErrorMessage&) {
            reply = kHostWriteFailed;
        }
    }
    QW_PutBigEndian32(kTag, reply_, static_cast<uint32_t>(reply));
    _writeReply();
    if (resend_) _countResend();
}

// resends_ counts header and body requests together and is reset only by an accepted body; with
// maxResends 32 the 33rd request in a row throws.
void QW_SyncDumpUpload::_countResend() {
    if (++resends_ > g_timing.maxResends) {
        QW_CONNECT_LOG(QW_LOG_ERROR) << "The SP was asked " << resends_ - 1
                                     << " times in a row to send a block again" << std::endl;
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kRetriesExhausted, "");
    }
}

void QW_SyncDumpUpload::_writeReply() { _writePort(reply_, sizeof reply_); }

// Reads exactly n bytes. The first read does not wait; after an empty read, each pass waits up to
// emptyReadWaitMs first. Any bytes restore tries, so with emptyReads 10 the read throws only after
// ten waits in a row that brought nothing.
void QW_SyncDumpUpload::_readPort(uint8_t* data, size_t n) {
    QW_CONNECT_LOG(QW_LOG_TRACE) << "Attempting to read " << n << " bytes off port ..." << std::endl;
    platform::SerialDescriptor line(port_);
    size_t total = 0;
    int tries = g_timing.emptyReads;
    bool waited = false;
    while (total < n) {
        long got = 0;
        if (waited) {
            int ready = line.WaitReadable(g_timing.emptyReadWaitMs);
            // A failed wait takes the read's error path; a wait that ends with or without input
            // still tries the read.
            if (ready < 0) got = ready;
        }
        if (got == 0) got = line.Read(data + total, n - total);
        if (got < 0) {
            QW_CONNECT_LOG(QW_LOG_ERROR) << "Bad read from SP" << std::endl;
            SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, static_cast<int>(-got), "");
        }
        if (got > 0) {
            total += static_cast<size_t>(got);
            QW_CONNECT_LOG(QW_LOG_TRACE) << "Read " << got << " bytes out of " << n << ". Cummulative=" << total
                                         << std::endl;
            tries = g_timing.emptyReads;
            waited = false;
            // Guards against a Read that returns more than was asked.
            if (total > n) {
                QW_CONNECT_LOG(QW_LOG_INTERNAL) << "The total bytes read (" << total
                                                << ") somehow exceeded the requested bytes read (" << n << ")"
                                                << std::endl;
                SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kReadFailure, "");
            }
            continue;
        }
        if (tries == 0) {
            QW_CONNECT_LOG(QW_LOG_TRACE) << "totalBytesRead=" << total << std::endl;
            SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kRetriesExhausted, "");
        }
        --tries;
        QW_CONNECT_LOG(QW_LOG_TRACE) << "No bytes read, sleeping " << g_timing.emptyReadWaitMs / 1000
                                     << " second(s)." << std::endl;
        waited = true;
    }
}

void QW_SyncDumpUpload::_writePort(const uint8_t* data, size_t n) {
    QW_CONNECT_LOG(QW_LOG_TRACE) << "Writing " << n << " bytes to port" << std::endl;
    // Any non-zero result is a system error code and ends the run.
    int code = QW_WriteSerialBytes(port_, data, n);
    if (code != 0) {
        QW_CONNECT_LOG(QW_LOG_ERROR) << QW_OSA::GetSystemErrorText(code) << " (" << code << ")" << std::endl;
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, code, "");
    }
}
