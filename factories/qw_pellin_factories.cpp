// The 30-, 20- and 10-slot Pellin factories: their polls and cabinets.
#include "factories/qw_pellin_server_factory.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_trace.h"
#include "manage/qw_pellin_subsystems.h"
#include "manage/qw_poll_request.h"

namespace {

// One filter per slot, prefixes 1 to lastPrefix, each with suffixes 4 to lastSuffix, prefix
// varying slowest and the first field always 0. Locations(5, 9) gives 5 × 6 = 30 filters,
// Locations(5, 7) gives 5 × 4 = 20, and Locations(5, 5) and Locations(2, 8) give 5 × 2 and 2 × 5,
// both 10.
std::vector<QW_DeviceFilter> Locations(int lastPrefix, int lastSuffix) {
    std::vector<QW_DeviceFilter> list;
    for (int prefix = 1; prefix <= lastPrefix; ++prefix) {
        for (int suffix = 4; suffix <= lastSuffix; ++suffix) list.emplace_back(0, prefix, suffix);
    }
    return list;
}

// The devices of a Pellin cabinet, built from the pages of a poll.
struct CabinetDevices {
    std::vector<QW_DiskDevice> disks;
    std::vector<QW_FanDevice> fans;
    std::vector<QW_PowerDevice> power;
    std::vector<QW_BatteryDevice> batteries;
    std::vector<QW_PellinSPDevice> sps;

    // Every list is built from the pages the current poll read, so this must run before
    // _clearPageLists; fans always take suffixes 1 and 2 and the single battery suffix 1, while
    // power supplies take the suffixes the cabinet passes.
    CabinetDevices(QW_PellinServerFactory& factory, const std::vector<int>& powerSuffixes)
        : disks(factory._createPellinDiskList()),
          fans(factory._createPellinFanList({1, 2})),
          power(factory._createPowerSupplyList(powerSuffixes)),
          batteries(factory._createBatteryList({1})),
          sps(factory._createSPList()) {}
};

// Cabinet type to rackmount flag; any other type is traced and deskside.
int Rackmount(int type, std::initializer_list<int> rack, std::initializer_list<int> desk,
              const char* traceFormat) {
    for (int t : rack) {
        if (t == type) return 1;
    }
    for (int t : desk) {
        if (t == type) return 0;
    }
    // A type in neither list is traced with the caller's format and then treated as deskside.
    QW_Trace(traceFormat, type);
    return 0;
}

}  // namespace

// ---- 30-slot ----

QW_30PellinServerFactory::QW_30PellinServerFactory(QW_Pipe* pipe)
    : QW_PellinServerFactory(pipe), locations_(Locations(5, 9)) {}

std::unique_ptr<QW_30PellinCabinet> QW_30PellinServerFactory::_build30SlotCabinet() {
    CabinetDevices d(*this, {1, 2, 3});
    int rackmount = Rackmount(page26_.GetCabinetType(), {10}, {11},
                              "QW_30PellinServerFactory:_build30SlotCabinet() %d");
    return QW_CreateOrExit<QW_30PellinCabinet>(
        page2A_.IsFLT(), rackmount, page2A_.GetSystemSerialNumber(), 1, QW_PointersTo(d.disks),
        QW_PointersTo(d.fans), QW_PointersTo(d.power), QW_PointersTo(d.sps),
        QW_PointersTo(d.batteries));
}

QW_ERROR QW_30PellinServerFactory::_poll(QW_PollRequest* request, QW_ObjectList& returned) {
    QW_ERROR result = _getNeededPages(locations_);
    if (result.IsOK()) {
        // The cabinet is a temporary owned by the unique_ptr and lives only until the end of this
        // statement.
        _returnSubsystem<QW_30PellinSubsystem>(*request, *_build30SlotCabinet(), returned);
    }
    _tagWithSPName(result);
    _clearPageLists();
    // firstPoll_ drops to 0 even after a failed read, so the next poll skips the first-poll
    // control-page setup inside _getNeededPages.
    firstPoll_ = 0;
    return result;
}

// ---- 20-slot ----

QW_20PellinServerFactory::QW_20PellinServerFactory(QW_Pipe* pipe)
    : QW_PellinServerFactory(pipe), locations_(Locations(5, 7)) {}

std::unique_ptr<QW_20PellinCabinet> QW_20PellinServerFactory::_build20SlotCabinet() {
    CabinetDevices d(*this, {1, 2, 3});
    int rackmount = Rackmount(page26_.GetCabinetType(), {1}, {2},
                              "QW_20PellinServerFactory:_build20SlotCabinet() %d");
    return QW_CreateOrExit<QW_20PellinCabinet>(
        page2A_.IsFLT(), rackmount, page2A_.GetSystemSerialNumber(), 1, QW_PointersTo(d.disks),
        QW_PointersTo(d.fans), QW_PointersTo(d.power), QW_PointersTo(d.sps),
        QW_PointersTo(d.batteries));
}

QW_ERROR QW_20PellinServerFactory::_poll(QW_PollRequest* request, QW_ObjectList& returned) {
    QW_ERROR result = _getNeededPages(locations_);
    if (result.IsOK()) {
        _returnSubsystem<QW_20PellinSubsystem>(*request, *_build20SlotCabinet(), returned);
    }
    _tagWithSPName(result);
    _clearPageLists();
    firstPoll_ = 0;
    return result;
}

// ---- 10-slot ----

QW_10PellinServerFactory::QW_10PellinServerFactory(QW_Pipe* pipe)
    : QW_PellinServerFactory(pipe),
      dualBusLocations_(Locations(5, 5)),
      standardLocations_(Locations(2, 8)) {}

std::unique_ptr<QW_10PellinCabinet> QW_10PellinServerFactory::_build10SlotCabinet() {
    CabinetDevices d(*this, {1, 2});
    int type = page26_.GetCabinetType();
    // Types 3 and 7 are rackmount, 4 deskside; type 7 also chooses the five-bus layout below, any
    // other type two buses.
    int rackmount =
        Rackmount(type, {3, 7}, {4}, "QW_10PellinServerFactory:_build10SlotCabinet() %d");
    int layout =
        type == 7 ? QW_10PellinCabinet::kLayoutFiveBuses : QW_10PellinCabinet::kLayoutTwoBuses;
    return QW_CreateOrExit<QW_10PellinCabinet>(
        page2A_.IsFLT(), rackmount, page2A_.GetSystemSerialNumber(), 1, layout,
        QW_PointersTo(d.disks), QW_PointersTo(d.fans), QW_PointersTo(d.power), QW_PointersTo(d.sps),
        QW_PointersTo(d.batteries));
}

QW_ERROR QW_10PellinServerFactory::_poll(QW_PollRequest* request, QW_ObjectList& returned) {
    // Page 0x26 is sensed here first because the cabinet type picks the slot list; on failure
    // error 46 is returned without the SP name tag and with firstPoll_ unchanged.
    if (!_sense(page26_).IsOK()) return QW_MakeError("QW_10PellinServerFactory::_poll", 46);
    QW_ERROR result =
        _getNeededPages(page26_.GetCabinetType() == 7 ? dualBusLocations_ : standardLocations_);
    // Unlike the 30- and 20-slot polls, the failure path returns before firstPoll_ is cleared, and
    // the page lists are emptied before the SP tag is added.
    if (!result.IsOK()) {
        _clearPageLists();
        _tagWithSPName(result);
        return result;  // the next poll is again a first poll
    }
    _returnSubsystem<QW_10PellinSubsystem>(*request, *_build10SlotCabinet(), returned);
    _clearPageLists();
    firstPoll_ = 0;
    return result;
}
