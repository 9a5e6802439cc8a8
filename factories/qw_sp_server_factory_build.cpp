// Building LUNs, disks and the SP event log from the pages of a poll; shared
// by every SP generation.
#include <algorithm>

#include "connect/qw_page2f.h"
#include "factories/qw_sp_server_factory.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_system_log.h"
#include "foundation/qw_trace.h"
#include "model/qw_disk_parts.h"
#include "model/qw_lun_parts.h"
#include "model/qw_media.h"

namespace {

// Percentages are clamped to 100 here, while _hitRatio maps any value above 100 to 0.
unsigned int AtMost100(unsigned int value) { return value > 100 ? 100 : value; }

// The SP's event text ends at its first NUL byte.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

// Only event codes in this table, under information byte 0 of value 6, raise the grade to 2 in
// _buildEventLog.
bool IsWarningEvent(uint8_t low) {
    static const uint8_t kCodes[] = {0x10, 0x15, 0x41, 0x42, 0x50, 0x6C, 0x85,
                                     0x8A, 0x8B, 0x90, 0x93, 0x95, 0x96};
    return std::find(std::begin(kCodes), std::end(kCodes), low) != std::end(kCodes);
}

}  // namespace

uint8_t QW_SPServerFactory::_cruReportCount(const QW_Page27& page) {
    uint8_t n = page.GetNumValidCruReports();
    // A page claiming 255 reports is read as kReports, so no report loop runs past what the page
    // holds.
    return n > QW_Page27::kReports ? static_cast<uint8_t>(QW_Page27::kReports) : n;
}

std::vector<QW_LUN> QW_SPServerFactory::_createLunList() {
    std::vector<QW_LUN> luns;
    // The lists are filled in step; a short one bounds the walk.
    size_t n = std::min(lunPages_.size(), unitPages_.size());
    luns.reserve(n);
    int spAFlag = _spAFlag();
    for (size_t i = 0; i < n; ++i) {
        const QW_Page27& lunPage = lunPages_[i];
        const QW_Page2B& unitPage = unitPages_[i];
        // Without a side list the owner is this SP. With one, an OWN bit equal to the list's first
        // entry means SP 0; for example, OWN 1 with first entry 0 means SP 1.
        int ownerSpId = spId_;
        if (!spSideList_.empty()) {
            int own = unitPage.IsOWN();
            ownerSpId =
                ((own == 0 && spSideList_.front() == 0) || (own == 1 && spSideList_.front() == 1))
                    ? 0
                    : 1;
        }
        int bindState = _getLunBindState(lunPage.GetLunNumber());
        const QW_Page2D* perf = nullptr;
        // The performance page is used only for LUNs owned by the SP that page 0x26 names, and it
        // is taken at the same index on the assumption that the lists were filled in step.
        if (statisticsLogging_ == 1 && ownerSpId == page26_.GetSPID() &&
            i < unitPerfPages_.size()) {
            perf = &unitPerfPages_[i];
        }
        luns.push_back(_buildLun(spAFlag, lunPage, unitPage, perf, bindState, lunPages_));
    }
    return luns;
}

// Bind state 3 maps to owner 1 when the flag is set and 2 otherwise; state 4 maps the other way;
// states 1 and 2 mean no owner. Unknown states are traced and also give 0.
int QW_SPServerFactory::_lunOwnerConvert(int bindState, int spAFlag) {
    switch (bindState) {
        case 3:
            return spAFlag ? 1 : 2;
        case 4:
            return spAFlag ? 2 : 1;
        case 1:
        case 2:
            return 0;
        default:
            QW_Trace("QW_SPServerFactory::_buildLun() %d %d", bindState, 0);
            return 0;
    }
}

const QW_Page27* QW_SPServerFactory::_findLunPageOfCru(int cru,
                                                       const std::vector<QW_Page27>& lunPages,
                                                       uint8_t& report) {
    // The report is 0 both when the CRU is absent and when it is the first report, so callers test
    // the returned pointer instead.
    report = 0;
    for (const QW_Page27& page : lunPages) {
        uint8_t n = _cruReportCount(page);
        for (uint8_t j = 0; j < n; ++j) {
            if (page.GetCruNumber(j) == cru) {
                report = j;
                return &page;
            }
        }
    }
    return nullptr;
}

int QW_SPServerFactory::_calculateHotSpareLun(int lun, int hotSpareCru,
                                              const std::vector<QW_Page27>& lunPages) {
    // CRU 255 means there is no hot spare, and the LUN serves itself; an unlisted CRU is traced
    // and treated the same way.
    if (hotSpareCru == 255) return lun;
    uint8_t report = 0;
    const QW_Page27* page = _findLunPageOfCru(hotSpareCru, lunPages, report);
    if (page != nullptr) return page->GetLunNumber();
    QW_Trace("QW_SPServerFactory::_calculateHotSpareLun() %d %d", lun, hotSpareCru);
    return lun;
}

QW_LUN QW_SPServerFactory::_buildLun(int spAFlag, const QW_Page27& lunPage,
                                     const QW_Page2B& unitPage, const QW_Page2D* perfPage,
                                     int bindState, const std::vector<QW_Page27>& lunPages) {
    int lun = lunPage.GetLunNumber();
    int ownership = unitPage.GetDefaultOwnership();
    // Example: ownership 1 with the flag set gives default owner 1; ownership 1 with the flag
    // clear gives 2.
    int defaultOwner =
        ((ownership == 0 && spAFlag == 0) || (ownership == 1 && spAFlag == 1)) ? 1 : 2;
    int currentOwner = _lunOwnerConvert(bindState, spAFlag);
    uint8_t reports = _cruReportCount(lunPage);

    if (lunPage.GetBindType() == 6) {  // a hot spare: owned as the LUN it serves
        int serving = _calculateHotSpareLun(lun, lunPage.GetHotSpareCruNum(0), lunPages);
        // When the spare serves no other LUN, the current owner is 0; otherwise it takes the owner
        // of the served LUN's bind state.
        currentOwner = serving == lun ? 0 : _lunOwnerConvert(_getLunBindState(serving), spAFlag);
    }

    bool failed = false;
    bool transitioning = false;
    // The scan stops at the first failed report, at status 2 or below; the listed statuses mark a
    // disk in transition.
    for (uint8_t i = 0; i < reports && !failed; ++i) {
        uint8_t status = lunPage.GetCruStatus(i);
        if (status <= 2) {
            failed = true;
        } else if (status == 3 || status == 6 || status == 8 || status == 9 || status == 11) {
            transitioning = true;
        }
    }
    // Example: bind state 4 with a report of status 1 gives state 6. A failed LUN in bind state 1
    // keeps 1, and other failed states fall through to the transition test.
    int lunState = bindState;
    if (failed && bindState == 3) {
        lunState = 5;
    } else if (failed && bindState == 4) {
        lunState = 6;
    } else if (failed && bindState == 2) {
        lunState = 7;
    } else if (bindState != 1 && transitioning) {
        lunState = 8;
    }

    QW_LUNState state(lun, lunPage.GetBindType(), static_cast<int>(lunPage.GetElementSize()),
                      lunPage.GetRaid3MemorySize(), currentOwner, defaultOwner,
                      unitPage.GetMaxRebuildTime(), unitPage.IsAT(), unitPage.IsAA(),
                      lunPage.IsNMinusOneAndGoEnabled(), unitPage.GetMaximumVerifyTime(), lunState,
                      unitPage.IsBCV(), unitPage.IsOWN());

    unsigned int rebuilt = AtMost100(lunPage.GetPcntRebuilt());
    unsigned int bound = AtMost100(lunPage.GetPcntbound());
    // The model's parts merge on assignment, so each is built once.
    auto buildPerformance = [&]() {
        // Without a performance page, only the rebuilt and bound percentages are recorded.
        if (perfPage == nullptr) return QW_LUNPerformance(lun, rebuilt, bound);
        const QW_Page2D& p = *perfPage;
        unsigned int readHistogram[10];
        unsigned int writeHistogram[10];
        for (uint8_t b = 0; b < 10; ++b) {
            readHistogram[b] = p.GetReadHistogram(b);
            writeHistogram[b] = p.GetWriteHistogram(b);
        }
        // The time of day comes from the page and is placed on the SP clock's date through
        // _makeTimeStamp.
        QW_TimeStamp stamp = _makeTimeStamp(p.GetTimeStampHours(), p.GetTimeStampMinutes(),
                                            p.GetTimeStampSeconds(), p.GetTimeStampHundredths());
        return QW_LUNPerformance(
            lun, p.GetHostReadRequests(), p.GetHostWriteRequests(), p.GetHostBlocksRead(),
            p.GetHostBlocksWrite(), p.GetReadCacheHits(), p.GetReadCacheMisses(),
            p.GetBlockPrefetch(), p.GetUnusedBlockPrefetch(), p.GetWriteHits(), p.GetForceFlush(),
            _hitRatio(p.GetReadHitRatio()), _hitRatio(p.GetWriteHitRatio()), 0, 0,
            p.GetStripeCross(), readHistogram, p.GetReadHistogramOverflow(), writeHistogram,
            p.GetWriteHistogramOverflow(), p.GetTimeStamp(), rebuilt, bound, 0, stamp);
    };
    QW_LUNPerformance performance = buildPerformance();

    QW_LUNCache cache(
        lun, unitPage.IsRCE(), unitPage.IsWCE(), unitPage.GetWriteAsideSize(),
        unitPage.GetIdleDelayTime(), unitPage.GetIdleThreshold(), unitPage.GetPrefetchType(),
        unitPage.GetRetention(), unitPage.GetPrefetchSize(), unitPage.GetPrefetchSize(),
        unitPage.GetSegmentSize(), unitPage.GetSegmentSize(), unitPage.GetMaxPrefetch(),
        unitPage.GetPrefetchDisable(), unitPage.GetPrefetchIdleCount());

    QW_LUNMedia media(lun);
    // One partition is added per report; the replaced location is the hot spare's location only
    // when that spare serves another LUN, and otherwise the disk's own location.
    for (uint8_t i = 0; i < reports; ++i) {
        int prefix = 0;
        int suffix = 0;
        _cruToLocation(lunPage.GetCruNumber(i), prefix, suffix);
        uint8_t hotSpare = lunPage.GetHotSpareCruNum(i);
        int serving = _calculateHotSpareLun(lun, hotSpare, lunPages);
        int replacedPrefix = prefix;
        int replacedSuffix = suffix;
        if (serving != lun) _cruToLocation(hotSpare, replacedPrefix, replacedSuffix);
        media.AddPartition(QW_DiskPartition(lunPage.GetNumPrivateSectors(i),
                                            lunPage.GetNumUserSectors(i), prefix, suffix, lun,
                                            serving, replacedPrefix, replacedSuffix));
    }
    return QW_LUN(performance, cache, state, media);
}

int QW_SPServerFactory::_diskStateConvert(int state) {
    // States 0 to 13 pass through unchanged; any other value is traced and becomes 14.
    if (state >= 0 && state <= 13) return state;
    QW_Trace("QW_SPServerFactory::_diskStateConvert() %d", state);
    return 14;
}

QW_DiskDevice QW_SPServerFactory::_buildDisk(const QW_Page2F& diskPage,
                                             const std::vector<QW_Page27>& lunPages,
                                             const std::string& vendor, const std::string& product,
                                             int diskStateByte) {
    uint8_t cru = diskPage.GetDiskCRUNumber();
    int prefix = 0;
    int suffix = 0;
    _cruToLocation(cru, prefix, suffix);
    uint8_t r = 0;
    const QW_Page27* lunPage = _findLunPageOfCru(cru, lunPages, r);
    // A disk that no LUN page lists counts as bound, with value 1.
    int bound = lunPage == nullptr ? 1 : _isLunBound(lunPage->GetLunNumber());

    auto buildPerformance = [&]() {
        // Disk statistics exist only for a disk in a LUN, with state byte 6 or 7, and only once
        // some performance pages have been read.
        if (lunPage == nullptr || (diskStateByte != 6 && diskStateByte != 7) ||
            unitPerfPages_.empty()) {
            return QW_DiskPerformance(prefix, suffix);
        }
        QW_TimeStamp stamp(platform::Time::Now(), 0);
        // lunPage points into lunPages, so the difference is its index, and that index is used to
        // find the matching performance page.
        size_t i = static_cast<size_t>(lunPage - lunPages.data());
        if (i < unitPerfPages_.size()) {
            const QW_Page2D& p = unitPerfPages_[i];
            stamp = _makeTimeStamp(p.GetTimeStampHours(), p.GetTimeStampMinutes(),
                                   p.GetTimeStampSeconds(), p.GetTimeStampHundredths());
        } else {
            QW_Trace("QW_SPServerFactory::_buildDisk() in %d %d", static_cast<int>(i),
                     static_cast<int>(unitPerfPages_.size()));
        }
        const QW_Page27& l = *lunPage;
        return QW_DiskPerformance(
            prefix, suffix, l.GetNumWrites(r), l.GetNumReads(r), l.GetBlocksRead(r),
            l.GetBlocksWritten(r), l.GetNumReMappedSectors(r), l.GetNumWriteRetries(r),
            l.GetNumReadRetries(r), l.GetNumHardReadErrors(r), l.GetNumHardWriteErrors(r),
            l.GetNumSoftReadErrors(r), l.GetNumSoftWriteErrors(r), l.GetAvgDiskRequestSrvsTime(r),
            l.GetAvgAddressDiff(r), l.GetMaxRequestsInQue(r), l.GetAvgRequestsInQue(r),
            l.GetHighSumBlksSeeked(r), l.GetLowSumBlksSeeked(r), l.GetSumQueLenOnArrival(r),
            l.GetNumArrivalsNonZeroQue(r), l.GetTicksCruIdle(r), l.GetTicksCruBusy(r), stamp);
    };
    QW_DiskPerformance performance = buildPerformance();

    QW_Media media(prefix, suffix);
    if (lunPage != nullptr) {
        int lun = lunPage->GetLunNumber();
        uint8_t hotSpare = lunPage->GetHotSpareCruNum(r);
        int serving = _calculateHotSpareLun(lun, hotSpare, lunPages);
        int replacedPrefix = prefix;
        int replacedSuffix = suffix;
        if (serving != lun) _cruToLocation(hotSpare, replacedPrefix, replacedSuffix);
        media.AddPartition(QW_DiskPartition(lunPage->GetNumPrivateSectors(r),
                                            lunPage->GetNumUserSectors(r), prefix, suffix, lun,
                                            serving, replacedPrefix, replacedSuffix));
    }

    int diskState = _diskStateConvert(diskStateByte);
    if (diskState == 0 && lunPage != nullptr)
        diskState = 1;  // a LUN's disk that is gone was removed
    // Gone and removed disks report capacity 0; otherwise the page value is shifted right by 11,
    // so 4194304 becomes 2048.
    unsigned int capacity =
        (diskState == 0 || diskState == 1) ? 0 : (diskPage.GetCRUCapacity() >> 11);
    // All-ones values are reported as 0: a signature of 0xFFFFFFFF, and a bus or ID of 0xFF.
    uint32_t signature = diskPage.GetBindSignature();
    if (signature == 0xFFFFFFFFu) signature = 0;
    uint8_t bus = diskPage.GetBindTimeSCSIBus();
    uint8_t id = diskPage.GetBindTimeSCSIId();
    if (bus == 0xFF) bus = 0;
    if (id == 0xFF) id = 0;

    std::string diskVendor = vendor;
    std::string diskProduct = product;
    std::string revision;
    // Only cabinet ID 0x20 takes vendor, product and revision from the disk page. Other cabinets
    // use the caller's strings and the revision from the disk's LUN report, or from the disk page
    // when the disk is in no LUN.
    if (page25_.GetCabinetId() == 0x20) {
        diskVendor = diskPage.GetVendorID();
        diskProduct = diskPage.GetProduct();
        revision = diskPage.GetProductRevision();
    } else {
        revision =
            lunPage != nullptr ? lunPage->GetCruProductRevision(r) : diskPage.GetProductRevision();
    }

    QW_DiskState state(prefix, suffix, diskPage.GetSerialNumber(), diskVendor, diskProduct,
                       revision, capacity, diskState, signature, diskPage.DoesDiskNeedFormat(),
                       bound, bus, id);
    return QW_DiskDevice(prefix, suffix, performance, media, state);
}

QW_EventLog QW_SPServerFactory::_buildEventLog(const std::vector<QW_Page31>& eventPages,
                                               int suffix) {
    std::vector<QW_EventLogEntry> entries;
    entries.reserve(eventPages.size());
    for (const QW_Page31& page : eventPages) {
        platform::Time when =
            platform::Time::FromLocalChecked(page.GetYear(), page.GetMonth(), page.GetDayOfMonth(),
                                             page.GetHour(), page.GetMinute(), page.GetSecond());
        // Device type 12, prefix 0 and unit 0 remain unless the subclass's _buildDeviceInformation
        // sets them.
        int deviceType = 12;
        int prefix = 0;
        int unit = 0;
        _buildDeviceInformation(page.InfoByte3(), page.SenseKey0(), page.SenseKey1(), deviceType,
                                prefix, unit);
        int code = page.GetSPEventCode();
        std::string description;
        // A return of 0 means the code has no known string, so the SP's own text up to its first
        // NUL is used instead.
        if (QW_RAIDXX_GLOBALS::GetSPEventString(code, description) == 0)
            description = UpToNul(page.GetASCIIInterp());
        entries.emplace_back(suffix, when, deviceType, prefix, unit, code, page.SenseKey2(),
                             description, static_cast<int>(page.GetExtendedCode1()),
                             static_cast<int>(page.GetExtendedCode2()));

        // Every entry goes into the returned log; reporting to the system log is skipped while the
        // log is closed and on the first poll.
        if (QW_SystemLog::IsOpen() == 0 || firstPoll_ != 0) continue;
        int grade = 0;
        uint8_t high = page.GetInfoByte0();
        // Information byte 0 sets the grade: 6 gives 1, or 2 for the table's codes; 8 gives 2; 9
        // and 10 give 3; any other value is traced and gives 0.
        switch (high) {
            case 6:
                grade = IsWarningEvent(page.GetInfoByte1()) ? 2 : 1;
                break;
            case 8:
                grade = 2;
                break;
            case 9:
            case 10:
                grade = 3;
                break;
            default:
                QW_Trace("%s - %s %d", "QW_SPServerFactory::_buildEventLog()", "Bad severity",
                         high);
                break;
        }
        if (grade < 2) continue;
        if (QW_SystemLog::GetSystemLog() == nullptr) {
            QW_Trace("%s", "QW_SPServerFactory::_buildEventLogNull system log pointer");
            continue;
        }
        std::string name = GetName();
        // The entry just added is the one reported, with the factory's name in its text.
        QW_SystemLog::Report(grade, entries.back().AsString(&name), 1);
    }
    return QW_EventLog(entries, suffix);
}
