/*
 * Checks the text lookups in QW_CONNECT_GLOBALS and the sense parser QW_SenseData.
 * TranslateSenseBuffer takes a sense key, ASC, ASCQ and two array status bytes. The tests show
 * that a nonzero status takes precedence over the sense, that listed codes and combinations return
 * fixed text without tracing, and that anything unlisted returns a formatted fallback and writes a
 * trace line, which TraceCapture collects. GetGenericSerialErrorCode has an int overload and a
 * QW_SerialReplyCode overload, each with its own table and an "Invalid error code" fallback. The
 * sense tests show raw fixed-format and descriptor-format bytes becoming the same key and status
 * that choose these texts.
 */
#include "connect/qw_connect_globals.h"

#include <gtest/gtest.h>

#include <string>

#include "connect/qw_sense_data.h"
#include "support/trace_capture.h"

namespace {

using testsupport::TraceCapture;

// Splits a 16-bit status such as 0x113 into high byte 0x01 and low byte 0x13 for the last two
// arguments. Key, ASC and ASCQ stay 0, so only the status decides the text.
std::string Status(unsigned code) {
    return QW_CONNECT_GLOBALS::TranslateSenseBuffer(0, 0, 0, static_cast<uint8_t>(code >> 8),
                                                    static_cast<uint8_t>(code & 0xFF));
}

TEST(ConnectTexts, ArrayStatusCodesGiveTheirTextsWithoutTrace) {
    // The cases include range ends such as 0x100, 0x11D, 0x201, 0x278, 0x500 and 0x52C. Two codes,
    // 0x20B and 0x217, share one text, and 0x275 maps to an empty text.
    struct Case {
        unsigned code;
        const char* text;
    } cases[] = {
        {0x100, "Request block checksum error"},
        {0x113, "The Control byte in the mode select CDB is not zero."},
        {0x118, "The command issued must modify the system configuration.  There is currently a system "
                "configuration update in progress and simultaneous updates are not allowed.  Retry the "
                "command later."},
        {0x11D, "The requested command can not be completed because there are units binding."},
        {0x201, "Microcode checksum error"},
        {0x20B, "Unit already assigned"},
        {0x217, "Unit already assigned"},
        {0x233, "Illegal Read Retention Priority"},
        {0x248, "Host Invalid Memory Configuration"},
        {0x25E, "A super buffer command was rejected by the peer SP."},
        {0x26A, "Invalid bits set in new config word.  (TCLI only?)."},
        {0x275, ""},
        {0x278, "An attempt to get a databases lock failed while processing a super buffer command."},
        {0x500, "Unsupported bind type"},
        {0x515, "Invalid RAID-3 memory size requested"},
        {0x527, "An attempt was made to configure the \"N-1 and Go\" feature.  This feature is only "
                "available on dual memory systems such as V9 and Brann."},
        {0x52C, "Cache parameters can not be modified for Raid-3 unit types."},
        {0x612, "There are not enough database drives in the system to complete the operation.  Replace "
                "the failed database drives and retry the operation."},
    };
    TraceCapture trace;
    // Streaming the code in hex names the failing case, and no listed code may write a trace.
    for (const Case& c : cases) EXPECT_EQ(Status(c.code), c.text) << std::hex << c.code;
    EXPECT_EQ(trace.Count(), 0u);
}

TEST(ConnectTexts, UnlistedStatusCodesAreMicrocodeErrors) {
    // Gaps inside the listed ranges, the codes next to them, and codes far outside.
    const unsigned codes[] = {0x001, 0x0FF, 0x11E, 0x200, 0x209, 0x20A, 0x20D, 0x211, 0x214, 0x21C,
                              0x22A, 0x22F, 0x23C, 0x249, 0x24F, 0x25C, 0x25D, 0x279, 0x4FF, 0x506,
                              0x50C, 0x516, 0x526, 0x52D, 0x611, 0x613, 0xFFFF};
    // A fresh capture for each code means every trace check sees only that one lookup.
    for (unsigned code : codes) {
        TraceCapture trace;
        char want[64];
        // The fallback prints the code in lowercase hex without padding. 0xFFFF comes back whole,
        // which shows that both status bytes are recombined.
        std::snprintf(want, sizeof want, "Array Microcode Error: 0x%x", code);
        EXPECT_EQ(Status(code), want);
        char line[64];
        // The trace line carries the same hex code after the method name.
        std::snprintf(line, sizeof line, "QW_CONNECT_GLOBALS::TranslateSenseBuffer %x", code);
        EXPECT_TRUE(trace.Contains(line)) << line;
    }
}

TEST(ConnectTexts, StatusCodeWinsOverTheSense) {
    TraceCapture trace;
    // Status 0x0113 is nonzero, so the 5/24/0 sense, which alone gives "Invalid Field in CDB", is
    // ignored.
    EXPECT_EQ(QW_CONNECT_GLOBALS::TranslateSenseBuffer(0x05, 0x24, 0x00, 0x01, 0x13),
              "The Control byte in the mode select CDB is not zero.");
    // Only the low byte set still counts as a status code.
    EXPECT_EQ(QW_CONNECT_GLOBALS::TranslateSenseBuffer(0x05, 0x24, 0x00, 0x00, 0x13),
              "Array Microcode Error: 0x13");
}

TEST(ConnectTexts, SenseCombinations) {
    // Each case gives a key, ASC and ASCQ, with both status bytes 0 so the sense path is taken.
    // ASC 0x34 and 0x35 with ASCQ 2 share one text, while ASC 0x34 with ASCQ 4 differs, so all
    // three bytes take part in the match.
    struct Case {
        uint8_t key, asc, ascq;
        const char* text;
    } cases[] = {
        {0x05, 0x04, 0x00, "LUN not assigned to this SP"},
        {0x05, 0x24, 0x00, "Invalid Field in CDB"},
        {0x05, 0x25, 0x01, "Operation not valid for Hot Spare"},
        {0x05, 0x34, 0x02, "Enclosure Services Unavailable"},
        {0x05, 0x35, 0x02, "Enclosure Services Unavailable"},
        {0x05, 0x34, 0x04, "Enclosure Services Transfer Refused"},
        {0x05, 0x35, 0x00, "Enclosure Services Failure"},
        {0x05, 0x82, 0x07, "Insufficient CPU, Front-End, and Back-End RAM"},
        {0x06, 0x29, 0x00, "SCSI Reset or Power-up encountered"},
        {0x06, 0x2F, 0x00, "Clear Queue message recieved by LUN"},
        {0x0B, 0x00, 0x06, "SP has aborted command, unrecoverable erro"},
        {0x0B, 0x43, 0x00, "SCSI meesage from host aborted by SP"},
        {0x0B, 0x4E, 0x00, "LUN encountered Incorrect Initiator Connection"},
    };
    TraceCapture trace;
    for (const Case& c : cases) {
        EXPECT_EQ(QW_CONNECT_GLOBALS::TranslateSenseBuffer(c.key, c.asc, c.ascq, 0, 0), c.text) << c.text;
    }
    // Known combinations must not write a trace.
    EXPECT_EQ(trace.Count(), 0u);
}

TEST(ConnectTexts, UnlistedSenseIsACheckConditionWithTrace) {
    struct Case {
        uint8_t key, asc, ascq;
        const char* text;
        const char* line;
    } cases[] = {
        {0x05, 0x21, 0x00, "SCSI Check Condition 5/21/0",
         "QW_CONNECT_GLOBALS::TranslateSenseBuffer(): 5/21/0"},
        // The key is compared as the whole byte: a flag bit makes it unknown.
        {0x85, 0x24, 0x00, "SCSI Check Condition 85/24/0",
         "QW_CONNECT_GLOBALS::TranslateSenseBuffer(): 85/24/0"},
        {0x00, 0x00, 0x00, "SCSI Check Condition 0/0/0", "QW_CONNECT_GLOBALS::TranslateSenseBuffer(): 0/0/0"},
        {0x06, 0x29, 0x01, "SCSI Check Condition 6/29/1", "QW_CONNECT_GLOBALS::TranslateSenseBuffer(): 6/29/1"},
    };
    // The fallback text and the trace both print key/ASC/ASCQ in unpadded hex. The 6/29/1 case
    // shows that ASCQ is matched, since 6/29/0 is listed.
    for (const Case& c : cases) {
        TraceCapture trace;
        EXPECT_EQ(QW_CONNECT_GLOBALS::TranslateSenseBuffer(c.key, c.asc, c.ascq, 0, 0), c.text);
        EXPECT_TRUE(trace.Contains(c.line)) << c.line;
    }
}

TEST(ConnectTexts, SerialStatusCodes) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {1, "Not enough Database disks for install"},
        {8, "Serial port time-out"},
        {16, "Back-end Not Idle"},
        {19, "Install Failed"},
        {32, "Serial Request outstanding - download not allowed"},
        {35, "Please Disable Write Cache before downloading"},
    };
    TraceCapture trace;
    for (const Case& c : cases) EXPECT_EQ(QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(c.code), c.text);
    EXPECT_EQ(trace.Count(), 0u);
}

TEST(ConnectTexts, UnknownSerialCodesAreInvalidWithTrace) {
    // Codes beside the listed ones (17, 18, 20, 31, 36), plus 0, 255 and a negative value, all
    // take the fallback and print in decimal.
    const int statuses[] = {0, 17, 18, 20, 31, 36, 255, -1};
    for (int code : statuses) {
        TraceCapture trace;
        EXPECT_EQ(QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(code), "Invalid error code: " + std::to_string(code));
        EXPECT_TRUE(trace.Contains("QW_CONNECT_GLOBALS::GetGenericSerialErrorCode() " + std::to_string(code)));
    }
    TraceCapture trace;
    // The reply-code overload falls back with the same wording, because 9 is not in its table.
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(QW_SerialReplyCode{9}), "Invalid error code: 9");
    EXPECT_TRUE(trace.Contains("QW_CONNECT_GLOBALS::GetGenericSerialErrorCode() 9"));
}

TEST(ConnectTexts, ReplyCodesHaveTheirOwnTable) {
    // The same number means different things in the two tables.
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(QW_SerialReplyCode{1}), "Invalid CheckSum");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(QW_SerialReplyCode{3}),
              "Not Ready (firmware still initializing)");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(QW_SerialReplyCode{5}), "Tape Rebuild in Progress");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(QW_SerialReplyCode{8}), "Invalid LUN specified");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetGenericSerialErrorCode(8), "Serial port time-out");
}

TEST(ConnectTexts, FixedTexts) {
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetStreamExceptionText(), "Firmware stream exception");
    // The driver code is formatted as lowercase hex, so 0x1F prints as 0x1f.
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetScsiDriverErrorText(0x1F), "SCSI Driver Returned Error 0x1f");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetValueOutOfRangeText(), "Value out of range");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetBadFileFormatText(), "Bad file format");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetBadSerialMarkText(), "Bad Serial Mark Read");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetSerialDiskDownloadText(),
              "Serial line does not support download to specific disk(s)");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetInvalidEnclosureCountText(), "Invalid number of enclosures");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetInvalidLCCCountText(), "Invalid number of LCCs");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetInvalidPowerSupplyCountText(), "Invalid number of power supplies");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetInvalidFanCountText(), "Invalid number of fans");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetInvalidSPSCountText(), "Invalid number of stand-by power supplies");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetInvalidDiskCountText(), "Invalid number of disks");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetInvalidFeatureCountText(), "Invalid number of Pg 37 features");
    EXPECT_EQ(QW_CONNECT_GLOBALS::GetInvalidParameterCountText(), "Invalid number of Pg 37 parameters");
}

// ---- sense data as a device returns it

TEST(SenseData, FixedFormatCarriesKeyAscAscqAndStatus) {
    // 70 00 05 01 13 00 00 0A 00 00 00 00 24 00 ...
    uint8_t bytes[18] = {0x70, 0, 0x05, 0x01, 0x13, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0x00};
    // Fixed format (0x70) takes the key from byte 2 and ASC and ASCQ from bytes 12 and 13, packed
    // as key << 16 | ASC << 8 | ASCQ = 0x052400. The status 0x0113 comes from bytes 3 and 4.
    QW_SenseData s = QW_SenseData::Parse(bytes, sizeof bytes);
    EXPECT_TRUE(s.IsPresent());
    EXPECT_EQ(s.KeyCode(), 0x052400u);
    EXPECT_EQ(s.StatusCode(), 0x0113u);
    // The text follows the TranslateSenseBuffer rule: the nonzero status outranks the 5/24/0
    // sense.
    EXPECT_EQ(s.Text(), "The Control byte in the mode select CDB is not zero.");
}

TEST(SenseData, DescriptorFormatCarriesNoStatus) {
    // Descriptor format (0x72) holds the key, ASC and ASCQ in bytes 1-3.
    uint8_t bytes[8] = {0x72, 0x06, 0x29, 0x00, 0, 0, 0, 0};
    QW_SenseData s = QW_SenseData::Parse(bytes, sizeof bytes);
    EXPECT_TRUE(s.IsDescriptorFormat());
    // 6/29/0 is the reset or power-up combination that this check recognises.
    EXPECT_TRUE(s.IsResetUnitAttention());
    EXPECT_EQ(s.StatusCode(), 0u);
    // With no status bytes in this format, the text comes from the sense alone.
    EXPECT_EQ(s.Text(), "SCSI Reset or Power-up encountered");
}

TEST(SenseData, ShortOrMissingSenseReadsAsZeros) {
    // Only the response code and key arrived: ASC and ASCQ are 0, nothing
    // beyond the given length is read.
    uint8_t bytes[64];
    std::fill(std::begin(bytes), std::end(bytes), 0xEE);
    bytes[0] = 0x70;
    bytes[2] = 0x05;
    // Length 3 stops parsing before byte 12, so ASC and ASCQ read 0 even though the buffer holds
    // 0xEE there.
    QW_SenseData s = QW_SenseData::Parse(bytes, 3);
    EXPECT_EQ(s.KeyCode(), 0x050000u);
    EXPECT_EQ(s.StatusCode(), 0u);
    // Null data or a zero length gives sense that is marked absent.
    EXPECT_FALSE(QW_SenseData::Parse(nullptr, 18).IsPresent());
    EXPECT_FALSE(QW_SenseData::Parse(bytes, 0).IsPresent());
    // Only the first 32 bytes count, however long the buffer.
    EXPECT_EQ(QW_SenseData::Parse(bytes, sizeof bytes).asc, 0xEE);
}

}  // namespace
