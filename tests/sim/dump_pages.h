// Page 0x39 images for the dump upload tests, written by hand from the
// page's layout: code, length, the two dump areas, the dump size in
// segments, the count and one 6-byte descriptor per dump.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct DumpDescriptor {
    uint8_t disk;
    uint8_t flags;  // bit 0: SP A's dump, bit 1: SP B's
    uint32_t time;  // packed time stamp
};

// The packed time stamp of a date and time (year 1994 to 2057).
uint32_t PackedDumpTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second);

// Page 0x39 from its code byte on.
std::vector<uint8_t> UploadPage(uint32_t lbaA, uint32_t lbaB, uint16_t segments,
                                const std::vector<DumpDescriptor>& dumps);

}  // namespace sim
