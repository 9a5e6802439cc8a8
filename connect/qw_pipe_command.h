// What a pipe sends: the bytes of one serial frame or SCSI command block, the
// direction of its data, and the page buffer that receives the reply or
// holds the data to send.
#pragma once

#include <cstdint>
#include <vector>

#include "connect/qw_page.h"

// A plain buffer for replies that are not mode pages: page code 0, no report.
class QW_ReplyBuffer : public QW_Page {
public:
    // Owns length zeroed bytes.
    explicit QW_ReplyBuffer(uint32_t length) : QW_Page(length) {}
    // Wraps a caller's buffer as it is, without owning it.
    QW_ReplyBuffer(uint8_t* buffer, uint32_t length) : QW_Page(buffer, length, 0) {}
    ~QW_ReplyBuffer() override = default;

    uint8_t GetPageCode() const override { return 0; }
    void Dump() const override {}
};

class QW_PipeCommand {
public:
    enum Direction : int {
        kDataIn = 0,   // from the SP into the page
        kDataOut = 1,  // from the page to the SP
        kNoData = 2,
    };

    virtual ~QW_PipeCommand() = 0;
    QW_PipeCommand(const QW_PipeCommand&) = delete;
    QW_PipeCommand& operator=(const QW_PipeCommand&) = delete;

    // For a serial frame: the length of the name field of the SP's reply
    // (the bytes the reader takes after the reply header). For a SCSI
    // command: the length of the command's data.
    virtual int GetTransferLength() const = 0;
    // Rewrites the bytes as a MODE SENSE(10) block for the page
    // (5A 08 code 00 00 00 00 length 00, the page's buffer length as the
    // allocation length) and makes the page the command's data-in page.
    virtual void BuildModeSense(QW_ModePage& page);

    QW_Page* GetPage() const { return page_; }
    int GetDirection() const { return direction_; }
    const uint8_t* GetBytes() const { return bytes_.data(); }
    int GetByteCount() const { return static_cast<int>(bytes_.size()); }

protected:
    // byteCount zeroed bytes for the derived class to fill.
    QW_PipeCommand(QW_Page* page, int direction, uint32_t byteCount);

    uint8_t* _bytes() { return bytes_.data(); }
    void _setDirection(int direction) { direction_ = direction; }
    // Writes "<className>::Dump", then one line per byte:
    // "<prefix>[i] = 0x<byte in hexadecimal>", to standard output.
    void _dumpBytes(const char* className, const char* prefix) const;

private:
    QW_Page* page_;
    int direction_;
    std::vector<uint8_t> bytes_;
};
