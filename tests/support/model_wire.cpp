/*
 * Builds exact wire bytes for model objects so tests can feed known streams to the readers. Begin
 * opens each record with its class ID and End closes it, and nested objects are written between
 * the two, as the disk record holds its performance, media and state records. Most records start
 * with ObjectPart, while device records start with DevicePart, which follows the object part with
 * type, location and state. Lists go out as a U32 count followed by the items, and the count
 * written must match what follows. The SP writers share SPHead and differ in their memory lists
 * and banks.
 */
#include "support/model_wire.h"

namespace modeltest {

namespace {
// Class IDs as the wire carries them.
enum : uint16_t {
    // Only the classes this writer emits are listed, so the numbering has gaps.
    kFan = 0x01,
    kPower = 0x02,
    kBattery = 0x03,
    kDisk = 0x04,
    kMedia = 0x05,
    kDiskPerformance = 0x06,
    kDiskState = 0x07,
    kDiskPartition = 0x09,
    kSPPerformance = 0x0b,
    kSPState = 0x0c,
    kV9 = 0x0d,
    kLCC = 0x0e,
    kCabinetState = 0x12,
    kEntry = 0x13,
    kWriteCache = 0x16,
    kReadCache = 0x17,
    kR3 = 0x18,
    kMemoryPartition = 0x19,
    kMemoryBank = 0x1a,
    kLUNState = 0x1d,
    kLUNPerformance = 0x1e,
    kLUNCache = 0x1f,
    kLUN = 0x20,
    kBankState = 0x21,
    kLUNMedia = 0x24,
    kPCMCIA = 0x2b,
    kPCMCIAState = 0x2c,
    kEventLog = 0x2d,
    kSevenPellinSP = 0x2e,
    kLoopState = 0x2f,
    kPellinSP = 0x34,
    kV7 = 0x54,
};
}  // namespace

// Callers pass device type 0 for a disk, 2 fan, 3 power, 4 SP, 5 battery, 8 PCMCIA and 9 LCC.
// Signed values are written as their 32-bit pattern, so -1 becomes 0xFFFFFFFF.
void Wire::DevicePart(int type, int prefix, int suffix, int state, uint32_t ts) {
    ObjectPart(ts);
    U32(static_cast<uint32_t>(type));
    U32(static_cast<uint32_t>(prefix));
    U32(static_cast<uint32_t>(suffix));
    U32(static_cast<uint32_t>(state));
}

void Wire::Fan(int prefix, int suffix, int state) {
    Begin(kFan);
    DevicePart(2, prefix, suffix, state);
    End();
}

void Wire::Power(int prefix, int suffix, int state) {
    Begin(kPower);
    DevicePart(3, prefix, suffix, state);
    End();
}

// The battery adds day, hour and minute after the common device fields.
void Wire::Battery(int prefix, int suffix, int state, int day, int hour, int minute) {
    Begin(kBattery);
    DevicePart(5, prefix, suffix, state);
    U32(static_cast<uint32_t>(day));
    U32(static_cast<uint32_t>(hour));
    U32(static_cast<uint32_t>(minute));
    End();
}

void Wire::LCC(int prefix, int suffix, int state, const std::string& serial, std::vector<uint32_t> bypass) {
    Begin(kLCC);
    DevicePart(9, prefix, suffix, state);
    for (int i = 0; i < 4; ++i) U32(0);  // EPO, SNT, EMB, PMC
    Str(serial);
    U8(0);  // microcode revision
    // The bypass list is a count followed by the values; an empty vector writes a count of 0.
    U32(static_cast<uint32_t>(bypass.size()));
    for (uint32_t v : bypass) U32(v);
    End();
}

void Wire::DiskPartition(const DiskPartitionValues& p) {
    Begin(kDiskPartition);
    ObjectPart();
    // Start and size come first, then location, LUN, serving LUN and replaced location, the same
    // order the builder's QW_DiskPartition constructor takes.
    U32(p.start);
    U32(p.size);
    for (int v : {p.prefix, p.suffix, p.lun, p.serving, p.replacedPrefix, p.replacedSuffix})
        U32(static_cast<uint32_t>(v));
    End();
}

void Wire::Disk(const DiskValues& d) {
    Begin(kDisk);
    // The three part records are nested inside the disk record, so the two final End calls close
    // the state record and then the disk.
    DevicePart(0, d.prefix, d.suffix, d.state);
    // Performance: no object part; location, 21 counters, time, ms, valid.
    Begin(kDiskPerformance);
    U32(static_cast<uint32_t>(d.prefix));
    U32(static_cast<uint32_t>(d.suffix));
    // Only the first of the 21 counters carries a value; the others are zero.
    U32(d.firstCounter);
    for (int i = 1; i < 21; ++i) U32(0);
    // The sample time is 1 second and 0 ms, and the record is valid exactly when firstCounter is
    // not zero.
    U32(1);
    U32(0);
    U32(d.firstCounter != 0 ? 1 : 0);
    End();
    // Media: object part, location, partitions.
    Begin(kMedia);
    ObjectPart();
    U32(static_cast<uint32_t>(d.prefix));
    U32(static_cast<uint32_t>(d.suffix));
    // The count must equal the partitions that follow, each a complete nested partition record.
    U32(static_cast<uint32_t>(d.partitions.size()));
    for (const DiskPartitionValues& p : d.partitions) DiskPartition(p);
    End();
    // State: object part, location, four strings, state, capacity, signature,
    // needs format, state valid, bus, ID.
    Begin(kDiskState);
    ObjectPart();
    U32(static_cast<uint32_t>(d.prefix));
    U32(static_cast<uint32_t>(d.suffix));
    Str(d.serial);
    Str(d.vendor);
    Str(d.product);
    Str(d.revision);
    U32(static_cast<uint32_t>(d.diskState));
    U32(d.capacity);
    // Signature 0, then needs format, then state valid fixed at 1, then bus and ID both 0.
    U32(0);
    U32(static_cast<uint32_t>(d.needsFormat));
    U32(1);
    U8(0);
    U8(0);
    End();
    End();
}

void Wire::CabinetState(int prefix, int fault, int rackmount, const std::string& serial, int connection) {
    Begin(kCabinetState);
    ObjectPart();
    U32(static_cast<uint32_t>(prefix));
    U32(static_cast<uint32_t>(fault));
    U32(static_cast<uint32_t>(rackmount));
    Str(serial);
    U32(static_cast<uint32_t>(connection));
    End();
}

void Wire::BankState(int type, const std::string& name, int total, int free, int flag, int suffix) {
    Begin(kBankState);
    ObjectPart();
    U32(static_cast<uint32_t>(type));
    Str(name);
    for (int v : {total, free, flag, suffix}) U32(static_cast<uint32_t>(v));
    End();
}

void Wire::MemoryBank(int type, const std::string& name, int total, int free, int flag, int suffix) {
    Begin(kMemoryBank);
    ObjectPart();
    // A memory bank is its own object part with a nested BankState record.
    BankState(type, name, total, free, flag, suffix);
    End();
}

// Holds the fields shared by every memory partition; callers pass type 1 for a write cache, 2 read
// cache, 3 RAID-3, 4 TrelkControl, 6 TrelkExtended and 0 for Extra.
void Wire::MemoryPartitionPart(uint32_t start, uint32_t size, int type, const std::string& name, int bank,
                               int suffix) {
    ObjectPart();
    U32(start);
    U32(size);
    U32(static_cast<uint32_t>(type));
    Str(name);
    U32(static_cast<uint32_t>(bank));
    U32(static_cast<uint32_t>(suffix));
}

void Wire::MemoryPartition(uint32_t start, uint32_t size, int type, const std::string& name, int bank, int suffix) {
    Begin(kMemoryPartition);
    MemoryPartitionPart(start, size, type, name, bank, suffix);
    End();
}

void Wire::R3Partition(uint32_t start, uint32_t size, int bank, int suffix) {
    Begin(kR3);
    MemoryPartitionPart(start, size, 3, "RAID3Partition", bank, suffix);
    End();
}

void Wire::WriteCache(const WriteCacheValues& c) {
    Begin(kWriteCache);
    MemoryPartitionPart(c.start, c.size, 1, c.name, c.bank, c.suffix);
    U32(static_cast<uint32_t>(c.pageSize));
    U32(static_cast<uint32_t>(c.mirrored));
    U32(c.high);
    U32(c.low);
    // Every element of stats, in order, between the thresholds and the state.
    for (uint32_t s : c.stats) U32(s);
    U32(static_cast<uint32_t>(c.state));
    U32(static_cast<uint32_t>(c.valid));
    End();
}

void Wire::ReadCache(uint32_t start, uint32_t size, int bank, int suffix, int pageSize, int hitRatio, int state,
                     int valid, const std::string& name) {
    Begin(kReadCache);
    MemoryPartitionPart(start, size, 2, name, bank, suffix);
    for (int v : {pageSize, hitRatio, state, valid}) U32(static_cast<uint32_t>(v));
    End();
}

void Wire::SPState(const SPStateValues& s) {
    Begin(kSPState);
    ObjectPart();
    // Seven fixed fields, then each revision, then the time and the valid flag.
    for (int v : {s.prefix, s.suffix, s.state, s.model, s.signature, s.peer, s.logging}) U32(static_cast<uint32_t>(v));
    for (int r : s.revisions) U32(static_cast<uint32_t>(r));
    U32(s.time);
    U32(static_cast<uint32_t>(s.valid));
    End();
}

void Wire::SPPerformance(const SPPerformanceValues& p) {
    Begin(kSPPerformance);
    ObjectPart();
    U32(static_cast<uint32_t>(p.prefix));
    U32(static_cast<uint32_t>(p.suffix));
    // The three front-end lists, each as a count and its values, in this fixed order.
    for (const std::vector<uint32_t>* list : {&p.frontEndIds, &p.frontEndIdle, &p.frontEndBusy}) {
        U32(static_cast<uint32_t>(list->size()));
        for (uint32_t v : *list) U32(v);
    }
    for (uint32_t c : p.counters) U32(c);
    U32(p.seconds);
    U32(p.ms);
    U32(static_cast<uint32_t>(p.valid));
    End();
}

void Wire::LoopState(int suffix, const int flags[7], const std::vector<uint32_t>& prefixes, int valid) {
    Begin(kLoopState);
    ObjectPart();
    U32(static_cast<uint32_t>(suffix));
    // Exactly seven flags are read, so the caller's array must hold seven.
    for (int i = 0; i < 7; ++i) U32(static_cast<uint32_t>(flags[i]));
    U32(static_cast<uint32_t>(prefixes.size()));
    for (uint32_t p : prefixes) U32(p);
    U32(static_cast<uint32_t>(valid));
    End();
}

void Wire::EventLogEntry(const EntryValues& e) {
    Begin(kEntry);
    ObjectPart();
    U32(static_cast<uint32_t>(e.sp));
    U32(e.time);
    for (int v : {e.type, e.prefix, e.suffix}) U32(static_cast<uint32_t>(v));
    U32(e.code);
    U32(e.sense);
    Str(e.description);
    U32(e.ext1);
    U32(e.ext2);
    End();
}

void Wire::EventLog(const std::vector<EntryValues>& entries, uint32_t max, int location, uint32_t recorded) {
    Begin(kEventLog);
    ObjectPart();
    U32(static_cast<uint32_t>(entries.size()));
    for (const EntryValues& e : entries) EventLogEntry(e);
    U32(max);
    U32(static_cast<uint32_t>(location));
    U32(recorded);
    End();
}

void Wire::PCMCIAState(int cru, int status, int flag1, int flag2, int flag3, int card, int battery,
                       const std::string& t1, const std::string& t2) {
    Begin(kPCMCIAState);
    ObjectPart();
    for (int v : {cru, status, flag1, flag2, flag3, card, battery}) U32(static_cast<uint32_t>(v));
    Str(t1);
    Str(t2);
    End();
}

void Wire::SPHead(uint16_t classId, const SPValues& v) {
    Begin(classId);
    DevicePart(4, v.prefix, v.suffix, v.state);
    // The SP's suffix serves as the log location, and the recorded count equals the number of
    // entries written.
    EventLog(v.log, v.logMax, v.suffix, static_cast<uint32_t>(v.log.size()));
    SPState(v.spState);
    SPPerformance(v.performance);
}

namespace {
// Fixed write-cache settings for the SP builders; only the size, bank and suffix come from the
// arguments.
Wire::WriteCacheValues Cache(const Wire::SPValues& v, int bank) {
    Wire::WriteCacheValues c;
    c.size = v.write;
    c.bank = bank;
    c.suffix = v.suffix;
    c.pageSize = 8;
    c.mirrored = 1;
    c.high = 80;
    c.low = 60;
    c.state = 3;
    c.valid = 1;
    c.stats[0] = 1000;
    c.name = "WriteCache";
    return c;
}
}  // namespace

void Wire::V9SP(const SPValues& v) {
    SPHead(kV9, v);
    // Each bare U32 is the count of the list after it: one write cache in bank 1, one read cache
    // in bank 2, two RAID-3 partitions (one per bank), one extended and one control partition in
    // bank 3, then three banks.
    U32(1);
    WriteCache(Cache(v, 1));
    U32(1);
    ReadCache(0, v.read, 2, v.suffix, 8, 75, 3, 1, "ReadCache");
    U32(2);
    R3Partition(0, v.raid3, 1, v.suffix);
    R3Partition(0, v.raid3, 2, v.suffix);
    U32(1);
    MemoryPartition(0, v.extended, 6, "TrelkExtended", 3, v.suffix);
    U32(1);
    MemoryPartition(0, v.trelk, 4, "TrelkControl", 3, v.suffix);
    U32(3);
    // A bank's total is what is placed in it plus its free space, so write 64, RAID-3 12 and free
    // 4 give a total of 80 with 4 free.
    MemoryBank(1, "Front End", static_cast<int>(v.write + v.raid3) + v.free[0], v.free[0], 0, v.suffix);
    MemoryBank(2, "Back End", static_cast<int>(v.read + v.raid3) + v.free[1], v.free[1], 0, v.suffix);
    MemoryBank(3, "Control", static_cast<int>(v.trelk + v.extended) + v.free[2], v.free[2], 0, v.suffix);
    LoopState(v.suffix, v.loopFlags, v.loopPrefixes, v.loopValid);
    End();
}

namespace {
// Uses the V9 list layout but puts everything in one bank with one RAID-3 partition; without
// trelk, the control list is written with count 0 and no partition.
void OneBankLists(Wire& w, const Wire::SPValues& v, int bank, bool trelk) {
    w.U32(1);
    w.WriteCache(Cache(v, bank));
    w.U32(1);
    w.ReadCache(0, v.read, bank, v.suffix, 8, 75, 3, 1, "ReadCache");
    w.U32(1);
    w.R3Partition(0, v.raid3, bank, v.suffix);
    w.U32(1);
    w.MemoryPartition(0, v.extended, 6, "TrelkExtended", bank, v.suffix);
    w.U32(trelk ? 1 : 0);
    if (trelk) w.MemoryPartition(0, v.trelk, 4, "TrelkControl", bank, v.suffix);
}
}  // namespace

void Wire::V7SP(const SPValues& v) {
    SPHead(kV7, v);
    OneBankLists(*this, v, 6, true);
    U32(1);
    // The single bank's total covers all five partitions plus free[0].
    MemoryBank(6, "Single", static_cast<int>(v.write + v.read + v.raid3 + v.extended + v.trelk) + v.free[0],
               v.free[0], 0, v.suffix);
    LoopState(v.suffix, v.loopFlags, v.loopPrefixes, v.loopValid);
    End();
}

// Unlike V7 and V9, the Pellin record ends without a LoopState.
void Wire::PellinSP(const SPValues& v) {
    SPHead(kPellinSP, v);
    OneBankLists(*this, v, 4, true);
    U32(1);
    MemoryBank(4, "SCSI", static_cast<int>(v.write + v.read + v.raid3 + v.extended + v.trelk) + v.free[0],
               v.free[0], 0, v.suffix);
    End();
}

int Wire::SevenPellinSP(const SPValues& v) {
    SPHead(kSevenPellinSP, v);
    // No control partition is written here, so the bank total below leaves trelk out.
    OneBankLists(*this, v, 4, false);
    U32(2);
    MemoryBank(4, "SCSI", static_cast<int>(v.write + v.read + v.raid3 + v.extended) + v.free[0], v.free[0], 0,
               v.suffix);
    // The value of next taken just before the PCMCIA bank is written is returned, for passing to
    // PCMCIAWithBankRef.
    const int cardBank = next;
    MemoryBank(5, "PCMCIA", 4, v.free[1], 0, v.suffix);
    // A memory partition of size 2 in bank 4 follows the two banks and ends the SP record.
    MemoryPartition(0, 2, 0, "Extra", 4, v.suffix);
    End();
    return cardBank;
}

void Wire::PCMCIAWithBankRef(int bankIndex, int cruState, int cardState, int batteryState) {
    Begin(kPCMCIA);
    DevicePart(8, 0, 0, 3);
    // The bank is referred to by index instead of being written again.
    Ref(bankIndex);
    PCMCIAState(cruState, 0, 0, 0, 0, cardState, batteryState, "card", "");
    End();
}

void Wire::LUNState(const LUNValues& l) {
    Begin(kLUNState);
    ObjectPart();
    for (int v : {l.lun, l.raidType, l.elementSize, l.raid3Memory, l.currentOwner, l.defaultOwner})
        U32(static_cast<uint32_t>(v));
    // Rebuild and verify are single bytes between the U32 fields, so the field order has to stay
    // exactly as it is.
    U8(l.rebuild);
    for (int v : {l.autoTrespass, l.autoAssign, l.nMinusOne}) U32(static_cast<uint32_t>(v));
    U8(l.verify);
    for (int v : {l.lunState, l.bcv, l.own}) U32(static_cast<uint32_t>(v));
    End();
}

void Wire::LUNCache(const LUNValues& l) {
    Begin(kLUNCache);
    ObjectPart();
    U32(static_cast<uint32_t>(l.lun));
    // Writes entries 1 to 14 of cache; index 0 is never written because the LUN number takes its
    // place.
    for (int i = 1; i < 15; ++i) U32(static_cast<uint32_t>(l.cache[i]));
    End();
}

void Wire::LUNPerformance(const LUNValues& l) {
    Begin(kLUNPerformance);
    ObjectPart();
    U32(static_cast<uint32_t>(l.lun));
    // Writes perf 1 to 15, then the two histograms each with its overflow, then perf 16 to 19;
    // index 0 is likewise taken by the LUN number.
    for (int i = 1; i < 16; ++i) U32(l.perf[i]);
    for (uint32_t b : l.readHistogram) U32(b);
    U32(l.readOverflow);
    for (uint32_t b : l.writeHistogram) U32(b);
    U32(l.writeOverflow);
    for (int i = 16; i < 20; ++i) U32(l.perf[i]);
    U32(l.sampleSeconds);
    U32(l.sampleMs);
    U32(static_cast<uint32_t>(l.perfValid));
    End();
}

void Wire::LUNMedia(const LUNValues& l) {
    Begin(kLUNMedia);
    ObjectPart();
    U32(static_cast<uint32_t>(l.lun));
    U32(static_cast<uint32_t>(l.partitions.size()));
    for (const DiskPartitionValues& p : l.partitions) DiskPartition(p);
    End();
}

void Wire::LUN(const LUNValues& l) {
    // Object part, then the four nested part records, then the name last.
    Begin(kLUN);
    ObjectPart();
    LUNState(l);
    LUNCache(l);
    LUNPerformance(l);
    LUNMedia(l);
    Str(l.name);
    End();
}

}  // namespace modeltest
