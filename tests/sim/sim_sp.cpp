/*
 * Simulates a storage processor reachable two ways: as a SCSI unit through Execute, and over a
 * framed serial protocol through HandleFrame, which SimSerialLine drives from a pseudo-terminal.
 * Both paths share one set of mode pages, the unit-attention flag and the logs, all guarded by one
 * mutex. Queued outcomes, queued replies and installed handlers are consulted before the built-in
 * behaviour, and every command, frame, selection, disk read, upload and firmware exchange is
 * recorded for tests to read back. A serial frame can leave a stream session behind, which
 * SimSerialLine runs on its reader thread right after writing the frame's reply. SimScsiBackend
 * installs itself as the platform's SCSI backend for its lifetime and hands out devices that route
 * commands to the SimSp registered under a path.
 */
#include "sim/sim_sp.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

namespace sim {

namespace {

// SCSI status bytes put into ScsiOutcome::status; every sense-carrying outcome built by _check
// uses the check-condition value.
constexpr uint8_t kGood = 0x00;
constexpr uint8_t kCheckCondition = 0x02;

// Names the SP knows, longest first where one begins another.
const char* const kFrameNames[] = {"MODE_SEN", "MODE_SEL", "UPLOAD", "AMODE", "PMODE", "DRESET",
                                   "RESET",    "BAUD",     "PROM",   "INF",   "IND"};

// How long a raw exchange waits for the host before it gives up.
constexpr int kSessionWaitMs = 3000;
// Size of one upload segment and of one firmware block; both sessions move data in units of this
// many bytes.
constexpr size_t kSegment = 8192;

// Reads four bytes starting at `at` as a big-endian value; the caller must make sure at+3 is in
// range. Example: bytes 00 00 01 02 give 258.
uint32_t Be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Appends v as four big-endian bytes, most significant first, so Be32 on the result gives v back.
void PutBe32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// Maps the 4-bit rate code carried in a BAUD frame to bits per second. Example: code 3 gives 9600;
// any code outside 0..5 gives 0, which HandleFrame treats as an invalid request.
int RateOfCode(int code) {
    static const int kRates[] = {1200, 2400, 4800, 9600, 19200, 38400};
    return code >= 0 && code < 6 ? kRates[code] : 0;
}

// Maps a termios speed constant back to bits per second, so that HostBaud can be compared with
// SimSp::Baud; speeds not listed give 0, which never equals a rate set through BAUD.
int RateOfSpeed(speed_t s) {
    switch (s) {
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        default: return 0;
    }
}

// Builds the 96-byte INQUIRY data a new SimSp answers with: byte 4 holds 91, the number of bytes
// that follow the first five (5 + 91 = 96).
Bytes DefaultInquiry() {
    Bytes d(96, 0);
    d[0] = 0x00;  // direct-access unit
    d[2] = 0x02;
    d[4] = 91;    // additional length
    std::memcpy(&d[8], "ZNB     ", 8);
    std::memcpy(&d[16], "SIMULATED SP    ", 16);
    std::memcpy(&d[32], "0001", 4);
    return d;
}

}  // namespace

// ---------------------------------------------------------------- SimSp

SimSp::SimSp() : inquiry_(DefaultInquiry()) {}

// Only the low six bits of the code form the key, so 0x79 and 0x39 address the same page; every
// lookup in this file applies the same mask.
void SimSp::SetPage(uint8_t code, Bytes page) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[code & 0x3F] = std::move(page);
}

// Returns a copy of the page, or an empty buffer when no page is stored under the masked code.
Bytes SimSp::GetPage(uint8_t code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pages_.find(code & 0x3F);
    return it == pages_.end() ? Bytes() : it->second;
}

void SimSp::SetInquiry(Bytes data) {
    std::lock_guard<std::mutex> lock(mutex_);
    inquiry_ = std::move(data);
}

Bytes SimSp::GetInquiry() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inquiry_;
}

void SimSp::SetSelectHandler(SelectHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    selectHandler_ = std::move(handler);
}

std::vector<SimSp::Selection> SimSp::Selections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return selections_.Entries();
}

std::vector<SimSp::CdbRecord> SimSp::Cdbs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cdbs_.Entries();
}

// The sense goes in as a ready-made check-condition outcome; Execute returns queued outcomes in
// FIFO order, one per command, before anything else.
void SimSp::QueueSense(Bytes sense) {
    std::lock_guard<std::mutex> lock(mutex_);
    platform::ScsiOutcome o = _check(std::move(sense));
    queuedOutcomes_.push_back(o);
}

// Unlike QueueSense, this outcome carries only the status and no sense bytes.
void SimSp::QueueStatus(uint8_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    platform::ScsiOutcome o;
    o.status = status;
    queuedOutcomes_.push_back(o);
}

// The next command Execute gets (after any queued outcome) fails with a unit-attention check
// condition, and the flag is then cleared.
void SimSp::RaiseUnitAttention() {
    std::lock_guard<std::mutex> lock(mutex_);
    unitAttention_ = true;
}

void SimSp::SetCdbHandler(CdbHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    cdbHandler_ = std::move(handler);
}

// Wraps sense bytes in a check-condition outcome. Sense longer than platform::kSenseBufferLength
// is cut to that length; senseLength records how much was copied.
platform::ScsiOutcome SimSp::_check(Bytes sense) const {
    platform::ScsiOutcome o;
    o.status = kCheckCondition;
    o.senseLength = std::min(sense.size(), platform::kSenseBufferLength);
    std::copy_n(sense.begin(), o.senseLength, o.sense);
    return o;
}

// Builds 18 bytes of fixed-format sense: byte 7 gives the 10 bytes that follow the first eight,
// and the 16-bit status goes big-endian into bytes 3 and 4, where MODE SELECT reports a select
// handler's refusal.
Bytes SimSp::FixedSense(uint8_t key, uint8_t asc, uint8_t ascq, uint16_t status) {
    Bytes s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    s[3] = static_cast<uint8_t>(status >> 8);
    s[4] = static_cast<uint8_t>(status);
    s[7] = 10;  // additional sense length
    s[12] = asc;
    s[13] = ascq;
    return s;
}

// Pattern is a pure function of CRU and byte offset, so tests can recompute any byte read.
// Example: CRU 1, offset 0 gives 101; offset 512 (block 1) gives 3584 + 13 + 101 = 3698, which
// truncates to 114.
uint8_t SimSp::DiskByte(uint8_t cru, uint64_t offset) {
    // Differs from block to block and from disk to disk, never constant.
    uint64_t block = offset / 512;
    return static_cast<uint8_t>(offset * 7 + block * 13 + cru * 101 + (block >> 8) * 3);
}

// Returns `length` consecutive DiskByte values starting at offset; used both for pass-through READ
// data and for upload segments.
Bytes SimSp::DiskBytes(uint8_t cru, uint64_t offset, size_t length) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i) b[i] = DiskByte(cru, offset + i);
    return b;
}

std::vector<SimSp::DiskRead> SimSp::DiskReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return diskReads_.Entries();
}

// Index counts disk reads from the first one ever recorded (DiskReads().size() at the time of the
// read), not per CRU or per session.
void SimSp::FailDiskRead(size_t index, uint8_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    diskReadFailures_[index] = status;
}

// Carries out the command stored by the last MODE SELECT of page 0x30: byte 3 is the CRU and bytes
// 4..15 a 12-byte CDB, so fewer than 16 stored bytes yield an empty page, which Execute turns into
// a check condition.
Bytes SimSp::_runPassThrough(size_t dataLength) {
    if (passThrough_.size() < 16) return Bytes();
    uint8_t cru = passThrough_[3];
    const uint8_t* cdb = &passThrough_[4];
    // code, length, CRU, 12 CDB bytes, status, 3 bytes, data
    Bytes page(20 + dataLength, 0);
    // Bytes 1-2 hold the page length after those two bytes and the code: 20 + dataLength - 3.
    // Example: dataLength 512 stores 529.
    page[0] = 0x30;
    page[1] = static_cast<uint8_t>((dataLength + 17) >> 8);
    page[2] = static_cast<uint8_t>(dataLength + 17);
    page[3] = cru;
    std::copy(cdb, cdb + 12, page.begin() + 4);
    // Only READ(10) is carried out; any other CDB returns the echo page with check condition in
    // the status byte and no data.
    if (cdb[0] != 0x28) {
        page[16] = kCheckCondition;
        return page;
    }
    // LBA is read from CDB bytes 2-5 and the block count from bytes 7-8, both big-endian.
    DiskRead read{cru, uint32_t(cdb[2]) << 24 | uint32_t(cdb[3]) << 16 | uint32_t(cdb[4]) << 8 | cdb[5],
                  static_cast<uint16_t>(cdb[7] << 8 | cdb[8]), dataLength};
    // The read is logged before the failure lookup, so a failed read still appears in DiskReads.
    size_t index = diskReads_.Total();
    diskReads_.Add(read);
    auto failed = diskReadFailures_.find(index);
    if (failed != diskReadFailures_.end()) {
        page[16] = failed->second;
        return page;
    }
    // Only min(dataLength, blocks * 512) bytes are filled; the rest of the data area stays zero.
    // Example: 2 blocks with dataLength 4096 fills 1024 bytes.
    size_t n = std::min<size_t>(dataLength, size_t(read.blocks) * 512);
    Bytes data = DiskBytes(cru, uint64_t(read.lba) * 512, n);
    std::copy(data.begin(), data.end(), page.begin() + 20);
    return page;
}

// A sense handler answer wins over the stored page; a handler that returns nothing falls back to
// the stored page. An empty answer from either gives an empty result, which callers report as an
// unsupported page.
Bytes SimSp::_modeSense(uint8_t code, size_t allocation) const {
    std::optional<Bytes> answer;
    if (senseHandler_) answer = senseHandler_(code & 0x3F);
    if (!answer) {
        auto it = pages_.find(code & 0x3F);
        if (it == pages_.end()) return Bytes();
        answer = it->second;
    }
    if (answer->empty()) return Bytes();
    // Mode parameter header (10-byte CDB form): mode data length, then zeros.
    Bytes out(8, 0);
    // Mode data length excludes its own two bytes: 8-byte header minus 2, plus the page. Example:
    // a 10-byte page gives 16 and an 18-byte reply, which an allocation of 12 cuts to 12 bytes.
    size_t dataLength = 6 + answer->size();
    out[0] = static_cast<uint8_t>(dataLength >> 8);
    out[1] = static_cast<uint8_t>(dataLength);
    out.insert(out.end(), answer->begin(), answer->end());
    if (out.size() > allocation) out.resize(allocation);
    return out;
}

void SimSp::SetSenseHandler(SenseHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    senseHandler_ = std::move(handler);
}

// Logs every selection; with a select handler installed the handler alone decides and the stored
// page is left untouched, otherwise the page replaces the stored one and status 0 is returned.
uint16_t SimSp::_select(uint8_t code, const Bytes& page) {
    selections_.Add({static_cast<uint8_t>(code & 0x3F), page});
    if (selectHandler_) return selectHandler_(code & 0x3F, page);
    pages_[code & 0x3F] = page;
    return 0;
}

// Order of precedence: record the CDB, then any queued outcome, then a pending unit attention,
// then the CDB handler, then the built-in commands. Data-out bytes are kept in the record only for
// outbound commands with a buffer.
platform::ScsiOutcome SimSp::Execute(const platform::ScsiCommand& c) {
    std::unique_lock<std::mutex> lock(mutex_);
    CdbRecord record{Bytes(c.cdb, c.cdb + c.cdbLength), Bytes(), c.dataLength, c.direction, c.timeoutSeconds};
    if (c.direction == platform::ScsiDirection::kOut && c.data != nullptr) {
        record.dataOut.assign(c.data, c.data + c.dataLength);
    }
    cdbs_.Add(record);
    if (!queuedOutcomes_.empty()) {
        platform::ScsiOutcome o = queuedOutcomes_.front();
        queuedOutcomes_.pop_front();
        return o;
    }
    if (unitAttention_) {
        unitAttention_ = false;
        return _check(FixedSense(0x06, 0x29, 0x00));
    }
    // The handler runs with the mutex released so it may call back into this SimSp; if it returns
    // false the lock is taken again and built-in handling follows.
    if (cdbHandler_) {
        CdbHandler handler = cdbHandler_;
        lock.unlock();
        platform::ScsiOutcome o;
        if (handler(c, o)) return o;
        lock.lock();
    }
    const uint8_t* cdb = c.cdb;
    platform::ScsiOutcome ok;
    ok.status = kGood;
    // Copies at most the smallest of the data size, the CDB's allocation length and the caller's
    // buffer length, and reports the rest as residual. Example: 96 bytes of INQUIRY data,
    // allocation 36 and a 255-byte buffer copy 36 and leave residual 219.
    auto copyIn = [&](const Bytes& data, size_t allocation) {
        size_t n = std::min({data.size(), allocation, c.dataLength});
        if (c.data != nullptr && n > 0) std::memcpy(c.data, data.data(), n);
        ok.residual = c.dataLength - n;
        return ok;
    };
    switch (c.cdbLength > 0 ? cdb[0] : 0xFF) {
        case 0x12:  // INQUIRY
            // A CDB shorter than five bytes counts as allocation 0, so nothing is copied and the
            // whole buffer is residual.
            return copyIn(inquiry_, c.cdbLength >= 5 ? cdb[4] : 0);
        case 0x5A: {  // MODE SENSE(10)
            size_t allocation = c.cdbLength >= 9 ? (size_t(cdb[7]) << 8 | cdb[8]) : 0;
            if ((cdb[2] & 0x3F) == 0x30) {
                // 28 bytes are the 8-byte mode header plus the page's 20 bytes before data, so the
                // data length is what remains of the allocation. Example: allocation 540 asks for
                // 512 data bytes.
                Bytes page = _runPassThrough(allocation >= 28 ? allocation - 28 : 0);
                if (page.empty()) return _check(FixedSense(0x05, 0x2C, 0x00));
                Bytes data(8, 0);
                data.insert(data.end(), page.begin(), page.end());
                return copyIn(data, allocation);
            }
            Bytes data = _modeSense(cdb[2], allocation);
            if (data.empty()) return _check(FixedSense(0x05, 0x24, 0x00));
            return copyIn(data, allocation);
        }
        case 0x55: {  // MODE SELECT(10)
            size_t length = c.cdbLength >= 9 ? (size_t(cdb[7]) << 8 | cdb[8]) : 0;
            length = std::min(length, c.dataLength);
            // Fewer than 10 bytes cannot hold the 8-byte header plus a page code and length, so
            // such a parameter list is refused.
            if (length < 10 || c.data == nullptr) return _check(FixedSense(0x05, 0x1A, 0x00));
            Bytes page(c.data + 8, c.data + length);
            // A page 0x30 is stored as the next pass-through command instead of going through
            // _select, so neither the select handler nor the stored pages see it.
            if ((page[0] & 0x3F) == 0x30) {
                selections_.Add({0x30, page});
                passThrough_ = page;
                return ok;
            }
            uint16_t status = _select(page[0], page);
            // A non-zero handler status comes back inside the sense, in bytes 3 and 4 of
            // FixedSense.
            if (status != 0) return _check(FixedSense(0x05, 0x00, 0x00, status));
            return ok;
        }
        case 0x1D:  // SEND DIAGNOSTIC: the SP resets
            // Raising unit attention here makes the command after the reset fail once, as after a
            // real reset.
            unitAttention_ = true;
            return ok;
        case 0x3B:  // WRITE BUFFER: taken as it comes
            return ok;
        default:
            return _check(FixedSense(0x05, 0x20, 0x00));
    }
}

// ---- serial

Bytes SimSp::Frame(const std::string& name, const Bytes& data) {
    // Length counts the length field, the name, the data and the checksum, i.e. total size minus
    // the 0x01 mark and the 0x0A end. Example: Frame("AMODE", {}) has length 8 and is 10 bytes
    // long.
    size_t length = name.size() + data.size() + 3;
    Bytes f{0x01, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    f.reserve(length + 3);
    f.insert(f.end(), name.begin(), name.end());
    f.insert(f.end(), data.begin(), data.end());
    uint8_t x = 0;
    // Checksum is the XOR of every byte after the 0x01 mark up to the last name or data byte.
    for (size_t i = 1; i < f.size(); ++i) x ^= f[i];
    f.push_back(x);
    f.push_back(0x0A);
    return f;
}

// Mode replies carry the name followed by four NUL characters, so the name part is four bytes
// longer than the request's.
std::string SimSp::ModeReplyName(const char* name) { return std::string(name) + std::string(4, '\0'); }

Bytes SimSp::_err(uint8_t code) const { return Frame("ERR", Bytes{code}); }

std::vector<std::string> SimSp::FrameNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frameNames_.Entries();
}

// Queued replies are used in FIFO order, one per well-shaped frame, ahead of the checksum check
// and the handler.
void SimSp::QueueErrReply(uint8_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    queuedReplies_.push_back({Canned::kErr, Bytes{code}});
}

void SimSp::QueueRawReply(Bytes reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    queuedReplies_.push_back({Canned::kRaw, std::move(reply)});
}

// A queued silence makes HandleFrame return no bytes, so nothing is written for that frame.
void SimSp::QueueSilence() {
    std::lock_guard<std::mutex> lock(mutex_);
    queuedReplies_.push_back({Canned::kSilence, Bytes()});
}

void SimSp::SetFrameHandler(FrameHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    frameHandler_ = std::move(handler);
}

int SimSp::Baud() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return baud_;
}

void SimSp::SetBaud(int rate) {
    std::lock_guard<std::mutex> lock(mutex_);
    baud_ = rate;
}

bool SimSp::InCommandMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commandMode_;
}

std::vector<int> SimSp::BaudChanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return baudChanges_.Entries();
}

// Returns the reply bytes to write back; an empty result means no reply. A frame that passes the
// shape check may also leave a stream session for TakeStreamSession.
Bytes SimSp::HandleFrame(const Bytes& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Shape: 01, length = size - 2, name and parameters, checksum, 0A.
    if (frame.size() < 5 || frame[0] != 0x01 || (size_t(frame[1]) << 8 | frame[2]) != frame.size() - 2 ||
        frame.back() != 0x0A) {
        frameNames_.Add("?");
        return _err(6);
    }
    uint8_t x = 0;
    // Same XOR as Frame over bytes 1 up to the one before the checksum, compared with the received
    // checksum further down.
    for (size_t i = 1; i + 2 < frame.size(); ++i) x ^= frame[i];
    std::string name = "?";
    for (const char* known : kFrameNames) {
        size_t n = std::strlen(known);
        // Name matches as a prefix at byte 3, and only when it fits before the checksum and end
        // byte; the first match in kFrameNames wins.
        if (frame.size() >= 3 + n + 2 && std::memcmp(&frame[3], known, n) == 0) {
            name = known;
            break;
        }
    }
    frameNames_.Add(name);
    // Queued replies come before the checksum check, so a canned reply is sent even for a frame
    // with a bad checksum.
    if (!queuedReplies_.empty()) {
        auto canned = queuedReplies_.front();
        queuedReplies_.pop_front();
        switch (canned.first) {
            case Canned::kErr: return _err(canned.second[0]);
            case Canned::kRaw: return canned.second;
            case Canned::kSilence: return Bytes();
        }
    }
    if (x != frame[frame.size() - 2]) return _err(1);
    // Called with the mutex released, like the CDB handler; returning false falls through to the
    // built-in frames with the lock held again.
    if (frameHandler_) {
        FrameHandler handler = frameHandler_;
        lock.unlock();
        Bytes reply;
        if (handler(name, frame, reply)) return reply;
        lock.lock();
    }
    if (name == "?") return _err(2);
    if (name == "AMODE") {
        commandMode_ = true;
        return Frame("AMODE", {});
    }
    // Every frame other than AMODE needs command mode first; PMODE and RESET leave it.
    if (!commandMode_) return _err(4);
    if (name == "PMODE") {
        commandMode_ = false;
        return Frame("PMODE", {});
    }
    if (name == "RESET") {
        commandMode_ = false;
        unitAttention_ = true;
        return Bytes();
    }
    if (name == "DRESET") {
        unitAttention_ = true;
        return Frame("DRESET", {});
    }
    if (name == "BAUD") {
        // A BAUD frame has exactly two parameter bytes (3 + 4 + 2 + 2 = 11), and the rate code is
        // the high nibble of the second. Example: parameter byte 0x30 selects code 3, i.e. 9600.
        int rate = frame.size() == 11 ? RateOfCode(frame[8] >> 4) : 0;
        if (rate == 0) return _err(6);
        // The reply still goes out at the old speed; the SP listens at the new one.
        baud_ = rate;
        baudChanges_.Add(rate);
        return Frame("BAUD", {});
    }
    if (name == "PROM") return Frame(name, {});
    if (name == "INF") {
        // The session is only stored here; SimSerialLine takes and runs it after this frame's
        // reply is written, so the host sees the reply before the raw exchange starts.
        session_ = [this](StreamIo& io) { _firmwareSession(io, false); };
        return Frame(name, {});
    }
    if (name == "IND") {
        session_ = [this](StreamIo& io) { _firmwareSession(io, true); };
        // IND starts the same exchange as INF but in install mode; a reply set through SetIndReply
        // replaces the default frame.
        return indReply_.empty() ? Frame(name, {}) : indReply_;
    }
    if (name == "UPLOAD") {
        uint8_t status = uploadScript_.initiateStatus;
        // Any non-zero initiate status refuses the upload: no session is left and the status goes
        // back in the reply.
        if (status == 0) session_ = [this](StreamIo& io) { _uploadSession(io); };
        return Frame(name, Bytes{0x00, status});
    }
    if (name == "MODE_SEN") {
        // A MODE_SEN request has five parameter bytes after its eight-character name, the last of
        // which, at byte 15, is the page code.
        if (frame.size() != 18) return _err(6);
        Bytes data = _modeSense(frame[15], 0xFFFF);
        if (data.empty()) return _err(7);
        // The reply data is the page from its code byte on, without the header.
        return Frame(ModeReplyName("MODE_SEN"), Bytes(data.begin() + 8, data.end()));
    }
    // MODE_SEL: the page from offset 15 up to the checksum.
    if (frame.size() < 15 + 2 + 2) return _err(6);
    // Check above ensures at least two page bytes, so page[0] below is safe to read.
    Bytes page(frame.begin() + 15, frame.end() - 2);
    uint16_t status = _select(page[0], page);
    return Frame(ModeReplyName("MODE_SEL"),
                 Bytes{0, 0, static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)});
}

// Overwrites any session that HandleFrame or an earlier call left; only the most recent one is
// run.
void SimSp::StartStreamSession(StreamSession session) {
    std::lock_guard<std::mutex> lock(mutex_);
    session_ = std::move(session);
}

// Hands the session over and clears it, so each session runs at most once.
StreamSession SimSp::TakeStreamSession() {
    std::lock_guard<std::mutex> lock(mutex_);
    StreamSession s = std::move(session_);
    session_ = nullptr;
    return s;
}

void SimSp::SetUploadScript(UploadScript script) {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadScript_ = std::move(script);
}

std::vector<UploadRecord> SimSp::Uploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_.Entries();
}

void SimSp::SetFirmwareStatus(FirmwareStatus status) {
    std::lock_guard<std::mutex> lock(mutex_);
    firmwareStatus_ = std::move(status);
}

void SimSp::SetIndReply(Bytes reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    indReply_ = std::move(reply);
}

std::vector<FirmwareRecord> SimSp::Firmware() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.Entries();
}

// Plays the SP side of a dump upload: per segment a header (sequence, type), the host's four-byte
// reply, a body, another reply; then a trailer header of type 1, a reply and the final status. Any
// read that times out or finds a frame ends the session early.
void SimSp::_uploadSession(StreamIo& io) {
    Bytes params;
    if (!io.Read(4, params, kSessionWaitMs)) return;
    // A 0x01 byte first means the host sent a frame instead of parameters; the bytes are pushed
    // back so SimSerialLine parses them as a frame.
    if (params[0] == 0x01) {
        io.Unread(params);  // a frame, not the parameters
        return;
    }
    UploadScript script;
    Bytes page;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script = uploadScript_;
        auto it = pages_.find(0x39);
        if (it != pages_.end()) page = it->second;
        UploadRecord record;
        record.disk = params[2];
        record.sp = params[3];
        uploads_.Add(record);
    }
    const uint8_t disk = params[2], sp = params[3];
    // Page 0x39 gives the segment count in bytes 11-12 and each SP's start LBA at bytes 3-6 (SP 0)
    // or 7-10 (other SPs); a short or missing page gives 0 for both.
    const uint32_t segments = page.size() >= 13 ? (uint32_t(page[11]) << 8 | page[12]) : 0;
    const uint32_t lba = page.size() >= 11 ? Be32(page, sp == 0 ? 3 : 7) : 0;
    const uint32_t total = script.segments < 0 ? segments : static_cast<uint32_t>(script.segments);
    // The second SP numbers its segments after the first one's. Example: with 40 segments, SP 1's
    // first header carries sequence 40.
    const uint32_t base = sp == 0 ? 0 : segments;
    // Reads one four-byte reply and appends it to the current upload record; a time-out or a frame
    // stops the exchange by returning false.
    auto reply = [&](int32_t& value) {
        Bytes r;
        if (!io.Read(4, r, kSessionWaitMs)) return false;
        if (r[0] == 0x01) {
            io.Unread(r);
            return false;
        }
        value = static_cast<int32_t>(Be32(r, 0));
        std::lock_guard<std::mutex> lock(mutex_);
        uploads_.Last().replies.push_back(value);
        return true;
    };
    for (uint32_t seg = 0; seg < total; ++seg) {
        // From this segment on the SP goes quiet: no more segments and no trailer.
        if (script.silentAfter >= 0 && seg >= static_cast<uint32_t>(script.silentAfter)) return;
        bool zero = std::find(script.zeroSegments.begin(), script.zeroSegments.end(), seg) !=
                    script.zeroSegments.end();
        // Zero segments carry no data; other segments are read from the simulated disk at the
        // dump's LBA plus seg * 8192.
        Bytes data = zero ? Bytes(kSegment, 0) : DiskBytes(disk, uint64_t(lba) * 512 + uint64_t(seg) * kSegment, kSegment);
        auto f = script.faults.find(seg);
        std::optional<UploadFault> fault;
        if (f != script.faults.end()) fault = f->second;
        bool headerFaultUsed = false, bodyFaultUsed = false;
        // Sends one type-3 header after another (up to 100000), each followed by reading two
        // replies, so a host that keeps accepting them never ends the exchange.
        if (fault == UploadFault::kEndlessTypeThree) {
            // Every one stands for a segment: the host must stop taking them
            // once the dump is complete.
            for (uint32_t k = 0; k < 100000; ++k) {
                Bytes header;
                PutBe32(header, base + seg + k);
                PutBe32(header, 3);
                io.Write(header);
                int32_t r = 0;
                if (!reply(r) || !reply(r)) return;  // the header's reply and the (empty) body's
            }
            return;
        }
        auto noBody = script.noBodySegments.find(seg);
        if (noBody != script.noBodySegments.end()) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                Bytes header;
                PutBe32(header, base + seg);
                PutBe32(header, static_cast<uint32_t>(noBody->second));
                io.Write(header);
                int32_t r = 0;
                if (!reply(r)) return;
                // Replies -252 and -253 after a header make the SP send the header again; each
                // attempt counts towards the limit of 100.
                if (r == -252 || r == -253) continue;
                if (!reply(r)) return;  // the reply to the (empty) body
                break;
            }
            continue;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            uint32_t seq = base + seg;
            uint32_t type = zero ? 2 : 0;
            // Header faults are applied on the first attempt only, so the resent header is
            // correct.
            if (!headerFaultUsed && fault == UploadFault::kSequenceAhead) {
                ++seq;
                headerFaultUsed = true;
            } else if (!headerFaultUsed && fault == UploadFault::kBadType) {
                type = 9;
                headerFaultUsed = true;
            }
            Bytes header;
            PutBe32(header, seq);
            PutBe32(header, type);
            io.Write(header);
            int32_t r = 0;
            if (!reply(r)) return;
            if (r == -252 || r == -253) continue;
            Bytes body;
            if (zero) {
                // A zero segment's body is four 0xFF bytes in place of data; the bad-marker fault
                // sends zeros once instead.
                body = Bytes(4, 0xFF);
                if (!bodyFaultUsed && fault == UploadFault::kBadZeroMarker) {
                    body = Bytes(4, 0);
                    bodyFaultUsed = true;
                }
            } else {
                body = data;
                uint8_t sum[4] = {0, 0, 0, 0};
                // The four trailing checksum bytes are the XOR of the data bytes taken by position
                // modulo 4.
                for (size_t i = 0; i < data.size(); ++i) sum[i % 4] ^= data[i];
                // kBadChecksum spoils only the first body sent, kAlwaysBadChecksum every one, so
                // the latter exhausts the 100 attempts.
                if (fault == UploadFault::kAlwaysBadChecksum || (fault == UploadFault::kBadChecksum && !bodyFaultUsed)) {
                    sum[0] ^= 0xFF;
                    bodyFaultUsed = true;
                }
                body.insert(body.end(), sum, sum + 4);
            }
            io.Write(body);
            if (!reply(r)) return;
            // A -254 reply after the body resends the whole segment, header first; after 100
            // attempts the SP moves on to the next segment.
            if (r == -254) continue;
            break;
        }
    }
    Bytes header;
    PutBe32(header, base + total);
    PutBe32(header, 1);
    io.Write(header);
    int32_t r = 0;
    if (!reply(r)) return;
    Bytes status;
    PutBe32(status, script.finalStatus);
    io.Write(status);
}

// Plays the SP side of a firmware transfer after INF (install false) or IND (install true),
// reading 8-byte headers of value and type until a frame arrives, a read times out or an unknown
// type ends it.
void SimSp::_firmwareSession(StreamIo& io, bool install) {
    FirmwareStatus statusOf;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FirmwareRecord record;
        record.install = install;
        firmware_.Add(record);
        statusOf = firmwareStatus_;
    }
    auto status = [&](const FirmwareEvent& e) {
        // Without a status function a block whose checksum fails gets status 2 and everything else
        // 0.
        uint32_t v = statusOf ? statusOf(e) : (e.kind == FirmwareEvent::kBlock && !e.checksumOk ? 2 : 0);
        Bytes b;
        PutBe32(b, v);
        io.Write(b);
        return v;
    };
    // Until a type-2 header sets a real count, `expected` cannot be reached, so no final status is
    // sent before one.
    uint64_t expected = UINT64_MAX;
    std::map<uint32_t, int> sends;
    std::set<uint32_t> done;
    for (;;) {
        Bytes h;
        if (!io.Read(8, h, kSessionWaitMs)) return;
        if (h[0] == 0x01) {
            io.Unread(h);  // a frame: the exchange is over
            return;
        }
        uint32_t value = Be32(h, 0), type = Be32(h, 4);
        if (type == 2) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                firmware_.Last().infHeader = true;
                firmware_.Last().infValue = value;
            }
            // Value is the image size in bytes, rounded up to whole blocks. Example: 20000 bytes
            // give 3 blocks.
            expected = (uint64_t(value) + kSegment - 1) / kSegment;
            status({FirmwareEvent::kInfHeader});
        } else if (type == 3) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                firmware_.Last().installHeader = true;
            }
            status({FirmwareEvent::kInstallHeader});
            return;
        } else if (type == 0) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                firmware_.Last().sends.push_back(value);
            }
            // A non-zero low byte in the data header's status refuses the block; the host does not
            // send its body then.
            if ((status({FirmwareEvent::kDataHeader, value}) & 0xFF) != 0) continue;
            Bytes block, sum;
            if (!io.Read(kSegment, block, kSessionWaitMs) || !io.Read(4, sum, kSessionWaitMs)) return;
            uint32_t total = 0;
            // Block checksum is the 32-bit sum, wrapping on overflow, of the block's big-endian
            // words, compared with the four sum bytes.
            for (size_t i = 0; i < kSegment; i += 4) total += Be32(block, i);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                firmware_.Last().blocks[value] = block;
            }
            int send = ++sends[value];
            uint32_t v = status({FirmwareEvent::kBlock, value, send, total == Be32(sum, 0)});
            // A block counts as done once accepted, or once refused with status 2 on its fifth or
            // later send; sends are counted per block number.
            if ((v & 0xFF) == 0 || ((v & 0xFF) == 2 && send >= 5)) done.insert(value);
            // Install transfers never end here; they end with a type-3 header instead.
            if (!install && done.size() >= expected) {
                // Recorded before the status goes out: the pipe returns as
                // soon as it reads it, and the test then looks at the record.
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    firmware_.Last().finalSent = true;
                }
                status({FirmwareEvent::kFinal});
                return;
            }
        } else {
            return;
        }
    }
}

// ---------------------------------------------------------------- SimSerialLine

// The line's raw byte stream, read on the line's own thread.
class SimSerialLine::LineIo : public StreamIo {
public:
    // Gives a stream session the bytes left over after its frame and later bytes from the line;
    // pending_ is the reader thread's buffer, so whatever the session does not take stays for
    // frame parsing.
    LineIo(SimSerialLine& line, Bytes& pending) : line_(line), pending_(pending) {}

    // Returns true with exactly n bytes, or false on time-out or shutdown, in which case the bytes
    // already taken are put back in front of pending_. Bytes read from the line are also added to
    // the received log.
    bool Read(size_t n, Bytes& out, int waitMs) override {
        out.clear();
        while (out.size() < n) {
            if (!pending_.empty()) {
                size_t take = std::min(n - out.size(), pending_.size());
                out.insert(out.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
                continue;
            }
            pollfd p[2] = {{line_.master_, POLLIN, 0}, {line_.wake_, POLLIN, 0}};
            int r = ::poll(p, 2, waitMs);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || (p[1].revents & POLLIN)) {
                pending_.insert(pending_.begin(), out.begin(), out.end());
                return false;
            }
            uint8_t buf[16384];
            // Never asks for more than is still needed, so bytes beyond n stay on the line for the
            // next read.
            ssize_t got = ::read(line_.master_, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) continue;
            {
                std::lock_guard<std::mutex> lock(line_.mutex_);
                line_.received_.insert(line_.received_.end(), buf, buf + got);
            }
            out.insert(out.end(), buf, buf + got);
        }
        return true;
    }

    void Unread(const Bytes& bytes) override { pending_.insert(pending_.begin(), bytes.begin(), bytes.end()); }

    void Write(const Bytes& bytes) override { line_._write(bytes); }

private:
    SimSerialLine& line_;
    Bytes& pending_;
};

// Opens a pseudo-terminal pair, puts the host side in raw mode and starts the reader thread only
// once every descriptor exists. The master is made non-blocking so _write can wait on poll and
// stop at shutdown.
SimSerialLine::SimSerialLine(SimSp& sp) : sp_(sp) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) < 0 || ::unlockpt(master_) < 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { _run(); });
}

// Signalling the eventfd wakes both _run's poll and any poll inside a session or _write, so the
// thread ends and join returns before the descriptors close.
SimSerialLine::~SimSerialLine() {
    uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
        // The thread then ends at its next poll time-out.
    }
    thread_.join();
    ::close(wake_);
    ::close(slave_);
    ::close(master_);
}

// Output speed the host set on its end of the line, mapped by RateOfSpeed; 0 when the attributes
// cannot be read or the speed is not listed.
int SimSerialLine::HostBaud() const {
    termios t{};
    if (::tcgetattr(slave_, &t) < 0) return 0;
    return RateOfSpeed(cfgetospeed(&t));
}

Bytes SimSerialLine::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// Reader thread loop: polls every 200 ms, ends on the wake signal or a poll error, and passes new
// bytes to _process through a buffer that lives across iterations, so partial frames wait for the
// rest.
void SimSerialLine::_run() {
    Bytes pending;
    for (;;) {
        pollfd p[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r = ::poll(p, 2, 200);
        if (r < 0 && errno != EINTR) return;
        if (p[1].revents & POLLIN) return;
        if (!(p[0].revents & POLLIN)) continue;
        uint8_t buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.insert(received_.end(), buf, buf + n);
        }
        pending.insert(pending.end(), buf, buf + n);
        _process(pending);
    }
}

// Cuts complete frames from the buffer one by one, answers each, and runs any session it left on
// this same thread with the remaining bytes.
void SimSerialLine::_process(Bytes& pending) {
    for (;;) {
        // Bytes before a frame mark are line noise.
        auto mark = std::find(pending.begin(), pending.end(), uint8_t{0x01});
        pending.erase(pending.begin(), mark);
        if (pending.size() < 3) return;
        // Frame's length field excludes the 0x01 mark and the 0x0A end byte, hence the 2. Example:
        // length 8 means a 10-byte frame.
        size_t total = (size_t(pending[1]) << 8 | pending[2]) + 2;
        if (pending.size() < total) return;
        Bytes frame(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(total));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(total));
        // A frame sent while the host's speed differs from the SP's is dropped without reply and
        // counted, so a host must switch speed after a BAUD reply before it is heard again.
        if (HostBaud() != sp_.Baud()) {
            ++dropped_;  // heard as noise at the wrong speed
            continue;
        }
        Bytes reply = sp_.HandleFrame(frame);
        _write(reply);
        StreamSession session = sp_.TakeStreamSession();
        if (session) {
            LineIo io(*this, pending);
            session(io);
        }
    }
}

// Writes all bytes, retrying partial writes; when the host does not read, it waits up to 100 ms at
// a time and gives up only on a hard error or the wake signal.
void SimSerialLine::_write(const Bytes& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t w = ::write(master_, bytes.data() + off, bytes.size() - off);
        if (w > 0) {
            off += static_cast<size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            // A host that stopped reading must not keep the line from closing.
            pollfd p[2] = {{master_, POLLOUT, 0}, {wake_, POLLIN, 0}};
            ::poll(p, 2, 100);
            if (p[1].revents & POLLIN) return;
        }
    }
}

// ---------------------------------------------------------------- SimScsiBackend

class SimScsiBackend::Device : public platform::ScsiDevice {
public:
    Device(SimScsiBackend& backend, SimSp& sp) : backend_(backend), sp_(sp) {}
    ~Device() override { Close(); }
    // Queued transport errors are returned one per command before the SP is reached, so such a
    // command leaves no CDB record in the SP.
    platform::ScsiOutcome Execute(const platform::ScsiCommand& command) override {
        if (closed_) {
            platform::ScsiOutcome o;
            o.error = EBADF;
            return o;
        }
        if (!backend_.transportErrors_.empty()) {
            platform::ScsiOutcome o;
            o.error = backend_.transportErrors_.front();
            backend_.transportErrors_.pop_front();
            return o;
        }
        return sp_.Execute(command);
    }
    // Only the first close counts and returns the configured close error; later ones return 0.
    int Close() override {
        if (closed_) return 0;
        closed_ = true;
        ++backend_.closes_;
        return backend_.closeError_;
    }

private:
    SimScsiBackend& backend_;
    SimSp& sp_;
    bool closed_ = false;
};

// Installs itself as the process's SCSI backend and restores the previous one on destruction, so
// backends must be destroyed in reverse order of construction.
SimScsiBackend::SimScsiBackend() { previous_ = platform::SetScsiBackend(this); }

SimScsiBackend::~SimScsiBackend() { platform::SetScsiBackend(previous_); }

// Re-adding a path replaces its entry and marks it claimed again but keeps its original place in
// order_.
void SimScsiBackend::AddDevice(const std::string& path, SimSp& sp,
                               std::optional<platform::ScsiAddress> address) {
    if (devices_.find(path) == devices_.end()) order_.push_back(path);
    devices_[path] = Entry{&sp, address, true};
}

void SimScsiBackend::SetClaimed(const std::string& path, bool claimed) {
    auto it = devices_.find(path);
    if (it != devices_.end()) it->second.claimed = claimed;
}

// Reports every device on the given host, sorted by channel, target and LUN, with busCount one
// more than the highest channel seen. Example: units on channels 0 and 2 give busCount 3. No unit
// on the host gives ENODEV.
int SimScsiBackend::InquireAdapter(int host, int& busCount, std::vector<platform::ScsiUnitInquiry>& units) {
    busCount = 0;
    units.clear();
    for (const std::string& path : order_) {
        // Each path in order_ was also put in devices_ by AddDevice, so this lookup finds an
        // existing entry.
        const Entry& entry = devices_[path];
        if (!entry.address || entry.address->host != host) continue;
        platform::ScsiUnitInquiry unit;
        unit.address = *entry.address;
        unit.claimed = entry.claimed;
        unit.inquiry = entry.sp->GetInquiry();
        units.push_back(std::move(unit));
        busCount = std::max(busCount, entry.address->channel + 1);
    }
    if (units.empty()) return ENODEV;
    std::sort(units.begin(), units.end(), [](const platform::ScsiUnitInquiry& a, const platform::ScsiUnitInquiry& b) {
        const platform::ScsiAddress& x = a.address;
        const platform::ScsiAddress& y = b.address;
        return std::tie(x.channel, x.target, x.lun) < std::tie(y.channel, y.target, y.lun);
    });
    return 0;
}

void SimScsiBackend::FailOpen(const std::string& path, int error) { openErrors_[path] = error; }

void SimScsiBackend::QueueTransportError(int error) { transportErrors_.push_back(error); }

// An injected open error wins even over an unknown path; only successful opens are counted and
// logged.
int SimScsiBackend::Open(const std::string& path, std::unique_ptr<platform::ScsiDevice>& device) {
    auto failed = openErrors_.find(path);
    if (failed != openErrors_.end()) return failed->second;
    auto it = devices_.find(path);
    if (it == devices_.end()) return ENOENT;
    ++opens_;
    openedPaths_.Add(path);
    device = std::make_unique<Device>(*this, *it->second.sp);
    return 0;
}

// Returns the first path in map order, i.e. sorted by path, whose address matches all four fields,
// or an empty string when none does.
std::string SimScsiBackend::FindByAddress(const platform::ScsiAddress& a) {
    for (const auto& [path, entry] : devices_) {
        if (entry.address && entry.address->host == a.host && entry.address->channel == a.channel &&
            entry.address->target == a.target && entry.address->lun == a.lun) {
            return path;
        }
    }
    return std::string();
}

}  // namespace sim
