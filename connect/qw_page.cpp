/*
 * Implements the bounds-checked byte access that every page shares, and the mode-page helpers
 * built on it. Each getter and setter first asks _field (or _bitField for single-byte bit access)
 * for a pointer into the buffer. That check is the one place where a null buffer or an
 * out-of-range field is caught, traced under the caller's tag and turned into nullptr. After that,
 * getters return 0 and setters return without writing. QW_ModePage adds the bounded transfer
 * length, the page code byte, header zeroing and the report pieces that the pages' Dump methods
 * share.
 */
#include "connect/qw_page.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>

#include "foundation/qw_globals.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_trace.h"

namespace {

// Trace texts shared by the accessors; each is printed after the caller's tag.
const char kNullBuffer[] = "Null buffer";
const char kExceeded[] = "Exceeded length of page";
const char kBadSize[] = "Bad bytes size conversion";

// value shifted left within one byte; shifts of 8 and more leave nothing.
uint8_t ShiftIntoByte(uint32_t value, uint8_t shift) {
    // The guard keeps a shift of 32 or more, which is undefined for a 32-bit value, from running.
    // Example: value 0x1FF with shift 1 gives 0x3FE, which is cut to 0xFE.
    return shift < 8 ? static_cast<uint8_t>(value << shift) : 0;
}

}  // namespace

QW_Page::QW_Page(uint32_t size) : length_(size), owns_(1) {
    // The () value-initializes every byte to zero. With nothrow, a failed allocation leaves data_
    // null while length_ keeps size, so accessors trace Null buffer instead of touching memory.
    data_ = new (std::nothrow) uint8_t[size]();
}

QW_Page::QW_Page(uint8_t* buffer, uint32_t size, int zeroFlag)
    : data_(buffer), length_(size), owns_(0) {
    // Zeroing happens only for a flag of exactly 1. Because owns_ is 0, the destructor leaves the
    // buffer to its caller.
    if (zeroFlag == 1 && buffer != nullptr && size != 0) std::memset(buffer, 0, size);
}

// The copy owns its bytes even when the source wraps a caller's buffer. For a zero length or a
// source without a buffer, data_ stays null from its initializer while length_ still takes the
// source's length.
QW_Page::QW_Page(const QW_Page& other) : length_(other.length_), owns_(1) {
    if (length_ == 0) return;
    if (other.data_ == nullptr) {
        QW_Trace("QW_Page::QW_Page Copy NULL Buffer");
        return;
    }
    data_ = new (std::nothrow) uint8_t[length_];
    if (data_ == nullptr) HandleOutOfMemory();
    std::memcpy(data_, other.data_, length_);
}

QW_Page::~QW_Page() {
    if (owns_ == 1) delete[] data_;
}

uint8_t* QW_Page::_field(const char* tag, uint32_t offset, uint32_t width) const {
    if (data_ == nullptr) {
        QW_Trace("%s %s", tag, kNullBuffer);
        return nullptr;
    }
    // Widened so that a huge offset never wraps around into the buffer.
    uint64_t end = static_cast<uint64_t>(offset) + width;
    // Example on a 48-byte page: offset 46 with width 4 gives end 50 > 48 and is refused. Offset
    // 0xFFFFFFFF with width 2 gives end 0x100000001 instead of wrapping to 1.
    if (end > length_) {
        QW_Trace("%s %s %d %d", tag, kExceeded, static_cast<int>(offset),
                 static_cast<int>(static_cast<uint32_t>(end)));
        return nullptr;
    }
    return data_ + offset;
}

uint8_t* QW_Page::_bitField(const char* tag, uint32_t offset) const {
    if (data_ == nullptr) {
        QW_Trace("%s %s", tag, kNullBuffer);
        return nullptr;
    }
    if (offset >= length_) {
        QW_Trace("%s %s %d %d", tag, kExceeded, static_cast<int>(offset), static_cast<int>(offset));
        return nullptr;
    }
    return data_ + offset;
}

uint8_t QW_Page::BuildPage8Bit(const char* tag, uint32_t offset, uint8_t mask, uint8_t shift) const {
    const uint8_t* p = _field(tag, offset, 1);
    if (p == nullptr) return 0;
    uint8_t v = *p & mask;
    // The mask is applied first, then the shift: byte 0xB7 with mask 0x30 and shift 4 gives 0x30
    // >> 4 = 3.
    return shift < 8 ? static_cast<uint8_t>(v >> shift) : 0;
}

uint16_t QW_Page::BuildPage16Bit(const char* tag, uint32_t offset) const {
    const uint8_t* p = _field(tag, offset, 2);
    return p ? QW_GetBigEndian16(tag, p) : 0;
}

uint32_t QW_Page::BuildPage24Bit(const char* tag, uint32_t offset) const {
    const uint8_t* p = _field(tag, offset, 3);
    return p ? QW_GetBigEndian24(tag, p) : 0;
}

uint32_t QW_Page::BuildPage32Bit(const char* tag, uint32_t offset) const {
    const uint8_t* p = _field(tag, offset, 4);
    return p ? QW_GetBigEndian32(tag, p) : 0;
}

std::string QW_Page::BuildPageString(const char* tag, uint32_t offset, uint32_t n) const {
    const uint8_t* p = _field(tag, offset, n);
    // A width of 0 passes the check for any offset up to the length and yields an empty string.
    if (p == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(p), n);
}

int QW_Page::IsPageBitSet(const char* tag, uint32_t offset, uint8_t mask) const {
    const uint8_t* p = _bitField(tag, offset);
    return (p != nullptr && (*p & mask) != 0) ? 1 : 0;
}

uint32_t QW_Page::BuildPageAnyBit(const char*, uint32_t size, uint32_t offset, uint8_t mask,
                                  uint8_t shift) const {
    static const char kTag[] = "QW_Page::BuildPageAnyBit";
    // The caller's tag is ignored and this function's own name is traced instead. Only the low
    // byte selects the width, so size 0x102 reads 16 bits. Mask and shift matter only for width 1.
    switch (size & 0xFF) {
        case 1: return BuildPage8Bit(kTag, offset, mask, shift);
        case 2: return BuildPage16Bit(kTag, offset);
        case 3: return BuildPage24Bit(kTag, offset);
        case 4: return BuildPage32Bit(kTag, offset);
        default:
            QW_Trace("%s %s %d", kTag, kBadSize, static_cast<int>(offset));
            return 0;
    }
}

// Example: byte 0xFF, mask 0x30, value 2, shift 4. The value becomes 0x20, the byte keeps 0xCF
// outside the mask, and the result is 0xEF.
void QW_Page::SetPage8Bit(const char* tag, uint32_t offset, uint32_t value, uint8_t mask,
                          uint8_t shift) {
    uint8_t* p = _field(tag, offset, 1);
    if (p == nullptr) return;
    // The value is cut to the field's mask so that it never reaches the bits
    // of a neighbouring field in the same byte.
    *p = static_cast<uint8_t>((*p & ~mask) | (ShiftIntoByte(value, shift) & mask));
}

void QW_Page::SetPage16Bit(const char* tag, uint32_t offset, uint32_t value) {
    if (uint8_t* p = _field(tag, offset, 2)) QW_PutBigEndian16(tag, p, value);
}

void QW_Page::SetPage24Bit(const char* tag, uint32_t offset, uint32_t value) {
    if (uint8_t* p = _field(tag, offset, 3)) QW_PutBigEndian24(tag, p, value);
}

void QW_Page::SetPage32Bit(const char* tag, uint32_t offset, uint32_t value) {
    if (uint8_t* p = _field(tag, offset, 4)) QW_PutBigEndian32(tag, p, value);
}

void QW_Page::SetPageBit(const char* tag, uint32_t offset, uint8_t bit, int flag) {
    uint8_t* p = _bitField(tag, offset);
    if (p == nullptr) return;
    // Bit 3 gives mask 0x08. A bit number of 8 or more gives mask 0, which leaves the byte
    // unchanged whether setting or clearing.
    uint8_t m = ShiftIntoByte(1, bit);
    if (flag != 0)
        *p = static_cast<uint8_t>(*p | m);
    else
        *p = static_cast<uint8_t>(*p & ~m);
}

void QW_Page::SetPageAnyBit(const char*, uint32_t size, uint32_t offset, uint32_t value,
                            uint8_t mask, uint8_t shift) {
    static const char kTag[] = "QW_Page::SetPageAnyBit";
    switch (size & 0xFF) {
        case 1: SetPage8Bit(kTag, offset, value, mask, shift); break;
        case 2: SetPage16Bit(kTag, offset, value); break;
        case 3: SetPage24Bit(kTag, offset, value); break;
        case 4: SetPage32Bit(kTag, offset, value); break;
        default: QW_Trace("%s %s %d", kTag, kBadSize, static_cast<int>(offset)); break;
    }
}

uint32_t QW_ModePage::GetTransferLength() const {
    // Example: allocation length 0x40 on a 48-byte buffer gives 48. Zero or a negative length
    // returns 0 before the cast could make it a huge unsigned value.
    int allocation = GetAllocationLength();
    if (allocation <= 0) return 0;
    return std::min(static_cast<uint32_t>(allocation), GetBufferLength());
}

uint8_t QW_ModePage::GetPageCodeFromBuffer() const {
    // Bits 6 and 7 of byte 8 are masked off, so 0xA6 reads as 0x26.
    return BuildPage8Bit("QW_ModePage::GetPageCodeFromBuffer()", kPageCodeOffset, 0x3F, 0);
}

void QW_ModePage::ZeroPageHeader() {
    if (GetData() == nullptr) {
        QW_Trace("QW_ModePage::ZeroPageHeader NULL buffer");
        return;
    }
    if (GetBufferLength() < kHeaderLength) {
        QW_Trace("QW_ModePage::ZeroPageHeader length: %d", static_cast<int>(GetBufferLength()));
        return;
    }
    std::memset(GetData(), 0, kHeaderLength);
}

void QW_ModePage::_dumpHead(const char* title, const char* codeLabel) const {
    std::cout << std::endl << title << std::endl;
    // std::hex stays set after this line, so the allocation length also prints in hexadecimal.
    // Later output stays hexadecimal until _dumpField or _dumpTail switches it back.
    std::cout << codeLabel << std::hex << "0x" << static_cast<unsigned>(GetPageCode()) << std::endl;
    std::cout << "\tLength: " << "0x" << GetAllocationLength() << std::endl;
}

void QW_ModePage::_dumpField(const char* label, int64_t value) const {
    std::cout << '\t' << label << ": " << std::dec << value << std::endl;
}

void QW_ModePage::_dumpTail() const { std::cout << std::dec << std::endl; }

void QW_GenericModePage::Dump() const {
    std::cout << std::endl << "Generic Mode Page" << std::endl;
    std::cout << "\tPagecode: " << std::hex << "0x" << static_cast<unsigned>(GetPageCode())
              << std::endl;
    std::cout << "\tAllocation Length: " << "0x" << GetAllocationLength() << std::endl;
    std::cout << "\tPage Length" << std::dec << GetPageLength() << std::endl;
    std::cout << std::endl;
}
