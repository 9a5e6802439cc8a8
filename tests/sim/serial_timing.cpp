/*
 * Swaps the pipe's static timing for the fast values while the object lives: the constructor keeps
 * what SetTiming returned and the destructor puts it back.
 */
#include "sim/serial_timing.h"

#include "connect/qw_sync_pipe.h"

namespace sim {

QW_SerialTiming FastSerialTiming::Values() {
    QW_SerialTiming t;
    t.speedSettleMs = 0;
    t.writeWaitMs = 2000;
    t.headerWaitMs = 20;
    t.headerWaits = 100;
    t.nameWaitMs = 20;
    t.nameWaits = 100;
    t.dataWaitMs = 20;
    t.dataWaits = 100;
    t.trailerWaitMs = 20;
    t.trailerWaits = 100;
    return t;
}

FastSerialTiming::FastSerialTiming() : saved_(QW_SyncPipe::SetTiming(Values())) {}

FastSerialTiming::~FastSerialTiming() { QW_SyncPipe::SetTiming(saved_); }

}  // namespace sim
