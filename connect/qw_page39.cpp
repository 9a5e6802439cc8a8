/*
 * Decodes the upload information page. A fixed head holds the page length, the start blocks of the
 * two SPs' dump areas, the dump size in 8192-byte segments and the dump count. From byte 22
 * follows one 6-byte descriptor per dump with its disk, its SP flags and a packed time stamp.
 * Getters read the buffer on each call, and the index-based ones trace and return 0 for an index
 * at or above the count. FindLatestDump and FindCRUindex search one SP, and _laterOfAB picks
 * between the SP A and SP B results; Dump and Report print the whole page.
 */
#include "connect/qw_page39.h"

#include <cstdio>
#include <iomanip>
#include <iostream>

#include "connect/qw_connect_log.h"
#include "connect/qw_connect_globals.h"
#include "connect/qw_pipe.h"
#include "foundation/qw_trace.h"
#include "platform/os.h"

namespace {

constexpr uint32_t kPageLengthAt = 9;
constexpr uint32_t kLbaA = 11, kLbaB = 15, kSegmentsAt = 19, kCountAt = 21;
// Descriptor i starts at 22 + 6 * i. Index 254, the last one an 8-bit count allows, starts at 1546
// and ends well inside the 1559-byte buffer.
constexpr uint32_t kFirstDescriptor = 22, kDescriptorSize = 6;
// Offsets inside a descriptor: the disk at 0, the SP flags at 1, the 4-byte time at 2.
constexpr uint32_t kFlagsAt = 1, kTimeAt = 2;
constexpr uint8_t kSpAFlag = 0x01, kSpBFlag = 0x02;
constexpr int kLabelWidth = 50;

uint32_t DescriptorAt(uint8_t index) { return kFirstDescriptor + kDescriptorSize * index; }

// The fields of a packed time stamp, most significant first: year (minus
// 1994), month, day, hour, minute, second.
struct DumpTime {
    // The bits are not in comparison order: month sits in bits 28-31 and year in bits 17-22, so
    // CompareDumpTimes unpacks them rather than comparing raw words. Example: 0x3788A785 gives
    // month 3, day 15, year 4 (1998), 10:30:05.
    unsigned year, month, day, hour, minute, second;
    explicit DumpTime(uint32_t t)
        : year((t >> 17) & 0x3F),
          month((t >> 28) & 0x0F),
          day((t >> 23) & 0x1F),
          hour((t >> 12) & 0x1F),
          minute((t >> 6) & 0x3F),
          second(t & 0x3F) {}
};

}  // namespace

QW_Page39::QW_Page39() : QW_ModePage(kSize) {
    SetPage8Bit("QW_Page39::QW_Page39()", kPageCodeOffset, 0x39, 0xFF, 0);
}

int QW_Page39::GetPageLength() const {
    int length = BuildPage16Bit("QW_Page39::GetPageLength()", kPageLengthAt);
    int count = GetNumberOfDumps();
    // Example: 3 dumps should give a length of 29; any other value is only logged.
    int expected = 6 * count + 11;
    if (length != expected) {
        QW_CONNECT_LOG(QW_LOG_INTERNAL)
            << "The page length given (" << length
            << ") does not aggree with a multiple of the number of valid dumps (" << count
            << ") equalling " << expected << std::endl;
    }
    return length;
}

uint32_t QW_Page39::GetDumpLBA(int sp) const {
    return BuildPage32Bit("QW_Page39::GetDumpLBA()", sp == 0 ? kLbaA : kLbaB);
}

uint8_t QW_Page39::GetNumberOfDumps() const {
    return BuildPage8Bit("QW_Page39::GetNumberOfDumps()", kCountAt, 0xFF, 0);
}

uint32_t QW_Page39::GetDumpSize() const {
    // The segment count is 16-bit, so the product stays below 2^32: at most 65535 * 8192 =
    // 536862720 bytes.
    return BuildPage16Bit("QW_Page39::GetDumpSize()", kSegmentsAt) * kSegmentBytes;
}

int QW_Page39::IsValidIndex(uint8_t index) const {
    unsigned count = GetNumberOfDumps();
    if (count == 0) {
        QW_Trace("There are no valid dumps.");
        return 0;
    }
    if (index >= count) {
        QW_Trace("Invalid index (%u). Maximum dumps is %u.", static_cast<unsigned>(index), count);
        return 0;
    }
    return 1;
}

uint8_t QW_Page39::GetDumpDisk(uint8_t index) const {
    // An invalid index and a dump on disk 0 both return 0.
    if (!IsValidIndex(index)) return 0;
    return BuildPage8Bit("QW_Page39::GetDumpDisk()", DescriptorAt(index), 0xFF, 0);
}

uint32_t QW_Page39::GetDumpTime(uint8_t index) const {
    if (!IsValidIndex(index)) return 0;
    return BuildPage32Bit("QW_Page39::GetDumpTime()", DescriptorAt(index) + kTimeAt);
}

int QW_Page39::IsSPdumpPresent(uint8_t index, int sp) const {
    if (!IsValidIndex(index)) return 0;
    // A descriptor may carry both flags, and each SP is tested on its own bit.
    return IsPageBitSet("QW_Page39::IsSPdumpPresent()", DescriptorAt(index) + kFlagsAt,
                        sp == 0 ? kSpAFlag : kSpBFlag);
}

int QW_Page39::FindCRUindex(uint8_t disk, int sp, uint8_t& index) const {
    unsigned count = GetNumberOfDumps();
    for (unsigned i = 0; i < count; ++i) {
        auto k = static_cast<uint8_t>(i);
        // The disk is read directly because i is below the count; IsSPdumpPresent checks the index
        // again. index is left untouched when nothing matches.
        if (BuildPage8Bit("QW_Page39::FindCRUindex()", DescriptorAt(k), 0xFF, 0) == disk &&
            IsSPdumpPresent(k, sp)) {
            index = k;
            return 1;
        }
    }
    return 0;
}

int QW_Page39::FindLatestDump(uint8_t& index, int sp, uint8_t& disk) const {
    unsigned count = GetNumberOfDumps();
    int found = 0;
    uint32_t best = 0;
    for (unsigned i = 0; i < count; ++i) {
        auto k = static_cast<uint8_t>(i);
        if (!IsSPdumpPresent(k, sp)) continue;
        uint32_t time = GetDumpTime(k);
        // The first dump of the SP is taken whatever its time stamp (a zero
        // time must not leave a found dump without its index); a later one
        // only when it is strictly later.
        if (!found || CompareDumpTimes(time, best) > 0) {
            best = time;
            index = k;
            disk = GetDumpDisk(k);
        }
        found = 1;
    }
    return found;
}

int QW_Page39::_laterOfAB(int foundA, uint8_t indexA, int foundB, uint8_t indexB, uint8_t& index,
                          int& sp, uint8_t& disk) const {
    if (!foundA && !foundB) return 0;
    // A wins only when strictly later, so equal times choose B.
    bool takeA =
        foundA && (!foundB || CompareDumpTimes(GetDumpTime(indexA), GetDumpTime(indexB)) > 0);
    index = takeA ? indexA : indexB;
    sp = takeA ? 0 : 1;
    // disk comes from the chosen descriptor and overwrites whatever the caller passed in.
    disk = GetDumpDisk(index);
    return 1;
}

int QW_Page39::FindLatestDumpOnDisk(uint8_t& index, int& sp, uint8_t& disk) const {
    uint8_t indexA = 0, indexB = 0;
    // disk is read here as the disk to search. _laterOfAB then overwrites it with the chosen
    // descriptor's disk, which is the same one.
    int foundA = FindCRUindex(disk, 0, indexA);
    int foundB = FindCRUindex(disk, 1, indexB);
    return _laterOfAB(foundA, indexA, foundB, indexB, index, sp, disk);
}

int QW_Page39::FindLatestDumpAB(uint8_t& index, int& sp, uint8_t& disk) const {
    uint8_t indexA = 0, indexB = 0, diskA = 0, diskB = 0;
    int foundA = FindLatestDump(indexA, 0, diskA);
    int foundB = FindLatestDump(indexB, 1, diskB);
    // diskA and diskB go unused; _laterOfAB reads the winner's disk again.
    return _laterOfAB(foundA, indexA, foundB, indexB, index, sp, disk);
}

int QW_Page39::CompareDumpTimes(uint32_t a, uint32_t b) {
    // Example: month 12 of year 4 packs to a larger raw word than month 1 of year 5, but year is
    // compared first here, so the year 5 stamp is later.
    if (a == b) return 0;
    DumpTime x(a), y(b);
    const unsigned xs[] = {x.year, x.month, x.day, x.hour, x.minute, x.second};
    const unsigned ys[] = {y.year, y.month, y.day, y.hour, y.minute, y.second};
    for (int f = 0; f < 6; ++f)
        if (xs[f] != ys[f]) return xs[f] > ys[f] ? 1 : -1;
    return 0;
}

std::string QW_Page39::GetDumpTimeString(uint8_t index) const {
    if (!IsValidIndex(index)) return std::string();
    DumpTime t(GetDumpTime(index));
    char text[64];
    // Month and day come before the year, which gets 1994 added: 0x3788A785 becomes
    // "03-15-1998_10-30-05".
    std::snprintf(text, sizeof text, "%02u-%02u-%02u_%02u-%02u-%02u", t.month, t.day, t.year + 1994,
                  t.hour, t.minute, t.second);
    return text;
}

void QW_Page39::Dump() const { Dump(std::cout); }

void QW_Page39::Dump(std::ostream& out) const {
    // The caller's flags are restored at the end, because the lines are left-justified and the
    // lambda switches between hex and dec.
    std::ios::fmtflags saved = out.flags();
    out.setf(std::ios::left, std::ios::adjustfield);
    // setw pads only the label to 50 columns; each value is then printed in hex and in decimal.
    auto value = [&out](const char* label, uint64_t v) {
        out << std::setw(kLabelWidth) << label << "0x" << std::hex << v << " (" << std::dec << v
            << ")" << std::endl;
    };
    out << std::endl << "Page39 -- Upload information Page." << std::endl << std::endl;
    value("page code: ", GetPageCodeFromBuffer());
    value("page length: ", static_cast<uint64_t>(GetPageLength()));
    value("logical block address of storage processor A: ", GetDumpLBA(0));
    value("logical block address of storage processor B: ", GetDumpLBA(1));
    out << "dump size:" << std::endl;
    uint64_t bytes = GetDumpSize();
    uint64_t blocks = bytes / 512;
    value("      in bytes:", bytes);
    value("      in blocks:", blocks);
    // bytes is always a whole number of segments, so this gives back the segment count: 2 segments
    // are 16384 bytes, 32 blocks, 2 segments.
    value("      in segments:", blocks * 512 / kSegmentBytes);
    unsigned count = GetNumberOfDumps();
    value("valid dumps:", count);

    uint8_t latestA = 0, latestB = 0, latestAB = 0, disk = 0;
    int spAB = 0;
    // disk is only scratch here; the three results mark the latest A, the latest B and the overall
    // latest index below.
    int foundA = FindLatestDump(latestA, 0, disk);
    int foundB = FindLatestDump(latestB, 1, disk);
    int foundAB = FindLatestDumpAB(latestAB, spAB, disk);
    for (unsigned i = 0; i < count; ++i) {
        auto k = static_cast<uint8_t>(i);
        out << "index " << i << std::endl;
        std::string tag;
        // An index that is latest for both SPs shows only A. The AB mark goes only on a tagged
        // index, which holds because the latest AB is always the latest A or the latest B.
        if (foundA && k == latestA)
            tag = std::string(" (latest ") + "A";
        else if (foundB && k == latestB)
            tag = std::string(" (latest ") + "B";
        if (!tag.empty()) {
            if (foundAB && k == latestAB) tag += ", and latest AB";
            tag += ")";
        }
        out << std::setw(kLabelWidth) << ("      disk" + tag)
            << static_cast<unsigned>(GetDumpDisk(k)) << std::endl;
        out << std::setw(kLabelWidth) << "      storage processor"
            << (IsSPdumpPresent(k, 0) ? "A" : "B") << std::endl;
        out << std::setw(kLabelWidth) << "      time stamp" << GetDumpTimeString(k) << std::endl;
    }
    out.flags(saved);
}

QW_DebugErrorMessage QW_Page39::Report(std::ostream& file) const {
    // A failed stream yields an error carrying the system's last error text, and nothing is
    // dumped.
    if (file.fail()) {
        std::string text = platform::SystemErrorText(platform::LastError());
        return QW_ConnectError("QW_Page39::Report", text.c_str());
    }
    Dump(file);
    return QW_DebugErrorMessage();
}
