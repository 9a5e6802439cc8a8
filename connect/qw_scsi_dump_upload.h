// The SP dump upload through SCSI pass-through: the selected dump is read
// straight from the disk that holds it, segment by segment, each a READ(10)
// of 16 blocks the SP runs on the disk through the pass-through page 0x30.
// A dump's area starts at the same block on every disk (page 0x39).
#pragma once

#include <cstdint>
#include <vector>

#include "connect/qw_dump_upload.h"

class QW_ScsiDumpUpload : public QW_DumpUpload {
public:
    QW_ScsiDumpUpload(QW_Pipe& pipe, const std::string& directory, int disk, int selection);

protected:
    // "page 30 SCSI mode sense failure=" and the value in decimal.
    std::string GetStatusText(int value) const override;
    // A dump area that reaches beyond the 32-bit block numbers is refused.
    void TransferDump() override;
    void ReadSegment();

    uint32_t segmentLength_ = kSegmentSize;
    std::vector<uint8_t> segment_;
    uint32_t lba_ = 0;
};
