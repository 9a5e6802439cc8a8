// Golden byte vectors of every request class: each vector is written by hand
// from the wire layout (request part, then the class's own fields), the
// request built with the same values must encode to it, and decoding it must
// give an object that encodes to it again.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/qw_page.h"
#include "manage/qw_cache_requests.h"
#include "manage/qw_feature_requests.h"
#include "manage/qw_disk_list_requests.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_lun_requests.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_transfer_requests.h"
#include "request_wire.h"
#include "support/stream_roundtrip.h"

namespace requesttest {
namespace {

using testsupport::ByteWriter;
using testsupport::Hex;

// A disk at a location, as the builders put disks into their lists.
QW_DiskDevice DiskAt(int prefix, int suffix) {
    // Only the location is set, so a disk's record differs between cases by its prefix and suffix.
    QW_DiskDevice disk;
    disk.InitializeLocation(prefix, suffix);
    return disk;
}

// The record of a model object held by value inside a request: written by the
// model class, whose own layout its vectors cover; here it only has to appear
// complete, under its class ID, in its place.
std::vector<uint8_t> ModelRecord(const platform::Persistent& object) {
    // A held object is written as a complete record: the first byte is ':' and the second is the
    // low byte of its class ID (0x27 gives 0x27).
    std::vector<uint8_t> bytes = Encode(object);
    EXPECT_EQ(bytes.at(0), ':');
    EXPECT_EQ(bytes.at(1), object.isA() & 0xFF);
    return bytes;
}

// Twenty distinct bytes, 0xA0 through 0xB3, so a shifted, cut-off or misplaced buffer shows up in
// the hex comparison.
std::vector<uint8_t> PageBytes() {
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
    return bytes;
}

struct GoldenCase {
    const char* name;      // the registered class name
    uint16_t classId;
    RequestPart part;      // what the request part carries
    // make builds the request from the part's host and device; fields writes, in wire order, only
    // what follows the request part.
    std::function<std::unique_ptr<QW_Request>(const RequestPart&)> make;
    std::function<void(ByteWriter&)> fields;  // the class's own fields, by hand
};

// Builds the request and stamps it the way the agent client does before sending.
std::unique_ptr<QW_Request> Stamped(const GoldenCase& c) {
    // The class constructors take only host and device. The client name, client code and wait time
    // are set afterwards, as the client does it.
    std::unique_ptr<QW_Request> r = c.make(c.part);
    r->SetClientName(c.part.client);
    r->SetClientCode(c.part.clientCode);
    r->SetWaitTime(c.part.waitTime);
    return r;
}

// The record is Begin with the class ID, then the request part, then the class fields, then End.
// The Bind test shows End writing a trailing '}'.
std::vector<uint8_t> Expected(const GoldenCase& c) {
    ByteWriter w;
    w.Begin(c.classId);
    WriteRequestPart(w, c.part);
    c.fields(w);
    w.End();
    return w.Bytes();
}

class RequestGolden : public RequestTest {
protected:
    // The mode page cases take a raw pointer into page_, so the buffer has to be a fixture member
    // that lives for the whole test.
    std::vector<uint8_t> page_ = PageBytes();
    QW_DiskList twoDisks_ = {DiskAt(7, 4), DiskAt(8, 13)};
    // The values 8, 1, 80, 60 and 2 come back in HeldObjectsAreRestoredIntoTheRequest as page
    // size, mirror flag, high and low watermark, and cache state.
    QW_WriteCache cache_{0, 64, 1, 1, 8, 1, 80, 60, 2};
    // LUN 5, RAID type 1, owned by SP B, default owner SP A.
    QW_LUN lun_{QW_LUNPerformance(), QW_LUNCache(), QW_LUNState(5, 1, 128, 0, 2, 1, 4, 1, 0, 0, 6, 1, 0, 1),
                QW_LUNMedia()};

    // Builds a fresh list on every call; the disks, cache and LUN are copied into the lambdas by
    // value.
    std::vector<GoldenCase> Cases() {
        RequestPart named;                   // host and device of one connection
        RequestPart unnamed{"", "", kUser};  // builders that send to every connection
        // A second host and device, a different client name, a negative client code and a wait of
        // 60, so that each request-part field is seen with values other than the usual ones.
        RequestPart odd{"Agent-B", "sp1", "someone else", -5, 60};
        uint8_t* page = page_.data();
        QW_DiskList disks = twoDisks_;
        QW_WriteCache cache = cache_;
        QW_LUN lun = lun_;
        return {
            {"QW_PollRequest", 0x25, named,
             [](const RequestPart& p) {
                 // On the wire the last constructor argument (1) comes second, right after 0x0f,
                 // and before the time 3000000000.
                 return std::make_unique<QW_PollRequest>(p.host, p.device, 0x0f, platform::Time(3000000000u),
                                                         "Pat Doe", "Lab array", "ARRAY-7", 1);
             },
             [](ByteWriter& w) { w.U32(0x0f).U32(1).U32(3000000000u).Str("Pat Doe").Str("Lab array").Str("ARRAY-7"); }},
            {"QW_PollRequest", 0x25, odd,
             [](const RequestPart& p) {
                 // Zero and empty values, combined with the odd request part.
                 return std::make_unique<QW_PollRequest>(p.host, p.device, 0x3c, platform::Time(0), "", "", "", 0);
             },
             [](ByteWriter& w) { w.U32(0x3c).U32(0).U32(0).Str("").Str("").Str(""); }},
            {"QW_ModePageRequest", 0x59, named,
             [page](const RequestPart& p) {
                 // The page object is built over the 20 shared bytes.
                 QW_GenericModePage mode(page, 20, 16, 6, 0x2B, 0);
                 return std::make_unique<QW_ModePageRequest>(p.host, p.device, mode, 1, 1, 5, 1);
             },
             [this](ByteWriter& w) {
                 // The page's numbers (20, 0x2B with a one-byte write, 16, 6) come first, then the
                 // four request arguments 1, 1, 5, 1, then the buffer length 20 and the raw bytes.
                 w.U32(20).U8(0x2B).U32(16).U32(6).U32(1).U32(1).U32(5).U32(1).U32(20).Raw(page_);
             }},
            {"QW_ModePageRequest", 0x59, named,
             [page](const RequestPart& p) {
                 QW_GenericModePage mode(page, 20, 30, 20, 0x37, 0);
                 // The request arguments 0, 0, 9, 0 leave the trailing length at 0, and none of
                 // the 20 page bytes are written.
                 return std::make_unique<QW_ModePageRequest>(p.host, p.device, mode, 0, 0, 9, 0);
             },
             // A sense travels without its buffer.
             [](ByteWriter& w) { w.U32(20).U8(0x37).U32(30).U32(20).U32(0).U32(0).U32(9).U32(0).U32(0); }},
            {"QW_FirmwareRequest", 0x32, named,
             [](const RequestPart& p) {
                 // The two strings come first, then the three numbers in constructor order.
                 return std::make_unique<QW_FirmwareRequest>(p.host, p.device, "targethost", "C:\\fw\\sp.bin", 0, 1,
                                                             0);
             },
             [](ByteWriter& w) { w.Str("targethost").Str("C:\\fw\\sp.bin").U32(0).U32(1).U32(0); }},
            {"QW_DownloadDiskRequest", 0x5b, named,
             [disks](const RequestPart& p) {
                 // The constructor does not take the three option values; they are written as 0,
                 // 1, 1 after the file name, followed by the disk count.
                 return std::make_unique<QW_DownloadDiskRequest>(p.host, p.device, "targethost", "disk.fw", disks);
             },
             [disks](ByteWriter& w) {
                 w.Str("targethost").Str("disk.fw").U32(0).U32(1).U32(1);
                 // A count of 2, then each disk's full record in list order.
                 w.U32(2).Raw(ModelRecord(disks[0])).Raw(ModelRecord(disks[1]));
             }},
            {"QW_FlashRequest", 0x35, unnamed,
             [disks](const RequestPart& p) {
                 // The count 1 and the one disk's record come first, then the flag. The empty-list
                 // case below writes count 0 and no records.
                 return std::make_unique<QW_FlashRequest>(p.host, p.device, QW_DiskList{disks[1]}, 1);
             },
             [disks](ByteWriter& w) { w.U32(1).Raw(ModelRecord(disks[1])).U32(1); }},
            {"QW_FlashRequest", 0x35, unnamed,
             [](const RequestPart& p) { return std::make_unique<QW_FlashRequest>(p.host, p.device, QW_DiskList{}, 0); },
             [](ByteWriter& w) { w.U32(0).U32(0); }},
            {"QW_AutoFormatRequest", 0x41, named,
             [](const RequestPart& p) { return std::make_unique<QW_AutoFormatRequest>(p.host, p.device, 1); },
             [](ByteWriter& w) { w.U32(1); }},
            {"QW_FormatDiskRequest", 0x42, named,
             [](const RequestPart& p) { return std::make_unique<QW_FormatDiskRequest>(p.host, p.device, 8, 5); },
             [](ByteWriter& w) { w.U32(8).U32(5); }},
            {"QW_UploadDumpRequest", 0x5a, named,
             [](const RequestPart& p) {
                 // The path travels first and the target host after the two signed values, then an
                 // extra signed 0 that the constructor does not take.
                 return std::make_unique<QW_UploadDumpRequest>(p.host, p.device, "targethost", "/var/dumps", -1, 3);
             },
             [](ByteWriter& w) { w.Str("/var/dumps").I32(-1).I32(3).Str("targethost").I32(0); }},
            {"QW_CruBlockReadRequest", 0x5c, named,
             [](const RequestPart& p) {
                 // The wire puts 3 and 100 before the target host, then 8, then a signed 0 that
                 // the constructor does not take.
                 return std::make_unique<QW_CruBlockReadRequest>(p.host, p.device, "/tmp/cru.bin", "targethost", 3,
                                                                 100, 8);
             },
             // The target host travels before the block count.
             [](ByteWriter& w) { w.Str("/tmp/cru.bin").U32(3).U32(100).Str("targethost").U32(8).I32(0); }},
            {"QW_BindUnbindRequest", 0x27, named,
             [lun](const RequestPart& p) { return std::make_unique<QW_BindUnbindRequest>(p.host, p.device, lun, 0); },
             [lun](ByteWriter& w) { w.Raw(ModelRecord(lun)).U32(0); }},
            {"QW_ChangeLunRequest", 0x26, named,
             [lun](const RequestPart& p) { return std::make_unique<QW_ChangeLunRequest>(p.host, p.device, lun, 1); },
             [lun](ByteWriter& w) { w.Raw(ModelRecord(lun)).U32(1); }},
            {"QW_TrespassRequest", 0x55, named,
             [](const RequestPart& p) { return std::make_unique<QW_TrespassRequest>(p.host, p.device, 1, 2, 17); },
             [](ByteWriter& w) { w.U32(1).U32(2).U32(17); }},
            {"QW_BackgroundVerifyRequest", 0x57, named,
             [](const RequestPart& p) {
                 // Three values, encoded in constructor order.
                 return std::make_unique<QW_BackgroundVerifyRequest>(p.host, p.device, 12, 1, 2);
             },
             [](ByteWriter& w) { w.U32(12).U32(1).U32(2); }},
            {"QW_CacheStateRequest", 0x29, unnamed,
             [](const RequestPart& p) { return std::make_unique<QW_CacheStateRequest>(p.host, p.device, 1, 0, 2); },
             [](ByteWriter& w) { w.U32(1).U32(0).U32(2); }},
            {"QW_MemoryPartitionRequest", 0x33, unnamed,
             [](const RequestPart& p) {
                 // Eight values, encoded in constructor order.
                 return std::make_unique<QW_MemoryPartitionRequest>(p.host, p.device, 1, 16, 100, 50, 60, 20, 8, 9);
             },
             [](ByteWriter& w) { w.U32(1).U32(16).U32(100).U32(50).U32(60).U32(20).U32(8).U32(9); }},
            {"QW_WriteCacheRequest", 0x28, unnamed,
             [cache](const RequestPart& p) { return std::make_unique<QW_WriteCacheRequest>(p.host, p.device, cache); },
             [cache](ByteWriter& w) { w.Raw(ModelRecord(cache)); }},
            {"QW_StatsLogRequest", 0x2a, unnamed,
             [](const RequestPart& p) { return std::make_unique<QW_StatsLogRequest>(p.host, p.device, 1, 0, 2); },
             [](ByteWriter& w) { w.U32(1).U32(0).U32(2); }},
            {"QW_ClearLogRequest", 0x39, unnamed,
             [](const RequestPart& p) { return std::make_unique<QW_ClearLogRequest>(p.host, p.device, 2); },
             [](ByteWriter& w) { w.U32(2); }},
            {"QW_RebootSPRequest", 0x56, odd,
             [](const RequestPart& p) { return std::make_unique<QW_RebootSPRequest>(p.host, p.device, 2, 1); },
             [](ByteWriter& w) { w.U32(2).U32(1); }},
            {"QW_SetTimeRequest", 0x3a, unnamed,
             [](const RequestPart& p) {
                 // 3091000000 fits in U32 but not in a signed 32-bit value; it is written as an
                 // unsigned seconds count.
                 return std::make_unique<QW_SetTimeRequest>(p.host, p.device, platform::Time(3091000000u), 1);
             },
             [](ByteWriter& w) { w.U32(3091000000u).U32(1); }},
            {"QW_CruOnOffRequest", 0x49, unnamed,
             [](const RequestPart& p) { return std::make_unique<QW_CruOnOffRequest>(p.host, p.device, 9, 3, 1); },
             [](ByteWriter& w) { w.U32(9).U32(3).U32(1); }},
            {"QW_DiskWriteCacheRequest", 0x44, unnamed,
             [](const RequestPart& p) { return std::make_unique<QW_DiskWriteCacheRequest>(p.host, p.device, 1, 0); },
             [](ByteWriter& w) { w.U32(1).U32(0); }},
            {"QW_RAIDOptimizationRequest", 0x46, unnamed,
             [](const RequestPart& p) { return std::make_unique<QW_RAIDOptimizationRequest>(p.host, p.device, 1); },
             [](ByteWriter& w) { w.U32(1); }},
            {"QW_LoopRequest", 0x36, unnamed,
             [](const RequestPart& p) {
                 // Six flags, encoded in constructor order.
                 return std::make_unique<QW_LoopRequest>(p.host, p.device, 1, 1, 0, 1, 0, 1);
             },
             [](ByteWriter& w) { w.U32(1).U32(1).U32(0).U32(1).U32(0).U32(1); }},
        };
    }
};

TEST_F(RequestGolden, EveryClassEncodesToItsVectorAndDecodesBackToIt) {
    // For each case the test checks the class ID, the registered name, the exact encoding, a
    // decode that uses every byte, and a re-encode that gives the same bytes again.
    for (const GoldenCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> expected = Expected(c);
        std::unique_ptr<QW_Request> request = Stamped(c);
        EXPECT_EQ(request->isA(), c.classId);
        EXPECT_STREQ(platform::ClassRegistry::NameOf(c.classId), c.name);
        // Comparing hex strings makes a failure show the two byte sequences side by side.
        EXPECT_EQ(Hex(Encode(*request)), Hex(expected));

        platform::InStream in(expected);
        // The decoder picks the class from the ID in the record, so this also checks the registry
        // mapping.
        std::unique_ptr<platform::Persistent> decoded = in.GetOwnedObject();
        ASSERT_NE(decoded, nullptr);
        EXPECT_FALSE(in.fail());
        // A decode that stops short of the end would leave bytes over, so this catches a vector
        // with extra bytes in it.
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(decoded->isA(), c.classId);
        EXPECT_EQ(Hex(Encode(*decoded)), Hex(expected));

        // The same vector through the stream round-trip tool, behind a stream header.
        EXPECT_TRUE(testsupport::RoundTripsUnchanged(ByteWriter().Header().Raw(expected).Bytes()));
    }
}

// Objects held by value come back in the request's own members.
TEST_F(RequestGolden, HeldObjectsAreRestoredIntoTheRequest) {
    // Decoding must rebuild the disk list with both locations and the default options, not just
    // produce matching bytes.
    QW_DownloadDiskRequest download("agenthost", "sp0", "targethost", "disk.fw", twoDisks_);
    std::vector<uint8_t> bytes = Encode(download);
    platform::InStream in(bytes);
    auto back = in.GetObjectAs<QW_DownloadDiskRequest>();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetDiskList()->size(), 2u);
    EXPECT_EQ((*back->GetDiskList())[0].GetPrefix(), 7);
    EXPECT_EQ((*back->GetDiskList())[0].GetSuffix(), 4);
    EXPECT_EQ((*back->GetDiskList())[1].GetPrefix(), 8);
    EXPECT_EQ((*back->GetDiskList())[1].GetSuffix(), 13);
    EXPECT_EQ(back->GetDownloadOption(), 1);
    EXPECT_EQ(back->GetInstallOption(), 1);
    EXPECT_EQ(back->GetSpareOption(), 0);
    EXPECT_EQ(back->GetFileName(), "disk.fw");

    // An empty host and device are enough here; only the held cache is checked.
    QW_WriteCacheRequest change("", "", cache_);
    bytes = Encode(change);
    platform::InStream in2(bytes);
    auto cache = in2.GetObjectAs<QW_WriteCacheRequest>();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetWriteCache()->GetPageSize(), 8);
    EXPECT_EQ(cache->GetWriteCache()->IsMirrored(), 1);
    EXPECT_EQ(cache->GetWriteCache()->GetHighWatermark(), 80u);
    EXPECT_EQ(cache->GetWriteCache()->GetLowWatermark(), 60u);
    EXPECT_EQ(cache->GetWriteCache()->GetWriteCacheState(), 2);

    QW_BindUnbindRequest bind("agenthost", "sp0", lun_, 7);
    bytes = Encode(bind);
    // The flag travels as it was given ...
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 5, bytes.end()), (std::vector<uint8_t>{7, 0, 0, 0, '}'}));
    platform::InStream in3(bytes);
    auto bound = in3.GetObjectAs<QW_BindUnbindRequest>();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->IsBind(), 1);  // ... and reads back as 1
    // The held LUN comes back with number 5, current owner SP B (2) and default owner SP A (1).
    EXPECT_EQ(bound->GetLUN()->GetLUNNumber(), 5);
    EXPECT_EQ(bound->GetLUN()->GetCurrentOwner(), 2);
    EXPECT_EQ(bound->GetLUN()->GetDefaultOwner(), 1);
}

TEST_F(RequestGolden, EveryRegisteredRequestHasAVector) {
    std::vector<uint16_t> covered;
    // Some IDs have more than one case, so the list may repeat IDs; only presence matters.
    for (const GoldenCase& c : Cases()) covered.push_back(c.classId);
    // The same 24 IDs as the class table in request_base_test.cpp.
    const uint16_t requests[] = {0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x32, 0x33, 0x35, 0x36, 0x39, 0x3a,
                                 0x41, 0x42, 0x44, 0x46, 0x49, 0x55, 0x56, 0x57, 0x59, 0x5a, 0x5b, 0x5c};
    for (uint16_t id : requests) {
        // Each ID must be registered and must have at least one golden case.
        EXPECT_TRUE(platform::ClassRegistry::IsRegistered(id)) << std::hex << id;
        EXPECT_NE(std::find(covered.begin(), covered.end(), id), covered.end()) << std::hex << id;
    }
}

}  // namespace
}  // namespace requesttest
