/*
 * Decodes the enclosure configuration page (0x33): a header whose byte 19 counts the enclosure
 * descriptors, then the descriptors from byte 20. Each descriptor holds identification bytes, FSH
 * and state bits, and five element lists (LCCs, power supplies, fan packs, standby power supplies,
 * disks), each a count byte, a size byte and the elements. _fillTable walks the page and copies
 * each enclosure's ids, counts, element status bytes and LCC microcode and serials into table_,
 * and the table getters and Dump's element lines read that copy, so InitializeLookupTable must run
 * again after each new sense. The page getters read the buffer itself, finding an enclosure
 * through the 16-bit length fields cached in sizes_ and a list through the counts in table_. The
 * indexed getters return 0, or an empty string, for an index out of their range.
 */
#include "connect/qw_page33.h"

#include <algorithm>
#include <iostream>

#include "connect/qw_connect_globals.h"
#include "connect/qw_pipe.h"
#include "foundation/qw_trace.h"

namespace {

// Header fields, X(kind, getter, setter, offset, size or mask, label); the unlabelled ones are
// printed by Dump itself in their own number base, and the labelled ones by QW_ReportFields in
// this order.
#define QW_PAGE33_HEAD(X)                            \
    X(NUM, GetPageRevisionNumber, -, 11, 1, nullptr) \
    X(NUM, GetMaxPageSize, -, 12, 2, nullptr)        \
    X(NUM, GetGenerationCount, -, 14, 2, nullptr)    \
    X(NUM, GetSPID, -, 16, 1, "\tSPID: ")            \
    X(FLAGW, IsMFB, SetMFB, 17, 0x10, "\tMFB: ")     \
    X(FLAGW, IsPLE, SetPLE, 17, 0x08, "\tPLE: ")     \
    X(FLAGW, IsMD, SetMD, 17, 0x04, "\tMD:  ")       \
    X(FLAGW, IsDM, SetDM, 17, 0x02, "\tDM:  ")       \
    X(FLAGW, IsLFE, SetLFE, 17, 0x01, "\tLFE: ")     \
    X(FLAG, IsDN, -, 18, 0x02, "\tDN:  ")            \
    X(FLAG, IsSLF, -, 18, 0x02, "\tSLF: ")           \
    X(FLAG, IsFLF, -, 18, 0x01, "\tFLF: ")           \
    X(NUM, GetNumberEnclosureDescriptors, -, 19, 1, "\tNumberEnclosureDescriptors: ")

// The FSH bits of an enclosure descriptor, offsets from its start, in report
// order. X(kind, getter, setter, offset, mask, label): kind R is read only,
// W has a setter (i, flag).
#define QW_PAGE33_FSH(X)                                               \
    X(R, IsEnclosureFSHE_1, -, 7, 0x80, "\tFSHE_1(")                   \
    X(W, IsEnclosureFSH9_1, SetEnclosureFSH9_1, 7, 0x02, "\tFSH9_1(")  \
    X(W, IsEnclosureFSH8_1, SetEnclosureFSH8_1, 7, 0x01, "\tFSH8_1(")  \
    X(W, IsEnclosureFSH7_1, SetEnclosureFSH7_1, 8, 0x80, "\tFSH7_1(")  \
    X(W, IsEnclosureFSH6_1, SetEnclosureFSH6_1, 8, 0x40, "\tFSH6_1(")  \
    X(W, IsEnclosureFSH5_1, SetEnclosureFSH5_1, 8, 0x20, "\tFSH5_1(")  \
    X(W, IsEnclosureFSH4_1, SetEnclosureFSH4_1, 8, 0x10, "\tFSH4_1(")  \
    X(W, IsEnclosureFSH3_1, SetEnclosureFSH3_1, 8, 0x08, "\tFSH3_1(")  \
    X(W, IsEnclosureFSH2_1, SetEnclosureFSH2_1, 8, 0x04, "\tFSH2_1(")  \
    X(W, IsEnclosureFSH1_1, SetEnclosureFSH1_1, 8, 0x02, "\tFSH1_1(")  \
    X(W, IsEnclosureFSH0_1, SetEnclosureFSH0_1, 8, 0x01, "\tFSH0_1(")  \
    X(R, IsEnclosureFSHE_2, -, 9, 0x80, "\tFSHE_2(")                   \
    X(W, IsEnclosureFSH9_2, SetEnclosureFSH9_2, 9, 0x02, "\tFSH9_2(")  \
    X(W, IsEnclosureFSH8_2, SetEnclosureFSH8_2, 9, 0x01, "\tFSH8_2(")  \
    X(W, IsEnclosureFSH7_2, SetEnclosureFSH7_2, 10, 0x80, "\tFSH7_2(") \
    X(W, IsEnclosureFSH6_2, SetEnclosureFSH6_2, 10, 0x40, "\tFSH6_2(") \
    X(W, IsEnclosureFSH5_2, SetEnclosureFSH5_2, 10, 0x20, "\tFSH5_2(") \
    X(W, IsEnclosureFSH4_2, SetEnclosureFSH4_2, 10, 0x10, "\tFSH4_2(") \
    X(W, IsEnclosureFSH3_2, SetEnclosureFSH3_2, 10, 0x08, "\tFSH3_2(") \
    X(W, IsEnclosureFSH2_2, SetEnclosureFSH2_2, 10, 0x04, "\tFSH2_2(") \
    X(W, IsEnclosureFSH1_2, SetEnclosureFSH1_2, 10, 0x02, "\tFSH1_2(") \
    X(W, IsEnclosureFSH0_2, SetEnclosureFSH0_2, 10, 0x01, "\tFSH0_2(") \
    X(W, IsEnclosureFSH, SetEnclosureFSH, 11, 0x01, "\tFSH(")

// The status bits of the elements, in report order within each list.
// X(getter, list, mask, label, close)
#define QW_PAGE33_STATUS(X)                                                  \
    X(IsLCCEPO, kLcc, 0x40, "\t\tEPO(", "): ")                               \
    X(IsLCCPIB, kLcc, 0x20, "\t\tPIB(", "): ")                               \
    X(IsLCCPMC, kLcc, 0x10, "\t\tPMC(", "): ")                               \
    X(IsLCCEMB, kLcc, 0x08, "\t\tEMB(", "): ")                               \
    X(IsLCCSNT, kLcc, 0x04, "\t\tSNT(", "): ")                               \
    X(IsLCCFLT, kLcc, 0x02, "\t\tFLT(", "): ")                               \
    X(IsLCCINS, kLcc, 0x01, "\t\tINS(", "): ")                               \
    X(IsPowerSupplyTHM, kPowerSupply, 0x08, "\t\tTHM(", "): ")               \
    X(IsPowerSupplySDN, kPowerSupply, 0x04, "\t\tSDN(", "): ")               \
    X(IsPowerSupplyFLT, kPowerSupply, 0x02, "\t\tFLT(", "): ")               \
    X(IsPowerSupplyINS, kPowerSupply, 0x01, "\t\tINS(", "): ")               \
    X(IsFanPackSFF, kFanPack, 0x04, "\t\tSFF(", "): ")                       \
    X(IsFanPackMFF, kFanPack, 0x02, "\t\tMFF(", "): ")                       \
    X(IsFanPackINS, kFanPack, 0x01, "\t\tINS(", "): ")                       \
    X(IsStandbyPowerSupplyACF, kStandbyPowerSupply, 0x20, "\t\tACF(", "): ") \
    X(IsStandbyPowerSupplyCHR, kStandbyPowerSupply, 0x10, "\t\tCHR(", "): ") \
    X(IsStandbyPowerSupplyLWB, kStandbyPowerSupply, 0x08, "\t\tLWB(", "): ") \
    X(IsStandbyPowerSupplyRPC, kStandbyPowerSupply, 0x04, "\t\tRPC(", "): ") \
    X(IsStandbyPowerSupplyFLT, kStandbyPowerSupply, 0x02, "\t\tFLT(", "): ") \
    X(IsStandbyPowerSupplyINS, kStandbyPowerSupply, 0x01, "\t\tINS(", "): ") \
    X(IsDiskDriveLAV, kDisk, 0x80, "\t\tLAV(", "): ")                        \
    X(IsDiskDriveLBV, kDisk, 0x40, "\t\tLBV(", "): ")                        \
    X(IsDiskDriveBYEA, kDisk, 0x20, "\t\tBYEA(", "): ")                      \
    X(IsDiskDriveBYRA, kDisk, 0x10, "\t\tBYRA(", "): ")                      \
    X(IsDiskDriveBYEB, kDisk, 0x08, "\t\tBYEB(", "): ")                      \
    X(IsDiskDriveBYRB, kDisk, 0x04, "\t\tBYRB(", "): ")                      \
    X(IsDiskDriveFLT, kDisk, 0x02, "\t\tFLT(", "):  ")

// Builds head::kFields and its entry indices from the header list, with QW_CLASS set only for this
// expansion.
#define QW_CLASS QW_Page33
QW_FIELD_TABLE(head, QW_PAGE33_HEAD)
#undef QW_CLASS

#define QW_FSH_INDEX(kind, get, ...) k##get,
#define QW_FSH_TAG(fn) "QW_Page33::" #fn "()"
#define QW_FSH_ENTRY(kind, get, set, off, mask, label) \
    QW_FSH_ENTRY_##kind(get, set, off, mask, label),
#define QW_FSH_ENTRY_R(get, set, off, mask, label) \
    QW_Flag(QW_FSH_TAG(get), nullptr, off, mask, label)
#define QW_FSH_ENTRY_W(get, set, off, mask, label) \
    QW_Flag(QW_FSH_TAG(get), QW_FSH_TAG(set), off, mask, label)
namespace fsh {
// One index k<getter> per entry in list order, so Dump's loop from kIsEnclosureFSHE_1 up to
// kIsEnclosureFSH covers every first- and second-set bit only while FSH stays the last entry.
enum { QW_PAGE33_FSH(QW_FSH_INDEX) };
// Each entry carries its getter's and setter's names as tags, with a null setter tag for the
// read-only R entries; _fsh and _setFsh pass these tags to the range check.
constexpr QW_PageField kFields[] = {QW_PAGE33_FSH(QW_FSH_ENTRY)};
// Bit FSHd of the first and second set, for disk slot d.
constexpr int kFirst[QW_Page33::kMaxDisks] = {
    kIsEnclosureFSH0_1, kIsEnclosureFSH1_1, kIsEnclosureFSH2_1, kIsEnclosureFSH3_1,
    kIsEnclosureFSH4_1, kIsEnclosureFSH5_1, kIsEnclosureFSH6_1, kIsEnclosureFSH7_1,
    kIsEnclosureFSH8_1, kIsEnclosureFSH9_1};
// Slots 0 to 7 sit in bits 0 to 7 of byte 8 (first set) and byte 10 (second set), and slots 8 and
// 9 in bits 0 and 1 of bytes 7 and 9; for d = 3, SetFSH1 writes mask 0x08 of byte 8 of the
// enclosure descriptor.
constexpr int kSecond[QW_Page33::kMaxDisks] = {
    kIsEnclosureFSH0_2, kIsEnclosureFSH1_2, kIsEnclosureFSH2_2, kIsEnclosureFSH3_2,
    kIsEnclosureFSH4_2, kIsEnclosureFSH5_2, kIsEnclosureFSH6_2, kIsEnclosureFSH7_2,
    kIsEnclosureFSH8_2, kIsEnclosureFSH9_2};
}  // namespace fsh

// One row per status getter: the list whose elements it applies to, its bit in the element's
// status byte, and the label and closing text Dump prints around the element index.
struct StatusBit {
    QW_Page33::List list;
    uint8_t mask;
    const char* label;
    const char* close;
};
#define QW_STATUS_ENTRY(get, list, mask, label, close) {QW_Page33::list, mask, label, close},
// Dump picks out the rows of each list in this order; QW_STATUS_GETTER defines the getters from
// the same list.
constexpr StatusBit kStatusBits[] = {QW_PAGE33_STATUS(QW_STATUS_ENTRY)};

// What the walk checks and reads of each element list, and how the page's
// getters and report name it.
struct ListInfo {
    // Supplies the message of the error returned when a list's count falls outside minCount to
    // maxCount.
    std::string (*countError)();
    uint8_t minCount, maxCount;
    // Element slots the table keeps for the list; maxCount must not exceed it, because the walk
    // stores every counted element without checking j again.
    uint8_t capacity;
    uint32_t statusAt;  // offset of the status byte in an element
    // Tags passed with the page reads of the list's element size and of its element revisions.
    const char* sizeTag;
    const char* revisionTag;
    // Report labels, each printed before the enclosure or element index.
    const char* countLabel;
    const char* sizeLabel;
    const char* idLabel;
    const char* revisionLabel;
};
// Rows are indexed by List value, so their order must follow the List enumeration: LCC, power
// supply, fan pack, standby power supply, disk. LCCs, power supplies and fan packs must number
// exactly two each; the status byte sits at 15 in an LCC element and at 3 in the others.
constexpr ListInfo kListInfo[QW_Page33::kLists] = {
    {&QW_CONNECT_GLOBALS::GetInvalidLCCCountText, 2, 2, 2, 15, "QW_PAge33::GetLCCDescriptorSize()",
     "QW_Page33::GetLCCDescriptorRevisionNumber()", "\tNumberLCC(", "\tLCCDescriptorSize(",
     "\t\tLCC ID(", "\t\tGetLCCDescriptorRevisionNumber("},
    {&QW_CONNECT_GLOBALS::GetInvalidPowerSupplyCountText, 2, 2, 2, 3,
     "QW_Page33::GetPowerSupplyDescriptorSize()",
     "QW_Page33::GetPowerSupplyDescriptorRevisionNumber()", "\tNumberPowerSupplies(",
     "\tPowerSupplyDescriptorSize(", "\t\tPowerSupplyID(",
     "\t\tPowerSupplyDescriptorRevisionNumber("},
    {&QW_CONNECT_GLOBALS::GetInvalidFanCountText, 2, 2, 2, 3, "QW_Page33::GetFanPackDescriptorSize()",
     "QW_Page33::GetFanPackDescriptorRevisionNumber()", "\tNumberFanPackDescriptors(",
     "\tFanPackDescriptorSize(", "\t\tFanPackDescriptorID(",
     "\t\tFanPackDescriptorRevisionNumber("},
    {&QW_CONNECT_GLOBALS::GetInvalidSPSCountText, 0, 2, 2, 3, "QW_Page33::GetStandbyPowerSupplyDescriptorSize()",
     "QW_Page33::GetStandbyPowerSupplyDescriptorRevisionNumber()", "\tNumberStandbyPowerSupplies(",
     "\tStandbyPowerSupplyDescriptorSize(", "\t\tStandbyPowerSupplyID(",
     "\t\tStandbyPowerSupplyDescriptorRevisionNumber("},
    {&QW_CONNECT_GLOBALS::GetInvalidDiskCountText, 0, QW_Page33::kMaxDisks, QW_Page33::kMaxDisks, 3,
     "QW_Page33::GetDiskDriveDescriptorSize()", "QW_Page33::GetDiskDriveDescriptorRevisionNumber()",
     "\tNumberDiskDrives(", "\tDiskDriveDescriptorSize(", "\t\tDiskDriveID(",
     "\t\tDiskDriveDescriptorRevisionNumber("},
};

// Offsets within an enclosure descriptor.
constexpr uint32_t kFirstEnclosure = 20;
// Byte 0 is the enclosure's ID; the 16-bit length at 2 is taken with 4 added as the descriptor's
// size by _buildEnclosureDescriptorSizeList.
constexpr uint32_t kRevisionAt = 1, kLengthAt = 2, kLocationAt = 4, kChassisAt = 5, kStateAt = 6;
// Byte 11 holds FSH (0x01) as well as the FLT and CC bits that the walk keeps; the first list's
// count byte is at 14.
constexpr uint32_t kFlagsAt = 11, kFirstListAt = 14;
constexpr uint8_t kCC = 0x04, kFLT = 0x02;
// Offsets within an LCC descriptor.
constexpr uint32_t kMicrocodeAt = 3, kSerialAt = 4, kSerialLength = 11;

// Origin named in the walk's errors; kWalkTag and kLccTag are the tags passed with its byte reads
// and with its LCC reads.
constexpr char kOrigin[] = "QW_Page33::InitializeLookupTable()";
constexpr char kWalkTag[] = "pg33";
constexpr char kLccTag[] = "33";

}  // namespace

// Defines the header getters and setters from the same list as head::kFields.
#define QW_CLASS QW_Page33
#define QW_FIELDS head
QW_PAGE33_HEAD(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page33::QW_Page33() : QW_VendorModePage(kSize, 0x33, "QW_Page33", Length::kLong) {}

// ---- The walk ----

QW_DebugErrorMessage QW_Page33::InitializeLookupTable() { return _fillTable(); }

// Reads each descriptor's identification bytes, then its five lists in order, the next list's
// count byte following the previous list's last element. Example: with the first descriptor at 20,
// its lists start at 34; two LCCs of size 20 sit at 36 and 56, and the power supply count is at
// 76. The next descriptor starts right after the last disk element, not where the length field
// would put it.
QW_DebugErrorMessage QW_Page33::_fillTable() const {
    // A new page is being read: its descriptor sizes are taken afresh.
    sizes_.clear();
    auto byte = [this](uint64_t at, const char* tag = kWalkTag) {
        return BuildPage8Bit(tag, QW_OffsetAdd(at, 0), 0xFF, 0);
    };
    unsigned n = GetNumberEnclosureDescriptors();
    // A count of 0 or above the table's capacity fails before anything is stored.
    if (n == 0 || n > kMaxEnclosures)
        return QW_ConnectError(kOrigin, QW_CONNECT_GLOBALS::GetInvalidEnclosureCountText(), n);
    uint64_t pos = kFirstEnclosure;
    // A count error ends the walk with the enclosures before it already stored and the later ones
    // keeping their earlier values.
    for (unsigned i = 0; i < n; ++i) {
        Enclosure& e = table_[i];
        e.id = byte(pos);
        e.location = byte(pos + kLocationAt);
        e.chassisType = byte(pos + kChassisAt);
        e.state = byte(pos + kStateAt);
        // Only CC and FLT are kept; the FSH bits of the same byte are read from the page by _fsh.
        e.flags = byte(pos + kFlagsAt) & (kCC | kFLT);
        uint64_t at = pos + kFirstListAt;  // the count byte of the current list
        for (unsigned list = 0; list < kLists; ++list) {
            const ListInfo& info = kListInfo[list];
            unsigned count = byte(at);
            // For example, an LCC count of 1 or 3 fails, while a standby power supply count of 0
            // passes.
            if (count < info.minCount || count > info.maxCount) {
                // The power supply error also gives the count byte's offset and the enclosure
                // index.
                if (list == kPowerSupply)
                    return QW_ConnectError(kOrigin, info.countError(), count, static_cast<uint32_t>(at),
                                        i);
                return QW_ConnectError(kOrigin, info.countError(), count);
            }
            e.count[list] = static_cast<uint8_t>(count);
            // A size of 0 leaves every element of the list at the same position and the next list
            // right after the size byte.
            unsigned size = byte(at + 1);
            uint64_t c = at + 2;
            for (unsigned j = 0; j < count; ++j, c += size) {
                e.elements[list][j].id = byte(c);
                e.elements[list][j].status = byte(c + info.statusAt);
                // Only LCC elements carry microcode at 3 and an 11-byte serial at 4; the count
                // check holds j below 2 here.
                if (list == kLcc) {
                    e.lccMicrocode[j] = byte(c + kMicrocodeAt, kLccTag);
                    e.lccSerial[j] =
                        BuildPageString(kLccTag, QW_OffsetAdd(c, kSerialAt), kSerialLength);
                }
            }
            at = c;
        }
        pos = at;
    }
    return QW_DebugErrorMessage();
}

// ---- Table getters ----

const QW_Page33::Enclosure* QW_Page33::_enclosure(const char* tag, uint8_t i) const {
    // Checks i against the table's capacity, not against the page's enclosure count.
    return QW_IndexInRange(tag, i, kMaxEnclosures) ? &table_[i] : nullptr;
}

const QW_Page33::Element* QW_Page33::_element(const char* tag, uint8_t i, List list,
                                              uint8_t j) const {
    // j is checked against the list's capacity, not against the element count the walk stored,
    // unlike in _elementRevision.
    if (i >= kMaxEnclosures || j >= kListInfo[list].capacity) {
        QW_Trace("%s -- index var out of range  %d %d", tag, i, j);
        return nullptr;
    }
    return &table_[i].elements[list][j];
}

int QW_Page33::_status(const char* tag, uint8_t i, List list, uint8_t j, uint8_t mask) const {
    const Element* e = _element(tag, i, list, j);
    // 1 when the element's status byte has the mask's bit set; 0 when it is clear or the indices
    // are out of range.
    return e != nullptr && (e->status & mask) != 0 ? 1 : 0;
}

// Each getter's own name is its range-check tag.
#define QW_ENCLOSURE_GETTER(type, get, expr)                 \
    type QW_Page33::get(uint8_t i) const {                   \
        const Enclosure* e = _enclosure(QW_FSH_TAG(get), i); \
        return e != nullptr ? (expr) : 0;                    \
    }
QW_ENCLOSURE_GETTER(uint8_t, GetEnclosureID, e->id)
QW_ENCLOSURE_GETTER(uint8_t, GetEnclosureLocation, e->location)
QW_ENCLOSURE_GETTER(uint8_t, GetChassisType, e->chassisType)
QW_ENCLOSURE_GETTER(uint8_t, GetEnclosureState, e->state)
QW_ENCLOSURE_GETTER(int, IsEnclosureCC, (e->flags & kCC) != 0 ? 1 : 0)
QW_ENCLOSURE_GETTER(int, IsEnclosureFLT, (e->flags & kFLT) != 0 ? 1 : 0)
QW_ENCLOSURE_GETTER(uint8_t, GetNumberLCC, e->count[kLcc])
QW_ENCLOSURE_GETTER(uint8_t, GetNumberPowerSupplies, e->count[kPowerSupply])
QW_ENCLOSURE_GETTER(uint8_t, GetNumberFanPackDescriptors, e->count[kFanPack])
QW_ENCLOSURE_GETTER(uint8_t, GetNumberStandbyPowerSupplies, e->count[kStandbyPowerSupply])
QW_ENCLOSURE_GETTER(uint8_t, GetNumberDiskDrives, e->count[kDisk])
#undef QW_ENCLOSURE_GETTER

#define QW_ELEMENT_ID_GETTER(get, list)                           \
    uint8_t QW_Page33::get(uint8_t i, uint8_t j) const {          \
        const Element* e = _element(QW_FSH_TAG(get), i, list, j); \
        return e != nullptr ? e->id : 0;                          \
    }
QW_ELEMENT_ID_GETTER(GetLCCID, kLcc)
QW_ELEMENT_ID_GETTER(GetPowerSupplyID, kPowerSupply)
QW_ELEMENT_ID_GETTER(GetFanPackDescriptorID, kFanPack)
QW_ELEMENT_ID_GETTER(GetStandbyPowerSupplyID, kStandbyPowerSupply)
QW_ELEMENT_ID_GETTER(GetDiskDriveID, kDisk)
#undef QW_ELEMENT_ID_GETTER

#define QW_STATUS_GETTER(get, list, mask, label, close)    \
    int QW_Page33::get(uint8_t i, uint8_t j) const {       \
        return _status(QW_FSH_TAG(get), i, list, j, mask); \
    }
QW_PAGE33_STATUS(QW_STATUS_GETTER)
#undef QW_STATUS_GETTER

uint8_t QW_Page33::GetLCCMicrocodeRev(uint8_t i, uint8_t j) const {
    // _element serves only as the range check; the value comes from the table's LCC arrays.
    return _element("QW_Page33::GetLCCMicrocodeRev()", i, kLcc, j) ? table_[i].lccMicrocode[j] : 0;
}

std::string QW_Page33::GetLCCSerialNumber(uint8_t i, uint8_t j) const {
    return _element("QW_Page33::GetLCCSerialNumber()", i, kLcc, j) ? table_[i].lccSerial[j]
                                                                   : std::string();
}

// ---- Page getters ----

void QW_Page33::_buildEnclosureDescriptorSizeList() const {
    static const char kTag[] = "QW_Page33::_buildEnclosureDescriptorSizeList()";
    // Each size is the 16-bit length at 2 plus 4: a length of 160 gives 164, putting the second
    // descriptor at 20 + 164 = 184. Here the count is not capped at the table's capacity.
    sizes_.clear();
    unsigned n = GetNumberEnclosureDescriptors();
    uint64_t at = kFirstEnclosure;
    for (unsigned i = 0; i < n; ++i) {
        // Descriptors past the end of the buffer have no size to give.
        if (at + kLengthAt + 2 > GetBufferLength()) break;
        uint32_t size = BuildPage16Bit(kTag, static_cast<uint32_t>(at + kLengthAt)) + 4u;
        sizes_.push_back(size);
        at += size;
    }
}

uint32_t QW_Page33::GetEnclosureDescriptorSize(uint8_t i) const {
    // The list is rebuilt on first use after _fillTable clears it; with no descriptors it stays
    // empty and is rebuilt on every call.
    if (sizes_.empty()) _buildEnclosureDescriptorSizeList();
    // An index past the descriptors that fit in the buffer is logged and gives 0.
    if (i >= sizes_.size()) {
        QW_Trace("%s %d %d", "QW_Page33::GetEnclosureDescriptorSize() -- index var out of range ",
                 i, static_cast<int>(sizes_.size()));
        return 0;
    }
    return sizes_[i];
}

uint32_t QW_Page33::_enclosureOffset(uint8_t i) const {
    if (sizes_.empty()) _buildEnclosureDescriptorSizeList();
    uint64_t at = kFirstEnclosure;
    // Sums the sizes of the descriptors before i; for i past the known sizes, the offset stops at
    // the end of the last one. These offsets follow the length fields, so they match _fillTable's
    // positions only when each length agrees with the bytes its descriptor's lists take.
    for (unsigned k = 0; k < i && k < sizes_.size(); ++k) at += sizes_[k];
    return QW_OffsetAdd(at, 0);
}

bool QW_Page33::_enclosureInRange(const char* tag, uint8_t i) const {
    // The lists' counts come from the table, which holds 12 enclosures.
    unsigned n = std::min<unsigned>(GetNumberEnclosureDescriptors(), kMaxEnclosures);
    return QW_IndexInRange(tag, i, n);
}

uint32_t QW_Page33::_listOffset(uint8_t i, List list) const {
    static const char kTag[] = "QW_Page33::_listOffset()";
    // Starts at the enclosure's first count byte and skips each earlier list's count and size
    // bytes and its elements, with counts from table_ and sizes from the page, so it needs a
    // _fillTable of the current page. Example: two LCCs of size 20 put the power supply list 2 +
    // 40 = 42 bytes after byte 14.
    uint64_t at = uint64_t{_enclosureOffset(i)} + kFirstListAt;
    for (unsigned m = 0; m < list; ++m) {
        unsigned size = BuildPage8Bit(kTag, QW_OffsetAdd(at, 1), 0xFF, 0);
        at += 2 + uint64_t{table_[i].count[m]} * size;
    }
    return QW_OffsetAdd(at, 0);
}

uint8_t QW_Page33::_listDescriptorSize(const char* tag, uint8_t i, List list) const {
    if (!_enclosureInRange(tag, i)) return 0;
    // The size byte follows the list's count byte.
    return BuildPage8Bit(tag, QW_OffsetAdd(_listOffset(i, list), 1), 0xFF, 0);
}

uint8_t QW_Page33::_elementRevision(const char* tag, uint8_t i, List list, uint8_t j) const {
    unsigned n = std::min<unsigned>(GetNumberEnclosureDescriptors(), kMaxEnclosures);
    // j is checked against the element count the walk stored, so only elements present on the page
    // give a revision.
    if (i >= n || j >= table_[i].count[list]) {
        QW_Trace("%s -- index var out of range  %d %d", tag, i, j);
        return 0;
    }
    uint32_t at = _listOffset(i, list);
    unsigned size = BuildPage8Bit(tag, QW_OffsetAdd(at, 1), 0xFF, 0);
    // Element j starts 2 + j * size bytes after the list's count byte, and its revision is its
    // byte 1.
    return BuildPage8Bit(tag, QW_OffsetAdd(uint64_t{at} + 2 + uint64_t{j} * size, kRevisionAt),
                         0xFF, 0);
}

uint8_t QW_Page33::GetDescriptorRevisionNumber(uint8_t i) const {
    static const char kTag[] = "QW_Page33::GetDescriptorRevisionNumber()";
    if (!_enclosureInRange(kTag, i)) return 0;
    // Byte 1 of the descriptor, found through the length fields.
    return BuildPage8Bit(kTag, QW_OffsetAdd(_enclosureOffset(i), kRevisionAt), 0xFF, 0);
}

// Each list gets a size getter that reads the page and a revision getter for element j, both
// tagged from kListInfo.
#define QW_LIST_GETTERS(name, list)                                                      \
    uint8_t QW_Page33::Get##name##DescriptorSize(uint8_t i) const {                      \
        return _listDescriptorSize(kListInfo[list].sizeTag, i, list);                    \
    }                                                                                    \
    uint8_t QW_Page33::Get##name##DescriptorRevisionNumber(uint8_t i, uint8_t j) const { \
        return _elementRevision(kListInfo[list].revisionTag, i, list, j);                \
    }
QW_LIST_GETTERS(LCC, kLcc)
QW_LIST_GETTERS(PowerSupply, kPowerSupply)
QW_LIST_GETTERS(FanPack, kFanPack)
QW_LIST_GETTERS(StandbyPowerSupply, kStandbyPowerSupply)
QW_LIST_GETTERS(DiskDrive, kDisk)
#undef QW_LIST_GETTERS

int QW_Page33::_fsh(int field, uint8_t i) const {
    const QW_PageField& f = fsh::kFields[field];
    // The getter's name is the range-check tag, and the field is read relative to the enclosure's
    // offset.
    if (!_enclosureInRange(f.getter, i)) return 0;
    return static_cast<int>(f.Read(*this, _enclosureOffset(i)));
}

void QW_Page33::_setFsh(int field, uint8_t i, int flag) {
    const QW_PageField& f = fsh::kFields[field];
    if (!_enclosureInRange(f.setter, i)) return;
    // Any nonzero flag sets the bit; zero clears it.
    f.Write(*this, flag != 0 ? 1 : 0, _enclosureOffset(i));
}

// Every FSH entry gets an indexed getter; W entries also get a setter and R entries none.
#define QW_FSH_DEFINE(kind, get, set, off, mask, label)                  \
    int QW_Page33::get(uint8_t i) const { return _fsh(fsh::k##get, i); } \
    QW_FSH_SETTER_##kind(get, set)
#define QW_FSH_SETTER_R(get, set)
#define QW_FSH_SETTER_W(get, set) \
    void QW_Page33::set(uint8_t i, int flag) { _setFsh(fsh::k##get, i, flag); }
QW_PAGE33_FSH(QW_FSH_DEFINE)
#undef QW_FSH_DEFINE

void QW_Page33::SetFSH1(uint8_t i, uint8_t d, int flag) {
    // i is checked here against the page's count, and again against the table's capacity by
    // _setFsh.
    if (i >= GetNumberEnclosureDescriptors() || d >= kMaxDisks) {
        QW_Trace("%s %d %d", "QW_Page33::SetFSH1() -- index var|disk out of range ", i, d);
        return;
    }
    _setFsh(fsh::kFirst[d], i, flag);
}

void QW_Page33::SetFSH2(uint8_t i, uint8_t d, int flag) {
    if (i >= GetNumberEnclosureDescriptors() || d >= kMaxDisks) {
        QW_Trace("%s %d %d", "QW_Page33::SetFSH2() -- index var|disk out of range ", i, d);
        return;
    }
    _setFsh(fsh::kSecond[d], i, flag);
}

// ---- Report ----

void QW_Page33::Dump() const {
    std::cout << std::endl << "Page 33 -- Enclosure Configuration Page" << std::endl;
    // Refreshes the table itself, which also clears sizes_; on a bad count it prints the error and
    // reports nothing more.
    QW_DebugErrorMessage error = _fillTable();
    if (!error.IsOK()) {
        error.Print();
        return;
    }
    // Page code, length, revision, maximum size and generation count are printed here, each in its
    // own base; QW_ReportFields then prints only the labelled header entries.
    std::cout << "\tPageCode: " << std::hex << "0x" << static_cast<unsigned>(GetPageCode())
              << std::endl;
    std::cout << "\tLength: "
              << "0x" << GetAllocationLength() << std::endl;
    std::cout << "\tRevisionNumber: " << std::dec << static_cast<unsigned>(GetPageRevisionNumber())
              << std::endl;
    std::cout << "\tMaxPageLength: " << std::hex << "0x" << GetMaxPageSize() << std::endl;
    std::cout << "\tGenerationCount: " << std::dec << GetGenerationCount() << std::endl;
    QW_ReportFields(*this, head::kFields);

    // n is at most the table's capacity here, because otherwise _fillTable would have failed.
    unsigned n = GetNumberEnclosureDescriptors();
    for (unsigned u = 0; u < n; ++u) {
        auto i = static_cast<uint8_t>(u);
        QW_ReportIndexedLine("\tEnclosureID(", i, GetEnclosureID(i));
        QW_ReportIndexedLine("\tEnclosureDescriptorRevisionNumber(", i,
                             GetDescriptorRevisionNumber(i));
        QW_ReportIndexedLine("\tEnclosureDescriptorSize(", i, GetEnclosureDescriptorSize(i));
        QW_ReportIndexedLine("\tEnclosureLocation(", i, GetEnclosureLocation(i));
        QW_ReportIndexedLine("\tChassisType(", i, GetChassisType(i));
        QW_ReportIndexedLine("\tState(", i, GetEnclosureState(i));
        // All first- and second-set bits, stopping before FSH, which is printed after CC and FLT.
        for (int f = fsh::kIsEnclosureFSHE_1; f < fsh::kIsEnclosureFSH; ++f)
            QW_ReportIndexedLine(fsh::kFields[f].label, i, _fsh(f, i));
        QW_ReportIndexedLine("\tCC(", i, IsEnclosureCC(i), "):  ");
        QW_ReportIndexedLine("\tFLT(", i, IsEnclosureFLT(i));
        QW_ReportIndexedLine(fsh::kFields[fsh::kIsEnclosureFSH].label, i, IsEnclosureFSH(i));
        for (unsigned list = 0; list < kLists; ++list) {
            const ListInfo& info = kListInfo[list];
            auto l = static_cast<List>(list);
            // Counts come from the table; the descriptor sizes and revisions below are read from
            // the page.
            QW_ReportIndexedLine(info.countLabel, i, table_[i].count[list]);
            QW_ReportIndexedLine(info.sizeLabel, i, _listDescriptorSize(info.sizeTag, i, l));
            for (unsigned j = 0; j < table_[i].count[list]; ++j) {
                auto jj = static_cast<uint8_t>(j);
                QW_ReportIndexedLine(info.idLabel, j, table_[i].elements[list][j].id);
                QW_ReportIndexedLine(info.revisionLabel, j,
                                     _elementRevision(info.revisionTag, i, l, jj));
                if (l == kLcc) {
                    QW_ReportIndexedLine("\t\tGetLCCMicrocodeRev(", j, table_[i].lccMicrocode[j]);
                    std::cout << "\t\tGetLCCSerialNumber(" << j << "): " << table_[i].lccSerial[j]
                              << std::endl;
                }
                // Each element's status bits come from the byte the walk stored, printed in
                // kStatusBits order for its list.
                for (const StatusBit& bit : kStatusBits)
                    if (bit.list == l)
                        QW_ReportIndexedLine(bit.label, j,
                                             (table_[i].elements[list][j].status & bit.mask) != 0,
                                             bit.close);
            }
        }
    }
    std::cout << std::endl;
}
