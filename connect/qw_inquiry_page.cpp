/*
 * Decodes the standard INQUIRY data of a SCSI device and prints it. One list names every field
 * once, with its kind, byte offset and mask, shift or width. That list is expanded with
 * QW_FIELD_INDEX, with QW_INQUIRY_ENTRY into the kFields table that Dump reports from, and with
 * QW_FIELD_DEFINE into the getters. SupportsESI combines the device type with a capability bit.
 */
#include "connect/qw_inquiry_page.h"

#include <iostream>

namespace {

// X(kind, getter, tag suffix, offset, ...): the field getters name
// themselves in warnings with a suffix, the texts without one.
#define QW_INQUIRY_FIELDS(X)                                                        \
    X(BITS, GetQualifer, " -- Null buffer", 0, 0xE0, 5, "\tQualifier: ")            \
    X(BITS, GetDeviceType, " -- Null buffer", 0, 0x1F, 0, "\tDeviceType: ")         \
    X(FLAG, GetRMB, " -- Null buffer", 1, 0x80, "\tRMB: ")                          \
    X(BITS, GetDeviceModifier, " -- Null buffer", 1, 0x7F, 0, "\tDevive Modifer: ") \
    X(BITS, GetIso, " -- Null buffer", 2, 0xC0, 6, "\tISO: ")                       \
    X(BITS, GetECMA, " -- Null buffer", 2, 0x38, 3, "\tECMA: ")                     \
    X(BITS, GetAnsiVersion, " -- Null buffer", 2, 0x07, 0, "\tAnsiVersion: ")       \
    X(FLAG, GetAENC, " -- Null buffer", 3, 0x80, "\tAENC: ")                        \
    X(FLAG, GetTmIo, " -- Null buffer", 3, 0x40, "\tTmIo: ")                        \
    X(BITS, GetResponseFormat, " -- Null format", 3, 0x0F, 0, "\tResponseFormat: ") \
    X(FLAG, GetRelAd, " -- Null buffer", 7, 0x80, "\tRelAd: ")                      \
    X(FLAG, GetWB32, " -- Null buffer", 7, 0x40, "\tWB32: ")                        \
    X(FLAG, GetWB16, " -- Null message", 7, 0x20, "\tWB16: ")                       \
    X(FLAG, GetSync, " -- Null buffer", 7, 0x10, "\tSync: ")                        \
    X(FLAG, GetLnkDev, " -- Null buffer", 7, 0x08, "\tLnkDev: ")                    \
    X(FLAG, GetCmdQ, " -- Null buffer", 7, 0x02, "\tCmdQ: ")                        \
    X(FLAG, GetSftRe, " -- Null buffer", 7, 0x01, "\tSftRev: ")                     \
    X(TEXT, GetVendorId, "", 8, 8, "\tVendorId: ")                                  \
    X(TEXT, GetProductId, "", 16, 16, "\tProductId: ")                              \
    X(TEXT, GetProductRevLevel, "", 32, 4, "\tProductRevLevel: ")                   \
    X(TEXT, GetVendorSpecific, "", 36, 20, "\tVendorSpecific: ")

// Each entry's tag is the class and getter name plus the suffix, for example
// "QW_InquiryPage::GetQualifer() -- Null buffer". The remaining arguments go to the maker for that
// kind.
#define QW_INQUIRY_ENTRY(kind, get, suffix, ...) \
    QW_INQUIRY_##kind("QW_InquiryPage::" #get "()" suffix, __VA_ARGS__),
// BITS entries read (byte & mask) >> shift. For example, a byte 0 of 0x7F gives a qualifier of
// (0x7F & 0xE0) >> 5 = 3 and a device type of 0x1F.
#define QW_INQUIRY_BITS(tag, off, mask, shift, label) QW_Bits(tag, nullptr, off, mask, shift, label)
#define QW_INQUIRY_FLAG(tag, off, mask, label) QW_Flag(tag, nullptr, off, mask, label)
// TEXT entries take an offset and a width, so the vendor id is bytes 8 to 15.
#define QW_INQUIRY_TEXT(tag, off, w, label) QW_Text(tag, off, w, label)

namespace finq {
enum { QW_INQUIRY_FIELDS(QW_FIELD_INDEX) };
constexpr QW_PageField kFields[] = {QW_INQUIRY_FIELDS(QW_INQUIRY_ENTRY)};
}  // namespace finq

// The device type code of an enclosure services device.
constexpr uint8_t kEnclosureServicesDevice = 0x0D;

}  // namespace

// The read-only kinds ignore the setter position, which here holds the suffix.
#define QW_CLASS QW_InquiryPage
#define QW_FIELDS finq
QW_INQUIRY_FIELDS(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_InquiryPage::QW_InquiryPage() : QW_Page(kSize) {}

int QW_InquiryPage::SupportsESI() const {
    static const char kTag[] = "QW_InquiryPage::SupportsESI()";
    // A device of type 0x0D reports 1 whatever byte 6 holds; any other device reports bit 0x40 of
    // byte 6.
    if (BuildPage8Bit(kTag, 0, 0x1F, 0) == kEnclosureServicesDevice) return 1;
    return IsPageBitSet(kTag, 6, 0x40);
}

void QW_InquiryPage::Dump() const {
    std::cout << std::endl << "Inquiry page" << std::endl;
    QW_ReportFields(*this, finq::kFields);
    // The ESI line comes after the table, because it combines two fields instead of reading one.
    QW_ReportLine("\tSupports ESI: ", SupportsESI());
}
