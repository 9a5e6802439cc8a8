// The pass-through page 0x30: a SCSI command the SP runs against one of its
// disks (CRUs). A mode select of the page hands the SP the command; a mode
// sense of the page with a data area fetches the disk's SCSI status and the
// data the command read.
//
// Layout (buffer offsets, n data bytes):
//   0-7    mode parameter header, zero
//   8      page code 0x30
//   9-10   page length, n + 17
//   11     CRU number
//   12-23  the command's CDB (a 10-byte CDB fills 12-21)
//   24     SCSI status of the command on the disk (0 = good)
//   25-27  not interpreted
//   28-    the data
#pragma once

#include <cstdint>
#include <string>

#include "connect/qw_page.h"
#include "foundation/qw_error.h"

class QW_Pipe;
class QW_PipeCommand;

class QW_Page30 : public QW_ModePage {
public:
    static constexpr uint8_t kPageCode = 0x30;
    static constexpr uint32_t kDataOffset = 28;
    static constexpr uint32_t kMaxCdbLength = 12;

    // A zeroed page of n data bytes carrying the command for the CRU. A
    // command that is not 10 bytes long is logged and carried as far as it
    // fits.
    QW_Page30(const QW_PipeCommand& command, uint8_t cru, uint32_t n);
    ~QW_Page30() override = default;

    uint8_t GetPageCode() const override { return kPageCode; }
    // The report on standard output.
    void Dump() const override;
    // The 16-bit page length at 9.
    int GetPageLength() const override;
    // The whole buffer.
    int GetAllocationLength() const override { return static_cast<int>(GetBufferLength()); }

    uint8_t* GetData() const { return QW_Page::GetData() + kDataOffset; }
    uint8_t GetStatus() const;
    uint8_t GetCRU() const;

private:
    int commandDirection_;
    int commandTransferLength_;
};

// The outcome of one read through the pass-through page.
struct QW_PassThroughRead {
    QW_DebugErrorMessage error;  // the pipe's error of the select or the sense
    uint8_t status = 0;          // the disk's SCSI status, when the pipe succeeded
    bool pageReturned = true;    // false: the sense came back without page 0x30
};

// Reads length bytes at block lba of the CRU: READ(10) selected in page 0x30,
// then a sense of the page with a data area of length bytes, copied to out
// when the pipe and the disk both succeeded. With showPages the two pages
// are reported on standard output.
QW_PassThroughRead QW_ReadThroughPage30(QW_Pipe& pipe, uint8_t cru, uint32_t lba, uint8_t* out,
                                        uint32_t length, bool showPages);
