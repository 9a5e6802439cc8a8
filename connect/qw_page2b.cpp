/*
 * Defines the unit configuration page's accessors from one field table. Each row of the X-macro
 * list gives a kind, the getter, the setter ("-" when there is none), a byte offset, a width in
 * bytes or a bit mask (BITSW rows add a shift), and a report label. The list is expanded twice:
 * once into the table f2b that Dump walks in row order, and once into the member definitions. A
 * row added here therefore gets both an accessor and a report line.
 */
#include "connect/qw_page2b.h"

namespace {

// Byte 20 is shared by three fields: PrefetchType takes mask 0xF0 shifted by 4, Retention takes
// mask 0x0E shifted by 1, and SRCP takes bit 0x01. For example, byte 0x5B gives PrefetchType 5,
// Retention 5 (0x0A >> 1) and SRCP 1.
#define QW_PAGE2B_FIELDS(X)                                                          \
    X(NUM, GetLunNumber, -, 10, 1, "\tLunNumber: ")                                  \
    X(FLAGW, IsNM1, SetNM1, 11, 0x01, "\tNM1: ")                                     \
    X(FLAG, IsOWN, -, 12, 0x40, "\tOWN: ")                                           \
    X(FLAG, IsBCV, -, 12, 0x10, "\tBCV: ")                                           \
    X(FLAGW, IsAT, SetAT, 12, 0x08, "\tAT:  ")                                       \
    X(FLAGW, IsAA, SetAA, 12, 0x04, "\tAA:  ")                                       \
    X(FLAGW, IsWCE, SetWCE, 12, 0x02, "\tWCE: ")                                     \
    X(FLAGW, IsRCE, SetRCE, 12, 0x01, "\tRCE: ")                                     \
    X(NUM, GetMaximumVerifyTime, -, 13, 1, "\tMaximumVerifyTime: ")                  \
    X(NUMW, GetIdleThreshold, SetIdleThreshold, 14, 1, "\tIdleThreshold: ")          \
    X(NUMW, GetIdleDelayTime, SetIdleDelayTime, 15, 1, "\tIdleDelayTime: ")          \
    X(NUMW, GetWriteAsideSize, SetWriteAsideSize, 16, 2, "\tWriteAsideSize: ")       \
    X(NUMW, GetDefaultOwnership, SetDefaultOwnership, 18, 1, "\tDefaultOwnership: ") \
    X(NUMW, GetMaxRebuildTime, SetMaxRebuildTime, 19, 1, "\tMaxRebuildTime: ")       \
    X(BITSW, GetPrefetchType, SetPrefetchType, 20, 0xF0, 4, "\tPrefetchType: ")      \
    X(BITSW, GetRetention, SetRetention, 20, 0x0E, 1, "\tRetention: ")               \
    X(FLAGW, IsSRCP, SetSRCP, 20, 0x01, "\tSRCP: ")                                  \
    X(NUMW, GetSegmentSize, SetSegmentSize, 21, 1, "\tSegmentSize: ")                \
    X(NUMW, GetPrefetchSize, SetPrefetchSize, 22, 2, "\tPrefetchSize: ")             \
    X(NUMW, GetMaxPrefetch, SetMaxPrefetch, 24, 2, "\tMaxPrefetch: ")                \
    X(NUMW, GetPrefetchDisable, SetPrefetchDisable, 26, 2, "\tPrefetchDisable: ")    \
    X(NUMW, GetPrefetchIdleCount, SetPrefetchIdleCount, 28, 2, "\tPrefetchIdleCount: ")

#define QW_CLASS QW_Page2B
QW_FIELD_TABLE(f2b, QW_PAGE2B_FIELDS)
#undef QW_CLASS

}  // namespace

#define QW_CLASS QW_Page2B
#define QW_FIELDS f2b
QW_PAGE2B_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page2B::QW_Page2B() : QW_VendorModePage(kSize, 0x2B, "QW_Page2B") {}

// Passes false, which clears the whole body from byte 10 on; QW_Page2F passes true to keep its
// selecting byte 11.
void QW_Page2B::ZeroPage() { _zeroBody(false); }

void QW_Page2B::Dump() const {
    _dumpHead("Page2B -- Unit Configuration Page");
    QW_ReportFields(*this, f2b::kFields);
    _dumpTail();
}
