/*
 * Defines both vendor pages' getters and reports from one row list per page. Each list is expanded
 * twice: once into a table in the anonymous namespace that Dump walks, and once into the member
 * definitions. QW_CLASS (and QW_FIELDS for members) is defined before each expansion and undefined
 * after it, so the next page's expansion picks up its own class and table.
 */
#include "connect/qw_page26.h"

namespace {

// Columns in order: kind, getter, setter or '-', byte offset, width in bytes, label. The last row,
// WriteReq at 44 with width 4, ends exactly at kSize 48.
#define QW_PAGE26_FIELDS(X)                                         \
    X(NUM, GetCabinetType, -, 10, 1, "\tCabinetType: ")             \
    X(NUM, GetSPID, -, 11, 1, "\tSPID: ")                           \
    X(NUM, GetSPModelNumber, -, 12, 4, "\tSPModelNumber: ")         \
    X(NUM, GetMCodeMajorRevNum, -, 17, 1, "\tMCodeMajorRevNum: ")   \
    X(NUM, GetMCodeMinorRevNum, -, 18, 1, "\tMCodeMinorRevNum: ")   \
    X(NUM, GetMCodePassNum, -, 19, 1, "\tMCodePassNum: ")           \
    X(NUM, GetHardErrors, -, 20, 4, "\tHardErrors: ")               \
    X(NUM, GetMaxOutstandingReq, -, 24, 4, "\tMaxOutstandingReq: ") \
    X(NUM, GetAvgOutstandingReq, -, 28, 4, "\tAvgOutstandingReq: ") \
    X(NUM, GetBusyTicks, -, 32, 4, "\tBusyTicks: ")                 \
    X(NUM, GetIdleTicks, -, 36, 4, "\tIdleTicks: ")                 \
    X(NUM, GetReadReq, -, 40, 4, "\tReadReq: ")                     \
    X(NUM, GetWriteReq, -, 44, 4, "\tWriteReq: ")

// Byte 21 holds the last field, well inside the 24-byte kSize.
#define QW_PAGE25_FIELDS(X)                                 \
    X(NUM, GetTargetId, -, 10, 1, "\tTargetId: ")           \
    X(NUM, GetPeerId, -, 11, 1, "\tPeerId: ")               \
    X(NUM, GetSignature, -, 12, 4, "\tSignature: ")         \
    X(NUM, GetPeerSignature, -, 16, 4, "\tPeerSignature: ") \
    X(NUM, GetCabinetId, -, 20, 1, "\tCabinetId: ")         \
    X(NUM, GetSPID, -, 21, 1, "\tSPID: ")

#define QW_CLASS QW_Page26
QW_FIELD_TABLE(f26, QW_PAGE26_FIELDS)
#undef QW_CLASS

#define QW_CLASS QW_Page25
QW_FIELD_TABLE(f25, QW_PAGE25_FIELDS)
#undef QW_CLASS

}  // namespace

// ---- QW_Page26 ----

#define QW_CLASS QW_Page26
#define QW_FIELDS f26
QW_PAGE26_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page26::QW_Page26() : QW_VendorModePage(kSize, 0x26, "QW_Page26") {}

// The table is printed in row order between the shared head and tail lines.
void QW_Page26::Dump() const {
    _dumpHead("Page26 -- SP Report Page", "\tPageCode: ");
    QW_ReportFields(*this, f26::kFields);
    _dumpTail();
}

// ---- QW_Page25 ----

#define QW_CLASS QW_Page25
#define QW_FIELDS f25
QW_PAGE25_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page25::QW_Page25() : QW_VendorModePage(kSize, 0x25, "QW_Page25") {}

// This report has no closing empty line.
void QW_Page25::Dump() const {
    _dumpHead("Page25 -- Peer SP Page");
    QW_ReportFields(*this, f25::kFields);
}
