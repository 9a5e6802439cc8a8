/*
 * Defines the accessors and dumps of vendor mode pages 0x20 to 0x24, using one X-macro table per
 * page. Each row gives the field's kind, getter, setter ("-" when read-only), byte offset, byte
 * count or flag mask, and dump label. QW_FIELD_TABLE turns a table into a kFields array indexed by
 * one enumerator per getter. QW_FIELD_DEFINE expands the same rows into member functions under the
 * current QW_CLASS and QW_FIELDS. Indexed rows get their per-element offset from QW_ELEMENT, which
 * each page defines just before its indexed expansion.
 */
#include "connect/qw_command_pages.h"

#include <algorithm>
#include <iostream>

#include "foundation/qw_trace.h"

namespace {

// Bind page rows. Number rows span the given count of bytes (StripeCount 16 to 19, ElementSize 20
// to 23), and the four flag rows share byte 25 with one mask bit each. The CRU list starts at 28
// with one byte per slot, so its 16 slots end at 43. Dump relies on this row order.
#define QW_PAGE20_FIELDS(X)                                                          \
    X(NUMW, GetChecksum, SetChecksum, 10, 1, "\tChecksum: ")                         \
    X(NUMW, GetBindType, SetBindType, 11, 1, "\tBindType: ")                         \
    X(NUMW, GetMaxRebuildTime, SetMaxRebuildTime, 12, 1, "\tMaxRebuildTime: ")       \
    X(NUMW, GetNumberCRU, SetNumberCRU, 13, 1, "\tNumberCRU: ")                      \
    X(NUMW, GetLUN, SetLUN, 14, 1, "\tLUN: ")                                        \
    X(NUMW, GetAutoAssign, SetAutoAssign, 15, 1, "\tAutoAssign: ")                   \
    X(NUMW, GetStripeCount, SetStripeCount, 16, 4, "\tStripeCount: ")                \
    X(NUMW, GetElementSize, SetElementSize, 20, 4, "\tElementSize: ")                \
    X(NUMW, GetDefaultOwnership, SetDefaultOwnership, 24, 1, "\tDefaultOwnership: ") \
    X(FLAGW, IsNM1, SetNM1, 25, 0x08, "\tNM1: ")                                     \
    X(FLAGW, IsATE, SetATE, 25, 0x04, "\tATE: ")                                     \
    X(FLAGW, IsWCE, SetWCE, 25, 0x02, "\tWCE: ")                                     \
    X(FLAGW, IsRCE, SetRCE, 25, 0x01, "\tRCE: ")                                     \
    X(NUMW, GetRAID3MemAlloc, SetRAID3MemAlloc, 26, 2, "\tRAID3MemAlloc: ")          \
    X(NUMWI, GetCRUList, SetCRUList, 28, 1, "\tCRUList(")                            \
    X(NUMW, GetMaximumVerifyTime, SetMaximumVerifyTime, 60, 1, "\tMaximumVerifyTime: ")

// The unbind page holds the LUN at byte 10 and, as a check, its complement from
// CalculateBitwiseInvLUN at byte 11.
#define QW_PAGE21_FIELDS(X)                   \
    X(NUMW, GetLUN, SetLUN, 10, 1, "\tLUN: ") \
    X(NUMW, GetBitwiseInvLUN, SetBitwiseInvLUN, 11, 1, "\tBitwiseInvLUN: ")

#define QW_PAGE22_FIELDS(X)                                              \
    X(NUMW, GetTrespassCode, SetTrespassCode, 10, 1, "\tTrespassCode: ") \
    X(NUMW, GetLUN, SetLUN, 11, 1, "\tLUN: ")

// SNE and SNRATE are read-only, and BVTIME has no label. The background-verify bit shares byte 10
// with SNE but lives outside the table in f23::kBackgroundVerify, so Dump does not report it.
#define QW_PAGE23_FIELDS(X)                      \
    X(FLAG, IsSNE, -, 10, 0x04, "\tIsSNE: ")     \
    X(NUM, GetSNRATE, -, 11, 1, "\tGetSNRATE: ") \
    X(NUMW, GetBVTIME, SetBVTIME, 12, 1, nullptr)

// One verify report; offsets of report 0, report i lies 28 * i further on.
#define QW_PAGE23_REPORT(X)                                                                      \
    X(NUMI, GetReportType, -, 16, 1, "\t\tGetReportType(")                                       \
    X(NUMI, GetVerifyState, -, 17, 1, "\t\tGetVerifyState(")                                     \
    X(NUMI, GetPercentComplete, -, 18, 1, "\t\tGetPercentComplete(")                             \
    X(NUMI, GetPasses, -, 19, 2, "\t\tGetPasses(")                                               \
    X(NUMI, GetCorrectedChecksumErrors, -, 24, 2, "\t\tGetCorrectedChecksumErrors(")             \
    X(NUMI, GetUncorrectableChecksumErrors, -, 26, 2, "\t\tGetUncorrectableChecksumErrors(")     \
    X(NUMI, GetCorrectedWriteStampErrors, -, 28, 2, "\t\tGetCorrectedWriteStampErrors(")         \
    X(NUMI, GetUncorrectableWriteStampErrors, -, 30, 2, "\t\tGetUncorrectableWriteStampErrors(") \
    X(NUMI, GetCorrectedTimeStampErrors, -, 32, 2, "\t\tGetCorrectedTimeStampErrors(")           \
    X(NUMI, GetUncorrectableTimeStampErrors, -, 34, 2, "\t\tGetUncorrectableTimeStampErrors(")   \
    X(NUMI, GetCorrectedShedStampErrors, -, 36, 2, "\t\tGetCorrectedShedStampErrors(")           \
    X(NUMI, GetUncorrectableShedStampErrors, -, 38, 2, "\t\tGetUncorrectableShedStampErrors(")   \
    X(NUMI, GetCorrectedCoherencyErrors, -, 40, 2, "\t\tGetCorrectedCoherencyErrors(")           \
    X(NUMI, GetUncorrectableCoherencyErrors, -, 42, 2, "\t\tGetUncorrectableCoherencyErrors(")

#define QW_PAGE24_FIELDS(X)                         \
    X(NUM, GetCRUNumber, -, 10, 1, "\tCRUNumber: ") \
    X(NUM, IsCRUOn, -, 11, 1, "\tCRUOn: ")

// QW_CLASS names the page class while that page's table is built, in the way kBackgroundVerify
// spells out its member names by hand. It is undefined after each table so that the next page sets
// its own.
#define QW_CLASS QW_Page20
QW_FIELD_TABLE(f20, QW_PAGE20_FIELDS)
#undef QW_CLASS
#define QW_CLASS QW_Page21
QW_FIELD_TABLE(f21, QW_PAGE21_FIELDS)
#undef QW_CLASS
#define QW_CLASS QW_Page22
QW_FIELD_TABLE(f22, QW_PAGE22_FIELDS)
#undef QW_CLASS
#define QW_CLASS QW_Page23
QW_FIELD_TABLE(f23, QW_PAGE23_FIELDS)
namespace f23 {
// The write path for SetBV: byte 10, mask 0x02.
constexpr QW_PageField kBackgroundVerify =
    QW_Flag("QW_Page23::IsBV()", "QW_Page23::SetBV()", 10, 0x02, nullptr);
}  // namespace f23
QW_FIELD_TABLE(f23r, QW_PAGE23_REPORT)
namespace f23r {
// Each report spans 28 bytes, report 0 taking 16 to 43, so report 3 ends at byte 127 and the four
// reports fill the 128-byte page exactly. GetPasses(2), for example, reads the two bytes at 19 + 2
// * 28 = 75.
constexpr uint32_t kStride = 28;
// One title per report, in index order; Dump prints title i before the fields of report i.
constexpr const char* kTitles[QW_Page23::kReports] = {
    "\tHistorical Totals of all Nonvol Verifies Report",
    "\tCurrent Background Verify Report",
    "\tMost Recent Background Verify Report",
    "\tHistorical Totals of all Background Verifies Report",
};
}  // namespace f23r
#undef QW_CLASS
#define QW_CLASS QW_Page24
QW_FIELD_TABLE(f24, QW_PAGE24_FIELDS)
#undef QW_CLASS

}  // namespace

// ---- QW_Page20 ----

#define QW_CLASS QW_Page20
#define QW_FIELDS f20
// CRU slot i lies i bytes past the start of the list. The expression sets delta and yields whether
// i is below kCruSlots, so slot 16 or higher traces and is neither read nor written.
#define QW_ELEMENT(tag, i, delta) ((delta) = (i), QW_IndexInRange(tag, i, kCruSlots))
// Two passes over the same rows define the plain accessors and the indexed one.
QW_PAGE20_FIELDS(QW_FIELD_DEFINE)
QW_PAGE20_FIELDS(QW_FIELD_DEFINE_INDEXED)
#undef QW_ELEMENT
#undef QW_FIELDS
#undef QW_CLASS

QW_Page20::QW_Page20() : QW_Page20(kSize) {}

QW_Page20::QW_Page20(uint32_t size) : QW_VendorModePage(size, 0x20, "QW_Page20") {}

void QW_Page20::ZeroPage() { _zeroBody(false); }

uint8_t QW_Page20::CalculateChecksum() const {
    // A negative allocation length becomes 0, which gives a sum of 0.
    uint32_t end = static_cast<uint32_t>(std::max(GetAllocationLength(), 0));
    // For example, an allocation length of 64 over a 44-byte buffer traces here and then sums
    // bytes 11 to 43.
    if (end > GetBufferLength()) {
        // The transfer is bounded by the buffer as well: sum what is sent.
        QW_Trace("QW_Page20::CalculateChecksum() length %d %d", static_cast<int>(GetBufferLength()),
                 static_cast<int>(end));
        end = GetBufferLength();
    }
    uint8_t sum = 0;
    // An end of 11 or less leaves the sum at 0.
    for (uint32_t k = 11; k < end; ++k) sum ^= GetData()[k];
    return sum;
}

void QW_Page20::Dump() const {
    using namespace f20;
    _dumpHead("Page20 -- Bind Command Page");
    // Rows before the CRU list go through the plain report. The list needs one indexed report per
    // slot with delta i, and the single row after it is reported alone, so the list must stay the
    // second-to-last row.
    QW_ReportFields(*this, kFields, kFields + kGetCRUList);
    for (unsigned i = 0; i < kCruSlots; ++i) kFields[kGetCRUList].ReportIndexed(*this, i, i);
    kFields[kGetMaximumVerifyTime].Report(*this);
    _dumpTail();
}

// ---- QW_Page21 ----

#define QW_CLASS QW_Page21
#define QW_FIELDS f21
QW_PAGE21_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page21::QW_Page21() : QW_VendorModePage(kSize, 0x21, "QW_Page21") {}

// ~ works on the promoted int and the cast keeps the low byte, so LUN 5 gives 0xFA.
uint8_t QW_Page21::CalculateBitwiseInvLUN() const { return static_cast<uint8_t>(~GetLUN()); }

void QW_Page21::Dump() const {
    _dumpHead("Page21 -- Unbind Command Page");
    QW_ReportFields(*this, f21::kFields);
    _dumpTail();
}

// ---- QW_Page22 ----

#define QW_CLASS QW_Page22
#define QW_FIELDS f22
QW_PAGE22_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page22::QW_Page22() : QW_VendorModePage(kSize, 0x22, "QW_Page22") {}

void QW_Page22::Dump() const {
    _dumpHead("Page22 -- Trespass Command Page");
    QW_ReportFields(*this, f22::kFields);
    _dumpTail();
}

// ---- QW_Page23 ----

#define QW_CLASS QW_Page23
#define QW_FIELDS f23
QW_PAGE23_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
// The report index is not checked: past the buffer the base refuses the read.
#define QW_FIELDS f23r
#define QW_ELEMENT(tag, i, delta) ((delta) = f23r::kStride * (i), true)
QW_PAGE23_REPORT(QW_FIELD_DEFINE_INDEXED)
#undef QW_ELEMENT
#undef QW_FIELDS
#undef QW_CLASS

QW_Page23::QW_Page23() : QW_VendorModePage(kSize, 0x23, "QW_Page23") {}

// Any nonzero flag is passed as 1.
void QW_Page23::SetBV(int flag) { f23::kBackgroundVerify.Write(*this, flag != 0 ? 1 : 0); }

void QW_Page23::Dump() const {
    _dumpHead("Page 23 -- Verify Report Mode Page");
    QW_ReportFields(*this, f23::kFields);
    for (unsigned i = 0; i < kReports; ++i) {
        // Each of the four reports prints its title, then its 14 rows read 28 * i bytes past the
        // offsets of report 0.
        std::cout << f23r::kTitles[i] << std::endl;
        for (const QW_PageField& field : f23r::kFields)
            field.ReportIndexed(*this, i, f23r::kStride * i);
    }
    _dumpTail();
}

// ---- QW_Page24 ----

#define QW_CLASS QW_Page24
#define QW_FIELDS f24
QW_PAGE24_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page24::QW_Page24(uint32_t cruNumber, uint32_t on)
    : QW_VendorModePage(kSize, 0x24, "QW_Page24") {
    static const char kTag[] = "QW_Page24::QW_Page24()";
    // This page is not sensed before it is sent, so the page code and length are written here
    // instead of coming from the SP. The length 2 matches the two field bytes written after it.
    SetPage8Bit(kTag, kPageCodeOffset, 0x24, 0xFF, 0);
    SetPage8Bit(kTag, kPageLengthOffset, 2, 0xFF, 0);
    // The offsets come from the table, so the constructor writes the same bytes that GetCRUNumber
    // and IsCRUOn read.
    SetPage8Bit(kTag, f24::kFields[f24::kGetCRUNumber].offset, cruNumber, 0xFF, 0);
    SetPage8Bit(kTag, f24::kFields[f24::kIsCRUOn].offset, on, 0xFF, 0);
}

void QW_Page24::Dump() const {
    _dumpHead("Page 24 -- CRU On/Off Mode Page");
    QW_ReportFields(*this, f24::kFields);
    _dumpTail();
}
