/*
 * Fills in the descriptor blocks of the SCSI commands. Each constructor has the base allocate a
 * zeroed byte buffer of the block's size, names the page the data goes to or from, and writes the
 * opcode and length fields. GetTransferLength reports the data length the pipe moves. Commands
 * with no caller page carry their own QW_ReplyBuffer member as their page.
 */
#include "connect/qw_scsi_commands.h"

#include <algorithm>
#include <ostream>

#include "connect/qw_connect_log.h"
#include "foundation/qw_globals.h"

namespace {

// Gives a page's buffer length as an int: a null page yields 0, and a length above 0x7FFFFFFF is
// held at that value.
int BufferLength(const QW_Page* page) {
    uint32_t n = page != nullptr ? page->GetBufferLength() : 0;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

}  // namespace

QW_InquiryCommand::QW_InquiryCommand(QW_Page& page) : QW_PipeCommand(&page, kDataIn, 6) {
    uint8_t* b = _bytes();
    b[0] = 0x12;
    // The allocation length is one byte: a longer buffer asks for 255 bytes
    // rather than for its length cut to 8 bits.
    b[4] = static_cast<uint8_t>(std::min<uint32_t>(page.GetBufferLength(), 0xFF));
}

int QW_InquiryCommand::GetTransferLength() const { return BufferLength(GetPage()); }

QW_ModeSenseCommand::QW_ModeSenseCommand(QW_ModePage& page) : QW_PipeCommand(&page, kDataIn, 10) {
    BuildModeSense(page);
}

int QW_ModeSenseCommand::GetTransferLength() const { return BufferLength(GetPage()); }

QW_ModeSelectCommand::QW_ModeSelectCommand(QW_ModePage& page)
    : QW_PipeCommand(&page, kDataOut, 10), page_(page) {
    uint8_t* b = _bytes();
    b[0] = 0x55;
    QW_PutBigEndian16("QW_ModeSelectCommand::QW_ModeSelectCommand", b + 7,
                      static_cast<uint32_t>(page.GetAllocationLength()));
}

int QW_ModeSelectCommand::GetTransferLength() const { return page_.GetAllocationLength(); }

QW_WriteBufferCommand::QW_WriteBufferCommand(QW_Page& chunk, int mode, int bufferId)
    : QW_PipeCommand(&chunk, chunk.GetBufferLength() == 0 ? kNoData : kDataOut, 10) {
    uint8_t* b = _bytes();
    b[0] = 0x3B;
    // Only the low three bits of mode reach byte 1; mode 13 writes 5.
    b[1] = static_cast<uint8_t>(mode & 7);
    b[2] = static_cast<uint8_t>(bufferId);
    QW_PutBigEndian24("QW_WriteBufferCommand::QW_WriteBufferCommand", b + 6, chunk.GetBufferLength());
}

int QW_WriteBufferCommand::GetTransferLength() const { return BufferLength(GetPage()); }

QW_SendDiagnosticCommand::QW_SendDiagnosticCommand()
    : QW_PipeCommand(&reply_, kNoData, 6), reply_(0) {
    uint8_t* b = _bytes();
    b[0] = 0x1D;
    b[1] = 0x04;
}

void QW_SendDiagnosticCommand::_setBit(uint8_t mask, int flag) {
    uint8_t* b = _bytes();
    b[1] = static_cast<uint8_t>(flag != 0 ? (b[1] | mask) : (b[1] & ~mask));
}

void QW_SendDiagnosticCommand::SetResetModeBit(int flag) { _setBit(0x08, flag); }
void QW_SendDiagnosticCommand::SetDevOfLBit(int flag) { _setBit(0x02, flag); }
void QW_SendDiagnosticCommand::SetUnitOfLBit(int flag) { _setBit(0x01, flag); }

uint32_t QW_ReadCommand::_replyLength(uint32_t byteLength, int allocate) {
    // The length seen here is the caller's, taken before the constructor's correction, so a
    // request for 1000 bytes gets a 1000-byte reply buffer although two blocks are read.
    if (allocate == 0 || byteLength == 0) return 1;
    return std::min(byteLength, kMaxByteLength);
}

QW_ReadCommand::QW_ReadCommand(uint32_t lba, uint32_t byteLength, int allocate)
    : QW_PipeCommand(&reply_, kDataIn, 10), reply_(_replyLength(byteLength, allocate)) {
    static const char kTag[] = "QW_ReadCommand::QW_ReadCommand";
    uint32_t length = byteLength;
    // 0 becomes 512 (one block); 40000000 becomes 33553920 (65535 blocks).
    if (length == 0 || length > kMaxByteLength) {
        uint32_t corrected = length == 0 ? kBlockSize : kMaxByteLength;
        QW_CONNECT_LOG(QW_LOG_INTERNAL)
            << "Block transfer length out of range: " << length << ", min=" << kBlockSize
            << ", max=" << kMaxByteLength << ". Correcting to " << corrected << " bytes" << std::endl;
        length = corrected;
    }
    // 1000 bytes leave 488 over, giving 1000 / 512 + 1 = 2 blocks; only the block count is kept,
    // not the rounded length.
    if (length % kBlockSize != 0) {
        blockCount_ = static_cast<int>(length / kBlockSize + 1);
        QW_CONNECT_LOG(QW_LOG_INTERNAL)
            << "Transfer length (" << length << ") is not a mutliple of block size (" << kBlockSize
            << "). Correcting to " << blockCount_ << std::endl;
    } else {
        blockCount_ = static_cast<int>(length / kBlockSize);
    }
    uint8_t* b = _bytes();
    b[0] = 0x28;
    QW_PutBigEndian32(kTag, b + 2, lba);
    // blockCount_ is at most 65535 here because the length was held to kMaxByteLength, so it fits
    // the 16-bit transfer length field.
    QW_PutBigEndian16(kTag, b + 7, static_cast<uint32_t>(blockCount_));
}
