// The transfer runs of the pipes (dump upload, CRU block read, firmware
// download) are built on their own; until they are, each operation fails
// with ENOSYS and touches neither the SP nor the file system.
#include <cerrno>

#include "connect/qw_cru_block_read.h"
#include "connect/qw_scsi_dump_upload.h"
#include "connect/qw_scsi_pipe.h"
#include "connect/qw_sync_pipe.h"

namespace {

QW_DebugErrorMessage NotAvailable(const char* origin, std::string (*text)(int)) {
    return QW_ConnectError(origin, text(ENOSYS), ENOSYS);
}

}  // namespace

QW_DebugErrorMessage QW_SyncPipe::UploadDump(const std::string&, int, int) {
    return NotAvailable("QW_SyncPipe::UploadDump()", QW_SyncPipeErrorText);
}

QW_DebugErrorMessage QW_SyncPipe::CruBlockRead(const std::string& path, int cru, int firstBlock,
                                               int blockCount) {
    QW_SyncCruBlockRead read(*this, path, cru, firstBlock, blockCount);
    return read.Run();
}

QW_DebugErrorMessage QW_ScsiPipe::UploadDump(const std::string& directory, int disk, int selection) {
    QW_ScsiDumpUpload upload(*this, directory, disk, selection);
    return upload.Upload();
}

QW_DebugErrorMessage QW_ScsiPipe::CruBlockRead(const std::string& path, int cru, int firstBlock,
                                               int blockCount) {
    QW_ScsiCruBlockRead read(*this, path, cru, firstBlock, blockCount);
    return read.Run();
}
