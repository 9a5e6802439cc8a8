/*
 * Reads a run of 512-byte blocks from one LUN through SCSI pass-through and writes them to a file.
 * ReadLunblock calls OpenDevice, which parses the device address into a Context and opens the LUN
 * through _openLun. ReadBlocks then picks the handle with _selectLun, sends a READ(10) through
 * _passThrough and stores the data. The context is closed afterwards whatever the result. Context
 * keeps one device handle per LUN number and points current at the one in use, and every message
 * goes through Print to a stream shared by all instances.
 */
#include "cli/lun_read_block.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "cli/cli_messages_commands.h"
#include "cli/command.h"
#include "platform/file_access.h"
#include "platform/scsi_generic.h"

namespace {

// Shared by every instance: null means standard output, and SetDiagnosticStream changes it for all
// of them.
std::ostream* g_diagnostics = nullptr;

std::ostream& Out() { return g_diagnostics != nullptr ? *g_diagnostics : std::cout; }

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
    // vsnprintf cuts any message longer than 511 characters.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Out() << buffer << std::flush;
}

// The system's text for an error code, cut to what an 80-character buffer
// holds, as "(code) text".
void PrintSystemError(int code) {
    char text[80];
    text[0] = '\0';
    // This char* form of strerror_r may return text of its own instead of filling the buffer, so
    // the returned pointer is the one used.
    const char* message = strerror_r(code, text, sizeof text);
    if (message == nullptr || message[0] == '\0') {
        Print("Original error code %d\n", code);
        Print("Format message failed with error: %d\n", EINVAL);
        return;
    }
    char cut[80];
    // Copying through %s cuts the text to 79 characters plus the zero byte.
    std::snprintf(cut, sizeof cut, "%s", message);
    Print("(%d) %s\n", code, cut);
}

// Leading decimal digits of a field (0 when there are none), saturated.
int LeadingNumber(const std::string& field) {
    long value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // The value is clamped to 0xFFFF once it passes that; "70000" gives 65535 and "3x" gives
        // 3.
        if (value > 0xFFFF) return 0xFFFF;
    }
    return static_cast<int>(value);
}

constexpr uint8_t kRead10 = 0x28;
constexpr unsigned kReadTimeoutSeconds = 200;
constexpr size_t kBlockSize = 512;

}  // namespace

struct LunReadBlockFunctions::Context {
    platform::ScsiDevice* current = nullptr;
    std::string adapterName;
    int port = 0;
    int bus = 0;
    int target = 0;
    // Indexed by LUN number, each entry owns its device; current only points at one of them.
    std::unique_ptr<platform::ScsiDevice> luns[kMaxLun + 1];
};

LunReadBlockFunctions::LunReadBlockFunctions(const std::string& hostName, const std::string& deviceAddress,
                                             int lun, uint32_t startAddress, int blockCount,
                                             const std::string& dataFilePath)
    : hostName_(hostName),
      deviceAddress_(deviceAddress),
      lun_(lun),
      startAddress_(startAddress),
      blockCount_(blockCount),
      dataFilePath_(dataFilePath) {}

LunReadBlockFunctions::~LunReadBlockFunctions() { _closeContext(); }

void LunReadBlockFunctions::SetDiagnosticStream(std::ostream* out) { g_diagnostics = out; }

QW_DebugErrorMessage LunReadBlockFunctions::ReadLunblock() {
    static const char* kOrigin = "LunReadBlockFunctions::ReadLunblock()";
    // OpenDevice prints its own reason, so only the message code is returned here.
    if (!OpenDevice(lun_)) {
        return MakeCliError(kOrigin, climsg::ReadlunMessage(climsg::kCannotOpenDevice));
    }
    bool read = ReadBlocks(startAddress_, blockCount_, dataFilePath_);
    // Closed before the result is checked, so every handle is released on both paths.
    _closeContext();
    if (!read) {
        return MakeCliError(kOrigin, climsg::ReadlunMessage(climsg::kReadFailed));
    }
    return QW_DebugErrorMessage();
}

bool LunReadBlockFunctions::OpenDevice(int lun) {
    _closeContext();
    // Checked before any context exists, so a long address leaves the object with no context.
    if (deviceAddress_.size() > kMaxAddressLength) {
        Print("\nDevice address too long.\n");
        return false;
    }
    context_ = std::make_unique<Context>();
    // "name<port>:bus:target"
    std::string fields[3];
    size_t field = 0;
    for (char c : deviceAddress_) {
        if (c == ':') {
            // Characters after a third colon are ignored, so the array never gets a fourth field.
            if (++field == 3) break;
            continue;
        }
        fields[field] += c;
    }
    // Only the last character of the name counts; one that is no digit (or
    // no name at all) reads as adapter 0.
    const char portDigit = fields[0].empty() ? '0' : fields[0].back();
    context_->port = portDigit >= '0' && portDigit <= '9' ? portDigit - '0' : 0;
    context_->bus = LeadingNumber(fields[1]);
    context_->target = LeadingNumber(fields[2]);
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\Scsi%d:", context_->port);
    context_->adapterName = name;

    bool opened = false;
    // 255 asks for any LUN: LUNs 0 to 30 are tried in order, and the first that opens becomes
    // current.
    if (lun == 255) {
        for (int l = 0; l <= 30 && !opened; ++l) opened = _openLun(l);
    } else {
        opened = _openLun(lun);
    }
    // On failure the context is dropped, so a later ReadBlocks fails in _selectLun.
    if (!opened) context_.reset();
    return opened;
}

bool LunReadBlockFunctions::_selectLun(int lun) {
    if (!context_) return false;
    // A number out of range, such as 255, falls back to the first handle already open, then to
    // opening LUNs 0 to kMaxLun in turn.
    if (lun >= 0 && lun <= kMaxLun) return _openLun(lun);
    for (auto& handle : context_->luns) {
        if (handle) {
            context_->current = handle.get();
            return true;
        }
    }
    for (int l = 0; l <= kMaxLun; ++l) {
        if (_openLun(l)) return true;
    }
    return false;
}

void LunReadBlockFunctions::_printInquiryTable(const std::vector<platform::ScsiUnitInquiry>& units) {
    Print("Inquiry data for %s\n", context_->adapterName.c_str());
    Print("Bus TID LUN Claimed String                       Inquiry Header\n");
    Print("---------------------------------------------------------------\n");
    for (const platform::ScsiUnitInquiry& unit : units) {
        // The unit's text from byte 8, at most 28 characters up to a zero
        // byte; characters a console would act on are shown as '.'.
        char text[29] = {};
        // Stops at 28 characters, at the end of the inquiry data or at a zero byte, whichever
        // comes first. The buffer starts zero-filled, so the text is always terminated.
        for (size_t i = 0; i < 28 && 8 + i < unit.inquiry.size() && unit.inquiry[8 + i] != 0; ++i) {
            uint8_t b = unit.inquiry[8 + i];
            text[i] = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
        }
        Print(" %d   %d  %3d    %s    %.28s ", unit.address.channel, unit.address.target, unit.address.lun,
              unit.claimed ? "Y" : "N", text);
        // The first 8 inquiry bytes are shown as hex, with 00 where the data is shorter.
        for (size_t i = 0; i < 8; ++i) Print("%02X ", i < unit.inquiry.size() ? unit.inquiry[i] : 0);
        Print("\n");
    }
    Print("\n\n");
}

bool LunReadBlockFunctions::_openLun(int lun) {
    if (lun < 0 || lun > kMaxLun) {
        Print("\nCan not open any lun.\n");
        return false;
    }
    Context& c = *context_;
    // A handle already open for this LUN is reused without asking the adapter again.
    if (c.luns[lun]) {
        c.current = c.luns[lun].get();
        return true;
    }
    // The adapter and the inquiry data the system keeps of its units; no
    // adapter at that number fails without a word.
    platform::ScsiBackend& backend = platform::CurrentScsiBackend();
    int buses = 0;
    std::vector<platform::ScsiUnitInquiry> units;
    if (backend.InquireAdapter(c.port, buses, units) != 0) return false;
    // The table is printed on every open that finds no cached handle, before the unit is searched
    // for.
    _printInquiryTable(units);

    const platform::ScsiUnitInquiry* ours = nullptr;
    for (const platform::ScsiUnitInquiry& unit : units) {
        if (unit.address.channel == c.bus && unit.address.target == c.target && unit.address.lun == lun) {
            ours = &unit;
            break;
        }
    }
    // The unit must exist on a bus the adapter reports and carry at least 11 inquiry bytes. Its
    // bytes 8 to 10 must match the fixed three-character text.
    if (c.bus >= buses || ours == nullptr || ours->inquiry.size() < 11 ||
        std::memcmp(ours->inquiry.data() + 8, "ZNB", 3) != 0) {
        Print("\nNo Kelvora device is found.\n");
        return false;
    }

    // Commands go to the unit's own pass-through device; a unit without one
    // cannot be reached.
    std::string path = backend.FindByAddress(platform::ScsiAddress{c.port, c.bus, c.target, lun});
    std::unique_ptr<platform::ScsiDevice> device;
    // An empty path, a failed open or a null device each fail without a message.
    if (path.empty() || backend.Open(path, device) != 0 || !device) return false;
    c.luns[lun] = std::move(device);
    c.current = c.luns[lun].get();
    return true;
}

bool LunReadBlockFunctions::ReadBlocks(uint32_t startAddress, int blockCount, const std::string& dataFilePath) {
    // When lun_ is 255, _selectLun takes its fallback path and uses the handle that OpenDevice
    // left open.
    if (!_selectLun(lun_) || context_->current == nullptr) return false;
    if (dataFilePath.empty() || dataFilePath.size() > kMaxPathLength) {
        Print("\nInvalid data file path.\n");
        return false;
    }
    // Only the low byte of the count is sent; 0 blocks reads nothing.
    uint8_t count = static_cast<uint8_t>(blockCount);
    // For example, a blockCount of 300 sends 44 blocks, while 256 becomes 0 and is refused.
    if (count == 0) {
        Print("\nInvalid block count.\n");
        return false;
    }
    // The READ(10) block holds the opcode, zero flags, and the start block big-endian in bytes 2
    // to 5. The length sits in bytes 7 and 8, and byte 7 stays 0, so at most 255 blocks are read.
    uint8_t cdb[10] = {kRead10,
                       0,
                       static_cast<uint8_t>(startAddress >> 24),
                       static_cast<uint8_t>(startAddress >> 16),
                       static_cast<uint8_t>(startAddress >> 8),
                       static_cast<uint8_t>(startAddress),
                       0,
                       0,
                       count,
                       0};
    // count times 512 bytes, so at most 255 × 512 = 130560.
    std::vector<uint8_t> data(count * kBlockSize, 0);
    // A negative length tells _passThrough that the data flows from the device into the buffer.
    if (!_passThrough(cdb, sizeof cdb, data.data(), -static_cast<long>(data.size()))) return false;

    // The path names the data file itself; anything but a regular file there
    // (a directory, a device, a FIFO, a link) is refused. A data file that
    // cannot be written fails the read without a word of its own.
    platform::OpenedFile file = platform::OpenOutputFile(dataFilePath, platform::OutputMode::kReplace, 0600);
    if (!file.IsOpen()) return false;
    if (platform::WriteAll(file.Descriptor(), data.data(), data.size()) != 0) return false;
    // Release hands over the descriptor so that close decides the result: a failed close fails the
    // read.
    return ::close(file.Release()) == 0;
}

bool LunReadBlockFunctions::_passThrough(const uint8_t* cdb, size_t cdbLength, uint8_t* data, long length) {
    platform::ScsiCommand command;
    command.cdb = cdb;
    command.cdbLength = cdbLength;
    // The sign of length gives the direction and its magnitude gives the byte count; zero means no
    // data phase.
    command.direction = length < 0 ? platform::ScsiDirection::kIn : platform::ScsiDirection::kOut;
    command.data = data;
    command.dataLength = static_cast<size_t>(length < 0 ? -length : length);
    if (command.dataLength == 0) command.direction = platform::ScsiDirection::kNone;
    command.timeoutSeconds = kReadTimeoutSeconds;
    for (int attempt = 0;; ++attempt) {
        platform::ScsiOutcome outcome = context_->current->Execute(command);
        if (outcome.error != 0) {
            Print("IOCTL: SCSI PASSTHRU: Error: ");
            PrintSystemError(outcome.error);
            return false;
        }
        if (outcome.status == 0) return true;
        // Fixed-format sense holds the key in the low half of byte 2, ASC in byte 12 and ASCQ in
        // byte 13. Each reads 0 when the sense is too short to hold it.
        int key = outcome.senseLength > 2 ? (outcome.sense[2] & 0x0F) : 0;
        int asc = outcome.senseLength > 12 ? outcome.sense[12] : 0;
        int ascq = outcome.senseLength > 13 ? outcome.sense[13] : 0;
        // Power on or reset occurred: the command was not run; send it again.
        if (key == 6 && asc == 0x29 && ascq == 0x00 && attempt < kMaxUnitAttentionRepeats) continue;
        // A unit attention is resent while attempt is below kMaxUnitAttentionRepeats, so at most
        // that many resends follow the first try. Any other check is printed in decimal, so ASC
        // 0x11 shows as 17, followed by the system text for EIO.
        Print("SCSI error: %d/%d/%d\n", key, asc, ascq);
        PrintSystemError(EIO);
        return false;
    }
}

void LunReadBlockFunctions::_closeContext() {
    if (!context_) return;
    // Each handle is closed explicitly before it is destroyed, and dropping the context also drops
    // current.
    for (auto& handle : context_->luns) {
        if (handle) handle->Close();
        handle.reset();
    }
    context_.reset();
}
