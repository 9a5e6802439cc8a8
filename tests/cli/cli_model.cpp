/*
 * Builds the in-memory arrays that the report tests run against. A TestArray owns every SP,
 * cabinet and device it creates, and hands raw pointers to its subsystem and cabinets, so those
 * lists must be emptied before the owners go away. MakeSp spreads one SpFigures over the SP's
 * state, performance and memory-partition objects. RecordingFactory processes requests by keeping
 * a copy of each and replying from a queue. InvocationTest pins the invocation names for the
 * length of each test.
 */
#include "cli_model.h"

#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_request.h"
#include "model/qw_memory_bank.h"
#include "model/qw_partition.h"
#include "support/model_builder.h"

namespace clitest {

void InvocationTest::SetUp() {
    saved_ = GetCliInvocation();
    // Fixed names make expected report headers and host lookups predictable. GetCliManager is
    // called only for its effect of bringing the manager into being before the test body runs.
    GetCliInvocation() = CliInvocation{"host1", "dev0", "", 0};
    GetCliManager();
}

void InvocationTest::TearDown() { GetCliInvocation() = saved_; }

void RecordingFactory::ProcessRequest(QW_ERROR& result, QW_Request* request) {
    // The answer hook runs before a result is picked, so it can fill in the request before the
    // caller sees the reply.
    requests.emplace_back(request->copy());
    if (answer) answer(request);
    if (results_.empty()) {
        result = QW_ERROR();
        return;
    }
    // Results are consumed first in, first out. After two Queue calls, the first request gets the
    // first result and the second gets the next. Every later request gets a default QW_ERROR.
    result = results_.front();
    results_.erase(results_.begin());
}

std::unique_ptr<QW_V7SPDevice> MakeSp(int suffix, const SpFigures& f) {
    const int prefix = 7;
    // Every memory part of the SP below is built on this one bank, and the prefix is fixed at 7.
    const int bank = QW_BankState::kSingle;
    QW_SPState state(prefix, suffix, f.state, f.model, f.signature, f.peerSignature, f.statisticsLogging, f.mcode[0],
                     f.mcode[1], f.mcode[2], f.prom[0], f.prom[1], f.prom[2], f.time);
    QW_SPPerformance performance(testsupport::SampleTime(), prefix, suffix, f.frontEndId, 10, 20, 2, 100, 200,
                                 static_cast<int>(f.reads), static_cast<int>(f.writes), 300, 400, 50, 60,
                                 static_cast<int>(f.maxRequests), 4, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0);
    // The bank's total is the five partition sizes plus the free amount. With the default figures
    // that is 64+32+16+8+4+12 = 136.
    int total = static_cast<int>(f.write + f.read + f.raid3 + f.extended + f.trelk) + f.free;
    return std::make_unique<QW_V7SPDevice>(
        prefix, suffix, performance, state, QW_MemoryBank(bank, total, f.free, 0, suffix),
        QW_WriteCache(0, f.write, bank, suffix, f.pageSize, 1, 80, 60, f.totalPages, 0, f.unassignedPages,
                      f.dirtyPages, 0, 0, 0, 0, 0, 0, f.writeHit, 3),
        QW_ReadCache(0, f.read, bank, suffix, f.pageSize, f.readHit, 3), QW_R3Partition(0, f.raid3, bank, suffix),
        QW_MemoryPartition(0, f.trelk, 4, "TrelkControl", bank, suffix),
        QW_MemoryPartition(0, f.extended, 6, "TrelkExtended", bank, suffix), QW_SkelmLoopState(), QW_EventLog());
}

TestArray::TestArray(uint16_t classId, const std::string& deviceName) : device(deviceName), subsystem(classId) {}

TestArray::~TestArray() {
    // The subsystem and the cabinets hold raw pointers into sps, devices and cabinets. They are
    // emptied first, so nothing still refers to those objects when the members are destroyed.
    subsystem.RemoveAllSPs();
    subsystem.RemoveAllCabinets();
    for (TestCabinet& c : cabinets) c.ClearDevices();
}

void TestArray::Connect(int suffix, const std::string& host, const std::string& deviceName) {
    // An empty name falls back to the array's device name. The path text ends in the SP suffix;
    // for example, suffix 1 gives Scsi2:0:1.
    std::string name = deviceName.empty() ? device : deviceName;
    subsystem.AddHostConnection(QW_FactoryHostConnection(&factory, host, "127.0.0.1", name, suffix, "", "", "",
                                                         "Scsi2:0:" + std::to_string(suffix)));
}

QW_V7SPDevice* TestArray::AddSp(int suffix, const SpFigures& f) {
    std::unique_ptr<QW_V7SPDevice> sp = MakeSp(suffix, f);
    QW_V7SPDevice* raw = sp.get();
    sps.push_back(std::move(sp));
    subsystem.AddSP(raw);
    // The SP also joins the newest cabinet if there is one. An SP added before any cabinet is
    // listed only by the subsystem.
    if (!cabinets.empty()) cabinets.back().AddDevice(raw);
    return raw;
}

TestCabinet* TestArray::AddCabinet(int prefix, int rackmount, const std::string& serial) {
    // A std::list keeps earlier cabinets at fixed addresses when more are added, so the pointers
    // held by the subsystem stay valid.
    cabinets.emplace_back(prefix, rackmount, serial);
    subsystem.AddCabinet(&cabinets.back());
    return &cabinets.back();
}

QW_DiskDevice* TestArray::AddDisk(int prefix, int suffix, int diskState, std::initializer_list<int> luns,
                                  unsigned seed) {
    QW_Media media(prefix, suffix);
    for (int lun : luns) media.AddPartition(testsupport::Partition(prefix, suffix, lun));
    auto disk = std::make_unique<QW_DiskDevice>(prefix, suffix, testsupport::DiskPerformance(prefix, suffix, seed),
                                                media, testsupport::DiskState(prefix, suffix, diskState));
    // AddUnit returns the pointer to the disk just made, so casting it back to the disk type is
    // exact.
    return static_cast<QW_DiskDevice*>(AddUnit(std::move(disk)));
}

QW_Device* TestArray::AddUnit(std::unique_ptr<QW_Device> unit) {
    QW_Device* raw = unit.get();
    devices.push_back(std::move(unit));
    // Precondition: AddCabinet must have been called first, because back() on an empty list is
    // undefined behaviour.
    cabinets.back().AddDevice(raw);
    return raw;
}

void TestArray::AddLun(int number, int raidType) {
    // Performance, cache and state are all derived from the LUN number by the test support
    // helpers; the media is empty.
    QW_LUN lun(testsupport::LUNPerformance(number), testsupport::LUNCache(number),
               testsupport::LUNState(number, raidType), QW_LUNMedia());
    subsystem.AddLUN(lun);
}

}  // namespace clitest
