/*
 * Builds the pass-through page 0x30, which carries a SCSI command and a CRU number to an SP, and
 * runs a disk read through it. A page built with n = 0 is the select that sends the command. One
 * built with room for n data bytes is the sense that brings back the status and data. The stored
 * page length, n + 17, is what lets Dump tell the two apart. QW_ReadThroughPage30 issues the
 * select and then the sense, both built from the same read command.
 */
#include "connect/qw_page30.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "connect/qw_connect_log.h"
#include "connect/qw_pipe.h"
#include "connect/qw_pipe_command.h"
#include "connect/qw_scsi_commands.h"

namespace {

constexpr uint32_t kPageLengthAt = 9;
constexpr uint32_t kCruAt = 11;
constexpr uint32_t kCdbAt = 12;
constexpr uint32_t kStatusAt = 24;
constexpr uint32_t kLengthBeyondData = 17;
constexpr int kExpectedCdbLength = 10;
constexpr int kLabelWidth = 60;

}  // namespace

QW_Page30::QW_Page30(const QW_PipeCommand& command, uint8_t cru, uint32_t n)
    : QW_ModePage(n + kDataOffset),
      commandDirection_(command.GetDirection()),
      commandTransferLength_(command.GetTransferLength()) {
    static const char kTag[] = "QW_Page30::QW_Page30()";
    SetPage8Bit(kTag, kPageCodeOffset, kPageCode, 0xFF, 0);
    // The length counts 17 bytes beyond the data, so a select (n = 0) stores 17 and a sense for
    // 512 bytes stores 529.
    SetPage16Bit(kTag, kPageLengthAt, n + kLengthBeyondData);
    SetPage8Bit(kTag, kCruAt, cru, 0xFF, 0);
    int count = command.GetByteCount();
    if (count != kExpectedCdbLength) {
        QW_CONNECT_LOG(QW_LOG_INTERNAL)
            << "page30: The pass thru command length (" << count
            << ") is not equal to the expected (" << kExpectedCdbLength
            << "). Attempting use the given length ..." << std::endl;
    }
    // A negative count copies nothing, and a count above kMaxCdbLength is cut to that length.
    uint32_t carried = count < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(count), kMaxCdbLength);
    if (QW_Page::GetData() != nullptr && carried > 0) {
        std::memcpy(QW_Page::GetData() + kCdbAt, command.GetBytes(), carried);
    }
}

int QW_Page30::GetPageLength() const { return BuildPage16Bit("QW_Page30::GetPageLength()", kPageLengthAt); }

uint8_t QW_Page30::GetStatus() const { return BuildPage8Bit("QW_Page30::GetStatus()", kStatusAt, 0xFF, 0); }

uint8_t QW_Page30::GetCRU() const { return BuildPage8Bit("QW_Page30::GetCRU()", kCruAt, 0xFF, 0); }

void QW_Page30::Dump() const {
    std::ostream& out = std::cout;
    // The value lambda switches std::cout to hex and left alignment, so the caller's flags are
    // saved here and restored at the end.
    std::ios::fmtflags saved = out.flags();
    // A length of exactly 17 means no room for data, which is the select form. The status and
    // sense lines are then marked not applicable, and the command data length shows 0.
    bool select = GetPageLength() == static_cast<int>(kLengthBeyondData);
    std::string s = select ? "(not applicable for mode select)" : "";
    auto value = [&](const std::string& label, uint32_t v) {
        out << std::left << std::setw(kLabelWidth) << label << "0x" << std::hex << v << " (" << std::dec
            << v << ")" << std::endl;
    };
    out << std::endl;
    out << "Page30 -- SCSI Pass-Thru Page. Mode: " << (select ? "Select" : "Sense")
        << ", Direction: " << (commandDirection_ != 0 ? "To" : "From") << " SP" << std::endl;
    value("page code: ", GetPageCodeFromBuffer());
    value("page length: ", static_cast<uint32_t>(GetPageLength()));
    value("cru number:", GetCRU());
    value("scsi status " + s + " :", GetStatus());
    value("sense data " + s + " :", BuildPage24Bit("QW_Page30::Dump()", kPageLengthAt));
    out << std::left << std::setw(kLabelWidth) << ("command data length " + s + " :")
        << (s.empty() ? commandTransferLength_ : 0) << std::endl;
    out.flags(saved);
}

QW_PassThroughRead QW_ReadThroughPage30(QW_Pipe& pipe, uint8_t cru, uint32_t lba, uint8_t* out,
                                        uint32_t length, bool showPages) {
    QW_PassThroughRead result;
    QW_ReadCommand read(lba, length, 0);
    QW_Page30 command(read, cru, 0);
    // The select must succeed before the sense is sent. Each page is dumped before its error is
    // checked, so a failed step still shows.
    result.error = pipe.ExecuteModeSelect(command);
    if (showPages) command.Dump();
    if (!result.error.IsOK()) return result;

    QW_Page30 reply(read, cru, length);
    result.error = pipe.ExecuteModeSense(reply);
    if (showPages) reply.Dump();
    if (!result.error.IsOK()) return result;
    // A reply that is not the pass-through page carries no status or data of
    // the command; its bytes must not be taken for the disk's.
    if (reply.GetPageCodeFromBuffer() != QW_Page30::kPageCode) {
        result.pageReturned = false;
        return result;
    }
    result.status = reply.GetStatus();
    // Data are copied only on status 0, length bytes into out, which must hold that many. Any
    // other status leaves out untouched and is returned for the caller to judge.
    if (result.status == 0) std::memcpy(out, reply.GetData(), length);
    return result;
}
