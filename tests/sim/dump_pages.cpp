/*
 * Builds page 0x39 images byte by byte and packs dump time stamps into one 32-bit word.
 */
#include "sim/dump_pages.h"

#include "support/byte_writer.h"

namespace sim {

uint32_t PackedDumpTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second) {
    // Bits 28-31 month, 23-27 day, 17-22 years since 1994 (six bits, so up to 2057), 12-16 hour,
    // 6-11 minute, 0-5 second.
    return month << 28 | day << 23 | (year - 1994) << 17 | hour << 12 | minute << 6 | second;
}

std::vector<uint8_t> UploadPage(uint32_t lbaA, uint32_t lbaB, uint16_t segments,
                                const std::vector<DumpDescriptor>& dumps) {
    testsupport::ByteWriter w(true);
    // The length counts the 11 fixed bytes after it (two LBAs, segments, count) plus 6 per
    // descriptor.
    w.U8(0x39).U16(static_cast<uint16_t>(6 * dumps.size() + 11)).U32(lbaA).U32(lbaB).U16(segments);
    w.U8(static_cast<uint8_t>(dumps.size()));
    for (const DumpDescriptor& d : dumps) w.U8(d.disk).U8(d.flags).U32(d.time);
    return w.Bytes();
}

}  // namespace sim
