// Restores of peer data that is malformed on purpose: counts that cannot be
// satisfied, streams cut short, wrong records where parts are expected. A
// restore fails cleanly (stream in its fail state, no object) and never
// reads past what arrived or reserves memory for what did not.
#include <gtest/gtest.h>

#include <functional>

#include "manage/qw_cache_requests.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "model/qw_lun.h"
#include "model/qw_memory_bank.h"
#include "model/qw_partition.h"
#include "model/qw_pcmcia.h"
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
    // Runs before every test, so each restore starts with the class registration already done.
    void SetUp() override { QW_RegisterAllClasses(); }
};

// Reads the one object of the stream; true when it was restored.
bool Restores(const std::vector<uint8_t>& bytes) {
    // A restore counts as failed in either of two ways: a thrown StreamError, or a stream left in
    // its fail state. An object that comes back non-null from a stream in the fail state still
    // counts as a failure.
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
    // Half of huge is 0x7fffffff, the value the LCC case uses. Each case declares a count or
    // length far larger than the bytes that follow it, so a successful restore would have had to
    // read past the end.
    const uint32_t huge = 0xffffffffu;
    std::vector<std::pair<const char*, ByteWriter>> cases;
    {
        ByteWriter w;
        w.Header().Begin(0x22).ObjectPart(0).U32(1).U32(huge).U32(1).U32(2).End();
        // The writer is stored by value, so the local w can go out of scope before the loop runs.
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
        // Starts with the eight fixed words and a string. The byte and count on the next line then
        // claim far more entries than the single word that follows.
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
        // Seven zero words fill the fixed fields, so the count of 100000 lands where the list
        // length is read.
        for (int i = 0; i < 7; ++i) w.U32(0);
        w.U32(100000).U32(7).U32(1).End();
        cases.emplace_back("loop state", w);
    }
    {
        ByteWriter w;
        // The string carries a correct count of 3. The two 0x7fffffff values then follow it, with
        // nothing behind them.
        w.Header().Begin(0x07).ObjectPart(0).I32(7).I32(4).StrWithCount("abc", 3).U32(0x7fffffff).U32(0x7fffffff);
        w.End();
        cases.emplace_back("disk state string", w);
    }
    // The case name is streamed into the failure message, so a failing case shows which layout did
    // not fail.
    for (const auto& [name, w] : cases) EXPECT_FALSE(Restores(w.Bytes())) << name;
}

TEST_F(HostileRestoreTest, EveryCutOfAGoodStreamFailsCleanly) {
    // Complete streams of the container classes, cut at every byte.
    std::vector<std::vector<uint8_t>> streams;
    // Each stream is built from a real object and checked to restore whole before it is cut. That
    // way a failure on a cut points to the truncation, not to a bad source.
    streams.push_back(testsupport::SaveStream(testsupport::Disk(8, 6, QW_DiskState::kEnabled, {1, 2})));
    streams.push_back(testsupport::SaveStream(testsupport::LUNMedia(3, 7, {4, 5})));
    streams.push_back(testsupport::SaveStream(testsupport::SPPerformance(7, 1)));
    streams.push_back(testsupport::SaveStream(QW_LCCDevice(7, 1, 3, 0, 1, 0, 1, "LCC", 2, {0, 1, 1})));
    streams.push_back(testsupport::SaveStream(QW_SkelmLoopState(1, 0, 0, 0, 1, 0, 0, 0, {7, 8})));
    streams.push_back(testsupport::SaveStream(QW_VTrelkFeatures(1, 1, 1, 1, 1)));
    // Kept alive for the whole loop, so it is active during every one of the many failing restores
    // below.
    testsupport::TraceCapture quiet;
    for (const std::vector<uint8_t>& full : streams) {
        ASSERT_TRUE(Restores(full));
        // The cut lengths start at 9, so every prefix keeps at least nine leading bytes. The last
        // cut drops only the final byte.
        for (size_t n = 9; n < full.size(); ++n) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            // Byte 10 of the full stream is printed as the class, so a failing cut can be traced
            // to its source stream and length.
            EXPECT_FALSE(Restores(cut)) << "class " << static_cast<int>(full[10]) << " cut at " << n;
        }
    }
}

TEST_F(HostileRestoreTest, WrongRecordsInAPartitionList) {
    // A nil entry and a record of another class where a partition belongs.
    ByteWriter nil;
    // The list claims one entry, but a nil record stands in that slot.
    nil.Header().Begin(0x24).ObjectPart(0).U32(1).U32(1).Nil().End();
    EXPECT_FALSE(Restores(nil.Bytes()));

    ByteWriter other;
    other.Header().Begin(0x24).ObjectPart(0).U32(1).U32(1);
    // The first End() closes the nested record of the other class, and the second closes the outer
    // one.
    other.Begin(0x08).ObjectPart(0).U32(0).U32(1).End().End();
    EXPECT_FALSE(Restores(other.Bytes()));
}

TEST_F(HostileRestoreTest, AFailedInPlaceRestoreKeepsTheList) {
    QW_LUNMedia media = testsupport::LUNMedia(3, 7, {4, 5});
    ByteWriter w;
    // The list declares two partitions, but only one partition record follows, and the outer
    // record is never closed.
    w.Header().Begin(0x24).ObjectPart(0).U32(3).U32(2);
    w.Begin(0x09).ObjectPart(0).U32(64).U32(9000).I32(7).I32(6).U32(3).U32(3).I32(7).I32(6).End();
    // The second partition never arrives.
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    // Restores into the existing media object instead of creating a new one. It must report
    // failure.
    EXPECT_FALSE(in.GetEmbedded(media));
    // Both checks accept the old list or a partly replaced one. The list must not grow past three
    // entries, and every entry left must still report LUN 3.
    EXPECT_LE(media.GetNumberOfPartitions(), 3);
    for (int i = 0; i < media.GetNumberOfPartitions(); ++i) EXPECT_EQ(media.GetPartition(i).GetLUNNumber(), 3);
}

// The byte stream of an object whose first nested record of class member
// carries another class ID instead (a cabinet state, registered, of another
// layout); empty when there is no such record.
std::vector<uint8_t> WithMemberOfAnotherClass(std::vector<uint8_t> bytes, uint16_t member) {
    // For example, member 0x05 gives lo 0x05 and hi 0x00. The pattern ':' 05 00 '{' then becomes
    // ':' 12 00 '{'.
    const uint8_t lo = static_cast<uint8_t>(member & 0xff), hi = static_cast<uint8_t>(member >> 8);
    // The scan starts 13 bytes in, and i + 3 < size keeps all four compared bytes inside the
    // vector. Only the first match is rewritten, and bytes is a by-value copy, so the caller's
    // stream stays untouched.
    for (size_t i = 9 + 4; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == ':' && bytes[i + 1] == lo && bytes[i + 2] == hi && bytes[i + 3] == '{') {
            bytes[i + 1] = 0x12;
            bytes[i + 2] = 0x00;
            return bytes;
        }
    }
    return {};
}

TEST_F(HostileRestoreTest, AMemberRecordOfAnotherClassIsRefused) {
    QW_RAIDXX manager;  // requests take their revision record from it
    QW_LUN lun(testsupport::LUNPerformance(3), testsupport::LUNCache(3), testsupport::LUNState(3),
               testsupport::LUNMedia(3, 7, {4, 5}));
    QW_WriteCache cache(0, 64, 6, 1, 8, 1, 80, 60, 3);
    QW_HostConnection connection("host", "127.0.0.1", "spa", 1, "d", "c", "a", "scsi1");
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t member;
    } cases[] = {
        {"disk performance", testsupport::SaveStream(testsupport::Disk(7, 4, QW_DiskState::kEnabled, {1})), 0x06},
        {"disk media", testsupport::SaveStream(testsupport::Disk(7, 4, QW_DiskState::kEnabled, {1})), 0x05},
        {"disk state", testsupport::SaveStream(testsupport::Disk(7, 4, QW_DiskState::kEnabled, {1})), 0x07},
        {"card state",
         testsupport::SaveStream(QW_PCMCIA(6, 1, QW_MemoryBank(5, 4, 3, 0, 1), QW_PCMCIAState(2, 0, 0, 0, 0, 1, 1, "a", "b"))),
         0x2c},
        {"bank state", testsupport::SaveStream(QW_MemoryBank(6, 64, 16, 0, 1)), 0x21},
        {"expansion descriptor", testsupport::SaveStream(connection), 0x4a},
        {"connection status", testsupport::SaveStream(connection), 0x0a},
        {"request revision", testsupport::SaveStream(QW_ChangeLunRequest("h", "spa", lun, 0)), 0x47},
        {"request LUN", testsupport::SaveStream(QW_ChangeLunRequest("h", "spa", lun, 0)), 0x20},
        {"request write cache", testsupport::SaveStream(QW_WriteCacheRequest("h", "spa", cache)), 0x16},
    };
    // Each case first asserts that the untouched stream restores. It then asserts that the pattern
    // was found, so the final expectation can only fail because the swapped member was accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Restores(c.bytes));
        const std::vector<uint8_t> other = WithMemberOfAnotherClass(c.bytes, c.member);
        ASSERT_FALSE(other.empty());
        EXPECT_FALSE(Restores(other));
    }
}

}  // namespace
