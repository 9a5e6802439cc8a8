// The reader of serial reply frames, over a line held in memory: every
// malformed, short, oversized or silent reply ends in a clear error.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "connect/qw_pipe_command.h"
#include "connect/qw_serial_reply.h"
#include "connect/qw_sync_pipe.h"
#include "foundation/qw_revision.h"
#include "sim/scripted_line.h"
#include "support/byte_writer.h"
#include "support/trace_capture.h"

namespace {

using sim::ScriptedLine;
using testsupport::ByteWriter;
using testsupport::TraceCapture;

// Checks the serial reply reader by feeding hand-built frames through a ScriptedLine, which can
// hand bytes out in chunks of a chosen size, insert silent waits, stay ready without data, or fail
// with an errno. A good frame must leave the page data from offset 8 of the reply buffer with the
// other bytes zeroed, and silences are counted per phase against the budgets from Timing. Each
// fault, such as a wrong start mark, an ERR reply, a short declared length, a null or tiny buffer,
// a phase that runs dry or a line error, must yield its own error, checked field by field by
// ExpectError.
std::vector<uint8_t> Ascii(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A reply frame written by hand: 01, length, name, data, checksum, 0A. The
// checksum is not looked at by the reader; 0xCC stands in for it.
std::vector<uint8_t> Reply(const std::string& name, const std::vector<uint8_t>& data, int lengthAdjust = 0) {
    ByteWriter w(true);
    // The length word counts the name, the data and three more bytes, so Reply("AMODE", {})
    // declares 5 + 0 + 3 = 8, the same 0x00 0x08 that the hand-typed frames below carry;
    // lengthAdjust shifts it so a test can declare a length the bytes do not match.
    w.U8(0x01).U16(static_cast<uint16_t>(name.size() + data.size() + 3 + lengthAdjust));
    w.Raw(Ascii(name)).Raw(data).Raw({0xCC, 0x0A});
    return w.Bytes();
}

// Twelve bytes, matching the name length of 12 that the sense-reply tests pass to the reader.
const std::string kSenseName = std::string("MODE_SEN") + std::string(4, '\0');

// The header allows 360 waits of 500 ms, name and data 160 of 1000 ms each, the trailer 500 of 10
// ms; EveryPhaseTimesOutAfterItsWaits checks these figures, so a change here must be mirrored in
// its cases.
QW_SerialTiming Timing() {
    QW_SerialTiming t;
    t.headerWaitMs = 500;
    t.headerWaits = 360;
    t.nameWaitMs = 1000;
    t.nameWaits = 160;
    t.dataWaitMs = 1000;
    t.dataWaits = 160;
    t.trailerWaitMs = 10;
    t.trailerWaits = 500;
    return t;
}

// The four debug values default to zero, so a caller lists only the leading ones it expects to be
// set.
void ExpectError(const QW_DebugErrorMessage& e, const char* origin, const std::string& description,
                 uint32_t d1 = 0, uint32_t d2 = 0, uint32_t d3 = 0, uint32_t d4 = 0) {
    EXPECT_EQ(e.IsOK(), 0);
    EXPECT_STREQ(e.GetApplicationAndRevision(), QW_ConnectWhatString());
    EXPECT_STREQ(e.GetErrorOrigination(), origin);
    EXPECT_EQ(e.GetDescription(), description);
    EXPECT_EQ(e.GetDebugValue1(), d1);
    EXPECT_EQ(e.GetDebugValue2(), d2);
    EXPECT_EQ(e.GetDebugValue3(), d3);
    EXPECT_EQ(e.GetDebugValue4(), d4);
}

TEST(SerialReply, DataLandsFromOffsetEightAndTheRestIsZeroed) {
    std::vector<uint8_t> page = {0x26, 0x06, 1, 2, 3, 4, 5, 6};
    // Chunks of 1, 3 and 64 bytes split the frame at different points, from one byte per read to
    // the whole frame at once; the result must not depend on where reads break.
    for (size_t chunk : {size_t(1), size_t(3), size_t(64)}) {
        ScriptedLine line(Reply(kSenseName, page), chunk);
        QW_ReplyBuffer reply(20);
        // Prefilling with 0xEE shows that the reader itself zeroes the bytes it does not fill.
        std::fill(reply.GetData(), reply.GetData() + 20, 0xEE);
        QW_DebugErrorMessage e = QW_ReadSerialReply(line, reply, 12, Timing());
        ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
        // Expected buffer: offsets 0 to 7 zero, the 8 page bytes at 8 to 15, and 16 to 19 zero
        // again.
        std::vector<uint8_t> want(20, 0);
        std::copy(page.begin(), page.end(), want.begin() + 8);
        EXPECT_EQ(std::vector<uint8_t>(reply.GetData(), reply.GetData() + 20), want) << chunk;
        // The reader consumes exactly the frame, checksum and trailer included, and nothing past
        // it.
        EXPECT_EQ(line.Consumed(), Reply(kSenseName, page).size());
    }
}

TEST(SerialReply, SilencesAddUpWithinAPhase) {
    // Before every byte the line stays silent for a number of waits. The
    // five name bytes of AMODE may take 160 silent waits in all.
    {
        ScriptedLine line(Reply("AMODE", {}), 1);
        line.GapsBeforeChunks(32);  // 5 * 32 = 160 in the name
        QW_ReplyBuffer reply(18);
        QW_DebugErrorMessage e = QW_ReadSerialReply(line, reply, 5, Timing());
        EXPECT_EQ(e.IsOK(), 1) << e.GetDescription();
    }
    {
        ScriptedLine line(Reply("AMODE", {}), 1);
        line.GapsBeforeChunks(33);  // 5 * 33 = 165
        QW_ReplyBuffer reply(18);
        QW_DebugErrorMessage e = QW_ReadSerialReply(line, reply, 5, Timing());
        EXPECT_STREQ(e.GetDescription(), "Serial port time-out");
        // The frame is 10 bytes and the header plus name take 8, so fewer than 8 consumed shows
        // the reader gave up inside the name phase.
        EXPECT_LT(line.Consumed(), 8u);
    }
}

TEST(SerialReply, BadMark) {
    ScriptedLine line({0x02, 0x00, 0x08, 'A', 'M'});
    QW_ReplyBuffer reply(18);
    // The debug values carry the three header bytes as read: the mark 0x02, then the 0x00 and 0x08
    // of the length.
    ExpectError(QW_ReadSerialReply(line, reply, 5, Timing()), "QW_SyncPipe::_readTTY() bad serial mark read",
                "Bad Serial Mark Received", 2, 0, 8);
}

TEST(SerialReply, ErrorReplies) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t chunk;
        int nameLength;
        uint8_t code;
        const char* text;
    } cases[] = {
        {"code inside the name field", Reply("ERR", {0x05}), 64, 12, 5, "Tape Rebuild in Progress"},
        {"code in a later read", Reply("ERR", {0x05}), 1, 12, 5, "Tape Rebuild in Progress"},
        {"name field of three bytes", Reply("ERR", {0x02}), 1, 3, 2, "Invalid Command"},
        {"code never sent", ByteWriter(true).U8(1).U16(6).Raw(Ascii("ERR")).Bytes(), 64, 12, 0,
         "Invalid error code: 0"},
    };
    // ERR code 5 maps to "Tape Rebuild in Progress" and 2 to "Invalid Command". With a name length
    // of 12 the code byte falls inside the name field: in one 64-byte read it is already there,
    // while with 1-byte chunks it has to come from a later read. The last frame declares a length
    // of 6 and ends after ERR, below the 15 a 12-byte name needs, yet it is still reported as an
    // ERR reply, with code 0.
    for (const Case& c : cases) {
        TraceCapture trace;
        ScriptedLine line(c.bytes, c.chunk);
        QW_ReplyBuffer reply(18);
        ExpectError(QW_ReadSerialReply(line, reply, c.nameLength, Timing()),
                    "QW_SyncPipe::_readTTY() ERROR returned from TRELK", c.text, c.code);
    }
}

TEST(SerialReply, LengthTooShortForTheName) {
    // A length that cannot even cover the name and the three counted bytes.
    for (int adjust : {-1, -3, -15}) {
        ScriptedLine line(Reply(kSenseName, {0x26, 0x00}, adjust - 2));
        QW_ReplyBuffer reply(48);
        // The declared length is 12 + 2 + 3 + adjust - 2, so adjust -1, -3 and -15 give 14, 12 and
        // 0, all under the 15 that a 12-byte name with its three counted bytes needs; the mask
        // keeps the 16 bits the frame carries.
        uint32_t declared = static_cast<uint32_t>(12 + 2 + 3 + adjust - 2);
        ExpectError(QW_ReadSerialReply(line, reply, 12, Timing()), "QW_SyncPipe::_readTTY() bad serial length",
                    "Bad Serial Length Received", declared & 0xFFFF, 12);
    }
}

TEST(SerialReply, DataBeyondTheBufferIsReadAndDropped) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> bytes = Reply(kSenseName, data);
    // A byte after the frame shows that dropping the excess stops at the frame's end rather than
    // reading on.
    bytes.push_back(0x01);  // the start of whatever comes next stays unread
    ScriptedLine line(bytes, 7);
    QW_ReplyBuffer reply(18);  // room for 10 data bytes
    TraceCapture trace;
    QW_DebugErrorMessage e = QW_ReadSerialReply(line, reply, 12, Timing());
    ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
    EXPECT_EQ(line.Consumed(), bytes.size() - 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(reply.GetData()[8 + i], i);
    // The trace names the declared data size, 300, and the room behind offset 8, which is 18 - 8 =
    // 10.
    EXPECT_TRUE(trace.Contains("QW_SyncPipe::_readTTY() reply data cut to the buffer 300 10"));
}

TEST(SerialReply, BuffersWithoutRoomForData) {
    // An 8-byte buffer has no room behind offset 8: data is dropped, never written past its end.
    ScriptedLine line(Reply("INF", {1, 2, 3, 4}));
    QW_ReplyBuffer reply(8);
    TraceCapture trace;
    EXPECT_EQ(QW_ReadSerialReply(line, reply, 3, Timing()).IsOK(), 1);
    // Even the 8 header bytes come back zero, so the buffer is cleared although no data fits.
    EXPECT_EQ(std::vector<uint8_t>(reply.GetData(), reply.GetData() + 8), std::vector<uint8_t>(8, 0));
}

TEST(SerialReply, NullAndTooSmallBuffers) {
    ScriptedLine line(Reply("AMODE", {}));
    QW_ReplyBuffer none(nullptr, 18);
    TraceCapture trace;
    ExpectError(QW_ReadSerialReply(line, none, 5, Timing()), "QW_SyncPipe::_readTTY() NULL buffer", "NULL buffer");
    EXPECT_TRUE(trace.Contains("QW_SyncPipe::_readTTY() NULL page"));
    QW_ReplyBuffer small(3);
    ExpectError(QW_ReadSerialReply(line, small, 5, Timing()), "QW_SyncPipe::_readTTY() no data",
                "Transfer Too Small", 3);
    EXPECT_TRUE(trace.Contains("QW_SyncPipe::_readTTY() zero transfer"));
    // Neither call read a byte from the line, so both buffer checks come before any read; this is
    // what lets one line serve both calls.
    EXPECT_EQ(line.Consumed(), 0u);
}

TEST(SerialReply, EveryPhaseTimesOutAfterItsWaits) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int waits;   // waits the phase allows
        int waitMs;  // length of each
    } cases[] = {
        {"no header", {}, 360, 500},
        {"header cut short", {0x01, 0x00}, 360, 500},
        {"name cut short", {0x01, 0x00, 0x08, 'A', 'M'}, 160, 1000},
        {"data cut short", {0x01, 0x00, 0x0A, 'A', 'M', 'O', 'D', 'E', 0x11}, 160, 1000},
        {"no trailer", {0x01, 0x00, 0x08, 'A', 'M', 'O', 'D', 'E'}, 500, 10},
        {"trailer cut short", {0x01, 0x00, 0x08, 'A', 'M', 'O', 'D', 'E', 0x4A}, 500, 10},
    };
    for (const Case& c : cases) {
        ScriptedLine line(c.bytes);
        QW_ReplyBuffer reply(18);
        // Each of these time-outs carries 8 as its first debug value, whatever the phase.
        ExpectError(QW_ReadSerialReply(line, reply, 5, Timing()), "QW_SyncPipe::_readTTY()", "Serial port time-out", 8);
        // One wait more than the phase allows: the reader gives up on the wait that exceeds the
        // budget, and LastWaitMs shows which phase's wait length was in force when it did.
        EXPECT_EQ(line.Waits(), c.waits + 1) << c.what;
        EXPECT_EQ(line.LastWaitMs(), c.waitMs) << c.what;
    }
}

TEST(SerialReply, ALineAnnouncingInputItNeverDeliversTimesOut) {
    ScriptedLine line({0x01, 0x00});
    line.AlwaysReady();
    QW_ReplyBuffer reply(18);
    ExpectError(QW_ReadSerialReply(line, reply, 5, Timing()), "QW_SyncPipe::_readTTY()", "Serial port time-out", 8);
    // With readiness reported but no bytes, the number of reads stays near the two that delivered
    // bytes plus the header phase's 360 waits, so empty readiness spends the wait budget instead
    // of looping freely.
    EXPECT_LE(line.Reads(), 2 + 362);
}

TEST(SerialReply, LineFailures) {
    const std::string eio = QW_SyncPipeErrorText(EIO);
    // The text is the errno message followed by the code in parentheses; the cases below expect
    // exactly this string as their description.
    EXPECT_EQ(eio, "Input/output error (Error code 5)");
    struct Case {
        std::vector<uint8_t> bytes;
        const char* origin;
        uint32_t d2, d3, d4;
    } cases[] = {
        {{0x01, 0x00}, "QW_SyncPipe::_sendCommand() Error reading serial header", 0x01, 0x00, 0},
        {{0x01, 0x00, 0x08, 'A'}, "QW_SyncPipe::_readTTY() Serial Command string error", 0, 0, 0},
        {{0x01, 0x00, 0x0A, 'A', 'M', 'O', 'D', 'E', 0x11}, "QW_SyncPipe::_readTTY() read data error", 0, 0, 0},
        {{0x01, 0x00, 0x08, 'A', 'M', 'O', 'D', 'E', 0x4A}, "QW_SyncPipe::_readTTY() read data error", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedLine line(c.bytes, 64);
        line.FailAtEnd(EIO);
        QW_ReplyBuffer reply(18);
        // The first debug value is the errno; after a failure in the header phase the next two
        // hold the bytes already read, 0x01 and 0x00, and the origin names the phase the read
        // failed in.
        ExpectError(QW_ReadSerialReply(line, reply, 5, Timing()), c.origin, eio, EIO, c.d2, c.d3, c.d4);
    }
}

}  // namespace
