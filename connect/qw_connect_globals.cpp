/*
 * Turns the array access library's numeric error codes into display text. Three tables are
 * searched by binary search through FindCode: serial statuses, serial "ERR" reply codes and array
 * status codes, all held in ascending order. The sense table's rows are not ordered, so it is
 * scanned row by row. TranslateSenseBuffer prefers the array status over the sense triple, and
 * both GetGenericSerialErrorCode overloads fall back to an "Invalid error code" text. The
 * remaining members return fixed strings or format one number; nothing keeps state between calls,
 * so any call order works.
 */
#include "connect/qw_connect_globals.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "foundation/qw_globals.h"
#include "foundation/qw_trace.h"

namespace {

// One row of a code table: a numeric code and the text shown for it. FindCode needs the rows of
// each table in ascending code order.
struct CodeText {
    int code;
    const char* text;
};

// One row of the sense table, matched only when all three bytes equal the caller's; one text may
// appear under several triples, as with the 0x34 and 0x35 ASC pairs.
struct SenseText {
    uint8_t key;
    uint8_t asc;
    uint8_t ascq;
    const char* text;
};

// Serial status and install codes.
const CodeText kSerialStatusTexts[] = {
    {1, "Not enough Database disks for install"},
    {2, "Bad Host Checksum on packet"},
    {3, "Invalid or Inappropriate Header type"},
    {4, "Invalid sequence number"},
    {5, "Unable to Read database disks"},
    {6, "Unable to Write database disks"},
    {7, "Bad Image read from database disks"},
    {8, "Serial port time-out"},
    {9, "No Drives of this Type"},
    {10, "Bad Image Header"},
    {11, "Install Failed"},
    {12, "Image Too Small"},
    {13, "Image too large"},
    {14, "Bad Image"},
    {15, "Disk Transfer Error"},
    {16, "Back-end Not Idle"},
    {19, "Install Failed"},
    {32, "Serial Request outstanding - download not allowed"},
    {33, "SP hardware revision does not support PROM Update"},
    {34, "Resource conflict"},
    {35, "Please Disable Write Cache before downloading"},
};

// Codes of the serial line's "ERR" replies.
const CodeText kSerialReplyTexts[] = {
    {1, "Invalid CheckSum"},
    {2, "Invalid Command"},
    {3, "Not Ready (firmware still initializing)"},
    {4, "Not in Application Mode"},
    {5, "Tape Rebuild in Progress"},
    {6, "Packet Length Error"},
    {7, "Illegal page code"},
    {8, "Invalid LUN specified"},
};

// Sense key / ASC / ASCQ.
const SenseText kSenseTexts[] = {
    {0x05, 0x04, 0x00, "LUN not assigned to this SP"},
    {0x05, 0x1A, 0x00, "Parameter Length is Incorrect"},
    {0x05, 0x20, 0x00, "Invalid Opcode in CDB"},
    {0x05, 0x24, 0x00, "Invalid Field in CDB"},
    {0x05, 0x25, 0x00, "No unit with this LUN value exists"},
    {0x05, 0x25, 0x01, "Operation not valid for Hot Spare"},
    {0x05, 0x26, 0x02, "Parameter set to invalid value"},
    {0x05, 0x27, 0x00, "Disk Firmware Download requires only one SP"},
    {0x05, 0x27, 0x01, "System Cannot Perform Download"},
    {0x05, 0x34, 0x00, "Enclosure Failure"},
    {0x05, 0x34, 0x01, "Unsupported Enclosure Function"},
    {0x05, 0x35, 0x01, "Unsupported Enclosure Function"},
    {0x05, 0x34, 0x02, "Enclosure Services Unavailable"},
    {0x05, 0x35, 0x02, "Enclosure Services Unavailable"},
    {0x05, 0x34, 0x03, "Enclosure Services Transfer Failure"},
    {0x05, 0x35, 0x03, "Enclosure Services Transfer Failure"},
    {0x05, 0x34, 0x04, "Enclosure Services Transfer Refused"},
    {0x05, 0x35, 0x04, "Enclosure Services Transfer Refused"},
    {0x05, 0x35, 0x00, "Enclosure Services Failure"},
    {0x05, 0x3A, 0x00, "Not Enough Disks Present for Firmware Download"},
    {0x05, 0x82, 0x01, "Insufficient CPU RAM"},
    {0x05, 0x82, 0x02, "Insufficient Front-End RAM"},
    {0x05, 0x82, 0x03, "Insufficient CPU and Front-End RAM"},
    {0x05, 0x82, 0x04, "Insufficient Back-End RAM"},
    {0x05, 0x82, 0x05, "Insufficient CPU and Back-End RAM"},
    {0x05, 0x82, 0x06, "Insufficient Front-End and Back-End RAM"},
    {0x05, 0x82, 0x07, "Insufficient CPU, Front-End, and Back-End RAM"},
    {0x06, 0x29, 0x00, "SCSI Reset or Power-up encountered"},
    {0x06, 0x2F, 0x00, "Clear Queue message recieved by LUN"},
    {0x06, 0x80, 0x01, "Encountered a force reserve command"},
    {0x0B, 0x00, 0x00, "SP has aborted command, encourage retry"},
    {0x0B, 0x00, 0x06, "SP has aborted command, unrecoverable erro"},
    {0x0B, 0x2C, 0x00, "Non-tagged IO during Contingent Allegiance"},
    {0x0B, 0x43, 0x00, "SCSI meesage from host aborted by SP"},
    {0x0B, 0x47, 0x00, "SP aborted command due to Parity Errors"},
    {0x0B, 0x48, 0x00, "SP received SCSI Initiator Detected Error Msg"},
    {0x0B, 0x4E, 0x00, "LUN encountered Incorrect Initiator Connection"},
};

// The array's own status codes, in ascending order.
const CodeText kArrayStatusTexts[] = {
    {0x100, "Request block checksum error"},
    {0x101, "Scatter/Gather checksum error"},
    {0x102, "Undefined flag"},
    {0x103, "Illegal unit number"},
    {0x104, "Undefined request"},
    {0x105, "Scatter/Gather list length error"},
    {0x106, "Scatter/Gather list error"},
    {0x107, "Max disk address exceeded"},
    {0x108, "Inconsistent transfer counts"},
    {0x109, "Illegal sub operation number"},
    {0x10A, "Illegal sub operation argument"},
    {0x10B, "Illegal flag"},
    {0x10C, "Illegal transfer count"},
    {0x10D, "Illegal transfer address"},
    {0x10E, "SCSI max transfer size exceeded"},
    {0x10F, "Undefined report type"},
    {0x110, "Bind table checksum error"},
    {0x111, "No I/O operation"},
    {0x112, "Invalid stripe size specified"},
    {0x113, "The Control byte in the mode select CDB is not zero."},
    {0x114, "The parameter list length of a mode select CDB is too large."},
    {0x115, "The logical unit specified is of a type that con not support caching such as a raid-3 or a hot spare."},
    {0x116, "The user attempted to change the system type to the value to which it is currently set."},
    {0x117, "The logical unit specified is of a type that can not be used with the specified command."},
    {0x118, "The command issued must modify the system configuration.  There is currently a system configuration update in progress and simultaneous updates are not allowed.  Retry the command later."},
    {0x119, "There is insufficient memory for the control structures required by the specified cache configuration."},
    {0x11A, "The CRU number specified is not within the range of valid CRU numbers."},
    {0x11B, "The Addressing Model configured does not support the requested operation."},
    {0x11C, "The system type specified in the command is not a valid system type."},
    {0x11D, "The requested command can not be completed because there are units binding."},
    {0x201, "Microcode checksum error"},
    {0x202, "Hard disk error"},
    {0x203, "Open failure"},
    {0x204, "Close failure"},
    {0x205, "Unopened unit"},
    {0x206, "Unknown request identifier"},
    {0x207, "Insufficient transfer space"},
    {0x208, "Unit already in shutdown"},
    {0x20B, "Unit already assigned"},
    {0x20C, "Unit not assigned"},
    {0x20E, "Unit not bound"},
    {0x20F, "Unit not closed"},
    {0x210, "Unit bound permanently"},
    {0x215, "Broken unit"},
    {0x216, "Bad FRU signature"},
    {0x217, "Unit already assigned"},
    {0x218, "Dual board assign error"},
    {0x219, "Assign database failure"},
    {0x21A, "Requests outstanding"},
    {0x21B, "A Release was attempted to a unit which is a hot spare or has a hot spare swapped in and the hot spare is rebuilding or equalizing.  Retry the operation after the rebuild or equalize complete."},
    {0x21D, "Unit verify error"},
    {0x21E, "Uninitialized non vol error"},
    {0x21F, "Non vol verify error"},
    {0x220, "Cache Dirty No Data Error"},
    {0x221, "Cache Database Update Failed"},
    {0x222, "Dual Board Cache Error"},
    {0x223, "Enable/Disable Cache Failed"},
    {0x224, "Illegal Cache Page Size"},
    {0x225, "Illegal Watermark Value"},
    {0x226, "Unable to reconfigure cache"},
    {0x227, "System Database Update Failed"},
    {0x228, "Illegal usable cache size"},
    {0x229, "Illegal BBU test time value"},
    {0x230, "Illegal Priority LRU Length"},
    {0x231, "Illegal Prefetch Size"},
    {0x232, "Illegal Read Retention Priority"},
    {0x233, "Illegal Read Retention Priority"},
    {0x234, "The firmware image was not acceptable.  Check that the image is valid and try the install again."},
    {0x235, "There was a timeout while trying to download the firmware image."},
    {0x236, "There is still activity on the backend bus.  Stop all host traffic to both storage processors in this chassis and try the install again."},
    {0x237, "There is currently a firmware install in progress and only a single concurrent install is allowed."},
    {0x238, "FRU not ready for microcode"},
    {0x239, "Incorrect microcode transfer size"},
    {0x23A, "Operation would cause unit failure"},
    {0x23B, "Invalid install sequence number"},
    {0x240, "Cannot mark unit clean"},
    {0x241, "Dual Board Password Error"},
    {0x242, "Dual Board Password Busy"},
    {0x243, "System Database Update Failed"},
    {0x244, "Host Dual Board Soft Shutdown Failed"},
    {0x245, "Host Super Write Buffer Failed"},
    {0x246, "Host Change System Configuration Failed"},
    {0x247, "Host Bad Prom Rev Number"},
    {0x248, "Host Invalid Memory Configuration"},
    {0x250, "Host Illegal Max Prefetch Size"},
    {0x251, "Host Illegal Disable Prefetch Size"},
    {0x252, "Host Illegal Write Aside Size"},
    {0x253, "Host Illegal Cache Idle Delay Value"},
    {0x254, "Host Illegal Prefetch Segment Size"},
    {0x255, "Host Illegal Prefetch Idle Count"},
    {0x256, "Host Illegal Prefetch Type Flag"},
    {0x257, "Host Illegal Cache Idle Threshold"},
    {0x258, "Host Illegal Default Owner"},
    {0x259, "Host Illegal Rebuild Time"},
    {0x25A, "Host Unable to Clear PCMCIA Memory"},
    {0x25B, "Host Dual Board Drive Download Error"},
    {0x25E, "A super buffer command was rejected by the peer SP."},
    {0x25F, "A super buffer command failed."},
    {0x260, "A super buffer command was rejected by the peer SP."},
    {0x261, "The request for a soft shutdown was rejected by the peer."},
    {0x262, "The request for a soft shutdown was rejected by the peer."},
    {0x263, "The requested configuration has an invalid number of write cache pages."},
    {0x264, "The memory allocated for Raid-3 operations is invalid for the current configuration.  Check the raid optimization level."},
    {0x265, "The write cache size and raid-3 memory size can not be changed at the same time.  Retry each operation separately."},
    {0x266, "An attempt was made to change the raid-3 memory size with raid-3 write buffering enabled.  Disable raid-3 write buffering and retry the operation."},
    {0x267, "An attempt was made to change the raid optimization to bandwidth mode with write cache allocated.  Disable the write cache and set the write cache size to zero then retry the operation."},
    {0x268, "Write cache size can not change if the raid optimization mode is bandwidth.  Change the raid optimization mode to mixed and retry the operation."},
    {0x269, "The requested configuration has a write cache size greater than the physical memory of the SP."},
    {0x26A, "Invalid bits set in new config word.  (TCLI only?)."},
    {0x26B, "A SP which is present in the system can not be deconfigured."},
    {0x26C, "An attempt was made to format a CRU which is already formatted or the requested CRU does not exist."},
    {0x26D, "An attempt was made to reconfigure the write cache.  There are cache dirty LUNs assigned to this SP.  The cache configuration can not change while there are cache dirty LUNs"},
    {0x26E, "An attempt was made to reconfigure the write cache.  There are cache dirty LUNs assigned to the peer SP.  The cache configuration can not change while there are cache dirty LUNs"},
    {0x26F, "An attempt was made to reconfigure the write cache.  The cache can not be reconfigured until it is disabled."},
    {0x270, "An attempt was made to reconfigure the write cache.  The cache can not be reconfigured while it has dirty pages."},
    {0x271, "An attempt was made to reconfigure the write cache.  The cache can not be reconfigured while it has dirty pages."},
    {0x272, "An attempt was made to reconfigure the write cache.  The cache can not be reconfigured while there are unassigned cache pages.  The most likely cause is that there are dirty pages in the cache for a LUN not assigned to either SP."},
    {0x273, "An attempt was made to reconfigure the read cache.  The cache can not be reconfigured until it is disabled."},
    {0x274, "User attempted to execute an unsupported command."},
    {0x275, ""},
    {0x276, "The allowable verify times are 0 through 254 hours."},
    {0x277, "The requested configuration would create a write cache size larger than the safe area."},
    {0x278, "An attempt to get a databases lock failed while processing a super buffer command."},
    {0x500, "Unsupported bind type"},
    {0x501, "Bad FRU count"},
    {0x502, "Bad FRU number"},
    {0x503, "FRU already bound"},
    {0x504, "Bad FRU configuration"},
    {0x505, "Bad Element Size"},
    {0x507, "Bind FRU not ready"},
    {0x508, "Dual board bind error"},
    {0x509, "Dual board unbind error"},
    {0x50A, "Unit already unbinding"},
    {0x50B, "Unit still binding"},
    {0x50F, "Unit too large"},
    {0x510, "A FRU is still formatting"},
    {0x511, "A FRU is still powering up"},
    {0x512, "Database update failed"},
    {0x513, "FRU signature failed"},
    {0x514, "Physical unit already exists"},
    {0x515, "Invalid RAID-3 memory size requested"},
    {0x527, "An attempt was made to configure the \"N-1 and Go\" feature.  This feature is only available on dual memory systems such as V9 and Brann."},
    {0x528, "An attempt was made to bind a database CRU or a safe CRU as a hot spare.  This is not permitted."},
    {0x529, "This type of unit can not be short bound."},
    {0x52A, "This feature is not currently enabled."},
    {0x52B, "Hats per unit can only be modified when using the Combined Addressing Model."},
    {0x52C, "Cache parameters can not be modified for Raid-3 unit types."},
    {0x612, "There are not enough database drives in the system to complete the operation.  Replace the failed database drives and retry the operation."},
};

// Binary search over [begin, end): lower_bound finds the first row whose code is not below the
// asked one, and only an exact match yields text. With kSerialStatusTexts, code 17 lands on the
// row for 19 and gives nullptr, while 19 gives "Install Failed". An unsorted table would make
// present codes miss, and with duplicate codes the first row in order wins.
const char* FindCode(const CodeText* begin, const CodeText* end, int code) {
    const CodeText* it =
        std::lower_bound(begin, end, code, [](const CodeText& e, int c) { return e.code < c; });
    return (it != end && it->code == code) ? it->text : nullptr;
}

// Formats one unsigned number into at most 63 characters; snprintf cuts longer output instead of
// overrunning buf. The format must take exactly one unsigned argument, such as %x.
std::string Format(const char* format, unsigned a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    // buf is copied into the returned string before it goes out of scope.
    return buf;
}

// Fallback for a serial code with no table row; both GetGenericSerialErrorCode overloads use it,
// so their trace lines carry the same label. A code of -1 gives "Invalid error code: -1".
std::string InvalidSerialCode(int code) {
    QW_Trace("QW_CONNECT_GLOBALS::GetGenericSerialErrorCode() %d", code);
    char buf[64];
    // The trace is written before the text is built, so every miss leaves a trace even when the
    // caller discards the result.
    std::snprintf(buf, sizeof buf, "Invalid error code: %d", code);
    return buf;
}

}  // namespace

// Chooses one source of text. A nonzero array status wins and the sense bytes are then ignored
// entirely; only when both status bytes are zero is the sense triple looked up. Every path returns
// text: a table entry, or a formatted fallback plus a trace line.
std::string QW_CONNECT_GLOBALS::TranslateSenseBuffer(uint8_t senseKey, uint8_t asc, uint8_t ascq,
                                                     uint8_t statusHigh, uint8_t statusLow) {
    // The two status bytes are placed in a buffer, high byte first, so that QW_GetBigEndian16
    // reads them as one code for the table lookup.
    const unsigned char status[2] = {statusHigh, statusLow};
    unsigned code = QW_GetBigEndian16("QW_CONNECT_GLOBALS::TranslateSenseBuffer()", status);
    // The test is on the raw bytes, so the code computed above is only used when at least one of
    // them is nonzero.
    if (statusHigh != 0 || statusLow != 0) {
        const char* text = FindCode(std::begin(kArrayStatusTexts), std::end(kArrayStatusTexts),
                                    static_cast<int>(code));
        if (text != nullptr) return text;
        // The trace records the code in hex, so a miss can be matched to the printed fallback.
        QW_Trace("QW_CONNECT_GLOBALS::TranslateSenseBuffer %x", code);
        // An array status missing from the table, such as a code of 0x300, yields "Array Microcode
        // Error: 0x300", in lowercase hex without zero padding.
        return Format("Array Microcode Error: 0x%x", code);
    }
    // Linear scan because kSenseTexts is not sorted; the first row matching all three bytes wins.
    // Key 0x05, ASC 0x35, ASCQ 0x01 gives "Unsupported Enclosure Function".
    for (const SenseText& s : kSenseTexts) {
        // Each field is compared byte for byte, so the sense key must match the row exactly; a key
        // byte with extra flag bits set finds no row and falls through to the formatted text.
        if (s.key == senseKey && s.asc == asc && s.ascq == ascq) return s.text;
    }
    QW_Trace("QW_CONNECT_GLOBALS::TranslateSenseBuffer(): %x/%x/%x", senseKey, asc, ascq);
    char buf[64];
    // Unmatched triples print as bare hex separated by slashes: key 6, ASC 0x29, ASCQ 1 gives
    // "SCSI Check Condition 6/29/1".
    std::snprintf(buf, sizeof buf, "SCSI Check Condition %x/%x/%x", senseKey, asc, ascq);
    return buf;
}

// Looks the code up in the serial status table only; reply codes have their own overload, so a
// status of 5 never takes the reply table's text for 5.
std::string QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(int statusCode) {
    const char* text =
        FindCode(std::begin(kSerialStatusTexts), std::end(kSerialStatusTexts), statusCode);
    // The table text is copied into a std::string; the fallback already builds one.
    return text != nullptr ? std::string(text) : InvalidSerialCode(statusCode);
}

// The enum is turned back into its underlying number to search the reply table. Values 1 to 8 have
// text; any other byte value (0, or 9 to 255) gives the "Invalid error code" fallback and a trace
// line.
std::string QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(QW_SerialReplyCode replyCode) {
    int code = static_cast<int>(replyCode);
    const char* text = FindCode(std::begin(kSerialReplyTexts), std::end(kSerialReplyTexts), code);
    return text != nullptr ? std::string(text) : InvalidSerialCode(code);
}

// Fixed texts from here on: each call builds a new string from a literal and reads no state.
std::string QW_CONNECT_GLOBALS::GetStreamExceptionText() { return "Firmware stream exception"; }

std::string QW_CONNECT_GLOBALS::GetScsiDriverErrorText(int code) {
    // The code is reinterpreted as unsigned before formatting, so a negative driver code prints as
    // its bit pattern: with 32-bit int, -1 gives "SCSI Driver Returned Error 0xffffffff".
    return Format("SCSI Driver Returned Error 0x%x", static_cast<unsigned>(code));
}

std::string QW_CONNECT_GLOBALS::GetValueOutOfRangeText() { return "Value out of range"; }

std::string QW_CONNECT_GLOBALS::GetBadFileFormatText() { return "Bad file format"; }

std::string QW_CONNECT_GLOBALS::GetBadSerialMarkText() { return "Bad Serial Mark Read"; }

std::string QW_CONNECT_GLOBALS::GetSerialDiskDownloadText() {
    return "Serial line does not support download to specific disk(s)";
}

// The count texts carry no number; a caller that wants the offending count must add it.
std::string QW_CONNECT_GLOBALS::GetInvalidEnclosureCountText() {
    return "Invalid number of enclosures";
}

std::string QW_CONNECT_GLOBALS::GetInvalidLCCCountText() { return "Invalid number of LCCs"; }

std::string QW_CONNECT_GLOBALS::GetInvalidPowerSupplyCountText() {
    return "Invalid number of power supplies";
}

std::string QW_CONNECT_GLOBALS::GetInvalidFanCountText() { return "Invalid number of fans"; }

std::string QW_CONNECT_GLOBALS::GetInvalidSPSCountText() {
    return "Invalid number of stand-by power supplies";
}

std::string QW_CONNECT_GLOBALS::GetInvalidDiskCountText() { return "Invalid number of disks"; }

std::string QW_CONNECT_GLOBALS::GetInvalidFeatureCountText() {
    return "Invalid number of Pg 37 features";
}

std::string QW_CONNECT_GLOBALS::GetInvalidParameterCountText() {
    return "Invalid number of Pg 37 parameters";
}

std::string QW_CONNECT_GLOBALS::GetNotScsiDeviceText() {
    return "Not a SCSI generic or SCSI disk device: ";
}

std::string QW_CONNECT_GLOBALS::GetSpNotFoundText(int sp) {
    // Only sp == 0 gives "A"; every other value, including 2 or -1, gives "B".
    return std::string("No SCSI generic device answers as storage processor SP ") + (sp == 0 ? "A" : "B");
}
