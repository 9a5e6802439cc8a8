// The SP report page (0x26): which SP answered, its cabinet type, model,
// microcode revision and load counters; and the peer SP page (0x25): the IDs
// and signatures of this SP and its peer. Both are only read after a mode
// sense.
#pragma once

#include <cstdint>

#include "connect/qw_page_layout.h"

class QW_Page26 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 48;
    QW_Page26();

    void Dump() const override;

    uint8_t GetCabinetType() const;
    // 0 for SP A, 1 for SP B.
    uint8_t GetSPID() const;
    uint32_t GetSPModelNumber() const;
    uint8_t GetMCodeMajorRevNum() const;
    uint8_t GetMCodeMinorRevNum() const;
    uint8_t GetMCodePassNum() const;
    uint32_t GetHardErrors() const;
    uint32_t GetMaxOutstandingReq() const;
    uint32_t GetAvgOutstandingReq() const;
    uint32_t GetBusyTicks() const;
    uint32_t GetIdleTicks() const;
    uint32_t GetReadReq() const;
    uint32_t GetWriteReq() const;
};

class QW_Page25 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 24;
    QW_Page25();

    void Dump() const override;

    uint8_t GetTargetId() const;
    uint8_t GetPeerId() const;
    uint32_t GetSignature() const;
    uint32_t GetPeerSignature() const;
    uint8_t GetCabinetId() const;
    uint8_t GetSPID() const;
};
