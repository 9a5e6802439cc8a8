// SCSI command descriptor blocks the SCSI pipe sends. Each names the page
// buffer that receives or supplies its data; multi-byte fields are
// big-endian.
#pragma once

#include <cstdint>

#include "connect/qw_pipe_command.h"

// INQUIRY: 12 00 00 00 A 00, A the page's buffer length (at most 255).
class QW_InquiryCommand : public QW_PipeCommand {
public:
    explicit QW_InquiryCommand(QW_Page& page);
    int GetTransferLength() const override;
};

// MODE SENSE(10) of the page's code, DBD set:
// 5A 08 C 00 00 00 00 A1 A0 00, A the page's buffer length.
class QW_ModeSenseCommand : public QW_PipeCommand {
public:
    explicit QW_ModeSenseCommand(QW_ModePage& page);
    int GetTransferLength() const override;
};

// MODE SELECT(10): 55 00 00 00 00 00 00 A1 A0 00, A the page's allocation length.
class QW_ModeSelectCommand : public QW_PipeCommand {
public:
    explicit QW_ModeSelectCommand(QW_ModePage& page);
    int GetTransferLength() const override;

private:
    QW_ModePage& page_;
};

// WRITE BUFFER of one chunk: 3B M B 00 00 00 L2 L1 L0 00, M the mode (3
// bits), B the buffer id, L the chunk's length. An empty chunk sends no data.
class QW_WriteBufferCommand : public QW_PipeCommand {
public:
    QW_WriteBufferCommand(QW_Page& chunk, int mode, int bufferId);
    int GetTransferLength() const override;
};

// SEND DIAGNOSTIC: 1D F 00 00 00 00, F starting as 0x04 (self-test). No data.
class QW_SendDiagnosticCommand : public QW_PipeCommand {
public:
    QW_SendDiagnosticCommand();
    int GetTransferLength() const override { return 0; }
    void SetResetModeBit(int flag);  // bit 3 of byte 1
    void SetDevOfLBit(int flag);     // bit 1
    void SetUnitOfLBit(int flag);    // bit 0

private:
    void _setBit(uint8_t mask, int flag);
    QW_ReplyBuffer reply_;
};

// READ(10) of 512-byte blocks: 28 00 L3 L2 L1 L0 00 N1 N0 00. Sent only
// wrapped in the pass-through page, which the SP runs against a disk.
class QW_ReadCommand : public QW_PipeCommand {
public:
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kMaxByteLength = 65535 * kBlockSize;

    // A byteLength of 0 or above kMaxByteLength is corrected to the nearest
    // bound, one that is not a whole number of blocks is rounded up to the
    // next block; each correction writes an INTERNAL record to the library's
    // log. The reply buffer holds byteLength bytes (at most kMaxByteLength)
    // when allocate is not 0 and byteLength is not 0, else 1 byte.
    QW_ReadCommand(uint32_t lba, uint32_t byteLength, int allocate);
    // The block count.
    int GetTransferLength() const override { return blockCount_; }

private:
    static uint32_t _replyLength(uint32_t byteLength, int allocate);
    QW_ReplyBuffer reply_;
    int blockCount_ = 0;
};
