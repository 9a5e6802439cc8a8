/*
 * Reads and writes the advanced memory configuration page through three field tables: a head at
 * fixed offsets, feature descriptors and memory-system descriptors. Each descriptor field is
 * stored with its offset inside descriptor 0. The indexed accessors add the start of descriptor i,
 * which _featureDelta and _memoryDelta compute from the counts and sizes in the head, so the head
 * must be filled before any descriptor is read. _find scans the descriptors for an ID, and
 * optionally an SP ID, and serves the named lookups. Dump prints the head and then every
 * descriptor in page order.
 */
#include "connect/qw_page38.h"

#include <iostream>

#include "foundation/qw_trace.h"

namespace {

// Each row gives the kind, the getter, the setter (- for none), the byte offset, the width in
// bytes for numbers or the bit mask for flags, and the report label.
#define QW_PAGE38_HEAD(X)                                                                   \
    X(NUM, GetRevisionNumber, -, 11, 1, "\tRevisionNumber: ")                               \
    X(NUM, GetSPID, -, 12, 1, "\tSP ID: ")                                                  \
    X(NUMW, GetNumberFeatureDescriptors, SetNumberFeatureDescriptors, 16, 1,                \
      "\tNumberFeatureDescriptors: ")                                                       \
    X(NUM, GetFeatureDescriptorSize, -, 17, 1, "\tFeatureDescriptorSize: ")                 \
    X(NUM, GetNumberMemorySystemDescriptors, -, 18, 1, "\tNumberMemorySystemDescriptors: ") \
    X(NUM, GetMemorySystemDescriptorSize, -, 19, 1, "\tMemorySystemDescriptorSize: ")

// Feature descriptor 0, at 20; descriptor i lies i * F further on.
#define QW_PAGE38_FEATURE(X)                                                  \
    X(NUMWI, GetFeatureID, SetFeatureID, 20, 1, "\tFeatureID(")               \
    X(FLAGI, IsDFT, -, 21, 0x02, "\tDFT(")                                    \
    X(FLAGI, IsRBF, -, 21, 0x01, "\tRBF(")                                    \
    X(NUMWI, GetFeature_SPID, SetFeature_SPID, 22, 1, "\tFeature_SPID(")      \
    X(NUMWI, GetMemoryAllocatedToFeature, SetMemoryAllocatedToFeature, 26, 2, \
      "\tMemoryAllocatedToFeature(")

// Memory-system descriptor 0, at 20 + nF * F; descriptor k lies k * M further on.
#define QW_PAGE38_MEMORY(X)                                         \
    X(NUMI, GetMemorySystemID, -, 20, 1, "\tMemorySystemID(")       \
    X(NUMI, GetMemorySystem_SPID, -, 21, 1, "\tMemorySystem_SPID(") \
    X(NUMI, GetMemorySystemSize, -, 22, 3, "\tMemorySystemSize(")   \
    X(NUMI, GetMemorySystemFreeSpace, -, 25, 3, "\tMemorySystemFreeSpace(")

#define QW_CLASS QW_Page38
// Builds the head, feature and memory namespaces, each with a kFields array and index constants
// such as kGetFeatureID that _find uses to pick its fields.
QW_FIELD_TABLE(head, QW_PAGE38_HEAD)
QW_FIELD_TABLE(feature, QW_PAGE38_FEATURE)
QW_FIELD_TABLE(memory, QW_PAGE38_MEMORY)
#undef QW_CLASS

enum FeatureId : uint8_t { kWriteCache = 1, kReadCache = 2, kRaid3 = 3, kExtraBuffers = 4 };
// _find matches these IDs against the FeatureID or MemorySystemID byte of each descriptor.
enum MemoryId : uint8_t { kCpuRam = 1, kFrontEndRam = 2, kBackEndRam = 3, kPhysical = 5 };

}  // namespace

#define QW_CLASS QW_Page38
#define QW_FIELDS head
// Defines the head accessors at their fixed offsets. For the indexed tables below, QW_ELEMENT
// gates each access: an index at or above the descriptor count traces and fails, otherwise the
// comma expression stores the descriptor's start in delta and yields true.
QW_PAGE38_HEAD(QW_FIELD_DEFINE)
#undef QW_FIELDS
#define QW_FIELDS feature
#define QW_ELEMENT(tag, i, delta) \
    (QW_IndexInRange(tag, i, GetNumberFeatureDescriptors()) && ((delta) = _featureDelta(i), true))
QW_PAGE38_FEATURE(QW_FIELD_DEFINE_INDEXED)
#undef QW_ELEMENT
#undef QW_FIELDS
#define QW_FIELDS memory
#define QW_ELEMENT(tag, i, delta)                                   \
    (QW_IndexInRange(tag, i, GetNumberMemorySystemDescriptors()) && \
     ((delta) = _memoryDelta(i), true))
QW_PAGE38_MEMORY(QW_FIELD_DEFINE_INDEXED)
#undef QW_ELEMENT
#undef QW_FIELDS
#undef QW_CLASS

QW_Page38::QW_Page38() : QW_VendorModePage(kSize, 0x38, "QW_Page38", Length::kLong) {}

// Example: with a feature descriptor size of 8, descriptor 2 starts 16 bytes on, so its FeatureID
// byte is at 20 + 16 = 36.
uint32_t QW_Page38::_featureDelta(unsigned i) const { return i * GetFeatureDescriptorSize(); }

// Memory-system descriptors follow the last feature descriptor. Example: 4 feature descriptors of
// 8 bytes and memory descriptors of 8 bytes put descriptor 1 at delta 32 + 8 = 40, so its 3-byte
// size is read from byte 62. The feature count is read on each call, so changing it moves every
// memory-system descriptor.
uint32_t QW_Page38::_memoryDelta(unsigned k) const {
    return GetNumberFeatureDescriptors() * GetFeatureDescriptorSize() +
           k * GetMemorySystemDescriptorSize();
}

// All three fields come from the one table that features selects. answer indexes that same table,
// so it must be a feature index when features is true and a memory index otherwise.
uint32_t QW_Page38::_find(const char* message, bool features, int answer, uint8_t id, bool anySp,
                          uint8_t sp) const {
    const QW_PageField& idField = features ? feature::kFields[feature::kGetFeatureID]
                                           : memory::kFields[memory::kGetMemorySystemID];
    const QW_PageField& spField = features ? feature::kFields[feature::kGetFeature_SPID]
                                           : memory::kFields[memory::kGetMemorySystem_SPID];
    const QW_PageField& answerField = features ? feature::kFields[answer] : memory::kFields[answer];
    unsigned n = features ? GetNumberFeatureDescriptors() : GetNumberMemorySystemDescriptors();
    // Descriptors are scanned in page order and the first match wins; a count of 0 goes straight
    // to the trace.
    for (unsigned k = 0; k < n; ++k) {
        uint32_t delta = features ? _featureDelta(k) : _memoryDelta(k);
        if (idField.Read(*this, delta) != id) continue;
        // With anySp the SP ID byte is never read, so a descriptor of either SP answers.
        if (!anySp && spField.Read(*this, delta) != sp) continue;
        return answerField.Read(*this, delta);
    }
    // A found descriptor holding 0 returns the same 0, so only the trace tells the two cases
    // apart.
    QW_Trace("%s %d", message, id);
    return 0;
}

// Adjacent literals join the stringized method name into one message, to which _find appends the
// ID.
#define QW_FEATURE_MESSAGE(name) "QW_Page38::" #name "() -- cannot find Feature ID# "
#define QW_MEMORY_MESSAGE(name) "QW_Page38::" #name "() -- cannot find Memory System ID# "

// Write cache and RAID-3 lookups ignore the SP ID. The allocation field is 2 bytes wide, so the
// cast to 16 bits loses nothing.
uint16_t QW_Page38::GetWriteCacheMemAllocation() const {
    return static_cast<uint16_t>(_find(QW_FEATURE_MESSAGE(GetWriteCacheMemAllocation), true,
                                       feature::kGetMemoryAllocatedToFeature, kWriteCache, true,
                                       0));
}
uint16_t QW_Page38::GetReadCacheMemAllocation(uint8_t sp) const {
    return static_cast<uint16_t>(_find(QW_FEATURE_MESSAGE(GetReadCacheMemAllocation), true,
                                       feature::kGetMemoryAllocatedToFeature, kReadCache, false,
                                       sp));
}
uint16_t QW_Page38::GetRaid3MemAllocation() const {
    return static_cast<uint16_t>(_find(QW_FEATURE_MESSAGE(GetRaid3MemAllocation), true,
                                       feature::kGetMemoryAllocatedToFeature, kRaid3, true, 0));
}
uint16_t QW_Page38::GetExtraBuffersMemAllocation(uint8_t sp) const {
    return static_cast<uint16_t>(_find(QW_FEATURE_MESSAGE(GetExtraBuffersMemAllocation), true,
                                       feature::kGetMemoryAllocatedToFeature, kExtraBuffers, false,
                                       sp));
}
// Sizes and free space are 3-byte fields returned whole in 32 bits, and every memory lookup must
// match the SP ID.
uint32_t QW_Page38::GetCPURamSize(uint8_t sp) const {
    return _find(QW_MEMORY_MESSAGE(GetCPURamSize), false, memory::kGetMemorySystemSize, kCpuRam,
                 false, sp);
}
uint32_t QW_Page38::GetFrontEndRamSize(uint8_t sp) const {
    return _find(QW_MEMORY_MESSAGE(GetFrontEndRamSize), false, memory::kGetMemorySystemSize,
                 kFrontEndRam, false, sp);
}
uint32_t QW_Page38::GetBackEndRamSize(uint8_t sp) const {
    return _find(QW_MEMORY_MESSAGE(GetBackEndRamSize), false, memory::kGetMemorySystemSize,
                 kBackEndRam, false, sp);
}
uint32_t QW_Page38::GetPhysicalSize(uint8_t sp) const {
    return _find(QW_MEMORY_MESSAGE(GetPhysicalSize), false, memory::kGetMemorySystemSize, kPhysical,
                 false, sp);
}
uint32_t QW_Page38::GetCPURamFreeSpace(uint8_t sp) const {
    return _find(QW_MEMORY_MESSAGE(GetCPURamFreeSpace), false, memory::kGetMemorySystemFreeSpace,
                 kCpuRam, false, sp);
}
uint32_t QW_Page38::GetFrontEndRamFreeSpace(uint8_t sp) const {
    return _find(QW_MEMORY_MESSAGE(GetFrontEndRamFreeSpace), false,
                 memory::kGetMemorySystemFreeSpace, kFrontEndRam, false, sp);
}
uint32_t QW_Page38::GetBackEndRamFreeSpace(uint8_t sp) const {
    return _find(QW_MEMORY_MESSAGE(GetBackEndRamFreeSpace), false,
                 memory::kGetMemorySystemFreeSpace, kBackEndRam, false, sp);
}

void QW_Page38::Dump() const {
    _dumpHead("Page 38 -- Advanced Memory Configuration Mode Page");
    QW_ReportFields(*this, head::kFields);
    unsigned features = GetNumberFeatureDescriptors();
    for (unsigned i = 0; i < features; ++i)
        for (const QW_PageField& field : feature::kFields)
            field.ReportIndexed(*this, i, _featureDelta(i));
    unsigned systems = GetNumberMemorySystemDescriptors();
    for (unsigned k = 0; k < systems; ++k)
        for (const QW_PageField& field : memory::kFields)
            field.ReportIndexed(*this, k, _memoryDelta(k));
    _dumpTail();
}
