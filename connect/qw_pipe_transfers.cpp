// The transfer runs of the pipes (dump upload, CRU block read, firmware
// download) are built on their own; until they are, each operation fails
// with ENOSYS and touches neither the SP nor the file system.
#include <cerrno>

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

QW_DebugErrorMessage QW_SyncPipe::CruBlockRead(const std::string&, int, int, int) {
    return NotAvailable("QW_SyncPipe::CruBlockRead()", QW_SyncPipeErrorText);
}

QW_DebugErrorMessage QW_SyncPipe::DownloadFirmare(std::istream&, int, int, const QW_DiskMap*) {
    return NotAvailable("QW_SyncPipe::DownloadFirmare()", QW_SyncPipeErrorText);
}

QW_DebugErrorMessage QW_ScsiPipe::UploadDump(const std::string&, int, int) {
    return NotAvailable("QW_ScsiPipe::UploadDump()", QW_ScsiPipeErrorText);
}

QW_DebugErrorMessage QW_ScsiPipe::CruBlockRead(const std::string&, int, int, int) {
    return NotAvailable("QW_ScsiPipe::CruBlockRead()", QW_ScsiPipeErrorText);
}

QW_DebugErrorMessage QW_ScsiPipe::DownloadFirmare(std::istream&, int, int, const QW_DiskMap*) {
    return NotAvailable("QW_ScsiPipe::DownloadFirmare()", QW_ScsiPipeErrorText);
}
