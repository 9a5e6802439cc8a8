// Hand-written records of the array object model for test streams, spelled
// out field by field from the wire layouts and independent of the classes'
// own saveGuts. A Wire counts the records it begins so that a test can write
// a back reference ('@' index) to one of them; Restart() begins a new
// top-level object (indexes start again at 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace modeltest {

constexpr uint32_t kTs = 3000000000u;  // a time stamp used throughout

struct Wire {
    testsupport::ByteWriter w;
    int next = 1;

    Wire() { w.Header(); }
    void Restart() { next = 1; }
    // ':' id '{' and the record's index.
    int Begin(uint16_t classId) {
        w.Begin(classId);
        return next++;
    }
    void End() { w.End(); }
    void Ref(int index) { w.Ref(index); }
    void Nil() { w.Nil(); }
    void U32(uint32_t v) { w.U32(v); }
    void U8(uint8_t v) { w.U8(v); }
    void Str(const std::string& s) { w.Str(s); }
    void ObjectPart(uint32_t ts = kTs) { w.ObjectPart(ts); }
    const std::vector<uint8_t>& Bytes() const { return w.Bytes(); }

    // The device part: object part, type, prefix, suffix, state.
    void DevicePart(int type, int prefix, int suffix, int state, uint32_t ts = kTs);

    void Fan(int prefix, int suffix, int state);
    void Power(int prefix, int suffix, int state);
    void Battery(int prefix, int suffix, int state, int day = 0, int hour = 0, int minute = 0);
    void LCC(int prefix, int suffix, int state, const std::string& serial = "", std::vector<uint32_t> bypass = {});

    struct DiskPartitionValues {
        uint32_t start = 0, size = 0;
        int prefix = 0, suffix = 0, lun = 0, serving = 0, replacedPrefix = 0, replacedSuffix = 0;
    };
    void DiskPartition(const DiskPartitionValues& p);
    // A disk with its performance (no object part), media and state records.
    struct DiskValues {
        int prefix = 0, suffix = 0, state = 0;
        int diskState = 14;
        uint32_t capacity = 0;
        std::string serial, vendor, product, revision;
        std::vector<DiskPartitionValues> partitions;
        uint32_t firstCounter = 0;  // counter 1 (write requests); the others 0
        int needsFormat = 0;
    };
    void Disk(const DiskValues& d);

    void CabinetState(int prefix, int fault, int rackmount, const std::string& serial, int connection);

    void BankState(int type, const std::string& name, int total, int free, int flag, int suffix);
    void MemoryBank(int type, const std::string& name, int total, int free, int flag = 0, int suffix = 0);

    // The memory partition part (partition part, type, name, bank, suffix).
    void MemoryPartitionPart(uint32_t start, uint32_t size, int type, const std::string& name, int bank,
                             int suffix);
    void MemoryPartition(uint32_t start, uint32_t size, int type, const std::string& name, int bank, int suffix);
    void R3Partition(uint32_t start, uint32_t size, int bank, int suffix);
    struct WriteCacheValues {
        uint32_t start = 0, size = 0;
        int bank = 0, suffix = 0, pageSize = 0, mirrored = 0;
        uint32_t high = 0, low = 0;
        uint32_t stats[11] = {};
        int state = 9, valid = 0;
        std::string name;
    };
    void WriteCache(const WriteCacheValues& c);
    void ReadCache(uint32_t start, uint32_t size, int bank, int suffix, int pageSize, int hitRatio, int state,
                   int valid, const std::string& name);

    struct SPStateValues {
        int prefix = 0, suffix = 0, state = 0, model = 0, signature = 0, peer = 0, logging = 0;
        int revisions[6] = {};
        uint32_t time = 1;
        int valid = 0;
    };
    void SPState(const SPStateValues& s);
    struct SPPerformanceValues {
        int prefix = 0, suffix = 0;
        std::vector<uint32_t> frontEndIds{0}, frontEndIdle{0}, frontEndBusy{0};
        uint32_t counters[22] = {};
        uint32_t seconds = 1, ms = 0;
        int valid = 0;
    };
    void SPPerformance(const SPPerformanceValues& p);
    void LoopState(int suffix, const int flags[7], const std::vector<uint32_t>& prefixes, int valid);

    struct EntryValues {
        int sp = 1;
        uint32_t time = 0;
        int type = 0, prefix = 7, suffix = 4;
        uint32_t code = 0x601, sense = 0;
        std::string description = "entry";
        uint32_t ext1 = 0, ext2 = 0;
    };
    void EventLogEntry(const EntryValues& e);
    void EventLog(const std::vector<EntryValues>& entries, uint32_t max, int location, uint32_t recorded);

    void PCMCIAState(int cru, int status, int flag1, int flag2, int flag3, int card, int battery,
                     const std::string& t1, const std::string& t2);

    // The SP device layout of a model: device part, event log, state and
    // performance, then each list. The parts of the lists are written by the
    // caller through the callbacks of the model writers below.
    struct SPValues {
        int prefix = 0, suffix = 0, state = 3;
        std::vector<EntryValues> log;
        uint32_t logMax = 16800;
        SPStateValues spState;
        SPPerformanceValues performance;
        uint32_t write = 0, read = 0, raid3 = 0, extended = 0, trelk = 0;
        int free[3] = {};
        int loopFlags[7] = {};
        std::vector<uint32_t> loopPrefixes;
        int loopValid = 0;
    };
    void SPHead(uint16_t classId, const SPValues& v);
    // Full records of the four models.
    void V9SP(const SPValues& v);
    void V7SP(const SPValues& v);
    void PellinSP(const SPValues& v);
    // Returns the index of the card's bank (the SP's second bank).
    int SevenPellinSP(const SPValues& v);
    // The card: device part, a back reference to its bank, its state.
    void PCMCIAWithBankRef(int bankIndex, int cruState, int cardState, int batteryState);

    // LUN parts and the LUN.
    struct LUNValues {
        int lun = 0, raidType = 1, elementSize = 128, raid3Memory = 0, currentOwner = 1, defaultOwner = 1;
        uint8_t rebuild = 6;
        int autoTrespass = 0, autoAssign = 1, nMinusOne = 0;
        uint8_t verify = 12;
        int lunState = 0, bcv = 0, own = 1;
        int cache[15] = {0, 1, 1, 0, 0, 0, 1, 0, 64, 0, 32, 0, 0, 0, 0};  // cache[0] is set to lun
        // Performance fields 1 to 16 and 21 to 24 (field 1, the LUN number, is set to lun).
        uint32_t perf[20] = {};
        uint32_t readHistogram[10] = {}, writeHistogram[10] = {};
        uint32_t readOverflow = 0, writeOverflow = 0;
        uint32_t sampleSeconds = 1, sampleMs = 0;
        int perfValid = 1;
        std::vector<DiskPartitionValues> partitions;
        std::string name;
    };
    void LUNState(const LUNValues& l);
    void LUNCache(const LUNValues& l);
    void LUNPerformance(const LUNValues& l);
    void LUNMedia(const LUNValues& l);
    void LUN(const LUNValues& l);
};

}  // namespace modeltest
