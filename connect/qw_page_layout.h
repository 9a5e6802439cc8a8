// Layout tables for the vendor pages. A page states each of its fields once,
// as a QW_PageField: where it lies, how wide it is, how its bits are cut out,
// the names its getter and setter give in warnings, and the label of its
// report line. Getters, setters and Dump all read the same entry, so a field
// cannot be read at one offset and reported from another.
//
// QW_VendorModePage is the common base of the vendor mode pages with a fixed
// page code: it owns a zeroed buffer of the page's size and reads the page
// length from byte 9 (short pages) or bytes 9-10 (long pages).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "connect/qw_page.h"

enum class QW_FieldKind : uint8_t {
    kNumber,    // big-endian value of 1 to 4 bytes; reported unsigned, 4-byte values signed
    kUnsigned,  // as kNumber, reported unsigned whatever the width
    kFlag,      // one bit (the mask); read 0 or 1, written by the bit setter
    kText,      // width bytes as they are, NUL bytes included
};

struct QW_PageField {
    const char* getter;  // tag of the getter, used in warnings
    const char* setter;  // tag of the setter; nullptr for a read-only field
    uint32_t offset;     // from the start of the buffer, header included
    uint32_t width;      // bytes
    uint8_t mask;        // one-byte fields and flags
    uint8_t shift;       // one-byte fields
    QW_FieldKind kind;
    const char* label;  // report label, nullptr when the report leaves it out

    // The field delta bytes further on (indexed fields: delta = stride * index).
    uint32_t Read(const QW_Page& page, uint32_t delta = 0) const;
    std::string Text(const QW_Page& page, uint32_t delta = 0) const;
    void Write(QW_Page& page, uint32_t value, uint32_t delta = 0) const;

    // One report line on standard output: label, value, line end. Numbers are
    // written in decimal whatever base the stream was left in.
    void Report(const QW_Page& page, uint32_t delta = 0) const;
    // An indexed report line: label, index, "): ", value.
    void ReportIndexed(const QW_Page& page, unsigned index, uint32_t delta) const;
};

// Builders for the table entries.
constexpr QW_PageField QW_Number(const char* getter, const char* setter, uint32_t offset,
                                 uint32_t width, const char* label) {
    return {getter, setter, offset, width, 0xFF, 0, QW_FieldKind::kNumber, label};
}
constexpr QW_PageField QW_Unsigned(const char* getter, const char* setter, uint32_t offset,
                                   uint32_t width, const char* label) {
    return {getter, setter, offset, width, 0xFF, 0, QW_FieldKind::kUnsigned, label};
}
// A bit group of one byte: (byte AND mask) shifted right by shift.
constexpr QW_PageField QW_Bits(const char* getter, const char* setter, uint32_t offset,
                               uint8_t mask, uint8_t shift, const char* label) {
    return {getter, setter, offset, 1, mask, shift, QW_FieldKind::kNumber, label};
}
constexpr QW_PageField QW_Flag(const char* getter, const char* setter, uint32_t offset,
                               uint8_t mask, const char* label) {
    return {getter, setter, offset, 1, mask, 0, QW_FieldKind::kFlag, label};
}
constexpr QW_PageField QW_Text(const char* getter, uint32_t offset, uint32_t width,
                               const char* label) {
    return {getter, nullptr, offset, width, 0xFF, 0, QW_FieldKind::kText, label};
}

// The report lines of a run of table entries, in table order.
void QW_ReportFields(const QW_Page& page, const QW_PageField* begin, const QW_PageField* end,
                     uint32_t delta = 0);
template <size_t N>
void QW_ReportFields(const QW_Page& page, const QW_PageField (&fields)[N], uint32_t delta = 0) {
    QW_ReportFields(page, fields, fields + N, delta);
}

// Offsets of indexed fields are formed without wrapping: a sum beyond 32 bits
// becomes the largest offset, which every accessor refuses.
inline uint32_t QW_OffsetAdd(uint64_t a, uint64_t b) {
    uint64_t sum = a + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// One report line with a label and a number, the stream switched to decimal.
void QW_ReportLine(const char* label, int64_t value);
// label, index, "): ", value.
void QW_ReportIndexedLine(const char* label, unsigned index, int64_t value,
                          const char* close = "): ");

class QW_VendorModePage : public QW_ModePage {
  public:
    uint8_t GetPageCode() const override { return code_; }
    // Byte 9 (short pages) or the 16 bits at 9-10 (long pages).
    int GetPageLength() const override;
    // The page length plus the bytes in front of the page body: 10 for short
    // pages, 11 for long ones.
    int GetAllocationLength() const override;

  protected:
    enum class Length : uint8_t { kShort, kLong };
    // An owned, zeroed buffer of size bytes. className names the page in the
    // warnings of the length getter and of the body clearing.
    QW_VendorModePage(uint32_t size, uint8_t code, const char* className,
                      Length length = Length::kShort);
    QW_VendorModePage(const QW_VendorModePage&) = default;

    // Clears the page body before a builder writes it: bytes 10 up to the
    // allocation length (taken as an 8-bit number) less one; keepSelector
    // leaves byte 11 alone (the page selects the object it reports on there).
    // A buffer shorter than that length is left untouched with a warning.
    void _zeroBody(bool keepSelector);

    const char* _className() const { return className_; }

  private:
    uint8_t code_;
    Length length_;
    const char* className_;
    std::string lengthTag_;  // "<class>::GetPageLength()"
};

// Field lists. A page states its plain fields once, as lines
// X(kind, getter, setter, offset, ...) of one macro, and expands the list
// three times: QW_FIELD_INDEX gives an enum of indexes (k<getter>),
// QW_FIELD_ENTRY the table, QW_FIELD_DEFINE the getter (and setter)
// definitions. Before expanding, the page defines QW_CLASS (its class) and
// QW_FIELDS (the namespace that holds the enum and the table kFields).
// Kinds and the arguments after the offset:
//   NUM, NUMW   width, label          number of 1-4 bytes (W: with setter)
//   BITS, BITSW mask, shift, label   bit group of one byte
//   FLAG, FLAGW mask, label          one bit, 0 or 1
//   TEXT        width, label         width bytes as they are
//   UNS         width, label         as NUM, reported unsigned at any width
//   NUMI, NUMWI, UNSI, FLAGI, TEXTI  indexed fields: the table entry of the
//                                    first element; the page defines the
//                                    getters, which check the index
// Setters of numbers take the new value (the field keeps its low bits),
// flag setters a flag (non-zero sets). The setter position of a read-only
// kind is ignored; write "-".
template <uint32_t W>
using QW_FieldValue =
    std::conditional_t<W == 1, uint8_t, std::conditional_t<W == 2, uint16_t, uint32_t>>;

#define QW_STR_(x) #x
#define QW_STR(x) QW_STR_(x)
#define QW_TAG(fn) QW_STR(QW_CLASS) "::" #fn "()"

// The enum of a field list and its table, as ns::k<getter> and ns::kFields.
#define QW_FIELD_TABLE(ns, LIST)                               \
    namespace ns {                                             \
    enum { LIST(QW_FIELD_INDEX) };                             \
    constexpr QW_PageField kFields[] = {LIST(QW_FIELD_ENTRY)}; \
    }

#define QW_FIELD_INDEX(kind, get, set, ...) k##get,
#define QW_FIELD_ENTRY(kind, get, set, ...) QW_ENTRY_##kind(get, set, __VA_ARGS__),
#define QW_FIELD_DEFINE(kind, get, set, ...) QW_DEFINE_##kind(get, set, __VA_ARGS__)

#define QW_ENTRY_NUM(get, set, off, w, label) QW_Number(QW_TAG(get), nullptr, off, w, label)
#define QW_ENTRY_NUMW(get, set, off, w, label) QW_Number(QW_TAG(get), QW_TAG(set), off, w, label)
#define QW_ENTRY_BITS(get, set, off, mask, shift, label) \
    QW_Bits(QW_TAG(get), nullptr, off, mask, shift, label)
#define QW_ENTRY_BITSW(get, set, off, mask, shift, label) \
    QW_Bits(QW_TAG(get), QW_TAG(set), off, mask, shift, label)
#define QW_ENTRY_FLAG(get, set, off, mask, label) QW_Flag(QW_TAG(get), nullptr, off, mask, label)
#define QW_ENTRY_FLAGW(get, set, off, mask, label) \
    QW_Flag(QW_TAG(get), QW_TAG(set), off, mask, label)
#define QW_ENTRY_TEXT(get, set, off, w, label) QW_Text(QW_TAG(get), off, w, label)
#define QW_ENTRY_UNS(get, set, off, w, label) QW_Unsigned(QW_TAG(get), nullptr, off, w, label)
#define QW_ENTRY_NUMI QW_ENTRY_NUM
#define QW_ENTRY_UNSI QW_ENTRY_UNS
#define QW_ENTRY_FLAGI QW_ENTRY_FLAG
#define QW_ENTRY_NUMWI QW_ENTRY_NUMW
#define QW_ENTRY_TEXTI QW_ENTRY_TEXT

#define QW_DEFINE_NUM(get, set, off, w, label)                                                   \
    QW_FieldValue<w> QW_CLASS::get() const {                                                     \
        return static_cast<QW_FieldValue<w>>(QW_FIELDS::kFields[QW_FIELDS::k##get].Read(*this)); \
    }
#define QW_DEFINE_NUMW(get, set, off, w, label)                    \
    QW_DEFINE_NUM(get, set, off, w, label)                         \
    void QW_CLASS::set(uint32_t value) {                           \
        QW_FIELDS::kFields[QW_FIELDS::k##get].Write(*this, value); \
    }
#define QW_DEFINE_BITS(get, set, off, mask, shift, label)                               \
    uint8_t QW_CLASS::get() const {                                                     \
        return static_cast<uint8_t>(QW_FIELDS::kFields[QW_FIELDS::k##get].Read(*this)); \
    }
#define QW_DEFINE_BITSW(get, set, off, mask, shift, label)         \
    QW_DEFINE_BITS(get, set, off, mask, shift, label)              \
    void QW_CLASS::set(uint32_t value) {                           \
        QW_FIELDS::kFields[QW_FIELDS::k##get].Write(*this, value); \
    }
#define QW_DEFINE_FLAG(get, set, off, mask, label)                                  \
    int QW_CLASS::get() const {                                                     \
        return static_cast<int>(QW_FIELDS::kFields[QW_FIELDS::k##get].Read(*this)); \
    }
#define QW_DEFINE_FLAGW(get, set, off, mask, label)                              \
    QW_DEFINE_FLAG(get, set, off, mask, label)                                   \
    void QW_CLASS::set(int flag) {                                               \
        QW_FIELDS::kFields[QW_FIELDS::k##get].Write(*this, flag != 0 ? 1u : 0u); \
    }
#define QW_DEFINE_TEXT(get, set, off, w, label) \
    std::string QW_CLASS::get() const { return QW_FIELDS::kFields[QW_FIELDS::k##get].Text(*this); }
#define QW_DEFINE_UNS QW_DEFINE_NUM
#define QW_DEFINE_NUMI(...)
#define QW_DEFINE_UNSI(...)
#define QW_DEFINE_FLAGI(...)
#define QW_DEFINE_NUMWI(...)
#define QW_DEFINE_TEXTI(...)

// Indexed fields: QW_FIELD_DEFINE_INDEXED defines getters get(i) and setters
// set(value, i) of the I kinds. Before expanding, the page also defines
// QW_ELEMENT(tag, i, delta): true with delta set to the distance of element
// i from element 0, or false after tracing tag and i when i is out of range.
// Indexes are QW_INDEX values (8 bits unless the page says otherwise).
#define QW_INDEX uint8_t
#define QW_FIELD_DEFINE_INDEXED(kind, get, set, ...) QW_INDEXED_##kind(get, set, __VA_ARGS__)
#define QW_INDEXED_NUMI(get, set, off, w, label)                       \
    QW_FieldValue<w> QW_CLASS::get(QW_INDEX i) const {                 \
        const QW_PageField& f = QW_FIELDS::kFields[QW_FIELDS::k##get]; \
        uint32_t delta = 0;                                            \
        if (!QW_ELEMENT(f.getter, i, delta)) return 0;                 \
        return static_cast<QW_FieldValue<w>>(f.Read(*this, delta));    \
    }
#define QW_INDEXED_UNSI QW_INDEXED_NUMI
#define QW_INDEXED_NUMWI(get, set, off, w, label)                         \
    QW_INDEXED_NUMI(get, set, off, w, label)                              \
    void QW_CLASS::set(uint32_t value, QW_INDEX i) {                      \
        const QW_PageField& f = QW_FIELDS::kFields[QW_FIELDS::k##get];    \
        uint32_t delta = 0;                                               \
        if (QW_ELEMENT(f.setter, i, delta)) f.Write(*this, value, delta); \
    }
#define QW_INDEXED_FLAGI(get, set, off, mask, label)                   \
    int QW_CLASS::get(QW_INDEX i) const {                              \
        const QW_PageField& f = QW_FIELDS::kFields[QW_FIELDS::k##get]; \
        uint32_t delta = 0;                                            \
        if (!QW_ELEMENT(f.getter, i, delta)) return 0;                 \
        return static_cast<int>(f.Read(*this, delta));                 \
    }
#define QW_INDEXED_TEXTI(get, set, off, w, label)                      \
    std::string QW_CLASS::get(QW_INDEX i) const {                      \
        const QW_PageField& f = QW_FIELDS::kFields[QW_FIELDS::k##get]; \
        uint32_t delta = 0;                                            \
        if (!QW_ELEMENT(f.getter, i, delta)) return std::string();     \
        return f.Text(*this, delta);                                   \
    }
// Plain kinds have no indexed form.
#define QW_INDEXED_NUM(...)
#define QW_INDEXED_NUMW(...)
#define QW_INDEXED_UNS(...)
#define QW_INDEXED_BITS(...)
#define QW_INDEXED_BITSW(...)
#define QW_INDEXED_FLAG(...)
#define QW_INDEXED_FLAGW(...)
#define QW_INDEXED_TEXT(...)

// The trace of an index out of range: "<tag> -- index var out of range  <i>".
bool QW_IndexInRange(const char* tag, unsigned i, unsigned count);
