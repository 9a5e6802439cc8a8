/*
 * Builds a byte vector by appending each value in the byte order chosen at construction. Every
 * appender returns the writer so that calls chain, and the record helpers (Begin, End, Ref) are
 * built from U8, U16 and I32, so they follow the same byte order. Hex renders any result for
 * assertion messages.
 */
#include "support/byte_writer.h"

#include <cstdio>

namespace testsupport {

ByteWriter& ByteWriter::Header(int shortW, int intW, int longW, int countW) {
    // Byte 3 is 1 for big-endian and 0 otherwise. The width arguments go in as single bytes, so a
    // value above 255 keeps only its low byte.
    bytes_.insert(bytes_.end(), {0x65, 0x73, 0x01, static_cast<uint8_t>(big_ ? 1 : 0),
                                 static_cast<uint8_t>(shortW), static_cast<uint8_t>(intW),
                                 static_cast<uint8_t>(longW), 0x02, static_cast<uint8_t>(countW)});
    return *this;
}

ByteWriter& ByteWriter::U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

ByteWriter& ByteWriter::N(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
        // Big-endian emits the most significant of the width bytes first: N(0x1234, 2) gives 12
        // 34, while little-endian gives 34 12.
        int shift = big_ ? 8 * (width - 1 - i) : 8 * i;
        // A width above 8 fills the extra high-order bytes with 0, because shifting a 64-bit value
        // by 64 or more is undefined.
        bytes_.push_back(shift < 64 ? static_cast<uint8_t>(v >> shift) : 0);
    }
    return *this;
}

ByteWriter& ByteWriter::Str(std::string_view s) {
    return StrWithCount(s, static_cast<uint32_t>(s.size()));
}

ByteWriter& ByteWriter::StrWithCount(std::string_view s, uint32_t count) {
    // The length is always the real size of s; only the count may differ from it.
    U32(static_cast<uint32_t>(s.size()));
    U32(count);
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

ByteWriter& ByteWriter::Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

ByteWriter& ByteWriter::Raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::Begin(uint16_t classId) { return U8(':').U16(classId).U8('{'); }
ByteWriter& ByteWriter::End() { return U8('}'); }
ByteWriter& ByteWriter::Ref(int32_t index) { return U8('@').I32(index); }

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // buf holds the two hex digits and the terminator.
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

}  // namespace testsupport
