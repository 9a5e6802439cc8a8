// The transfer operations of the two pipes: each builds the run object of
// its kind, runs it and returns the run's result.
#include "connect/qw_cru_block_read.h"
#include "connect/qw_scsi_dump_upload.h"
#include "connect/qw_scsi_pipe.h"
#include "connect/qw_sync_dump_upload.h"
#include "connect/qw_sync_pipe.h"

QW_DebugErrorMessage QW_SyncPipe::UploadDump(const std::string& directory, int disk, int selection) {
    // The block protocol runs on the port the UPLOAD frame was sent over.
    QW_PipeOpenHold hold(*this);
    QW_SyncDumpUpload upload(*this, directory, disk, selection);
    return upload.Upload();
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
