// The upload information page (0x39): the index of the SP dumps kept in a
// reserved area of the array's disks. Where the dump areas of SP A and SP B
// begin, how large one dump is, and one 6-byte descriptor per dump with the
// disk that holds it, the SPs it belongs to and the time it was taken. The
// dump upload picks dumps from it and the upload command prints its report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "connect/qw_page.h"
#include "foundation/qw_error.h"

class QW_Page39 : public QW_ModePage {
  public:
    static constexpr uint32_t kSize = 1559;
    static constexpr uint32_t kSegmentBytes = 8192;
    QW_Page39();

    uint8_t GetPageCode() const override { return 0x39; }
    // The report on standard output.
    void Dump() const override;
    // The 16-bit page length at 9; one that disagrees with the dump count is
    // logged to the library's log, and returned all the same.
    int GetPageLength() const override;
    // The allocation length of the mode sense: the whole buffer.
    int GetAllocationLength() const override { return kSize; }
    // The report into a file stream; an error (and nothing written) when the
    // stream has failed.
    virtual QW_DebugErrorMessage Report(std::ostream& file) const;
    void Dump(std::ostream& out) const;

    // sp 0: SP A's dump area; any other: SP B's.
    uint32_t GetDumpLBA(int sp) const;
    uint8_t GetNumberOfDumps() const;
    // Bytes of one dump (its segment count times 8192).
    uint32_t GetDumpSize() const;

    // 1 when the index is below the dump count, else 0 with a trace.
    int IsValidIndex(uint8_t index) const;
    // The descriptor's fields; 0 for an invalid index.
    uint8_t GetDumpDisk(uint8_t index) const;
    uint32_t GetDumpTime(uint8_t index) const;
    // Bit 0 of the flags for sp 0, bit 1 for any other sp.
    int IsSPdumpPresent(uint8_t index, int sp) const;

    // The first descriptor in page order on the disk with the SP's flag.
    int FindCRUindex(uint8_t disk, int sp, uint8_t& index) const;
    // The latest dump of the SP (the first of equal times); 1 with its index
    // and disk when the SP has a dump, else 0 and both left alone.
    int FindLatestDump(uint8_t& index, int sp, uint8_t& disk) const;
    // The later of the SP A and SP B dumps on the disk (SP B on equal
    // times); sp comes back 0 for A, 1 for B.
    int FindLatestDumpOnDisk(uint8_t& index, int& sp, uint8_t& disk) const;
    // The later of the latest SP A and the latest SP B dump (SP B on equal
    // times).
    int FindLatestDumpAB(uint8_t& index, int& sp, uint8_t& disk) const;

    // 1 when a is later than b, -1 when earlier, 0 when equal.
    static int CompareDumpTimes(uint32_t a, uint32_t b);
    // "MM-DD-YYYY_hh-mm-ss"; empty for an invalid index.
    std::string GetDumpTimeString(uint8_t index) const;

  private:
    // The later of two candidates found by the same search for SP A and B.
    int _laterOfAB(int foundA, uint8_t indexA, int foundB, uint8_t indexB, uint8_t& index, int& sp,
                   uint8_t& disk) const;
};
