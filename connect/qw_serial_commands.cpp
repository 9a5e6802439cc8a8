/*
 * Builds the byte frames sent on an SP's serial line into each command's byte buffer. The shared
 * frame constructor lays out the mark, length, name, parameters, checksum and end byte for the
 * named commands. The baud command edits a parameter byte afterwards and calls _resum to keep the
 * checksum right. The mode sense and mode select frames are laid out by hand, the select frame
 * sized from the page by SelectAllocation.
 */
#include "connect/qw_serial_commands.h"

#include <algorithm>
#include <cstring>

#include "foundation/qw_globals.h"

namespace {

constexpr uint8_t kFrameMark = 0x01;
constexpr uint8_t kFrameEnd = 0x0A;

struct BaudCode {
    int rate;
    int code;
};

const BaudCode kBaudCodes[] = {
    {1200, 0}, {2400, 1}, {4800, 2}, {9600, 3}, {19200, 4}, {38400, 5},
};

// Bytes of a frame with the given name and parameters.
uint32_t FrameSize(const std::string& name, const std::string& parameters) {
    // The count is the mark and length field (3), then the name and parameters, then the checksum
    // and end byte (2). For "AMODE" with no parameters that is 10 bytes.
    return static_cast<uint32_t>(3 + name.size() + parameters.size() + 2);
}

// The allocation length a MODE_SEL frame carries for the page.
uint32_t SelectAllocation(const QW_ModePage& page) {
    uint32_t n = page.GetTransferLength();
    n = std::max<uint32_t>(n, QW_ModePage::kHeaderLength);
    // Lengths below the header are raised to the header length and larger ones are cut to
    // kMaxAllocationLength, so the length field, n + 7, stays within 16 bits.
    return std::min<uint32_t>(n, QW_SerialModeSelectCommand::kMaxAllocationLength);
}

}  // namespace

uint8_t QW_SerialChecksum(const uint8_t* frame, uint32_t end) {
    uint8_t sum = 0;
    // The loop starts at 1 so the 0x01 mark is left out.
    for (uint32_t i = 1; i < end; ++i) sum ^= frame[i];
    return sum;
}

QW_SerialFrameCommand::QW_SerialFrameCommand(QW_Page* reply, int direction, const char* className,
                                             const char* dumpPrefix, const std::string& name,
                                             const std::string& parameters, int replyNameLength)
    : QW_PipeCommand(reply, direction, FrameSize(name, parameters)),
      className_(className),
      dumpPrefix_(dumpPrefix),
      nameLength_(replyNameLength) {
    uint8_t* b = _bytes();
    uint32_t size = FrameSize(name, parameters);
    b[0] = kFrameMark;
    // For the 10-byte AMODE frame the field holds 8, and the checksum at byte 8 later covers bytes
    // 1 to 7.
    QW_PutBigEndian16("QW_SerialFrameCommand::QW_SerialFrameCommand", b + 1, size - 2);
    std::memcpy(b + 3, name.data(), name.size());
    std::memcpy(b + 3 + name.size(), parameters.data(), parameters.size());
    b[size - 1] = kFrameEnd;
    _resum();
}

void QW_SerialFrameCommand::_resum() {
    uint8_t* b = _bytes();
    uint32_t size = static_cast<uint32_t>(GetByteCount());
    // Only bytes 1 up to size-3 are summed, so the old checksum and the end byte never feed the
    // new one.
    b[size - 2] = QW_SerialChecksum(b, size - 2);
}

void QW_SerialFrameCommand::Dump() const { _dumpBytes(className_, dumpPrefix_); }

QW_AmodeCommand::QW_AmodeCommand(QW_Page& reply)
    : QW_SerialFrameCommand(&reply, kDataIn, "QW_AmodeCommand", "_serialAmode", "AMODE", "", 5) {}

QW_PmodeCommand::QW_PmodeCommand(QW_Page& reply)
    : QW_SerialFrameCommand(&reply, kDataIn, "QW_PmodeCommand", "_serialPmode", "PMODE", "", 5) {}

QW_ResetCommand::QW_ResetCommand(QW_Page& reply)
    : QW_SerialFrameCommand(&reply, kNoData, "QW_ResetCommand", "_serialReset", "RESET", "", 5) {}

QW_DResetCommand::QW_DResetCommand(QW_Page& reply)
    : QW_SerialFrameCommand(&reply, kDataIn, "QW_DResetCommand", "_serialDReset", "DRESET", "", 6) {}

// The two parameter bytes sit at offsets 7 and 8, after the four-byte name. Byte 8 therefore
// starts as 0x30: high nibble 3, the code of 9600 in kBaudCodes, with the flag bit clear.
QW_BaudCommand::QW_BaudCommand(QW_Page& reply)
    : QW_SerialFrameCommand(&reply, kDataIn, "QW_BaudCommand", "_serialBAUD", "BAUD",
                            std::string("\x01\x30", 2), 4) {}

int QW_BaudCommand::SpeedCode(int rate) {
    for (const BaudCode& c : kBaudCodes) {
        if (c.rate == rate) return c.code;
    }
    return -1;
}

void QW_BaudCommand::SetBaudRate(int rate) {
    int code = SpeedCode(rate);
    if (code < 0) return;
    uint8_t* b = _bytes();
    // The low four bits, flag included, are kept. For example, 19200 gives code 4, so 0x30 becomes
    // 0x40.
    b[8] = static_cast<uint8_t>((b[8] & 0x0F) | (code << 4));
    _resum();
}

void QW_BaudCommand::SetFlag(int flag) {
    uint8_t* b = _bytes();
    // The top seven bits are kept, so the speed code survives.
    b[8] = static_cast<uint8_t>((b[8] & 0xFE) | (flag != 0 ? 1 : 0));
    _resum();
}

QW_PROMCommand::QW_PROMCommand(QW_Page& reply)
    : QW_SerialFrameCommand(&reply, kDataIn, "QW_PROMCommand", "_serialPROM", "PROM", "", 3) {}

QW_INFCommand::QW_INFCommand(QW_Page& reply)
    : QW_SerialFrameCommand(&reply, kDataIn, "QW_INFCommand", "_serialINF", "INF", "", 3) {}

uint8_t* QW_INFCommand::GetStatusPointer() const {
    QW_Page* reply = GetPage();
    if (reply == nullptr || reply->GetData() == nullptr || reply->GetBufferLength() < 4) return nullptr;
    return reply->GetData() + 3;
}

// 01 00 10 "MODE_SEN" 00 00 00 00 code checksum 0A
QW_SerialModeSenseCommand::QW_SerialModeSenseCommand(QW_ModePage& page)
    : QW_PipeCommand(&page, kDataIn, 18) {
    // The frame is 18 bytes. The length field is 0x0010 (18 minus 2), the name sits at 3 to 10 and
    // the page code at 15. The checksum of bytes 1 to 15 goes at 16 and the end byte at 17. Bytes
    // 11 to 14 are not written here.
    uint8_t* b = _bytes();
    b[0] = kFrameMark;
    b[1] = 0x00;
    b[2] = 0x10;
    std::memcpy(b + 3, "MODE_SEN", 8);
    b[15] = page.GetPageCode();
    b[16] = QW_SerialChecksum(b, 16);
    b[17] = kFrameEnd;
}

// 01 (N+7) "MODE_SEL" 00 00 00 00 <page bytes 8 to N-1> checksum 0A, N+9 bytes
QW_SerialModeSelectCommand::QW_SerialModeSelectCommand(QW_ModePage& page)
    : QW_PipeCommand(&page, kDataOut, SelectAllocation(page) + 9), page_(page) {
    // An allocation of 8 gives a 17-byte frame with length field 15, no page data, the checksum at
    // 15 and the end byte at 16. Each allocation byte past 8 adds one page byte, taken from page
    // offset 8 on and placed from frame offset 15 on.
    uint32_t n = SelectAllocation(page);
    uint8_t* b = _bytes();
    b[0] = kFrameMark;
    QW_PutBigEndian16("QW_SerialModeSelectCommand::QW_SerialModeSelectCommand", b + 1, n + 7);
    std::memcpy(b + 3, "MODE_SEL", 8);
    uint32_t data = n - QW_ModePage::kHeaderLength;
    if (data != 0 && page.GetData() != nullptr) {
        std::memcpy(b + 15, page.GetData() + QW_ModePage::kHeaderLength, data);
    }
    b[n + 7] = QW_SerialChecksum(b, n + 7);
    b[n + 8] = kFrameEnd;
}

uint16_t QW_SerialModeSelectCommand::GetStatus() const {
    return page_.BuildPage16Bit("QW_SerialModeSelectCommand::GetStatus", 10);
}
