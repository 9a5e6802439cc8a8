/*
 * Copies a block range of one CRU into a host file. The constructor checks the range and allocates
 * one chunk buffer. Run checks the count, then calls OpenFile, the subclass's Transfer and
 * CloseFile, and turns any thrown error into the returned result. The SCSI subclass alternates
 * ReadChunk and WriteSegment while advancing lba_ and bytesDone_, and VerifyWrittenSize checks the
 * total at the end.
 */
#include "connect/qw_cru_block_read.h"

#include <cstdio>
#include <new>

#include "connect/qw_page30.h"
#include "connect/qw_pipe.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_osa.h"
#include "foundation/qw_revision.h"

namespace {

// Reason codes of this run, turned into text by GetReasonText; 12 has its own text here, and the
// others come from QW_TransferReasonText.
constexpr int kNotOnSerialLine = 12;
constexpr int kUnknownFailure = 13;
constexpr int kInternalError = 7;
constexpr int kSizeMismatch = 10;
constexpr int kNullPointer = 4;
constexpr int kReadFailure = 11;
// 2^32, one past the highest block number a 32-bit LBA can hold; a range may end exactly there.
constexpr uint64_t kBlockNumbers = uint64_t{1} << 32;
constexpr int kValueOutOfRange = 1;  // common reason codes
constexpr int kUnableToOpenFile = 25;

std::string StatusFailureText(int value) { return "page 30 SCSI mode sense failure=" + std::to_string(value); }

}  // namespace

QW_CruBlockRead::QW_CruBlockRead(QW_Pipe& pipe, const std::string& path, int cru, int firstBlock,
                                 int blockCount)
    : pipe_(pipe),
      cru_(cru),
      totalBytes_(0),
      lba_(static_cast<uint32_t>(firstBlock)),
      path_(path),
      deviceName_(pipe.GetDeviceName()),
      firstBlock_(firstBlock),
      blockCount_(blockCount) {
    // A negative count gives 0 bytes here and is refused in Run. With 128 blocks, bytes is 128 *
    // 512 = 65536. A range is valid only when it starts at 0 or later, its bytes fit in 32 bits
    // and it ends at or before block 2^32.
    uint64_t bytes = blockCount < 0 ? 0 : static_cast<uint64_t>(blockCount) * kBlockSize;
    rangeValid_ = firstBlock >= 0 && blockCount >= 0 && bytes <= UINT32_MAX &&
                  static_cast<uint64_t>(firstBlock) + static_cast<uint64_t>(blockCount) <= kBlockNumbers;
    // totalBytes_ stays 0 for an invalid range, which Run refuses before any transfer.
    if (rangeValid_) totalBytes_ = bytes;
    // An allocation failure goes to HandleOutOfMemory instead of escaping the constructor.
    try {
        chunk_.assign(kChunkSize, 0);
    } catch (const std::bad_alloc&) {
        HandleOutOfMemory();
    }
}

QW_CruBlockRead::~QW_CruBlockRead() { CloseFile(); }

QW_DebugErrorMessage QW_CruBlockRead::Run() {
    try {
        // As many blocks as the command line lets a user ask for: a request
        // from elsewhere must not make the host write gigabytes.
        if (blockCount_ < 1 || blockCount_ > kMaxBlocks) {
            // Checked before rangeValid_, so a count of 0 or 200 reports reason 1 rather than
            // reason 7.
            SetAndThrowReason(QW_HERE, kValueOutOfRange, static_cast<uint32_t>(blockCount_), kMaxBlocks);
        }
        if (!rangeValid_) {
            char extra[96];
            std::snprintf(extra, sizeof extra, "INTERNAL: Bad block range: first= %d, count= %d",
                          firstBlock_, blockCount_);
            SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, kInternalError, extra);
        }
        OpenFile();
        Transfer();
        // CloseFile runs on every path, after success and in both handlers, and the destructor
        // calls it once more.
        CloseFile();
    } catch (const QW_DebugErrorMessage& error) {
        heldError_ = error;
        CloseFile();
    } catch (...) {
        // Any other exception becomes reason 13 without being rethrown, so Run always returns a
        // result.
        SetError(QW_ConnectWhatString(), QW_HERE, 2, kUnknownFailure, "");
        CloseFile();
    }
    return heldError_;
}

// Kind 2 means reason and kind 3 system here; QW_DumpUpload::SetError maps them the other way
// round, so kind values do not carry over between the two classes.
void QW_CruBlockRead::SetError(const std::string& applicationText, const std::string& origin, int kind,
                               int value, const std::string& extraText) {
    TextSource source = kind == 1   ? TextSource::kSerialStatus
                        : kind == 2 ? TextSource::kReason
                        : kind == 3 ? TextSource::kSystem
                                    : TextSource::kStatus;
    _setError(applicationText, origin, source, value, extraText);
}

std::string QW_CruBlockRead::GetReasonText(int code) const {
    if (code == kNotOnSerialLine) return "This feature is not implemented on the serial line yet.";
    return QW_TransferReasonText(code);
}

void QW_CruBlockRead::OpenFile() {
    bool refused = false;
    int code = file_.Open(path_, refused);
    if (refused) SetAndThrowReason(QW_HERE, kUnableToOpenFile);
    if (code != 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, code, path_);
}

void QW_CruBlockRead::WriteSegment(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, kNullPointer, "");
    int code = file_.Write(data, length);
    if (code != 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, code, path_);
    bytesDone_ += length;
}

void QW_CruBlockRead::CloseFile() { file_.Close(); }

void QW_CruBlockRead::VerifyWrittenSize() {
    if (bytesDone_ != totalBytes_) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, kSizeMismatch, "");
}

std::string QW_ScsiCruBlockRead::GetStatusText(int value) const { return StatusFailureText(value); }

void QW_ScsiCruBlockRead::Transfer() {
    while (bytesDone_ < totalBytes_) {
        ReadChunk();
        // Only the last write is cut to the bytes left. For 20 blocks (10240 bytes), the first
        // pass writes 8192 and moves lba_ by 16; the second writes 2048 and moves it by 4.
        if (bytesDone_ + chunkSize_ > totalBytes_) chunkSize_ = static_cast<uint32_t>(totalBytes_ - bytesDone_);
        WriteSegment(chunk_.data(), chunkSize_);
        lba_ += chunkSize_ / kBlockSize;
    }
    VerifyWrittenSize();
}

void QW_ScsiCruBlockRead::ReadChunk() {
    QW_PassThroughRead read =
        QW_ReadThroughPage30(pipe_, static_cast<uint8_t>(cru_), lba_, chunk_.data(), chunkSize_, false);
    // The pipe's error is stored before CheckError, so CheckError looks at it before the page and
    // status checks below.
    heldError_ = read.error;
    CheckError();
    if (!read.pageReturned) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, kReadFailure, "");
    if (read.status != 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 0, read.status, "");
}

std::string QW_SyncCruBlockRead::GetStatusText(int value) const { return StatusFailureText(value); }

void QW_SyncCruBlockRead::Transfer() {
    // Fails with reason 12, after Run has already opened the output file.
    SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 2, kNotOnSerialLine, "");
}
