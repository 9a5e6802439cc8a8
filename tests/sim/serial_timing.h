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

    // The waits set: no settling after a speed change, 2 s per write
    // attempt, 100 waits of 20 ms for each phase of a reply: generous enough
    // for a loaded machine, since only a silent SP makes a reader wait them out.
    static QW_SerialTiming Values();

private:
    QW_SerialTiming saved_;
};

}  // namespace sim
