// Writes wire bytes by hand for test vectors, independently of the encoder
// under test: every value is spelled out little-endian (or big-endian for a
// simulated big-endian peer) exactly as the format defines it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian = false) : big_(bigEndian) {}

    // The 9-byte stream header; byte 3 tells the byte order.
    ByteWriter& Header(int shortW = 2, int intW = 4, int longW = 4, int countW = 4);
    ByteWriter& U8(uint8_t v);
    ByteWriter& U16(uint16_t v) { return N(v, 2); }
    ByteWriter& U32(uint32_t v) { return N(v, 4); }
    ByteWriter& I32(int32_t v) { return N(static_cast<uint32_t>(v), 4); }
    // Any width, for peers that announce wider types.
    ByteWriter& N(uint64_t v, int width);
    // Length and count (count defaults to the length), then the characters.
    ByteWriter& Str(std::string_view s);
    ByteWriter& StrWithCount(std::string_view s, uint32_t count);
    ByteWriter& Raw(std::initializer_list<uint8_t> bytes);
    ByteWriter& Raw(const std::vector<uint8_t>& bytes);
    // Object records.
    ByteWriter& Begin(uint16_t classId);  // ':' id '{'
    ByteWriter& End();                    // '}'
    ByteWriter& Ref(int32_t index);       // '@' index
    ByteWriter& Nil() { return Ref(0); }
    // The QW_Object part with no expansion descriptors.
    ByteWriter& ObjectPart(uint32_t timeStamp) { return U32(timeStamp).U32(0); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    bool big_;
    std::vector<uint8_t> bytes_;
};

// Hex dump ("3a 48 00 7b ...") for readable assertion failures.
std::string Hex(const std::vector<uint8_t>& bytes);

}  // namespace testsupport
