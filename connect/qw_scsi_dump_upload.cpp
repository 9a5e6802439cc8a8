/*
 * Reads an SP dump from a disk in fixed segments and passes each one to the base upload's writer.
 * The constructor sizes the segment buffer once. TransferDump takes the dump's first block for the
 * current SP from the page, checks that the area fits 32-bit block numbers, and then alternates
 * ReadSegment and WriteSegment, advancing lba_ each time, until bytesWritten_ reaches dumpSize_.
 * It ends with VerifyWrittenSize.
 */
#include "connect/qw_scsi_dump_upload.h"

#include <new>

#include "connect/qw_connect_log.h"
#include "connect/qw_page30.h"
#include "connect/qw_page39.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_revision.h"

namespace {

constexpr int kInternalError = 7;
constexpr int kReadFailure = 11;
constexpr uint64_t kBlockNumbers = uint64_t{1} << 32;

}  // namespace

QW_ScsiDumpUpload::QW_ScsiDumpUpload(QW_Pipe& pipe, const std::string& directory, int disk, int selection)
    : QW_DumpUpload(pipe, directory, disk, selection) {
    try {
        // A failed allocation goes to HandleOutOfMemory instead of leaving the constructor as an
        // exception.
        segment_.assign(segmentLength_, 0);
    } catch (const std::bad_alloc&) {
        HandleOutOfMemory();
    }
}

std::string QW_ScsiDumpUpload::GetStatusText(int value) const {
    return "page 30 SCSI mode sense failure=" + std::to_string(value);
}

void QW_ScsiDumpUpload::TransferDump() {
    lba_ = page_->GetDumpLBA(currentSp_);
    // The sum is done in 64 bits so lba_ plus the block count cannot wrap. For example, lba
    // 0xFFFFFFF0 with 32 blocks sums to 2^32 + 16 and is refused, while an area ending exactly at
    // 2^32 passes.
    if (uint64_t{lba_} + dumpSize_ / kBlockSize > kBlockNumbers) {
        SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kInternalError,
                         "INTERNAL: Dump area beyond the block numbers: lba= " + std::to_string(lba_) +
                             ", blocks= " + std::to_string(dumpSize_ / kBlockSize));
    }
    while (bytesWritten_ < dumpSize_) {
        ReadSegment();
        WriteSegment(segment_.data(), segmentLength_);
        lba_ += segmentLength_ / kBlockSize;
    }
    VerifyWrittenSize();
}

void QW_ScsiDumpUpload::ReadSegment() {
    bool show = QW_ConnectLog().ShouldLog(QW_LOG_TRACE) != 0;
    QW_PassThroughRead read = QW_ReadThroughPage30(pipe_, disk_, lba_, segment_.data(), segmentLength_, show);
    // The transfer error is stored for CheckError to act on. After that, a page that did not come
    // back and a non-zero SCSI status each raise their own error.
    heldError_ = read.error;
    CheckError();
    if (!read.pageReturned) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 3, kReadFailure, "");
    if (read.status != 0) SetAndThrowError(QW_ConnectWhatString(), QW_HERE, 0, read.status, "");
}
