/*
 * Reads and builds the advanced system configuration page (0x37), a header followed by feature
 * descriptors that each carry their own list of parameter descriptors. Field tables built from
 * X-macro lists give the header getters and setters, the indexed feature and parameter getters and
 * the report. A page to send is laid out by _fillInFeature from a list of features. A received
 * page is read through the template _walk, which checks every descriptor against the buffer before
 * handing it to a visitor. That walk fills the lookup fields, serves _search for keys outside them
 * and drives Dump, which refreshes the lookup before it prints.
 */
#include "connect/qw_page37.h"

#include <iostream>
#include <utility>

#include "connect/qw_connect_globals.h"
#include "connect/qw_pipe.h"
#include "foundation/qw_trace.h"

namespace {

// Each row gives kind, getter, setter ('-' for none), byte offset, width in bytes for numbers and
// text or bit mask for flags, and report label.
#define QW_PAGE37_HEAD(X)                                                      \
    X(NUMW, GetRevisionNumber, SetRevisionNumber, 11, 1, "\tRevisionNumber: ") \
    X(NUM, GetSPID, -, 12, 1, nullptr)                                         \
    X(FLAGW, IsDFT, SetDFT, 14, 0x02, "\tDFT: ")                               \
    X(FLAG, IsFLT, -, 14, 0x01, "\tFLT: ")                                     \
    X(NUM, GetPROMMajorRevision, -, 15, 1, "\tPROMMajorRevision: ")            \
    X(NUM, GetPROMMinorRevision, -, 16, 1, "\tPROMMinorRevision: ")            \
    X(NUM, GetPROMPassRevision, -, 17, 1, "\tPROMPassRevision: ")              \
    X(TEXT, GetSystemSerialNumber, -, 18, 12, "\tSystemSerialNumber: ")        \
    X(NUMW, GetNumberFeatureDescriptors, SetNumberFeatureDescriptors, 30, 2,   \
      "\tNumberFeatureDescriptors: ")

// A feature descriptor, offsets from its start.
#define QW_PAGE37_FEATURE(X)                                                         \
    X(NUMI, GetFeatureID, -, 0, 2, "\tFeatureID(")                                   \
    X(NUMI, GetFeatureSubID, -, 2, 2, "\tFeatureSubID(")                             \
    X(FLAGI, IsFeatureDFT, -, 4, 0x01, "\tFeatureDFT(")                              \
    X(NUMI, GetNumberParameterDescriptors, -, 5, 2, "\tNumberParameterDescriptors(") \
    X(NUMI, GetParameterDescriptorSize, -, 7, 1, "\tParameterDescriptorSize(")

// A parameter descriptor, offsets from its start.
#define QW_PAGE37_PARAMETER(X)                                 \
    X(NUMI, GetParameterID, -, 0, 2, "\t\tParameterID(")       \
    X(NUMI, GetParameterSubID, -, 2, 2, "\t\tParameterSubID(") \
    X(NUMI, GetValue0, -, 4, 1, "\t\tValue0(")                 \
    X(NUMI, GetValue1, -, 5, 1, "\t\tValue1(")                 \
    X(NUMI, GetValue2, -, 6, 1, "\t\tValue2(")                 \
    X(NUMI, GetValue3, -, 7, 1, "\t\tValue3(")

#define QW_CLASS QW_Page37
// Each table becomes a namespace whose kFields array is indexed by k<getter>; the walk reads
// offsets through it, for example head::kFields[head::kGetNumberFeatureDescriptors].
QW_FIELD_TABLE(head, QW_PAGE37_HEAD)
QW_FIELD_TABLE(feature, QW_PAGE37_FEATURE)
QW_FIELD_TABLE(parameter, QW_PAGE37_PARAMETER)
#undef QW_CLASS

constexpr uint32_t kFirstFeature = 32;
// Feature ID (2 bytes), sub ID (2), DFT (1), parameter count (2) and descriptor size (1) make 8.
constexpr uint32_t kFeatureHeader = 8;
// Parameter ID (2), sub ID (2) and four value bytes; a received page may declare a larger
// descriptor size, but never a smaller one.
constexpr uint32_t kParameterSize = 8;  // the fields of a parameter descriptor
// Equal to kReceiveSize; no page, built or received, is longer.
constexpr uint64_t kMaxPageSize = 65535;
// The error origin for every failed walk, including the ones _search and Dump start.
constexpr char kOrigin[] = "QW_Page37::InitializeLookupTable()";
constexpr char kWalkTag[] = "pg37";

}  // namespace

// ---- QW_Page37Parameter, QW_Page37Feature ----

QW_Page37Parameter::QW_Page37Parameter(uint16_t parameterId, uint16_t subId, uint8_t value0,
                                       uint8_t value1, uint8_t value2, uint8_t value3)
    : parameterId_(parameterId),
      subId_(subId),
      value0_(value0),
      value1_(value1),
      value2_(value2),
      value3_(value3) {}

QW_Page37Feature::QW_Page37Feature(uint16_t featureId, uint16_t subId, uint8_t dft,
                                   std::vector<QW_Page37Parameter> parameters)
    : featureId_(featureId), subId_(subId), dft_(dft), parameters_(std::move(parameters)) {}

QW_Page37Parameter QW_Page37Feature::GetParameterAt(uint32_t j) const {
    if (j >= parameters_.size())
        throw QW_ConnectError("QW_Page37Feature::GetParameterAt", QW_CONNECT_GLOBALS::GetValueOutOfRangeText(), j,
                           static_cast<uint32_t>(parameters_.size()));
    return parameters_[j];
}

// ---- QW_Page37: building ----

#define QW_CLASS QW_Page37
#define QW_FIELDS head
QW_PAGE37_HEAD(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page37::QW_Page37() : QW_VendorModePage(kReceiveSize, 0x37, "QW_Page37", Length::kLong) {}

// Uses 64 bits so that large lists cannot wrap; for example, features with 3 and 0 parameters give
// 32 + (8 + 24) + 8 = 72.
uint64_t QW_Page37::_calculatePageSize(const std::vector<QW_Page37Feature>& features) {
    uint64_t size = kFirstFeature;
    for (const QW_Page37Feature& f : features)
        size += kFeatureHeader + uint64_t{kParameterSize} * f.GetNumberParameters();
    return size;
}

namespace {

// The buffer of a page to send: the features' size, or the bare header when
// they do not fit in one page.
uint32_t BuildSize(uint64_t size) {
    // A size of 65536 or more yields 32, so the buffer holds just the header.
    return size <= kMaxPageSize ? static_cast<uint32_t>(size) : kFirstFeature;
}

}  // namespace

QW_Page37::QW_Page37(const std::vector<QW_Page37Feature>& features, uint8_t revision)
    : QW_VendorModePage(BuildSize(_calculatePageSize(features)), 0x37, "QW_Page37", Length::kLong) {
    // Computed again because the base class was sized before this body runs.
    uint64_t size = _calculatePageSize(features);
    bool fits = size <= kMaxPageSize && features.size() <= 0xFFFF;
    if (!fits)
        QW_Trace("QW_Page37::QW_Page37() -- %u features need %llu bytes, more than a page holds",
                 static_cast<unsigned>(features.size()), static_cast<unsigned long long>(size));
    SetPageCode(0x37);
    // The length field holds the buffer length less 11, so a 72-byte page stores 61 and a
    // header-only page stores 21.
    SetPageLength(GetBufferLength() - 11);
    SetRevisionNumber(revision);
    SetDFT(0);
    // A count of 0 on a page that does not fit keeps the header consistent with the empty buffer.
    SetNumberFeatureDescriptors(fits ? static_cast<uint32_t>(features.size()) : 0);
    if (!fits) return;
    uint32_t offset = kFirstFeature;
    // _fillInFeature advances offset by reference, so the features lie back to back in list order,
    // starting at 32.
    for (const QW_Page37Feature& f : features) _fillInFeature(offset, f);
}

void QW_Page37::_fillInFeature(uint32_t& offset, const QW_Page37Feature& f) {
    static const char kTag[] = "QW_Page37::_fillInFeature()";
    SetPage16Bit(kTag, offset, f.GetFeatureID());
    SetPage16Bit(kTag, offset + 2, f.GetFeatureSubID());
    // Any non-zero dft is written as 1.
    SetPage8Bit(kTag, offset + 4, f.GetDFT() != 0 ? 1 : 0, 0xFF, 0);
    SetPage16Bit(kTag, offset + 5, f.GetNumberParameters());
    // Always 8, the same size _calculatePageSize assumed for the buffer.
    SetPage8Bit(kTag, offset + 7, kParameterSize, 0xFF, 0);
    offset += kFeatureHeader;
    for (uint32_t j = 0; j < f.GetNumberParameters(); ++j) {
        // j is below the list size here, so GetParameterAt does not throw.
        QW_Page37Parameter p = f.GetParameterAt(j);
        SetPage16Bit(kTag, offset, p.GetParameterID());
        SetPage16Bit(kTag, offset + 2, p.GetParameterSubID());
        SetPage8Bit(kTag, offset + 4, p.GetValue0(), 0xFF, 0);
        SetPage8Bit(kTag, offset + 5, p.GetValue1(), 0xFF, 0);
        SetPage8Bit(kTag, offset + 6, p.GetValue2(), 0xFF, 0);
        SetPage8Bit(kTag, offset + 7, p.GetValue3(), 0xFF, 0);
        offset += kParameterSize;
    }
}

void QW_Page37::SetPageCode(uint32_t code) {
    SetPage8Bit("QW_Page37::SetPageCode()", kPageCodeOffset, code, 0xFF, 0);
}

void QW_Page37::SetPageLength(uint32_t length) {
    SetPage16Bit("QW_Page37::SetPageLength()", kPageLengthOffset, length);
}

// ---- QW_Page37: walking the descriptors ----

// Visits every feature and then each of its parameters, in page order. The
// walk is bounded by the buffer: a feature header or a parameter list that
// does not fit ends it with an error, as does a parameter descriptor too
// small to hold its fields; each step advances, so the walk always ends.
template <class Visit>
QW_DebugErrorMessage QW_Page37::_walk(Visit visit) const {
    using namespace feature;
    // A page that declares no features counts as an error, so InitializeLookupTable and Dump both
    // fail on it.
    uint32_t n = BuildPage16Bit(kWalkTag, head::kFields[head::kGetNumberFeatureDescriptors].offset);
    if (n == 0) return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::GetInvalidFeatureCountText());
    const uint64_t end = GetBufferLength();
    uint64_t offset = kFirstFeature;
    for (uint32_t i = 0; i < n; ++i) {
        // The header must fit before any of its bytes are read; 64-bit offsets keep this sum from
        // wrapping.
        if (offset + kFeatureHeader > end)
            return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::GetInvalidFeatureCountText(), n, i,
                                static_cast<uint32_t>(offset));
        uint32_t at = static_cast<uint32_t>(offset);
        uint16_t id = BuildPage16Bit(kWalkTag, at + kFields[kGetFeatureID].offset);
        uint32_t count =
            BuildPage16Bit(kWalkTag, at + kFields[kGetNumberParameterDescriptors].offset);
        uint32_t size =
            BuildPage8Bit(kWalkTag, at + kFields[kGetParameterDescriptorSize].offset, 0xFF, 0);
        // The feature is visited before its list is checked, so a visitor may stop the walk, with
        // an OK result, before a bad list is seen.
        if (!visit(Step{i, at, id, -1, 0})) return QW_DebugErrorMessage();
        if (count == 0) return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::GetInvalidParameterCountText(), id);
        // Larger sizes are accepted and their extra bytes skipped, since the loop below advances
        // by size, not by 8.
        if (size < kParameterSize)
            return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::GetValueOutOfRangeText(), id, size, at);
        offset += kFeatureHeader;
        // The whole list must fit: at offset 40 with 3 descriptors of 10 bytes, the buffer must
        // reach at least 70.
        if (offset + uint64_t{count} * size > end)
            return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::GetInvalidParameterCountText(), id, count, size, at);
        // j and offset advance together, so parameterAt is always the start of descriptor j.
        for (uint32_t j = 0; j < count; ++j, offset += size)
            if (!visit(Step{i, at, id, static_cast<int32_t>(j), static_cast<uint32_t>(offset)}))
                return QW_DebugErrorMessage();
    }
    return QW_DebugErrorMessage();
}

// The offset must come from a walk step, which has already checked that the descriptor's fields
// lie inside the buffer.
QW_Page37Parameter QW_Page37::_parameterAt(uint32_t at) const {
    using namespace parameter;
    auto byte = [&](int field) {
        return BuildPage8Bit(kWalkTag, at + kFields[field].offset, 0xFF, 0);
    };
    return QW_Page37Parameter(BuildPage16Bit(kWalkTag, at + kFields[kGetParameterID].offset),
                              BuildPage16Bit(kWalkTag, at + kFields[kGetParameterSubID].offset),
                              byte(kGetValue0), byte(kGetValue1), byte(kGetValue2),
                              byte(kGetValue3));
}

QW_DebugErrorMessage QW_Page37::InitializeLookupTable() { return _fillLookup(); }

QW_DebugErrorMessage QW_Page37::_fillLookup() const {
    // Parameters are stored in page order, so a key that appears twice keeps its last value;
    // fields whose key is absent keep what an earlier fill stored.
    return _walk([this](const Step& step) {
        if (step.parameter >= 0)
            _storeLookupParameter(step.featureId, _parameterAt(step.parameterAt));
        return true;
    });
}

void QW_Page37::_storeLookupParameter(uint16_t featureId, const QW_Page37Parameter& p) const {
    Lookup& l = lookup_;
    uint16_t sub = p.GetParameterSubID();
    uint8_t v0 = p.GetValue0(), v1 = p.GetValue1(), v2 = p.GetValue2(), v3 = p.GetValue3();
    // Big-endian pair: v0 = 0x01 and v1 = 0x02 give 258.
    auto wide = [&] { return static_cast<uint16_t>(v0 * 256 + v1); };
    switch (featureId) {
        case 0:
            switch (p.GetParameterID()) {
                case 1:
                    l.year = wide(), l.month = v2, l.day = v3;
                    break;
                case 3:
                    l.hour = v0, l.minute = v1, l.second = v2;
                    break;
                case 6:
                    l.cachePageSize = v0;
                    break;
                case 7:
                    l.statisticsLogging = v0;
                    break;
                case 9:
                    l.autoFormatState = v0;
                    break;
                case 10:
                    l.raidOptimizationType = v0;
                    break;
                case 13:
                    // Only bit 7 of value 0 counts; 0x80 and 0xFF both give 1.
                    l.downloadToSpecificDisks = (v0 & 0x80) != 0 ? 1 : 0;
                    break;
                case 15:
                    l.diskWriteCacheType1 = v0;
                    break;
                case 16:
                    l.diskWriteCacheType0 = v0;
                    break;
                default:
                    break;
            }
            break;
        case 1:
            switch (p.GetParameterID()) {
                case 1:
                    l.writeCacheType = v0;
                    break;
                case 2:
                    l.lowWatermark = v0, l.highWatermark = v1;
                    break;
                case 3:
                    l.bbuTestDay = v0, l.bbuTestHour = v1, l.bbuTestMinute = v2;
                    break;
                case 5:
                    l.writeCacheState = v0;
                    break;
                case 6:
                    // Only sub IDs 0 and 1 have a slot; other values are left for
                    // GetCachePagesOwned to search.
                    if (sub <= 1) l.cachePagesOwned[sub] = wide();
                    break;
                case 7:
                    if (sub <= 1) l.cachePagesUnassigned[sub] = wide();
                    break;
                default:
                    break;
            }
            break;
        case 2:
            if (p.GetParameterID() == 2 && sub <= 1) l.readCacheState[sub] = v0;
            break;
        case 3:
            // Sub IDs of 128 and above are left for GetLUNState_BindState to search.
            if (p.GetParameterID() == 1 && sub < kLunEntries) l.lunBindState[sub] = v0;
            break;
        case 4:
            if (p.GetParameterID() == 1) l.licInterfaceIncompatible = v0;
            break;
        default:
            break;
    }
}

// Walks the page from its start on each call and stops at the first parameter matching all three
// keys; a walk error ends it, and it then reports only whether a match came earlier.
bool QW_Page37::_search(uint16_t featureId, uint16_t parameterId, uint16_t subId, bool wide,
                        uint16_t& value) const {
    bool found = false;
    _walk([&](const Step& step) {
        if (step.parameter < 0 || step.featureId != featureId) return true;
        QW_Page37Parameter p = _parameterAt(step.parameterAt);
        if (p.GetParameterID() != parameterId || p.GetParameterSubID() != subId) return true;
        // wide combines value 0 and value 1 the same way as the lookup: 0x01, 0x02 gives 258.
        value = wide ? static_cast<uint16_t>(p.GetValue0() * 256 + p.GetValue1()) : p.GetValue0();
        found = true;
        return false;
    });
    return found;
}

uint16_t QW_Page37::GetCachePagesOwned(uint16_t sp) const {
    // Sub IDs 0 and 1 are answered from the lookup alone, so they give 0, with no trace, until
    // InitializeLookupTable has stored them.
    if (sp <= 1) return lookup_.cachePagesOwned[sp];
    uint16_t value = 0;
    if (_search(1, 6, sp, true, value)) return value;
    QW_Trace("QW_Page37::GetCachePagesOwned() -- parameter does not exist!");
    return 0;
}

uint16_t QW_Page37::GetCachePagesUnassigned(uint16_t sub) const {
    // Same split as GetCachePagesOwned, with parameter 7 of feature 1.
    if (sub <= 1) return lookup_.cachePagesUnassigned[sub];
    uint16_t value = 0;
    if (_search(1, 7, sub, true, value)) return value;
    QW_Trace("QW_Page37::GetCachePagesUnassigned() -- parameter does not exist!");
    return 0;
}

uint8_t QW_Page37::GetReadCacheState(uint16_t sp) const {
    // Same split, with parameter 2 of feature 2 and value 0 alone.
    if (sp <= 1) return lookup_.readCacheState[sp];
    uint16_t value = 0;
    if (_search(2, 2, sp, false, value)) return static_cast<uint8_t>(value);
    QW_Trace("QW_Page37::GetReadCacheState() -- parameter does not exist!");
    return 0;
}

uint8_t QW_Page37::GetLUNState_BindState(uint16_t lun) const {
    // LUNs below 128 come from the lookup; others are searched with the LUN as the sub ID.
    if (lun < kLunEntries) return lookup_.lunBindState[lun];
    uint16_t value = 0;
    if (_search(3, 1, lun, false, value)) return static_cast<uint8_t>(value);
    QW_Trace("QW_Page37::GetLUNState_BindState() -- parameter does not exist!");
    return 0;
}

// ---- QW_Page37: indexed getters ----

uint32_t QW_Page37::_featureOffset(uint32_t i) const {
    using namespace feature;
    static const char kTag[] = "QW_Page37::_featureOffset()";
    uint64_t offset = kFirstFeature;
    for (uint32_t k = 0; k < i; ++k) {
        // Past the buffer the offset is as good as any: the read refuses it.
        if (offset + kFeatureHeader > GetBufferLength()) break;
        uint32_t at = static_cast<uint32_t>(offset);
        uint64_t count = BuildPage16Bit(kTag, at + kFields[kGetNumberParameterDescriptors].offset);
        uint64_t size =
            BuildPage8Bit(kTag, at + kFields[kGetParameterDescriptorSize].offset, 0xFF, 0);
        offset += kFeatureHeader + count * size;
    }
    return QW_OffsetAdd(offset, 0);
}

#define QW_CLASS QW_Page37
#define QW_FIELDS feature
#undef QW_INDEX
// Feature getters take a 16-bit index to match the 16-bit feature count; the 8-bit default is put
// back after the table.
#define QW_INDEX uint16_t
// Checks i against the feature count, then stores the descriptor's offset in delta; the comma
// operator makes the condition true once it is stored.
#define QW_ELEMENT(tag, i, delta) \
    (QW_IndexInRange(tag, i, GetNumberFeatureDescriptors()) && ((delta) = _featureOffset(i), true))
QW_PAGE37_FEATURE(QW_FIELD_DEFINE_INDEXED)
#undef QW_ELEMENT
#undef QW_INDEX
#define QW_INDEX uint8_t
#undef QW_FIELDS
#undef QW_CLASS

bool QW_Page37::_parameterOffset(const char* tag, uint16_t i, uint16_t j, uint32_t& offset) const {
    // For an i out of range this call traces and gives 0, so the check below fails as well.
    uint32_t count = GetNumberParameterDescriptors(i);
    if (i >= GetNumberFeatureDescriptors() || j >= count) {
        QW_Trace("%s -- index var out of range  %d %d", tag, i, j);
        return false;
    }
    uint32_t at = _featureOffset(i);
    // Parameter j lies after the 8-byte header at j times the descriptor size read from the
    // feature, not at j times 8.
    offset =
        QW_OffsetAdd(QW_OffsetAdd(at, kFeatureHeader), uint64_t{j} * GetParameterDescriptorSize(i));
    return true;
}

// Defines one two-index getter per parameter field, using the field's getter name as the trace tag
// and returning 0 when either index is out of range.
#define QW_PARAMETER_GETTER(kind, get, set, off, w, label)             \
    QW_FieldValue<w> QW_Page37::get(uint16_t i, uint16_t j) const {    \
        const QW_PageField& f = parameter::kFields[parameter::k##get]; \
        uint32_t at = 0;                                               \
        if (!_parameterOffset(f.getter, i, j, at)) return 0;           \
        return static_cast<QW_FieldValue<w>>(f.Read(*this, at));       \
    }
QW_PAGE37_PARAMETER(QW_PARAMETER_GETTER)
#undef QW_PARAMETER_GETTER

// ---- QW_Page37: report ----

void QW_Page37::Dump() const {
    std::cout << std::endl << "Page 37 -- Advanced System Configuration Mode Page" << std::endl;
    // Refreshes the lookup and validates the whole page; on an error only the message is printed,
    // so the walk below never meets a bad descriptor.
    QW_DebugErrorMessage error = _fillLookup();
    if (!error.IsOK()) {
        error.Print();
        return;
    }
    std::cout << "\tPagecode: " << std::hex << "0x" << static_cast<unsigned>(GetPageCode())
              << std::endl;
    std::cout << "\tLength: "
              << "0x" << GetAllocationLength() << std::dec << std::endl;
    QW_ReportFields(*this, head::kFields);
    // The walk succeeded, so every descriptor lies inside the buffer.
    _walk([this](const Step& step) {
        // A feature step reports its header fields under the feature index; each parameter step
        // reports its fields under the parameter index.
        if (step.parameter < 0) {
            for (const QW_PageField& f : feature::kFields)
                f.ReportIndexed(*this, step.feature, step.featureAt);
        } else {
            for (const QW_PageField& f : parameter::kFields)
                f.ReportIndexed(*this, static_cast<unsigned>(step.parameter), step.parameterAt);
        }
        return true;
    });
    std::cout << std::endl;
}
