// In-memory arrays for the report command tests: an SP subsystem of a chosen
// class ID with host connections, SPs with known figures, simple enclosures
// holding exactly the devices a test gives, and LUNs. Everything is owned by
// the TestArray; the subsystem only lists it, as the manager's would.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/invocation.h"
#include "cli_test_util.h"
#include "foundation/qw_error.h"
#include "manage/qw_factory.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_sp_subsystem.h"
#include "model/qw_cabinet.h"
#include "model/qw_cabinet_state.h"
#include "model/qw_disk_device.h"
#include "model/qw_lun.h"
#include "model/qw_sp_models.h"
#include "model/qw_unit_devices.h"

namespace clitest {

// A test run in a scratch directory with the invocation names host "host1"
// and device "dev0", restored afterwards; the manager exists (requests carry
// its identity).
class InvocationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScratchDir dir_;
    CliInvocation saved_;
};

// An enclosure holding exactly the devices added to it.
class TestCabinet : public QW_Cabinet {
public:
    explicit TestCabinet(int prefix, int rackmount = 1, const std::string& serial = "SN0001")
        : QW_Cabinet(prefix, 0, rackmount, serial, QW_CabinetState::kPresent) {}
    uint16_t isA() const override { return 0x7ff0; }
    TestCabinet* newSpecies() const override { return new TestCabinet(GetPrefix()); }
    TestCabinet* copy() const override { return new TestCabinet(GetPrefix()); }
};

// An SP subsystem of the given class ID (0x0f Skelm, 0x40 30-slot, ...).
class TestSPSubsystem : public QW_SPSubsystem {
public:
    explicit TestSPSubsystem(uint16_t classId) : classId_(classId) {}
    ~TestSPSubsystem() override { RemoveAllSPs(); }
    uint16_t isA() const override { return classId_; }
    TestSPSubsystem* newSpecies() const override { return new TestSPSubsystem(classId_); }
    TestSPSubsystem* copy() const override { return new TestSPSubsystem(classId_); }

private:
    uint16_t classId_;
};

// A factory that keeps a copy of each request it is given and answers with
// the next queued result (OK when none is queued).
class RecordingFactory : public QW_Factory {
public:
    RecordingFactory() : QW_Factory("recording") {}
    void ProcessRequest(QW_ERROR& result, QW_Request* request) override;
    void Queue(const QW_ERROR& result) { results_.push_back(result); }
    // Called with each request before it is answered (to hand back objects).
    std::function<void(QW_Request*)> answer;

    std::vector<std::unique_ptr<platform::Persistent>> requests;

private:
    std::vector<QW_ERROR> results_;
};

// A subsystem that is not managed through SPs (an unsupported array).
class TestPlainSubsystem : public QW_Subsystem {
public:
    uint16_t isA() const override { return 0x1c; }
    TestPlainSubsystem* newSpecies() const override { return new TestPlainSubsystem; }
    TestPlainSubsystem* copy() const override { return new TestPlainSubsystem; }
};

// Figures of one SP.
struct SpFigures {
    int state = QW_Device::kStatePresent;
    int model = 7620;
    int signature = 1000;
    int peerSignature = 2000;
    int statisticsLogging = 1;
    int mcode[3] = {7, 3, 12};
    int prom[3] = {2, 10, 5};
    platform::Time time = platform::Time::FromUnix(911400917);  // 1998-11-18 14:55:17 UTC, a Wednesday
    unsigned write = 64, read = 32, raid3 = 16, extended = 8, trelk = 4;
    int free = 12;
    int frontEndId = 5;
    unsigned maxRequests = 40, reads = 1234, writes = 5678;
    int dirtyPages = 7, totalPages = 500, unassignedPages = 3;
    int pageSize = 8;
    int readHit = 90, writeHit = 80;
};

std::unique_ptr<QW_V7SPDevice> MakeSp(int suffix, const SpFigures& f = {});

struct TestArray {
    explicit TestArray(uint16_t classId = 0x0f, const std::string& device = "dev0");
    ~TestArray();
    TestArray(const TestArray&) = delete;
    TestArray& operator=(const TestArray&) = delete;

    // A host connection to SP suffix, named device on host, served by the
    // array's recording factory.
    void Connect(int suffix, const std::string& host = "host1", const std::string& device = "");
    QW_V7SPDevice* AddSp(int suffix, const SpFigures& f = {});
    TestCabinet* AddCabinet(int prefix, int rackmount = 1, const std::string& serial = "SN0001");
    // Devices are added to the last cabinet.
    QW_DiskDevice* AddDisk(int prefix, int suffix, int diskState, std::initializer_list<int> luns = {},
                           unsigned seed = 1);
    QW_Device* AddUnit(std::unique_ptr<QW_Device> device);
    void AddLun(int number, int raidType);

    std::string device;
    RecordingFactory factory;
    TestSPSubsystem subsystem;
    std::vector<std::unique_ptr<QW_SPDevice>> sps;
    std::list<TestCabinet> cabinets;
    std::vector<std::unique_ptr<QW_Device>> devices;
};

}  // namespace clitest
