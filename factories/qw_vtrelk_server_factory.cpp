// Dispatch, disk numbering and settings of the VTrelk server factory.
#include "factories/qw_vtrelk_server_factory.h"

#include <ctime>

#include "connect/qw_command_pages.h"
#include "connect/qw_pipe.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_trace.h"
#include "manage/qw_cache_requests.h"
#include "manage/qw_feature_requests.h"
#include "connect/qw_firmware_download.h"
#include "manage/qw_firmware_requests.h"
#include "model/qw_media.h"
#include "model/qw_partition.h"

// Guards against self-assignment, then rebuilds pages_ by appending copies of the other's pages
// instead of assigning the vector.
QW_EnclosureDiskPages& QW_EnclosureDiskPages::operator=(const QW_EnclosureDiskPages& other) {
    if (this == &other) return *this;
    prefix_ = other.prefix_;
    pages_.clear();
    pages_.reserve(other.pages_.size());
    for (const QW_Page2F& page : other.pages_) pages_.push_back(page);
    return *this;
}

// Returns 1 when the prefix, the page count and each page's buffer length and bytes all match.
// Pages with the same data pointer, including both null, count as equal, while one null pointer
// against a non-null one counts as unequal.
int QW_EnclosureDiskPages::operator==(const QW_EnclosureDiskPages& other) const {
    if (prefix_ != other.prefix_ || pages_.size() != other.pages_.size()) return 0;
    for (size_t i = 0; i < pages_.size(); ++i) {
        const QW_Page2F& a = pages_[i];
        const QW_Page2F& b = other.pages_[i];
        if (a.GetBufferLength() != b.GetBufferLength()) return 0;
        if (a.GetData() != b.GetData() &&
            (a.GetData() == nullptr || b.GetData() == nullptr ||
             std::equal(a.GetData(), a.GetData() + a.GetBufferLength(), b.GetData()) == false)) {
            return 0;
        }
    }
    return 1;
}

// Appends to list without clearing it.
void QW_EnclosureDiskPages::CopyPages(std::vector<QW_Page2F>& list) const {
    for (const QW_Page2F& page : pages_) list.push_back(page);
}

QW_VTrelkServerFactory::QW_VTrelkServerFactory(QW_Pipe* pipe) : QW_SPServerFactory(pipe) {}

QW_VTrelkServerFactory::~QW_VTrelkServerFactory() = default;

// A null request and any class not listed go to QW_SPServerFactory::ProcessRequest.
void QW_VTrelkServerFactory::ProcessRequest(QW_ERROR& result, QW_Request* request) {
    if (request == nullptr) {
        QW_SPServerFactory::ProcessRequest(result, request);
        return;
    }
    switch (request->isA()) {
        case QW_FlashRequest_ClassId: {
            auto* r = static_cast<QW_FlashRequest*>(request);
            result = _flashDisks(*r->GetDiskList(), r->IsFlashOn());
            return;
        }
        case QW_LoopRequest_ClassId: {
            auto* r = static_cast<QW_LoopRequest*>(request);
            // A loop change is accepted only for this factory's own SP suffix, otherwise error 26.
            if (r->GetSP() == spSuffix_) {
                result = _changeLoop(r->GetMD(), r->GetMFB(), r->GetInvertedPLE(), r->GetLFE(),
                                     r->GetDM());
            } else {
                result = QW_MakeError("QW_VTrelkServerFactory::ProcessRequest", 26);
            }
            return;
        }
        case QW_AutoFormatRequest_ClassId:
            result =
                _setAutoFormat(static_cast<QW_AutoFormatRequest*>(request)->IsAutoFormatEnabled());
            return;
        case QW_FormatDiskRequest_ClassId: {
            auto* r = static_cast<QW_FormatDiskRequest*>(request);
            result = _formatDisk(r->GetPrefix(), r->GetSuffix());
            return;
        }
        case QW_DiskWriteCacheRequest_ClassId: {
            auto* r = static_cast<QW_DiskWriteCacheRequest*>(request);
            // Selector 1 writes parameter 15 and any other selector writes parameter 16, both
            // under feature 0.
            result = _setFeatureParameter(r->GetSelector() == 1 ? 15 : 16, 0, r->GetState(), 0);
            return;
        }
        case QW_RAIDOptimizationRequest_ClassId:
            result = _setRAIDOptimization(
                static_cast<QW_RAIDOptimizationRequest*>(request)->GetRAIDOptimizationType());
            return;
        case QW_DownloadDiskRequest_ClassId:
            result = DownloadToSpecificDisks(*static_cast<QW_DownloadDiskRequest*>(request));
            return;
        default:
            QW_SPServerFactory::ProcessRequest(result, request);
            return;
    }
}

// Inverse of _partitionToCru. For example, CRU 23 gives prefix 9, suffix 7.
void QW_VTrelkServerFactory::_cruToLocation(uint8_t cru, int& prefix, int& suffix) const {
    prefix = cru / 10 + 7;
    suffix = cru % 10 + 4;
}

uint8_t QW_VTrelkServerFactory::_partitionToCru(const QW_DiskPartition& partition) const {
    // Prefix 9 with suffix 7 gives CRU 23.
    return static_cast<uint8_t>((partition.GetPrefix() - 7) * 10 + (partition.GetSuffix() - 4));
}

// The disk map numbers a disk by its location itself, prefix * 10 + suffix
// (the first DPE disk, 7 and 4, is bit 74), not by its CRU number.
uint8_t QW_VTrelkServerFactory::_diskToDownloadBit(const QW_DiskDevice& disk) {
    return static_cast<uint8_t>(disk.GetPrefix() * 10 + disk.GetSuffix());
}

// Returns 0, with a trace, when page 0x37 has not been read.
int QW_VTrelkServerFactory::_getLunBindState(int lun) const {
    if (systemPage_ == nullptr) {
        QW_Trace("QW_VTrelkServerFactory::_getLunBindState()");
        return 0;
    }
    return systemPage_->GetLUNState_BindState(static_cast<uint8_t>(lun));
}

int QW_VTrelkServerFactory::_isLunBound(int lun) const {
    int state = _getLunBindState(lun);
    // Only bind states 2 and 3 count as bound.
    return (state == 2 || state == 3) ? 1 : 0;
}

// Maps an event's enclosure and unit to a device location, with the prefix at enclosure + 7. Types
// 10 and 11 are folded into 5 and 9, and type 11 means this SP's own LCC. For example, type 11
// with spSuffix_ 2 gives type 9, suffix 2.
void QW_VTrelkServerFactory::_buildDeviceInformation(int eventDeviceType, int enclosure, int unit,
                                                     int& deviceType, int& prefix,
                                                     int& suffix) const {
    uint8_t e = static_cast<uint8_t>(enclosure);
    uint8_t u = static_cast<uint8_t>(unit);
    prefix = e + 7;
    deviceType = static_cast<uint8_t>(eventDeviceType);
    bool ownLcc = false;
    if (deviceType == 10) {
        deviceType = 5;
    } else if (deviceType == 11) {
        deviceType = 9;
        ownLcc = true;
    }
    switch (deviceType) {
        case 0:
            suffix = u + 4;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            suffix = u + 1;
            break;
        case 9:
            suffix = ownLcc ? spSuffix_ : u + 1;
            break;
        // An unknown type gets suffix 0 and device type 12.
        default:
            suffix = 0;
            QW_Trace("QW_VTrelkServerFactory::_buildDeviceInformation() %d", deviceType);
            deviceType = 12;
            break;
    }
}

// ---- settings ----

namespace {

// Wraps the parameters in a feature whose two other fields are zero.
QW_Page37Feature Feature(uint16_t id, std::vector<QW_Page37Parameter> parameters) {
    return QW_Page37Feature(id, 0, 0, std::move(parameters));
}

// Each value is cut to its low 8 bits.
QW_Page37Parameter Parameter(uint16_t id, uint16_t sub, unsigned v0, unsigned v1 = 0,
                             unsigned v2 = 0, unsigned v3 = 0) {
    return QW_Page37Parameter(id, sub, static_cast<uint8_t>(v0), static_cast<uint8_t>(v1),
                              static_cast<uint8_t>(v2), static_cast<uint8_t>(v3));
}

}  // namespace

// Writes one parameter of one feature. on equal to 1 gives 1, and any other value gives 0.
QW_ERROR QW_VTrelkServerFactory::_setFeatureParameter(int parameterId, int featureId, int on,
                                                      int subId) {
    return _selectFeatures({Feature(static_cast<uint16_t>(featureId),
                                    {Parameter(static_cast<uint16_t>(parameterId),
                                               static_cast<uint16_t>(subId), on == 1 ? 1 : 0)})});
}

// Sends both features in one select. The watermarks and the mirroring flag (2 mirrored, 1 not) go
// to feature 1, and the page size to feature 0, each under this SP's id.
QW_ERROR QW_VTrelkServerFactory::_changeWriteCache(const QW_WriteCache& cache) {
    uint16_t x = static_cast<uint16_t>(spId_);
    return _selectFeatures(
        {Feature(1, {Parameter(2, x, cache.GetLowWatermark(), cache.GetHighWatermark()),
                     Parameter(1, x, cache.IsMirrored() == 1 ? 2 : 1)}),
         Feature(0, {Parameter(6, x, static_cast<unsigned>(cache.GetPageSize()))})});
}

QW_ERROR QW_VTrelkServerFactory::_changeCacheState(const QW_CacheStateRequest& request) {
    // Cache type 1 writes parameter 4 of feature 1 with sub-id 0xFF. Any other type writes
    // parameter 1 of feature 2, with sub-id 0 for SP 1 and 1 otherwise.
    if (request.GetCacheType() == 1) return _setFeatureParameter(4, 1, request.IsEnabled(), 0xFF);
    return _setFeatureParameter(1, 2, request.IsEnabled(), request.GetSP() == 1 ? 0 : 1);
}

QW_ERROR QW_VTrelkServerFactory::_changeMemPartition(const QW_MemoryPartitionRequest& request) {
    // The page size is written first. Page 0x38 is read and written only if that succeeds.
    QW_ERROR result = _selectFeatures(
        {Feature(0, {Parameter(6, 0, static_cast<unsigned>(request.GetPageSize()))})});
    if (!result.IsOK()) return result;
    QW_Page38 page;
    result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    struct Row {
        uint32_t feature;
        int sp;  // -1: not written
        int size;
    } rows[] = {{1, -1, request.GetWriteCacheSize()},     {2, 0, request.GetSPAReadCacheSize()},
                {2, 1, request.GetSPBReadCacheSize()},    {3, -1, request.GetRaid3Size()},
                {4, 0, request.GetSPASystemMemorySize()}, {4, 1, request.GetSPBSystemMemorySize()}};
    uint8_t index = 0;
    // Writes the six rows as descriptors 0 to 5 in table order. An SP id is set only for the
    // per-SP read cache and system memory rows.
    for (const Row& row : rows) {
        page.SetFeatureID(row.feature, index);
        if (row.sp >= 0) page.SetFeature_SPID(static_cast<uint32_t>(row.sp), index);
        page.SetMemoryAllocatedToFeature(static_cast<uint32_t>(row.size), index);
        ++index;
    }
    page.SetNumberFeatureDescriptors(6);
    return _select(page);
}

QW_ERROR QW_VTrelkServerFactory::_updateStatLogging(const QW_StatsLogRequest& request) {
    if (request.GetSP() != spSuffix_)
        return QW_MakeError("QW_VTrelkServerFactory::_updateStatLogging", 26);
    uint16_t x = static_cast<uint16_t>(spId_);
    auto write = [&](unsigned on) { return _selectFeatures({Feature(0, {Parameter(7, x, on)})}); };
    // A reset turns logging off and then on, and stops if turning it off fails.
    if (request.IsResetRequested() == 1) {
        QW_ERROR result = write(0);
        if (!result.IsOK()) return result;
        return write(1);
    }
    return write(request.IsLoggingEnabled() == 1 ? 1 : 0);
}

QW_ERROR QW_VTrelkServerFactory::_changeTime(platform::Time time, int batteryTestTime) {
    time_t unix = static_cast<time_t>(time.ToUnix());
    struct tm local {};
    // An invalid time, or one localtime_r cannot convert, gives error 45.
    if (!time.IsValid() || localtime_r(&unix, &local) == nullptr) {
        return QW_MakeError("QW_VTrelkServerFactory::_changeTime", 45);
    }
    if (batteryTestTime == 1) {
        // The battery test writes weekday, hour and minute under feature 1 with sub-id 0xFF. The
        // weekday is tm_wday + 1, so Sunday becomes 1.
        return _selectFeatures(
            {Feature(1, {Parameter(3, 0xFF, static_cast<unsigned>(local.tm_wday + 1),
                                   static_cast<unsigned>(local.tm_hour),
                                   static_cast<unsigned>(local.tm_min))})});
    }
    unsigned year = static_cast<unsigned>(local.tm_year + 1900);
    // The year is sent as a high byte and a low byte, followed by month 1 to 12 and day of month.
    // The time follows in a second parameter.
    return _selectFeatures({Feature(
        0, {Parameter(1, 0, year >> 8, year & 0xFF, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)),
            Parameter(3, 0, static_cast<unsigned>(local.tm_hour),
                      static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec))})});
}

QW_ERROR QW_VTrelkServerFactory::_bindLun(const QW_LUN& lun) {
    QW_Page20 page;
    QW_ERROR result = _prepareBindPage(page, lun);
    if (!result.IsOK()) return result;
    page.SetNM1(lun.IsNMinusOneGoEnabled());
    page.SetRAID3MemAlloc(0xFFFF);
    page.SetMaximumVerifyTime(lun.GetVerifyTime());
    // The checksum is set after every other field, so it covers the final contents.
    page.SetChecksum(page.CalculateChecksum());
    return _select(page);
}

// Reads page 0x33 once, marks every listed disk and writes the page back in one select. Disks with
// a prefix below 7 are skipped with a trace.
QW_ERROR QW_VTrelkServerFactory::_flashDisks(const QW_DiskList& disks, int on) {
    QW_Page33 page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    for (const QW_DiskDevice& disk : disks) {
        int prefix = disk.GetPrefix();
        int suffix = disk.GetSuffix();
        if (prefix < 7) {
            QW_Trace("QW_VTrelkServerFactory::_createDiskList() prefix %d", prefix);
            continue;
        }
        uint8_t enclosure = static_cast<uint8_t>(prefix - 7);
        page.SetEnclosureFSH(enclosure, on);
        if (on == 1) {
            // The slot index is suffix - 4. When turning flashing on, FSH1 is set and FSH2
            // cleared.
            page.SetFSH1(enclosure, static_cast<uint8_t>(suffix - 4), 1);
            page.SetFSH2(enclosure, static_cast<uint8_t>(suffix - 4), 0);
        }
    }
    return _select(page);
}

QW_ERROR QW_VTrelkServerFactory::_changeLoop(int md, int mfb, int invertedPle, int lfe, int dm) {
    QW_Page33 page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    page.SetMFB(mfb);
    // The request carries PLE inverted, so 1 writes 0 and any other value writes 1.
    page.SetPLE(invertedPle == 1 ? 0 : 1);
    page.SetMD(md);
    page.SetDM(dm);
    page.SetLFE(lfe);
    return _select(page);
}

QW_ERROR QW_VTrelkServerFactory::_formatDisk(int prefix, int suffix) {
    QW_Page2F page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    page.ZeroPage();
    // Same CRU formula as _partitionToCru.
    page.SetDiskCRUNumber(static_cast<uint8_t>((prefix - 7) * 10 + (suffix - 4)));
    page.SetFormatBit(1);
    return _select(page);
}

QW_ERROR QW_VTrelkServerFactory::_setAutoFormat(int on) {
    // The sub-id is this SP's id.
    return _selectFeatures(
        {Feature(0, {Parameter(9, static_cast<uint16_t>(spId_), static_cast<unsigned>(on))})});
}

QW_ERROR QW_VTrelkServerFactory::_setRAIDOptimization(int type) {
    // Any nonzero type writes 1.
    return _selectFeatures({Feature(0, {Parameter(10, 0, type != 0 ? 1 : 0)})});
}

// Fails with error 25 if the image does not open, and with error 75 if the disk list is empty.
QW_ERROR QW_VTrelkServerFactory::DownloadToSpecificDisks(const QW_DownloadDiskRequest& request) {
    QW_FirmwareImage image;
    if (!image.Open(request.GetFileName())) return QW_MakeError("QW_SPServerFactory::_downLoadFirmware", 25);
    QW_DiskMap map;
    const QW_DiskList& disks = *request.GetDiskList();
    if (disks.empty()) return QW_MakeError("QW_VTrelkServerFactory::DownloadToSpecificDisks()", 75);
    for (const QW_DiskDevice& disk : disks) {
        uint8_t bit = _diskToDownloadBit(disk);
        // Sets one bit per disk. For example, bit 74 sets mask 4 (1 << 2) in byte 9.
        map.bits[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    // A missing pipe gives error 4.
    if (pipe_ == nullptr)
        return QW_MakeError("QW_VTrelkServerFactory::DownloadToSpecificDisks()", 4);
    return QW_ERROR(pipe_->DownloadFirmare(image.Stream(), request.GetInstallOption(),
                                           request.GetDownloadOption(), &map));
}
