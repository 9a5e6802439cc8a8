// A stand-in for the SP subsystem that model objects talk to: it answers
// the lookups from what the test gives it and records every action and
// request instead of sending it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "foundation/qw_observer.h"
#include "manage/qw_request.h"
#include "model/qw_cabinet.h"
#include "model/qw_device.h"
#include "model/qw_disk_device.h"
#include "model/qw_lun.h"
#include "model/qw_sp_device.h"
#include "model/qw_subsystem_link.h"

namespace modeltest {

class FakeSubsystem : public QW_SubsystemLink, public QW_SPSubsystemLink {
public:
    // The class ID is chosen at construction and returned by isA(). newSpecies() and copy() build
    // a fresh fake with only that ID, so no setup lists or recorded calls carry over to the new
    // object.
    explicit FakeSubsystem(uint16_t classId = QW_SkelmSubsystem_ClassId) : classId_(classId) {}

    uint16_t isA() const override { return classId_; }
    platform::Persistent* newSpecies() const override { return new FakeSubsystem(classId_); }
    platform::Persistent* copy() const override { return new FakeSubsystem(classId_); }

    // ---- QW_SubsystemLink
    QW_ERROR SendToAllHostConnections(QW_Request* request) override {
        // Each request is kept as an owned copy made by copy(), so a test can inspect it after the
        // caller has released its own request.
        sent.emplace_back(request->copy());
        // Every action returns the shared result field, so one assignment in a test decides the
        // outcome of all of them.
        return result;
    }
    int IsSPSubsystem() const override { return 1; }
    int IsLaterSeries() const override { return 0; }
    std::string GetName() const override { return name; }
    // Cabinets are searched first, in their order, and the loose devices only after them. The
    // first device matching type, prefix and suffix wins, so a device listed in both places is
    // found through its cabinet. Returns nullptr when nothing matches.
    QW_Device* GetDevice(int type, int prefix, int suffix) override {
        for (QW_Cabinet* c : cabinets)
            for (unsigned int i = 0; i < c->GetNumberOfDevices(); ++i) {
                QW_Device* d = c->GetDeviceAt(i);
                if (d->GetDeviceType() == type && d->GetPrefix() == prefix && d->GetSuffix() == suffix) return d;
            }
        for (QW_Device* d : devices)
            if (d->GetDeviceType() == type && d->GetPrefix() == prefix && d->GetSuffix() == suffix) return d;
        return nullptr;
    }
    // Only the latest call is kept: each call overwrites both the disk list and the on flag.
    QW_ERROR FlashLEDs(const std::vector<QW_DiskDevice*>& disks, int on) override {
        flashed = disks;
        flashOn = on;
        return result;
    }
    unsigned int GetNumberOfHostConnections() const override {
        return static_cast<unsigned int>(connectionSuffixes.size());
    }
    // at() throws std::out_of_range for an index past connectionSuffixes.
    int GetHostConnectionSuffixAt(unsigned int i) const override { return connectionSuffixes.at(i); }

    // ---- QW_SPSubsystemLink
    QW_SubsystemLink* GetSubsystemLink() override { return this; }
    // Returns the first LUN with that number, so with duplicate numbers the earlier entry in luns
    // wins. Returns nullptr when none matches.
    QW_LUN* GetLUNByNumber(int n) override {
        for (QW_LUN* l : luns)
            if (l->GetLUNNumber() == n) return l;
        return nullptr;
    }
    QW_SPDevice* GetSPBySuffix(int suffix) override {
        for (QW_SPDevice* sp : sps)
            if (sp->GetSuffix() == suffix) return sp;
        return nullptr;
    }
    unsigned int GetNumberOfSPs() const override { return static_cast<unsigned int>(sps.size()); }
    // at() throws std::out_of_range when i is not below GetNumberOfSPs().
    QW_SPDevice* GetSPAt(unsigned int i) override { return sps.at(i); }
    int GetPageSize() override { return pageSize; }
    int IsPellinSubsystem() const override { return pellin; }

    QW_ERROR ChangeLun(const QW_LUN& changed, int prefetchDefaults) override {
        // make_unique copy-constructs the LUN, so later changes to the caller's object do not
        // affect the record. prefetchFlags grows at the same time, so index k of both vectors
        // describes the same call.
        changedLuns.push_back(std::make_unique<QW_LUN>(changed));
        prefetchFlags.push_back(prefetchDefaults);
        return result;
    }
    QW_ERROR Trespass(int code, int sp, int lun) override {
        trespasses.push_back({code, sp, lun});
        return result;
    }
    QW_ERROR EnableBackgroundVerify(int lun, int enable) override {
        verifies.push_back({lun, enable});
        return result;
    }
    QW_ERROR BindUnbindLUN(QW_LUN* lun, int bind) override {
        // Only the pointer is stored and it is not owned, so the test must keep that LUN alive
        // while it reads bindCalls.
        bindCalls.push_back({lun, bind});
        return result;
    }
    QW_ERROR Reboot(int sp, int mode) override {
        reboots.push_back({sp, mode});
        return result;
    }
    QW_ERROR SetMemoryPartitions(int sp, int pageSizeKB, int write, int readA, int readB, int raid3, int extA,
                                 int extB) override {
        // The arguments are stored in declaration order, so pageSizeKB ends up in the Memory field
        // named pageSize.
        memory.push_back({sp, pageSizeKB, write, readA, readB, raid3, extA, extB});
        return result;
    }

    // What the test sets up.
    std::string name = "host - dev";
    std::vector<QW_Cabinet*> cabinets;
    std::vector<QW_Device*> devices;
    std::vector<QW_SPDevice*> sps;
    std::vector<QW_LUN*> luns;
    std::vector<int> connectionSuffixes;
    int pageSize = 8;
    int pellin = 0;
    QW_ERROR result;  // the answer of every action

    // What the model asked for.
    std::vector<std::unique_ptr<platform::Persistent>> sent;
    std::vector<QW_DiskDevice*> flashed;
    // -1 means FlashLEDs has not been called. Actions() treats any value of 0 or above as one
    // action.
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
        // The defaulted comparison lets a test match a whole recorded call against an expected
        // Memory value.
        bool operator==(const Memory&) const = default;
    };
    std::vector<Memory> memory;

    // Gives the total number of recorded actions, with FlashLEDs counted at most once. For
    // example, one ChangeLun, two Trespass calls and three FlashLEDs calls with on=1 give 1 + 2 +
    // 1 = 4.
    size_t Actions() const {
        return sent.size() + changedLuns.size() + trespasses.size() + verifies.size() + bindCalls.size() +
               reboots.size() + memory.size() + (flashOn >= 0 ? 1 : 0);
    }

private:
    uint16_t classId_;
};

// Counts the notifications it receives.
class CountingObserver : public QW_ObjectObserver {
public:
    // count and last are updated before the callback runs, so the callback already sees this
    // notification. It always returns 0.
    int Notify(QW_Object* changed) override {
        ++count;
        last = changed;
        if (onNotify) onNotify(changed);
        return 0;
    }
    int count = 0;
    QW_Object* last = nullptr;
    // Left empty, it is skipped. When set, it runs inside each Notify call.
    std::function<void(QW_Object*)> onNotify;
};

}  // namespace modeltest
