// The reason table: one text per reason code.
#include <iterator>

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"

namespace {

// One table row: a reason code and its text, a string literal that lives as long as the program.
struct Reason {
    int code;
    const char* text;
};

// Ascending by code; 71 to 73 have no text.
constexpr Reason kReasons[] = {
    {1, "Value out of range"},
    {2, "Media initialized improperly"},
    {3, "Partition location does not match media location"},
    {4, "Attempt to dereference a null pointer"},
    {5, "Attempt to poll while poll in progress"},
    {6, "Empty string passed when not expected"},
    {7, "Duplicate string passed when unique string expected"},
    {8, "Unable to manage device; factory doesn't recognize type"},
    {9, "Unable to locate managed subsystem with given device name"},
    {10, "ESI not supported - no information available from cabinet"},
    {11, "Wrong # of components - not a supported DAE Cabinet"},
    {12, "Wrong subsystem type - not a supported DAE Cabinet"},
    {13, "LCC says that this is not a DAE Cabinet"},
    {14, "LUN does not exist"},
    {15, "Illegal LUN Change Parameters"},
    {16, "Illegal default owner specified"},
    {17, "LUN does not have a parent subsystem"},
    {18, "LUN is not performing constant prefetching"},
    {19, "LUN is not performing variable prefetching"},
    {20, "Illegal Watermark Value"},
    {21, "Request ID unknown, no such request"},
    {22, "N-1 And Go Not Supported"},
    {23, "Illegal percentage value"},
    {24, "Firmware file not found on host"},
    {25, "Unable to open file"},
    {26, "No connection exists to the desired SP"},
    {27, "Subsystem has no host connections, or none match given host and device name"},
    {28, "Subsystem is not supported."},
    {29, "Subsystem is not accessible."},
    {30, "Attempt to contact server when already in contact."},
    {31, "Client received null data pointer."},
    {32, "Client reporting network transfer error."},
    {33, "Client received data on dataless request."},
    {34, "Net Error on client sending request to server."},
    {35, "Agent received non-collectable net data."},
    {36, "Agent received request failed validation."},
    {37, "Client non-data stream error."},
    {38, "Agent denied request -- Caller not privileged."},
    {39, "Client received incorrect data for given operation."},
    {40, "Client received too much data for given operation."},
    {41, "User request timed out."},
    {42, "User data transfer timed out."},
    {43, "User connect attempt timed out."},
    {44, "LUN has no partitions."},
    {45, "Time requested is invalid."},
    {46, "Page Mode Sense returned error."},
    {47, "Client and server versions incompatible."},
    {48, "Server wrong version to accept this request."},
    {49, "Unable to change setting when prefetch disabled"},
    {50, "FCHemlock SP mismatch: Unexpected SP type"},
    {51, "File already exists"},
    {52, "Licensed Internal Code (LIC) interface revision incompatible"},
    {53, "Cabling information from dual SPs differs.  May indicate disconnected cabinets"},
    {54, "Write cache not disabled."},
    {55, "Read cache not disabled."},
    {56, "All caches must be disabled."},
    {57, "SP A read cache not disabled."},
    {58, "SP B read cache not disabled."},
    {59, "SPA and SP B read caches not disabled."},
    {60, "Write cache and SP A read cache not disabled."},
    {61, "Write cache and SP B read cache not disabled."},
    {62, "The connection to SP B failed.  SP A is now servicing requests to SP B"},
    {63, "The connection to SP A failed.  SP B is now servicing requests to SP A"},
    {64, "Invalid LUN information returned from array."},
    {65, "LUN Setting not supported for this RAID type"},
    {66, "RAID 3 LUNs are not supported for this SP Model"},
    {67, "Verify Time Not Supported"},
    {68, "Insufficient RAID3 Memory allocated"},
    {69, "Host does not exist"},
    {70, "Agent not running"},
    {74, "This disk is either a vault or a database drive."},
    {75, "There are no disk selected."},
    {76, "Feature not supported for this system"},
    {77, "Feature not supported"},
};

// Checked at compile time: each code must be strictly greater than the one before, which also
// rules out duplicates, so a row inserted out of order stops the build.
constexpr bool Ascending() {
    // Starts at 1 so that each row is compared with its predecessor; a table of one row or none
    // counts as ascending.
    for (size_t i = 1; i < std::size(kReasons); ++i) {
        if (kReasons[i - 1].code >= kReasons[i].code) return false;
    }
    return true;
}
static_assert(Ascending(), "the reason table is searched in code order");

}  // namespace

// Walks the rows in ascending order and stops at the first code larger than the one asked for,
// since no later row can match. Example: code 72 passes 70, meets 74, breaks and gets "Unknown
// error" with a trace; code 0 or a negative code breaks at the first row; 100 runs through every
// row.
const char* QW_RAIDXX_GLOBALS::WhyString(int code) {
    // 74 entries: a linear search is as fast as anything else here.
    for (const Reason& r : kReasons) {
        // A match returns the table's literal itself, so a caller may keep the pointer without
        // copying.
        if (r.code == code) return r.text;
        // Relies on the ascending order the static_assert enforces; without it, a code listed
        // after a larger one would never be reached.
        if (r.code > code) break;
    }
    // Each unknown code leaves one trace line naming the code before the fixed fallback text is
    // returned.
    QW_Trace("QW_RAIDXX_GLOBALS::WhyString: %d", code);
    return "Unknown error";
}

// A fixed literal kept apart from the reason table: it is no row of it, so WhyString never returns
// it, and WhyString(0) gives "Unknown error" instead.
const char* QW_RAIDXX_GLOBALS::NoErrorString() { return "No error"; }
