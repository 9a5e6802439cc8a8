// The local LUN block reader against simulated pass-through devices: the
// address and LUN it opens, the inquiry check, the READ(10) it sends, the
// unit-attention repeat, and the data file it writes.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/lun_read_block.h"
#include "sim/sim_sp.h"
#include "support/byte_writer.h"
#include "cli_test_util.h"

namespace {

using sim::Bytes;
using sim::SimScsiBackend;
using sim::SimSp;

// 512 bytes per block, byte i of block b = (b * 7 + i) & 0xFF, from the start
// address on.
Bytes BlockData(uint32_t start, size_t blocks) {
    // Worked value: byte 0 of block 9 is (9 * 7 + 0) & 0xFF = 63. Because 7 is odd, start
    // addresses that differ by less than 256 give different bytes at every offset.
    Bytes d;
    for (size_t b = 0; b < blocks; ++b) {
        for (size_t i = 0; i < 512; ++i) d.push_back(static_cast<uint8_t>(((start + b) * 7 + i) & 0xFF));
    }
    return d;
}

// The SP answers READ(10) with BlockData of the requested range.
void AnswerReads(SimSp& sp) {
    // Answers only 10-byte READ(10) commands, opcode 0x28, and declines every other CDB by
    // returning false. The block address is big-endian in bytes 2 to 5 and the block count in
    // bytes 7 and 8; data is copied up to the command's buffer length and any shortfall is
    // reported as residual.
    sp.SetCdbHandler([](const platform::ScsiCommand& c, platform::ScsiOutcome& out) {
        if (c.cdbLength != 10 || c.cdb[0] != 0x28) return false;
        uint32_t start = uint32_t(c.cdb[2]) << 24 | uint32_t(c.cdb[3]) << 16 | uint32_t(c.cdb[4]) << 8 | c.cdb[5];
        size_t count = size_t(c.cdb[7]) << 8 | c.cdb[8];
        Bytes data = BlockData(start, count);
        size_t n = std::min(data.size(), c.dataLength);
        std::copy(data.begin(), data.begin() + n, c.data);
        out = platform::ScsiOutcome{};
        out.residual = c.dataLength - n;
        return true;
    });
}

// Routes the reader's printed diagnostics into printed_ and detaches the stream again in TearDown,
// so no later test writes into the destroyed stream. backend_ maps device paths to simulated SPs
// and their SCSI addresses.
class LunReadBlockTest : public ::testing::Test {
protected:
    void SetUp() override { LunReadBlockFunctions::SetDiagnosticStream(&printed_); }
    void TearDown() override { LunReadBlockFunctions::SetDiagnosticStream(nullptr); }

    // Runs one read and returns "OK" or the failure description. Every failure is also checked to
    // come from ReadLunblock and to carry the program title as its application text.
    std::string Read(const std::string& address, int lun, uint32_t start, const std::string& file,
                     int blocks = 1) {
        LunReadBlockFunctions reader("host", address, lun, start, blocks, file);
        QW_DebugErrorMessage e = reader.ReadLunblock();
        if (e.IsOK()) return "OK";
        EXPECT_STREQ(e.GetErrorOrigination(), "LunReadBlockFunctions::ReadLunblock()");
        EXPECT_STREQ(e.GetApplicationAndRevision(), "Torvel Kestrana Data Zentrix CLI");
        return e.GetDescription();
    }

    clitest::ScratchDir dir_;
    std::ostringstream printed_;
    SimScsiBackend backend_;
    SimSp sp_;
};

TEST_F(LunReadBlockTest, ReadsTheAddressedLunAndWritesTheBlock) {
    // Scsi2:0:5 with LUN 3: adapter 2, bus 0, target 5.
    SimSp other;
    // A second unit shares adapter 2, bus 0 and target 5, differing only in its LUN, so picking
    // the right device depends on the LUN and not only on the address string.
    backend_.AddDevice("/dev/sg1", other, platform::ScsiAddress{2, 0, 5, 2});
    backend_.AddDevice("/dev/sg3", sp_, platform::ScsiAddress{2, 0, 5, 3});
    AnswerReads(sp_);
    ASSERT_EQ(Read("Scsi2:0:5", 3, 0x01020304, "lun.bin"), "OK");

    // The inquiry data is the system's; the reader sends only the READ.
    std::vector<SimSp::CdbRecord> cdbs = sp_.Cdbs();
    ASSERT_EQ(cdbs.size(), 1u);
    // The READ(10) carries the start 0x01020304 in bytes 2 to 5 and a transfer length of 1 in
    // bytes 7 and 8, asking for 512 bytes inward with a 200-second timeout.
    EXPECT_EQ(cdbs[0].cdb, (Bytes{0x28, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(cdbs[0].dataLength, 512u);
    EXPECT_EQ(cdbs[0].direction, platform::ScsiDirection::kIn);
    EXPECT_EQ(cdbs[0].timeoutSeconds, 200u);
    EXPECT_TRUE(other.Cdbs().empty());

    Bytes expected = BlockData(0x01020304, 1);
    EXPECT_EQ(clitest::ReadFile("lun.bin"), std::string(expected.begin(), expected.end()));
    // No device is left open once the read returns.
    EXPECT_EQ(backend_.OpenDevices(), 0);

    // Every unit of the adapter, by bus, target and LUN.
    EXPECT_EQ(printed_.str(),
              "Inquiry data for \\\\.\\Scsi2:\n"
              "Bus TID LUN Claimed String                       Inquiry Header\n"
              "---------------------------------------------------------------\n"
              " 0   5    2    Y    ZNB     SIMULATED SP    0001 00 00 02 00 5B 00 00 00 \n"
              " 0   5    3    Y    ZNB     SIMULATED SP    0001 00 00 02 00 5B 00 00 00 \n"
              "\n\n");
}

TEST_F(LunReadBlockTest, InquiryTableTellsUnclaimedUnitsAndOtherVendors) {
    SimSp disk;
    Bytes inquiry(36, ' ');
    std::fill_n(inquiry.begin(), 8, 0);
    std::copy_n("ATA     SOME DISK       1.00", 28, inquiry.begin() + 8);
    disk.SetInquiry(inquiry);
    // The SP at bus 1 is added before the disk at bus 0, yet the table lists bus 0 first. The SP's
    // device is marked unclaimed and prints N, and the other vendor's disk is listed but never
    // read.
    backend_.AddDevice("/dev/sg2", sp_, platform::ScsiAddress{1, 1, 0, 0});
    backend_.AddDevice("/dev/sg1", disk, platform::ScsiAddress{1, 0, 3, 0});
    backend_.SetClaimed("/dev/sg2", false);
    AnswerReads(sp_);
    ASSERT_EQ(Read("Scsi1:1:0", 0, 0, "b.bin"), "OK");
    EXPECT_EQ(printed_.str(),
              "Inquiry data for \\\\.\\Scsi1:\n"
              "Bus TID LUN Claimed String                       Inquiry Header\n"
              "---------------------------------------------------------------\n"
              " 0   3    0    Y    ATA     SOME DISK       1.00 00 00 00 00 00 00 00 00 \n"
              " 1   0    0    N    ZNB     SIMULATED SP    0001 00 00 02 00 5B 00 00 00 \n"
              "\n\n");
}

TEST_F(LunReadBlockTest, AdapterThatDoesNotExistFailsWithoutAWord) {
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{1, 0, 2, 0});
    // When the adapter has no device, the failure prints nothing, not even the inquiry table.
    EXPECT_EQ(Read("Scsi5:0:2", 0, 0, "n.bin"), "Can not open device.");
    EXPECT_EQ(printed_.str(), "");
    // A name without an adapter digit reads as adapter 0, which is not there.
    EXPECT_EQ(Read("Scsix:0:2", 0, 0, "n.bin"), "Can not open device.");
    EXPECT_EQ(printed_.str(), "");
    EXPECT_TRUE(sp_.Cdbs().empty());
}

TEST_F(LunReadBlockTest, OnlyTheLastCharacterOfTheFirstFieldNamesTheAdapter) {
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{2, 1, 4, 0});
    AnswerReads(sp_);
    // "Scsi12" names adapter 2, since only the last character of the first field is read, so the
    // device at adapter 2 answers.
    EXPECT_EQ(Read("Scsi12:1:4", 0, 0, "a.bin"), "OK");
}

TEST_F(LunReadBlockTest, UnitAttentionAfterResetSendsTheReadAgain) {
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{0, 0, 1, 0});
    AnswerReads(sp_);
    int reads = 0;
    // The first READ gets status 2 with fixed sense key 6 and ASC 0x29, and later ones get the
    // data of block 9; the reader has to send the same READ again and write the second answer's
    // data.
    sp_.SetCdbHandler([&reads](const platform::ScsiCommand& c, platform::ScsiOutcome& out) {
        if (c.cdb[0] != 0x28) return false;
        out = platform::ScsiOutcome{};
        if (reads++ == 0) {
            Bytes sense = SimSp::FixedSense(0x06, 0x29, 0x00);
            out.status = 2;
            std::copy(sense.begin(), sense.end(), out.sense);
            out.senseLength = sense.size();
            return true;
        }
        Bytes data = BlockData(9, 1);
        std::copy(data.begin(), data.end(), c.data);
        return true;
    });
    ASSERT_EQ(Read("Scsi0:0:1", 0, 9, "ua.bin"), "OK");
    // Exactly one repeat: the unit attention costs one extra READ and no more.
    EXPECT_EQ(reads, 2);
    Bytes expected = BlockData(9, 1);
    EXPECT_EQ(clitest::ReadFile("ua.bin"), std::string(expected.begin(), expected.end()));
}

TEST_F(LunReadBlockTest, EndlessUnitAttentionIsAFailureNotAHang) {
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{0, 0, 1, 0});
    int reads = 0;
    // Every READ answers with unit attention, so the reader has to stop after its fixed number of
    // repeats.
    sp_.SetCdbHandler([&reads](const platform::ScsiCommand& c, platform::ScsiOutcome& out) {
        if (c.cdb[0] != 0x28) return false;
        ++reads;
        Bytes sense = SimSp::FixedSense(0x06, 0x29, 0x00);
        out = platform::ScsiOutcome{};
        out.status = 2;
        std::copy(sense.begin(), sense.end(), out.sense);
        out.senseLength = sense.size();
        return true;
    });
    EXPECT_EQ(Read("Scsi0:0:1", 0, 0, "x.bin"), "Read LUN Block Function is failed.");
    EXPECT_EQ(reads, 1 + LunReadBlockFunctions::kMaxUnitAttentionRepeats);
    // The printout gives sense key, ASC and ASCQ in decimal: 6, 0x29 = 41, 0.
    EXPECT_NE(printed_.str().find("SCSI error: 6/41/0\n"), std::string::npos);
    // No data file is written when the read fails.
    EXPECT_FALSE(clitest::FileExists("x.bin"));
}

TEST_F(LunReadBlockTest, OtherVendorIsRefusedAfterTheInquiryTable) {
    // Another vendor's text sits at byte 8, the vendor field of standard inquiry data. The
    // adapter's table is still printed before the refusal, and no READ is sent.
    Bytes inquiry(96, 0);
    std::copy_n("XYZ     OTHER", 13, inquiry.begin() + 8);
    sp_.SetInquiry(inquiry);
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{1, 0, 2, 0});
    EXPECT_EQ(Read("Scsi1:0:2", 0, 0, "v.bin"), "Can not open device.");
    EXPECT_NE(printed_.str().find("Inquiry data for \\\\.\\Scsi1:\n"), std::string::npos);
    EXPECT_NE(printed_.str().find("\nNo Kelvora device is found.\n"), std::string::npos);
    EXPECT_TRUE(sp_.Cdbs().empty());  // no READ
    EXPECT_EQ(backend_.OpenDevices(), 0);
}

TEST_F(LunReadBlockTest, ShortOrHostileInquiryIsBoundedAndRefused) {
    // Ten bytes of inquiry cannot hold the full vendor and product text, so this device is
    // refused.
    sp_.SetInquiry(Bytes{0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 'Z', 'N'});
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{1, 0, 2, 0});
    EXPECT_EQ(Read("Scsi1:0:2", 0, 0, "v.bin"), "Can not open device.");

    // 96 bytes of 0x07 with the same vendor letters as the default SP inquiry pass the vendor
    // check, so the read succeeds while the bell bytes stay off the printout.
    Bytes control(96, 0x07);
    std::copy_n("ZNB", 3, control.begin() + 8);
    sp_.SetInquiry(control);
    AnswerReads(sp_);
    // Clears the earlier printout so that only this run's output is searched.
    printed_.str("");
    EXPECT_EQ(Read("Scsi1:0:2", 0, 0, "v.bin"), "OK");
    // Control characters of the device's text are not passed to the console.
    EXPECT_EQ(printed_.str().find('\x07'), std::string::npos);
}

TEST_F(LunReadBlockTest, OpenFailures) {
    struct Case {
        const char* address;
        int lun;
    };
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{1, 0, 2, 0});
    // At least one of these failures prints the no-LUN line; the test does not pin down which one.
    for (Case c : {Case{"Scsi1:0:3", 0},    // no unit at that target
                   Case{"Scsi1:0:2", 4},    // no unit at that LUN
                   Case{"Scsi1:0:2", 32},   // beyond the highest LUN
                   Case{"Scsix:0:2", 0},    // no adapter number
                   Case{"", 0}}) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Read(c.address, c.lun, 0, "f.bin"), "Can not open device.");
    }
    EXPECT_NE(printed_.str().find("\nCan not open any lun.\n"), std::string::npos);
    // An address with a 200-digit extra field still ends as an open failure.
    EXPECT_EQ(Read("Scsi1:0:2:" + std::string(200, '9'), 0, 0, "f.bin"), "Can not open device.");
    // An open that the system refuses with EACCES also fails, and no descriptor is left open.
    backend_.FailOpen("/dev/sg0", EACCES);
    EXPECT_EQ(Read("Scsi1:0:2", 0, 0, "f.bin"), "Can not open device.");
    EXPECT_EQ(backend_.OpenDevices(), 0);
}

TEST_F(LunReadBlockTest, Lun255TakesTheFirstLunThatOpens) {
    // Only LUN 4 exists at adapter 0, bus 0, target 0; with LUN 255 the reader takes the first LUN
    // that opens, so the read succeeds.
    backend_.AddDevice("/dev/sg4", sp_, platform::ScsiAddress{0, 0, 0, 4});
    AnswerReads(sp_);
    EXPECT_EQ(Read("Scsi0:0:0", 255, 0, "first.bin"), "OK");
    EXPECT_TRUE(clitest::FileExists("first.bin"));
}

TEST_F(LunReadBlockTest, ReadFailures) {
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{0, 0, 0, 0});
    AnswerReads(sp_);
    // A data file in a directory that does not exist.
    EXPECT_EQ(Read("Scsi0:0:0", 0, 0, "no/such/dir/lun.bin"), "Read LUN Block Function is failed.");
    // The path names a directory: the reader writes no file into it.
    EXPECT_EQ(Read("Scsi0:0:0", 0, 0, "."), "Read LUN Block Function is failed.");
    // A path beyond the bound.
    EXPECT_EQ(Read("Scsi0:0:0", 0, 0, std::string(300, 'a')), "Read LUN Block Function is failed.");
    // Each failed file write still closes the device.
    EXPECT_EQ(backend_.OpenDevices(), 0);
}

TEST_F(LunReadBlockTest, TransportAndCheckConditionFailures) {
    backend_.AddDevice("/dev/sg0", sp_, platform::ScsiAddress{0, 0, 0, 0});
    // The transport itself fails with EIO, so no SCSI status is seen; the message shows the errno
    // value, 5 for EIO.
    sp_.SetCdbHandler([](const platform::ScsiCommand& c, platform::ScsiOutcome& out) {
        if (c.cdb[0] != 0x28) return false;
        out = platform::ScsiOutcome{};
        out.error = EIO;
        return true;
    });
    EXPECT_EQ(Read("Scsi0:0:0", 0, 0, "t.bin"), "Read LUN Block Function is failed.");
    EXPECT_NE(printed_.str().find("IOCTL: SCSI PASSTHRU: Error: (5) "), std::string::npos);

    // Medium error: sense key 3 and ASC 0x11, printed as 3/17/0 in decimal. As with every failure
    // here, no file is created.
    sp_.SetCdbHandler([](const platform::ScsiCommand& c, platform::ScsiOutcome& out) {
        if (c.cdb[0] != 0x28) return false;
        Bytes sense = SimSp::FixedSense(0x03, 0x11, 0x00);
        out = platform::ScsiOutcome{};
        out.status = 2;
        std::copy(sense.begin(), sense.end(), out.sense);
        out.senseLength = sense.size();
        return true;
    });
    EXPECT_EQ(Read("Scsi0:0:0", 0, 0, "t.bin"), "Read LUN Block Function is failed.");
    EXPECT_NE(printed_.str().find("SCSI error: 3/17/0\n"), std::string::npos);
    EXPECT_FALSE(clitest::FileExists("t.bin"));
}

}  // namespace
