/*
 * Defines the LUN report page's head getters and setter, and its 16 indexed CRU report getters,
 * from two row lists. The report list gives offsets for report 0. Its indexed definitions are
 * expanded with QW_ELEMENT mapped to ReportIndex, which refuses an index of 16 or more and
 * otherwise yields the byte distance to add. Dump reports the head, then each valid report at the
 * same stride, then the closing line.
 */
#include "connect/qw_page27.h"

#include <iostream>

#include "foundation/qw_trace.h"

namespace {

// Head rows lie in bytes 11 to 31, and LunNumber is the only head field with a setter.
// IsNMinusOneAndGoEnabled tests mask 0x01 of byte 12. UserCapacity ends at byte 31, just before
// report 0 starts at 32.
#define QW_PAGE27_HEAD(X)                                                         \
    X(NUMW, GetLunNumber, SetLunNumber, 11, 1, "\tLunNumber: ")                   \
    X(FLAG, IsNMinusOneAndGoEnabled, -, 12, 0x01, nullptr)                        \
    X(NUM, GetRaid3MemorySize, -, 13, 2, nullptr)                                 \
    X(NUM, GetNumValidCruReports, -, 15, 1, "\tNumValidCruReports: ")             \
    X(NUM, GetPcntRebuilt, -, 16, 1, "\tPcntRebuilt: ")                           \
    X(NUM, GetPcntbound, -, 17, 1, "\tPcntBound: ")                               \
    X(NUM, GetBindType, -, 19, 1, "\tBindType: ")                                 \
    X(NUM, GetElementSize, -, 20, 4, "\tElementSize: ")                           \
    X(NUM, GetAutoAssignmentPermission, -, 24, 2, "\tAutoAssignmentPermission: ") \
    X(NUM, GetDefaultOwner, -, 26, 2, "\tDefaultOwner: ")                         \
    X(NUM, GetUserCapacity, -, 28, 4, "\tGetUserCapacity: ")

// CRU report 0; report i lies 132 * i further on.
#define QW_PAGE27_REPORT(X)                                                      \
    X(NUMI, GetCruNumber, -, 32, 1, "\t\tCruNumber: ")                           \
    X(NUMI, GetEnclosureID, -, 33, 1, "\t\tEnclosureID: ")                       \
    X(NUMI, GetSlotNumberInEnclosure, -, 34, 1, "\t\tSlotNumberInEnclosure: ")   \
    X(NUMI, GetCruStatus, -, 35, 1, "\t\tCruStatus: ")                           \
    X(NUMI, GetNumHardReadErrors, -, 36, 4, "\t\tNumHardReadErrors: ")           \
    X(NUMI, GetNumHardWriteErrors, -, 40, 4, "\t\tNumHardWriteErrors: ")         \
    X(NUMI, GetNumSoftReadErrors, -, 44, 4, "\t\tNumSoftReadErrors: ")           \
    X(NUMI, GetNumSoftWriteErrors, -, 48, 4, "\t\tNumSoftWriteErrors: ")         \
    X(NUMI, GetAvgDiskRequestSrvsTime, -, 52, 4, "\t\tAvgDiskRequestSrvsTime: ") \
    X(NUMI, GetAvgAddressDiff, -, 56, 4, "\t\tAvgAddressDiff: ")                 \
    X(NUMI, GetNumReads, -, 60, 4, "\t\tNumReads: ")                             \
    X(NUMI, GetNumWrites, -, 64, 4, "\t\tNumWrites: ")                           \
    X(NUMI, GetNumReadRetries, -, 68, 4, "\t\tNumReadRetries: ")                 \
    X(NUMI, GetNumWriteRetries, -, 72, 4, "\t\tNumWriteRetries: ")               \
    X(NUMI, GetNumCruSectors, -, 76, 4, "\t\tNumCruSectors: ")                   \
    X(NUMI, GetNumUserSectors, -, 80, 4, "\t\tNumUserSectors: ")                 \
    X(NUMI, GetNumPrivateSectors, -, 84, 4, "\t\tNumPrivateSectors: ")           \
    X(NUMI, GetMaxRequestsInQue, -, 88, 4, "\t\tMaxRequestsInQue: ")             \
    X(NUMI, GetAvgRequestsInQue, -, 92, 4, "\t\tAvgRequestsInQue: ")             \
    X(NUMI, GetNumReMappedSectors, -, 96, 4, "\t\tNumReMappedSectors: ")         \
    X(NUMI, GetBlocksRead, -, 100, 4, "\t\tBlocksRead: ")                        \
    X(NUMI, GetBlocksWritten, -, 104, 4, "\t\tBlocksWritten: ")                  \
    X(UNSI, GetHighSumBlksSeeked, -, 108, 4, "\t\tHighSumBlksSeeked: ")          \
    X(UNSI, GetLowSumBlksSeeked, -, 112, 4, "\t\tLowSumBlksSeeked: ")            \
    X(NUMI, GetSumQueLenOnArrival, -, 116, 4, "\t\tSumQueLenOnArrival: ")        \
    X(NUMI, GetNumArrivalsNonZeroQue, -, 120, 4, "\t\tNumArrivalsNonZeroQue: ")  \
    X(NUMI, GetTicksCruIdle, -, 124, 4, "\t\tTicksCruIdle: ")                    \
    X(NUMI, GetTicksCruBusy, -, 128, 4, "\t\tTicksCruBusy: ")                    \
    X(NUMI, GetHotSpareCruNum, -, 132, 1, "\t\tHotSpareCruNum: ")                \
    X(NUMI, GetCruInqBlkValid, -, 135, 1, "\t\tCruInqBlkValid: ")                \
    X(TEXTI, GetCruVendorInfo, -, 136, 8, "\t\tCruVendorInfo: ")                 \
    X(TEXTI, GetCruProductInfo, -, 144, 16, "\t\tCruProductInfo: ")              \
    X(TEXTI, GetCruProductRevision, -, 160, 4, "\t\tCruProductRevision: ")

// QW_CLASS names the page while both tables are built and is undefined before the member
// expansions set it again.
#define QW_CLASS QW_Page27
QW_FIELD_TABLE(head, QW_PAGE27_HEAD)
QW_FIELD_TABLE(report, QW_PAGE27_REPORT)
namespace report {
// Report 0 spans bytes 32 to 163, so each report is 132 bytes. Report 15 ends at 32 + 16 * 132 =
// 2144, which is exactly kSize.
constexpr uint32_t kStride = 132;
}  // namespace report
#undef QW_CLASS

// Example: i = 3 gives delta 396, so report 3's CruStatus row at 35 reads byte 431. An index of 16
// or more traces and returns false, leaving delta as it was.
bool ReportIndex(const char* tag, unsigned i, uint32_t& delta) {
    if (i >= QW_Page27::kReports) {
        QW_Trace("%s %s %d", tag, " -- index var out of range ", static_cast<int>(i));
        return false;
    }
    delta = report::kStride * i;
    return true;
}

}  // namespace

// Head rows become plain members. QW_ELEMENT is mapped to ReportIndex only for the indexed report
// expansion and is undefined right after it.
#define QW_CLASS QW_Page27
#define QW_FIELDS head
QW_PAGE27_HEAD(QW_FIELD_DEFINE)
#undef QW_FIELDS
#define QW_FIELDS report
#define QW_ELEMENT(tag, i, delta) ReportIndex(tag, i, delta)
QW_PAGE27_REPORT(QW_FIELD_DEFINE_INDEXED)
#undef QW_ELEMENT
#undef QW_FIELDS
#undef QW_CLASS

QW_Page27::QW_Page27() : QW_VendorModePage(kSize, 0x27, "QW_Page27", Length::kLong) {}

// The head is reported through its table first, then the reports, then the shared closing line.
void QW_Page27::Dump() const {
    _dumpHead("Page27 -- LUN Report Page");
    QW_ReportFields(*this, head::kFields);
    // The buffer holds 16 reports; a larger count is reported once and cut.
    unsigned count = GetNumValidCruReports();
    if (count > kReports) {
        QW_Trace("QW_Page27::Dump() -- CRU report count out of range %d", static_cast<int>(count));
        count = kReports;
    }
    // Each report is printed with the report table shifted by 132 * i, the same distance
    // ReportIndex gives the getters. Reports past the valid count are not printed.
    for (unsigned i = 0; i < count; ++i) {
        std::cout << "\tCRU Report #" << i << ": " << std::endl;
        QW_ReportFields(*this, report::kFields, report::kStride * i);
        std::cout << std::endl;
    }
    _dumpTail();
}
