// Reading every page a poll of a VTrelk array needs.
#include <algorithm>

#include "factories/qw_vtrelk_server_factory.h"

namespace {

// Origin string used in the errors this file returns.
constexpr const char* kOrigin = "QW_VTrelkServerFactory::_getNeededPages";
// Number of event reads requested after the other pages, passed through _eventReadLimit.
constexpr int kDefaultEventReads = 16800;
// LUN numbers are counted in 8 bits.
constexpr unsigned kLunNumbers = 256;

}  // namespace

// Returns 0 without page 0x33, and otherwise the descriptor count capped at kMaxEnclosures.
uint8_t QW_VTrelkServerFactory::_enclosureCount() const {
    if (enclosurePage_ == nullptr) return 0;
    uint8_t n = enclosurePage_->GetNumberEnclosureDescriptors();
    return n > QW_Page33::kMaxEnclosures ? static_cast<uint8_t>(QW_Page33::kMaxEnclosures) : n;
}

// Reuses one page object for ten consecutive CRUs starting at base, selecting and sensing each one
// and appending a copy. For example, base 20 reads CRUs 20 to 29. On the first failure it returns
// at once, and pages keeps only the slots already read.
QW_ERROR QW_VTrelkServerFactory::_readDiskPages(QW_Page2F& page, int base,
                                                std::vector<QW_Page2F>& pages) {
    for (int slot = 0; slot < 10; ++slot) {
        page.SetDiskCRUNumber(static_cast<uint8_t>(base + slot));
        page.ZeroPageHeader();
        page.ZeroPage();
        QW_ERROR result = _select(page);
        if (!result.IsOK()) return result;
        result = _sense(page);
        if (!result.IsOK()) return result;
        pages.push_back(page);
    }
    return QW_ERROR();
}

// Reads a poll's pages in a fixed order. Page 0x37 comes first, because the feature check, the
// clock, the SP side and the LUN list depend on it. Page 0x33 must come before the disk pages, and
// the LUN pages before _getMissingDAEPages, which scans their CRU reports. Any failure ends the
// poll.
QW_ERROR QW_VTrelkServerFactory::_getNeededPages() {
    systemPage_ = std::make_unique<QW_Page37>();
    QW_ERROR result = _sense(*systemPage_);
    if (!result.IsOK()) return result;
    result = QW_ERROR(systemPage_->InitializeLookupTable());
    if (!result.IsOK()) return result;

    // Fails with error 52 only when more than four feature descriptors exist and the LIC interface
    // is flagged incompatible.
    if (systemPage_->GetNumberFeatureDescriptors() > 4 &&
        systemPage_->IsLICInterfaceIncompatible() != 0) {
        return QW_MakeError(kOrigin, 52);
    }

    result = _sense(page26_);
    if (!result.IsOK()) return result;

    // On the first poll, sets the event log seek record to 65536 minus the read limit and records
    // the SP model and SP id that later polls are checked against. For example, a limit of 100
    // gives 65436.
    if (firstPoll_ == 1) {
        QW_Page2E control;
        result = _sense(control);
        if (!result.IsOK()) return result;
        uint16_t n = static_cast<uint16_t>(_eventReadLimit(0));
        control.SetSeekRecord(static_cast<uint16_t>(65536u - n));
        control.ZeroPageHeader();
        control.ZeroReservedByte();
        result = _select(control);
        if (!result.IsOK()) return result;
        spModelFlag_ = page26_.GetSPModelNumber() == kModelIronwood ? 1 : 0;
        firstSpId_ = systemPage_->GetSPID();
    }

    uint32_t model = page26_.GetSPModelNumber();
    // Fails with error 50 when the model now reported moved between Kapok and Ironwood since the
    // first poll.
    if ((spModelFlag_ == 1 && model == kModelKapok) ||
        (spModelFlag_ == 0 && model == kModelIronwood)) {
        return QW_MakeError(kOrigin, 50);
    }

    _initializeTrelkClock(
        systemPage_->GetCurrentSystemDate_Year(), systemPage_->GetCurrentSystemDate_Month(),
        systemPage_->GetCurrentSystemDate_Day(), systemPage_->GetCurrentSystemTime_Hour(),
        systemPage_->GetCurrentSystemTime_Minute(), systemPage_->GetCurrentSystemTime_Second());

    enclosurePage_ = std::make_unique<QW_Page33>();
    result = _sense(*enclosurePage_);
    if (!result.IsOK()) return result;
    result = QW_ERROR(enclosurePage_->InitializeLookupTable());
    if (!result.IsOK()) return result;

    int id = enclosurePage_->GetSPID();
    // The answering SP must be the one seen on the first poll, otherwise error 62 (id 0) or 63.
    if (id != firstSpId_) return QW_MakeError(kOrigin, id == 0 ? 62 : 63);
    spSideList_.clear();
    // spSideList_ holds the peer's side. SP 0 gets suffix 1, and SP 1 gets suffix 2.
    if (id == 0) {
        spSideList_.push_back(1);
        spId_ = 0;
        spSuffix_ = 1;
    } else {
        spSideList_.push_back(0);
        spId_ = 1;
        spSuffix_ = 2;
    }

    statisticsLogging_ = systemPage_->IsSTL();

    unsigned lunCount =
        std::min<unsigned>(systemPage_->GetNumberParameterDescriptors(3), kLunNumbers);
    // Reads LUN pages only for LUNs whose bind state is nonzero, for at most 256 LUNs.
    for (unsigned lun = 0; lun < lunCount; ++lun) {
        if (systemPage_->GetLUNState_BindState(static_cast<uint16_t>(lun)) == 0) continue;
        result = _readLunPages(static_cast<uint8_t>(lun), false, kOrigin);
        if (!result.IsOK()) return result;
    }

    QW_Page2F disk;
    result = _sense(disk);
    if (!result.IsOK()) return result;
    uint8_t enclosures = _enclosureCount();
    for (uint8_t e = 0; e < enclosures; ++e) {
        uint8_t enclosureId = enclosurePage_->GetEnclosureID(e);
        std::vector<QW_Page2F> pages;
        pages.reserve(10);
        // Enclosure ID 2, for example, reads CRUs 20 to 29 and is stored under prefix 9.
        result = _readDiskPages(disk, enclosureId * 10, pages);
        if (!result.IsOK()) return result;
        enclosureDiskPages_.emplace_back(enclosureId + 7, pages);
    }

    result = _getMissingDAEPages();
    if (!result.IsOK()) return result;

    result = _sense(page25_);
    if (!result.IsOK()) return result;

    memoryPage_ = std::make_unique<QW_Page38>();
    result = _sense(*memoryPage_);
    if (!result.IsOK()) return result;

    // Page 0x2C is read only when page 0x37 reports statistics logging on.
    if (statisticsLogging_ == 1) {
        result = _sense(page2C_);
        if (!result.IsOK()) return result;
    }

    return _readEventPages(_eventReadLimit(kDefaultEventReads));
}

// For every CRU listed in the LUN pages' reports, reads ten disk pages for an enclosure prefix not
// yet known. Checking both lists means each prefix is read at most once. For example, CRU 35 maps
// to prefix 10 and base CRU 30.
QW_ERROR QW_VTrelkServerFactory::_getMissingDAEPages() {
    auto known = [this](int prefix) {
        auto hasPrefix = [prefix](const QW_EnclosureDiskPages& entry) {
            return entry.GetPrefix() == prefix;
        };
        return std::any_of(enclosureDiskPages_.begin(), enclosureDiskPages_.end(), hasPrefix) ||
               std::any_of(missingDiskPages_.begin(), missingDiskPages_.end(), hasPrefix);
    };
    for (const QW_Page27& report : lunPages_) {
        uint8_t n = _cruReportCount(report);
        for (uint8_t r = 0; r < n; ++r) {
            int prefix = 0;
            int suffix = 0;
            _cruToLocation(report.GetCruNumber(r), prefix, suffix);
            if (known(prefix)) continue;
            QW_Page2F disk;
            QW_ERROR result = _sense(disk);
            if (!result.IsOK()) return result;
            std::vector<QW_Page2F> pages;
            pages.reserve(10);
            result = _readDiskPages(disk, prefix * 10 - 70, pages);
            if (!result.IsOK()) return result;
            missingDiskPages_.emplace_back(prefix, pages);
        }
    }
    return QW_ERROR();
}

// Empties every page list and drops pages 0x37, 0x33 and 0x38. Until they are read again, the
// enclosure builders return empty device lists.
void QW_VTrelkServerFactory::_clearPageLists() {
    lunPages_.clear();
    unitPages_.clear();
    unitPerfPages_.clear();
    enclosureDiskPages_.clear();
    eventPages_.clear();
    missingDiskPages_.clear();
    systemPage_.reset();
    enclosurePage_.reset();
    memoryPage_.reset();
}
