// Firmware download to a simulated SP: the serial block protocol over a
// pseudo-terminal, and WRITE BUFFER chunks through the SCSI backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "connect/qw_firmware_download.h"
#include "connect/qw_scsi_pipe.h"
#include "connect/qw_sync_pipe.h"
#include "sim/serial_timing.h"
#include "sim/sim_sp.h"
#include "support/byte_writer.h"

namespace {

using sim::Bytes;
using sim::FirmwareEvent;
using sim::FirmwareRecord;
using sim::SimScsiBackend;
using sim::SimSerialLine;
using sim::SimSp;
using testsupport::Hex;

// An image of size bytes whose length field (bytes 4-7) says size - 8192, so
// that the SP expects the right number of blocks.
std::string Image(size_t size, uint8_t seed = 1) {
    // Each byte is seed + 31 * i + i / 8192, truncated to 8 bits. Without the i / 8192 term every
    // 8192-byte block would repeat the same bytes, since 8192 is a multiple of 256.
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<char>(seed + i * 31 + i / 8192);
    if (size >= 8) {
        // For size 8193 the field is 1, written big-endian as 00 00 00 01. Images of at most 8192
        // bytes get 0, and images under 8 bytes get no field at all.
        uint32_t field = static_cast<uint32_t>(size > 8192 ? size - 8192 : 0);
        for (int k = 0; k < 4; ++k) image[4 + k] = static_cast<char>(field >> (24 - 8 * k));
    }
    return image;
}

Bytes BlockOf(const std::string& image, size_t n) {
    // Block n of the image, padded with zeros to a full 8192 bytes, which is how the SP records a
    // short last block.
    Bytes b(8192, 0);
    for (size_t i = 0; i < 8192 && n * 8192 + i < image.size(); ++i) b[i] = static_cast<uint8_t>(image[n * 8192 + i]);
    return b;
}

// A stream buffer that fails while it is read.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(bool standard) : standard_(standard) {}

protected:
    int_type underflow() override {
        if (standard_) throw std::runtime_error("image source went away");
        throw 42;
    }

private:
    bool standard_;
};

// The pipe talks to the simulated SP over a pseudo-terminal. Members are built in declaration
// order, so line_ is built on sp_, and pipe_ on line_'s device path.
class SerialFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The firmware waits are shortened so failing cases end quickly: status polls come every
        // 10 ms, up to 200 or 100 times. QW_SetFirmwareTiming returns the settings it replaces,
        // and TearDown puts them back.
        QW_FirmwareTiming f;
        f.indReplyWaitMs = 2000;
        f.shortStatusWaitMs = 10;
        f.shortStatusAttempts = 200;
        f.longStatusWaitMs = 10;
        f.longStatusAttempts = 100;
        savedFirmware_ = QW_SetFirmwareTiming(f);
        // Every firmware event the SP sees is recorded. A test's status_ picks the answer; without
        // one, a block whose checksum fails gets 2 and everything else gets 0.
        sp_.SetFirmwareStatus([this](const FirmwareEvent& e) {
            events_.push_back(e);
            return status_ ? status_(e) : (e.kind == FirmwareEvent::kBlock && !e.checksumOk ? 2u : 0u);
        });
    }
    void TearDown() override {
        QW_SetFirmwareTiming(savedFirmware_);
    }

    QW_DebugErrorMessage Download(const std::string& image, int install, int download,
                                  const QW_DiskMap* map = nullptr) {
        std::istringstream in(image);
        return pipe_.DownloadFirmare(in, install, download, map);
    }
    FirmwareRecord Record() const {
        std::vector<FirmwareRecord> r = sp_.Firmware();
        // The last download's record, or a default one when the SP saw none.
        return r.empty() ? FirmwareRecord() : r.back();
    }
    std::vector<std::string> Frames() const { return sp_.FrameNames(); }

    sim::FastSerialTiming timing_;
    SimSp sp_;
    SimSerialLine line_{sp_};
    QW_SyncPipe pipe_{line_.DevicePath(), 9600, 1};
    std::function<uint32_t(const FirmwareEvent&)> status_;
    std::vector<FirmwareEvent> events_;
    QW_FirmwareTiming savedFirmware_;
};

TEST_F(SerialFirmwareTest, ImagesGoInWholeBlocksWithTheirChecksums) {
    // The sizes are one block, one block and a byte, and three blocks and 100 bytes, giving 1, 2
    // and 4 blocks by (size + 8191) / 8192. Frames gather in sp_ over all three runs, so the PROM
    // check after the loop covers each of them.
    for (size_t size : {8192u, 8193u, 3u * 8192 + 100}) {
        SCOPED_TRACE(size);
        events_.clear();
        std::string image = Image(size);
        QW_DebugErrorMessage e = Download(image, 0, 0);
        ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
        FirmwareRecord r = Record();
        size_t blocks = (size + 8191) / 8192;
        EXPECT_FALSE(r.install);
        EXPECT_TRUE(r.infHeader);
        EXPECT_EQ(r.infValue, size) << "the image's length field plus 8192";
        std::vector<uint32_t> want;
        for (uint32_t n = 0; n < blocks; ++n) want.push_back(n);
        EXPECT_EQ(r.sends, want);
        // Each block must arrive once, in order, and match the image padded with zeros.
        for (uint32_t n = 0; n < blocks; ++n) EXPECT_TRUE(r.blocks[n] == BlockOf(image, n)) << "block " << n;
        for (const FirmwareEvent& ev : events_) {
            if (ev.kind == FirmwareEvent::kBlock) {
                EXPECT_TRUE(ev.checksumOk) << "block " << ev.block;
            }
        }
        EXPECT_TRUE(r.finalSent);
    }
    // No PROM for a short image without the download option.
    for (const std::string& name : Frames()) EXPECT_NE(name, "PROM");
}

TEST_F(SerialFirmwareTest, TheLastBlockOfAnImageOfOneByteMoreThanABlock) {
    std::string image = Image(8193);
    ASSERT_EQ(Download(image, 0, 0).IsOK(), 1);
    // Header of block 1, its status, the block (one image byte, zeros), the
    // checksum: the big-endian word of its first four bytes.
    Bytes received = line_.Received();
    // The line's received bytes end with the checksum of the last block, preceded by that block
    // and its 8-byte header.
    Bytes tail(received.end() - 4, received.end());
    testsupport::ByteWriter sum(true);
    // Only the first of block 1's bytes comes from the image and the other three are zero, so the
    // word is image[8192] in its top byte.
    sum.U32(uint32_t(uint8_t(image[8192])) << 24);
    EXPECT_EQ(Hex(tail), Hex(sum.Bytes()));
    // Block number 1 as a big-endian word, then four zero bytes.
    Bytes header(received.end() - 4 - 8192 - 8, received.end() - 4 - 8192);
    EXPECT_EQ(Hex(header), Hex({0, 0, 0, 1, 0, 0, 0, 0}));
}

// Block 0 is answered 2 on each send numbered up to answersOfTwo, counting from 1. With 3 it goes
// a fourth time and is accepted. With 5 or 7 it goes five times, and the download then moves on to
// block 1 and still reports success.
TEST_F(SerialFirmwareTest, ResentBlocks) {
    struct Case {
        int answersOfTwo;
        std::vector<uint32_t> sends;
    };
    const Case cases[] = {
        {3, {0, 0, 0, 0, 1}},
        {5, {0, 0, 0, 0, 0, 1}},  // the fifth send answered with 2: on to the next block
        {7, {0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        status_ = [&c](const FirmwareEvent& e) {
            return e.kind == FirmwareEvent::kBlock && e.block == 0 && e.send <= c.answersOfTwo ? 2u : 0u;
        };
        ASSERT_EQ(Download(Image(8200), 0, 0).IsOK(), 1);
        EXPECT_EQ(Record().sends, c.sends) << c.answersOfTwo;
    }
}

// PROM closes the run when the image has more than 128 blocks or the download option is set: 129
// blocks gives it, 128 does not. Each case uses its own SP, so FrameNames holds one run only.
TEST_F(SerialFirmwareTest, PromAfterALongImageOrWithTheDownloadOption) {
    struct Case {
        size_t size;
        int download;
        bool prom;
    };
    const Case cases[] = {{129 * 8192, 0, true}, {128 * 8192, 0, false}, {2 * 8192, 1, true}};
    for (const Case& c : cases) {
        SimSp sp;
        SimSerialLine line(sp);
        QW_SyncPipe pipe(line.DevicePath(), 9600, 1);
        std::istringstream in(Image(c.size));
        ASSERT_EQ(pipe.DownloadFirmare(in, 0, c.download, nullptr).IsOK(), 1);
        std::vector<std::string> frames = sp.FrameNames();
        EXPECT_EQ(frames.back() == "PROM", c.prom) << c.size << " " << c.download;
    }
}

// In install mode IND replaces INF, and the install header replaces the final step. The INF value
// is still the length field plus 8192: 8197 + 8192 = 16389, the image size.
TEST_F(SerialFirmwareTest, InstallModeOpensWithIndAndEndsWithTheInstallHeader) {
    std::string image = Image(2 * 8192 + 5);
    ASSERT_EQ(Download(image, 1, 0).IsOK(), 1);
    FirmwareRecord r = Record();
    EXPECT_TRUE(r.install);
    EXPECT_EQ(r.infValue, 8192u + 5 + 8192);
    EXPECT_EQ(r.sends, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(r.installHeader);
    EXPECT_FALSE(r.finalSent);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"AMODE", "IND"}));
    Bytes received = line_.Received();
    // The IND frame as it must appear, byte for byte, in what the SP received.
    Bytes ind = {0x01, 0x00, 0x06, 'I', 'N', 'D', 0x45, 0x0A};
    EXPECT_NE(std::search(received.begin(), received.end(), ind.begin(), ind.end()), received.end());
}

// This pipe is built with 0 as its third argument, and GetKeepOpen still reads 0 afterwards. Even
// so, the download runs as one session, with AMODE at its start and PMODE at its end, and the port
// is closed once it returns.
TEST_F(SerialFirmwareTest, APipeThatClosesBetweenCommandsHoldsThePortForTheWholeDownload) {
    struct Case {
        int install, download;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {0, 0, {"AMODE", "INF", "PMODE"}},
        {0, 1, {"AMODE", "INF", "PROM", "PMODE"}},
        {1, 0, {"AMODE", "IND", "PMODE"}},
    };
    for (const Case& c : cases) {
        // The trace value 10 * install + download names the case.
        SCOPED_TRACE(c.install * 10 + c.download);
        SimSp sp;
        SimSerialLine line(sp);
        QW_SyncPipe pipe(line.DevicePath(), 9600, 0);
        std::istringstream in(Image(2 * 8192 + 7));
        QW_DebugErrorMessage e = pipe.DownloadFirmare(in, c.install, c.download, nullptr);
        ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
        ASSERT_EQ(sp.Firmware().size(), 1u);
        EXPECT_EQ(sp.Firmware()[0].sends, (std::vector<uint32_t>{0, 1, 2}));
        // One open for the whole run, and the port closed after it.
        EXPECT_EQ(sp.FrameNames(), c.frames);
        EXPECT_EQ(pipe.IsClosed(), 1);
        EXPECT_EQ(pipe.GetKeepOpen(), 0);
    }
}

TEST_F(SerialFirmwareTest, ShortIndReply) {
    // The SP answers IND with only 3 bytes. That count becomes the first debug value, and no block
    // is sent.
    sp_.SetIndReply(Bytes{1, 2, 3});
    QW_DebugErrorMessage e = Download(Image(100), 1, 0);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SerialPipe::DownloadFirmware() - INF Status.");
    EXPECT_STREQ(e.GetDescription(), "Did not receive proper response from storage system.");
    EXPECT_EQ(e.GetDebugValue1(), 3u);
    EXPECT_TRUE(Record().sends.empty());
}

// Each case makes the SP answer one step with a given status. The origin names the step, the
// description comes from the status code, and the code itself is the first debug value. The
// unknown code 0x11 becomes "Invalid error code: 17".
TEST_F(SerialFirmwareTest, StatusErrors) {
    struct Case {
        FirmwareEvent::Kind kind;
        uint32_t status;
        int install;
        const char* origin;
        const char* description;
    };
    const Case cases[] = {
        {FirmwareEvent::kInfHeader, 0x105, 0, "QW_SyncPipe::DownloadFirmare() - INF Header Staus",
         "Unable to Read database disks"},
        {FirmwareEvent::kDataHeader, 0x0C, 0, "QW_SyncPipe::DownloadFirmware - Data Status", "Image Too Small"},
        {FirmwareEvent::kBlock, 0x0B, 0, "QW_SyncPipe::DownloadFirmare() - Bad Status Code", "Install Failed"},
        {FirmwareEvent::kFinal, 0x10, 0, "QW_SyncPipe::DownloadFirmware() - Final Status Error", "Back-end Not Idle"},
        {FirmwareEvent::kInstallHeader, 0x23, 1, "QW_SyncPipe::DownloadFirmware() - Install Header Status",
         "Please Disable Write Cache before downloading"},
        {FirmwareEvent::kBlock, 0x11, 0, "QW_SyncPipe::DownloadFirmare() - Bad Status Code", "Invalid error code: 17"},
    };
    for (const Case& c : cases) {
        status_ = [&c](const FirmwareEvent& e) { return e.kind == c.kind ? c.status : 0u; };
        QW_DebugErrorMessage e = Download(Image(8192), c.install, 0);
        EXPECT_STREQ(e.GetErrorOrigination(), c.origin);
        EXPECT_STREQ(e.GetDescription(), c.description);
        EXPECT_EQ(e.GetDebugValue1(), c.status);
        // Whatever the SP still sends belongs to the failed exchange.
        pipe_.ClosePipe();
    }
}

TEST_F(SerialFirmwareTest, ASilentSpIsAStatusTimeOut) {
    // An empty image: the exchange is opened, no block goes, and the final
    // status never comes.
    QW_DebugErrorMessage e = Download("", 0, 0);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::DownloadFirmware() - Final Status Error");
    EXPECT_STREQ(e.GetDescription(), "Serial port time-out");
    // The time-out carries 8 as its first debug value. The INF frame went out, but the SP recorded
    // no INF header.
    EXPECT_EQ(e.GetDebugValue1(), 8u);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"AMODE", "INF"}));
    EXPECT_FALSE(Record().infHeader);
}

// The serial pipe refuses a download to chosen disks before any frame reaches the SP.
TEST_F(SerialFirmwareTest, ADiskMapIsRefusedBeforeAnythingIsSent) {
    QW_DiskMap map;
    QW_DebugErrorMessage e = Download(Image(100), 1, 0, &map);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::DownloadFirmare()");
    EXPECT_STREQ(e.GetDescription(), "Serial line does not support download to specific disk(s)");
    EXPECT_TRUE(Frames().empty());
}

TEST_F(SerialFirmwareTest, AnImageThatCannotBeRead) {
    // A std::exception from the stream ends the download with its what() text as the description.
    FailingBuffer buffer(true);
    std::istream in(&buffer);
    in.exceptions(std::ios::badbit);
    QW_DebugErrorMessage e = pipe_.DownloadFirmare(in, 0, 0, nullptr);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_SyncPipe::DownloadFirmare()");
    EXPECT_STREQ(e.GetDescription(), "image source went away");
}

// Here sp_ is reached through the backend at /dev/sg3, and the firmware goes out as WRITE BUFFER
// commands.
class ScsiFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override { backend_.AddDevice("/dev/sg3", sp_); }

    QW_DebugErrorMessage Download(const std::string& image, int install, int download,
                                  const QW_DiskMap* map = nullptr) {
        std::istringstream in(image);
        return pipe_.DownloadFirmare(in, install, download, map);
    }

    SimSp sp_;
    SimScsiBackend backend_;
    QW_ScsiPipe pipe_{"/dev/sg3", 0, "", 0};
};

// The 17000 bytes split into chunks of 8192, 8192 and 616. WRITE BUFFER (0x3B) carries the mode in
// byte 1, the buffer id in byte 2 and the 24-bit length in bytes 6-8. Data chunks use mode 4
// without install and 3 with it. The closing command has buffer id 3 and no data, and uses mode 5,
// mode 1 with the download option, or mode 3 in install mode.
TEST_F(ScsiFirmwareTest, ChunksThenTheClosingWriteBuffer) {
    struct Case {
        int install, download;
        int chunkMode, lastMode;
    };
    const Case cases[] = {{0, 0, 4, 5}, {0, 1, 4, 1}, {1, 0, 3, 3}, {1, 1, 3, 3}};
    std::string image = Image(17000);
    for (const Case& c : cases) {
        SimSp sp;
        SimScsiBackend backend;
        backend.AddDevice("/dev/sg3", sp);
        QW_ScsiPipe pipe("/dev/sg3", 0, "", 0);
        std::istringstream in(image);
        ASSERT_EQ(pipe.DownloadFirmare(in, c.install, c.download, nullptr).IsOK(), 1);
        std::vector<SimSp::CdbRecord> cdbs = sp.Cdbs();
        ASSERT_EQ(cdbs.size(), 4u);
        const uint32_t lengths[] = {8192, 8192, 616};
        for (uint8_t id = 0; id < 3; ++id) {
            uint32_t n = lengths[id];
            EXPECT_EQ(Hex(cdbs[id].cdb), Hex({0x3B, uint8_t(c.chunkMode), id, 0, 0, 0, uint8_t(n >> 16),
                                              uint8_t(n >> 8), uint8_t(n), 0}));
            EXPECT_EQ(cdbs[id].dataOut, Bytes(image.begin() + id * 8192, image.begin() + id * 8192 + n));
        }
        EXPECT_EQ(Hex(cdbs[3].cdb), Hex({0x3B, uint8_t(c.lastMode), 3, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(cdbs[3].direction, platform::ScsiDirection::kNone);
    }
}

// In install mode the map's 32 bytes replace bytes 46-77 of the first chunk and bit 1 of byte 42
// is set; every other chunk goes unchanged. The buffer id is 8 bits wide, so chunk 256 has id 0
// and the closing command has 257 % 256 = 1.
TEST_F(ScsiFirmwareTest, TheDiskMapGoesIntoTheFirstChunkOnly) {
    // 257 chunks: the buffer id of the last one wraps to 0 again.
    std::string image = Image(257 * 8192);
    QW_DiskMap map;
    for (int i = 0; i < 32; ++i) map.bits[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(Download(image, 1, 0, &map).IsOK(), 1);
    std::vector<SimSp::CdbRecord> cdbs = sp_.Cdbs();
    ASSERT_EQ(cdbs.size(), 258u);
    Bytes first(image.begin(), image.begin() + 8192);
    std::copy(map.bits, map.bits + 32, first.begin() + 46);
    first[42] |= 0x02;
    EXPECT_EQ(cdbs[0].dataOut, first);
    EXPECT_EQ(cdbs[256].cdb[2], 0) << "the wrapped buffer id";
    EXPECT_EQ(cdbs[256].dataOut, Bytes(image.begin() + 256 * 8192, image.end())) << "sent as read";
    EXPECT_EQ(cdbs[1].dataOut, Bytes(image.begin() + 8192, image.begin() + 2 * 8192));
    EXPECT_EQ(Hex(cdbs[257].cdb), Hex({0x3B, 3, 1, 0, 0, 0, 0, 0, 0, 0}));
}

// Outside install mode the map is ignored, and the single chunk is the image as read.
TEST_F(ScsiFirmwareTest, ADiskMapOutsideInstallModeIsNotSent) {
    std::string image = Image(100);
    QW_DiskMap map;
    map.bits[0] = 0xFF;
    ASSERT_EQ(Download(image, 0, 0, &map).IsOK(), 1);
    EXPECT_EQ(sp_.Cdbs()[0].dataOut, Bytes(image.begin(), image.end()));
}

TEST_F(ScsiFirmwareTest, Failures) {
    // An empty image is reported as a missing file, and nothing is sent.
    QW_DebugErrorMessage e = Download("", 0, 0);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_ScsiPipe::DownloadFirmare()");
    EXPECT_STREQ(e.GetDescription(), "File not Found.");
    EXPECT_TRUE(sp_.Cdbs().empty());

    // A refused chunk ends the download at once.
    sp_.QueueStatus(0);
    // The first chunk gets good status and the second a sense with key 5, so the third chunk is
    // never sent.
    sp_.QueueSense(SimSp::FixedSense(0x05, 0x00, 0x00, 0x234));
    e = Download(Image(3 * 8192), 0, 0);
    EXPECT_EQ(std::string(e.GetDescription()).rfind("The firmware image was not acceptable.", 0), 0u);
    EXPECT_EQ(sp_.Cdbs().size(), 2u);

    // An exception that is not a std::exception gives a fixed description.
    FailingBuffer plain(false);
    std::istream in(&plain);
    in.exceptions(std::ios::badbit);
    e = pipe_.DownloadFirmare(in, 0, 0, nullptr);
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_ScsiPipe::DownloadFirmare()");
    EXPECT_STREQ(e.GetDescription(), "Firmware stream exception");
}

}  // namespace

namespace {

// With fd -1 the header write returns errno EBADF and the status read returns 0xFFFFFFFF. The swap
// check expects 0x01020304 to lie in memory as 01 02 03 04, which holds on a little-endian host.
TEST(SerialFirmwareHelpers, FailuresOfTheLineAreCodesNotCrashes) {
    EXPECT_EQ(QW_WriteSerialHeader(1, kQW_DataHeader, -1), EBADF);
    EXPECT_EQ(QW_ReadSerialStatus(-1, 0), 0xFFFFFFFFu) << "reads as code 255";
    uint32_t swapped = QW_SwapBytes32(0x01020304);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&swapped);
    EXPECT_EQ(Hex(Bytes(b, b + 4)), Hex({1, 2, 3, 4}));
}

}  // namespace
