// Short waits of the serial pipe for tests against the simulated SP, set
// while the object lives and restored afterwards.
#pragma once

#include "connect/qw_serial_reply.h"

namespace sim {

class FastSerialTiming {
public:
    FastSerialTiming();
    ~FastSerialTiming();
    FastSerialTiming(const FastSerialTiming&) = delete;
    FastSerialTiming& operator=(const FastSerialTiming&) = delete;

    // The waits set: no settling after a speed change, 200 ms per write
    // attempt, 60 waits of 5 ms for each phase of a reply.
    static QW_SerialTiming Values();

private:
    QW_SerialTiming saved_;
};

}  // namespace sim
