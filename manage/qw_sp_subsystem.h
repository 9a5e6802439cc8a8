// QW_SPSubsystem: the part of every subsystem kind with storage processors
// and LUNs. It keeps the LUNs (owned, by value) and the SPs (the cabinets'),
// tells LUN observers of LUNs bound and removed, merges polled LUNs and SP
// and LUN parts, and builds the action requests that change the array (LUN
// changes, binds, trespass, background verify, firmware, dumps, CRU reads,
// reboot, statistics logging, cache and memory settings). An action never
// changes the model: the array's new state arrives with the next poll.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "foundation/qw_observer.h"
#include "manage/qw_merge_list.h"
#include "manage/qw_subsystem.h"
#include "model/qw_component_list.h"
#include "model/qw_lun.h"

class QW_DiskDevice;
class QW_SPDevice;
class QW_WriteCache;

class QW_SPSubsystem : public QW_Subsystem, public QW_SPSubsystemLink {
public:
    QW_SPSubsystem();
    // Copies the LUNs and the component list; SPs and observers start empty.
    QW_SPSubsystem(const QW_SPSubsystem& other);
    ~QW_SPSubsystem() override;
    // LUNs and component list, then the subsystem part.
    QW_SPSubsystem& operator=(const QW_SPSubsystem& other);

    int IsSPSubsystem() const override { return 1; }
    QW_SubsystemLink* GetSubsystemLink() override { return this; }
    // 1 when every SP of this subsystem has a counterpart of the same suffix,
    // signature and peer signature in other.
    virtual int IsSameSubsystem(const QW_SPSubsystem& other) const;

    // ---- SPs and LUNs
    unsigned int GetNumberOfSPs() const override { return static_cast<unsigned int>(sps_.size()); }
    QW_SPDevice* GetSPAt(unsigned int index) override;
    QW_SPDevice* GetSPBySuffix(int suffix) override;
    const QW_SPDevice* GetSPBySuffix(int suffix) const;
    unsigned int GetNumberOfLUNs() const { return static_cast<unsigned int>(luns_.size()); }
    QW_LUN* GetLUN(unsigned int index);
    QW_LUN* GetLUNByNumber(int lunNumber) override;
    const QW_LUN* GetLUNByNumber(int lunNumber) const;
    unsigned int AddSP(QW_SPDevice* sp);
    // This subsystem is a decoded reply dropped right after its next merge:
    // its SPs' event logs hand their entries to that merge.
    void _lendEventLogsToNextMerge();
    void RemoveAllSPs() { sps_.clear(); }
    unsigned int AddLUN(const QW_LUN& lun);
    unsigned int RemoveLUNByNumber(int lunNumber);
    const QW_ComponentList& GetLUNComponentList() const { return lunNumbers_; }

    void RegisterLunBoundObserver(QW_LunObserver* observer) { boundObservers_.push_back(observer); }
    void RegisterLunRemovalObserver(QW_LunObserver* observer) { removalObservers_.push_back(observer); }
    void DeregisterLunBoundObserver(QW_LunObserver* observer);
    void DeregisterLunRemovalObserver(QW_LunObserver* observer);

    int IsPellinSubsystem() const override;
    int IsRAID3Supported() const;
    int GetAvailableRAID3Memory();
    int IsStatisticsLoggingEnabled(int spSuffix) const;

    // ---- Actions
    QW_ERROR BindUnbindLUN(QW_LUN* lun, int bind) override;
    QW_ERROR UnbindNumberedLUN(int lunNumber);
    QW_ERROR ChangeLun(const QW_LUN& changedCopy, int prefetchDefaults) override;
    QW_ERROR EnableBackgroundVerify(int lunNumber, int enable) override;
    QW_ERROR Trespass(int code, int spSuffix, int lunNumber) override;
    QW_ERROR Reboot(int spSuffix, int resetMode) override;
    QW_ERROR DownloadFirmware(const std::string& fileName, const std::string& hostName, int spare,
                              int downloadOption, int installOption);
    QW_ERROR DownloadFirmware(const std::string& fileName, int a, int b);
    using QW_Subsystem::DownloadToSpecificDisks;
    QW_ERROR DownloadToSpecificDisks(const std::string& fileName, const std::string& hostName) override;
    QW_ERROR UploadDump(const std::string& dumpPath, const std::string& targetHost, const std::string& deviceName,
                        const std::string& hostName, int disk, int spSelection);
    QW_ERROR CruBlockRead(const std::string& hostName, const std::string& deviceName, const std::string& path,
                          const std::string& targetHost, int cruNumber, int startBlock, int blockCount);
    QW_ERROR EnableStatisticsLogging(int enable, int spSuffix);
    QW_ERROR ResetStatisticsLogging(int spSuffix);
    QW_ERROR SwitchCRU(int prefix, int suffix, int on);

    // ---- Binds (each builds the LUN and binds it)
    QW_ERROR BindDiskLUN(QW_DiskDevice* disk, int lunNumber, int readCache, int writeCache, int autoAssign, int owner,
                         int partitionSize, int elementSize);
    QW_ERROR BindHotSpareLUN(QW_DiskDevice* disk, int lunNumber, int owner);
    QW_ERROR BindRAID0LUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, int elementSize, int readCache,
                          int writeCache, int autoAssign, int owner, int partitionSize);
    QW_ERROR BindRAID1LUN(QW_DiskDevice* disk1, QW_DiskDevice* disk2, int lunNumber, unsigned char rebuildTime,
                          unsigned char verifyTime, int readCache, int writeCache, int autoAssign, int owner,
                          int partitionSize, int elementSize);
    QW_ERROR BindRAID3LUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, unsigned char rebuildTime,
                          unsigned char verifyTime, int readCache, int writeCache, int autoAssign, int owner,
                          int nMinusOneGo, int partitionSize);
    QW_ERROR BindRAID5LUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, unsigned char rebuildTime,
                          unsigned char verifyTime, int elementSize, int readCache, int writeCache, int autoAssign,
                          int owner, int partitionSize);
    QW_ERROR BindRAID10LUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, unsigned char rebuildTime,
                           unsigned char verifyTime, int elementSize, int readCache, int writeCache, int autoAssign,
                           int owner, int partitionSize);

    // ---- Bind recommendation: unbound disks, a free LUN number, an owner and
    // fixed bind values for each kind of LUN (outputs in the order of the
    // matching bind operation). Warnings bit 0: a disk from a bus already
    // used; bit 1: a disk of another capacity than the first.
    QW_ERROR GetDiskBindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks, int& lunNumber,
                                       int& readCache, int& writeCache, int& autoAssign, int& owner);
    QW_ERROR GetHotSpareBindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks, int& lunNumber,
                                           int& owner);
    QW_ERROR GetRAID0BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks, int& lunNumber,
                                        int& elementSize, int& readCache, int& writeCache, int& autoAssign,
                                        int& owner);
    QW_ERROR GetRAID1BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks, int& lunNumber,
                                        unsigned char& rebuildTime, unsigned char& verifyTime, int& readCache,
                                        int& writeCache, int& autoAssign, int& owner);
    QW_ERROR GetRAID3BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks, int& lunNumber,
                                        unsigned char& rebuildTime, unsigned char& verifyTime, int& readCache,
                                        int& writeCache, int& autoAssign, int& owner, int& nMinusOneGo);
    QW_ERROR GetRAID5BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks, int& lunNumber,
                                        unsigned char& rebuildTime, unsigned char& verifyTime, int& elementSize,
                                        int& readCache, int& writeCache, int& autoAssign, int& owner);
    QW_ERROR GetRAID10BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks, int& lunNumber,
                                         unsigned char& rebuildTime, unsigned char& verifyTime, int& elementSize,
                                         int& readCache, int& writeCache, int& autoAssign, int& owner);
    QW_ERROR _findRecommendedBindDisks(int hotSpare, unsigned int count, std::vector<QW_DiskDevice*>& selection,
                                       int& warnings);
    int _findFreeLUNNumber(int highest);
    int _getAvailableSP();

    // ---- Cache and memory settings
    unsigned int GetHighWatermark();
    unsigned int GetLowWatermark();
    int IsWriteCacheMirrored();
    int GetWriteCacheState();
    int GetPageSize() override;
    int GetReadCacheState(int spSuffix);
    QW_ERROR SetHighWatermark(unsigned int value);
    QW_ERROR SetLowWatermark(unsigned int value);
    QW_ERROR SetWatermarks(unsigned int high, unsigned int low);
    QW_ERROR SetWriteCacheMirrored(int mirrored);
    QW_ERROR SetReadCacheState(int enable, int spSuffix);
    QW_ERROR SetWriteCacheState(int enable);
    QW_ERROR SetPageSize(int pageSize);
    QW_ERROR SetMemoryPartitions(int spSuffix, int pageSize, int writeCacheMB, int readCacheAMB, int readCacheBMB,
                                 int raid3MB, int extendedAMB, int extendedBMB) override;

    // ---- Merge
    void _mergeObjects(QW_ObjectList& objects) override;
    int _extractLUNChanges(QW_ObjectList& objects, QW_ComponentList& numbers, std::vector<QW_LUN*>& luns,
                           QW_MergeMarks& consumed);
    void _handleLUNChanges(const QW_ComponentList& numbers, const std::vector<QW_LUN*>& luns);
    int _updateSPSubsystem(const QW_SPSubsystem& other);

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

protected:
    // A LUN's name follows its subsystem's ("<subsystem> - <number>"), also
    // for LUNs added before the manager named the subsystem.
    void _nameChanged() override;
    QW_LUN _buildUserLUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, int raidType,
                         unsigned char rebuildTime, int elementSize, int partitionSize, int readCache, int writeCache,
                         int autoAssign, int owner, int nMinusOneGo, unsigned char verifyTime);

private:
    QW_ERROR _recommend(int hotSpare, unsigned int count, int& warnings, std::vector<QW_DiskDevice*>& disks,
                        int& lunNumber, int& owner);
    QW_ERROR _recommendStriped(unsigned int count, int& warnings, std::vector<QW_DiskDevice*>& disks, int& lunNumber,
                               unsigned char& rebuildTime, unsigned char& verifyTime, int& elementSize,
                               int& readCache, int& writeCache, int& autoAssign, int& owner);
    // Builds the LUN (_buildUserLUN) and binds it.
    QW_ERROR _bindUserLUN(const std::vector<QW_DiskDevice*>& disks, int lunNumber, int raidType,
                          unsigned char rebuildTime, int elementSize, int partitionSize, int readCache,
                          int writeCache, int autoAssign, int owner, int nMinusOneGo, unsigned char verifyTime);
    std::vector<QW_DiskDevice*> _getBindCandidates(int hotSpare);
    void _pickNextDisk(std::vector<QW_DiskDevice*>& selection, std::vector<QW_DiskDevice*>& candidates,
                       int& warnings);
    template <class Build>
    QW_ERROR _firstSuccess(int startReason, const char* origin, bool (*qualifies)(const QW_FactoryHostConnection&,
                                                                                   int),
                           int arg, Build build);
    QW_ERROR _changeWriteCache(const QW_WriteCache& changed);
    QW_WriteCache _writeCacheCopy();
    // AddLUN and RemoveLUNByNumber without the component list (the caller
    // rebuilds it in one step).
    void _appendLUN(const QW_LUN& lun, bool listNumber);
    unsigned int _removeLUN(int lunNumber, bool listNumber);
    // Rebuilt on demand after removals; maps a LUN number to its entries in
    // list order, so that lookups stay logarithmic for any number of LUNs.
    void _indexLUNs() const;

    std::list<QW_LUN> luns_;  // owned
    std::vector<QW_SPDevice*> sps_;  // not owned
    std::vector<QW_LunObserver*> boundObservers_;
    std::vector<QW_LunObserver*> removalObservers_;
    QW_ComponentList lunNumbers_{QW_ComponentList::kLunNumbers};
    mutable std::map<int, std::vector<std::list<QW_LUN>::iterator>> lunIndex_;
    mutable std::vector<QW_LUN*> lunOrder_;  // list order, for indexed access
    mutable bool lunOrderValid_ = false;
    mutable bool lunIndexValid_ = false;
};

// Held around the merge of a whole subsystem as one SP's line reports it.
// That SP's factory builds the other SP from the little it knows of it, as
// absent when it sees no peer; while the other SP's own line answers (a
// host connection of its suffix whose last poll succeeded), that line
// decides its state and memory banks, so that the merged subsystem does not
// depend on which line was polled last. Once that line fails, or where it
// has none, the report is taken as it is.
class QW_OwnLinesScope {
public:
    QW_OwnLinesScope(QW_SPSubsystem& subsystem, const QW_SPSubsystem& report);
    ~QW_OwnLinesScope();
    QW_OwnLinesScope(const QW_OwnLinesScope&) = delete;
    QW_OwnLinesScope& operator=(const QW_OwnLinesScope&) = delete;

private:
    std::vector<QW_SPDevice*> answering_;
};
