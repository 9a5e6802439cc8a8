/*
 * Turns a device name into an open SCSI pass-through device and runs command blocks on it.
 * _openPipe parses the name and copies the address into the pipe's fields. It then either searches
 * the generic devices for an SP (_openSp, probing each with _answersAsSp) or opens one path, which
 * the address form looks up first and then checks by INQUIRY. _sendCommand sends through _execute,
 * which maps a command's bytes, direction and page buffer onto a platform command. It turns
 * transport errors, failed statuses and sense data into error messages. device_ is the state every
 * step shares, and a transport error closes it.
 */
#include "connect/qw_scsi_pipe.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "connect/qw_connect_globals.h"
#include "connect/qw_page.h"
#include "connect/qw_page26.h"
#include "connect/qw_scsi_commands.h"
#include "connect/qw_sense_data.h"
#include "platform/os.h"

namespace {

const char kOpenOrigin[] = "QW_ScsiPipe::_openPipe()";
const char kIoctlOrigin[] = "QW_ScsiPipe::_sendcommand() - Ioctl failed";
const char kSenseOrigin[] = "QW_NTPipe::_sendCommand() - Sense Data ";
const char kSpNodePrefix[] = "/dev/KELVORA_SP";
const char kGenericPrefix[] = "/dev/sg";
// A WRITE BUFFER command block gets kWriteBufferTimeoutSeconds in _execute; every other block gets
// kTimeoutSeconds.
constexpr uint8_t kWriteBufferOpcode = 0x3B;
constexpr unsigned kTimeoutSeconds = 30;
constexpr unsigned kWriteBufferTimeoutSeconds = 10000;
constexpr uint32_t kInquiryLength = 96;
// _execute refuses an empty command block, or one longer than this, with EINVAL before the device
// sees it.
constexpr size_t kMaxCdbLength = 16;

// The comparison ignores case and covers only the prefix's length, so "scsi1" and "SCSI1" both
// match "SCSI". A name shorter than the prefix never matches.
bool StartsWith(const std::string& name, const char* prefix) {
    size_t n = std::strlen(prefix);
    return name.size() >= n && ::strncasecmp(name.c_str(), prefix, n) == 0;
}

// A decimal field of at most three digits up to 255; an empty one reads as 0
// when allowed.
bool ParseByte(const std::string& field, bool emptyIsZero, uint8_t& value) {
    if (field.empty()) {
        value = 0;
        return emptyIsZero;
    }
    // More than three characters is refused even when the extra ones are leading zeros, so "0001"
    // fails while "001" gives 1.
    if (field.size() > 3) return false;
    unsigned v = 0;
    for (char c : field) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    // Three digits can reach 999, so values from 256 up are refused here.
    if (v > 255) return false;
    value = static_cast<uint8_t>(v);
    return true;
}

// The SCSI statuses that end a command well.
bool IsGoodStatus(uint8_t status) {
    switch (status) {
        case 0x00:  // good
        case 0x04:  // condition met
        case 0x10:  // intermediate
        case 0x14:  // intermediate, condition met
            return true;
        default:
            return false;
    }
}

// The error code that stands for a failed status that came without sense data.
int StatusErrorCode(uint8_t status) {
    // Busy, reservation conflict and task set full give EBUSY. Every other status, including a
    // check condition that came without sense, gives EIO.
    switch (status) {
        case 0x08:  // busy
        case 0x18:  // reservation conflict
        case 0x28:  // task set full
            return EBUSY;
        default:
            return EIO;
    }
}

// The error's text is QW_ScsiPipeErrorText of the code, and its first debug value is the code
// itself.
QW_DebugErrorMessage SystemError(const char* origin, int code, uint32_t debug2 = 0) {
    return QW_ConnectError(origin, QW_ScsiPipeErrorText(code), static_cast<uint32_t>(code), debug2);
}

}  // namespace

std::string QW_ScsiPipeErrorText(int code) {
    std::string text = QW_PipeSystemErrorText(code);
    // The system text is preferred; the driver text is used only when the system's text for the
    // code is empty.
    return text.empty() ? QW_CONNECT_GLOBALS::GetScsiDriverErrorText(code) : text;
}

// Every branch except the two SCSI prefixes returns at once; those prefixes only strip their
// characters and fall through to the address parsing below. The longer "\\.\SCSI" prefix is tested
// first. "SP" followed by exactly one A or B (either case) is a search, while any other "SP" name,
// such as "SPA1", becomes the node /dev/KELVORA_SPA1.
QW_ScsiPipe::ParsedName QW_ScsiPipe::ParseDeviceName(const std::string& name) {
    ParsedName parsed;
    std::string address;
    if (StartsWith(name, "\\\\.\\SCSI")) {
        address = name.substr(8);
    } else if (StartsWith(name, "SCSI")) {
        address = name.substr(4);
    } else if (name.size() == 3 && StartsWith(name, "SP") &&
               (std::toupper(static_cast<unsigned char>(name[2])) == 'A' ||
                std::toupper(static_cast<unsigned char>(name[2])) == 'B')) {
        // No driver makes a node for an SP on Linux: the SP is looked for
        // among the SCSI generic devices when the pipe opens.
        parsed.form = NameForm::kSpSearch;
        parsed.spId = std::toupper(static_cast<unsigned char>(name[2])) == 'A' ? 0 : 1;
        return parsed;
    } else if (StartsWith(name, "SP")) {
        parsed.form = NameForm::kSpNode;
        parsed.devicePath = kSpNodePrefix + name.substr(2);
        return parsed;
    } else if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
        // Only the first character is checked, so "0abc" becomes /dev/sg0abc.
        parsed.form = NameForm::kDriveNumber;
        parsed.devicePath = kGenericPrefix + name;
        return parsed;
    } else {
        parsed.form = NameForm::kPath;
        parsed.devicePath = name;
        return parsed;
    }
    // port:bus:target:lun; the port must be given, the others read as 0 when missing.
    std::string fields[4];
    // For example, "1:2" fills fields "1" and "2" and leaves the last two empty, giving port 1,
    // path 2, target 0, lun 0. "1:2:3:4:5" and "1:2:3:4:" both meet count 4 at a fifth field and
    // stay kInvalid.
    size_t count = 0;
    size_t start = 0;
    for (;;) {
        size_t colon = address.find(':', start);
        if (count == 4) return parsed;  // more fields than an address has
        fields[count++] = address.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // The port is parsed with emptyIsZero false, so "SCSI" alone or ":1" fails. Any failing field
    // leaves the form kInvalid.
    if (!ParseByte(fields[0], false, parsed.portNumber) || !ParseByte(fields[1], true, parsed.pathId) ||
        !ParseByte(fields[2], true, parsed.targetId) || !ParseByte(fields[3], true, parsed.lun)) {
        return parsed;
    }
    parsed.form = NameForm::kScsiAddress;
    return parsed;
}

QW_ScsiPipe::QW_ScsiPipe(const std::string& deviceName, int, const std::string& creatorText,
                         int creatorNumber)
    : QW_Pipe(deviceName, 0), creatorText_(creatorText), creatorNumber_(creatorNumber) {}

// Destruction closes any open device and drops a Close error.
QW_ScsiPipe::~QW_ScsiPipe() { _closePipe(); }

QW_DebugErrorMessage QW_ScsiPipe::ExecuteModeSense(QW_ModePage& page) {
    QW_ModeSenseCommand sense(page);
    return ExecuteCommand(sense);
}

QW_DebugErrorMessage QW_ScsiPipe::ExecuteModeSelect(QW_ModePage& page) {
    // The allocation must hold at least the mode parameter header, fit the page buffer and fit a
    // 16-bit parameter list length. The error carries the allocation and the buffer length as
    // debug values.
    int allocation = page.GetAllocationLength();
    if (allocation < static_cast<int>(QW_ModePage::kHeaderLength) ||
        static_cast<uint32_t>(allocation) > page.GetBufferLength() || allocation > 0xFFFF) {
        return QW_ConnectError("QW_ScsiPipe::ExecuteModeSelect()",
                               QW_CONNECT_GLOBALS::GetValueOutOfRangeText(),
                               static_cast<uint32_t>(allocation), page.GetBufferLength());
    }
    QW_ModeSelectCommand select(page);
    return ExecuteCommand(select);
}

QW_DebugErrorMessage QW_ScsiPipe::RebootSP(int resetMode) {
    QW_SendDiagnosticCommand reset;
    reset.SetUnitOfLBit(1);
    reset.SetDevOfLBit(1);
    // Only mode 1 sets the reset mode bit; every other value, including 0 and negatives, sends it
    // clear.
    reset.SetResetModeBit(resetMode == 1 ? 1 : 0);
    return ExecuteCommand(reset);
}

QW_DebugErrorMessage QW_ScsiPipe::_openPipe() {
    // Reopening closes the previous device first, so its handle is released before backend.Open
    // replaces device_.
    if (device_) _closePipe();
    ParsedName parsed = ParseDeviceName(GetDeviceName());
    // The address fields and path are copied even for an invalid name, so the getters report what
    // the last open parsed, whatever its outcome.
    portNumber_ = parsed.portNumber;
    pathId_ = parsed.pathId;
    targetId_ = parsed.targetId;
    lun_ = parsed.lun;
    devicePath_ = parsed.devicePath;
    if (parsed.form == NameForm::kInvalid) return SystemError(kOpenOrigin, EINVAL);

    if (parsed.form == NameForm::kSpSearch) return _openSp(parsed.spId);

    platform::ScsiBackend& backend = platform::CurrentScsiBackend();
    if (parsed.form == NameForm::kScsiAddress) {
        // For an address name, devicePath_ starts empty and is replaced by the lookup. An empty
        // result means no generic device has that address.
        devicePath_ = backend.FindByAddress({portNumber_, pathId_, targetId_, lun_});
        if (devicePath_.empty()) return SystemError(kOpenOrigin, ENODEV);
    }
    int code = backend.Open(devicePath_, device_);
    // A zero code with no device counts as ENODEV. device_ is reset so IsClosed reports 1 after a
    // failed open.
    if (code != 0 || !device_) {
        device_.reset();
        if (code == platform::kErrorNotScsiNode) {
            return QW_ConnectError(kOpenOrigin, QW_CONNECT_GLOBALS::GetNotScsiDeviceText() + devicePath_,
                                   static_cast<uint32_t>(code));
        }
        return SystemError(kOpenOrigin, code != 0 ? code : ENODEV);
    }
    // Only an addressed unit is checked by INQUIRY; paths, drive numbers and SP nodes are kept as
    // opened.
    if (parsed.form == NameForm::kScsiAddress) {
        QW_DebugErrorMessage checked = _checkUnit();
        if (!checked.IsOK()) {
            // The device is closed directly rather than through _closePipe, so a Close error
            // cannot replace the INQUIRY error returned.
            device_->Close();
            device_.reset();
            return checked;
        }
    }
    return QW_DebugErrorMessage();
}

QW_DebugErrorMessage QW_ScsiPipe::_checkUnit() {
    QW_ReplyBuffer inquiry(kInquiryLength);
    QW_InquiryCommand command(inquiry);
    // This goes through _execute, not _sendCommand, so there is no resend on a unit attention and
    // any sense data at all fails with EIO.
    platform::ScsiOutcome outcome = _execute(command);
    if (outcome.error != 0) return SystemError(kOpenOrigin, outcome.error);
    if (!IsGoodStatus(outcome.status) || outcome.senseLength != 0) return SystemError(kOpenOrigin, EIO);
    const uint8_t* data = inquiry.GetData();
    // The vendor identification starts at byte 8 of the INQUIRY data, and only its first three
    // bytes are compared.
    if (data == nullptr || std::memcmp(data + 8, "ZNB", 3) != 0) {
        return QW_ConnectError(kOpenOrigin, "Not a supported LUN type");
    }
    return QW_DebugErrorMessage();
}

QW_DebugErrorMessage QW_ScsiPipe::_openSp(int spId) {
    platform::ScsiBackend& backend = platform::CurrentScsiBackend();
    std::vector<std::string> candidates;
    // The device found by the last successful search is tried first. It is left out of the listing
    // so it is not opened twice.
    if (!spPath_.empty()) candidates.push_back(spPath_);
    for (std::string& path : backend.ListGenericDevices()) {
        if (path != spPath_) candidates.push_back(std::move(path));
    }
    for (const std::string& path : candidates) {
        // A device that will not open is skipped, not reported. The not-found error comes only
        // after every candidate is passed over.
        if (backend.Open(path, device_) != 0 || !device_) {
            device_.reset();
            continue;
        }
        if (_answersAsSp(spId)) {
            devicePath_ = path;
            spPath_ = path;
            return QW_DebugErrorMessage();
        }
        // A probe that failed a command has already closed the device, so this call then does
        // nothing. Otherwise it closes a device that answered but is not the SP.
        _closePipe();
    }
    // A failed search forgets the remembered path, so the next search has no device to try first.
    spPath_.clear();
    return QW_ConnectError(kOpenOrigin, QW_CONNECT_GLOBALS::GetSpNotFoundText(spId), ENODEV);
}

bool QW_ScsiPipe::_answersAsSp(int spId) {
    // A failed command closes the device (_sendCommand), so the device is
    // looked at again after each one.
    QW_ReplyBuffer inquiry(kInquiryLength);
    QW_InquiryCommand identify(inquiry);
    if (!_sendCommand(identify).IsOK() || !device_) return false;
    const uint8_t* data = inquiry.GetData();
    if (data == nullptr || std::memcmp(data + 8, "ZNB", 3) != 0) return false;
    QW_Page26 report;
    QW_ModeSenseCommand sense(report);
    if (!_sendCommand(sense).IsOK() || !device_) return false;
    // The reply must be the SP report page and reach the SP ID.
    if (report.GetPageLength() < 2) return false;
    // The qualified call reads the raw buffer from QW_Page, not through any QW_Page26 override.
    // Offset 8 is the page code byte, with its top two bits masked off.
    const uint8_t* page = report.QW_Page::GetData();
    if (page == nullptr || (page[8] & 0x3F) != 0x26) return false;
    // The page's SP ID must equal the one asked for: 0 for SP A, 1 for SP B.
    return report.GetSPID() == spId;
}

QW_DebugErrorMessage QW_ScsiPipe::_closePipe() {
    if (!device_) return QW_DebugErrorMessage();
    // device_ is released even when Close fails; the failure is only reported.
    int code = device_->Close();
    device_.reset();
    if (code != 0) return SystemError(kOpenOrigin, code);
    return QW_DebugErrorMessage();
}

platform::ScsiOutcome QW_ScsiPipe::_execute(QW_PipeCommand& command) {
    platform::ScsiCommand c;
    c.cdb = command.GetBytes();
    c.cdbLength = static_cast<size_t>(command.GetByteCount());
    switch (command.GetDirection()) {
        case QW_PipeCommand::kDataIn: c.direction = platform::ScsiDirection::kIn; break;
        case QW_PipeCommand::kDataOut: c.direction = platform::ScsiDirection::kOut; break;
        default: c.direction = platform::ScsiDirection::kNone; break;
    }
    QW_Page* page = command.GetPage();
    // Without a page, or with a page that has no buffer, no data moves, whatever the direction.
    c.data = page != nullptr ? page->GetData() : nullptr;
    c.dataLength = c.data != nullptr ? page->GetBufferLength() : 0;
    // Data out is what the command block announces (a mode select names the
    // page's allocation length), never the rest of a larger buffer.
    if (c.direction == platform::ScsiDirection::kOut) {
        int announced = command.GetTransferLength();
        // For example, a 256-byte buffer with a mode select announcing 28 sends 28 bytes. A
        // negative announcement, or one at least as large as the buffer, leaves the whole buffer.
        if (announced >= 0 && static_cast<size_t>(announced) < c.dataLength) {
            c.dataLength = static_cast<size_t>(announced);
        }
    }
    // The timeout is chosen before the device and length checks, and cdb[0] is read only when the
    // block is not empty.
    c.timeoutSeconds = (c.cdbLength > 0 && c.cdb[0] == kWriteBufferOpcode) ? kWriteBufferTimeoutSeconds
                                                                          : kTimeoutSeconds;
    // A closed pipe gives EBADF in the outcome instead of a call to the device, and _sendCommand
    // reports it like any transport error.
    if (!device_) {
        platform::ScsiOutcome closed;
        closed.error = EBADF;
        return closed;
    }
    if (c.cdbLength == 0 || c.cdbLength > kMaxCdbLength) {
        platform::ScsiOutcome bad;
        bad.error = EINVAL;
        return bad;
    }
    return device_->Execute(c);
}

QW_DebugErrorMessage QW_ScsiPipe::_sendCommand(QW_PipeCommand& command) {
    // Sends 1 to 4 that end in a reset unit attention are repeated, so a fifth such reply is
    // returned as an error. Every other outcome ends the loop at once.
    for (int attempt = 1;; ++attempt) {
        platform::ScsiOutcome outcome = _execute(command);
        if (outcome.error != 0) {
            // A transport failure closes the device, so device_ is empty afterwards and IsClosed
            // reports 1.
            _closePipe();
            return SystemError(kIoctlOrigin, outcome.error);
        }
        QW_SenseData sense = QW_SenseData::Parse(outcome.sense, outcome.senseLength);
        // Sense data is looked at before the status, so a good status that arrives with sense data
        // is still reported through the sense text.
        if (!sense.IsPresent()) {
            if (IsGoodStatus(outcome.status)) return QW_DebugErrorMessage();
            // A failed status without sense data: nothing to translate.
            return SystemError(kIoctlOrigin, StatusErrorCode(outcome.status));
        }
        if (sense.IsResetUnitAttention() && attempt <= kResetRetries) continue;
        // The debug values are the response code, key, ASC and ASCQ packed by KeyCode, the array
        // status from StatusCode, and the platform's last error.
        return QW_ConnectError(kSenseOrigin, sense.Text(), sense.responseCode, sense.KeyCode(),
                               sense.StatusCode(), static_cast<uint32_t>(platform::LastError()));
    }
}
