/*
 * Defines the event log's two pages, 0x31 and 0x2E, each from one X-macro list whose entries give
 * a field's kind, getter, setter or -, byte offset, size or mask (BITS adds a shift) and report
 * label. Each list is expanded twice: into a field table in an anonymous namespace (f31, f2e) that
 * Dump walks in list order, and into the page's member definitions. An offset is therefore written
 * once, and a getter and its report line come from the same entry. Dump prints the fields between
 * _dumpHead and _dumpTail.
 */
#include "connect/qw_page31.h"

#include <iostream>

namespace {

// In report order; the entries without a label are not reported.
#define QW_PAGE31_FIELDS(X)                                                                 \
    X(BITS, GetValid, -, 10, 0x80, 7, "\t\tValid: ")                                        \
    X(BITS, EventCode, -, 10, 0x7F, 0, "\t\tEventCode: ")                                   \
    X(BITS, GetSenseKey, -, 12, 0x0F, 0, "\t\tSenseKey: ")                                  \
    X(NUM, GetInfoByte0, -, 13, 1, "\t\tInfoByte0: ")                                       \
    X(NUM, GetInfoByte1, -, 14, 1, "\t\tInfoByte1: ")                                       \
    X(NUM, GetInfoByte2, -, 15, 1, "\t\tInfoByte2: ")                                       \
    X(NUM, InfoByte3, -, 16, 1, "\t\tInfoByte3: ")                                          \
    X(NUM, GetAdditionalSenseLength, -, 17, 1, "\t\tAdditionalSenseLength: ")               \
    X(NUM, GetCommandInfo0, -, 18, 1, "\t\tCommandInfo0: ")                                 \
    X(NUM, GetCommandInfo1, -, 19, 1, "\t\tCommandInfo1: ")                                 \
    X(NUM, GetCommandInfo2, -, 20, 1, "\t\tCommandInfo2: ")                                 \
    X(NUM, GetCommandInfo3, -, 21, 1, "\t\tCommandInfo3: ")                                 \
    X(NUM, GetAdditionalSenseCode, -, 22, 1, "\t\tAdditionalSenseCode: ")                   \
    X(NUM, GetAdditionalSenseCodeQualifier, -, 23, 1, "\t\tAdditionalSenseCodeQualifier: ") \
    X(NUM, FieldReplacableUnitNumber, -, 24, 1, "\t\tFieldReplacableUnitNumber: ")          \
    X(FLAG, IsSKSV, -, 25, 0x80, "\t\tSKSV: ")                                              \
    X(BITS, SenseKey0, -, 25, 0x7F, 0, "\t\tSenseKey0: ")                                   \
    X(NUM, SenseKey1, -, 26, 1, "\t\tSenseKey1: ")                                          \
    X(NUM, SenseKey2, -, 27, 1, "\t\tSenseKey2: ")                                          \
    X(NUM, ExtendedByte0, -, 28, 1, "\t\tExtendedByte0: ")                                  \
    X(NUM, ExtendedByte1, -, 29, 1, "\t\tExtendedByte1: ")                                  \
    X(NUM, ExtendedByte2, -, 30, 1, "\t\tExtendedByte2: ")                                  \
    X(NUM, ExtendedByte3, -, 31, 1, "\t\tExtendedByte3: ")                                  \
    X(NUM, ExtendedByte4, -, 32, 1, "\t\tExtendedByte4: ")                                  \
    X(NUM, ExtendedByte5, -, 33, 1, "\t\tExtendedByte5: ")                                  \
    X(NUM, ExtendedByte6, -, 34, 1, "\t\tExtendedByte6: ")                                  \
    X(NUM, ExtendedByte7, -, 35, 1, "\t\tExtendedByte7: ")                                  \
    X(NUM, GetYear, -, 36, 2, "\tYear: ")                                                   \
    X(NUM, GetMonth, -, 38, 1, "\tMonth: ")                                                 \
    X(NUM, GetDayOfMonth, -, 39, 1, "\tDayOfMonth: ")                                       \
    X(NUM, GetDayOfWeek, -, 40, 1, "\tDayOfWeek: ")                                         \
    X(NUM, GetHour, -, 41, 1, "\tHour: ")                                                   \
    X(NUM, GetMinute, -, 42, 1, "\tMinute: ")                                               \
    X(NUM, GetSecond, -, 43, 1, "\tSecond: ")                                               \
    X(TEXT, GetASCIIInterp, -, 44, 80, "\tASCIIInterp: ")                                   \
    X(NUM, GetSPErrorCode, -, 13, 2, "\tSPErrorCode: ")                                     \
    X(NUM, GetSPEventCode, -, 13, 2, nullptr)                                               \
    X(NUM, GetExtendedCode1, -, 28, 4, nullptr)                                             \
    X(NUM, GetExtendedCode2, -, 32, 4, nullptr)

// SPID is the byte at 10, CLR is mask 0x01 of byte 11, and the seek record is the 16 bits at 12;
// the FLAGW and NUMW entries also get a setter.
#define QW_PAGE2E_FIELDS(X)                      \
    X(NUM, GetSPID, -, 10, 1, "\tSPID: ")        \
    X(FLAGW, IsCLR, SetCLR, 11, 0x01, "\tCLR: ") \
    X(NUMW, GetSeekRecord, SetSeekRecord, 12, 2, "\tSeekRecord: ")

// QW_CLASS names the page class for the expansion that follows and is undefined right after, so
// each list is expanded for its own class.
#define QW_CLASS QW_Page31
// GetSPErrorCode and GetSPEventCode read the same 16 bits at 13 that InfoByte0 and InfoByte1
// report one byte at a time, and the extended codes span ExtendedByte0-3 and 4-7; of these wider
// entries only GetSPErrorCode has a label.
QW_FIELD_TABLE(f31, QW_PAGE31_FIELDS)
#undef QW_CLASS

#define QW_CLASS QW_Page2E
QW_FIELD_TABLE(f2e, QW_PAGE2E_FIELDS)
#undef QW_CLASS

}  // namespace

// ---- QW_Page31 ----

#define QW_CLASS QW_Page31
// QW_FIELDS names the table that the definitions below are expanded with, f31 for this page.
#define QW_FIELDS f31
QW_PAGE31_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page31::QW_Page31() : QW_VendorModePage(kSize, 0x31, "QW_Page31") {}

void QW_Page31::Dump() const {
    using namespace f31;
    _dumpHead("Page31 -- Retrieve Unsolicited Sense Data Page");
    std::cout << "\tUnsolicited Sense Block --" << std::endl;
    // Valid goes through its table entry; the event code that follows it is printed by hand.
    kFields[kGetValid].Report(*this);
    // The event code alone is written in hexadecimal.
    std::cout << kFields[kEventCode].label << std::hex << "0x" << static_cast<unsigned>(EventCode())
              << std::endl;
    // Reports every entry from SenseKey to the end of the table, so this range covers the page
    // only while Valid and EventCode stay the first two entries of the list.
    QW_ReportFields(*this, kFields + kGetSenseKey, std::end(kFields));
    _dumpTail();
}

// ---- QW_Page2E ----

#define QW_CLASS QW_Page2E
#define QW_FIELDS f2e
QW_PAGE2E_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page2E::QW_Page2E() : QW_VendorModePage(kSize, 0x2E, "QW_Page2E") {}

void QW_Page2E::ZeroReservedByte() {
    // Writes 0 to the whole byte at SPID's offset (10), which is taken from the table so it stays
    // the byte GetSPID reads.
    SetPage8Bit("QW_Page2E::ZeroReservedByte()", f2e::kFields[f2e::kGetSPID].offset, 0, 0xFF, 0);
}

void QW_Page2E::Dump() const {
    _dumpHead("Page2E -- Unsolicited Event Log Control Page", "\tPageCode: ");
    // All three 0x2E fields, in list order.
    QW_ReportFields(*this, f2e::kFields);
    _dumpTail();
}
