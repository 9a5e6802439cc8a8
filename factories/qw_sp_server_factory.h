// QW_SPServerFactory: the server factory of every array with storage
// processors. It turns each request into mode sense and mode select of the
// vendor pages through its pipe, keeps the pages a poll reads so that the
// object model can be built from them, and leaves what differs between SP
// generations (disk numbering, where the settings live, how LUN bind states
// are read) to its subclasses.
//
// Pages come from the device: every count read from a page is bounded by
// what the page can hold before it drives a loop, and every field goes
// through the pages' bound-checked accessors.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "connect/qw_page26.h"
#include "connect/qw_page27.h"
#include "connect/qw_page2b.h"
#include "connect/qw_page2c.h"
#include "connect/qw_page31.h"
#include "factories/qw_server_factory.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_time_stamp.h"
#include "manage/qw_host_connection.h"
#include "model/qw_disk_device.h"
#include "model/qw_event_log.h"
#include "model/qw_lun.h"
#include "platform/time.h"

class QW_CacheStateRequest;
class QW_CruBlockReadRequest;
class QW_DiskPartition;
class QW_FirmwareRequest;
class QW_MemoryPartitionRequest;
class QW_ModePage;
class QW_ModePageRequest;
class QW_Page20;
class QW_Page2F;
class QW_Page37Feature;
class QW_StatsLogRequest;
class QW_UploadDumpRequest;
class QW_WriteCache;

class QW_SPServerFactory : public QW_ServerFactory {
  public:
    explicit QW_SPServerFactory(QW_Pipe* pipe);
    ~QW_SPServerFactory() override;

    // Dispatches on the request's class ID; classes it does not handle go to
    // QW_ServerFactory::ProcessRequest.
    void ProcessRequest(QW_ERROR& result, QW_Request* request) override;

    // A raw page transfer for a mode-page request: optionally first selects
    // a page-0x37 feature value, then senses the page into the request's
    // buffer or selects it from there.
    static QW_ERROR ExecuteModePageRequest(QW_ERROR& result, QW_ModePageRequest* request,
                                           QW_Pipe* pipe);

    // What the last poll learned (SP ID -1 and suffix 0 before the first).
    int GetSPID() const { return spId_; }
    int GetSPSuffix() const { return spSuffix_; }
    int IsFirstPoll() const { return firstPoll_; }
    platform::Time GetSPClock() const { return spClock_; }

    // SP generation specifics.
    virtual void _clearPageLists() = 0;
    virtual void _cruToLocation(uint8_t cru, int& prefix, int& suffix) const = 0;
    virtual uint8_t _partitionToCru(const QW_DiskPartition& partition) const = 0;
    virtual void _buildDeviceInformation(int eventDeviceType, int byte0, int byte1, int& deviceType,
                                         int& prefix, int& suffix) const = 0;
    virtual int _isLunBound(int lun) const = 0;
    virtual QW_ERROR _changeWriteCache(const QW_WriteCache& cache) = 0;
    virtual QW_ERROR _changeCacheState(const QW_CacheStateRequest& request) = 0;
    virtual QW_ERROR _changeMemPartition(const QW_MemoryPartitionRequest& request) = 0;
    virtual QW_ERROR _updateStatLogging(const QW_StatsLogRequest& request) = 0;
    virtual QW_ERROR _changeTime(platform::Time time, int batteryTestTime) = 0;
    virtual QW_ERROR _bindLun(const QW_LUN& lun) = 0;
    virtual int _getLunBindState(int lun) const = 0;

    // ---- page operations ----
    // Makes the SP address LUN n in pages 0x27, 0x2B, 0x2D and 0x23.
    QW_ERROR _selectLun(int lun);
    QW_ERROR _changeLun(const QW_LUN& lun, int prefetchToDefaults);
    QW_ERROR _unbindLun(const QW_LUN& lun);
    QW_ERROR _setBackgroundVerify(int lun, int enabled);
    QW_ERROR _trespassLuns(int code, int sp, int lun);
    QW_ERROR _rebootSP(int sp, int resetMode);
    QW_ERROR _clearLog(int sp);
    QW_ERROR _setCruPower(int prefix, int suffix, int on);
    QW_ERROR _downloadFirmware(const QW_FirmwareRequest& request);
    QW_ERROR _uploadDump(const QW_UploadDumpRequest& request);
    QW_ERROR _readCruBlocks(const QW_CruBlockReadRequest& request);

    // The SP clock from a date and time the SP reported (the current time
    // when they make no valid time).
    void _initializeTrelkClock(int year, int month, int day, int hour, int minute, int second);
    // A time of day the SP reported, on the SP clock's date (the next day when
    // the hour lies before the clock's); hour 0xFF gives the SP clock.
    QW_TimeStamp _makeTimeStamp(int hour, int minute, int second, int hundredths) const;

    // ---- building the model from the pages of a poll ----
    std::vector<QW_LUN> _createLunList();
    QW_LUN _buildLun(int spAFlag, const QW_Page27& lunPage, const QW_Page2B& unitPage,
                     const QW_Page2D* perfPage, int bindState,
                     const std::vector<QW_Page27>& lunPages);
    static int _lunOwnerConvert(int bindState, int spAFlag);
    static int _calculateHotSpareLun(int lun, int hotSpareCru,
                                     const std::vector<QW_Page27>& lunPages);
    static const QW_Page27* _findLunPageOfCru(int cru, const std::vector<QW_Page27>& lunPages,
                                              uint8_t& report);
    QW_DiskDevice _buildDisk(const QW_Page2F& diskPage, const std::vector<QW_Page27>& lunPages,
                             const std::string& vendor, const std::string& product, int diskState);
    static int _diskStateConvert(int state);
    QW_EventLog _buildEventLog(const std::vector<QW_Page31>& eventPages, int suffix);

    // The count of valid CRU reports of a LUN page, bounded by what the page
    // holds.
    static uint8_t _cruReportCount(const QW_Page27& page);

  protected:
    // The number of event pages a poll reads: the manager's setting, else
    // the factory's own default.
    static int _eventReadLimit(int defaultLimit);
    // Senses page 0x31 until the SP reports no further entry (sense key 0)
    // or the limit is reached; the pages go to the event list.
    QW_ERROR _readEventPages(int limit);
    // Selects LUN n and reads its pages 0x27, 0x2B and, with statistics
    // logging, 0x2D into the lists. A page 0x27 with no valid bind type and
    // no disks ends the reading with reason 64 (with that origin).
    QW_ERROR _readLunPages(uint8_t lun, bool setLunNumber, const char* origin);
    // The part of a bind page both generations write alike: sensed, cleared,
    // the LUN's bind values, its default ownership, its caches and its CRU
    // list; reason 44 (nothing written) for a LUN without partitions. The
    // caller adds its own fields, the checksum, and selects the page.
    QW_ERROR _prepareBindPage(QW_Page20& page, const QW_LUN& lun);
    // a - b for sizes read from a page: 0 rather than a wrapped value when
    // the page reports more used than there is.
    static uint32_t _sizeLess(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }
    // A hit ratio as the model takes it: above 100 means not measured.
    static unsigned int _hitRatio(unsigned int value) { return value > 100 ? 0 : value; }

    // One transfer through the pipe; the pipe's error as the result.
    QW_ERROR _sense(QW_ModePage& page);
    QW_ERROR _select(QW_ModePage& page);
    // Mode-selects a page 0x37 built (revision 1) from the features.
    QW_ERROR _selectFeatures(const std::vector<QW_Page37Feature>& features);
    // The SP-A flag of the side list: its first entry, 1 when it is empty.
    int _spAFlag() const { return spSideList_.empty() ? 1 : spSideList_.front(); }
    // This SP's suffix as the SP commands compare it: 2 unless the SP ID is 0.
    int _thisSuffix() const { return spId_ != 0 ? 2 : 1; }
    // Copies the poll request's strings into a host connection of this factory.
    QW_FactoryHostConnection _makeHostConnection(const QW_PollRequest& request);

    int spId_ = -1;
    int spSuffix_ = 0;
    int firstSpId_ = -1;
    int statisticsLogging_ = 0;
    std::vector<int> spSideList_;
    int firstPoll_ = 1;
    QW_Page25 page25_;
    QW_Page26 page26_;
    QW_Page2C page2C_;
    std::vector<QW_Page27> lunPages_;
    std::vector<QW_Page2B> unitPages_;
    std::vector<QW_Page2D> unitPerfPages_;
    std::vector<QW_Page31> eventPages_;
    platform::Time spClock_;

  private:
    void _pollRequest(QW_ERROR& result, QW_PollRequest* request);
};

// Builds the page 0x37 feature that makes the SP address one LUN (or carry
// one feature value): feature 0 with parameter 5, value bytes 0, n, 0, 0.
QW_Page37Feature QW_LunSelectFeature(int value);

// Creates an object; a creation that yields none ends the run through the
// out-of-memory handler.
template <class T, class... Args>
std::unique_ptr<T> QW_CreateOrExit(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr) HandleOutOfMemory();
    return std::unique_ptr<T>(object);
}

// Pointers to the elements of a list of devices, for the cabinet
// constructors (which copy what they are given).
template <class T>
std::vector<T*> QW_PointersTo(std::vector<T>& list) {
    std::vector<T*> pointers;
    pointers.reserve(list.size());
    for (T& item : list) pointers.push_back(&item);
    return pointers;
}
