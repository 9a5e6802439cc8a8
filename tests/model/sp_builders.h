// SP models built with their full constructors from a few sizes, as the
// server factories build them.
#pragma once

#include <memory>

#include "model/qw_sp_models.h"

namespace modeltest {

// Sizes of each memory partition plus free space; the builders derive every bank total from these,
// so a test gives only the figures it checks.
struct Sizes {
    unsigned int write = 0, read = 0, raid3 = 0, extended = 0, trelk = 0;
    int free = 0;   // the one bank's (bank A's for the V9 SP)
    int freeB = 0;  // the V9 SP's bank B
    int state = 3;  // device state
};

// The signature is 100+suffix and the peer signature 200-suffix, so suffix 2 gives 102 and 198 as
// the report test expects.
inline QW_SPState State(int prefix, int suffix, int deviceState) {
    return QW_SPState(prefix, suffix, deviceState, 100 + suffix, 200 - suffix, platform::Time(1));
}

// One bank of type kSingle whose total is every partition plus free space: {100,50,20,10,5,20}
// gives 205, the total memory the report test expects. All parts name that bank and the SP's
// suffix.
inline std::unique_ptr<QW_V7SPDevice> MakeV7(int suffix, const Sizes& s, const QW_SkelmLoopState& loop = {}) {
    const int bank = QW_BankState::kSingle;
    return std::make_unique<QW_V7SPDevice>(
        7, suffix, QW_SPPerformance(7, suffix, 2), State(7, suffix, s.state),
        QW_MemoryBank(bank, static_cast<int>(s.write + s.read + s.raid3 + s.extended + s.trelk) + s.free, s.free, 0,
                      suffix),
        QW_WriteCache(0, s.write, bank, suffix, 8, 1, 80, 60, 3), QW_ReadCache(0, s.read, bank, suffix, 8, 3),
        QW_R3Partition(0, s.raid3, bank, suffix), QW_MemoryPartition(0, s.trelk, 4, "TrelkControl", bank, suffix),
        QW_MemoryPartition(0, s.extended, 6, "TrelkExtended", bank, suffix), loop, QW_EventLog());
}

// The same layout as the V7 builder, but on a kScsi bank, with prefix 6 and no loop state.
inline std::unique_ptr<QW_PellinSPDevice> MakePellin(int suffix, const Sizes& s) {
    const int bank = QW_BankState::kScsi;
    return std::make_unique<QW_PellinSPDevice>(
        6, suffix, QW_SPPerformance(6, suffix, 5), State(6, suffix, s.state),
        QW_MemoryBank(bank, static_cast<int>(s.write + s.read + s.raid3 + s.extended + s.trelk) + s.free, s.free, 0,
                      suffix),
        QW_WriteCache(0, s.write, bank, suffix, 8, 1, 80, 60, 3), QW_ReadCache(0, s.read, bank, suffix, 8, 3),
        QW_R3Partition(0, s.raid3, bank, suffix), QW_MemoryPartition(0, s.trelk, 4, "TrelkControl", bank, suffix),
        QW_MemoryPartition(0, s.extended, 6, "TrelkExtended", bank, suffix), QW_EventLog());
}

// Memory is split over three banks: bank 1 holds the write cache and one RAID-3 partition, bank 2
// the read cache and a second RAID-3 partition of the same size, bank 3 both TRELK partitions with
// nothing free. So the RAID-3 size counts in two bank totals.
inline std::unique_ptr<QW_V9SPDevice> MakeV9(int suffix, const Sizes& s, const QW_SkelmLoopState& loop = {}) {
    return std::make_unique<QW_V9SPDevice>(
        7, suffix, QW_SPPerformance(7, suffix, 2), State(7, suffix, s.state),
        QW_MemoryBank(1, static_cast<int>(s.write + s.raid3) + s.free, s.free, 0, suffix),
        QW_MemoryBank(2, static_cast<int>(s.read + s.raid3) + s.freeB, s.freeB, 0, suffix),
        QW_MemoryBank(3, static_cast<int>(s.trelk + s.extended), 0, 0, suffix),
        QW_WriteCache(0, s.write, 1, suffix, 8, 1, 80, 60, 3), QW_ReadCache(0, s.read, 2, suffix, 8, 3),
        QW_R3Partition(0, s.raid3, 1, suffix), QW_R3Partition(0, s.raid3, 2, suffix),
        QW_MemoryPartition(0, s.trelk, 4, "TrelkControl", 3, suffix),
        QW_MemoryPartition(0, s.extended, 6, "TrelkExtended", 3, suffix), loop, QW_EventLog());
}

// There is no TRELK control partition here: a partition of fixed size 2 named "Extra" takes its
// place next to a default PCMCIA card, and s.trelk is not added to the bank total.
inline std::unique_ptr<QW_7PellinSPDevice> Make7Pellin(int suffix, const Sizes& s) {
    const int bank = QW_BankState::kScsi;
    return std::make_unique<QW_7PellinSPDevice>(
        6, suffix, QW_SPPerformance(6, suffix, 1), State(6, suffix, s.state),
        QW_MemoryBank(bank, static_cast<int>(s.write + s.read + s.raid3 + s.extended) + s.free, s.free, 0, suffix),
        QW_PCMCIA(), QW_WriteCache(0, s.write, bank, suffix, 8, 1, 80, 60, 3),
        QW_ReadCache(0, s.read, bank, suffix, 8, 3), QW_R3Partition(0, s.raid3, bank, suffix),
        QW_MemoryPartition(0, 2, 0, "Extra", bank, suffix),
        QW_MemoryPartition(0, s.extended, 6, "TrelkExtended", bank, suffix), QW_EventLog());
}

}  // namespace modeltest
