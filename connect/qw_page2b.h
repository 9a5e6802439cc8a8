// The unit configuration page (0x2B): the settings of one LUN (ownership and
// cache flags, idle and rebuild times, prefetch parameters). Pages of this
// class are kept by value in lists, hence the copy constructor.
#pragma once

#include <cstdint>

#include "connect/qw_page_layout.h"

class QW_Page2B : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 40;
    QW_Page2B();
    QW_Page2B(const QW_Page2B& other) = default;

    void Dump() const override;
    // Clears the body (bytes 10 up to the allocation length) before a
    // builder writes every setting back; the header bytes 0-9 stay.
    void ZeroPage();

    uint8_t GetLunNumber() const;
    int IsNM1() const;
    void SetNM1(int flag);
    int IsOWN() const;
    int IsBCV() const;
    int IsAT() const;
    void SetAT(int flag);
    int IsAA() const;
    void SetAA(int flag);
    int IsWCE() const;
    void SetWCE(int flag);
    int IsRCE() const;
    void SetRCE(int flag);
    uint8_t GetMaximumVerifyTime() const;
    uint8_t GetIdleThreshold() const;
    void SetIdleThreshold(uint32_t value);
    uint8_t GetIdleDelayTime() const;
    void SetIdleDelayTime(uint32_t value);
    uint16_t GetWriteAsideSize() const;
    void SetWriteAsideSize(uint32_t value);
    uint8_t GetDefaultOwnership() const;
    void SetDefaultOwnership(uint32_t value);
    uint8_t GetMaxRebuildTime() const;
    void SetMaxRebuildTime(uint32_t value);
    uint8_t GetPrefetchType() const;  // bits 4-7 of byte 20
    void SetPrefetchType(uint32_t value);
    uint8_t GetRetention() const;  // bits 1-3 of byte 20
    void SetRetention(uint32_t value);
    int IsSRCP() const;
    void SetSRCP(int flag);
    uint8_t GetSegmentSize() const;
    void SetSegmentSize(uint32_t value);
    uint16_t GetPrefetchSize() const;
    void SetPrefetchSize(uint32_t value);
    uint16_t GetMaxPrefetch() const;
    void SetMaxPrefetch(uint32_t value);
    uint16_t GetPrefetchDisable() const;
    void SetPrefetchDisable(uint32_t value);
    uint16_t GetPrefetchIdleCount() const;
    void SetPrefetchIdleCount(uint32_t value);
};
