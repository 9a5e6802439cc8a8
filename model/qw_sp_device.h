// QW_SPDevice: the abstract storage processor of a cabinet. It carries the
// SP's event log, state and performance parts as members and lists the
// memory banks and partitions that its concrete model holds as members
// (the lists point at them and never delete them). The getters of the
// report commands forward to one part each; the memory operations are
// filled in per model.
#pragma once

#include <string>
#include <vector>

#include "foundation/qw_time_stamp.h"
#include "model/qw_device.h"
#include "model/qw_event_log.h"
#include "model/qw_sp_parts.h"

class QW_ERROR;
class QW_MemoryBank;
class QW_MemoryPartition;
class QW_ObjectObserver;
class QW_R3Partition;
class QW_ReadCache;
class QW_SPSubsystemLink;
class QW_WriteCache;

class QW_SPDevice : public QW_Device {
public:
    QW_SPDevice();
    QW_SPDevice(int prefix, int suffix, const QW_SPPerformance& performance, const QW_SPState& state,
                const QW_EventLog& eventLog);
    // A new device part (time stamp now, no parent) with the source's
    // location and state; the parts copied; empty lists (the model registers
    // its own members); the subsystem pointer copied.
    QW_SPDevice(const QW_SPDevice& other);
    ~QW_SPDevice() override = 0;

    // The subsystem that holds the SP (not owned); also given to the event log.
    void SetSPBackPtr(QW_SPSubsystemLink* subsystem);
    QW_SPSubsystemLink* GetSubsystem() const { return subsystem_; }

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;
    int GetDeviceType() const override { return kTypeSP; }
    std::string GetDeviceName() const override;
    // The SP and every part take the location.
    void InitializeLocation(int prefix, int suffix) override;

    // Performance part.
    virtual int GetNumberOfFrontEnds() const;
    // Entry i of the front-end lists; throws QW_ERROR (reason 1) beyond them.
    virtual int GetFrontEndID(unsigned int i) const;
    virtual int GetFrontEndIdleTicks(unsigned int i) const;
    virtual int GetFrontEndBusyTicks(unsigned int i) const;
    virtual unsigned int GetIdleTicks() const;
    virtual unsigned int GetBusyTicks() const;
    virtual unsigned int GetTotalReads() const;
    virtual unsigned int GetTotalWrites() const;
    virtual unsigned int GetBlocksRead() const;
    virtual unsigned int GetBlocksWritten() const;
    virtual unsigned int GetSumQueueLengths() const;
    virtual unsigned int GetArrivalsNonzero() const;

    // Memory (MB). The memory the four user partitions (write and read
    // cache, RAID-3, extended) may share between them.
    virtual unsigned int GetAssignableMemory() const = 0;
    // The largest size of each partition: for this SP alone (bothSPs 0), or
    // the smallest over this SP and every Present SP of the subsystem.
    virtual unsigned int GetMaxReadCacheValue(int bothSPs) const;
    virtual unsigned int GetMaxWriteCacheValue(int bothSPs) const;
    virtual unsigned int GetMaxRAID3Value(int bothSPs) const;
    virtual unsigned int GetMaxExtendedMemoryValue(int bothSPs) const;
    // Fit a new size for one partition by changing the sizes of the other
    // three (given in the order read, write, RAID-3, extended with the
    // changed one left out); 1 when the new size fits, 0 when it cannot.
    virtual int ChangeReadCacheValue(unsigned int value, unsigned int* write, unsigned int* raid3,
                                     unsigned int* extended) = 0;
    virtual int ChangeWriteCacheValue(unsigned int value, unsigned int* read, unsigned int* raid3,
                                      unsigned int* extended) = 0;
    virtual int ChangeRAID3Value(unsigned int value, unsigned int* read, unsigned int* write,
                                 unsigned int* extended) = 0;
    virtual int ChangeExtendedMemoryValue(unsigned int value, unsigned int* read, unsigned int* write,
                                          unsigned int* raid3) = 0;
    // The other SP of the subsystem, or nullptr.
    virtual QW_SPDevice* _getPeerSP() const;
    // The memory the command-line reports call the user memory: the
    // assignable memory of this SP.
    unsigned int GetUserMemory() const { return GetAssignableMemory(); }
    // Sum of the banks' total sizes.
    int GetTotalMemory() const;

    // Lists. The accessors throw QW_ERROR: reason 1 beyond the list, 4 for a null entry.
    QW_WriteCache* GetWriteCache(unsigned int i) const;
    QW_ReadCache* GetReadCache(unsigned int i) const;
    QW_R3Partition* GetR3Partitition(unsigned int i) const;
    QW_MemoryPartition* GetExtendedPartitition(unsigned int i) const;
    QW_MemoryPartition* GetTrelkPartitition(unsigned int i) const;
    QW_MemoryBank* GetMemoryBank(unsigned int i) const;
    unsigned int GetNumberOfWriteCaches() const { return Count(writeCaches_); }
    unsigned int GetNumberOfReadCaches() const { return Count(readCaches_); }
    unsigned int GetNumberOfR3Partitions() const { return Count(raid3_); }
    unsigned int GetNumberOfExtendedPartitions() const { return Count(extended_); }
    unsigned int GetNumberOfTrelkPartitions() const { return Count(trelk_); }
    unsigned int GetNumberOfMemoryBanks() const { return Count(banks_); }

    // Report getters: entry i of a list, or one field of the state or the
    // performance part.
    int GetReadCachePageSize(unsigned int i) const;
    int GetReadHitPercentage(unsigned int i) const;
    unsigned int GetReadCacheSizeInMB(unsigned int i) const;
    int GetReadCacheState(unsigned int i) const;
    std::string GetReadCacheStateAsString(unsigned int i) const;
    int IsWriteCacheMirrored(unsigned int i) const;
    unsigned int GetHighWatermark(unsigned int i) const;
    unsigned int GetLowWatermark(unsigned int i) const;
    int GetWriteHitPercentage(unsigned int i) const;
    int GetTotalPages(unsigned int i) const;
    int GetPeerTotalPages(unsigned int i) const;
    int GetUnassignedPages(unsigned int i) const;
    int GetDirtyPages(unsigned int i) const;
    int GetPagesOwned(unsigned int i) const;
    int GetHighWatermarkFlushOn(unsigned int i) const;
    int GetIdleFlush(unsigned int i) const;
    int GetLowWatermarkFlushOff(unsigned int i) const;
    int GetWriteCacheFlushes(unsigned int i) const;
    int GetWriteCacheBlocksFlushed(unsigned int i) const;
    unsigned int GetWriteCacheSizeInMB(unsigned int i) const;
    int GetWriteCacheState(unsigned int i) const;
    std::string GetWriteCacheStateAsString(unsigned int i) const;
    unsigned int GetR3PartitionSizeInMB(unsigned int i) const;
    unsigned int GetExtendedSizeInMB(unsigned int i) const;

    int GetModelNumber() const { return state_.GetModelNumber(); }
    int GetSignature() const { return state_.GetSignature(); }
    int GetPeerSignature() const { return state_.GetPeerSignature(); }
    int IsStatisticsLoggingEnabled() const { return state_.IsStatisticsLoggingEnabled(); }
    int GetMCodeMajorRevision() const { return state_.GetMCodeMajorRevision(); }
    int GetMCodeMinorRevision() const { return state_.GetMCodeMinorRevision(); }
    int GetMCodePassRevision() const { return state_.GetMCodePassRevision(); }
    int GetPROMMajorRevision() const { return state_.GetPROMMajorRevision(); }
    int GetPROMMinorRevision() const { return state_.GetPROMMinorRevision(); }
    int GetPROMPassRevision() const { return state_.GetPROMPassRevision(); }
    platform::Time GetSPTime() const { return state_.GetSPTime(); }

    unsigned int GetNumberOfInternalBuses() const { return Counter(QW_SPPerformance::kBusCount); }
    unsigned int GetMaxRequests() const { return Counter(QW_SPPerformance::kMaxOutstanding); }
    unsigned int GetAverageRequests() const { return Counter(QW_SPPerformance::kAverageOutstanding); }
    unsigned int GetHardErrors() const { return Counter(QW_SPPerformance::kHardErrors); }
    unsigned int GetIntBus1IdleTicks() const { return Counter(QW_SPPerformance::kBus1Idle); }
    unsigned int GetIntBus2IdleTicks() const { return Counter(QW_SPPerformance::kBus2Idle); }
    unsigned int GetIntBus3IdleTicks() const { return Counter(QW_SPPerformance::kBus3Idle); }
    unsigned int GetIntBus4IdleTicks() const { return Counter(QW_SPPerformance::kBus4Idle); }
    unsigned int GetIntBus5IdleTicks() const { return Counter(QW_SPPerformance::kBus5Idle); }
    unsigned int GetIntBus1BusyTicks() const { return Counter(QW_SPPerformance::kBus1Busy); }
    unsigned int GetIntBus2BusyTicks() const { return Counter(QW_SPPerformance::kBus2Busy); }
    unsigned int GetIntBus3BusyTicks() const { return Counter(QW_SPPerformance::kBus3Busy); }
    unsigned int GetIntBus4BusyTicks() const { return Counter(QW_SPPerformance::kBus4Busy); }
    unsigned int GetIntBus5BusyTicks() const { return Counter(QW_SPPerformance::kBus5Busy); }
    QW_TimeStamp GetPerformanceTimeStamp() const { return performance_.GetSampleTime(); }

    QW_EventLog* GetEventLog() { return &eventLog_; }
    const QW_EventLog* GetEventLog() const { return &eventLog_; }
    unsigned int GetNumberOfEventLogEntries() const { return eventLog_.GetNumberOfEntries(); }
    void SetEventLogEntriesToSend(unsigned int n) { eventLog_.SetEntriesToSend(n); }
    void SetEventLogMaxEntries(unsigned int n) { eventLog_.SetMaxEntries(n); }
    const QW_SPState& GetSPState() const { return state_; }
    const QW_SPPerformance& GetSPPerformance() const { return performance_; }

    QW_Object* RegisterPerformanceObserver(QW_ObjectObserver* o);
    QW_ObjectObserver* DeregisterPerformanceObserver(QW_ObjectObserver* o);
    QW_Object* RegisterStateObserver(QW_ObjectObserver* o);
    QW_ObjectObserver* DeregisterStateObserver(QW_ObjectObserver* o);
    QW_Object* RegisterEventLogObserver(QW_ObjectObserver* o);
    QW_ObjectObserver* DeregisterEventLogObserver(QW_ObjectObserver* o);

    // Cache page size of the subsystem as a percentage (2 KB 0 ... 16 KB 100).
    int GetIOSizeInPercent() const;
    static int ConvertPercentageToPageSize(unsigned int percent);

    // Requests through the subsystem; reason 17 without one.
    QW_ERROR _checkSPBackPtr() const;
    QW_ERROR SetWriteCacheSizeInMB(int megabytes);
    QW_ERROR SetR3PartitionSizeInMB(int megabytes);
    QW_ERROR SetReadCacheSizeInMB(int megabytes);
    QW_ERROR SetExtendedSizeInMB(int megabytes);
    QW_ERROR SetMemoryPartitions(int pageSize, int raid3MB, int writeMB, int readAMB, int readBMB, int extendedAMB,
                                 int extendedBMB);
    QW_ERROR SetTime(platform::Time time);
    QW_ERROR SendTrespassCode0();
    QW_ERROR SendTrespassCode2();
    QW_ERROR Reboot(int option);

    // The merge of a polled SP (state, performance, event log, device
    // part); 1 when this SP changed.
    int operator=(const QW_SPDevice& other);
    // An SP that sees no peer builds its peer as absent: a state that is
    // not the peer's own report (not valid) saying Empty, and, where the
    // SP's memory page describes each SP's own memory, every bank 0 (the
    // one-page layouts still give the peer's bank from the shared page).
    int IsBuiltAsAbsent() const;
    int HasOnlyEmptyBanks() const;
    // Set by the subsystem for the merge of another SP's report while this
    // SP's own line answers: its own line then decides its state and banks,
    // and what that report builds of it as absent leaves them as they are.
    // Not streamed, not copied.
    void _setOwnLineAnswers(bool answers) { ownLineAnswers_ = answers; }
    // Merges of polled parts; 1 when this SP changed.
    int UpdateSPDevice(const QW_SPState& polled);
    int UpdateSPDevice(const QW_SPPerformance& polled);
    int UpdateSPDevice(const QW_EventLog& polled);
    int UpdateSPDevice(const QW_WriteCache& polled);
    int UpdateSPDevice(const QW_ReadCache& polled);
    int UpdateSPDevice(const QW_R3Partition& polled);
    int UpdateSPDevice(const QW_MemoryBank& polled);
    int UpdateSPDevice(const QW_MemoryPartition& polled);
    // Copy worker of the models' assignments: event log, state, performance
    // and device part; the lists are left alone.
    void _assign(const QW_SPDevice& other);

    // The device part, the event log, state and performance, then each list
    // (its count, then its entries). Restoring reads the entries into the
    // members the model already lists; a count beyond a list is refused
    // before that list's entries are touched.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

protected:
    unsigned int _addWCtoList(QW_WriteCache* p);
    unsigned int _addRCtoList(QW_ReadCache* p);
    unsigned int _addR3toList(QW_R3Partition* p);
    unsigned int _addExttoList(QW_MemoryPartition* p);
    unsigned int _addTrelktoList(QW_MemoryPartition* p);
    unsigned int _addBanktoList(QW_MemoryBank* p);
    void _clearPartitionLists();
    void _clearBankList() { banks_.clear(); }

    // True when the merge of polled keeps this SP's state (device state
    // included), or its banks, as they are.
    bool _keepsOwnStateAgainst(const QW_SPDevice& polled) const;
    bool _keepsOwnBanksAgainst(const QW_SPDevice& polled) const;

    // The both-SP rule over one of the limit slots.
    unsigned int _bothSPLimit(unsigned int (QW_SPDevice::*limit)(int) const, int bothSPs) const;

private:
    template <class T>
    static unsigned int Count(const std::vector<T*>& list) {
        return static_cast<unsigned int>(list.size());
    }
    unsigned int Counter(QW_SPPerformance::Counter c) const { return performance_.GetCounter(c); }
    // Sizes of entry 0 of each list, 0 for a missing SP.
    struct MemoryFigures {
        int pageSize;
        int write;
        int readA;
        int readB;
        int raid3;
        int extendedA;
        int extendedB;
    };
    QW_ERROR SendMemoryPartitions(const MemoryFigures& f);
    MemoryFigures CurrentMemoryFigures() const;

    QW_EventLog eventLog_;
    QW_SPState state_;
    QW_SPPerformance performance_;
    std::vector<QW_WriteCache*> writeCaches_;     // not owned
    std::vector<QW_ReadCache*> readCaches_;       // not owned
    std::vector<QW_R3Partition*> raid3_;          // not owned
    std::vector<QW_MemoryPartition*> extended_;   // not owned
    std::vector<QW_MemoryPartition*> trelk_;      // not owned
    std::vector<QW_MemoryBank*> banks_;           // not owned
    QW_SPSubsystemLink* subsystem_ = nullptr;     // not owned
    bool ownLineAnswers_ = false;
};
