// A serial line held in memory: it hands out scripted bytes in chunks of a
// chosen size, then stays silent or fails, and counts the waits the reader
// made. Waits return at once, so time-outs cost no time.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/serial_port.h"

namespace sim {

class ScriptedLine : public platform::SerialLine {
public:
    explicit ScriptedLine(std::vector<uint8_t> bytes, size_t chunk = 1)
        : bytes_(std::move(bytes)), chunk_(chunk == 0 ? 1 : chunk) {}

    // After the scripted bytes, reads fail with this errno value instead of
    // finding nothing.
    void FailAtEnd(int error) { failAtEnd_ = error; }
    // Every wait reports input, whether there is any or not (a line that
    // keeps announcing data it never delivers).
    void AlwaysReady() { alwaysReady_ = true; }
    // Before every chunk the line stays silent for this many waits (a slow line).
    void GapsBeforeChunks(int gaps) { gaps_ = gapLeft_ = gaps; }

    long Read(uint8_t* data, size_t size) override {
        ++reads_;
        if (pos_ >= bytes_.size()) return failAtEnd_ != 0 ? -failAtEnd_ : 0;
        if (gapLeft_ > 0) return 0;
        gapLeft_ = gaps_;
        size_t n = std::min({size, chunk_, bytes_.size() - pos_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, data);
        pos_ += n;
        return static_cast<long>(n);
    }

    int WaitReadable(int ms) override {
        ++waits_;
        lastWaitMs_ = ms;
        if (gapLeft_ > 0) {
            --gapLeft_;
            return 0;
        }
        return (alwaysReady_ || pos_ < bytes_.size()) ? 1 : 0;
    }

    size_t Consumed() const { return pos_; }
    int Waits() const { return waits_; }
    int LastWaitMs() const { return lastWaitMs_; }
    int Reads() const { return reads_; }

private:
    std::vector<uint8_t> bytes_;
    size_t chunk_;
    size_t pos_ = 0;
    int failAtEnd_ = 0;
    bool alwaysReady_ = false;
    int gaps_ = 0;
    int gapLeft_ = 0;
    int waits_ = 0;
    int lastWaitMs_ = 0;
    int reads_ = 0;
};

}  // namespace sim
