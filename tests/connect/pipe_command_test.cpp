// Serial frames and SCSI command blocks, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "connect/qw_connect_log.h"
#include "connect/qw_pipe_command.h"
#include "connect/qw_scsi_commands.h"
#include "connect/qw_serial_commands.h"
#include "support/byte_writer.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::FdCapture;
using testsupport::Hex;

// The command's bytes as it would send them, GetByteCount long from GetBytes.
std::vector<uint8_t> Sent(const QW_PipeCommand& c) {
    return std::vector<uint8_t>(c.GetBytes(), c.GetBytes() + c.GetByteCount());
}

// Only the characters, without the terminating NUL, as the frames carry names.
std::vector<uint8_t> Ascii(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// A mode page of a chosen code whose lengths are held in the object.
QW_GenericModePage MakePage(std::vector<uint8_t>& storage, uint8_t code, int allocation) {
    // Page length is allocation minus 10 and zeroFlag is 0, so the storage keeps its bytes and the
    // lengths live in the object, not in byte 9.
    return QW_GenericModePage(storage.data(), static_cast<uint32_t>(storage.size()), allocation,
                              allocation - 10, code, 0);
}

// ---- serial frames

TEST(SerialFrames, FixedFramesByteForByte) {
    // Every serial command here shares this reply buffer as its page. A frame is 0x01, a 16-bit
    // big-endian count equal to the frame size minus 2, the name, any parameters, a check byte and
    // 0x0A. The check byte XORs every byte after the leading 0x01: for AMODE 0x00 ^ 0x08 ^ 'A' ^
    // 'M' ^ 'O' ^ 'D' ^ 'E' = 0x4A.
    QW_ReplyBuffer reply(18);
    struct Case {
        const char* name;
        std::vector<uint8_t> got;
        std::vector<uint8_t> want;
        int direction;
        int nameLength;
    };
    QW_AmodeCommand amode(reply);
    QW_PmodeCommand pmode(reply);
    QW_ResetCommand reset(reply);
    QW_DResetCommand dreset(reply);
    QW_PROMCommand prom(reply);
    QW_INFCommand inf(reply);
    QW_BaudCommand baud(reply);
    Case cases[] = {
        {"AMODE", Sent(amode), ByteWriter(true).Raw({0x01, 0x00, 0x08}).Raw(Ascii("AMODE")).Raw({0x4A, 0x0A}).Bytes(),
         0, 5},
        {"PMODE", Sent(pmode), ByteWriter(true).Raw({0x01, 0x00, 0x08}).Raw(Ascii("PMODE")).Raw({0x5B, 0x0A}).Bytes(),
         0, 5},
        {"RESET", Sent(reset), ByteWriter(true).Raw({0x01, 0x00, 0x08}).Raw(Ascii("RESET")).Raw({0x5D, 0x0A}).Bytes(),
         2, 5},
        {"DRESET", Sent(dreset),
         ByteWriter(true).Raw({0x01, 0x00, 0x09}).Raw(Ascii("DRESET")).Raw({0x18, 0x0A}).Bytes(), 0, 6},
        {"PROM", Sent(prom), ByteWriter(true).Raw({0x01, 0x00, 0x07}).Raw(Ascii("PROM")).Raw({0x07, 0x0A}).Bytes(), 0,
         3},
        {"INF", Sent(inf), ByteWriter(true).Raw({0x01, 0x00, 0x06}).Raw(Ascii("INF")).Raw({0x47, 0x0A}).Bytes(), 0, 3},
        // S = 0x30: speed code 3 (9600), flag clear; X = 00^09^'B'^'A'^'U'^'D'^01^30
        {"BAUD", Sent(baud),
         ByteWriter(true).Raw({0x01, 0x00, 0x09}).Raw(Ascii("BAUD")).Raw({0x01, 0x30, 0x2A, 0x0A}).Bytes(), 0, 4},
    };
    // Same order as cases, so index i pairs each command with its expected frame, direction and
    // transfer length.
    QW_PipeCommand* commands[] = {&amode, &pmode, &reset, &dreset, &prom, &inf, &baud};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Hex(cases[i].got), Hex(cases[i].want)) << cases[i].name;
        EXPECT_EQ(commands[i]->GetDirection(), cases[i].direction) << cases[i].name;
        EXPECT_EQ(commands[i]->GetTransferLength(), cases[i].nameLength) << cases[i].name;
        EXPECT_EQ(commands[i]->GetPage(), &reply);
    }
}

TEST(SerialFrames, BaudRateAndFlag) {
    QW_ReplyBuffer reply(19);
    QW_BaudCommand baud(reply);
    // S holds the speed code in the high nibble and the flag in bit 0: 38400 is code 5, flag 1, so
    // S is 0x51.
    baud.SetBaudRate(38400);
    baud.SetFlag(1);
    // 01 00 09 "BAUD" 01 51 X 0A, X = 00^09^42^41^55^44^01^51
    EXPECT_EQ(Hex(Sent(baud)),
              Hex(ByteWriter(true).Raw({0x01, 0x00, 0x09}).Raw(Ascii("BAUD")).Raw({0x01, 0x51, 0x4B, 0x0A}).Bytes()));
    const std::vector<uint8_t> before = Sent(baud);
    // An unknown rate leaves the previous frame, check byte included, unchanged.
    baud.SetBaudRate(57600);  // not a rate the SP knows
    EXPECT_EQ(Sent(baud), before);
    baud.SetBaudRate(1200);
    // 1200 is code 0, so with the flag still set S (byte 8) is 0x01.
    EXPECT_EQ(Sent(baud)[8], 0x01);
    baud.SetFlag(0);
    EXPECT_EQ(Sent(baud)[8], 0x00);
    baud.SetFlag(6);  // any non-zero flag sets bit 0 only
    EXPECT_EQ(Sent(baud)[8], 0x01);
    std::vector<uint8_t> b = Sent(baud);
    // Byte 9 is the check byte, recomputed over the new S each time the frame changes.
    EXPECT_EQ(b[9], 0x00 ^ 0x09 ^ 'B' ^ 'A' ^ 'U' ^ 'D' ^ 0x01 ^ 0x01);
    struct {
        int rate, code;
    } codes[] = {{1200, 0}, {2400, 1}, {4800, 2}, {9600, 3}, {19200, 4}, {38400, 5}, {300, -1}, {0, -1}};
    // Only the six rates from 1200 to 38400 have codes, 0 to 5; 300 and 0 give -1.
    for (auto c : codes) EXPECT_EQ(QW_BaudCommand::SpeedCode(c.rate), c.code) << c.rate;
}

TEST(SerialFrames, ModeSenseFrame) {
    std::vector<uint8_t> storage(48);
    QW_GenericModePage page = MakePage(storage, 0x26, 48);
    QW_SerialModeSenseCommand sense(page);
    // The check starts from the count bytes 0x00 and 0x10 and the page code; the four zero
    // parameter bytes add nothing to an XOR, and the loop folds in the name.
    uint8_t x = 0x00 ^ 0x10 ^ 0x26;
    for (char c : std::string("MODE_SEN")) x ^= static_cast<uint8_t>(c);
    EXPECT_EQ(Hex(Sent(sense)), Hex(ByteWriter(true)
                                        .Raw({0x01, 0x00, 0x10})
                                        .Raw(Ascii("MODE_SEN"))
                                        .Raw({0, 0, 0, 0, 0x26, x, 0x0A})
                                        .Bytes()));
    EXPECT_EQ(sense.GetDirection(), 0);
    EXPECT_EQ(sense.GetTransferLength(), 12);
}

TEST(SerialFrames, ModeSelectFrameCarriesThePageWithoutItsHeader) {
    std::vector<uint8_t> storage = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,  // header: not sent
                                    0x22, 0x02, 0x01, 0x07, 0xEE, 0xEE};             // 4 page bytes, then spare
    // Allocation 12 means the page ends at byte 12, so bytes 8 to 11 are sent and the 0xEE bytes
    // are not.
    QW_GenericModePage page = MakePage(storage, 0x22, 12);
    QW_SerialModeSelectCommand select(page);
    std::vector<uint8_t> want = ByteWriter(true)
                                    .Raw({0x01, 0x00, 0x13})
                                    .Raw(Ascii("MODE_SEL"))
                                    .Raw({0, 0, 0, 0, 0x22, 0x02, 0x01, 0x07})
                                    .Bytes();
    uint8_t x = 0;
    for (size_t i = 1; i < want.size(); ++i) x ^= want[i];
    want.push_back(x);
    want.push_back(0x0A);
    // 3 leading bytes, 8 name, 4 zeros, 4 page bytes, check and 0x0A make 21; the count field is
    // 21 - 2 = 19 = 0x13.
    EXPECT_EQ(want.size(), 21u);
    EXPECT_EQ(Hex(Sent(select)), Hex(want));
    EXPECT_EQ(select.GetDirection(), 1);
    EXPECT_EQ(select.GetTransferLength(), 12);
}

TEST(SerialFrames, ModeSelectFrameNeverReadsPastThePage) {
    // An allocation length beyond the buffer (it comes from a length byte the
    // SP sent) is cut to the buffer; one below the header sends no page bytes.
    std::vector<uint8_t> storage(16, 0x5A);
    QW_GenericModePage longer = MakePage(storage, 0x22, 300);
    QW_SerialModeSelectCommand cut(longer);
    // Allocation 300 is cut to the 16-byte buffer, so 8 page bytes follow the header: 3 + 8 + 4 +
    // 8 + 2 = 25 bytes, count 23.
    EXPECT_EQ(cut.GetByteCount(), 16 + 9);
    EXPECT_EQ(Sent(cut)[1] << 8 | Sent(cut)[2], 16 + 7);

    QW_GenericModePage tiny = MakePage(storage, 0x22, 3);
    QW_SerialModeSelectCommand empty(tiny);
    // Allocation 3 is below the 8-byte header, so no page bytes go out: 3 + 8 + 4 + 2 = 17.
    EXPECT_EQ(empty.GetByteCount(), 8 + 9);
}

TEST(SerialFrames, ModeSelectStatusComesFromTheReply) {
    std::vector<uint8_t> storage(16, 0);
    QW_GenericModePage page = MakePage(storage, 0x22, 16);
    QW_SerialModeSelectCommand select(page);
    storage[10] = 0x01;
    storage[11] = 0x13;
    // The bytes were written after the command was built and GetStatus still sees them, so it
    // reads page bytes 10-11, big-endian, when asked.
    EXPECT_EQ(select.GetStatus(), 0x0113);
}

TEST(SerialFrames, InfStatusPointer) {
    QW_ReplyBuffer reply(8);
    QW_INFCommand inf(reply);
    EXPECT_EQ(inf.GetStatusPointer(), reply.GetData() + 3);
    QW_ReplyBuffer tiny(3);
    QW_INFCommand none(tiny);
    // The status pointer points at reply byte 3; a 3-byte reply has no such byte, so the pointer
    // is null.
    EXPECT_EQ(none.GetStatusPointer(), nullptr);
}

TEST(SerialFrames, DumpListsEveryByte) {
    QW_ReplyBuffer reply(18);
    QW_AmodeCommand amode(reply);
    QW_BaudCommand baud(reply);
    FdCapture out(1);
    amode.Dump();
    baud.Dump();
    std::string text = out.Text();
    // Each byte is listed in hex without leading zeros, under the frame's array name.
    EXPECT_EQ(text,
              "QW_AmodeCommand::Dump\n"
              "_serialAmode[0] = 0x1\n_serialAmode[1] = 0x0\n_serialAmode[2] = 0x8\n"
              "_serialAmode[3] = 0x41\n_serialAmode[4] = 0x4d\n_serialAmode[5] = 0x4f\n"
              "_serialAmode[6] = 0x44\n_serialAmode[7] = 0x45\n_serialAmode[8] = 0x4a\n"
              "_serialAmode[9] = 0xa\n"
              "QW_BaudCommand::Dump\n"
              "_serialBAUD[0] = 0x1\n_serialBAUD[1] = 0x0\n_serialBAUD[2] = 0x9\n"
              "_serialBAUD[3] = 0x42\n_serialBAUD[4] = 0x41\n_serialBAUD[5] = 0x55\n"
              "_serialBAUD[6] = 0x44\n_serialBAUD[7] = 0x1\n_serialBAUD[8] = 0x30\n"
              "_serialBAUD[9] = 0x2a\n_serialBAUD[10] = 0xa\n");
}

// ---- SCSI command blocks

TEST(ScsiCommands, BlocksByteForByte) {
    std::vector<uint8_t> big(2144);
    QW_GenericModePage page27 = MakePage(big, 0x27, 2144);
    QW_ModeSenseCommand sense(page27);
    // MODE SENSE(10): opcode 0x5A, 0x08 in byte 1, page code in byte 2, allocation length
    // big-endian in bytes 7-8.
    EXPECT_EQ(Hex(Sent(sense)), Hex(ByteWriter(true).Raw({0x5A, 0x08, 0x27, 0, 0, 0, 0}).U16(2144).U8(0).Bytes()));
    EXPECT_EQ(sense.GetDirection(), 0);
    EXPECT_EQ(sense.GetTransferLength(), 2144);
    EXPECT_EQ(sense.GetPage(), &page27);

    std::vector<uint8_t> storage(200);
    QW_GenericModePage page = MakePage(storage, 0x2A, 142);
    QW_ModeSelectCommand select(page);
    // MODE SELECT(10) carries the allocation length 142 in bytes 7-8 and no page code.
    EXPECT_EQ(Hex(Sent(select)), Hex(ByteWriter(true).Raw({0x55, 0, 0, 0, 0, 0, 0}).U16(142).U8(0).Bytes()));
    EXPECT_EQ(select.GetDirection(), 1);
    EXPECT_EQ(select.GetTransferLength(), 142);

    QW_ReplyBuffer inquiryPage(96);
    QW_InquiryCommand inquiry(inquiryPage);
    // INQUIRY holds its length in one byte, byte 4: 96 is 0x60.
    EXPECT_EQ(Hex(Sent(inquiry)), Hex(ByteWriter(true).Raw({0x12, 0, 0, 0, 0x60, 0}).Bytes()));
    EXPECT_EQ(inquiry.GetTransferLength(), 96);

    QW_ReplyBuffer chunk(8192);
    QW_WriteBufferCommand write(chunk, 4, 2);
    // WRITE BUFFER: mode in byte 1, id in byte 2, the chunk's length as 24 bits in bytes 6-8, 8192
    // being 0x002000.
    EXPECT_EQ(Hex(Sent(write)), Hex(ByteWriter(true).Raw({0x3B, 0x04, 0x02, 0, 0, 0}).U8(0).U16(0x2000).U8(0).Bytes()));
    EXPECT_EQ(write.GetDirection(), 1);
    QW_ReplyBuffer none(0);
    QW_WriteBufferCommand last(none, 5, 7);
    EXPECT_EQ(Hex(Sent(last)), Hex(ByteWriter(true).Raw({0x3B, 0x05, 0x07, 0, 0, 0, 0, 0, 0, 0}).Bytes()));
    // An empty chunk still gives a full 10-byte block with length 0, and direction 2 instead of 1.
    EXPECT_EQ(last.GetDirection(), 2);
    QW_WriteBufferCommand masked(chunk, 0x0D, 0x1FF);  // mode keeps 3 bits, the id 8
    // 0x0D & 0x07 = 0x05 and 0x1FF & 0xFF = 0xFF.
    EXPECT_EQ(Sent(masked)[1], 0x05);
    EXPECT_EQ(Sent(masked)[2], 0xFF);
}

TEST(ScsiCommands, InquiryLengthNeverWrapsAround) {
    QW_ReplyBuffer page(256);  // 256 cut to 8 bits would ask for nothing
    QW_InquiryCommand inquiry(page);
    // 256 does not fit one byte, so the length saturates at 0xFF.
    EXPECT_EQ(Sent(inquiry)[4], 0xFF);
}

TEST(ScsiCommands, ModeSenseLengthSaturates) {
    std::vector<uint8_t> storage(70000);
    QW_GenericModePage page = MakePage(storage, 0x37, 70000);
    QW_ModeSenseCommand sense(page);
    // 70000 exceeds 16 bits, so bytes 7-8 saturate to 0xFFFF.
    EXPECT_EQ(Sent(sense)[7], 0xFF);
    EXPECT_EQ(Sent(sense)[8], 0xFF);
}

TEST(ScsiCommands, SendDiagnosticBits) {
    QW_SendDiagnosticCommand diag;
    // Byte 1 starts as 0x04; SetUnitOfLBit owns bit 0x01, SetDevOfLBit 0x02 and SetResetModeBit
    // 0x08, as the values below trace.
    EXPECT_EQ(Hex(Sent(diag)), Hex(ByteWriter(true).Raw({0x1D, 0x04, 0, 0, 0, 0}).Bytes()));
    EXPECT_EQ(diag.GetDirection(), 2);
    EXPECT_EQ(diag.GetTransferLength(), 0);
    ASSERT_NE(diag.GetPage(), nullptr);
    // The page is a zero-length buffer, not a null pointer.
    EXPECT_EQ(diag.GetPage()->GetBufferLength(), 0u);
    diag.SetUnitOfLBit(1);
    diag.SetDevOfLBit(1);
    EXPECT_EQ(Sent(diag)[1], 0x07);
    diag.SetResetModeBit(1);
    EXPECT_EQ(Sent(diag)[1], 0x0F);
    diag.SetResetModeBit(0);
    diag.SetDevOfLBit(0);
    EXPECT_EQ(Sent(diag)[1], 0x05);
}

TEST(ScsiCommands, BuildModeSenseRewritesAnyCommand) {
    QW_SendDiagnosticCommand diag;  // a 6-byte block grows to 10
    std::vector<uint8_t> storage(48);
    QW_GenericModePage page = MakePage(storage, 0x26, 48);
    // Block, page and direction are all replaced, the 6-byte block growing to a 10-byte MODE
    // SENSE.
    diag.BuildModeSense(page);
    EXPECT_EQ(Hex(Sent(diag)), Hex(ByteWriter(true).Raw({0x5A, 0x08, 0x26, 0, 0, 0, 0, 0, 48, 0}).Bytes()));
    EXPECT_EQ(diag.GetPage(), &page);
    EXPECT_EQ(diag.GetDirection(), 0);
}

// ---- READ(10) and its length corrections, which go to the library's log

class ReadCommandLog : public ::testing::Test {
protected:
    // Opens the library log on descriptor 2 at trace level with the level name written first, so
    // corrections reach stderr for FdCapture.
    void SetUp() override { ASSERT_EQ(QW_ConnectLog().Open(2, QW_LOG_TRACE, QW_LOG_FLAG_LEVEL), 0); }
    // Dropping the level to none keeps tests outside the fixture from writing records.
    void TearDown() override { QW_ConnectLog().SetLevel(QW_LOG_NONE); }
};

TEST_F(ReadCommandLog, WholeBlocksNeedNoCorrection) {
    FdCapture err(2);
    QW_ReadCommand read(0x1234, 8192, 0);
    // READ(10): opcode 0x28, LBA 0x1234 in bytes 2-5, block count in bytes 7-8; 8192 / 512 is 16
    // whole blocks, so nothing is logged.
    EXPECT_EQ(Hex(Sent(read)), Hex(ByteWriter(true).U8(0x28).U8(0).U32(0x1234).U8(0).U16(16).U8(0).Bytes()));
    EXPECT_EQ(read.GetTransferLength(), 16);
    EXPECT_EQ(read.GetDirection(), 0);
    // With allocate 0 the page is a 1-byte buffer rather than one of the transfer length.
    EXPECT_EQ(read.GetPage()->GetBufferLength(), 1u);
    EXPECT_EQ(err.Text(), "");
}

TEST_F(ReadCommandLog, Corrections) {
    struct Case {
        uint32_t length;
        int allocate;
        int blocks;
        uint32_t buffer;
        const char* record;
    } cases[] = {
        {700, 1, 2, 700,
         "Transfer length (700) is not a mutliple of block size (512). Correcting to 2\n"},
        {0, 1, 1, 1,
         "Block transfer length out of range: 0, min=512, max=33553920. Correcting to 512 bytes\n"},
        {33553921, 0, 65535, 1,
         "Block transfer length out of range: 33553921, min=512, max=33553920. Correcting to 33553920 bytes\n"},
        {0xFFFFFFFFu, 1, 65535, 33553920,
         "Block transfer length out of range: 4294967295, min=512, max=33553920. Correcting to 33553920 bytes\n"},
    };
    // Traced corrections: 700 bytes round up to 2 blocks; 0 becomes one 512-byte block; the bound
    // 33553920 is 65535 x 512, the most a 16-bit block count holds, so 33553921 and 0xFFFFFFFF
    // both become 65535 blocks. With allocate 1 the buffer is 700 in the first case, 33553920 in
    // the last and 1 in the zero case.
    for (const Case& c : cases) {
        FdCapture err(2);
        QW_ReadCommand read(7, c.length, c.allocate);
        std::string text = err.Text();
        EXPECT_EQ(read.GetTransferLength(), c.blocks) << c.length;
        // In each case the block count in bytes 7-8 matches GetTransferLength.
        EXPECT_EQ(Sent(read)[7] << 8 | Sent(read)[8], c.blocks);
        EXPECT_EQ(read.GetPage()->GetBufferLength(), c.buffer);
        // "INTERNAL " (the level), then the source position, then the text.
        EXPECT_EQ(text.rfind("INTERNAL qw_scsi_commands.cpp ", 0), 0u) << text;
        EXPECT_NE(text.find(": " + std::string(c.record)), std::string::npos) << text;
    }
}

TEST(ScsiCommands, NoRecordWhenTheLogIsClosed) {
    FdCapture err(2);
    // The log is not opened here, so the same 700-byte correction writes no record to stderr.
    QW_ReadCommand read(0, 700, 0);
    EXPECT_EQ(err.Text(), "");
}

}  // namespace
