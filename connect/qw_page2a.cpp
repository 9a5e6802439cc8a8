/*
 * Defines the system configuration page from three row lists: the fields before the LUN table, the
 * two-byte LUN entries, and the fields after the table. Head and tail rows expand into plain
 * getters and setters. The LUN rows only build a table, and the two LUN getters are defined
 * directly: they check the index against kLunCount and read that table shifted by 2 * n bytes.
 * Dump prints head, every LUN entry and tail, in buffer order.
 */
#include "connect/qw_page2a.h"

#include <iostream>

#include "foundation/qw_trace.h"

namespace {

// The fields in front of the LUN table, in offset order.
#define QW_PAGE2A_HEAD(X)                                                                  \
    X(FLAGW, IsARE, SetARE, 10, 0x10, "\tARE: ")                                           \
    X(FLAGW, IsBRE, SetBRE, 10, 0x08, "\tBRE: ")                                           \
    X(FLAG, IsFLT, -, 10, 0x04, "\tFLT: ")                                                 \
    X(FLAGW, IsSTL, SetSTL, 10, 0x02, "\tSTL: ")                                           \
    X(FLAGW, IsWEN, SetWEN, 10, 0x01, "\tWEN: ")                                           \
    X(NUMW, GetWriteCacheType, SetWriteCacheType, 11, 1, "\tWriteCacheType: ")             \
    X(NUM, GetSPMemorySize, -, 12, 2, "\tSPMemorySize: ")                                  \
    X(NUMW, GetWriteCacheSize, SetWriteCacheSize, 14, 2, "\tWriteCacheSize: ")             \
    X(NUMW, GetCachePageSize, SetCachePageSize, 16, 1, "\tCachePageSize: ")                \
    X(NUM, GetWriteCacheState, -, 17, 1, "\tWriteCacheState: ")                            \
    X(NUMW, GetLowWatermark, SetLowWatermark, 18, 1, "\tLowWatermark: ")                   \
    X(NUMW, GetHighWatermark, SetHighWatermark, 19, 1, "\tHighWatermark: ")                \
    X(NUM, GetSPAWriteCachePages, -, 20, 2, "\tSPAWriteCachePages: ")                      \
    X(NUM, GetSPBWriteCachePages, -, 22, 2, "\tSPBWriteCachePages: ")                      \
    X(NUM, GetUnusedCachePages, -, 24, 2, "\tUnusedCachePages: ")                          \
    X(NUM, GetAutoTrespassState, -, 27, 1, "\tAutoTrespassState: ")                        \
    X(NUMW, GetCurrentSystemDate_Year, SetCurrentSystemDate_Year, 28, 2,                   \
      "\tCurrentSystemDate_Year: ")                                                        \
    X(NUMW, GetCurrentSystemDate_Month, SetCurrentSystemDate_Month, 30, 1,                 \
      "\tCurrentSystemDate_Month: ")                                                       \
    X(NUMW, GetCurrentSystemDate_Day, SetCurrentSystemDate_Day, 31, 1,                     \
      "\tCurrentSystemDate_Day: ")                                                         \
    X(NUM, GetDayOfWeek, -, 32, 1, "\tDayOfWeek: ")                                        \
    X(NUMW, GetCurrentSystemTime_Hour, SetCurrentSystemTime_Hour, 33, 1,                   \
      "\tCurrentSystemTime_Hour: ")                                                        \
    X(NUMW, GetCurrentSystemTime_Minute, SetCurrentSystemTime_Minute, 34, 1,               \
      "\tCurrentSystemTime_Minute: ")                                                      \
    X(NUMW, GetCurrentSystemTime_Second, SetCurrentSystemTime_Second, 35, 1,               \
      "\tCurrentSystemTime_Second: ")                                                      \
    X(NUMW, GetBBUTestDay, SetBBUTestDay, 36, 1, "\tBBUTestDay: ")                         \
    X(NUMW, GetBBUTestTime_Hour, SetBBUTestTime_Hour, 37, 1, "\tBBUTestTime_Hour: ")       \
    X(NUMW, GetBBUTestTime_Minute, SetBBUTestTime_Minute, 38, 1, "\tBBUTestTime_Minute: ") \
    X(NUM, GetMinimumSystemMemorySize, -, 39, 1, "\tMinimumSystemMemorySize: ")            \
    X(NUM, GetPROMMajorRevision, -, 41, 1, "\tPROMMajorRevision: ")                        \
    X(NUM, GetPROMMinorRevision, -, 42, 1, "\tPROMMinorRevision: ")                        \
    X(NUM, GetPROMPassNumber, -, 43, 1, "\tPROMPassNumber: ")                              \
    X(TEXT, GetSystemSerialNumber, -, 44, 12, "\tSystemSerialNumber: ")

// The LUN table: two bytes per LUN from 56.
#define QW_PAGE2A_LUN(X)                                 \
    X(NUM, GetLUNBindState, -, 56, 1, "\t\tBindState: ") \
    X(NUM, GetLUNRebuildState, -, 57, 1, "\t\tRebuildState: ")

// The fields after the LUN table.
#define QW_PAGE2A_TAIL(X)                                                                      \
    X(NUM, GetSPAReadCacheState, -, 120, 1, "\tSPAReadCacheState: ")                           \
    X(NUM, GetSPBReadCacheState, -, 121, 1, "\tSPBReadCacheState: ")                           \
    X(NUMW, GetSPAReadCacheSize, SetSPAReadCacheSize, 122, 2, "\tSPAReadCacheSize: ")          \
    X(NUMW, GetSPBReadCacheSize, SetSPBReadCacheSize, 124, 2, "\tSPBReadCacheSize: ")          \
    X(NUM, GetSPAPhysicalMemorySize, -, 126, 2, "\tSPAPhysicalMemorySize: ")                   \
    X(NUM, GetSPBPhysicalMemorySize, -, 128, 2, "\tSPBPhysicalMemorySize: ")                   \
    X(NUMW, GetSPASystemMemorySize, SetSPASystemMemorySize, 130, 2, "\tSPASystemMemorySize: ") \
    X(NUMW, GetSPBSystemMemorySize, SetSPBSystemMemorySize, 132, 2, "\tSPBSystemMemorySize: ") \
    X(NUMW, GetSPARaid3Size, SetSPARaid3Size, 134, 2, "\tSPARaid3Size: ")                      \
    X(NUMW, GetSPBRaid3Size, SetSPBRaid3Size, 136, 2, "\tSPBRaid3Size: ")                      \
    X(NUM, GetPCMCIAMemorySize, -, 138, 1, "\tPCMCIAMemorySize: ")                             \
    X(NUM, GetPCMCIAStatus, -, 139, 1, "\tPCMCIAStatus: ")                                     \
    X(NUM, GetPCMCIACardHardwareStatus, -, 140, 1, "\tPCMCIACardHardwareStatus: ")

// Five flags share byte 10 under masks 0x10 down to 0x01. The date, time and BBU test fields sit
// at 28 to 38. The 12-byte serial number text ends at byte 55, just before the LUN table at 56.
#define QW_CLASS QW_Page2A
// The LUN table is not expanded into members here; its rows are reached through lun::kFields and
// its row constants.
QW_FIELD_TABLE(head, QW_PAGE2A_HEAD)
QW_FIELD_TABLE(lun, QW_PAGE2A_LUN)
QW_FIELD_TABLE(tail, QW_PAGE2A_TAIL)
#undef QW_CLASS

constexpr uint32_t kLunStride = 2;

}  // namespace

// Only head and tail become members; QW_FIELDS names the table each expansion reads from.
#define QW_CLASS QW_Page2A
#define QW_FIELDS head
QW_PAGE2A_HEAD(QW_FIELD_DEFINE)
#undef QW_FIELDS
#define QW_FIELDS tail
QW_PAGE2A_TAIL(QW_FIELD_DEFINE)
#undef QW_FIELDS
#undef QW_CLASS

QW_Page2A::QW_Page2A() : QW_VendorModePage(kSize, 0x2A, "QW_Page2A") {}

// Example: n = 5 reads the bind-state row shifted by 10, which is byte 66; the rebuild state of
// the same LUN is byte 67. An out-of-range n traces and returns 0.
uint8_t QW_Page2A::GetLUNBindState(uint8_t n) const {
    // With the table starting at 56 and the tail at 120, at most 32 two-byte entries fit in
    // between.
    if (n >= kLunCount) {
        QW_Trace("%s %d", "QW_PAGE2A::GetLUNBindState() -- index var out of range ", n);
        return 0;
    }
    // The row's value is narrowed to one byte; the row's width is 1, so nothing is lost.
    return static_cast<uint8_t>(lun::kFields[lun::kGetLUNBindState].Read(*this, kLunStride * n));
}

// Uses the same check and stride as GetLUNBindState, with the rebuild-state row at base 57.
uint8_t QW_Page2A::GetLUNRebuildState(uint8_t n) const {
    if (n >= kLunCount) {
        QW_Trace("%s %d", "QW_PAGE2A::GetLUNRebuildState() -- index var out of range ", n);
        return 0;
    }
    return static_cast<uint8_t>(lun::kFields[lun::kGetLUNRebuildState].Read(*this, kLunStride * n));
}

// Every entry up to kLunCount is printed; no count read from the buffer decides how many.
void QW_Page2A::Dump() const {
    _dumpHead("Page2A -- System Configuration Page");
    QW_ReportFields(*this, head::kFields);
    // Entry n is shown by the LUN table shifted by 2 * n, the same step the getters use.
    for (unsigned n = 0; n < kLunCount; ++n) {
        std::cout << "\tLUN #" << std::dec << n << std::endl;
        QW_ReportFields(*this, lun::kFields, kLunStride * n);
    }
    // Tail fields start at 120, after the LUN table; PCMCIACardHardwareStatus at 140 is the last
    // one.
    QW_ReportFields(*this, tail::kFields);
    _dumpTail();
}
