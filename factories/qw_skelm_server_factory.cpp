// The Skelm factory's poll and the SP objects of its DPE.
#include "factories/qw_skelm_server_factory.h"

#include <list>
#include <new>

#include "foundation/qw_memory.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_skelm_subsystem.h"
#include "model/qw_memory_bank.h"
#include "model/qw_partition.h"
#include "model/qw_sp_models.h"
#include "model/qw_sp_parts.h"
#include "model/qw_vtrelk.h"

namespace {

// Bank IDs of the two SP models: write cache, read cache, system memory.
struct Banks {
    // Bank IDs passed to the write cache, the read cache and the system memory bank of one SP
    // object.
    int writeCache, readCache, system;
};
// A nonzero model flag (the V9 SP) gives three separate banks 1, 2 and 3; the other model places
// all three on bank 6.
Banks BanksOf(int v9) { return v9 ? Banks{1, 2, 3} : Banks{6, 6, 6}; }

// The SPs are built only while a poll holds its pages; outside a poll they
// read as from a page that reports nothing.
template <class Page>
const Page& EmptyPage() {
    // A single default-constructed page per type, shared by all calls, used in place of any page
    // pointer that is null.
    static const Page page;
    return page;
}

}  // namespace

// Reads the pages, builds one LUN per unit, then the DPE and DAE cabinets, and appends a Skelm
// subsystem that owns them to returned. The page lists are cleared on both the error path and the
// success path, so each poll reads them again.
QW_ERROR QW_SkelmServerFactory::_poll(QW_PollRequest* request, QW_ObjectList& returned) {
    QW_ERROR result = _getNeededPages();
    if (!result.IsOK()) {
        _clearPageLists();
        // Only suffix 1 or 2 names an SP, so any other suffix leaves the error untagged.
        if (spSuffix_ == 1 || spSuffix_ == 2)
            result.AddPrefix(QW_RAIDXX_GLOBALS::SPString(7, spSuffix_));
        return result;
    }

    std::list<QW_LUN> luns;
    int a = _spAFlag();
    // LUN pages and unit pages are paired by index; surplus entries in the longer list are
    // ignored.
    size_t n = std::min(lunPages_.size(), unitPages_.size());
    for (size_t i = 0; i < n; ++i) {
        const QW_Page2B& unit = unitPages_[i];
        int own = unit.IsOWN();
        // The owner is 0 when the unit's OWN bit equals this SP's A flag (both 0 or both 1),
        // otherwise 1. For example, OWN 1 with A flag 0 gives owner 1, and so does any OWN value
        // other than 0 or 1.
        int ownerSpId = ((own == 0 && a == 0) || (own == 1 && a == 1)) ? 0 : 1;
        int bindState = systemPage_->GetLUNState_BindState(unit.GetLunNumber());
        const QW_Page2D* perf = nullptr;
        // A performance page is attached only if statistics logging is 1, the LUN's owner equals
        // the SP ID reported by the enclosure page, and a page exists at this index; otherwise the
        // LUN gets null.
        if (statisticsLogging_ == 1 && ownerSpId == enclosurePage_->GetSPID() &&
            i < unitPerfPages_.size()) {
            perf = &unitPerfPages_[i];
        }
        luns.push_back(_buildLun(a, lunPages_[i], unit, perf, bindState, lunPages_));
    }

    // The DPE takes prefix 7. Each further enclosure's DAE takes its enclosure ID plus 7, so
    // enclosure ID 2 gives prefix 9.
    std::unique_ptr<QW_DPECabinet> dpe = _buildDPECabinet(7);

    std::list<QW_DAECabinet> daes;
    uint8_t enclosures = _enclosureCount();
    // Starts at 1 because enclosure 0 is the DPE, whose fault, chassis and state come from
    // enclosure 0.
    for (uint8_t e = 1; e < enclosures; ++e) {
        std::unique_ptr<QW_DAECabinet> dae =
            _buildDAECabinet(e, enclosurePage_->GetEnclosureID(e) + 7);
        // A DAE that could not be built is skipped; a built one is copied into the list.
        if (dae != nullptr) daes.push_back(*dae);
    }
    // Adds one more cabinet for each entry in missingDiskPages_, built by that entry's index.
    for (size_t i = 0; i < missingDiskPages_.size(); ++i) {
        std::unique_ptr<QW_DAECabinet> dae = _buildMissingDAECabinet(i);
        if (dae != nullptr) daes.push_back(*dae);
    }

    QW_FactoryHostConnection connection = _makeHostConnection(*request);
    QW_VTrelkFeatures features(
        systemPage_->GetAutoFormatState(), systemPage_->GetDiskWriteCacheState_Type1(),
        systemPage_->GetDiskWriteCacheState_Type0(), systemPage_->GetRAIDOptimizationType(),
        systemPage_->IsDownloadToSpecificDisksSupported());
    std::unique_ptr<QW_SkelmSubsystem> subsystem =
        QW_CreateOrExit<QW_SkelmSubsystem>(connection, *dpe, daes, luns, features);
    returned.push_back(subsystem.release());

    _clearPageLists();
    // Cleared only after a poll succeeds, so a failed first poll still counts as the first on the
    // next try.
    firstPoll_ = 0;
    return QW_ERROR();
}

std::unique_ptr<QW_DPECabinet> QW_SkelmServerFactory::_buildDPECabinet(int prefix) {
    std::vector<QW_DiskDevice> disks;
    // Room for 10 disks is reserved before the list is filled.
    disks.reserve(10);
    _createDiskList(0, prefix, disks);
    std::vector<QW_FanDevice> fans = _createFanList(0, prefix);
    std::vector<QW_PowerDevice> supplies = _createPowerSupplyList(0, prefix);
    std::vector<QW_BatteryDevice> batteries = _createBatteryList(0, prefix);
    std::vector<QW_LCCDevice> lccs = _createLCCList(0, prefix);
    std::vector<std::unique_ptr<QW_SPDevice>> sps;
    // The pointer list only borrows from sps, so these pointers stay valid only while sps lives,
    // which covers the cabinet constructor call below.
    _createSPList(sps);
    std::vector<QW_SPDevice*> spPointers;
    for (auto& sp : sps) spPointers.push_back(sp.get());

    int fault = 0, chassis = 0, state = 0;
    // With no enclosure page, the cabinet's fault, chassis and state default to 0.
    if (enclosurePage_ != nullptr) {
        fault = enclosurePage_->IsEnclosureFLT(0);
        chassis = enclosurePage_->GetChassisType(0);
        state = enclosurePage_->GetEnclosureState(0);
    }
    std::string name =
        systemPage_ != nullptr ? systemPage_->GetSystemSerialNumber() : std::string();
    return QW_CreateOrExit<QW_DPECabinet>(
        prefix, fault, chassis, name, state, QW_PointersTo(disks), QW_PointersTo(fans),
        QW_PointersTo(supplies), QW_PointersTo(lccs), QW_PointersTo(batteries), spPointers);
}

void QW_SkelmServerFactory::_createSPList(std::vector<std::unique_ptr<QW_SPDevice>>& sps) {
    // If the enclosure page reports SP ID 0, this SP goes first and its peer second. Otherwise,
    // including when there is no enclosure page, the peer goes first.
    if (enclosurePage_ != nullptr && enclosurePage_->GetSPID() == 0) {
        sps.push_back(_buildSP());
        sps.push_back(_buildPeerSP());
    } else {
        sps.push_back(_buildPeerSP());
        sps.push_back(_buildSP());
    }
}

std::unique_ptr<QW_SPDevice> QW_SkelmServerFactory::_buildSP() {
    // S is this SP's suffix; x selects this SP's entries in the per-SP page fields, and p selects
    // the entries that _buildPeerSP reads for the peer.
    const int S = spSuffix_;
    const uint8_t x = static_cast<uint8_t>(spId_);
    const uint8_t p = static_cast<uint8_t>(_spAFlag());
    const int v9 = spModelFlag_;
    const Banks banks = BanksOf(v9);
    // A missing page reads as an empty page, so an SP can still be built without it.
    const QW_Page37& sys = systemPage_ != nullptr ? *systemPage_ : EmptyPage<QW_Page37>();
    const QW_Page38& mem = memoryPage_ != nullptr ? *memoryPage_ : EmptyPage<QW_Page38>();
    const QW_Page33& encl = enclosurePage_ != nullptr ? *enclosurePage_ : EmptyPage<QW_Page33>();
    const QW_Page2C& perf = page2C_;

    QW_TimeStamp stamp = _makeTimeStamp(perf.GetTimeStampHours(), perf.GetTimeStampMinutes(),
                                        perf.GetTimeStampSeconds(), perf.GetTimeStampHundredths());
    // Converts unsigned counters to int; values of 2^31 or more come out negative.
    auto I = [](uint32_t v) { return static_cast<int>(v); };
    QW_SPPerformance performance(
        stamp, 7, S, page25_.GetTargetId(), I(perf.GetHostBusIdleTicks()),
        I(perf.GetHostBusyTicks()), 1, I(perf.GetSPIdleTicks()), I(perf.GetSPBusyTicks()),
        I(perf.GetReadRequests()), I(perf.GetWriteRequests()), I(perf.GetBlocksRead()),
        I(perf.GetBlocksWrite()), I(perf.GetSumQueueLengths()), I(perf.GetArrivalsNonzero()),
        I(page26_.GetMaxOutstandingReq()), I(page26_.GetAvgOutstandingReq()),
        I(page26_.GetHardErrors()), I(perf.GetIntBus1_IdleTicks()), I(perf.GetIntBus1_BusyTicks()),
        0, 0, 0, 0, 0, 0, 0, 0);
    QW_SPState state(7, S, QW_Device::kStatePresent, I(page26_.GetSPModelNumber()),
                     I(page25_.GetSignature()), I(page25_.GetPeerSignature()), statisticsLogging_,
                     page26_.GetMCodeMajorRevNum(), page26_.GetMCodeMinorRevNum(),
                     page26_.GetMCodePassNum(), sys.GetPROMMajorRevision(),
                     sys.GetPROMMinorRevision(), sys.GetPROMPassRevision(), spClock_);

    QW_MemoryBank frontEnd;
    QW_MemoryBank backEnd;
    QW_R3Partition raid3Read;
    unsigned int control = 0;
    // Sizes are shifted right by 10, so 65536 becomes 64. For V9, the control size is _sizeLess of
    // the physical size and the CPU free space. For V7 it uses the CPU RAM size instead, and there
    // are no front-end, back-end or RAID3 read figures.
    if (v9) {
        frontEnd = QW_MemoryBank(1, I(mem.GetFrontEndRamSize(x) >> 10),
                                 I(mem.GetFrontEndRamFreeSpace(x) >> 10), 0, S);
        backEnd = QW_MemoryBank(2, I(mem.GetBackEndRamSize(x) >> 10),
                                I(mem.GetBackEndRamFreeSpace(x) >> 10), 0, S);
        raid3Read =
            QW_R3Partition(mem.GetReadCacheMemAllocation(x), mem.GetRaid3MemAllocation(), 2, S);
        control = _sizeLess(mem.GetPhysicalSize(x), mem.GetCPURamFreeSpace(x)) >> 10;
    } else {
        control = _sizeLess(mem.GetPhysicalSize(x), mem.GetCPURamSize(x)) >> 10;
    }
    QW_MemoryBank system(banks.system, I(mem.GetPhysicalSize(x) >> 10),
                         I(mem.GetCPURamFreeSpace(x) >> 10), 0, S);

    // The cache counts as mirrored only when this SP's write cache type is 2.
    int mirrored = sys.GetWriteCacheType(x) == 2 ? 1 : 0;
    // Combines this SP's watermarks and owned pages, the peer's owned pages (index p), and the
    // flush counters and write hit ratio from page 0x2C.
    QW_WriteCache writeCache(
        0, mem.GetWriteCacheMemAllocation(), banks.writeCache, S, sys.GetCachePageSize(), mirrored,
        sys.GetHighWatermark(x), sys.GetLowWatermark(x), sys.GetCachePagesOwned(x),
        sys.GetCachePagesOwned(p), sys.GetCachePagesUnassigned(x), perf.GetDirtyPages(),
        perf.GetPagesOwned(), I(perf.GetHighWatermarkFlushOn()), I(perf.GetIdleFlush()),
        I(perf.GetLowWatermarkFlushOff()), I(perf.GetWriteCacheFlushes()),
        I(perf.GetWriteCacheBlocksFlushed()), I(_hitRatio(perf.GetWriteHitRatio())),
        sys.GetWriteCacheState(x));
    QW_ReadCache readCache(0, mem.GetReadCacheMemAllocation(x), banks.readCache, S,
                           sys.GetCachePageSize(), I(_hitRatio(perf.GetReadHitRatio())),
                           sys.GetReadCacheState(x));
    QW_R3Partition raid3Write(mem.GetWriteCacheMemAllocation(), mem.GetRaid3MemAllocation(),
                              banks.writeCache, S);
    QW_MemoryPartition trelk(0, control, QW_MemoryPartition::kTrelk, "TrelkControl", banks.system,
                             S);
    QW_MemoryPartition extended(0, mem.GetExtraBuffersMemAllocation(x),
                                QW_MemoryPartition::kExtended, "TrelkExtended", banks.system, S);

    // Each enclosure is listed by its ID plus 7; the CC flag is 1 if any enclosure reports CC as
    // 1.
    std::vector<int> enclosures;
    int cc = 0;
    uint8_t count = _enclosureCount();
    for (uint8_t e = 0; e < count; ++e) {
        enclosures.push_back(encl.GetEnclosureID(e) + 7);
        if (encl.IsEnclosureCC(e) == 1) cc = 1;
    }
    // The PLE flag is inverted: 1 becomes 0, and any other value becomes 1.
    QW_SkelmLoopState loop(S, encl.IsDN(), encl.IsFLF(), encl.IsSLF(), encl.IsPLE() == 1 ? 0 : 1,
                           encl.IsDM(), encl.IsLFE(), cc, enclosures);
    QW_EventLog log = _buildEventLog(eventPages_, S);

    // Only the V9 object takes the front-end and back-end banks and the RAID3 read partition.
    if (v9) {
        return QW_CreateOrExit<QW_V9SPDevice>(7, S, performance, state, frontEnd, backEnd, system,
                                              writeCache, readCache, raid3Write, raid3Read, trelk,
                                              extended, loop, log);
    }
    return QW_CreateOrExit<QW_V7SPDevice>(7, S, performance, state, system, writeCache, readCache,
                                          raid3Write, trelk, extended, loop, log);
}

std::unique_ptr<QW_SPDevice> QW_SkelmServerFactory::_buildPeerSP() {
    // The peer suffix is 2 when this SP is 1; suffix 2, or any other value, gives 1.
    const int P = spSuffix_ == 1 ? 2 : 1;
    const uint8_t p = static_cast<uint8_t>(_spAFlag());
    const int v9 = spModelFlag_;
    const Banks banks = BanksOf(v9);
    const QW_Page37& sys = systemPage_ != nullptr ? *systemPage_ : EmptyPage<QW_Page37>();
    const QW_Page38& mem = memoryPage_ != nullptr ? *memoryPage_ : EmptyPage<QW_Page38>();
    auto I = [](uint32_t v) { return static_cast<int>(v); };

    // A peer ID of 0xFF marks the peer slot as empty; the peer's memory sizes then stay 0 and its
    // cache states read 8.
    bool present = page25_.GetPeerId() != 0xFF;
    int deviceState = present ? QW_Device::kStatePresent : QW_Device::kStateEmpty;
    QW_SPPerformance performance(7, P, 1);
    QW_SPState state(7, P, deviceState, I(page25_.GetPeerSignature()), I(page25_.GetSignature()),
                     spClock_);

    uint32_t frontSize = 0, frontFree = 0, backSize = 0, backFree = 0, physical = 0, cpuFree = 0;
    if (present) {
        if (v9) {
            frontSize = mem.GetFrontEndRamSize(p) >> 10;
            frontFree = mem.GetFrontEndRamFreeSpace(p) >> 10;
            backSize = mem.GetBackEndRamSize(p) >> 10;
            backFree = mem.GetBackEndRamFreeSpace(p) >> 10;
        }
        physical = mem.GetPhysicalSize(p) >> 10;
        cpuFree = mem.GetCPURamFreeSpace(p) >> 10;
    }
    QW_MemoryBank frontEnd;
    QW_MemoryBank backEnd;
    QW_R3Partition raid3Read;
    // Computed from the peer's page values whether or not the peer is present. For V7 it is
    // further reduced by the write, read and RAID3 allocations; e.g. a 100 KB difference less
    // 20+30+10 is passed to _sizeLess as 100 and 60.
    unsigned int control = _sizeLess(mem.GetPhysicalSize(p), mem.GetCPURamFreeSpace(p)) >> 10;
    if (v9) {
        frontEnd = QW_MemoryBank(1, I(frontSize), I(frontFree), 0, P);
        backEnd = QW_MemoryBank(2, I(backSize), I(backFree), 0, P);
        raid3Read =
            QW_R3Partition(mem.GetReadCacheMemAllocation(p), mem.GetRaid3MemAllocation(), 2, P);
    } else {
        control =
            _sizeLess(control, uint32_t{mem.GetWriteCacheMemAllocation()} +
                                   mem.GetReadCacheMemAllocation(p) + mem.GetRaid3MemAllocation());
    }
    QW_MemoryBank system(banks.system, I(physical), I(cpuFree), 0, P);

    int mirrored = sys.GetWriteCacheType(p) == 2 ? 1 : 0;
    // Write state 3 is kept only when the peer is present and reports 3; every other case reports
    // 8.
    int writeState = (sys.GetWriteCacheState(p) == 3 && present) ? 3 : 8;
    QW_WriteCache writeCache(0, mem.GetWriteCacheMemAllocation(), banks.writeCache, P,
                             sys.GetCachePageSize(), mirrored, sys.GetHighWatermark(p),
                             sys.GetLowWatermark(p), writeState);
    QW_ReadCache readCache(0, mem.GetReadCacheMemAllocation(p), banks.readCache, P,
                           sys.GetCachePageSize(), present ? sys.GetReadCacheState(p) : 8);
    QW_R3Partition raid3Write(mem.GetWriteCacheMemAllocation(), mem.GetRaid3MemAllocation(),
                              banks.writeCache, P);
    QW_MemoryPartition trelk(0, control, QW_MemoryPartition::kTrelk, "DummyCache", banks.system, P);
    QW_MemoryPartition extended(0, 0, QW_MemoryPartition::kExtended, "DummyCache", banks.system, P);
    // The peer's loop state and event log carry only its suffix, since no event pages are read for
    // the peer.
    QW_SkelmLoopState loop(P);
    QW_EventLog log = _buildEventLog({}, P);

    if (v9) {
        return QW_CreateOrExit<QW_V9SPDevice>(7, P, performance, state, frontEnd, backEnd, system,
                                              writeCache, readCache, raid3Write, raid3Read, trelk,
                                              extended, loop, log);
    }
    return QW_CreateOrExit<QW_V7SPDevice>(7, P, performance, state, system, writeCache, readCache,
                                          raid3Write, trelk, extended, loop, log);
}
