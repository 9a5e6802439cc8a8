// Restores of peer data that is malformed on purpose: counts that cannot be
// satisfied, streams cut short, wrong records where parts are expected. A
// restore fails cleanly (stream in its fail state, no object) and never
// reads past what arrived or reserves memory for what did not.
#include <gtest/gtest.h>

#include <functional>

#include "manage/qw_register.h"
#include "model/qw_component_list.h"
#include "model/qw_disk_device.h"
#include "model/qw_lun_parts.h"
#include "model/qw_sp_parts.h"
#include "model/qw_unit_devices.h"
#include "model/qw_vtrelk.h"
#include "support/byte_writer.h"
#include "support/model_builder.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;

class HostileRestoreTest : public ::testing::Test {
protected:
    void SetUp() override { QW_RegisterAllClasses(); }
};

// Reads the one object of the stream; true when it was restored.
bool Restores(const std::vector<uint8_t>& bytes) {
    platform::InStream in(bytes);
    try {
        in.ReadHeader();
        std::unique_ptr<platform::Persistent> object = in.GetOwnedObject();
        return object != nullptr && !in.fail();
    } catch (const platform::StreamError&) {
        return false;
    }
}

TEST_F(HostileRestoreTest, CountsBeyondTheStreamFail) {
    const uint32_t huge = 0xffffffffu;
    std::vector<std::pair<const char*, ByteWriter>> cases;
    {
        ByteWriter w;
        w.Header().Begin(0x22).ObjectPart(0).U32(1).U32(huge).U32(1).U32(2).End();
        cases.emplace_back("component list", w);
    }
    {
        ByteWriter w;
        w.Header().Begin(0x05).ObjectPart(0).I32(7).I32(4).U32(huge).End();
        cases.emplace_back("media", w);
    }
    {
        ByteWriter w;
        w.Header().Begin(0x24).ObjectPart(0).U32(1).U32(1000000).End();
        cases.emplace_back("LUN media", w);
    }
    {
        ByteWriter w;
        w.Header().Begin(0x0e).ObjectPart(0).U32(9).U32(7).U32(1).U32(3).U32(0).U32(0).U32(0).U32(0).Str("s");
        w.U8(1).U32(huge / 2).U32(1).End();
        cases.emplace_back("LCC", w);
    }
    {
        ByteWriter w;
        w.Header().Begin(0x0b).ObjectPart(0).U32(7).U32(1).U32(huge).End();
        cases.emplace_back("SP performance", w);
    }
    {
        ByteWriter w;
        w.Header().Begin(0x2f).ObjectPart(0).U32(1);
        for (int i = 0; i < 7; ++i) w.U32(0);
        w.U32(100000).U32(7).U32(1).End();
        cases.emplace_back("loop state", w);
    }
    {
        ByteWriter w;
        w.Header().Begin(0x07).ObjectPart(0).I32(7).I32(4).StrWithCount("abc", 3).U32(0x7fffffff).U32(0x7fffffff);
        w.End();
        cases.emplace_back("disk state string", w);
    }
    for (const auto& [name, w] : cases) EXPECT_FALSE(Restores(w.Bytes())) << name;
}

TEST_F(HostileRestoreTest, EveryCutOfAGoodStreamFailsCleanly) {
    // Complete streams of the container classes, cut at every byte.
    std::vector<std::vector<uint8_t>> streams;
    streams.push_back(testsupport::SaveStream(testsupport::Disk(8, 6, QW_DiskState::kEnabled, {1, 2})));
    streams.push_back(testsupport::SaveStream(testsupport::LUNMedia(3, 7, {4, 5})));
    streams.push_back(testsupport::SaveStream(testsupport::SPPerformance(7, 1)));
    streams.push_back(testsupport::SaveStream(QW_LCCDevice(7, 1, 3, 0, 1, 0, 1, "LCC", 2, {0, 1, 1})));
    streams.push_back(testsupport::SaveStream(QW_SkelmLoopState(1, 0, 0, 0, 1, 0, 0, 0, {7, 8})));
    streams.push_back(testsupport::SaveStream(QW_VTrelkFeatures(1, 1, 1, 1, 1)));
    testsupport::TraceCapture quiet;
    for (const std::vector<uint8_t>& full : streams) {
        ASSERT_TRUE(Restores(full));
        for (size_t n = 9; n < full.size(); ++n) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(Restores(cut)) << "class " << static_cast<int>(full[10]) << " cut at " << n;
        }
    }
}

TEST_F(HostileRestoreTest, WrongRecordsInAPartitionList) {
    // A nil entry and a record of another class where a partition belongs.
    ByteWriter nil;
    nil.Header().Begin(0x24).ObjectPart(0).U32(1).U32(1).Nil().End();
    EXPECT_FALSE(Restores(nil.Bytes()));

    ByteWriter other;
    other.Header().Begin(0x24).ObjectPart(0).U32(1).U32(1);
    other.Begin(0x08).ObjectPart(0).U32(0).U32(1).End().End();
    EXPECT_FALSE(Restores(other.Bytes()));
}

TEST_F(HostileRestoreTest, AFailedInPlaceRestoreKeepsTheList) {
    QW_LUNMedia media = testsupport::LUNMedia(3, 7, {4, 5});
    ByteWriter w;
    w.Header().Begin(0x24).ObjectPart(0).U32(3).U32(2);
    w.Begin(0x09).ObjectPart(0).U32(64).U32(9000).I32(7).I32(6).U32(3).U32(3).I32(7).I32(6).End();
    // The second partition never arrives.
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    EXPECT_FALSE(in.GetEmbedded(media));
    EXPECT_LE(media.GetNumberOfPartitions(), 3);
    for (int i = 0; i < media.GetNumberOfPartitions(); ++i) EXPECT_EQ(media.GetPartition(i).GetLUNNumber(), 3);
}

}  // namespace
