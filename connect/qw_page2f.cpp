/*
 * Defines the disk CRU information page and the CRU configuration page from field tables. Plain
 * rows become getters and setters. Page 2F's serial number and inquiry texts have hand-written
 * getters that first check byte 15's length or the inquiry-valid byte, and Dump prints those three
 * through the getters instead of the raw rows. Page 29 has one head row plus a descriptor table
 * laid out for descriptor 0; its indexed getters and Dump shift every descriptor row by 30 bytes
 * per index.
 */
#include "connect/qw_page2f.h"

#include <iostream>

#include "foundation/qw_trace.h"

namespace {

// VendorID, Product and ProductRevision occupy bytes 56 to 83. Their getters read them only while
// byte 55 passes its 0xFF mask.
#define QW_PAGE2F_FIELDS(X)                                                   \
    X(FLAGW, DoesDiskNeedFormat, SetFormatBit, 10, 0x01, nullptr)             \
    X(NUMW, GetDiskCRUNumber, SetDiskCRUNumber, 11, 1, "\tDiskCRUNumber: ")   \
    X(NUM, GetLogicalUnitNumber, -, 12, 1, "\tLogicalUnitNumber: ")           \
    X(NUM, GetCRULUNType, -, 13, 1, "\tCRULUNType: ")                         \
    X(NUM, GetCRUState, -, 14, 1, "\tCRUState: ")                             \
    X(NUM, GetSerialNumberLength, -, 15, 1, "\tSerialNumberLength: ")         \
    X(TEXTI, GetSerialNumber, -, 16, 24, "\tSerialNumber: ")                  \
    X(NUM, GetCRUCapacity, -, 40, 4, "\tCRUCapacity: ")                       \
    X(NUM, GetControllerPrivateSpace, -, 44, 4, "\tControllerPrivateSpace: ") \
    X(NUM, GetBindSignature, -, 48, 4, "\tBindSignature: ")                   \
    X(NUM, GetBindTimeSCSIBus, -, 52, 1, "\tEnclosure#: ")                    \
    X(NUM, GetBindTimeSCSIId, -, 53, 1, "\tSlot#: ")                          \
    X(FLAG, IsInquiryValid, -, 55, 0xFF, "\tInquiryBlockValid: ")             \
    X(TEXTI, GetVendorID, -, 56, 8, "\tVendorID: ")                           \
    X(TEXTI, GetProduct, -, 64, 16, "\tProduct: ")                            \
    X(TEXTI, GetProductRevision, -, 80, 4, "\tProductRevision: ")

#define QW_PAGE29_HEAD(X) X(NUM, GetMaximumCRUNumber, -, 11, 1, "\tMaximumCRUNumber: ")

// CRU descriptor 0; descriptor i lies 30 * i further on.
#define QW_PAGE29_DESCRIPTOR(X)                                        \
    X(NUMI, GetCRUNumber, -, 12, 1, "\t\tCRUNumber: ")                 \
    X(NUMI, GetCRUType, -, 13, 1, "\t\tCRUType: ")                     \
    X(NUMI, GetCRUState, -, 14, 1, "\t\tCRUState: ")                   \
    X(NUMI, GetPosition0, -, 15, 1, "\t\tPosition0: ")                 \
    X(NUMI, GetPosition1, -, 16, 1, "\t\tPosition1: ")                 \
    X(NUMI, GetHotSpareCRUNumber, -, 17, 1, "\t\tHotSpareCRUNumber: ") \
    X(TEXTI, GetVendorID, -, 18, 8, "\t\tVendorID: ")                  \
    X(TEXTI, GetProductID, -, 26, 16, "\t\tProductID: ")

#define QW_CLASS QW_Page2F
QW_FIELD_TABLE(f2f, QW_PAGE2F_FIELDS)
#undef QW_CLASS

#define QW_CLASS QW_Page29
QW_FIELD_TABLE(f29, QW_PAGE29_HEAD)
QW_FIELD_TABLE(f29d, QW_PAGE29_DESCRIPTOR)
namespace f29d {
// Descriptor i's rows sit 30 * i past the offsets listed. For example, CRUType of descriptor 2 is
// at 13 + 60 = 73, and descriptor 51 ends at byte 1571, the page's last.
constexpr uint32_t kStride = 30;
}  // namespace f29d
#undef QW_CLASS

}  // namespace

// ---- QW_Page2F ----

#define QW_CLASS QW_Page2F
#define QW_FIELDS f2f
QW_PAGE2F_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page2F::QW_Page2F() : QW_VendorModePage(kSize, 0x2F, "QW_Page2F") {}

void QW_Page2F::ZeroPage() { _zeroBody(true); }

std::string QW_Page2F::GetSerialNumber() const {
    const QW_PageField& field = f2f::kFields[f2f::kGetSerialNumber];
    uint32_t n = GetSerialNumberLength();
    // A length equal to the 24-byte width is still read whole, covering bytes 16 to 39.
    if (n > field.width) {
        // The length would take in the capacity and the fields after it.
        QW_Trace("%s -- serial number length out of range %d", field.getter, static_cast<int>(n));
        return std::string();
    }
    return BuildPageString(field.getter, field.offset, n);
}

namespace {

std::string InquiryText(const QW_Page2F& page, int field) {
    // The check runs before the text is read, so a disk without valid inquiry data shows empty
    // texts rather than whatever bytes 56 to 83 hold.
    if (!page.IsInquiryValid()) return std::string();
    return f2f::kFields[field].Text(page);
}

}  // namespace

std::string QW_Page2F::GetVendorID() const { return InquiryText(*this, f2f::kGetVendorID); }
std::string QW_Page2F::GetProduct() const { return InquiryText(*this, f2f::kGetProduct); }
std::string QW_Page2F::GetProductRevision() const {
    return InquiryText(*this, f2f::kGetProductRevision);
}

void QW_Page2F::Dump() const {
    using namespace f2f;
    _dumpHead("Page2F -- Disk CRU Information Page");
    // The report is split at the serial number and the inquiry texts so those go through their
    // getters' checks. The rows in between, CRUCapacity through IsInquiryValid, take the generic
    // report.
    QW_ReportFields(*this, kFields, kFields + kGetSerialNumber);
    std::cout << kFields[kGetSerialNumber].label << GetSerialNumber() << std::endl;
    QW_ReportFields(*this, kFields + kGetCRUCapacity, kFields + kGetVendorID);
    std::cout << kFields[kGetVendorID].label << GetVendorID() << std::endl;
    std::cout << kFields[kGetProduct].label << GetProduct() << std::endl;
    std::cout << kFields[kGetProductRevision].label << GetProductRevision() << std::endl;
    _dumpTail();
}

// ---- QW_Page29 ----

#define QW_CLASS QW_Page29
#define QW_FIELDS f29
QW_PAGE29_HEAD(QW_FIELD_DEFINE)
#undef QW_FIELDS
#define QW_FIELDS f29d
#define QW_ELEMENT(tag, i, delta) \
    ((delta) = f29d::kStride * (i), QW_IndexInRange(tag, i, kDescriptors))
QW_PAGE29_DESCRIPTOR(QW_FIELD_DEFINE_INDEXED)
#undef QW_ELEMENT
#undef QW_FIELDS
#undef QW_CLASS

QW_Page29::QW_Page29() : QW_VendorModePage(kSize, 0x29, "QW_Page29", Length::kLong) {}

void QW_Page29::Dump() const {
    _dumpHead("Page29 -- CRU Configuration Page");
    QW_ReportFields(*this, f29::kFields);
    for (unsigned i = 0; i < kDescriptors; ++i) {
        std::cout << "\tCRU descriptor #" << i << ": " << std::endl;
        // All 52 descriptors are printed whatever GetMaximumCRUNumber holds; the third argument
        // shifts every row by 30 * i.
        QW_ReportFields(*this, f29d::kFields, f29d::kStride * i);
    }
    _dumpTail();
}
