// A simulated storage processor (SP) for tests: it holds mode page images and
// INQUIRY data, answers SCSI command blocks (SimSp::Execute) and serial
// command frames (SimSp::HandleFrame), records what it was sent, and can be
// told to fail in the ways a real SP fails (sense data, unit attention after
// a reset, "ERR" replies, silence, malformed replies).
//
// Transports:
//  - SimSerialLine puts the SP on the far side of a pseudo-terminal pair;
//    the pipe opens DevicePath() as its serial port. The SP hears a frame
//    only when the host's port speed equals its own, as on a real line.
//  - SimScsiBackend stands in for SCSI pass-through: it maps device paths
//    and SCSI addresses to SPs, and is installed while it lives.
//
// Replies are built here by hand from the wire formats, independently of the
// library's encoders.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/scsi_generic.h"

namespace sim {

using Bytes = std::vector<uint8_t>;

// The latest entries of a record that would otherwise gain one with every
// command: an SP that serves a long-running agent answers without end, and
// a test reads back only what its own few exchanges left.
template <typename T>
class RecentRecord {
public:
    explicit RecentRecord(size_t limit) : limit_(limit) {}
    void Add(T entry) {
        if (entries_.size() == limit_) entries_.pop_front();
        entries_.push_back(std::move(entry));
        ++total_;
    }
    // The entry added last; there must be one.
    T& Last() { return entries_.back(); }
    // The entries kept, oldest first.
    std::vector<T> Entries() const { return {entries_.begin(), entries_.end()}; }
    // Entries ever added, those dropped included.
    size_t Total() const { return total_; }

private:
    size_t limit_;
    std::deque<T> entries_;
    size_t total_ = 0;
};

// The raw byte stream of a serial line, for the exchanges that follow some
// frames without frames of their own (firmware blocks, dump upload blocks).
class StreamIo {
public:
    virtual ~StreamIo() = default;
    // Exactly n bytes into out; false when they do not arrive within waitMs
    // of silence or the line goes away.
    virtual bool Read(size_t n, Bytes& out, int waitMs) = 0;
    // Puts bytes back in front of what is still to be read (a frame that
    // ends the exchange is left to the frame reader).
    virtual void Unread(const Bytes& bytes) = 0;
    virtual void Write(const Bytes& bytes) = 0;
};
using StreamSession = std::function<void(StreamIo&)>;

// How the SP sends a dump over the serial line (UPLOAD).
enum class UploadFault {
    kBadChecksum,        // the first send of the segment has a wrong checksum
    kAlwaysBadChecksum,  // every send of the segment has one
    kSequenceAhead,      // the first header of the segment carries the next number
    kBadType,            // the first header of the segment has block type 9
    kBadZeroMarker,      // the first zero block of the segment has a wrong marker
    kEndlessTypeThree,   // from the segment on, blocks of type 3 without end
};
struct UploadScript {
    uint8_t initiateStatus = 0;        // the UPLOAD reply's status; not 0: no upload
    std::vector<uint32_t> zeroSegments;  // sent as zero blocks (the disk holds zeros there)
    // Sent as a header of this type (-1 or 3) without a body, which stands
    // for a segment of zeros (the disk holds zeros there).
    std::map<uint32_t, int32_t> noBodySegments;
    std::map<uint32_t, UploadFault> faults;
    uint32_t finalStatus = 6;          // the status block's value
    int segments = -1;                 // segments sent; -1: the dump's size from page 0x39
    int silentAfter = -1;              // after this many segments the SP sends nothing more
};
struct UploadRecord {
    uint8_t disk = 0;
    uint8_t sp = 0;
    std::vector<int32_t> replies;  // every 4-byte reply of the host, in order
};

// What the firmware exchange hands the status function.
struct FirmwareEvent {
    enum Kind { kInfHeader, kDataHeader, kBlock, kInstallHeader, kFinal } kind;
    uint32_t block = 0;     // data header and block: the block number
    int send = 0;           // block: 1 for the first send of this block, 2 for the next...
    bool checksumOk = true;  // block: the checksum matched
};
struct FirmwareRecord {
    bool install = false;
    bool infHeader = false;
    uint32_t infValue = 0;
    std::vector<uint32_t> sends;  // block number of every data header
    std::map<uint32_t, Bytes> blocks;  // the last block received under each number
    bool installHeader = false;
    bool finalSent = false;
};

class SimSp {
public:
    // Entries kept of each record (commands, selections, disk reads, frame
    // names, speed changes, uploads, firmware exchanges): far more than any
    // one test makes, and a bounded store for an SP that serves on and on.
    static constexpr size_t kRecordLimit = 4096;

    SimSp();

    // ---- state ----
    // A page image: the page from its code byte on (what follows the 8-byte
    // mode parameter header). Mode sense returns it, mode select replaces it.
    void SetPage(uint8_t code, Bytes page);
    Bytes GetPage(uint8_t code) const;  // empty when the SP has no such page
    void SetInquiry(Bytes data);        // default: 96 bytes, vendor "ZNB"
    Bytes GetInquiry() const;

    // Decides what a mode select does. Returns the array status code
    // (0 = accepted); when none is set, a select replaces the page image.
    using SelectHandler = std::function<uint16_t(uint8_t code, const Bytes& page)>;
    void SetSelectHandler(SelectHandler handler);

    // Consulted first by every mode sense (under the SP's lock: it must not
    // call back into the SP): returns the page image to answer with, or
    // nothing to fall back on the stored images; an empty image makes the SP
    // answer as for a page it does not have. Lets a test SP answer pages
    // that describe the object a previous select chose (a LUN, a disk).
    using SenseHandler = std::function<std::optional<Bytes>(uint8_t code)>;
    void SetSenseHandler(SenseHandler handler);

    struct Selection {
        uint8_t code;
        Bytes page;  // from the code byte on
    };
    std::vector<Selection> Selections() const;

    // ---- SCSI ----
    struct CdbRecord {
        Bytes cdb;
        Bytes dataOut;
        size_t dataLength;  // the buffer length the host gave
        platform::ScsiDirection direction;
        unsigned timeoutSeconds;
    };
    std::vector<CdbRecord> Cdbs() const;
    // The next command ends with these sense bytes (one queued entry per command).
    void QueueSense(Bytes sense);
    // The next command ends with this status and no sense data.
    void QueueStatus(uint8_t status);
    // A reset or power-up: the next command ends with unit attention 06/29/00.
    void RaiseUnitAttention();
    // Consulted first for every CDB: return true when it answered.
    using CdbHandler = std::function<bool(const platform::ScsiCommand&, platform::ScsiOutcome&)>;
    void SetCdbHandler(CdbHandler handler);
    platform::ScsiOutcome Execute(const platform::ScsiCommand& command);

    // ---- disks behind the pass-through page 0x30 ----
    // A select of page 0x30 hands the SP a command for a CRU; the next sense
    // of page 0x30 runs it (READ(10) only) and returns the page with the
    // disk's status and the data. Every disk holds DiskByte at every offset.
    static uint8_t DiskByte(uint8_t cru, uint64_t offset);
    // The bytes of a disk range as DiskByte gives them.
    static Bytes DiskBytes(uint8_t cru, uint64_t offset, size_t length);
    struct DiskRead {
        uint8_t cru;
        uint32_t lba;
        uint16_t blocks;
        size_t dataLength;  // the data area the host asked for
    };
    std::vector<DiskRead> DiskReads() const;
    // The disk read with this index (0 = the first) ends with the status.
    void FailDiskRead(size_t index, uint8_t status);

    // ---- serial line ----
    // Answers one whole frame; an empty result means no reply.
    Bytes HandleFrame(const Bytes& frame);
    std::vector<std::string> FrameNames() const;  // names of the frames answered or refused
    void QueueErrReply(uint8_t code);             // next frame: "ERR" and the code
    void QueueRawReply(Bytes reply);              // next frame: these bytes, whatever they are
    void QueueSilence();                          // next frame: no reply
    // Consulted for every well-formed frame: return true when it answered.
    using FrameHandler = std::function<bool(const std::string& name, const Bytes& frame, Bytes& reply)>;
    void SetFrameHandler(FrameHandler handler);
    int Baud() const;
    void SetBaud(int rate);
    bool InCommandMode() const;
    // The speeds of the BAUD frames accepted, in order.
    std::vector<int> BaudChanges() const;

    // A raw exchange that follows the current frame's reply (set from a
    // frame handler, or by the SP itself); the line runs it next.
    void StartStreamSession(StreamSession session);
    StreamSession TakeStreamSession();

    // ---- dump upload over the serial line ----
    // The dump of (disk, SP) is the disk's bytes (DiskByte) from the SP's
    // dump area of page 0x39 on, as many segments as the page says.
    void SetUploadScript(UploadScript script);
    std::vector<UploadRecord> Uploads() const;

    // ---- firmware over the serial line ----
    // INF and the IND frame start the exchange. The SP expects
    // ceil(INF value / 8192) blocks; after the last it sends the final
    // status (not in install mode). Every status it sends comes from the
    // function (default: 0, and 2 for a block whose checksum is wrong).
    using FirmwareStatus = std::function<uint32_t(const FirmwareEvent&)>;
    void SetFirmwareStatus(FirmwareStatus status);
    // The 8 bytes the SP answers the IND frame with (default: an "IND" frame).
    void SetIndReply(Bytes reply);
    std::vector<FirmwareRecord> Firmware() const;

    // ---- wire helpers ----
    // A serial frame: 01, length, name, data, XOR checksum, 0A.
    static Bytes Frame(const std::string& name, const Bytes& data);
    // The reply name of the mode frames: the command name and four zero bytes.
    static std::string ModeReplyName(const char* name);
    // Fixed-format sense data (18 bytes) with the array status in bytes 3-4.
    static Bytes FixedSense(uint8_t key, uint8_t asc, uint8_t ascq, uint16_t status = 0);

private:
    Bytes _modeSense(uint8_t code, size_t allocation) const;
    // The pass-through page with the result of the selected command, or
    // empty when no command was selected.
    Bytes _runPassThrough(size_t dataLength);
    uint16_t _select(uint8_t code, const Bytes& page);
    platform::ScsiOutcome _check(Bytes sense) const;
    Bytes _err(uint8_t code) const;
    void _uploadSession(StreamIo& io);
    void _firmwareSession(StreamIo& io, bool install);

    mutable std::mutex mutex_;
    std::map<uint8_t, Bytes> pages_;
    Bytes inquiry_;
    SelectHandler selectHandler_;
    SenseHandler senseHandler_;
    RecentRecord<Selection> selections_{kRecordLimit};
    RecentRecord<CdbRecord> cdbs_{kRecordLimit};
    std::deque<platform::ScsiOutcome> queuedOutcomes_;
    bool unitAttention_ = false;
    CdbHandler cdbHandler_;
    Bytes passThrough_;  // the last page 0x30 selected, from its code byte on
    RecentRecord<DiskRead> diskReads_{kRecordLimit};
    std::map<size_t, uint8_t> diskReadFailures_;
    RecentRecord<std::string> frameNames_{kRecordLimit};
    enum class Canned { kErr, kRaw, kSilence };
    std::deque<std::pair<Canned, Bytes>> queuedReplies_;
    FrameHandler frameHandler_;
    int baud_ = 9600;
    bool commandMode_ = false;
    RecentRecord<int> baudChanges_{kRecordLimit};
    StreamSession session_;
    UploadScript uploadScript_;
    RecentRecord<UploadRecord> uploads_{kRecordLimit};
    FirmwareStatus firmwareStatus_;
    Bytes indReply_;
    RecentRecord<FirmwareRecord> firmware_{kRecordLimit};
};

// The SP behind a pseudo-terminal: the test's pipe opens DevicePath().
class SimSerialLine {
public:
    explicit SimSerialLine(SimSp& sp);
    ~SimSerialLine();
    SimSerialLine(const SimSerialLine&) = delete;
    SimSerialLine& operator=(const SimSerialLine&) = delete;

    const std::string& DevicePath() const { return path_; }
    // The speed the host's port is set to now (0 when unknown).
    int HostBaud() const;
    // Frames dropped because host and SP speeds differed.
    int DroppedFrames() const { return dropped_.load(); }
    // Every byte the host sent.
    Bytes Received() const;

private:
    class LineIo;
    void _run();
    void _process(Bytes& pending);
    void _write(const Bytes& bytes);

    SimSp& sp_;
    int master_ = -1;
    int slave_ = -1;  // held open, so that the line stays up between the host's opens
    int wake_ = -1;
    std::string path_;
    std::atomic<int> dropped_{0};
    mutable std::mutex mutex_;
    Bytes received_;
    std::thread thread_;
};

// Simulated pass-through devices; installed as the SCSI backend while it lives.
class SimScsiBackend : public platform::ScsiBackend {
public:
    SimScsiBackend();
    ~SimScsiBackend() override;
    SimScsiBackend(const SimScsiBackend&) = delete;
    SimScsiBackend& operator=(const SimScsiBackend&) = delete;

    // The SP answers at path and, when given, at the SCSI address.
    void AddDevice(const std::string& path, SimSp& sp,
                   std::optional<platform::ScsiAddress> address = std::nullopt);
    // Opens of path fail with the errno value.
    void FailOpen(const std::string& path, int error);
    // The next command on any device fails in transport with the errno value.
    void QueueTransportError(int error);
    // Closing fails with the errno value from now on.
    void FailClose(int error) { closeError_ = error; }
    // Whether a driver took the unit at path (it has by default).
    void SetClaimed(const std::string& path, bool claimed);

    int Opens() const { return opens_; }
    int Closes() const { return closes_; }
    // Devices opened and not yet closed.
    int OpenDevices() const { return opens_ - closes_; }
    // The paths of the latest opens (at most SimSp::kRecordLimit of them).
    std::vector<std::string> OpenedPaths() const { return openedPaths_.Entries(); }

    int Open(const std::string& path, std::unique_ptr<platform::ScsiDevice>& device) override;
    std::string FindByAddress(const platform::ScsiAddress& address) override;
    // Every device added, in the order it was added: the SCSI generic
    // devices an SP name is looked for among.
    std::vector<std::string> ListGenericDevices() override { return order_; }
    // The devices added with an address on that adapter, with the INQUIRY
    // data of their SPs; ENODEV when there is none.
    int InquireAdapter(int host, int& busCount, std::vector<platform::ScsiUnitInquiry>& units) override;

private:
    class Device;
    struct Entry {
        SimSp* sp;
        std::optional<platform::ScsiAddress> address;
        bool claimed = true;
    };
    std::map<std::string, Entry> devices_;
    std::vector<std::string> order_;
    std::map<std::string, int> openErrors_;
    std::deque<int> transportErrors_;
    int closeError_ = 0;
    int opens_ = 0;
    int closes_ = 0;
    RecentRecord<std::string> openedPaths_{SimSp::kRecordLimit};
    platform::ScsiBackend* previous_ = nullptr;
};

}  // namespace sim
