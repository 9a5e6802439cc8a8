// Building the enclosures of a VTrelk array and their devices from page 0x33
// and the disk pages of a poll.
#include <algorithm>

#include "factories/qw_vtrelk_server_factory.h"
#include "foundation/qw_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_disk_parts.h"
#include "model/qw_media.h"

namespace {

// Each enclosure has ten disk slots. This sets how many disks each enclosure list gets and how
// long every LCC bypass vector is.
constexpr int kSlots = 10;

// Builds a placeholder disk for a slot that has no page. Its state strings are empty and its
// counters are zero. Only the location and the given disk state are filled in, and the performance
// record is placed at the same prefix and suffix.
QW_DiskDevice EmptyDisk(int prefix, int suffix, int diskState) {
    QW_DiskState state(prefix, suffix, "", "", "", "", 0, diskState, 0, 0, 0, 0, 0);
    QW_DiskPerformance performance;
    performance.InitializeLocation(prefix, suffix);
    QW_Media media(prefix, suffix);
    return QW_DiskDevice(prefix, suffix, performance, media, state);
}

// The DAE cabinet keeps only fan pack 1 (suffix 1). The model's devices merge
// on assignment, so lists are only ever built by copying.
void DropSecondFan(std::vector<QW_FanDevice>& fans) {
    // The kept fans stay in their original order. _createFanList emits suffix 2 before suffix 1,
    // so after the swap only the suffix 1 entry remains.
    std::vector<QW_FanDevice> kept;
    for (const QW_FanDevice& fan : fans) {
        if (fan.GetSuffix() != 2) kept.push_back(fan);
    }
    fans.swap(kept);
}

}  // namespace

// Appends exactly kSlots disks, one per slot, whether or not a page exists for it. A slot with no
// matching page gets an EmptyDisk in emptyState, and the trace flag only controls whether that is
// logged.
void QW_VTrelkServerFactory::_disksFromPages(const std::vector<QW_Page2F>& pages, int prefix,
                                             int emptyState, bool trace,
                                             std::vector<QW_DiskDevice>& disks) {
    for (int slot = 0; slot < kSlots; ++slot) {
        // This is the CRU of the slot, (prefix - 7) * 10 + slot. For example, prefix 8 and slot 3
        // give CRU 13, which _cruToLocation turns back into prefix 8, suffix 7.
        uint8_t cru = static_cast<uint8_t>(slot + prefix * 10 - 70);
        // If two pages carry the same CRU, find_if takes the first one.
        auto page = std::find_if(pages.begin(), pages.end(),
                                 [cru](const QW_Page2F& p) { return p.GetDiskCRUNumber() == cru; });
        if (page != pages.end()) {
            disks.push_back(_buildDisk(*page, lunPages_, "", "", page->GetCRUState()));
        } else {
            if (trace)
                QW_Trace("QW_VTrelkServerFactory::_createDiskList() diskpage not found %d", slot);
            // The suffix is slot + 4, so slot 0 becomes suffix 4, matching _cruToLocation.
            disks.push_back(EmptyDisk(prefix, slot + 4, emptyState));
        }
    }
}

// Takes a copy of the disk pages stored at index enclosure. An index beyond enclosureDiskPages_
// leaves the page list empty, so all ten slots become empty disks in state 0.
void QW_VTrelkServerFactory::_createDiskList(uint8_t enclosure, int prefix,
                                             std::vector<QW_DiskDevice>& disks) {
    std::vector<QW_Page2F> pages;
    if (enclosure < enclosureDiskPages_.size()) {
        enclosureDiskPages_[enclosure].CopyPages(pages);
    } else {
        QW_Trace("QW_VTrelkServerFactory::_createDiskList() %d entries, %d index",
                 static_cast<int>(enclosureDiskPages_.size()), enclosure);
    }
    if (prefix < 7) QW_Trace("QW_VTrelkServerFactory::_createDiskList() enclPrefix %d", prefix);
    // Empty slots of a present enclosure get state 0 and are traced. Compare
    // _createDiskListFromMissingDAE, which uses state 1 and does not trace.
    _disksFromPages(pages, prefix, 0, true, disks);
}

// Finds the missing-DAE entry whose prefix matches. The loop does not break, so if prefixes
// repeat, the last entry wins. With no match, disks is left unchanged and the enclosure number is
// only used in the trace.
void QW_VTrelkServerFactory::_createDiskListFromMissingDAE(uint8_t enclosure, int prefix,
                                                           std::vector<QW_DiskDevice>& disks) {
    const QW_EnclosureDiskPages* entry = nullptr;
    for (const QW_EnclosureDiskPages& candidate : missingDiskPages_) {
        if (candidate.GetPrefix() == prefix) entry = &candidate;
    }
    if (entry == nullptr) {
        QW_Trace("%s - %s %d", "QW_VTrelkServerFactory::_createDiskListFromMissingDAE()",
                 "DAE Missing from missing DAE list", enclosure);
        return;
    }
    _disksFromPages(entry->GetPages(), prefix, 1, false, disks);
}

// Returns an empty list when no page 0x33 has been read. Otherwise it returns two fans: index 0
// becomes suffix 2 and index 1 becomes suffix 1.
std::vector<QW_FanDevice> QW_VTrelkServerFactory::_createFanList(uint8_t enclosure, int prefix) {
    std::vector<QW_FanDevice> fans;
    if (enclosurePage_ == nullptr) return fans;
    const QW_Page33& page = *enclosurePage_;
    for (uint8_t i = 0; i < 2; ++i) {
        int state = QW_Device::kStatePresent;
        // Not-inserted is checked first, so an absent fan pack is reported empty even if a fault
        // bit is set. A set SFF or MFF bit marks it faulted.
        if (page.IsFanPackINS(enclosure, i) == 0) {
            state = QW_Device::kStateEmpty;
        } else if (page.IsFanPackSFF(enclosure, i) == 1 || page.IsFanPackMFF(enclosure, i) == 1) {
            state = QW_Device::kStateFaulted;
        }
        fans.emplace_back(prefix, i == 0 ? 2 : 1, state);
    }
    return fans;
}

// Returns an empty list without page 0x33. Otherwise it returns two supplies, where index i
// becomes suffix i + 1. A set THM, FLT or SDN bit counts as a fault, but only when the supply is
// inserted.
std::vector<QW_PowerDevice> QW_VTrelkServerFactory::_createPowerSupplyList(uint8_t enclosure,
                                                                           int prefix) {
    std::vector<QW_PowerDevice> supplies;
    if (enclosurePage_ == nullptr) return supplies;
    const QW_Page33& page = *enclosurePage_;
    for (uint8_t i = 0; i < 2; ++i) {
        int state = QW_Device::kStatePresent;
        if (page.IsPowerSupplyINS(enclosure, i) == 0) {
            state = QW_Device::kStateEmpty;
        } else if (page.IsPowerSupplyTHM(enclosure, i) == 1 ||
                   page.IsPowerSupplyFLT(enclosure, i) == 1 ||
                   page.IsPowerSupplySDN(enclosure, i) == 1) {
            state = QW_Device::kStateFaulted;
        }
        supplies.emplace_back(prefix, i + 1, state);
    }
    return supplies;
}

// Returns an empty list without page 0x33. Otherwise every battery carries the battery test day,
// hour and minute that page 0x37 holds for its own SP, or zeros when that page is absent.
std::vector<QW_BatteryDevice> QW_VTrelkServerFactory::_createBatteryList(uint8_t enclosure,
                                                                         int prefix) {
    std::vector<QW_BatteryDevice> batteries;
    if (enclosurePage_ == nullptr) return batteries;
    const QW_Page33& page = *enclosurePage_;
    int day = 0;
    int hour = 0;
    int minute = 0;
    if (systemPage_ != nullptr) {
        uint8_t sp = systemPage_->GetSPID();
        day = static_cast<int>(QW_GLOBALS::DayOfWeekConvert(systemPage_->GetBBUTestDay(sp)));
        hour = systemPage_->GetBBUTestTime_Hour(sp);
        minute = systemPage_->GetBBUTestTime_Minute(sp);
    }
    // Suffix 1 goes to the front, any other to the end.
    std::vector<QW_BatteryDevice> first;
    std::vector<QW_BatteryDevice> rest;
    auto add = [&](int suffix, int state) {
        (suffix == 1 ? first : rest).emplace_back(prefix, suffix, state, day, hour, minute);
    };
    // Battery suffixes exist for two supplies only.
    uint8_t n = std::min<uint8_t>(page.GetNumberStandbyPowerSupplies(enclosure), 2);
    // With no standby supplies reported, suffix 1 is added as empty here, and suffix 2 is added by
    // the n < 2 step below.
    if (n == 0) add(1, QW_Device::kStateEmpty);
    for (uint8_t i = 0; i < n; ++i) {
        int state = QW_Device::kStatePresent;
        // The checks are ordered: not inserted gives empty, then LWB, FLT or RPC gives faulted,
        // and only then CHR gives charging.
        if (page.IsStandbyPowerSupplyINS(enclosure, i) == 0) {
            state = QW_Device::kStateEmpty;
        } else if (page.IsStandbyPowerSupplyLWB(enclosure, i) == 1 ||
                   page.IsStandbyPowerSupplyFLT(enclosure, i) == 1 ||
                   page.IsStandbyPowerSupplyRPC(enclosure, i) == 1) {
            state = QW_Device::kStateFaulted;
        } else if (page.IsStandbyPowerSupplyCHR(enclosure, i) == 1) {
            state = QW_Device::kStateCharging;
        }
        add(i + 1, state);
    }
    // Pads the list to two batteries. For example, n = 1 gives suffix 1 with its read state and
    // suffix 2 empty, and n = 0 gives both suffixes empty.
    if (n < 2) add(2, QW_Device::kStateEmpty);
    // first holds only suffix 1, so concatenating first and rest puts suffix 1 ahead of the
    // others.
    for (const QW_BatteryDevice& battery : first) batteries.push_back(battery);
    for (const QW_BatteryDevice& battery : rest) batteries.push_back(battery);
    return batteries;
}

// Without page 0x33, or when the LCC is not inserted, the state is empty. Otherwise it is faulted
// if the FLT bit is set and present if not.
int QW_VTrelkServerFactory::_getLCCState(uint8_t enclosure, uint8_t lcc) {
    if (enclosurePage_ == nullptr) return QW_Device::kStateEmpty;
    if (enclosurePage_->IsLCCINS(enclosure, lcc) == 0) return QW_Device::kStateEmpty;
    if (enclosurePage_->IsLCCFLT(enclosure, lcc) == 1) return QW_Device::kStateFaulted;
    return QW_Device::kStatePresent;
}

// Returns an empty list without page 0x33. Otherwise it returns two LCCs: the one on the answering
// SP's side with all its fields, and the other one with only its state.
std::vector<QW_LCCDevice> QW_VTrelkServerFactory::_createLCCList(uint8_t enclosure, int prefix) {
    std::vector<QW_LCCDevice> lccs;
    if (enclosurePage_ == nullptr) return lccs;
    const QW_Page33& page = *enclosurePage_;
    // Page 0x33 describes in full only the LCC on the answering SP's side.
    uint8_t side = page.GetSPID() == 0 ? 0 : 1;
    // Caps the disk descriptor count at kMaxDisks so the loop never reads past the page's table.
    uint8_t disks = std::min<uint8_t>(page.GetNumberDiskDrives(enclosure), QW_Page33::kMaxDisks);
    std::vector<int> bypass(kSlots, 0);
    // For each slot, takes the first disk descriptor whose drive ID equals the slot, and reads
    // bypass bit A or B according to side. Slots with no descriptor keep 0.
    for (int slot = 0; slot < kSlots; ++slot) {
        for (uint8_t k = 0; k < disks; ++k) {
            if (page.GetDiskDriveID(enclosure, k) != slot) continue;
            bypass[slot] =
                side == 0 ? page.IsDiskDriveBYEA(enclosure, k) : page.IsDiskDriveBYEB(enclosure, k);
            break;
        }
    }
    // The full LCC gets suffix side + 1, and the partial one gets suffix 2 - side with the other
    // LCC's state.
    QW_LCCDevice full(prefix, side + 1, _getLCCState(enclosure, side),
                      page.IsLCCEPO(enclosure, side), page.IsLCCSNT(enclosure, side),
                      page.IsLCCEMB(enclosure, side), page.IsLCCPMC(enclosure, side),
                      page.GetLCCSerialNumber(enclosure, side),
                      page.GetLCCMicrocodeRev(enclosure, side), bypass);
    uint8_t other = static_cast<uint8_t>(1 - side);
    QW_LCCDevice partial(prefix, 2 - side, _getLCCState(enclosure, other), 0, 0, 0, 0, "", 0,
                         std::vector<int>(kSlots, 0));
    // Orders the list by suffix. For example, on SP 1 (side 1) the full LCC has suffix 2 and goes
    // second, after the partial suffix 1.
    if (side == 0) {
        lccs.push_back(full);
        lccs.push_back(partial);
    } else {
        lccs.push_back(partial);
        lccs.push_back(full);
    }
    return lccs;
}

// Assembles one cabinet from the enclosure's disk pages and page 0x33. Without page 0x33, the
// fans, supplies, batteries and LCCs come out empty and the fault, chassis and state fields stay
// 0.
std::unique_ptr<QW_DAECabinet> QW_VTrelkServerFactory::_buildDAECabinet(uint8_t enclosure,
                                                                        int prefix) {
    std::vector<QW_DiskDevice> disks;
    disks.reserve(kSlots);
    _createDiskList(enclosure, prefix, disks);
    std::vector<QW_FanDevice> fans = _createFanList(enclosure, prefix);
    std::vector<QW_PowerDevice> supplies = _createPowerSupplyList(enclosure, prefix);
    std::vector<QW_BatteryDevice> batteries = _createBatteryList(enclosure, prefix);
    std::vector<QW_LCCDevice> lccs = _createLCCList(enclosure, prefix);
    // Runs after _createFanList, so the cabinet holds only the suffix 1 fan.
    DropSecondFan(fans);
    int fault = 0, chassis = 0, state = 0;
    if (enclosurePage_ != nullptr) {
        fault = enclosurePage_->IsEnclosureFLT(enclosure);
        chassis = enclosurePage_->GetChassisType(enclosure);
        state = enclosurePage_->GetEnclosureState(enclosure);
    }
    return std::make_unique<QW_DAECabinet>(prefix, fault, chassis, "", state, QW_PointersTo(disks),
                                           QW_PointersTo(fans), QW_PointersTo(supplies),
                                           QW_PointersTo(lccs), QW_PointersTo(batteries));
}

// Returns null for an index outside missingDiskPages_. Otherwise it builds the cabinet from the
// stored pages, with every fan, supply and LCC removed and both batteries empty.
std::unique_ptr<QW_DAECabinet> QW_VTrelkServerFactory::_buildMissingDAECabinet(size_t index) {
    if (index >= missingDiskPages_.size()) return nullptr;
    int prefix = missingDiskPages_[index].GetPrefix();
    std::vector<QW_DiskDevice> disks;
    disks.reserve(kSlots);
    // The enclosure number prefix - 7 is used only in the trace written when no entry matches.
    _createDiskListFromMissingDAE(static_cast<uint8_t>(prefix - 7), prefix, disks);
    std::vector<QW_FanDevice> fans{QW_FanDevice(prefix, 2, QW_Device::kStateRemoved),
                                   QW_FanDevice(prefix, 1, QW_Device::kStateRemoved)};
    std::vector<QW_PowerDevice> supplies{QW_PowerDevice(prefix, 1, QW_Device::kStateRemoved),
                                         QW_PowerDevice(prefix, 2, QW_Device::kStateRemoved)};
    int day = static_cast<int>(QW_GLOBALS::DayOfWeekConvert(0));
    std::vector<QW_BatteryDevice> batteries{
        QW_BatteryDevice(prefix, 1, QW_Device::kStateEmpty, day, 0, 0),
        QW_BatteryDevice(prefix, 2, QW_Device::kStateEmpty, day, 0, 0)};
    std::vector<QW_LCCDevice> lccs{QW_LCCDevice(prefix, 1, QW_Device::kStateRemoved, 0, 0, 0, 0, "",
                                                0, std::vector<int>(kSlots, 0)),
                                   QW_LCCDevice(prefix, 2, QW_Device::kStateRemoved, 0, 0, 0, 0, "",
                                                0, std::vector<int>(kSlots, 0))};
    DropSecondFan(fans);
    // A missing cabinet is given fault 1, chassis type 1 and state 0.
    return std::make_unique<QW_DAECabinet>(prefix, 1, 1, "", 0, QW_PointersTo(disks),
                                           QW_PointersTo(fans), QW_PointersTo(supplies),
                                           QW_PointersTo(lccs), QW_PointersTo(batteries));
}
