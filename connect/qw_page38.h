// The advanced memory configuration page (0x38): how the SP memory is divided
// among features (write cache, read cache per SP, RAID-3 memory, extra
// buffers per SP) and how large and how full each memory system is. A 20-byte
// head gives the count and size of the feature descriptors and of the
// memory-system descriptors that follow it. Everything is read from the
// buffer on each call.
#pragma once

#include <cstdint>

#include "connect/qw_page_layout.h"

class QW_Page38 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 65535;
    QW_Page38();

    void Dump() const override;

    uint8_t GetRevisionNumber() const;
    uint8_t GetSPID() const;
    uint8_t GetNumberFeatureDescriptors() const;
    // Set last, after the feature descriptors are rewritten in place.
    void SetNumberFeatureDescriptors(uint32_t count);
    uint8_t GetFeatureDescriptorSize() const;
    uint8_t GetNumberMemorySystemDescriptors() const;
    uint8_t GetMemorySystemDescriptorSize() const;

    // Feature descriptor i, below the feature count; out of range: a trace,
    // 0, and setters change nothing.
    uint8_t GetFeatureID(uint8_t i) const;
    void SetFeatureID(uint32_t id, uint8_t i);
    int IsDFT(uint8_t i) const;
    int IsRBF(uint8_t i) const;
    uint8_t GetFeature_SPID(uint8_t i) const;
    void SetFeature_SPID(uint32_t sp, uint8_t i);
    uint16_t GetMemoryAllocatedToFeature(uint8_t i) const;
    void SetMemoryAllocatedToFeature(uint32_t amount, uint8_t i);

    // Memory-system descriptor k, below the memory-system count.
    uint8_t GetMemorySystemID(uint8_t k) const;
    uint8_t GetMemorySystem_SPID(uint8_t k) const;
    uint32_t GetMemorySystemSize(uint8_t k) const;       // 24 bits
    uint32_t GetMemorySystemFreeSpace(uint8_t k) const;  // 24 bits

    // The first matching descriptor answers; none: a trace and 0.
    uint16_t GetWriteCacheMemAllocation() const;
    uint16_t GetReadCacheMemAllocation(uint8_t sp) const;
    uint16_t GetRaid3MemAllocation() const;
    uint16_t GetExtraBuffersMemAllocation(uint8_t sp) const;
    uint32_t GetCPURamSize(uint8_t sp) const;
    uint32_t GetFrontEndRamSize(uint8_t sp) const;
    uint32_t GetBackEndRamSize(uint8_t sp) const;
    uint32_t GetPhysicalSize(uint8_t sp) const;
    uint32_t GetCPURamFreeSpace(uint8_t sp) const;
    uint32_t GetFrontEndRamFreeSpace(uint8_t sp) const;
    uint32_t GetBackEndRamFreeSpace(uint8_t sp) const;

  private:
    // Start of feature descriptor i and of memory-system descriptor k.
    uint32_t _featureDelta(unsigned i) const;
    uint32_t _memoryDelta(unsigned k) const;
    // The answer field of the first feature (or memory system) with the ID
    // and, unless anySp, the SP ID; none: the message traced with the ID.
    uint32_t _find(const char* message, bool features, int answer, uint8_t id, bool anySp,
                   uint8_t sp) const;
};
