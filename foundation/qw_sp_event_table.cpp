/*
 * Maps SP event codes to display texts. The texts sit in a constexpr table sorted by code. A
 * compile-time byte index, built from that table, covers every code from the first entry to the
 * last and holds either the entry's position or a no-event marker. FindSPEventText range-checks a
 * code, reads its slot and returns a pointer into the table or null. SPEventTable hands out the
 * whole table as a span. Both arrays are static, so any pointer or span handed out stays valid for
 * the life of the program.
 */
#include "foundation/qw_display_tables.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace qw_display {

namespace {

// Each table entry's third field holds one of these two values. Nothing in this file reads the
// field; lookups return it unchanged with the entry.
constexpr int kBoth = 0;
// Entries carrying this value are stored and found exactly like the others; the value only travels
// with the entry.
constexpr int kCStringOnly = 1;

// Event codes as the SP logs them, in ascending order. 0x689 and 0x68e share a text.
constexpr SPEventText kSPEvents[] = {
    {0x601, "(SP Powerup)", kCStringOnly},
    {0x602, "(CRU Enabled)", kBoth},
    {0x603, "(CRU Rebuild Started)", kBoth},
    {0x604, "(CRU Rebuild Complete)", kBoth},
    {0x606, "(Unit Shutdown for Trespass)", kBoth},
    {0x607, "(Unit Shutdown for Change Bind)", kBoth},
    {0x608, "(CRU Ready)", kBoth},
    {0x609, "(Format Started)", kBoth},
    {0x610, "(Format Failed)", kBoth},
    {0x611, "(SP PROM)", kCStringOnly},
    {0x613, "(CRU Equalize Started)", kBoth},
    {0x614, "(CRU Equalize Complete)", kBoth},
    {0x615, "(CRU Equalize Aborted)", kBoth},
    {0x616, "(Trelk Loaded)", kBoth},
    {0x617, "(Code Loaded to Drive)", kBoth},
    {0x618, "(CM Managed this SP Restart)", kBoth},
    {0x619, "(Uncorrectable Verify Error)", kBoth},
    {0x620, "(Degraded Powerfail Verify Data Loss)", kBoth},
    {0x621, "(Background Verify Started)", kBoth},
    {0x622, "(Background Verify Complete)", kBoth},
    {0x623, "(Fan Pack Disable/Door Open)", kBoth},
    {0x624, "(Fan Pack Enable/Door Close)", kBoth},
    {0x630, "(Fan Installed)", kBoth},
    {0x631, "(VSC Installed)", kBoth},
    {0x632, "(AC Installed)", kBoth},
    {0x633, "(Fan Speed Increased)", kBoth},
    {0x634, "(Fan Speed Decreased)", kBoth},
    {0x635, "(Logical Sector Data Error)", kBoth},
    {0x637, "(SPS Recharging)", kCStringOnly},
    {0x638, "(SPS Enabled)", kCStringOnly},
    {0x639, "(System Cache Enabled)", kBoth},
    {0x641, "(CRU Rebuild Aborted)", kBoth},
    {0x642, "(Background Verify Aborted)", kBoth},
    {0x643, "(SP Initializing)", kBoth},
    {0x644, "(SP Inserted)", kBoth},
    {0x645, "(CRU Bound)", kBoth},
    {0x646, "(CRU Unbound)", kBoth},
    {0x647, "(Fuse Bad)", kBoth},
    {0x648, "(Termpower Low)", kBoth},
    {0x650, "(CRU Signature Error)", kBoth},
    {0x654, "(Cache Dumping)", kBoth},
    {0x657, "(Cache Dump Completed)", kBoth},
    {0x658, "(Cache Enabled by User)", kBoth},
    {0x659, "(Cache Disabled by User)", kBoth},
    {0x660, "(AC Power Failure)", kBoth},
    {0x661, "(User Enabled SPS Testing)", kCStringOnly},
    {0x662, "(User Disabled SPS Testing)", kCStringOnly},
    {0x663, "(SPS Test Initiating)", kCStringOnly},
    {0x664, "(Cache Disabled by SPS Test)", kCStringOnly},
    {0x665, "(Configured for Single SP)", kBoth},
    {0x666, "(Configured for Dual SP)", kBoth},
    {0x667, "(Cache Recovering)", kBoth},
    {0x668, "(Cache Recovered)", kBoth},
    {0x669, "(Bad Termpower Fuse)", kBoth},
    {0x66a, "(Soft Vault Load Failure)", kBoth},
    {0x66b, "(SBERR Detected for SP)", kBoth},
    {0x66c, "(Single Fan Fault)", kBoth},
    {0x66d, "(SP Sending Crazy Peer Msg)", kBoth},
    {0x66e, "(Dual-SP Communication Error)", kBoth},
    {0x66f, "(Too Much Cache Configured)", kBoth},
    {0x680, "(Invalid Data Sector Read)", kBoth},
    {0x681, "(Invalid Parity Sector Read)", kBoth},
    {0x682, "(Invalid Sector Read)", kBoth},
    {0x683, "(Data Sector Reconstructed)", kBoth},
    {0x684, "(Parity Sector Reconstructed)", kBoth},
    {0x685, "(Hard Error)", kBoth},
    {0x686, "(Command Complete)", kBoth},
    {0x687, "(Stripe Reconstructed)", kBoth},
    {0x688, "(Command Dropped)", kBoth},
    {0x689, "(Sector Reconstructed)", kBoth},
    {0x68a, "(Uncorrectable Parity Sector)", kBoth},
    {0x68b, "(Uncorrectable Data Sector)", kBoth},
    {0x68c, "(Hard Read Checksum Error)", kBoth},
    {0x68d, "(Soft Read Checksum Error)", kBoth},
    {0x68e, "(Sector Reconstructed)", kBoth},
    {0x68f, "(Inconsistent Time Stamps)", kBoth},
    {0x690, "(Drive Failed)", kBoth},
    {0x691, "(Checksum Error on Device Read)", kBoth},
    {0x692, "(Incoherent Stripe)", kBoth},
    {0x693, "(Uncorrectable Stripe)", kBoth},
    {0x694, "(Parity Invalidated)", kBoth},
    {0x695, "(Uncorrectable Sector)", kBoth},
    {0x696, "(Mirror Sector Invalidated)", kBoth},
    {0x6c0, "(BE Fibre Loop Error)", kBoth},
    {0x6c1, "(BE Fibre Loop Down)", kBoth},
    {0x6c2, "(BE Fibre Loop Hung)", kBoth},
    {0x6c3, "(BE Fibre Loop Operational)", kBoth},
    {0x6c4, "(BE Fibre Loop Node Fault)", kBoth},
    {0x6c5, "(BE Fibre Node Login Retry)", kBoth},
    {0x6c6, "(BE Fibre Node Login Failed)", kBoth},
    {0x6c7, "(Fibre Unknown Event)", kBoth},
    {0x6d0, "(Failover TO Peer Initiated)", kBoth},
    {0x6d1, "(Local Loop Access for I/O)", kBoth},
    {0x6d2, "(Peer Loop Access Canceled)", kBoth},
    {0x6d3, "(SP Failback to Local Loop)", kBoth},
    {0x6d4, "(Peer SP Sharing Local Loop)", kBoth},
    {0x6d5, "(SP Using Peers Remote Loop)", kBoth},
    {0x6e0, "(FE Fibre Port Closed)", kBoth},
    {0x6e1, "(FE Fibre Port Enabled)", kBoth},
    {0x6e2, "(FE Fibre Loop Config Error)", kBoth},
    {0x6e3, "(FE Fibre Initiator Gone)", kBoth},
    {0x6e4, "(FE Fibre Loop Down)", kBoth},
    {0x6e5, "(FE Fibre Loop Operational)", kBoth},
    {0x6e6, "(FE Fibre Loop Timeout)", kBoth},
    {0x6e7, "(FE Fibre LIP Timeout)", kBoth},
    {0x6e8, "(FE Fibre Link Up Timeout)", kBoth},
    {0x6e9, "(FE Fibre Msgs Discarded)", kBoth},
    {0x6ea, "(Host Fibre Loop Initiated)", kBoth},
    {0x6eb, "(Host Fibre Chip Reset)", kBoth},
    {0x6ec, "(Host Overlapped Cmd. Det.)", kBoth},
    {0x6ed, "(FE Fibre INB Frame Dropped)", kBoth},
    {0x801, "(Soft SCSI Bus Error)", kBoth},
    {0x802, "(Illegal SCSI Bus Interrupt)", kBoth},
    {0x803, "(Recommend Disk Replacement)", kBoth},
    {0x804, "(Write Memory Errors; Logging Disabled)", kBoth},
    {0x805, "(Read Memory Errors; Logging Disabled)", kBoth},
    {0x820, "(Soft Media Error)", kBoth},
    {0x840, "(Data Sector Invalidated)", kBoth},
    {0x850, "(Enclosure State Change)", kBoth},
    {0x851, "(Invalid Encl Addr - Shunted)", kBoth},
    {0x852, "(Dup Encl Addr - Shunted)", kBoth},
    {0x860, "(Recoverable Reset Event)", kBoth},
    {0x901, "(Hard SCSI Bus Error)", kBoth},
    {0x903, "(Fan Shutdown/Removed)", kBoth},
    {0x904, "(VSC Shutdown/Removed)", kBoth},
    {0x905, "(Chassis Over Temperature)", kBoth},
    {0x906, "(Unit Shutdown)", kBoth},
    {0x907, "(Microcode Panic)", kCStringOnly},
    {0x908, "(Fault - Cache Disabling)", kBoth},
    {0x909, "(Cache Dump Failure)", kBoth},
    {0x90a, "(Can't Assign - Cache Dirty)", kBoth},
    {0x90b, "(Cache Init Failed)", kBoth},
    {0x90c, "(Image Larger Than Memory)", kBoth},
    {0x90d, "(SPS Removed)", kCStringOnly},
    {0x90e, "(SPS 'READY' When Disabled)", kCStringOnly},
    {0x90f, "(Cache Recovered w/ Errors)", kBoth},
    {0x910, "(Cache Recovery Failed)", kBoth},
    {0x920, "(Hard Media Error)", kBoth},
    {0x921, "(Vault Load Failed)", kBoth},
    {0x922, "(Vault Load Inconsistent)", kBoth},
    {0x923, "(Vault Load Failed Bitmap OK)", kBoth},
    {0x924, "(Vault Disks Scrambled)", kBoth},
    {0x925, "(Single Board Cache; Need PROM Update)", kBoth},
    {0x926, "(R3 Cannot Assign, No Memory)", kBoth},
    {0x927, "(Old R3 Type, Not Supported)", kBoth},
    {0x928, "(R3 Cannot Init, No Memory)", kBoth},
    {0x929, "(Front End Fibre Link Down)", kBoth},
    {0x930, "(PCMCIA Card Write Protected While Active)", kBoth},
    {0x931, "(PCMCIA Card Battery Failed)", kBoth},
    {0x932, "(PCMCIA Card Absent or Inserted Incorrectly)", kBoth},
    {0x933, "(PCMCIA Card POST Test Failed)", kBoth},
    {0x934, "(PCMCIA Card Doesn't Match Subsystem, Cache Data Locked)", kBoth},
    {0x935, "(PCMCIA Card too small for currently configured write cache)", kBoth},
    {0x936, "(PCMCIA Card Hardware Failure)", kBoth},
    {0x937, "(Command Failed)", kBoth},
    {0x938, "(Non R3 LUN - Cannot Assign BW)", kBoth},
    {0x939, "(Non R3 LUN - Cannot Convert)", kBoth},
    {0xa02, "(SCSI Bus Dead)", kBoth},
    {0xa05, "(NON VOL Not Initialized)", kBoth},
    {0xa06, "(Chassis Shutdown)", kBoth},
    {0xa07, "(CRU Powered Down)", kBoth},
    {0xa08, "(Database Sync Error)", kBoth},
    {0xa09, "(CRU Drive too Small)", kBoth},
    {0xa11, "(SP Removed)", kBoth},
    {0xa12, "(Cache Memory Hard Error)", kBoth},
    {0xa13, "(CRU Type Unsupported)", kBoth},
    {0xa17, "(CRU Unformatted)", kBoth},
};

// The index is offset by the lowest code, 0x601, so slot 0 stands for 0x601. This depends on the
// first entry being the smallest code.
constexpr uint16_t kFirstCode = kSPEvents[0].code;
// The highest code, 0xa17, fixes the index length at 0xa17 - 0x601 + 1 = 1047 slots. A new entry
// placed out of ascending order at either end would make the loop below write outside the array.
// Constant evaluation rejects that write, so the build fails.
constexpr uint16_t kLastCode = kSPEvents[std::size(kSPEvents) - 1].code;
// Marks a code inside the range that has no entry. 0xff is outside every valid position because of
// the assert below.
constexpr uint8_t kNoEvent = 0xff;
// Every position has to fit in one byte and stay below the marker. Without this check, a table of
// 255 or more entries would alias the marker or wrap, and the build would accept it silently.
static_assert(std::size(kSPEvents) < kNoEvent);

// Every log entry looks its code up: one index per code in the table's
// range, rather than a search per entry.
constexpr auto kIndexByCode = [] {
    // Built once by an immediately invoked constexpr lambda, so a lookup costs one subtraction and
    // one array read instead of a search over the table.
    std::array<uint8_t, kLastCode - kFirstCode + 1> index{};
    // The fill has to run before the loop. The value-initialised array holds 0, which is the
    // position of the 0x601 entry, so without the fill every gap such as 0x605 would report "(SP
    // Powerup)".
    index.fill(kNoEvent);
    // Writes each entry's position into its code's slot. When two entries share a code, the later
    // position overwrites the earlier, so the lookup would return the later entry. Shared texts
    // with different codes, like 0x689 and 0x68e, each keep their own slot. Example: 0x602 is the
    // second entry, so slot 0x602 - 0x601 = 1 holds 1.
    for (size_t i = 0; i < std::size(kSPEvents); ++i) index[kSPEvents[i].code - kFirstCode] = static_cast<uint8_t>(i);
    // The returned array is copied into the constexpr variable, so the whole index lives in
    // read-only static data and no start-up code builds it.
    return index;
}();

}  // namespace

// The span covers every entry in ascending code order and points at static storage. Callers may
// keep it indefinitely but cannot modify it.
std::span<const SPEventText> SPEventTable() { return kSPEvents; }

// Example: 0x605 lies inside the range, so slot 4 is read. No entry exists for 0x605, so the slot
// holds 0xff and the result is null. For 0x606 the result is the "(Unit Shutdown for Trespass)"
// entry.
const SPEventText* FindSPEventText(uint16_t code) {
    // This check must come first. The uint16_t code is promoted to int, so 0x600 - 0x601 would
    // give -1 and then become a huge unsigned index. Codes above 0xa17 would read past the array
    // end.
    if (code < kFirstCode || code > kLastCode) return nullptr;
    // The subtraction is the same one used when building the index, so the slot matches the one
    // the loop wrote.
    const uint8_t i = kIndexByCode[code - kFirstCode];
    // Returns the address of the table element itself, never a copy. Its lifetime is the
    // program's, and the caller must not free it.
    return i == kNoEvent ? nullptr : &kSPEvents[i];
}

}  // namespace qw_display
