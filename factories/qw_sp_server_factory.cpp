// Request dispatch and page operations of the SP server factory.
#include "factories/qw_sp_server_factory.h"

#include <ctime>

#include "connect/qw_command_pages.h"
#include "connect/qw_page37.h"
#include "connect/qw_pipe.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "manage/qw_cache_requests.h"
#include "connect/qw_firmware_download.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_lun_requests.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_transfer_requests.h"
#include "model/qw_media.h"

// The value is narrowed to one byte, so LUN 300 is sent as 44; only values 0 to 255 reach the SP
// unchanged.
QW_Page37Feature QW_LunSelectFeature(int value) {
    return QW_Page37Feature(0, 0, 0,
                            {QW_Page37Parameter(5, 0, 0, static_cast<uint8_t>(value), 0, 0)});
}

// The SP clock starts at the current time and stays there until a poll sets it from the SP's
// report through _initializeTrelkClock.
QW_SPServerFactory::QW_SPServerFactory(QW_Pipe* pipe)
    : QW_ServerFactory(pipe), spClock_(platform::Time::Now()) {}

QW_SPServerFactory::~QW_SPServerFactory() = default;

// Reason 4 without a pipe, so that no page transfer is attempted; otherwise the pipe's own status
// becomes the result.
QW_ERROR QW_SPServerFactory::_sense(QW_ModePage& page) {
    if (pipe_ == nullptr) return QW_MakeError("QW_SPServerFactory::_sense", 4);
    return QW_ERROR(pipe_->ExecuteModeSense(page));
}

QW_ERROR QW_SPServerFactory::_select(QW_ModePage& page) {
    if (pipe_ == nullptr) return QW_MakeError("QW_SPServerFactory::_select", 4);
    return QW_ERROR(pipe_->ExecuteModeSelect(page));
}

// Revision 1 is fixed here; every feature selection made through this factory uses it.
QW_ERROR QW_SPServerFactory::_selectFeatures(const std::vector<QW_Page37Feature>& features) {
    QW_Page37 page(features, 1);
    return _select(page);
}

// Each LUN page transfer in this file is preceded by its own call, so the SP addresses the
// intended LUN even after another page went in between.
QW_ERROR QW_SPServerFactory::_selectLun(int lun) {
    return _selectFeatures({QW_LunSelectFeature(lun)});
}

// spSuffix_ is whatever the last poll set, so a connection made before any poll carries suffix 0.
QW_FactoryHostConnection QW_SPServerFactory::_makeHostConnection(const QW_PollRequest& request) {
    return QW_FactoryHostConnection(this, QW_RAIDXX_GLOBALS::GetLocalHostName(),
                                    QW_RAIDXX_GLOBALS::GetLocalHostAddress(),
                                    request.GetDeviceName(), spSuffix_, request.GetDescription(),
                                    request.GetContactPerson(), request.GetArrayName(), GetName());
}

// Every static_cast below relies on the class ID identifying the request's real type; a null
// request gets reason 4 and nothing is dispatched.
void QW_SPServerFactory::ProcessRequest(QW_ERROR& result, QW_Request* request) {
    if (request == nullptr) {
        result = QW_MakeError("QW_SPServerFactory::ProcessRequest", 4);
        return;
    }
    switch (request->isA()) {
        case QW_PollRequest_ClassId:
            _pollRequest(result, static_cast<QW_PollRequest*>(request));
            return;
        case QW_ChangeLunRequest_ClassId: {
            auto* r = static_cast<QW_ChangeLunRequest*>(request);
            result = _changeLun(*r->GetLUN(), r->IsPrefetchToDefaults());
            return;
        }
        case QW_BindUnbindRequest_ClassId: {
            // The LUN is copied out of the request before the bind or unbind runs; any IsBind
            // value other than 1 unbinds.
            auto* r = static_cast<QW_BindUnbindRequest*>(request);
            QW_LUN lun(*r->GetLUN());
            result = r->IsBind() == 1 ? _bindLun(lun) : _unbindLun(lun);
            return;
        }
        case QW_WriteCacheRequest_ClassId:
            result =
                _changeWriteCache(*static_cast<QW_WriteCacheRequest*>(request)->GetWriteCache());
            return;
        case QW_CacheStateRequest_ClassId:
            result = _changeCacheState(*static_cast<QW_CacheStateRequest*>(request));
            return;
        case QW_StatsLogRequest_ClassId:
            result = _updateStatLogging(*static_cast<QW_StatsLogRequest*>(request));
            return;
        case QW_FirmwareRequest_ClassId:
            result = _downloadFirmware(*static_cast<QW_FirmwareRequest*>(request));
            return;
        case QW_MemoryPartitionRequest_ClassId:
            result = _changeMemPartition(*static_cast<QW_MemoryPartitionRequest*>(request));
            return;
        case QW_ClearLogRequest_ClassId:
            result = _clearLog(static_cast<QW_ClearLogRequest*>(request)->GetSP());
            return;
        case QW_SetTimeRequest_ClassId: {
            auto* r = static_cast<QW_SetTimeRequest*>(request);
            result = _changeTime(r->GetTime(), r->IsBatteryTestTime());
            return;
        }
        case QW_CruOnOffRequest_ClassId: {
            auto* r = static_cast<QW_CruOnOffRequest*>(request);
            result = _setCruPower(r->GetPrefix(), r->GetSuffix(), r->IsOn());
            return;
        }
        case QW_TrespassRequest_ClassId: {
            auto* r = static_cast<QW_TrespassRequest*>(request);
            result = _trespassLuns(r->GetTrespassCode(), r->GetSP(), r->GetLUNNumber());
            return;
        }
        case QW_RebootSPRequest_ClassId: {
            auto* r = static_cast<QW_RebootSPRequest*>(request);
            result = _rebootSP(r->GetSP(), r->GetResetMode());
            return;
        }
        // This check compares with spSuffix_ from the last poll, whereas trespass, reboot and
        // clear-log compare with _thisSuffix(); another SP's request gets reason 26.
        case QW_BackgroundVerifyRequest_ClassId: {
            auto* r = static_cast<QW_BackgroundVerifyRequest*>(request);
            if (r->GetSP() == spSuffix_) {
                result = _setBackgroundVerify(r->GetLUNNumber(), r->IsEnabled());
            } else {
                result = QW_MakeError("QW_SPServerFactory::ProcessRequest", 26);
            }
            return;
        }
        case QW_ModePageRequest_ClassId:
            // The static function's own return value is dropped here because it writes the same
            // error into result.
            ExecuteModePageRequest(result, static_cast<QW_ModePageRequest*>(request), pipe_);
            return;
        case QW_UploadDumpRequest_ClassId:
            result = _uploadDump(*static_cast<QW_UploadDumpRequest*>(request));
            return;
        case QW_CruBlockReadRequest_ClassId:
            result = _readCruBlocks(*static_cast<QW_CruBlockReadRequest*>(request));
            return;
        default:
            QW_ServerFactory::ProcessRequest(result, request);
            return;
    }
}

// The pipe is forced open only when it was not already kept open, and it is restored and closed
// afterwards; a pipe kept open by the caller is left as it was.
void QW_SPServerFactory::_pollRequest(QW_ERROR& result, QW_PollRequest* request) {
    bool opened = false;
    if (pipe_ != nullptr && pipe_->GetKeepOpen() == 0) {
        pipe_->SetKeepOpen(1);
        opened = true;
    }
    QW_ObjectList returned;
    result = _poll(request, returned);
    // The objects are handed over even when the poll failed, so a partial list reaches the request
    // alongside the error.
    request->SetReturnedObjects(returned);
    if (opened) {
        pipe_->SetKeepOpen(0);
        pipe_->ClosePipe();  // a failed close does not change the poll's result
    }
}

QW_ERROR QW_SPServerFactory::ExecuteModePageRequest(QW_ERROR& result, QW_ModePageRequest* request,
                                                    QW_Pipe* pipe) {
    if (request == nullptr || pipe == nullptr) {
        result = QW_MakeError("QW_SPServerFactory::ExecuteModePageRequest", 4);
        return result;
    }
    // The feature selection must succeed before the page transfer; a failure returns its status
    // without touching the page.
    if (request->IsFeatureSelect() == 1) {
        QW_Page37 feature({QW_LunSelectFeature(request->GetFeatureValue())}, 1);
        QW_DebugErrorMessage status = pipe->ExecuteModeSelect(feature);
        if (!status.IsOK()) {
            result = QW_ERROR(status);
            return result;
        }
    }
    int select = request->IsModeSelect() == 1 ? 1 : 0;
    // The wrapper never reads beyond the request's own buffer: its length is
    // the request's data length, whatever the allocation length says.
    QW_GenericModePage page(request->GetPageData(), request->GetPageDataLength(),
                            request->GetAllocationLength(), request->GetPageLength(),
                            request->GetPageCode(), select ? 0 : 1);
    // The last constructor argument above is 1 for a sense and 0 for a select, matching the
    // transfer chosen here.
    result = QW_ERROR(select ? pipe->ExecuteModeSelect(page) : pipe->ExecuteModeSense(page));
    return result;
}

QW_ERROR QW_SPServerFactory::_changeLun(const QW_LUN& lun, int prefetchToDefaults) {
    int owner = lun.GetDefaultOwner();
    // Example: default owner 2 on the SP with ID 1 gives ownership 1; owner 1 on that SP gives 0,
    // and so does any SP ID other than 0 or 1.
    uint32_t ownership = ((owner == 1 && spId_ == 0) || (owner == 2 && spId_ == 1)) ? 1 : 0;

    QW_Page2B page;
    // The page is sensed first so its layout comes from the SP; the header and body are then
    // cleared so that only the LUN's values below are written.
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    page.ZeroPage();
    page.SetNM1(lun.IsNMinusOneGoEnabled());
    page.SetAT(lun.IsAutoTrespassEnabled());
    page.SetAA(lun.IsAutoAssignEnabled());
    page.SetWCE(lun.IsWriteCacheEnabled());
    page.SetRCE(lun.IsReadCacheEnabled());
    page.SetIdleThreshold(static_cast<uint32_t>(lun.GetIdleThreshold()));
    page.SetIdleDelayTime(static_cast<uint32_t>(lun.GetIdleDelayTime()));
    page.SetWriteAsideSize(static_cast<uint32_t>(lun.GetWriteAsideSize()));
    page.SetDefaultOwnership(ownership);
    page.SetMaxRebuildTime(lun.GetRebuildTime());
    page.SetPrefetchType(static_cast<uint32_t>(lun.GetPrefetchType()));
    page.SetRetention(static_cast<uint32_t>(lun.IsRetainingPrefetchData()));
    page.SetSRCP(prefetchToDefaults);
    // With prefetchToDefaults nonzero, SRCP is set and the prefetch fields stay cleared. Otherwise
    // type 1 sends absolute sizes, type 2 sends multipliers, and any other type sends 255 and
    // 0xFFFF.
    if (prefetchToDefaults == 0) {
        uint32_t segment = 255;
        uint32_t prefetch = 0xFFFF;
        if (lun.GetPrefetchType() == 1) {
            segment = static_cast<uint32_t>(lun.GetSegmentSize());
            prefetch = static_cast<uint32_t>(lun.GetPrefetchSize());
        } else if (lun.GetPrefetchType() == 2) {
            segment = static_cast<uint32_t>(lun.GetSegmentMultiplier());
            prefetch = static_cast<uint32_t>(lun.GetPrefetchMultiplier());
        }
        page.SetSegmentSize(segment);
        page.SetPrefetchSize(prefetch);
        page.SetMaxPrefetch(static_cast<uint32_t>(lun.GetMaxPrefetch()));
        page.SetPrefetchDisable(static_cast<uint32_t>(lun.GetPrefetchDisableSize()));
        page.SetPrefetchIdleCount(static_cast<uint32_t>(lun.GetPrefetchIdleCount()));
    }
    result = _selectLun(lun.GetLUNNumber());
    if (!result.IsOK()) return result;
    result = _select(page);
    if (!result.IsOK()) return result;

    // The unit page has already been written when this fails, so a LUN owned by the other SP still
    // gets its cache settings but returns reason 26 before its verify time is touched.
    if (lun.GetCurrentOwner() != spSuffix_)
        return QW_MakeError("QW_SPServerFactory::_changeLun", 26);

    result = _selectLun(lun.GetLUNNumber());
    if (!result.IsOK()) return result;
    QW_Page23 verify;
    result = _sense(verify);
    if (!result.IsOK()) return result;
    // Page 0x23 is written back only when the verify time differs; when it matches, the OK result
    // of the sense is returned.
    if (verify.GetBVTIME() != lun.GetVerifyTime()) {
        verify.ZeroPageHeader();
        verify.SetBVTIME(lun.GetVerifyTime());
        result = _selectLun(lun.GetLUNNumber());
        if (!result.IsOK()) return result;
        result = _select(verify);
    }
    return result;
}

QW_ERROR QW_SPServerFactory::_unbindLun(const QW_LUN& lun) {
    QW_Page21 page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    page.SetLUN(static_cast<uint32_t>(lun.GetLUNNumber()));
    // The inverse is computed by the page only after the LUN field has been set, so it reflects
    // the LUN being unbound.
    page.SetBitwiseInvLUN(page.CalculateBitwiseInvLUN());
    return _select(page);
}

QW_ERROR QW_SPServerFactory::_setBackgroundVerify(int lun, int enabled) {
    // The sense is issued before the LUN is selected; only the select that writes the BV flag is
    // addressed to the LUN.
    QW_Page23 page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    page.SetBV(enabled);
    result = _selectLun(lun);
    if (!result.IsOK()) return result;
    return _select(page);
}

QW_ERROR QW_SPServerFactory::_trespassLuns(int code, int sp, int lun) {
    if (sp != _thisSuffix()) return QW_MakeError("QW_SPServerFactory::_trespassLuns", 26);
    QW_Page22 page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    page.SetTrespassCode(static_cast<uint32_t>(code));
    // Only trespass code 1 carries a LUN number; for other codes the LUN field keeps what was
    // sensed, since only the header was cleared.
    if (code == 1) page.SetLUN(static_cast<uint32_t>(lun));
    return _select(page);
}

QW_ERROR QW_SPServerFactory::_rebootSP(int sp, int resetMode) {
    // Reset mode 1 is accepted for either SP; any other mode works only on this SP and otherwise
    // gives reason 26.
    if (sp != _thisSuffix() && resetMode != 1)
        return QW_MakeError("QW_SPServerFactory::_rebootSP", 26);
    if (pipe_ == nullptr) return QW_MakeError("QW_SPServerFactory::_rebootSP", 4);
    return QW_ERROR(pipe_->RebootSP(resetMode));
}

QW_ERROR QW_SPServerFactory::_clearLog(int sp) {
    if (sp != _thisSuffix()) return QW_MakeError("QW_SPServerFactory::_clearLog", 26);
    QW_Page2E page;
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    page.ZeroReservedByte();
    page.SetCLR(1);
    return _select(page);
}

QW_ERROR QW_SPServerFactory::_setCruPower(int prefix, int suffix, int on) {
    // The location is used both as the disk and as its replacement, so the subclass's
    // _partitionToCru sees an unreplaced partition; any on value other than 1 powers off.
    QW_DiskPartition partition(0, 0, prefix, suffix, 0, 0, prefix, suffix);
    QW_Page24 page(_partitionToCru(partition), on == 1 ? 1 : 0);
    return _select(page);
}

QW_ERROR QW_SPServerFactory::_downloadFirmware(const QW_FirmwareRequest& request) {
    QW_FirmwareImage image;
    // An image that fails to open gives reason 25 before the pipe is checked.
    if (!image.Open(request.GetFileName())) return QW_MakeError("QW_SPServerFactory::_downloadFirmware", 25);
    if (pipe_ == nullptr) return QW_MakeError("QW_SPServerFactory::_downloadFirmware", 4);
    return QW_ERROR(pipe_->DownloadFirmare(image.Stream(), request.GetInstallOption(),
                                           request.GetDownloadOption(), nullptr));
}

QW_ERROR QW_SPServerFactory::_uploadDump(const QW_UploadDumpRequest& request) {
    if (pipe_ == nullptr) return QW_MakeError("QW_SPServerFactory::_uploadDump", 4);
    return QW_ERROR(
        pipe_->UploadDump(request.GetPath(), request.GetDisk(), request.GetSPSelection()));
}

QW_ERROR QW_SPServerFactory::_readCruBlocks(const QW_CruBlockReadRequest& request) {
    if (pipe_ == nullptr) return QW_MakeError("QW_SPServerFactory::_readCruBlocks", 4);
    return QW_ERROR(pipe_->CruBlockRead(request.GetPath(), request.GetCRUNumber(),
                                        request.GetStartBlock(), request.GetBlockCount()));
}

void QW_SPServerFactory::_initializeTrelkClock(int year, int month, int day, int hour, int minute,
                                               int second) {
    // Example of the trace below: an invalid 2024-02-30 is logged day first as 30 2 2024, and the
    // clock falls back to now rather than keeping its previous value.
    platform::Time t = platform::Time::FromLocalChecked(year, month, day, hour, minute, second);
    if (!t.IsValid()) {
        QW_Trace("QW_SPServerFactory::_initializeTrelkClock() %d %d %d %d %d %d", day, month, year,
                 hour, minute, second);
        t = platform::Time::Now();
    }
    spClock_ = t;
}

QW_TimeStamp QW_SPServerFactory::_makeTimeStamp(int hour, int minute, int second,
                                                int hundredths) const {
    // Hour 0xFF marks a missing time; the SP clock is returned with 0 hundredths.
    if (hour == 0xFF) return QW_TimeStamp(spClock_, 0);
    time_t unix = static_cast<time_t>(spClock_.ToUnix());
    struct tm local {};
    localtime_r(&unix, &local);
    int day = local.tm_mday;
    // Example: with the clock at 23:50 on the 5th, a reported 00:10 has hour 0 below 23, so the
    // stamp falls on the 6th; 23:55 stays on the 5th.
    if (hour < local.tm_hour) ++day;  // the SP's time of day wrapped past midnight
    platform::Time t = platform::Time::FromLocal(local.tm_year + 1900, local.tm_mon + 1, day, hour,
                                                 minute, second);
    return QW_TimeStamp(t, hundredths);
}

// ---- reading shared by the generations ----

int QW_SPServerFactory::_eventReadLimit(int defaultLimit) {
    int count = 0;
    try {
        count = QW_RAIDXX::GetRAIDXX()->GetEventLogReadCount();
    } catch (const QW_ERROR&) {
        count = 0;  // no manager: the factory's own default
    }
    // A setting of zero or below also falls back to the default.
    return count > 0 ? count : defaultLimit;
}

QW_ERROR QW_SPServerFactory::_readEventPages(int limit) {
    QW_Page31 event;
    QW_ERROR result = _sense(event);
    if (!result.IsOK()) return result;
    int count = 0;
    // The first page is kept even with a limit of 0 or 1, because the count is tested only after
    // the push; a first page with sense key 0 adds nothing.
    while (event.GetSenseKey() != 0) {
        eventPages_.push_back(event);
        if (++count >= limit) break;
        result = _sense(event);
        if (!result.IsOK()) return result;
    }
    return QW_ERROR();
}

QW_ERROR QW_SPServerFactory::_readLunPages(uint8_t lun, bool setLunNumber, const char* origin) {
    QW_ERROR result = _selectLun(lun);
    if (!result.IsOK()) return result;
    QW_Page27 report;
    result = _sense(report);
    if (!result.IsOK()) return result;
    uint8_t bindType = report.GetBindType();
    // A page with an invalid bind type is still kept when it lists any disks; only the case with
    // no disks at all ends the reading.
    if ((bindType == 0 || bindType > 7) && report.GetNumValidCruReports() == 0)
        return QW_MakeError(origin, 64);
    if (setLunNumber) report.SetLunNumber(lun);
    // The LUN page is pushed before the unit page is read, so a failure below leaves lunPages_ one
    // longer than unitPages_; _createLunList bounds its walk for this reason.
    lunPages_.push_back(report);

    result = _selectLun(lun);
    if (!result.IsOK()) return result;
    QW_Page2B unit;
    result = _sense(unit);
    if (!result.IsOK()) return result;
    unitPages_.push_back(unit);

    // Performance pages are read only with statistics logging, so unitPerfPages_ can be shorter
    // than the other lists.
    if (statisticsLogging_ == 1) {
        result = _selectLun(lun);
        if (!result.IsOK()) return result;
        QW_Page2D perf;
        result = _sense(perf);
        if (!result.IsOK()) return result;
        unitPerfPages_.push_back(perf);
    }
    return QW_ERROR();
}

QW_ERROR QW_SPServerFactory::_prepareBindPage(QW_Page20& page, const QW_LUN& lun) {
    QW_ERROR result = _sense(page);
    if (!result.IsOK()) return result;
    page.ZeroPageHeader();
    page.ZeroPage();
    page.SetBindType(static_cast<uint32_t>(lun.GetRAIDType()));
    page.SetMaxRebuildTime(lun.GetRebuildTime());
    page.SetNumberCRU(static_cast<uint32_t>(lun.GetNumberOfDisks()));
    page.SetLUN(static_cast<uint32_t>(lun.GetLUNNumber()));
    page.SetAutoAssign(static_cast<uint32_t>(lun.IsAutoAssignEnabled()));
    int partitions = lun.GetNumberOfPartitions();
    // The return comes after some fields are already set in the page, but the page is never
    // selected here, so nothing reaches the SP.
    if (partitions == 0) {
        QW_Trace("QW_SPServerFactory::_bindLun: %d partitions", 0);
        return QW_MakeError("QW_SPServerFactory::_bindLun", 44);
    }
    // The stripe count is taken from the size of the first partition alone.
    page.SetStripeCount(lun.GetPartition(0).GetSize());
    page.SetElementSize(static_cast<uint32_t>(lun.GetElementSize()));
    int owner = lun.GetDefaultOwner();
    page.SetDefaultOwnership(((spId_ == 0 && owner == 1) || (spId_ == 1 && owner == 2)) ? 1 : 0);
    page.SetATE(lun.IsAutoTrespassEnabled());
    page.SetWCE(lun.IsWriteCacheEnabled());
    page.SetRCE(lun.IsReadCacheEnabled());
    // Unused slots are marked 255 first. Example: three partitions fill slots 0 to 2 with their
    // CRUs, and slots 3 onward stay 255.
    for (uint8_t slot = 0; slot < QW_Page20::kCruSlots; ++slot) page.SetCRUList(255, slot);
    // Slots beyond the page's sixteen are refused (and traced) by the page.
    for (int j = 0; j < partitions && j < 256; ++j) {
        page.SetCRUList(_partitionToCru(lun.GetPartition(j)), static_cast<uint8_t>(j));
    }
    return result;
}
