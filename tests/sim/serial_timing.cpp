#include "sim/serial_timing.h"

#include "connect/qw_sync_pipe.h"

namespace sim {

QW_SerialTiming FastSerialTiming::Values() {
    QW_SerialTiming t;
    t.speedSettleMs = 0;
    t.writeWaitMs = 200;
    t.headerWaitMs = 5;
    t.headerWaits = 60;
    t.nameWaitMs = 5;
    t.nameWaits = 60;
    t.dataWaitMs = 5;
    t.dataWaits = 60;
    t.trailerWaitMs = 5;
    t.trailerWaits = 60;
    return t;
}

FastSerialTiming::FastSerialTiming() : saved_(QW_SyncPipe::SetTiming(Values())) {}

FastSerialTiming::~FastSerialTiming() { QW_SyncPipe::SetTiming(saved_); }

}  // namespace sim
