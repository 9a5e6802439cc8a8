// Page reading, settings and the cabinet devices of the Pellin factories.
#include "factories/qw_pellin_server_factory.h"

#include <algorithm>
#include <ctime>

#include "connect/qw_command_pages.h"
#include "foundation/qw_globals.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "manage/qw_cache_requests.h"
#include "model/qw_media.h"
#include "model/qw_memory_bank.h"
#include "model/qw_partition.h"
#include "model/qw_sp_parts.h"

namespace {

// Origin of the errors _getNeededPages makes itself and of the LUN page reads it starts.
constexpr const char* kOrigin = "QW_PellinServerFactory::_getNeededPages";
// The default count handed to _eventReadLimit, which gives the number of event pages a poll reads.
constexpr int kDefaultEventReads = 2048;
// Prefix of every cabinet unit and both SPs; also passed to the SP name put in front of error
// texts.
constexpr int kSPCabinet = 6;
// Bank number given to every memory bank, cache and partition of both SPs.
constexpr int kBank = 4;

// One SP's memory, laid out from address 0: firmware area (m), write cache,
// free memory, read cache, RAID-3 area, extended firmware area at the top.
struct MemoryLayout {
    unsigned physical = 0, free = 0, minimum = 0, writeCache = 0, readCache = 0, raid3 = 0,
             extended = 0;

    // Sizes come from page 0x2A for the chosen side. Example: physical 64, system 12, minimum 8,
    // RAID-3 10, read cache 16, write cache 8 gives extended 12 − 8 = 4, used 4 + 10 + 16 + 8 + 8
    // = 46 and free 64 − 46 = 18.
    MemoryLayout(const QW_Page2A& page, bool spA, const char* sizeFormat, const char* freeFormat) {
        physical = spA ? page.GetSPAPhysicalMemorySize() : page.GetSPBPhysicalMemorySize();
        unsigned system = spA ? page.GetSPASystemMemorySize() : page.GetSPBSystemMemorySize();
        raid3 = spA ? page.GetSPARaid3Size() : page.GetSPBRaid3Size();
        readCache = spA ? page.GetSPAReadCacheSize() : page.GetSPBReadCacheSize();
        writeCache = page.GetWriteCacheSize();
        minimum = page.GetMinimumSystemMemorySize();
        // A minimum above the system size would wrap the unsigned subtraction, so it is traced and
        // extended is taken as 0.
        if (minimum > system) {
            QW_Trace(sizeFormat, minimum, system);
            extended = 0;
        } else {
            extended = system - minimum;
        }
        unsigned used = extended + raid3 + readCache + writeCache + minimum;
        // Capping used at physical keeps free at 0 instead of wrapping when the parts add up to
        // more than the SP has.
        if (used > physical) {
            QW_Trace(freeFormat, used, physical);
            used = physical;
        }
        free = physical - used;
    }
    // With the example above the read cache starts at 8 + 8 + 18 = 34 and the RAID-3 area right
    // after it at 34 + 16 = 50.
    unsigned ReadCacheStart() const { return minimum + writeCache + free; }
    unsigned Raid3Start() const { return ReadCacheStart() + readCache; }
};

}  // namespace

// ---- numbering and small conversions ----

void QW_PellinServerFactory::_cruToLocation(uint8_t cru, int& prefix, int& suffix) const {
    // CRUs are numbered six per suffix row: CRU 13 is prefix 13 % 6 + 1 = 2 and suffix 13 / 6 + 4
    // = 6.
    prefix = cru % 6 + 1;
    suffix = cru / 6 + 4;
}

uint8_t QW_PellinServerFactory::_locationToCru(int prefix, int suffix) const {
    // Inverse of _cruToLocation: prefix 2, suffix 6 gives 1 + 2 × 6 = 13; the largest slot polled,
    // prefix 5 at suffix 9, gives 34.
    return static_cast<uint8_t>((prefix - 1) + (suffix - 4) * 6);
}

uint8_t QW_PellinServerFactory::_partitionToCru(const QW_DiskPartition& partition) const {
    return _locationToCru(partition.GetPrefix(), partition.GetSuffix());
}

void QW_PellinServerFactory::_buildDeviceInformation(int eventDeviceType, int byte0, int byte1,
                                                     int& deviceType, int& prefix,
                                                     int& suffix) const {
    // Event device type 0 is a disk located by its two bytes, for example bytes 2 and 1 give
    // prefix 3, suffix 5; types 2 to 5 and 8 are cabinet units under prefix 6 numbered from suffix
    // 1; any other type is traced and reported as device type 12 at prefix 0, suffix 0.
    deviceType = eventDeviceType;
    switch (eventDeviceType) {
        case 0:
            prefix = byte0 + 1;
            suffix = byte1 + 4;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 8:
            prefix = kSPCabinet;
            suffix = byte1 + 1;
            break;
        default:
            prefix = 0;
            suffix = 0;
            deviceType = 12;
            QW_Trace("QW_PellinServerFactory::_buildDeviceInformation() %d", eventDeviceType);
            break;
    }
}

int QW_PellinServerFactory::_getLunBindState(int lun) const {
    return page2A_.GetLUNBindState(static_cast<uint8_t>(lun));
}

int QW_PellinServerFactory::_isLunBound(int lun) const {
    int state = _getLunBindState(lun);
    // Only bind states 2 and 3 count as bound, though _getNeededPages reads the pages of every LUN
    // whose state is not 0.
    return (state == 2 || state == 3) ? 1 : 0;
}

// page26_, page2A_ and the other single pages stay as they are; only the per-poll lists are
// emptied, so the cabinet must be built before this call.
void QW_PellinServerFactory::_clearPageLists() {
    diskPages_.clear();
    lunPages_.clear();
    unitPages_.clear();
    unitPerfPages_.clear();
    eventPages_.clear();
}

void QW_PellinServerFactory::_tagWithSPName(QW_ERROR& result) const {
    // spSuffix_ holds the side of the last poll that got past the SP id check; any value other
    // than 1 or 2 adds no prefix.
    if (!result.IsOK() && (spSuffix_ == 1 || spSuffix_ == 2)) {
        result.AddPrefix(QW_RAIDXX_GLOBALS::SPString(kSPCabinet, spSuffix_));
    }
}

// ---- reading the pages of a poll ----

QW_ERROR QW_PellinServerFactory::_getNeededPages(const std::vector<QW_DeviceFilter>& locations) {
    // Page 0x26 comes first because its SP id decides the side and must match the id recorded on
    // the first poll.
    QW_ERROR result = _sense(page26_);
    if (!result.IsOK()) return result;
    spId_ = page26_.GetSPID();

    // On the first poll the SP id is recorded, and page 0x2E is sensed and written back with its
    // seek record, header and reserved byte zeroed.
    if (firstPoll_ == 1) {
        firstSpId_ = spId_;
        QW_Page2E control;
        result = _sense(control);
        if (!result.IsOK()) return result;
        control.SetSeekRecord(0);
        control.ZeroPageHeader();
        control.ZeroReservedByte();
        result = _select(control);
        if (!result.IsOK()) return result;
    }
    // A later poll answered by the other SP fails with 62 when the id is now 0 and 63 otherwise,
    // before the side or any list is touched.
    if (spId_ != firstSpId_) return QW_MakeError(kOrigin, spId_ == 0 ? 62 : 63);

    spSideList_.clear();
    // SP id 0 gives suffix 1 and puts 1 in spSideList_; any other id gives suffix 2 and puts 0
    // there.
    if (spId_ == 0) {
        spSideList_.push_back(1);
        spSuffix_ = 1;
    } else {
        spSideList_.push_back(0);
        spSuffix_ = 2;
    }

    QW_Page2F disk;
    result = _sense(disk);
    if (!result.IsOK()) return result;
    // Page 0x2F holds one disk at a time: each slot's CRU is written into the page and selected,
    // then the page is sensed again and a copy kept, in location order. The first failure returns
    // with the list partly filled, which the poll's _clearPageLists empties.
    for (const QW_DeviceFilter& location : locations) {
        disk.SetDiskCRUNumber(_locationToCru(location.GetPrefix(), location.GetSuffix()));
        disk.ZeroPageHeader();
        disk.ZeroPage();
        result = _select(disk);
        if (!result.IsOK()) return result;
        result = _sense(disk);
        if (!result.IsOK()) return result;
        diskPages_.push_back(disk);
    }

    // page2A_ stays for the cabinet build as well; here its date and time set the SP clock and its
    // STL flag the statistics logging state shown on the SP.
    result = _sense(page2A_);
    if (!result.IsOK()) return result;
    _initializeTrelkClock(page2A_.GetCurrentSystemDate_Year(), page2A_.GetCurrentSystemDate_Month(),
                          page2A_.GetCurrentSystemDate_Day(), page2A_.GetCurrentSystemTime_Hour(),
                          page2A_.GetCurrentSystemTime_Minute(),
                          page2A_.GetCurrentSystemTime_Second());
    statisticsLogging_ = page2A_.IsSTL();

    // LUNs with bind state 0 are skipped; every other state gets its pages read, and the first
    // failure ends the poll.
    for (uint8_t lun = 0; lun < QW_Page2A::kLunCount; ++lun) {
        if (page2A_.GetLUNBindState(lun) == 0) continue;
        result = _readLunPages(lun, true, kOrigin);
        if (!result.IsOK()) return result;
    }

    result = _sense(page2C_);
    if (!result.IsOK()) return result;
    result = _sense(page25_);
    if (!result.IsOK()) return result;
    result = _sense(page29_);
    if (!result.IsOK()) return result;

    // Event pages come last; their number is whatever _eventReadLimit gives for the default of
    // 2048.
    return _readEventPages(_eventReadLimit(kDefaultEventReads));
}

// ---- settings ----

QW_ERROR QW_PellinServerFactory::_changeWriteCache(const QW_WriteCache& cache) {
    QW_Page2A page;
    // The current page 0x2A is sensed first so every field the request does not set goes back
    // unchanged; the header is zeroed before the select.
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.SetLowWatermark(cache.GetLowWatermark());
    page.SetHighWatermark(cache.GetHighWatermark());
    // Cache type 2 is mirrored and 1 not; any IsMirrored value other than 1 counts as not
    // mirrored, and _buildPellinSP reads type 2 back as mirrored.
    page.SetWriteCacheType(cache.IsMirrored() == 1 ? 2 : 1);
    page.SetCachePageSize(static_cast<uint32_t>(cache.GetPageSize()));
    page.ZeroPageHeader();
    return _select(page);
}

QW_ERROR QW_PellinServerFactory::_changeCacheState(const QW_CacheStateRequest& request) {
    QW_Page2A page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    int enable = request.IsEnabled();
    // Cache type 1 is the write cache, one switch for both SPs; otherwise the request's SP picks
    // the read cache, 1 for SP A and any other value SP B.
    if (request.GetCacheType() == 1) {
        page.SetWEN(enable);
    } else if (request.GetSP() == 1) {
        page.SetARE(enable);
    } else {
        page.SetBRE(enable);
    }
    page.ZeroPageHeader();
    return _select(page);
}

QW_ERROR QW_PellinServerFactory::_changeMemPartition(const QW_MemoryPartitionRequest& request) {
    QW_Page2A page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    // System sizes in the request leave out the firmware minimum m, which is added back both in
    // the totals and in the sizes written.
    unsigned m = page.GetMinimumSystemMemorySize();
    auto total = [&](int readCache, int system) {
        return static_cast<uint16_t>(m + request.GetWriteCacheSize() + readCache +
                                     request.GetRaid3Size() + system);
    };
    // Each SP's total is checked against its own physical size: m 8, write 8, read 16, RAID-3 10
    // and system 4 give 46.
    uint16_t totalA = total(request.GetSPAReadCacheSize(), request.GetSPASystemMemorySize());
    uint16_t totalB = total(request.GetSPBReadCacheSize(), request.GetSPBSystemMemorySize());
    if (totalA > page.GetSPAPhysicalMemorySize() || totalB > page.GetSPBPhysicalMemorySize()) {
        QW_Trace("QW_PellinServerFactory::_changeMemPartition() %d, %d", totalA, totalB);
        // An oversized request is traced and the OK sense result is returned, so nothing is
        // written.
        return result;
    }
    page.SetCachePageSize(static_cast<uint32_t>(request.GetPageSize()));
    page.SetWriteCacheSize(static_cast<uint32_t>(request.GetWriteCacheSize()));
    page.SetSPAReadCacheSize(static_cast<uint32_t>(request.GetSPAReadCacheSize()));
    page.SetSPBReadCacheSize(static_cast<uint32_t>(request.GetSPBReadCacheSize()));
    // The one RAID-3 size of the request is written for both SPs.
    page.SetSPARaid3Size(static_cast<uint32_t>(request.GetRaid3Size()));
    page.SetSPBRaid3Size(static_cast<uint32_t>(request.GetRaid3Size()));
    page.SetSPASystemMemorySize(static_cast<uint32_t>(request.GetSPASystemMemorySize()) + m);
    page.SetSPBSystemMemorySize(static_cast<uint32_t>(request.GetSPBSystemMemorySize()) + m);
    page.ZeroPageHeader();
    return _select(page);
}

QW_ERROR QW_PellinServerFactory::_updateStatLogging(const QW_StatsLogRequest& request) {
    QW_Page2A page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    // Only the SP this pipe talks to can be changed; another SP gives error 26 before anything is
    // written.
    if (request.GetSP() != spSuffix_)
        return QW_MakeError("QW_PellinServerFactory::_updateStatLogging", 26);
    // A reset turns logging off and then on with two selects; the second runs only when the first
    // succeeded.
    if (request.IsResetRequested() == 1) {
        page.SetSTL(0);
        result = _select(page);
        if (!result.IsOK()) return result;
        page.SetSTL(1);
        return _select(page);
    }
    page.SetSTL(request.IsLoggingEnabled() == 1 ? 1 : 0);
    return _select(page);
}

QW_ERROR QW_PellinServerFactory::_changeTime(platform::Time time, int batteryTestTime) {
    // The time is broken down in the host's local time zone; an invalid time or a failed
    // conversion gives error 45 before the SP is asked.
    time_t unix = static_cast<time_t>(time.ToUnix());
    struct tm local {};
    if (!time.IsValid() || localtime_r(&unix, &local) == nullptr) {
        return QW_MakeError("QW_PellinServerFactory::_changeTime", 45);
    }
    QW_Page2A page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    if (batteryTestTime == 1) {
        // The battery test keeps only weekday and time of day; tm_wday runs from 0, so it is
        // stored plus one.
        page.SetBBUTestDay(static_cast<uint32_t>(local.tm_wday + 1));
        page.SetBBUTestTime_Hour(static_cast<uint32_t>(local.tm_hour));
        page.SetBBUTestTime_Minute(static_cast<uint32_t>(local.tm_min));
    } else {
        // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
        page.SetCurrentSystemDate_Year(static_cast<uint32_t>(local.tm_year + 1900));
        page.SetCurrentSystemDate_Month(static_cast<uint32_t>(local.tm_mon + 1));
        page.SetCurrentSystemDate_Day(static_cast<uint32_t>(local.tm_mday));
        page.SetCurrentSystemTime_Hour(static_cast<uint32_t>(local.tm_hour));
        page.SetCurrentSystemTime_Minute(static_cast<uint32_t>(local.tm_min));
        page.SetCurrentSystemTime_Second(static_cast<uint32_t>(local.tm_sec));
    }
    page.ZeroPageHeader();
    return _select(page);
}

QW_ERROR QW_PellinServerFactory::_bindLun(const QW_LUN& lun) {
    QW_Page20 page(44);  // the older SPs' bind page
    QW_ERROR result = _prepareBindPage(page, lun);
    if (!result.IsOK()) return result;
    // An enabled NM1 setting is not sent; it is only traced.
    if (lun.IsNMinusOneGoEnabled() == 1)
        QW_Trace("QW_PellinServerFactory::_bindLun() - can't set NM1");
    // RAID type 5 sends its RAID-3 memory size; any other type sends 255.
    page.SetRAID3MemAlloc(lun.GetRAIDType() == 5 ? static_cast<uint32_t>(lun.GetRAID3MemorySize())
                                                 : 255u);
    // The checksum is computed after every field is set, so it covers the values actually sent.
    page.SetChecksum(page.CalculateChecksum());
    return _select(page);
}

// ---- the cabinet's devices ----

std::vector<QW_PellinSPDevice> QW_PellinServerFactory::_createSPList() {
    std::vector<QW_PellinSPDevice> sps;
    sps.reserve(2);
    // The SP with id 0 is put first, so the list holds suffix 1 then suffix 2 whichever SP answers
    // the pipe.
    if (page26_.GetSPID() == 0) {
        sps.push_back(_buildPellinSP());
        sps.push_back(_buildPellinPeerSP());
    } else {
        sps.push_back(_buildPellinPeerSP());
        sps.push_back(_buildPellinSP());
    }
    return sps;
}

QW_PellinSPDevice QW_PellinServerFactory::_buildPellinSP() {
    const int suffix = spSuffix_;
    const bool spA = spId_ == 0;
    // Types 1, 2, 7, 10 and 11 have five internal buses and 3 to 6 two; an unknown type is traced
    // and stays at two.
    int buses = 2;
    switch (page26_.GetCabinetType()) {
        case 1:
        case 2:
        case 7:
        case 10:
        case 11:
            buses = 5;
            break;
        case 3:
        case 4:
        case 5:
        case 6:
            buses = 2;
            break;
        default:
            QW_Trace("QW_PellinServerFactory::_buildPellinSP %d", page26_.GetCabinetType());
            break;
    }
    const QW_Page2C& p = page2C_;
    auto I = [](uint32_t v) { return static_cast<int>(v); };
    // Counters of buses 3 to 5 are reported only for five-bus cabinets; two-bus cabinets give 0
    // for them.
    auto wide = [&](uint32_t v) { return buses == 5 ? I(v) : 0; };
    QW_TimeStamp stamp = _makeTimeStamp(p.GetTimeStampHours(), p.GetTimeStampMinutes(),
                                        p.GetTimeStampSeconds(), p.GetTimeStampHundredths());
    QW_SPPerformance performance(
        stamp, kSPCabinet, suffix, page25_.GetTargetId(), I(p.GetHostBusIdleTicks()),
        I(p.GetHostBusyTicks()), buses, I(p.GetSPIdleTicks()), I(p.GetSPBusyTicks()),
        I(page26_.GetReadReq()), I(page26_.GetWriteReq()), I(p.GetBlocksRead()),
        I(p.GetBlocksWrite()), I(p.GetSumQueueLengths()), I(p.GetArrivalsNonzero()),
        I(page26_.GetMaxOutstandingReq()), I(page26_.GetAvgOutstandingReq()),
        I(page26_.GetHardErrors()), I(p.GetIntBus1_IdleTicks()), I(p.GetIntBus1_BusyTicks()),
        I(p.GetIntBus2_IdleTicks()), I(p.GetIntBus2_BusyTicks()), wide(p.GetIntBus3_IdleTicks()),
        wide(p.GetIntBus3_BusyTicks()), wide(p.GetIntBus4_IdleTicks()),
        wide(p.GetIntBus4_BusyTicks()), wide(p.GetIntBus5_IdleTicks()),
        wide(p.GetIntBus5_BusyTicks()));
    QW_SPState state(kSPCabinet, suffix, QW_Device::kStatePresent, I(page26_.GetSPModelNumber()),
                     I(page25_.GetSignature()), I(page25_.GetPeerSignature()), statisticsLogging_,
                     page26_.GetMCodeMajorRevNum(), page26_.GetMCodeMinorRevNum(),
                     page26_.GetMCodePassNum(), page2A_.GetPROMMajorRevision(),
                     page2A_.GetPROMMinorRevision(), page2A_.GetPROMPassNumber(), spClock_);
    MemoryLayout memory(page2A_, spA, "QW_PellinServerFactory::_buildPellinSP() %d %d",
                        "QW_PellinServerFactory::_buildPellinSP() %d %d");
    QW_MemoryBank bank(kBank, I(memory.physical), I(memory.free), 0, suffix);
    int mirrored = page2A_.GetWriteCacheType() == 2 ? 1 : 0;
    // The page holds both sides' write cache page counts, so own and other swap depending on which
    // SP this is.
    int ownPages = spA ? page2A_.GetSPAWriteCachePages() : page2A_.GetSPBWriteCachePages();
    int otherPages = spA ? page2A_.GetSPBWriteCachePages() : page2A_.GetSPAWriteCachePages();
    QW_WriteCache writeCache(
        memory.minimum, memory.writeCache, kBank, suffix, page2A_.GetCachePageSize(), mirrored,
        page2A_.GetHighWatermark(), page2A_.GetLowWatermark(), ownPages, otherPages,
        page2A_.GetUnusedCachePages(), p.GetDirtyPages(), p.GetPagesOwned(),
        I(p.GetHighWatermarkFlushOn()), I(p.GetIdleFlush()), I(p.GetLowWatermarkFlushOff()),
        I(p.GetWriteCacheFlushes()), I(p.GetWriteCacheBlocksFlushed()),
        I(_hitRatio(p.GetWriteHitRatio())), page2A_.GetWriteCacheState());
    QW_ReadCache readCache(memory.ReadCacheStart(), memory.readCache, kBank, suffix,
                           page2A_.GetCachePageSize(), I(_hitRatio(p.GetReadHitRatio())),
                           spA ? page2A_.GetSPAReadCacheState() : page2A_.GetSPBReadCacheState());
    QW_R3Partition raid3(memory.Raid3Start(), memory.raid3, kBank, suffix);
    // The firmware area starts at address 0 and spans the minimum size; the extended area's start
    // is _sizeLess of physical and extended size.
    QW_MemoryPartition trelk(0, memory.minimum, QW_MemoryPartition::kTrelk, "TrelkControl", kBank,
                             suffix);
    QW_MemoryPartition extended(_sizeLess(memory.physical, memory.extended), memory.extended,
                                QW_MemoryPartition::kExtended, "TrelkExtended", kBank, suffix);
    return QW_PellinSPDevice(kSPCabinet, suffix, performance, state, bank, writeCache, readCache,
                             raid3, trelk, extended, _buildEventLog(eventPages_, suffix));
}

QW_PellinSPDevice QW_PellinServerFactory::_buildPellinPeerSP() {
    // The peer takes the other suffix and, through spA, the opposite side's memory and read cache
    // fields.
    const int suffix = spSuffix_ == 1 ? 2 : 1;
    const bool spA = spId_ != 0;  // the peer of SP A is SP B
    auto I = [](uint32_t v) { return static_cast<int>(v); };
    // A peer id of 0xFF marks the peer slot empty; its caches then get state 8 instead of the
    // page's states.
    int deviceState =
        page25_.GetPeerId() == 0xFF ? QW_Device::kStateEmpty : QW_Device::kStatePresent;
    QW_SPPerformance performance(kSPCabinet, suffix, 1);
    // The signatures swap relative to the local SP: the page's peer signature is the peer's own
    // one.
    QW_SPState state(kSPCabinet, suffix, deviceState, I(page25_.GetPeerSignature()),
                     I(page25_.GetSignature()), spClock_);
    MemoryLayout memory(page2A_, spA,
                        "QW_PellinServerFactory::_buildPellinPeerSP() invalid memory size %d %d",
                        "QW_PellinServerFactory::_buildPellinPeerSP() invalid free space %d %d");
    QW_MemoryBank bank(kBank, I(memory.physical), I(memory.free), 0, suffix);
    bool present = deviceState == QW_Device::kStatePresent;
    int mirrored = page2A_.GetWriteCacheType() == 2 ? 1 : 0;
    QW_WriteCache writeCache(memory.minimum, memory.writeCache, kBank, suffix,
                             page2A_.GetCachePageSize(), mirrored, page2A_.GetHighWatermark(),
                             page2A_.GetLowWatermark(), present ? page2A_.GetWriteCacheState() : 8);
    int readState = spA ? page2A_.GetSPAReadCacheState() : page2A_.GetSPBReadCacheState();
    QW_ReadCache readCache(memory.ReadCacheStart(), memory.readCache, kBank, suffix,
                           page2A_.GetCachePageSize(), present ? readState : 8);
    QW_R3Partition raid3(memory.Raid3Start(), memory.raid3, kBank, suffix);
    QW_MemoryPartition trelk(0, memory.minimum, QW_MemoryPartition::kTrelk, "DummyTrelk", kBank,
                             suffix);
    QW_MemoryPartition extended(_sizeLess(memory.physical, memory.extended), memory.extended,
                                QW_MemoryPartition::kExtended, "DummyExtended", kBank, suffix);
    return QW_PellinSPDevice(kSPCabinet, suffix, performance, state, bank, writeCache, readCache,
                             raid3, trelk, extended, _buildEventLog({}, suffix));
}

std::vector<QW_DiskDevice> QW_PellinServerFactory::_createPellinDiskList() {
    std::vector<QW_DiskDevice> disks;
    // An empty list is only traced; the method still returns, with no disks.
    if (diskPages_.empty())
        QW_Trace("QW_PellinServerFactory::_createPellinDiskList() _page2fList empty");
    disks.reserve(diskPages_.size());
    // The page holds 52 descriptors, whatever count it reports.
    unsigned descriptors =
        std::min<unsigned>(page29_.GetMaximumCRUNumber(), QW_Page29::kDescriptors);
    for (const QW_Page2F& page : diskPages_) {
        uint8_t cru = page.GetDiskCRUNumber();
        std::string vendor;
        std::string product;
        int state = 0;
        bool found = false;
        // The first descriptor with the disk's CRU number and CRU type 0 gives vendor, product and
        // state; when none matches the disk is still built, after a trace, with empty strings and
        // state 0.
        for (unsigned j = 0; j < descriptors && !found; ++j) {
            uint8_t d = static_cast<uint8_t>(j);
            if (page29_.GetCRUNumber(d) != cru || page29_.GetCRUType(d) != 0) continue;
            vendor = page29_.GetVendorID(d);
            product = page29_.GetProductID(d);
            state = page29_.GetCRUState(d);
            found = true;
        }
        if (!found)
            QW_Trace("QW_PellinServerFactory::_createPellinDiskList() CRU Number not found %d",
                     cru);
        // Disks keep the order of diskPages_, which is the location order of the poll.
        disks.push_back(_buildDisk(page, lunPages_, vendor, product, state));
    }
    return disks;
}

namespace {

// Walks page 0x29's descriptors for units of one CRU type; the k-th found
// takes the k-th expected suffix.
template <class Device, class Make>
std::vector<Device> UnitList(const QW_Page29& page, uint8_t type, const std::vector<int>& suffixes,
                             const char* traceFormat, Make make) {
    // Units are matched by order, not CRU number: with suffixes {1, 2, 3} the first three
    // descriptors of the type become suffixes 1, 2 and 3, and any later ones are ignored.
    std::vector<Device> units;
    // Descriptors 0 to the maximum CRU number, within the 52 the page holds.
    unsigned last = std::min<unsigned>(page.GetMaximumCRUNumber(), QW_Page29::kDescriptors - 1);
    for (unsigned j = 0; j <= last && units.size() < suffixes.size(); ++j) {
        uint8_t d = static_cast<uint8_t>(j);
        if (page.GetCRUType(d) != type) continue;
        units.push_back(make(suffixes[units.size()], page.GetCRUState(d)));
    }
    // Fewer units than suffixes is traced with the found and expected counts, and the short list
    // is returned.
    if (units.size() < suffixes.size()) {
        QW_Trace(traceFormat, static_cast<int>(units.size()), static_cast<int>(suffixes.size()));
    }
    return units;
}

// CRU state 1 is present and 0 empty; state 2 is empty only for a battery; every other state is
// invalid.
int UnitState(int cruState, bool battery) {
    if (cruState == 1) return QW_Device::kStatePresent;
    if (cruState == 0 || (battery && cruState == 2)) return QW_Device::kStateEmpty;
    return QW_Device::kStateInvalid;
}

}  // namespace

std::vector<QW_FanDevice> QW_PellinServerFactory::_createPellinFanList(
    const std::vector<int>& suffixes) {
    // Fans are CRU type 2 on page 0x29, power supplies type 3 and batteries type 5.
    return UnitList<QW_FanDevice>(
        page29_, 2, suffixes, "QW_PellinServerFactory::_createPellinFanList() %d %d",
        [](int suffix, int state) {
            return QW_FanDevice(kSPCabinet, suffix, UnitState(state, false));
        });
}

std::vector<QW_PowerDevice> QW_PellinServerFactory::_createPowerSupplyList(
    const std::vector<int>& suffixes) {
    return UnitList<QW_PowerDevice>(
        page29_, 3, suffixes, "QW_PellinServerFactory::_createPowerSupplyList() %d %d",
        [](int suffix, int state) {
            return QW_PowerDevice(kSPCabinet, suffix, UnitState(state, false));
        });
}

std::vector<QW_BatteryDevice> QW_PellinServerFactory::_createBatteryList(
    const std::vector<int>& suffixes) {
    // The test schedule is read once from page 0x2A and given to every battery found.
    int day = static_cast<int>(QW_GLOBALS::DayOfWeekConvert(page2A_.GetBBUTestDay()));
    int hour = page2A_.GetBBUTestTime_Hour();
    int minute = page2A_.GetBBUTestTime_Minute();
    return UnitList<QW_BatteryDevice>(
        page29_, 5, suffixes, "QW_PellinServerFactory::_createBatteryList() %d %d",
        [&](int suffix, int state) {
            return QW_BatteryDevice(kSPCabinet, suffix, UnitState(state, true), day, hour, minute);
        });
}
