// Builds realistic model parts for tests in a few lines: disks with their
// partitions, state and counters, SP state and performance, caches and
// memory banks; and a stand-in subsystem for the calls the model makes into
// the subsystem layer.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "model/qw_disk_device.h"
#include "model/qw_lun_parts.h"
#include "model/qw_memory_bank.h"
#include "model/qw_partition.h"
#include "model/qw_sp_parts.h"
#include "model/qw_lun.h"
#include "model/qw_subsystem_link.h"

class QW_Cabinet;
class QW_SPDevice;

namespace testsupport {

// Sample time used by the builders (1998-11-18 14:55:17 UTC, 250 ms).
QW_TimeStamp SampleTime();

// ---- Disks -----------------------------------------------------------------

// Partition of the disk at (prefix, suffix) for a LUN: 9000 sectors from 64.
QW_DiskPartition Partition(int prefix, int suffix, int lun, unsigned int size = 9000);
// A hot spare's partition: serving another LUN in place of the disk at (replacedPrefix, replacedSuffix).
QW_DiskPartition SparePartition(int prefix, int suffix, int lun, int servingLun, int replacedPrefix,
                                int replacedSuffix);
// Product data of a typical 9 GB disk, the given disk state, state-valid flag 1.
QW_DiskState DiskState(int prefix, int suffix, int diskState = QW_DiskState::kEnabled, int stateValid = 1);
// Measured counters derived from seed (counter i = seed * 100 + i).
QW_DiskPerformance DiskPerformance(int prefix, int suffix, unsigned int seed = 1);
// A disk with one partition per LUN number given.
QW_DiskDevice Disk(int prefix, int suffix, int diskState = QW_DiskState::kEnabled,
                   std::initializer_list<int> luns = {});

// ---- LUN parts -------------------------------------------------------------

QW_LUNState LUNState(int lun, int raidType = QW_LUNState::kRaid5, int owner = 1, int own = 1);
QW_LUNCache LUNCache(int lun);
QW_LUNPerformance LUNPerformance(int lun, unsigned int seed = 1);
// The LUN's partitions on the given disks, all at prefix.
QW_LUNMedia LUNMedia(int lun, int prefix, std::initializer_list<int> suffixes);

// ---- SP --------------------------------------------------------------------

QW_SPState SPState(int prefix, int suffix, int modelNumber = 7620);
// The peer's view: only what the other SP knows, not valid.
QW_SPState PeerSPState(int prefix, int suffix);
QW_SPPerformance SPPerformance(int prefix, int suffix, unsigned int seed = 1);

// One SP's memory: a bank with a write cache, a read cache and RAID-3
// memory placed in it. The bank lists the partitions it holds.
struct SPMemory {
    QW_MemoryBank bank;
    QW_WriteCache writeCache;
    QW_ReadCache readCache;
    QW_R3Partition raid3;

    SPMemory(int suffix, int bankType = QW_BankState::kSingle);
    SPMemory(const SPMemory&) = delete;
    SPMemory& operator=(const SPMemory&) = delete;
};

// ---- Subsystem layer stand-in ----------------------------------------------

// Records the requests and actions it is asked to send and answers each
// with a fixed result; answers the lookups from what the test gives it.
class FakeSubsystem : public QW_SubsystemLink, public QW_SPSubsystemLink {
public:
    explicit FakeSubsystem(uint16_t classId = QW_SkelmSubsystem_ClassId, int spSubsystem = 1, int laterSeries = 0)
        : classId_(classId), sp_(spSubsystem), later_(laterSeries) {}
    ~FakeSubsystem() override;

    uint16_t isA() const override { return classId_; }
    FakeSubsystem* newSpecies() const override { return new FakeSubsystem(classId_, sp_, later_); }
    // A fresh fake of the same kind (what it recorded is not copied).
    FakeSubsystem* copy() const override { return new FakeSubsystem(classId_, sp_, later_); }

    // ---- QW_SubsystemLink
    QW_ERROR SendToAllHostConnections(QW_Request* request) override;
    int IsSPSubsystem() const override { return sp_; }
    int IsLaterSeries() const override { return later_; }
    std::string GetName() const override { return name; }
    // The first device of the given cabinets, then of the given devices.
    QW_Device* GetDevice(int deviceType, int prefix, int suffix) override;
    QW_ERROR FlashLEDs(const std::vector<QW_DiskDevice*>& disks, int on) override;
    unsigned int GetNumberOfHostConnections() const override {
        return static_cast<unsigned int>(connectionSuffixes.size());
    }
    int GetHostConnectionSuffixAt(unsigned int i) const override { return connectionSuffixes.at(i); }

    // ---- QW_SPSubsystemLink
    QW_SubsystemLink* GetSubsystemLink() override { return this; }
    QW_LUN* GetLUNByNumber(int lunNumber) override;
    QW_SPDevice* GetSPBySuffix(int suffix) override;
    unsigned int GetNumberOfSPs() const override { return static_cast<unsigned int>(sps.size()); }
    QW_SPDevice* GetSPAt(unsigned int i) override { return sps.at(i); }
    int GetPageSize() override { return pageSize; }
    int IsPellinSubsystem() const override { return pellin; }
    QW_ERROR ChangeLun(const QW_LUN& changedCopy, int prefetchDefaults) override;
    QW_ERROR Trespass(int code, int spSuffix, int lunNumber) override;
    QW_ERROR EnableBackgroundVerify(int lunNumber, int enable) override;
    QW_ERROR BindUnbindLUN(QW_LUN* lun, int bind) override;
    QW_ERROR Reboot(int spSuffix, int resetMode) override;
    QW_ERROR SetMemoryPartitions(int spSuffix, int pageSizeKB, int writeMB, int readAMB, int readBMB, int raid3MB,
                                 int extendedAMB, int extendedBMB) override;

    // Number of requests sent.
    int SentCount() const { return sent_; }
    // Called with each request while it is being sent (the caller owns it).
    void OnSend(std::function<void(QW_Request*)> inspect) { inspect_ = std::move(inspect); }
    void SetResult(const QW_ERROR& result) { result_ = result; }

    // What the test sets up (not owned).
    std::string name = "host - dev";
    std::vector<QW_Cabinet*> cabinets;
    std::vector<QW_Device*> devices;
    std::vector<QW_SPDevice*> sps;
    std::vector<QW_LUN*> luns;
    std::vector<int> connectionSuffixes;
    int pageSize = 8;
    int pellin = 0;

    // What the model asked for: copies of the requests sent, and the actions.
    std::vector<std::unique_ptr<platform::Persistent>> sent;
    std::vector<QW_DiskDevice*> flashed;
    int flashOn = -1;
    std::vector<std::unique_ptr<QW_LUN>> changedLuns;
    std::vector<int> prefetchFlags;
    struct Trespassed {
        int code, sp, lun;
    };
    std::vector<Trespassed> trespasses;
    struct Verify {
        int lun, enable;
    };
    std::vector<Verify> verifies;
    struct Bind {
        QW_LUN* lun;
        int bind;
    };
    std::vector<Bind> bindCalls;
    struct RebootCall {
        int sp, mode;
    };
    std::vector<RebootCall> reboots;
    struct Memory {
        int sp, pageSize, write, readA, readB, raid3, extA, extB;
        bool operator==(const Memory&) const = default;
    };
    std::vector<Memory> memory;

private:
    uint16_t classId_;
    int sp_;
    int later_;
    QW_ERROR result_;
    int sent_ = 0;
    std::function<void(QW_Request*)> inspect_;
};

// While it lives, units placed in its cabinet reach the given subsystem (or
// none, for a cabinet not yet placed in a subsystem). The cabinet is a
// stand-in: the model never looks inside it.
class FakePlacement {
public:
    explicit FakePlacement(QW_SubsystemLink* subsystem);
    ~FakePlacement();
    FakePlacement(const FakePlacement&) = delete;
    FakePlacement& operator=(const FakePlacement&) = delete;

    QW_Cabinet* Cabinet() const;
    void Place(QW_Device& device) const { device.SetParent(Cabinet()); }

private:
    static QW_SubsystemLink* Lookup(const QW_Cabinet* cabinet);

    QW_SubsystemLink* subsystem_;
    QW_CabinetParentLookup previous_;
    FakePlacement* outer_;
};

}  // namespace testsupport

#include "foundation/qw_observer.h"
#include "platform/persist.h"

namespace testsupport {

// An observer that counts its notifications and runs a check at each one
// (to see what the notified object holds at that moment).
class RecordingObserver : public QW_ObjectObserver {
public:
    RecordingObserver() = default;
    explicit RecordingObserver(std::function<void(QW_Object*)> onNotify) : onNotify_(std::move(onNotify)) {}
    int Notify(QW_Object* changed) override {
        ++count_;
        if (onNotify_) onNotify_(changed);
        return 0;
    }
    int Count() const { return count_; }
    void Reset() { count_ = 0; }

private:
    int count_ = 0;
    std::function<void(QW_Object*)> onNotify_;
};

// A stream with its header and one top-level object record.
std::vector<uint8_t> SaveStream(const platform::Persistent& object);

// Reads the one top-level object of a stream that begins with a header;
// nullptr when the record cannot be read or is of another class.
template <class T>
std::unique_ptr<T> ReadStream(const std::vector<uint8_t>& bytes) {
    platform::InStream in(bytes);
    in.ReadHeader();
    std::unique_ptr<T> object = in.GetObjectAs<T>();
    if (in.fail()) return nullptr;
    return object;
}

}  // namespace testsupport
