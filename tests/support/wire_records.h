// Hand-written records of the foundation classes that every reply of an
// agent carries, for tests that build agent streams with ByteWriter: the
// closing QW_ERROR and the revision record. Spelled out field by field from
// the layouts, independently of the classes' own saveGuts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/byte_writer.h"

namespace testsupport {

// ':' 0a 00 '{', the QW_Object part (time stamp, no descriptors), the
// application-and-revision text, description, origination, four unsigned
// debug values and the OK flag as an int, '}'.
ByteWriter& ErrorRecord(ByteWriter& w, uint32_t timeStamp, std::string_view applicationAndRevision,
                        std::string_view description, std::string_view origination,
                        const std::array<uint32_t, 4>& debug, int32_t ok);
// The record of an error value that holds no error ("No error", OK flag 1).
ByteWriter& OkErrorRecord(ByteWriter& w, uint32_t timeStamp);

// ':' 47 00 '{', the QW_Object part, the application, management library,
// array access library and utility library revisions (five numbers each)
// and the class level, all unsigned ints, '}'.
ByteWriter& RevisionRecord(ByteWriter& w, uint32_t timeStamp, const std::array<uint32_t, 20>& revisions,
                           uint32_t classLevel = 93);

}  // namespace testsupport
