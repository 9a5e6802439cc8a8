/*
 * Builds the Pellin cabinet models from a single class template, parameterised by SP type and by
 * counts of disks, fans, power supplies, SPs and batteries, and instantiated for four layouts.
 * Each concrete cabinet supplies how a disk index maps to a prefix/suffix location and how a
 * column/row grid maps to a disk index. The template uses these to place devices, register them
 * with the cabinet through AddDevice, and answer grid lookups. Constructors set locations first
 * and then copy the given device lists in. The merge runs every device's compare-and-copy and
 * stamps the cabinet once if anything changed, while plain assignment copies without comparing.
 */
#include "model/qw_pellin_cabinets.h"

#include <cstdio>

#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"

namespace {

// The SCSI cabinet is the Pellin cabinets' own location.
constexpr int kScsiCabinet = 6;

// Builds "name::rest". It is used for constructor tags in list-copy messages and for error origins
// such as "QW_30PellinCabinet::GetDisk".
std::string Tag(const char* name, const char* rest) {
    std::string tag(name);
    tag += "::";
    tag += rest;
    return tag;
}

}  // namespace

// ---- shared design ---------------------------------------------------------------------

#define PELLIN_TEMPLATE template <class SP, size_t NDisks, size_t NFans, size_t NPower, size_t NSPs, size_t NBatteries>
#define PELLIN_BASE QW_PellinCabinetBase<SP, NDisks, NFans, NPower, NSPs, NBatteries>

PELLIN_TEMPLATE
PELLIN_BASE::QW_PellinCabinetBase(const char* name) : QW_Cabinet(kScsiCabinet), name_(name) {}

PELLIN_TEMPLATE
PELLIN_BASE::QW_PellinCabinetBase(const char* name, int faultFlag, int rackmountFlag, std::string serialNumber,
                                  int connectionState)
    : QW_Cabinet(kScsiCabinet, faultFlag, rackmountFlag, std::move(serialNumber), connectionState), name_(name) {}

// Copies each device array element by element, then registers the addresses of this object's own
// arrays with the cabinet.
PELLIN_TEMPLATE
PELLIN_BASE::QW_PellinCabinetBase(const QW_PellinCabinetBase& other) : QW_Cabinet(other), name_(other.name_) {
    for (size_t i = 0; i < NDisks; ++i) disks_[i]._assign(other.disks_[i]);
    for (size_t i = 0; i < NFans; ++i) fans_[i]._assign(other.fans_[i]);
    for (size_t i = 0; i < NPower; ++i) power_[i]._assign(other.power_[i]);
    for (size_t i = 0; i < NSPs; ++i) sps_[i]._assign(other.sps_[i]);
    for (size_t i = 0; i < NBatteries; ++i) batteries_[i]._assign(other.batteries_[i]);
    _addDevicesToCabinet();
}

PELLIN_TEMPLATE
PELLIN_BASE::~QW_PellinCabinetBase() { ClearDevices(); }

// A disk gets a location only when _diskLocation accepts its index. A 10-slot cabinet with no
// layout set leaves every disk unplaced.
PELLIN_TEMPLATE
void PELLIN_BASE::_initializeLocations() {
    for (size_t i = 0; i < NDisks; ++i) {
        int prefix = 0, suffix = 0;
        if (_diskLocation(static_cast<unsigned int>(i), prefix, suffix)) disks_[i].InitializeLocation(prefix, suffix);
    }
    // Fans, power supplies and SPs are numbered from 1 in cabinet 6. Every battery gets suffix 1.
    for (size_t i = 0; i < NFans; ++i) fans_[i].InitializeLocation(kScsiCabinet, static_cast<int>(i) + 1);
    for (size_t i = 0; i < NPower; ++i) power_[i].InitializeLocation(kScsiCabinet, static_cast<int>(i) + 1);
    for (size_t i = 0; i < NSPs; ++i) sps_[i].InitializeLocation(kScsiCabinet, static_cast<int>(i) + 1);
    for (size_t i = 0; i < NBatteries; ++i) batteries_[i].InitializeLocation(kScsiCabinet, 1);
    // Registration happens here, so every constructor that calls _initializeLocations also adds
    // the devices.
    _addDevicesToCabinet();
}

PELLIN_TEMPLATE
void PELLIN_BASE::_addDevicesToCabinet() {
    for (QW_DiskDevice& d : disks_) AddDevice(&d);
    for (QW_FanDevice& f : fans_) AddDevice(&f);
    for (QW_PowerDevice& p : power_) AddDevice(&p);
    for (SP& sp : sps_) {
        AddDevice(&sp);
        // The 7-slot SP's memory card is a unit of the cabinet too.
        if constexpr (std::is_same_v<SP, QW_7PellinSPDevice>) AddDevice(sp.GetPCMCIA());
    }
    for (QW_BatteryDevice& b : batteries_) AddDevice(&b);
}

PELLIN_TEMPLATE
void PELLIN_BASE::_copyListsIn(const DiskList& disks, const FanList& fans, const PowerList& power, const SPList& sps,
                               const BatteryList& batteries) {
    // Example: for the 30-slot cabinet the tag reads "QW_30PellinCabinet::QW_30PellinCabinet()",
    // followed by the list's word in each message.
    const std::string ctor = Tag(name_, name_) + "()";
    QW_CopyDeviceList(disks_, disks, ctor + " disks", ctor + " NULL disk");
    QW_CopyDeviceList(fans_, fans, ctor + " fans", ctor + " NULL fan");
    QW_CopyDeviceList(power_, power, ctor + " pwr", ctor + " NULL pwr");
    QW_CopyDeviceList(sps_, sps, ctor + " sp", ctor + " NULL sp");
    // The 7-slot instantiation has no batteries, so this copy is compiled out and the empty list
    // it passes is never used.
    if constexpr (NBatteries > 0) QW_CopyDeviceList(batteries_, batteries, ctor + " bat", ctor + " NULL bat");
}

PELLIN_TEMPLATE
void PELLIN_BASE::_assignDevices(const QW_PellinCabinetBase& other) {
    if (&other == this) return;
    for (size_t i = 0; i < NDisks; ++i) disks_[i]._assign(other.disks_[i]);
    for (size_t i = 0; i < NFans; ++i) fans_[i]._assign(other.fans_[i]);
    for (size_t i = 0; i < NPower; ++i) power_[i]._assign(other.power_[i]);
    for (size_t i = 0; i < NSPs; ++i) sps_[i]._assign(other.sps_[i]);
    for (size_t i = 0; i < NBatteries; ++i) batteries_[i]._assign(other.batteries_[i]);
    QW_Cabinet::operator=(other);
}

PELLIN_TEMPLATE
int PELLIN_BASE::_update(const QW_PellinCabinetBase& other) {
    if (&other == this) return 0;
    // Every device is merged; none stops the others.
    int changed = _updateCabinet(other);
    for (size_t i = 0; i < NDisks; ++i) changed |= (disks_[i] = other.disks_[i]);
    for (size_t i = 0; i < NFans; ++i) changed |= (fans_[i] = other.fans_[i]);
    for (size_t i = 0; i < NPower; ++i) changed |= (power_[i] = other.power_[i]);
    for (size_t i = 0; i < NSPs; ++i) changed |= (sps_[i] = other.sps_[i]);
    for (size_t i = 0; i < NBatteries; ++i) changed |= (batteries_[i] = other.batteries_[i]);
    if (!changed) return 0;
    QW_Object::operator=(other);
    return 1;
}

PELLIN_TEMPLATE
void PELLIN_BASE::RaiseIndex(const char* accessor, unsigned int index, unsigned int bound) const {
    const std::string origin = Tag(name_, accessor);
    QW_RaiseError(origin.c_str(), 1, index, bound, 0, 0, "%s: %d %d", origin.c_str(), static_cast<int>(index),
                  static_cast<int>(bound));
}

PELLIN_TEMPLATE
QW_DiskDevice* PELLIN_BASE::GetDisk(unsigned int i) {
    // An index equal to the count is already out of range, for example GetDisk(30) on the 30-slot
    // cabinet.
    if (i >= NDisks) RaiseIndex("GetDisk", i, NDisks);
    return &disks_[i];
}

PELLIN_TEMPLATE
QW_FanDevice* PELLIN_BASE::GetFan(unsigned int i) {
    if (i >= NFans) RaiseIndex("GetFan", i, NFans);
    return &fans_[i];
}

PELLIN_TEMPLATE
QW_PowerDevice* PELLIN_BASE::GetPowerSupply(unsigned int i) {
    if (i >= NPower) RaiseIndex("GetPowerSupply", i, NPower);
    return &power_[i];
}

PELLIN_TEMPLATE
SP* PELLIN_BASE::GetPellinSP(unsigned int i) {
    if (i >= NSPs) RaiseIndex("GetPellinSP", i, NSPs);
    return &sps_[i];
}

// The requires clause removes this accessor from the 7-slot instantiation, which has no batteries.
PELLIN_TEMPLATE
QW_BatteryDevice* PELLIN_BASE::GetBattery(unsigned int i)
    requires(NBatteries > 0)
{
    if (i >= NBatteries) RaiseIndex("GetBattery", i, NBatteries);
    return &batteries_[i];
}

PELLIN_TEMPLATE
unsigned int PELLIN_BASE::GetNumberOfColumns() const {
    // Both accessors compute the whole grid, which depends on rackmount and layout, and keep one
    // side of it.
    unsigned int columns = 0, rows = 0;
    _gridSize(columns, rows);
    return columns;
}

PELLIN_TEMPLATE
unsigned int PELLIN_BASE::GetNumberOfRows() const {
    unsigned int columns = 0, rows = 0;
    _gridSize(columns, rows);
    return rows;
}

PELLIN_TEMPLATE
QW_DiskDevice* PELLIN_BASE::GetDiskByLocation(unsigned int column, unsigned int row) {
    unsigned int columns = 0, rows = 0;
    _gridSize(columns, rows);
    // The grid bounds are checked first. _gridIndex then yields an index that GetDisk checks again
    // against the disk count.
    if (column >= columns || row >= rows) {
        const std::string origin = Tag(name_, "GetDiskByLocation");
        QW_RaiseError(origin.c_str(), 1, column, row, 0, 0, "%s: %d %d", origin.c_str(), static_cast<int>(column),
                      static_cast<int>(row));
    }
    return GetDisk(_gridIndex(column, row));
}

// Counts in order are disks, fans, power, SPs and batteries: 30, 20 and 10 slots with the standard
// SP, and 7 slots with the 7-slot SP and no battery.
template class QW_PellinCabinetBase<QW_PellinSPDevice, 30, 2, 3, 2, 1>;
template class QW_PellinCabinetBase<QW_PellinSPDevice, 20, 2, 3, 2, 1>;
template class QW_PellinCabinetBase<QW_PellinSPDevice, 10, 2, 2, 2, 1>;
template class QW_PellinCabinetBase<QW_7PellinSPDevice, 7, 3, 2, 1, 0>;

#undef PELLIN_TEMPLATE
#undef PELLIN_BASE

// ---- 30-slot ------------------------------------------------------------------------------

QW_30PellinCabinet::QW_30PellinCabinet() : QW_30PellinCabinetBase("QW_30PellinCabinet") { _initializeLocations(); }

QW_30PellinCabinet::QW_30PellinCabinet(int faultFlag, int rackmountFlag, std::string serialNumber,
                                       int connectionState, const DiskList& disks, const FanList& fans,
                                       const PowerList& power, const SPList& sps, const BatteryList& batteries)
    : QW_30PellinCabinetBase("QW_30PellinCabinet", faultFlag, rackmountFlag, std::move(serialNumber),
                             connectionState) {
    // Locations are set before the lists are copied in.
    _initializeLocations();
    _copyListsIn(disks, fans, power, sps, batteries);
}

QW_30PellinCabinet::QW_30PellinCabinet(const QW_30PellinCabinet& other) : QW_30PellinCabinetBase(other) {}

QW_30PellinCabinet::~QW_30PellinCabinet() = default;

QW_30PellinCabinet& QW_30PellinCabinet::operator=(const QW_30PellinCabinet& other) {
    _assignDevices(other);
    return *this;
}

// Returns 1 when the polled cabinet or any of its devices changed this one.
int QW_30PellinCabinet::Update30PellinCabinet(const QW_30PellinCabinet& polled) { return _update(polled); }

// Six disks per prefix, with suffixes 4..9. Example: i = 13 gives prefix 3, suffix 5.
bool QW_30PellinCabinet::_diskLocation(unsigned int i, int& prefix, int& suffix) const {
    prefix = static_cast<int>(i / 6 + 1);
    suffix = static_cast<int>(i % 6 + 4);
    return true;
}

void QW_30PellinCabinet::_gridSize(unsigned int& columns, unsigned int& rows) const {
    // Rackmount turns the 10×3 desktop grid into 3 columns by 10 rows.
    columns = IsRackmount() ? 3 : 10;
    rows = IsRackmount() ? 10 : 3;
}

unsigned int QW_30PellinCabinet::_gridIndex(unsigned int column, unsigned int row) const {
    // Rackmount example: column 2, row 7 gives 2 + 6·2 + 3·1 = 17. Desktop example: column 7, row
    // 0 gives 6·2 + 3·1 + 2 = 17, the same disk.
    if (IsRackmount()) return column + 6 * (row % 5) + 3 * (row / 5);
    return 6 * (column % 5) + 3 * (column / 5) + 2 - row;
}

// ---- 20-slot ------------------------------------------------------------------------------

QW_20PellinCabinet::QW_20PellinCabinet() : QW_20PellinCabinetBase("QW_20PellinCabinet") { _initializeLocations(); }

QW_20PellinCabinet::QW_20PellinCabinet(int faultFlag, int rackmountFlag, std::string serialNumber,
                                       int connectionState, const DiskList& disks, const FanList& fans,
                                       const PowerList& power, const SPList& sps, const BatteryList& batteries)
    : QW_20PellinCabinetBase("QW_20PellinCabinet", faultFlag, rackmountFlag, std::move(serialNumber),
                             connectionState) {
    _initializeLocations();
    _copyListsIn(disks, fans, power, sps, batteries);
}

QW_20PellinCabinet::QW_20PellinCabinet(const QW_20PellinCabinet& other) : QW_20PellinCabinetBase(other) {}

QW_20PellinCabinet::~QW_20PellinCabinet() = default;

QW_20PellinCabinet& QW_20PellinCabinet::operator=(const QW_20PellinCabinet& other) {
    _assignDevices(other);
    return *this;
}

int QW_20PellinCabinet::Update20PellinCabinet(const QW_20PellinCabinet& polled) { return _update(polled); }

// Four disks per prefix, with suffixes 4..7. Example: i = 9 gives prefix 3, suffix 5.
bool QW_20PellinCabinet::_diskLocation(unsigned int i, int& prefix, int& suffix) const {
    prefix = static_cast<int>(i / 4 + 1);
    suffix = static_cast<int>(i % 4 + 4);
    return true;
}

void QW_20PellinCabinet::_gridSize(unsigned int& columns, unsigned int& rows) const {
    columns = IsRackmount() ? 2 : 10;
    rows = IsRackmount() ? 10 : 2;
}

unsigned int QW_20PellinCabinet::_gridIndex(unsigned int column, unsigned int row) const {
    // Example: rackmount column 1, row 6 gives 1 + 4 + 2 = 7, and desktop column 6, row 0 gives 4
    // + 2 + 1 = 7.
    if (IsRackmount()) return column + 4 * (row % 5) + 2 * (row / 5);
    return 4 * (column % 5) + 2 * (column / 5) + 1 - row;
}

// ---- 10-slot ------------------------------------------------------------------------------

QW_10PellinCabinet::QW_10PellinCabinet() : QW_10PellinCabinet(kLayoutNotSet) {}

// The default constructor passes kLayoutNotSet, and under it _diskLocation gives no disk a
// location.
QW_10PellinCabinet::QW_10PellinCabinet(int diskLayout)
    : QW_10PellinCabinetBase("QW_10PellinCabinet"), layout_(diskLayout) {
    _initializeLocations();
}

QW_10PellinCabinet::QW_10PellinCabinet(int faultFlag, int rackmountFlag, std::string serialNumber,
                                       int connectionState, int diskLayout, const DiskList& disks,
                                       const FanList& fans, const PowerList& power, const SPList& sps,
                                       const BatteryList& batteries)
    : QW_10PellinCabinetBase("QW_10PellinCabinet", faultFlag, rackmountFlag, std::move(serialNumber),
                             connectionState),
      layout_(diskLayout) {
    _initializeLocations();
    _copyListsIn(disks, fans, power, sps, batteries);
}

QW_10PellinCabinet::QW_10PellinCabinet(const QW_10PellinCabinet& other)
    : QW_10PellinCabinetBase(other), layout_(other.layout_) {}

QW_10PellinCabinet::~QW_10PellinCabinet() = default;

QW_10PellinCabinet& QW_10PellinCabinet::operator=(const QW_10PellinCabinet& other) {
    _assignDevices(other);
    return *this;
}

int QW_10PellinCabinet::Update10PellinCabinet(const QW_10PellinCabinet& polled) { return _update(polled); }

bool QW_10PellinCabinet::_diskLocation(unsigned int i, int& prefix, int& suffix) const {
    switch (layout_) {
        // Two buses: disks 0..4 get prefix 1 and disks 5..9 prefix 2, with suffixes 4..8.
        case kLayoutTwoBuses:
            prefix = i < 5 ? 1 : 2;
            suffix = static_cast<int>(i % 5 + 4);
            return true;
        case kLayoutFiveBuses:
            // Five buses: disks go in pairs. Example: i = 7 gives prefix 4, suffix 5.
            prefix = static_cast<int>(i / 2 + 1);
            suffix = static_cast<int>(i % 2 + 4);
            return true;
        default:
            return false;
    }
}

void QW_10PellinCabinet::_gridSize(unsigned int& columns, unsigned int& rows) const {
    // The five-bus grid is 2×5 whether or not the cabinet is rackmount.
    if (layout_ == kLayoutFiveBuses) {
        columns = 2;
        rows = 5;
    } else {
        columns = IsRackmount() ? 1 : 10;
        rows = IsRackmount() ? 10 : 1;
    }
}

unsigned int QW_10PellinCabinet::_gridIndex(unsigned int column, unsigned int row) const {
    // Row-major order. Example: column 1, row 3 gives 7.
    if (layout_ == kLayoutFiveBuses) return column + 2 * row;
    return IsRackmount() ? row : column;
}

void QW_10PellinCabinet::restoreGuts(platform::InStream& in) {
    QW_10PellinCabinetBase::restoreGuts(in);
    // Disk 2 has prefix 2 only under the five-bus layout (the two-bus layout gives it 1), so the
    // layout is inferred from it. Otherwise layout_ keeps its current value.
    if (GetDisk(2)->GetPrefix() == 2) layout_ = kLayoutFiveBuses;
}

// ---- 7-slot -------------------------------------------------------------------------------

QW_7PellinCabinet::QW_7PellinCabinet() : QW_7PellinCabinetBase("QW_7PellinCabinet") { _initializeLocations(); }

QW_7PellinCabinet::QW_7PellinCabinet(int faultFlag, int rackmountFlag, std::string serialNumber,
                                     int connectionState, const DiskList& disks, const FanList& fans,
                                     const PowerList& power, const SPList& sps)
    : QW_7PellinCabinetBase("QW_7PellinCabinet", faultFlag, rackmountFlag, std::move(serialNumber),
                            connectionState) {
    _initializeLocations();
    // The battery list is empty because this instantiation holds no batteries.
    _copyListsIn(disks, fans, power, sps, {});
}

QW_7PellinCabinet::QW_7PellinCabinet(const QW_7PellinCabinet& other) : QW_7PellinCabinetBase(other) {}

QW_7PellinCabinet::~QW_7PellinCabinet() = default;

QW_7PellinCabinet& QW_7PellinCabinet::operator=(const QW_7PellinCabinet& other) {
    _assignDevices(other);
    return *this;
}

int QW_7PellinCabinet::Update7PellinCabinet(const QW_7PellinCabinet& polled) { return _update(polled); }

bool QW_7PellinCabinet::_diskLocation(unsigned int i, int& prefix, int& suffix) const {
    // Disks 0..3 get prefix 1 with suffixes 4..7. Disks 4..6 get prefix 2 with suffixes 4..6.
    prefix = i < 4 ? 1 : 2;
    suffix = static_cast<int>(i < 4 ? i + 4 : i);
    return true;
}

void QW_7PellinCabinet::_gridSize(unsigned int& columns, unsigned int& rows) const {
    columns = IsRackmount() ? 1 : 7;
    rows = IsRackmount() ? 7 : 1;
}

unsigned int QW_7PellinCabinet::_gridIndex(unsigned int column, unsigned int row) const {
    const unsigned int position = IsRackmount() ? row : column;
    // Interleaves the positions: 0..6 map to disks 0, 4, 1, 5, 2, 6, 3.
    return position / 2 + 4 * (position % 2);
}
