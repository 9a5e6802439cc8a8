// Settings and disk commands of the VTrelk factory, its disk numbering and
// its firmware download to chosen disks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "factory_fixture.h"
#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_cache_requests.h"
#include "manage/qw_feature_requests.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_disk_parts.h"
#include "model/qw_lun_parts.h"
#include "model/qw_media.h"
#include "model/qw_partition.h"
#include "support/trace_capture.h"

namespace factorytest {
namespace {

using testsupport::TraceCapture;
using Params = std::vector<std::pair<uint16_t, Param37>>;

// Builds a disk at location prefix/suffix with default performance, media and state parts.
QW_DiskDevice Disk(int prefix, int suffix) {
    return QW_DiskDevice(prefix, suffix, QW_DiskPerformance(prefix, suffix),
                         QW_Media(prefix, suffix),
                         QW_DiskState(prefix, suffix, "", "", "", "", 0, 5, 0, 0, 1, 0, 0));
}

// Partition j sits at prefix 7 + j / 10 and suffix 4 + j % 10. For example, j = 0 gives 7/4 and j
// = 12 gives 8/6.
QW_LUN LunOfPartitions(int number, int partitions, int defaultOwner) {
    QW_LUNState state(number, 1, 128, 0, 1, defaultOwner, 5, 1, 1, 0, 3, 3, 0, 1);
    QW_LUNCache cache(number, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QW_LUNMedia media(number);
    for (int j = 0; j < partitions; ++j) {
        int prefix = 7 + j / 10;
        int suffix = 4 + j % 10;
        media.AddPartition(
            QW_DiskPartition(64, 5000, prefix, suffix, number, number, prefix, suffix));
    }
    return QW_LUN(QW_LUNPerformance(number, 100u, 100u), cache, state, media);
}

// Compares parameter lists in order, including the feature number in first and every field from id
// to v3. A list with the same entries in another order does not match.
bool SameParams(const Params& got, const Params& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i) {
        const Param37& a = got[i].second;
        const Param37& b = want[i].second;
        if (got[i].first != want[i].first || a.id != b.id || a.sub != b.sub || a.v0 != b.v0 ||
            a.v1 != b.v1 || a.v2 != b.v2 || a.v3 != b.v3) {
            return false;
        }
    }
    return true;
}

class VTrelkSettingsTest : public FactoryTest {
  protected:
    // A factory that has polled SP A (spId 0) or SP B (spId 1).
    void PollAs(uint8_t spId) {
        // spId is published before the factory is made, so the factory's single poll sees the
        // chosen SP.
        array_.spId = spId;
        array_.Publish();
        factory_ = NewSkelm();
        QW_ERROR result;
        Poll(*factory_, result);
        ASSERT_EQ(result.IsOK(), 1) << result.GetDescription();
        // Mark after the poll leaves only the test's own writes in Written().
        Mark();
    }
    QW_ERROR Send(QW_Request& request) { return FactoryTest::Send(*factory_, request); }
    // The single page 0x37 written since the poll, as parameters.
    Params OneFeaturePage() {
        auto w = Written();
        EXPECT_EQ(w.size(), 1u);
        // Returns an empty list when there is not exactly one page 0x37, so SameParams fails
        // instead of the caller indexing a missing element.
        if (w.size() != 1 || w[0].code != 0x37) return {};
        EXPECT_EQ(Get8(w[0].page, 11), 1u);  // revision
        // Marking here lets the next call see only later writes, which the case loop below relies
        // on.
        Mark();
        return ParsePage37(w[0].page);
    }

    std::unique_ptr<QW_SkelmServerFactory> factory_;
};

TEST_F(VTrelkSettingsTest, WriteCacheOnSpB) {
    PollAs(1);
    // On SP B the cache settings become three parameters. The constructor's 80 and 40 appear as v1
    // = 80 and v0 = 40 of id 2.
    QW_WriteCache cache(0, 100, 6, 2, 8, 1, 80, 40, 3);
    QW_WriteCacheRequest request("h", "d", cache);
    EXPECT_EQ(Send(request).IsOK(), 1);
    EXPECT_TRUE(
        SameParams(OneFeaturePage(),
                   {{1, {2, 1, 40, 80, 0, 0}}, {1, {1, 1, 2, 0, 0, 0}}, {0, {6, 1, 8, 0, 0, 0}}}));
}

// The cases share one factory. Each sends one request and expects exactly one page 0x37, and
// OneFeaturePage marks after each case.
TEST_F(VTrelkSettingsTest, CacheStatesAndFeatureSwitches) {
    PollAs(0);
    struct Case {
        std::function<QW_ERROR()> send;
        Params want;
    } cases[] = {
        {[&] {
             QW_CacheStateRequest r("h", "d", 0, 1, 2);
             return Send(r);
         },
         {{2, {1, 1, 1, 0, 0, 0}}}},
        {[&] {
             QW_CacheStateRequest r("h", "d", 0, 0, 1);
             return Send(r);
         },
         {{2, {1, 0, 0, 0, 0, 0}}}},
        {[&] {
             QW_CacheStateRequest r("h", "d", 1, 1, 2);
             return Send(r);
         },
         {{1, {4, 0xFF, 1, 0, 0, 0}}}},
        {[&] {
             QW_RAIDOptimizationRequest r("h", "d", 2);
             return Send(r);
         },
         {{0, {10, 0, 1, 0, 0, 0}}}},
        {[&] {
             QW_RAIDOptimizationRequest r("h", "d", 0);
             return Send(r);
         },
         {{0, {10, 0, 0, 0, 0, 0}}}},
        {[&] {
             QW_DiskWriteCacheRequest r("h", "d", 1, 1);
             return Send(r);
         },
         {{0, {15, 0, 1, 0, 0, 0}}}},
        {[&] {
             QW_DiskWriteCacheRequest r("h", "d", 2, 1);
             return Send(r);
         },
         {{0, {16, 0, 1, 0, 0, 0}}}},
        {[&] {
             QW_AutoFormatRequest r("h", "d", 1);
             return Send(r);
         },
         {{0, {9, 0, 1, 0, 0, 0}}}},
    };
    // i only labels failures with the index of the case.
    int i = 0;
    for (Case& c : cases) {
        EXPECT_EQ(c.send().IsOK(), 1) << i;
        EXPECT_TRUE(SameParams(OneFeaturePage(), c.want)) << i;
        ++i;
    }
}

// Request (1, 1, 1) writes two pages 0x37 with id 7, v0 0 then v0 1. Naming SP 2 is refused in
// _updateStatLogging without writing.
TEST_F(VTrelkSettingsTest, StatisticsLogging) {
    PollAs(0);
    QW_StatsLogRequest reset("h", "d", 1, 1, 1);
    EXPECT_EQ(Send(reset).IsOK(), 1);
    auto w = Written();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(SameParams(ParsePage37(w[0].page), {{0, {7, 0, 0, 0, 0, 0}}}));
    EXPECT_TRUE(SameParams(ParsePage37(w[1].page), {{0, {7, 0, 1, 0, 0, 0}}}));
    Mark();
    QW_StatsLogRequest other("h", "d", 0, 1, 2);
    QW_ERROR result = Send(other);
    EXPECT_STREQ(result.GetErrorOrigination(), "QW_VTrelkServerFactory::_updateStatLogging");
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(26));
    EXPECT_TRUE(Written().empty());
}

TEST_F(VTrelkSettingsTest, ClockAndBatteryTestTime) {
    PollAs(0);
    QW_SetTimeRequest clock("h", "d", platform::Time::FromLocal(1999, 7, 4, 10, 20, 30), 0);
    EXPECT_EQ(Send(clock).IsOK(), 1);
    EXPECT_TRUE(
        SameParams(OneFeaturePage(), {{0, {1, 0, 7, 207, 7, 4}}, {0, {3, 0, 10, 20, 30, 0}}}));
    QW_SetTimeRequest sunday("h", "d", platform::Time::FromLocal(1999, 7, 4, 2, 30, 0), 1);
    EXPECT_EQ(Send(sunday).IsOK(), 1);
    // With the last argument 1, the time goes to feature 1, id 3, sub 0xFF, with the weekday in
    // v0. 1999-07-04 is a Sunday and gives 1, and Saturday 1999-07-10 gives 7.
    EXPECT_TRUE(SameParams(OneFeaturePage(), {{1, {3, 0xFF, 1, 2, 30, 0}}}));
    QW_SetTimeRequest saturday("h", "d", platform::Time::FromLocal(1999, 7, 10, 2, 30, 0), 1);
    Send(saturday);
    EXPECT_EQ(OneFeaturePage().at(0).second.v0, 7);
    // A default-built Time is refused in _changeTime and nothing is written.
    QW_SetTimeRequest invalid("h", "d", platform::Time(), 0);
    EXPECT_STREQ(Send(invalid).GetErrorOrigination(), "QW_VTrelkServerFactory::_changeTime");
    EXPECT_TRUE(Written().empty());
}

// Binding LUN 5 from three partitions writes one page 0x20. The CRU count is 3 and default owner 2
// on SP A gives 0.
TEST_F(VTrelkSettingsTest, BindWritesTheCruListAndOwnership) {
    PollAs(0);
    QW_BindUnbindRequest bind("h", "d", LunOfPartitions(5, 3, 2), 1);
    EXPECT_EQ(Send(bind).IsOK(), 1);
    auto w = Written();
    ASSERT_EQ(w.size(), 1u);
    const Bytes& page = w[0].page;
    ASSERT_EQ(w[0].code, 0x20);
    EXPECT_EQ(Get8(page, 14), 5u);        // LUN
    EXPECT_EQ(Get8(page, 13), 3u);        // CRUs
    EXPECT_EQ(Get8(page, 24), 0u);        // default owner SP B, bound on SP A
    EXPECT_EQ(Get16(page, 26), 0xFFFFu);  // RAID-3 memory
    // Slots 28 to 43 hold the CRU numbers 0, 1, 2 of locations 7/4, 7/5, 7/6, and 255 in unused
    // slots.
    for (size_t slot = 0; slot < 16; ++slot)
        EXPECT_EQ(Get8(page, 28 + slot), slot < 3 ? slot : 255u) << slot;
    uint8_t sum = 0;
    // Byte 10 must equal the XOR of every byte from offset 11 up to 8 + page.size().
    for (size_t offset = 11; offset < 8 + page.size(); ++offset)
        sum ^= static_cast<uint8_t>(Get8(page, offset));
    EXPECT_EQ(Get8(page, 10), sum);

    Mark();
    TraceCapture trace;
    // A LUN with no partitions is refused with WhyString(44) and traced, and nothing is written.
    QW_BindUnbindRequest none("h", "d", LunOfPartitions(6, 0, 1), 1);
    EXPECT_STREQ(Send(none).GetDescription(), QW_RAIDXX_GLOBALS::WhyString(44));
    EXPECT_TRUE(trace.Contains("QW_SPServerFactory::_bindLun: 0 partitions"));
    EXPECT_TRUE(Written().empty());

    // 17 partitions are accepted, but only 16 slots exist. The last slot holds partition 15 at
    // 8/9, which is CRU 15.
    QW_BindUnbindRequest many("h", "d", LunOfPartitions(7, 17, 1), 1);
    EXPECT_EQ(Send(many).IsOK(), 1);
    auto last = Written();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(Get8(last[0].page, 28 + 15), 15u);
}

TEST_F(VTrelkSettingsTest, LoopFormatAndFlash) {
    PollAs(0);
    QW_LoopRequest other("h", "d", 2, 1, 1, 1, 1, 1);
    // A loop request naming SP 2 is refused in ProcessRequest without a write.
    EXPECT_STREQ(Send(other).GetErrorOrigination(), "QW_VTrelkServerFactory::ProcessRequest");
    EXPECT_TRUE(Written().empty());
    QW_LoopRequest loop("h", "d", 1, 1, 0, 1, 1, 0);  // MD, not MFB, inverted PLE, LFE, not DM
    EXPECT_EQ(Send(loop).IsOK(), 1);
    auto w = Written();
    ASSERT_EQ(w.size(), 1u);
    // MD sets 0x04 and LFE sets 0x01. PLE, passed as 0, appears inverted but sets no bit here.
    EXPECT_EQ(Get8(w[0].page, 17), 0x04u | 0x01u);

    Mark();
    QW_FormatDiskRequest format("h", "d", 8, 13);
    EXPECT_EQ(Send(format).IsOK(), 1);
    w = Written();
    ASSERT_EQ(w.size(), 1u);
    // Location 8/13 is CRU 19, since (8 - 7) * 10 + (13 - 4) = 19.
    EXPECT_EQ(Get8(w[0].page, 11), 19u);
    EXPECT_EQ(Get8(w[0].page, 10) & 0x01u, 1u);

    Mark();
    TraceCapture trace;
    QW_FlashRequest flash("h", "d", {Disk(6, 4), Disk(7, 5)}, 1);
    EXPECT_EQ(Send(flash).IsOK(), 1);
    // Only the first disk's prefix, 6, is checked in the trace.
    EXPECT_TRUE(trace.Contains("QW_VTrelkServerFactory::_createDiskList() prefix 6"));
    w = Written();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(Get8(w[0].page, 20 + 11) & 0x01u, 1u);  // the DPE's FSH bit
    EXPECT_EQ(Get8(w[0].page, 20 + 8) & 0x02u, 2u);   // FSH1 of slot 1
}

TEST_F(VTrelkSettingsTest, MemoryPartitionsWriteSixDescriptors) {
    PollAs(0);
    // Six allocations are sent: 300, 100, 90, 20, 11 and 12. The first page 0x37 carries id 6 with
    // v0 4.
    QW_MemoryPartitionRequest request("h", "d", 1, 4, 300, 100, 90, 20, 11, 12);
    EXPECT_EQ(Send(request).IsOK(), 1);
    auto w = Written();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(SameParams(ParsePage37(w[0].page), {{0, {6, 0, 4, 0, 0, 0}}}));
    const Bytes& page = w[1].page;
    EXPECT_EQ(Get8(page, 16), 6u);
    struct Row {
        uint32_t id, sp, allocation;
    } rows[] = {{1, 0, 300}, {2, 0, 100}, {2, 1, 90}, {3, 0, 20}, {4, 0, 11}, {4, 1, 12}};
    // Descriptors are 8 bytes apart from offset 20. The id is at 20 + 8i and the 16-bit allocation
    // at 26 + 8i.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Get8(page, 20 + 8 * i), rows[i].id) << i;
        EXPECT_EQ(Get16(page, 26 + 8 * i), rows[i].allocation) << i;
    }
    // The third descriptor, id 2 for the second SP, has 1 at 22 + 8 * 2.
    EXPECT_EQ(Get8(page, 22 + 8 * 2), 1u);

    // A page that announces fewer descriptors: the missing ones only trace.
    array_.memFeatures.resize(2);
    array_.Publish();
    Mark();
    TraceCapture trace;
    EXPECT_EQ(Send(request).IsOK(), 1);
    w = Written();
    ASSERT_EQ(w.size(), 2u);
    // Even when the sensed page lists only two descriptors, six are written, and the shortfall
    // only produces trace output.
    EXPECT_EQ(Get8(w[1].page, 16), 6u);
    EXPECT_GT(trace.Count(), 0u);
}

TEST_F(VTrelkSettingsTest, DiskNumbering) {
    PollAs(1);
    int prefix = 0, suffix = 0;
    // Locations follow CRU = (prefix - 7) * 10 + (suffix - 4). CRU 0 is 7/4 and CRU 37 is 10/11.
    factory_->_cruToLocation(0, prefix, suffix);
    EXPECT_EQ(prefix * 100 + suffix, 704);
    factory_->_cruToLocation(37, prefix, suffix);
    EXPECT_EQ(prefix * 100 + suffix, 1011);
    EXPECT_EQ(factory_->_partitionToCru(QW_DiskPartition(0, 0, 10, 11, 0, 0, 10, 11)), 37);
    // The download bit is prefix * 10 + suffix, so 8/13 gives 93.
    EXPECT_EQ(QW_VTrelkServerFactory::_diskToDownloadBit(Disk(8, 13)), 93);

    struct Case {
        int eventType, enclosure, unit;
        int type, prefix, suffix;
    } cases[] = {
        {11, 0, 5, 9, 7, 2}, {10, 2, 0, 5, 9, 1}, {0, 1, 3, 0, 8, 7}, {7, 4, 3, 12, 11, 0}};
    for (const Case& c : cases) {
        int type = -1;
        TraceCapture trace;
        factory_->_buildDeviceInformation(c.eventType, c.enclosure, c.unit, type, prefix, suffix);
        EXPECT_EQ(type, c.type) << c.eventType;
        EXPECT_EQ(prefix, c.prefix) << c.eventType;
        EXPECT_EQ(suffix, c.suffix) << c.eventType;
        // Among these cases only the one giving type 12 writes a trace line.
        EXPECT_EQ(trace.Count(), c.type == 12 ? 1u : 0u);
    }
    TraceCapture trace;
    EXPECT_EQ(factory_->_getLunBindState(0), 0);  // the poll's pages are gone
    EXPECT_TRUE(trace.Contains("QW_VTrelkServerFactory::_getLunBindState()"));
}

// A pipe that records the firmware download it is asked for.
class RecordingPipe : public QW_Pipe {
  public:
    RecordingPipe() : QW_Pipe("SPA", 0) {}
    QW_DebugErrorMessage ExecuteModeSense(QW_ModePage&) override { return Fail(); }
    QW_DebugErrorMessage ExecuteModeSelect(QW_ModePage&) override { return Fail(); }
    QW_DebugErrorMessage UploadDump(const std::string&, int, int) override { return Fail(); }
    QW_DebugErrorMessage CruBlockRead(const std::string&, int, int, int) override { return Fail(); }
    QW_DebugErrorMessage DownloadFirmare(std::istream& image, int install, int download,
                                         const QW_DiskMap* map) override {
        std::getline(image, firstLine);
        installOption = install;
        downloadOption = download;
        // A null map leaves diskMap as it was.
        if (map != nullptr) diskMap = *map;
        ++downloads;
        return QW_DebugErrorMessage();
    }
    QW_DebugErrorMessage RebootSP(int) override { return Fail(); }
    // Always reporting the pipe as closed; _closePipe below succeeds so that closing never fails.
    int IsClosed() override { return 1; }

    std::string firstLine;
    int installOption = -1, downloadOption = -1, downloads = 0;
    QW_DiskMap diskMap;

  protected:
    QW_DebugErrorMessage _sendCommand(QW_PipeCommand&) override { return Fail(); }
    QW_DebugErrorMessage _openPipe() override { return Fail(); }
    QW_DebugErrorMessage _closePipe() override { return QW_DebugErrorMessage(); }

  private:
    static QW_DebugErrorMessage Fail() { return QW_ConnectError("RecordingPipe", "no SP"); }
};

TEST_F(VTrelkSettingsTest, DownloadToChosenDisksMarksTheirBits) {
    auto* pipe = new RecordingPipe;
    QW_SkelmServerFactory factory(pipe);
    std::string file = ::testing::TempDir() + "/qrvx_disk_firmware.bin";
    std::ofstream(file) << "IMAGE\n";
    QW_ERROR result;

    // A missing image file is refused in _downLoadFirmware with WhyString(25).
    QW_DownloadDiskRequest missing("h", "d", "t", file + ".none", {});
    factory.ProcessRequest(result, &missing);
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(25));
    EXPECT_STREQ(result.GetErrorOrigination(), "QW_SPServerFactory::_downLoadFirmware");

    // An existing file with no disks is refused with WhyString(75) before any download.
    QW_DownloadDiskRequest empty("h", "d", "t", file, {});
    factory.ProcessRequest(result, &empty);
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(75));
    EXPECT_EQ(pipe->downloads, 0);

    // The disks 7/4 and 7/13 give bits 74 and 83, which are byte 9 mask 0x04 and byte 10 mask
    // 0x08. The duplicate 7/4 sets the same bit again.
    QW_DownloadDiskRequest request("h", "d", "t", file, {Disk(7, 4), Disk(7, 13), Disk(7, 4)});
    factory.ProcessRequest(result, &request);
    EXPECT_EQ(result.IsOK(), 1);
    ASSERT_EQ(pipe->downloads, 1);
    EXPECT_EQ(pipe->firstLine, "IMAGE");
    EXPECT_EQ(pipe->installOption, request.GetInstallOption());
    EXPECT_EQ(pipe->downloadOption, request.GetDownloadOption());
    // All 32 map bytes are checked, so any stray bit fails.
    for (int i = 0; i < 32; ++i) {
        uint8_t want = i == 9 ? 0x04 : i == 10 ? 0x08 : 0;
        EXPECT_EQ(pipe->diskMap.bits[i], want) << i;
    }
    std::remove(file.c_str());
}

}  // namespace
}  // namespace factorytest
