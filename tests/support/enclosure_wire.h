// Whole enclosures written by hand: the DAE's seventeen units, the DPE with
// its SPs, the Pellin cabinets with theirs.
#pragma once

#include <string>

#include "support/model_wire.h"

namespace modeltest {

// Disk states: 5 Ready (device state Present), 2 Faulted (device state Faulted).
inline void DAEUnits(Wire& w, int prefix, int faultedSlot = -1) {
    // Writes ten disks with suffixes 4 to 13. faultedSlot is compared with the index rather than
    // the suffix: faultedSlot 2 makes the disk with suffix 6 the faulted one, and -1 matches none.
    for (int i = 0; i < 10; ++i) {
        Wire::DiskValues d;
        d.prefix = prefix;
        d.suffix = i + 4;
        d.state = i == faultedSlot ? 4 : 3;
        d.diskState = i == faultedSlot ? 2 : 5;
        d.capacity = 8678;
        // Serials are unique per prefix and index: prefix 7 with index 3 gives DSK703.
        d.serial = "DSK" + std::to_string(prefix * 100 + i);
        d.vendor = "SEAGATE ";
        d.product = "ST39102FC       ";
        d.revision = "6A04";
        d.firstCounter = 10 + static_cast<uint32_t>(i);
        // Only the first two disks carry a partition entry.
        if (i < 2) d.partitions.push_back({0x10000, 0x800000, prefix, i + 4, 1, 1, prefix, i + 4});
        w.Disk(d);
    }
    w.Fan(prefix, 1, 3);
    w.Battery(prefix, 1, 3, 2, 3, 4);
    w.Battery(prefix, 2, 3, 2, 3, 4);
    w.Power(prefix, 1, 3);
    w.Power(prefix, 2, 3);
    w.LCC(prefix, 1, 3, "LCC-A-" + std::to_string(prefix), {0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    w.LCC(prefix, 2, 3, "LCC-B-" + std::to_string(prefix), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

// topLevel false writes the record nested in another object's record.
inline void DAE(Wire& w, int prefix, int faultedSlot = -1, bool topLevel = true) {
    // Only a top-level record calls Restart; a nested one is written straight after what the
    // enclosing record has written so far.
    if (topLevel) w.Restart();
    w.Begin(0x11);
    w.ObjectPart();
    w.CabinetState(prefix, 0, 1, "DAE-" + std::to_string(prefix), 1);
    // The 17 is the count of units DAEUnits writes next: 10 disks, 1 fan, 2 batteries, 2 power
    // supplies and 2 LCCs.
    w.U32(17);
    DAEUnits(w, prefix, faultedSlot);
    w.End();
}

inline Wire::SPValues DPESP(int suffix) {
    Wire::SPValues v;
    v.prefix = 7;
    v.suffix = suffix;
    v.write = 256;
    // read and the first performance counter vary with suffix so the two SPs can be told apart:
    // suffix 1 gives 64 and 5001, suffix 2 gives 128 and 5002.
    v.read = 64 * static_cast<uint32_t>(suffix);
    v.raid3 = 32;
    v.extended = 8;
    v.trelk = 4;
    v.free[0] = 16;
    v.free[1] = 8;
    // The fifth and sixth values swap between the SPs: suffix 1 gives 1001 and 1002, suffix 2
    // gives 1002 and 1001.
    v.spState = {7, suffix, 3, 9400, 1000 + suffix, 1000 + 3 - suffix, 1, {8, 1, 2, 3, 4, 5}, 3000000100u, 1};
    v.performance.prefix = 7;
    v.performance.suffix = suffix;
    v.performance.counters[0] = 5000 + static_cast<uint32_t>(suffix);
    v.performance.counters[4] = 2;
    v.performance.valid = 1;
    // Three log entries per SP, 60 apart in time, with suffixes 4 to 6.
    for (uint32_t t = 0; t < 3; ++t) {
        Wire::EntryValues e;
        e.sp = suffix;
        e.time = 3000000000u + 60 * t;
        e.prefix = 8;
        e.suffix = 4 + static_cast<int>(t);
        e.description = "SP" + std::to_string(suffix) + " event " + std::to_string(t);
        v.log.push_back(e);
    }
    v.loopFlags[0] = 1;
    v.loopPrefixes = {7, 8, 9};
    v.loopValid = 1;
    return v;
}

// A DPE at enclosure 0 with V9 SPs (spType 0) or V7 SPs (1).
inline void DPE(Wire& w, int spType, const Wire::SPValues& a, const Wire::SPValues& b, uint32_t storedType = 99,
                bool topLevel = true) {
    if (topLevel) w.Restart();
    w.Begin(0x10);
    // With 99 the spType itself is stored. Any other value is stored in its place while spType
    // still chooses V7SP or V9SP below, so the stored type can disagree with the SP layout.
    w.U32(storedType == 99 ? static_cast<uint32_t>(spType) : storedType);
    w.ObjectPart();
    w.CabinetState(7, 0, 1, "DPE-SN", 1);
    // 20 units: the 17 from DAEUnits, the two SPs and the extra fan.
    w.U32(20);
    DAEUnits(w, 7);
    if (spType == 1) {
        w.V7SP(a);
        w.V7SP(b);
    } else {
        w.V9SP(a);
        w.V9SP(b);
    }
    w.Fan(7, 2, 3);
    w.End();
}

}  // namespace modeltest
