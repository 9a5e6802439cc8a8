/*
 * Gives the table-driven page fields their behaviour. Read, Write and Text dispatch on the field's
 * kind and byte width to the page's bit and byte accessors, at the field's offset plus a
 * descriptor delta. Report and ReportIndexed print one labelled line per field, and
 * QW_ReportFields walks a table. QW_VendorModePage supplies the page length (8- or 16-bit by its
 * Length), the allocation length derived from it, and zeroing of the page body. QW_IndexInRange is
 * the check an indexed accessor makes before it computes a delta.
 */
#include "connect/qw_page_layout.h"

#include <bit>
#include <cstring>
#include <iostream>

#include "foundation/qw_trace.h"

uint32_t QW_PageField::Read(const QW_Page& page, uint32_t delta) const {
    uint32_t at = QW_OffsetAdd(offset, delta);
    // Flags return IsPageBitSet's result for the mask. Only 1-byte numbers use mask and shift, and
    // a width outside 1 to 4 reads as 0.
    if (kind == QW_FieldKind::kFlag)
        return static_cast<uint32_t>(page.IsPageBitSet(getter, at, mask));
    switch (width) {
        case 1:
            return page.BuildPage8Bit(getter, at, mask, shift);
        case 2:
            return page.BuildPage16Bit(getter, at);
        case 3:
            return page.BuildPage24Bit(getter, at);
        case 4:
            return page.BuildPage32Bit(getter, at);
        default:
            return 0;
    }
}

std::string QW_PageField::Text(const QW_Page& page, uint32_t delta) const {
    return page.BuildPageString(getter, QW_OffsetAdd(offset, delta), width);
}

void QW_PageField::Write(QW_Page& page, uint32_t value, uint32_t delta) const {
    // A field without a setter tags its write with the getter's name.
    const char* tag = setter != nullptr ? setter : getter;
    uint32_t at = QW_OffsetAdd(offset, delta);
    if (kind == QW_FieldKind::kFlag) {
        // The bit number is the mask's lowest set bit, so mask 0x02 writes bit 1. Any nonzero
        // value sets the bit.
        page.SetPageBit(tag, at, static_cast<uint8_t>(std::countr_zero(mask)), value != 0 ? 1 : 0);
        return;
    }
    switch (width) {
        case 1:
            page.SetPage8Bit(tag, at, value, mask, shift);
            break;
        case 2:
            page.SetPage16Bit(tag, at, value);
            break;
        case 3:
            page.SetPage24Bit(tag, at, value);
            break;
        case 4:
            page.SetPage32Bit(tag, at, value);
            break;
        default:
            break;
    }
}

namespace {

// The value as the reports write it: 4-byte numbers as signed 32-bit values.
int64_t ReportValue(const QW_PageField& field, const QW_Page& page, uint32_t delta) {
    uint32_t v = field.Read(page, delta);
    // Example: 0xFFFFFFFF in a 4-byte number prints as -1, while a 3-byte 0xFFFFFF prints as
    // 16777215.
    if (field.kind == QW_FieldKind::kNumber && field.width == 4) return static_cast<int32_t>(v);
    return v;
}

}  // namespace

void QW_PageField::Report(const QW_Page& page, uint32_t delta) const {
    if (kind == QW_FieldKind::kText) {
        std::cout << label << Text(page, delta) << std::endl;
        return;
    }
    QW_ReportLine(label, ReportValue(*this, page, delta));
}

void QW_PageField::ReportIndexed(const QW_Page& page, unsigned index, uint32_t delta) const {
    if (kind == QW_FieldKind::kText) {
        std::cout << label << std::dec << index << "): " << Text(page, delta) << std::endl;
        return;
    }
    QW_ReportIndexedLine(label, index, ReportValue(*this, page, delta));
}

void QW_ReportFields(const QW_Page& page, const QW_PageField* begin, const QW_PageField* end,
                     uint32_t delta) {
    for (const QW_PageField* f = begin; f != end; ++f)
        if (f->label != nullptr) f->Report(page, delta);
}

void QW_ReportLine(const char* label, int64_t value) {
    std::cout << label << std::dec << value << std::endl;
}

void QW_ReportIndexedLine(const char* label, unsigned index, int64_t value, const char* close) {
    std::cout << label << std::dec << index << close << value << std::endl;
}

// ---- QW_VendorModePage ----

QW_VendorModePage::QW_VendorModePage(uint32_t size, uint8_t code, const char* className,
                                     Length length)
    : QW_ModePage(size),
      code_(code),
      length_(length),
      className_(className),
      lengthTag_(std::string(className) + "::GetPageLength()") {}

int QW_VendorModePage::GetPageLength() const {
    if (length_ == Length::kLong) return BuildPage16Bit(lengthTag_.c_str(), kPageLengthOffset);
    return BuildPage8Bit(lengthTag_.c_str(), kPageLengthOffset, 0xFF, 0);
}

int QW_VendorModePage::GetAllocationLength() const {
    // Example: a long page with length 100 asks for 111 bytes, and a short page with length 100
    // asks for 110.
    return GetPageLength() + (length_ == Length::kLong ? 11 : 10);
}

void QW_VendorModePage::_zeroBody(bool keepSelector) {
    uint32_t a = static_cast<uint32_t>(GetAllocationLength()) & 0xFF;
    // When the buffer is missing or shorter than the length to clear, nothing is cleared; both
    // cases only trace.
    if (GetData() == nullptr) {
        QW_Trace("%s::ZeroPage() NULL Buffer", className_);
        return;
    }
    if (GetBufferLength() < a) {
        QW_Trace("%s::ZeroPage() length %d %d", className_, static_cast<int>(GetBufferLength()),
                 static_cast<int>(a));
        return;
    }
    uint8_t* data = GetData();
    // Only the byte at kBodyOffset and bytes 12 up to the length are cleared, so any bytes between
    // them keep their values.
    if (keepSelector) {
        // The selector's page clears its flags byte even when the page is
        // no longer than its head (the buffer always holds byte 10).
        if (GetBufferLength() > kBodyOffset) data[kBodyOffset] = 0;
        if (a > 12) std::memset(data + 12, 0, a - 12);
        return;
    }
    if (a > kBodyOffset) std::memset(data + kBodyOffset, 0, a - kBodyOffset);
}

bool QW_IndexInRange(const char* tag, unsigned i, unsigned count) {
    if (i < count) return true;
    // The tag and the rejected index are traced, and the caller gets false so it can skip the
    // access.
    QW_Trace("%s -- index var out of range  %d", tag, static_cast<int>(i));
    return false;
}
