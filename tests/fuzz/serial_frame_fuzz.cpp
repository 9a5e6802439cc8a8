// Feeds arbitrary bytes to the serial reply reader as an SP's reply, and
// arbitrary page lengths to the mode select frame builder.
//
// Input: byte 0 the reply name length (mod 13), byte 1 the reply buffer
// length (times 2), byte 2 the read chunk size, byte 3 flags (bit 0: the line
// fails after its bytes, bit 1: every wait announces input), then the line's
// bytes. The reader must end with a result, never read or write outside the
// reply buffer, and never take more than the reply's own bytes.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "connect/qw_page.h"
#include "connect/qw_pipe_command.h"
#include "connect/qw_serial_commands.h"
#include "connect/qw_serial_reply.h"
#include "foundation/qw_trace.h"

namespace {

class DropTrace : public QW_TraceSink {
public:
    void Write(const std::string&) override {}
};

class MemoryLine : public platform::SerialLine {
public:
    MemoryLine(const uint8_t* data, size_t size, size_t chunk, bool fail, bool alwaysReady)
        : data_(data), size_(size), chunk_(chunk), fail_(fail), alwaysReady_(alwaysReady) {}
    long Read(uint8_t* out, size_t n) override {
        if (pos_ >= size_) return fail_ ? -EIO : 0;
        size_t k = std::min({n, chunk_, size_ - pos_});
        std::memcpy(out, data_ + pos_, k);
        pos_ += k;
        return static_cast<long>(k);
    }
    int WaitReadable(int) override { return (alwaysReady_ || pos_ < size_) ? 1 : 0; }
    size_t Consumed() const { return pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t chunk_;
    bool fail_;
    bool alwaysReady_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DropTrace drop;
    QW_SetTraceSink(&drop);
    if (size < 4) return 0;
    const int nameLength = data[0] % 13;
    const uint32_t bufferLength = static_cast<uint32_t>(data[1]) * 2;
    const size_t chunk = 1 + data[2] % 16;
    const bool fail = (data[3] & 1) != 0;
    const bool alwaysReady = (data[3] & 2) != 0;
    const uint8_t* bytes = data + 4;
    const size_t count = size - 4;

    QW_SerialTiming timing;
    timing.headerWaits = timing.nameWaits = timing.dataWaits = timing.trailerWaits = 3;

    // The buffer lives in a vector of exactly its length, so that the
    // address sanitizer sees any write past it.
    std::vector<uint8_t> storage(bufferLength);
    QW_ReplyBuffer reply(storage.empty() ? nullptr : storage.data(), bufferLength);
    MemoryLine line(bytes, count, chunk, fail, alwaysReady);
    QW_DebugErrorMessage result = QW_ReadSerialReply(line, reply, nameLength, timing);
    if (line.Consumed() > count) __builtin_trap();
    if (result.IsOK() && bufferLength >= 8) {
        for (uint32_t i = 0; i < 8; ++i) {
            if (storage[i] != 0) __builtin_trap();  // the header place stays zero
        }
    }

    // The same bytes as a page to select, with a length from the input.
    int allocation = static_cast<int>(data[1]) * 3 - 20;
    QW_GenericModePage page(storage.empty() ? nullptr : storage.data(), bufferLength, allocation, 0, data[2], 0);
    QW_SerialModeSelectCommand select(page);
    const uint8_t* frame = select.GetBytes();
    int n = select.GetByteCount();
    if (n < 17 || frame[0] != 0x01 || frame[n - 1] != 0x0A) __builtin_trap();
    if (((frame[1] << 8) | frame[2]) != n - 2) __builtin_trap();
    (void)select.GetStatus();
    QW_SetTraceSink(nullptr);
    return 0;
}
