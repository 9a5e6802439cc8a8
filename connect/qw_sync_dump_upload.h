// The SP dump upload over the serial line. For each selected dump the host
// sends the UPLOAD frame, hands the SP the disk and the SP whose dump it
// wants (4 bytes: 0, 0, disk, SP), and then receives the dump as blocks,
// answering each with a 4-byte reply:
//
//   header (8 bytes)  sequence number, block type (0 data, 1 status, 2 zero;
//                     -1 and 3 have no body and stand for a zero segment)
//   data body         8192 bytes and a 4-byte checksum (byte k the XOR of
//                     the data bytes at offsets k, k+4, ...)
//   zero body         FF FF FF FF: a segment of 8192 zero bytes
//   status body       4 bytes; 6 = the upload is complete
//
// Replies: 0 accepted, -252 sequence out of order (header again), -253 bad
// block type (header again), -254 bad checksum or zero marker (segment
// again), -255 the host could not write the segment. SP B's segments are
// numbered after SP A's.
//
// Every wait is bounded: a read gives up after ten waits in a row without a
// byte, one block may be asked for again only so often, and the SP cannot
// send more segments than the dump holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connect/qw_dump_upload.h"
#include "connect/qw_serial_commands.h"

class QW_SyncPipe;

// The serial UPLOAD frame: 01 00 09 "UPLOAD" 0A 0A. Its reply lands in its
// own 12-byte reply page; the reply's second data byte is the SP's answer.
class QW_UploadCommand : public QW_SerialFrameCommand {
public:
    QW_UploadCommand();
    // The initiate status: byte 9 of the reply page (0 = accepted).
    uint8_t GetStatus() const;

private:
    QW_ReplyBuffer reply_;
};

// The waits of the serial dump upload. The defaults are a real line's;
// tests shorten them.
struct QW_UploadTiming {
    int emptyReadWaitMs = 1000;  // one wait of a read that got nothing
    int emptyReads = 10;         // waits in a row before the read gives up
    int pauseMs = 5000;          // after each dump when several are selected
    int maxResends = 32;         // requests in a row to send one block again
};

class QW_SyncDumpUpload : public QW_DumpUpload {
public:
    QW_SyncDumpUpload(QW_SyncPipe& pipe, const std::string& directory, int disk, int selection);

    // Replaces the waits of every serial upload; returns the previous ones.
    static QW_UploadTiming SetTiming(const QW_UploadTiming& timing);

protected:
    // The status block's text: 1 "No valid dump on arrary", 2-5 serial
    // status texts 5, 7, 8 and 32, 6 "Upload complete", 7 "Bad host status",
    // anything else "Unknown error occurred".
    std::string GetStatusText(int value) const override;
    void TransferDump() override;

private:
    void _initiate();
    void _readHeader();
    void _readBody();
    void _readPort(uint8_t* data, size_t n);
    void _writePort(const uint8_t* data, size_t n);
    void _writeReply();
    // Counts a request to send a block again; too many in a row end the run.
    void _countResend();

    QW_SyncPipe& syncPipe_;
    uint32_t lastStatus_ = 0;
    uint32_t resend_ = 0;
    int32_t blockType_ = 0;
    int port_ = -1;
    uint32_t sequence_ = 0;
    uint32_t expected_ = 0;
    uint8_t header_[8] = {};
    uint8_t reply_[4] = {};
    uint8_t zeroMarker_[4] = {};
    uint32_t checksum_ = 0;
    std::vector<uint8_t> data_;
    int resends_ = 0;
    uint32_t segmentsReceived_ = 0;
};
