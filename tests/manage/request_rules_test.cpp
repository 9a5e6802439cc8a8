// The checks each request class applies to its fields on restore: flags,
// locations, codes and sizes read from the stream, each with its trace.
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
#include "support/trace_capture.h"

namespace requesttest {
namespace {

using testsupport::ByteWriter;
using testsupport::TraceCapture;
using Getter = std::function<int(const platform::Persistent&)>;

// Adapts a const getter of one request class to the shared Getter type. The dynamic_cast is to a
// reference, so a case whose restored object is not a T throws std::bad_cast instead of reading
// another class's field.
template <class T>
Getter Get(int (T::*getter)() const) {
    return [getter](const platform::Persistent& p) { return (dynamic_cast<const T&>(p).*getter)(); };
}

// One restore check. It holds the class ID for the record header and a writer for that class's own
// fields, which follow the shared request part. It also holds the getter to read back, the value
// it must return, and the exact trace lines the restore must emit; an empty list means the restore
// must stay silent.
struct RuleCase {
    const char* what;
    uint16_t classId;
    std::function<void(ByteWriter&)> fields;
    Getter get;
    int want;
    std::vector<std::string> traces;
};

// The trace expected whenever a boolean field arrives as 5. Many classes share this converter, so
// most flag cases expect this same line.
const char kBool5[] = "QW_GLOBALS::BooleanConvert() 5";

// A LUN's record as the LUN writes it (its own layout has its own vectors).
std::vector<uint8_t> DefaultLunRecord() {
    // The LUN is serialized through the real output stream, so the bind and change cases embed a
    // record whose layout always matches the LUN's own writer.
    QW_LUN lun;
    platform::OutStream out;
    out.PutObject(&lun);
    return out.Take();
}

// Each writer sets only the field under test to an unusual value and leaves the rest 0 or empty.
// Most flags above 1 read as 1 with the shared BooleanConvert trace. The poll's force flag instead
// reads 0 with its own trace. The bind, change, cache-state and stats flags read 1 with no trace
// at all. Prefix 18 and suffix 13 are kept, while prefixes 19 and 25 and suffixes 14, 15, 20 and
// 99 read 0. The trace shows the value and then 19 or 14. Fields marked raw are not checked, so
// 0xFFFFFFFF read back as an int gives -1.
std::vector<RuleCase> Cases() {
    // Trespass code 5 reads 3 while 2 is kept. RAID optimization 7 reads 2, and 2 itself also
    // traces, while 1 passes silently. A memory page size of 512 reads 0 while 256 is kept.
    return {
        {"poll force flag 5 reads 0", 0x25,
         [](ByteWriter& w) { w.U32(0x0f).U32(5).U32(0).Str("").Str("").Str(""); },
         Get(&QW_PollRequest::IsForced), 0, {"QW_PollRequest::_booleanConvert: 5"}},
        {"poll force flag 1 kept", 0x25, [](ByteWriter& w) { w.U32(0x0f).U32(1).U32(0).Str("").Str("").Str(""); },
         Get(&QW_PollRequest::IsForced), 1, {}},
        {"poll class ID raw", 0x25, [](ByteWriter& w) { w.U32(0xbeef).U32(0).U32(0).Str("").Str("").Str(""); },
         Get(&QW_PollRequest::GetSubsystemClassID), 0xbeef, {}},
        {"mode-page select flag 5 reads 1", 0x59,
         [](ByteWriter& w) { w.U32(0).U8(0x26).U32(0).U32(0).U32(5).U32(0).U32(0).U32(0).U32(0); },
         Get(&QW_ModePageRequest::IsModeSelect), 1, {kBool5}},
        {"mode-page feature-select flag 5 reads 1", 0x59,
         [](ByteWriter& w) { w.U32(0).U8(0x26).U32(0).U32(0).U32(0).U32(5).U32(0).U32(0).U32(0); },
         Get(&QW_ModePageRequest::IsFeatureSelect), 1, {kBool5}},
        {"mode-page use-SCSI flag 5 reads 1", 0x59,
         [](ByteWriter& w) { w.U32(0).U8(0x26).U32(0).U32(0).U32(0).U32(0).U32(0).U32(5).U32(0); },
         Get(&QW_ModePageRequest::UsesScsi), 1, {kBool5}},
        {"mode-page lengths raw", 0x59,
         [](ByteWriter& w) { w.U32(0).U8(0x26).U32(0xFFFFFFFF).U32(70000).U32(0).U32(0).U32(0).U32(0).U32(0); },
         Get(&QW_ModePageRequest::GetAllocationLength), -1, {}},
        {"firmware spare option 5 reads 1", 0x32, [](ByteWriter& w) { w.Str("").Str("").U32(5).U32(0).U32(0); },
         Get(&QW_FirmwareRequest::GetSpareOption), 1, {kBool5}},
        {"firmware download option 5 reads 1", 0x32, [](ByteWriter& w) { w.Str("").Str("").U32(0).U32(5).U32(0); },
         Get(&QW_FirmwareRequest::GetDownloadOption), 1, {kBool5}},
        {"firmware install option 5 reads 1", 0x32, [](ByteWriter& w) { w.Str("").Str("").U32(0).U32(0).U32(5); },
         Get(&QW_FirmwareRequest::GetInstallOption), 1, {kBool5}},
        {"download-to-disks options", 0x5b, [](ByteWriter& w) { w.Str("").Str("").U32(0).U32(5).U32(1).U32(0); },
         Get(&QW_FirmwareRequest::GetDownloadOption), 1, {kBool5}},
        {"flash flag 5 reads 1", 0x35, [](ByteWriter& w) { w.U32(0).U32(5); }, Get(&QW_FlashRequest::IsFlashOn), 1,
         {kBool5}},
        {"auto-format flag 5 reads 1", 0x41, [](ByteWriter& w) { w.U32(5); },
         Get(&QW_AutoFormatRequest::IsAutoFormatEnabled), 1, {kBool5}},
        {"format-disk prefix 19 reads 0", 0x42, [](ByteWriter& w) { w.U32(19).U32(4); },
         Get(&QW_FormatDiskRequest::GetPrefix), 0, {"QW_Device::DevicePrefixConvert: 19,19"}},
        {"format-disk prefix 18 kept", 0x42, [](ByteWriter& w) { w.U32(18).U32(4); },
         Get(&QW_FormatDiskRequest::GetPrefix), 18, {}},
        {"format-disk suffix 20 reads 0", 0x42, [](ByteWriter& w) { w.U32(7).U32(20); },
         Get(&QW_FormatDiskRequest::GetSuffix), 0, {"QW_Device::DeviceSuffixConvert: 20,14"}},
        {"upload disk -1 kept", 0x5a, [](ByteWriter& w) { w.Str("").I32(-1).I32(1).Str("").I32(0); },
         Get(&QW_UploadDumpRequest::GetDisk), -1, {}},
        {"upload spare value raw", 0x5a, [](ByteWriter& w) { w.Str("").I32(0).I32(1).Str("").I32(77); },
         Get(&QW_UploadDumpRequest::GetSpareValue), 77, {}},
        {"CRU-read spare flag 5 reads 1", 0x5c, [](ByteWriter& w) { w.Str("").U32(0).U32(0).Str("").U32(0).I32(5); },
         Get(&QW_CruBlockReadRequest::GetSpareFlag), 1, {kBool5}},
        {"CRU-read block count raw", 0x5c,
         [](ByteWriter& w) { w.Str("").U32(0).U32(0).Str("").U32(0xFFFFFFFF).I32(0); },
         Get(&QW_CruBlockReadRequest::GetBlockCount), -1, {}},
        {"bind flag 7 reads 1 silently", 0x27, [](ByteWriter& w) { w.Raw(DefaultLunRecord()).U32(7); },
         Get(&QW_BindUnbindRequest::IsBind), 1, {}},
        {"bind flag 0 kept", 0x27, [](ByteWriter& w) { w.Raw(DefaultLunRecord()).U32(0); },
         Get(&QW_BindUnbindRequest::IsBind), 0, {}},
        {"change flag 9 reads 1 silently", 0x26, [](ByteWriter& w) { w.Raw(DefaultLunRecord()).U32(9); },
         Get(&QW_ChangeLunRequest::IsPrefetchToDefaults), 1, {}},
        {"trespass code 5 reads 3", 0x55, [](ByteWriter& w) { w.U32(5).U32(1).U32(4); },
         Get(&QW_TrespassRequest::GetTrespassCode), 3, {"QW_TrespassRequest::restoreGuts: 5"}},
        {"trespass code 2 kept", 0x55, [](ByteWriter& w) { w.U32(2).U32(1).U32(4); },
         Get(&QW_TrespassRequest::GetTrespassCode), 2, {}},
        {"trespass SP 14 reads 0", 0x55, [](ByteWriter& w) { w.U32(0).U32(14).U32(4); },
         Get(&QW_TrespassRequest::GetSP), 0, {"QW_Device::DeviceSuffixConvert: 14,14"}},
        {"background verify flag 5 reads 1", 0x57, [](ByteWriter& w) { w.U32(3).U32(5).U32(1); },
         Get(&QW_BackgroundVerifyRequest::IsEnabled), 1, {kBool5}},
        {"background verify SP 14 reads 0", 0x57, [](ByteWriter& w) { w.U32(3).U32(1).U32(14); },
         Get(&QW_BackgroundVerifyRequest::GetSP), 0, {"QW_Device::DeviceSuffixConvert: 14,14"}},
        {"cache type 2 reads 1 silently", 0x29, [](ByteWriter& w) { w.U32(2).U32(0).U32(1); },
         Get(&QW_CacheStateRequest::GetCacheType), 1, {}},
        {"cache enabled 5 reads 1 silently", 0x29, [](ByteWriter& w) { w.U32(0).U32(5).U32(1); },
         Get(&QW_CacheStateRequest::IsEnabled), 1, {}},
        {"cache SP 99 reads 0", 0x29, [](ByteWriter& w) { w.U32(0).U32(0).U32(99); },
         Get(&QW_CacheStateRequest::GetSP), 0, {"QW_Device::DeviceSuffixConvert: 99,14"}},
        {"memory SP 14 reads 0", 0x33, [](ByteWriter& w) { w.U32(14).U32(16).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0); },
         Get(&QW_MemoryPartitionRequest::GetSP), 0, {"QW_Device::DeviceSuffixConvert: 14,14"}},
        {"memory page size 512 reads 0", 0x33,
         [](ByteWriter& w) { w.U32(1).U32(512).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0); },
         Get(&QW_MemoryPartitionRequest::GetPageSize), 0, {"QW_WriteCache::_pageSizeConvert: 512"}},
        {"memory page size 256 kept", 0x33,
         [](ByteWriter& w) { w.U32(1).U32(256).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0); },
         Get(&QW_MemoryPartitionRequest::GetPageSize), 256, {}},
        {"memory sizes raw", 0x33, [](ByteWriter& w) { w.U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(4096); },
         Get(&QW_MemoryPartitionRequest::GetSPBSystemMemorySize), 4096, {}},
        {"stats reset 3 reads 1 silently", 0x2a, [](ByteWriter& w) { w.U32(3).U32(0).U32(1); },
         Get(&QW_StatsLogRequest::IsResetRequested), 1, {}},
        {"stats logging 3 reads 1 silently", 0x2a, [](ByteWriter& w) { w.U32(0).U32(3).U32(1); },
         Get(&QW_StatsLogRequest::IsLoggingEnabled), 1, {}},
        {"stats SP 20 reads 0", 0x2a, [](ByteWriter& w) { w.U32(0).U32(0).U32(20); },
         Get(&QW_StatsLogRequest::GetSP), 0, {"QW_Device::DeviceSuffixConvert: 20,14"}},
        {"clear-log SP 14 reads 0", 0x39, [](ByteWriter& w) { w.U32(14); }, Get(&QW_ClearLogRequest::GetSP), 0,
         {"QW_Device::DeviceSuffixConvert: 14,14"}},
        {"clear-log SP 13 kept", 0x39, [](ByteWriter& w) { w.U32(13); }, Get(&QW_ClearLogRequest::GetSP), 13, {}},
        {"reboot SP 15 reads 0", 0x56, [](ByteWriter& w) { w.U32(15).U32(0); }, Get(&QW_RebootSPRequest::GetSP), 0,
         {"QW_Device::DeviceSuffixConvert: 15,14"}},
        {"reboot reset mode 5 reads 1", 0x56, [](ByteWriter& w) { w.U32(1).U32(5); },
         Get(&QW_RebootSPRequest::GetResetMode), 1, {kBool5}},
        {"set-time battery flag 5 reads 1", 0x3a, [](ByteWriter& w) { w.U32(12345).U32(5); },
         Get(&QW_SetTimeRequest::IsBatteryTestTime), 1, {kBool5}},
        {"CRU on/off prefix 25 reads 0", 0x49, [](ByteWriter& w) { w.U32(25).U32(3).U32(1); },
         Get(&QW_CruOnOffRequest::GetPrefix), 0, {"QW_Device::DevicePrefixConvert: 25,19"}},
        {"CRU on/off suffix 14 reads 0", 0x49, [](ByteWriter& w) { w.U32(7).U32(14).U32(1); },
         Get(&QW_CruOnOffRequest::GetSuffix), 0, {"QW_Device::DeviceSuffixConvert: 14,14"}},
        {"CRU on/off flag 5 reads 1", 0x49, [](ByteWriter& w) { w.U32(7).U32(3).U32(5); },
         Get(&QW_CruOnOffRequest::IsOn), 1, {kBool5}},
        {"disk write-cache selector 3 reads 1", 0x44, [](ByteWriter& w) { w.U32(3).U32(0); },
         Get(&QW_DiskWriteCacheRequest::GetSelector), 1, {"QW_GLOBALS::BooleanConvert() 3"}},
        {"disk write-cache state 5 reads 1", 0x44, [](ByteWriter& w) { w.U32(0).U32(5); },
         Get(&QW_DiskWriteCacheRequest::GetState), 1, {kBool5}},
        {"RAID optimization 7 reads 2", 0x46, [](ByteWriter& w) { w.U32(7); },
         Get(&QW_RAIDOptimizationRequest::GetRAIDOptimizationType), 2, {"QW_RAIDOptimizationRequest::restoreGuts 7"}},
        {"RAID optimization 2 reads 2 with its trace", 0x46, [](ByteWriter& w) { w.U32(2); },
         Get(&QW_RAIDOptimizationRequest::GetRAIDOptimizationType), 2, {"QW_RAIDOptimizationRequest::restoreGuts 2"}},
        {"RAID optimization 1 kept", 0x46, [](ByteWriter& w) { w.U32(1); },
         Get(&QW_RAIDOptimizationRequest::GetRAIDOptimizationType), 1, {}},
        {"loop SP 14 reads 0", 0x36, [](ByteWriter& w) { w.U32(14).U32(0).U32(0).U32(0).U32(0).U32(0); },
         Get(&QW_LoopRequest::GetSP), 0, {"QW_Device::DeviceSuffixConvert: 14,14"}},
        {"loop MD 5 reads 1", 0x36, [](ByteWriter& w) { w.U32(1).U32(5).U32(0).U32(0).U32(0).U32(0); },
         Get(&QW_LoopRequest::GetMD), 1, {kBool5}},
        {"loop MFB 5 reads 1", 0x36, [](ByteWriter& w) { w.U32(1).U32(0).U32(5).U32(0).U32(0).U32(0); },
         Get(&QW_LoopRequest::GetMFB), 1, {kBool5}},
        {"loop inverted PLE 5 reads 1", 0x36, [](ByteWriter& w) { w.U32(1).U32(0).U32(0).U32(5).U32(0).U32(0); },
         Get(&QW_LoopRequest::GetInvertedPLE), 1, {kBool5}},
        {"loop LFE 5 reads 1", 0x36, [](ByteWriter& w) { w.U32(1).U32(0).U32(0).U32(0).U32(5).U32(0); },
         Get(&QW_LoopRequest::GetLFE), 1, {kBool5}},
        {"loop DM 5 reads 1", 0x36, [](ByteWriter& w) { w.U32(1).U32(0).U32(0).U32(0).U32(0).U32(5); },
         Get(&QW_LoopRequest::GetDM), 1, {kBool5}},
    };
}

class RequestRules : public RequestTest {};

TEST_F(RequestRules, EachFieldPassesItsCheckOnRestore) {
    for (const RuleCase& c : Cases()) {
        // All cases share one test body, so the case description labels every failure with the
        // case it came from.
        SCOPED_TRACE(c.what);
        ByteWriter w;
        // The record is laid out in the order the restore reads it: header with class ID, the
        // request part every request shares, the class's own fields, then End to close the record.
        w.Begin(c.classId);
        WriteRequestPart(w);
        c.fields(w);
        w.End();
        // The capture starts only after the bytes are written, so the comparison sees just the
        // lines emitted while restoring.
        TraceCapture trace;
        platform::InStream in(w.Bytes());
        // The class is looked up by the ID in the header. RequestTest's constructor registers
        // every class before any test body runs.
        std::unique_ptr<platform::Persistent> object = in.GetOwnedObject();
        ASSERT_NE(object, nullptr);
        // No bytes may be left over. A restore that reads fewer fields than were written leaves
        // bytes behind, and one that reads more fails the stream.
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(c.get(*object), c.want);
        // The trace lists must be equal, not just overlap, so an extra or a missing trace line
        // fails the case.
        EXPECT_EQ(trace.Lines(), c.traces);
    }
}

// The revision record is held by value: a nil record or a back reference in
// its place fails the restore instead of leaving a record nobody filled.
TEST_F(RequestRules, RevisionRecordMustArriveAsAValue) {
    // Ref writes a back reference with the given index in place of a record. Both indexes are
    // expected to make the restore fail.
    for (int32_t index : {0, 1}) {
        SCOPED_TRACE(index);
        RequestPart p;
        ByteWriter w;
        // This writes the request part by hand up to the wait time, because WriteRequestPart would
        // write a full revision record where the reference has to go.
        w.Begin(0x39).ObjectPart(kWireNow).Str(p.host).Str(p.device).Str(p.client).I32(p.clientCode).U32(p.waitTime);
        // After the reference come the local host name and address, then the clear-log request's
        // own field.
        w.Ref(index).Str(kLocalHost).Str(kLocalAddress).U32(1).End();
        platform::InStream in(w.Bytes());
        // The restore must both return no object and leave the stream failed, so a caller cannot
        // mistake a half-filled request for a good one.
        EXPECT_EQ(in.GetOwnedObject(), nullptr);
        EXPECT_TRUE(in.fail());
    }
}

// The same rule holds for the LUN embedded in a bind request. The reference stands where
// DefaultLunRecord would be written, followed by the bind flag.
TEST_F(RequestRules, LunMustArriveAsAValue) {
    for (int32_t index : {0, 1}) {
        SCOPED_TRACE(index);
        ByteWriter w;
        w.Begin(0x27);
        WriteRequestPart(w);
        w.Ref(index).U32(1).End();
        platform::InStream in(w.Bytes());
        EXPECT_EQ(in.GetOwnedObject(), nullptr);
        EXPECT_TRUE(in.fail());
    }
}

// The count 0x40000000 asks for far more entries than the four bytes that follow could hold. The
// restore must reject it with a null object and a failed stream rather than try to read that many
// entries.
TEST_F(RequestRules, DiskListCountBeyondTheStreamFailsBeforeReading) {
    ByteWriter w;
    w.Begin(0x35);
    WriteRequestPart(w);
    w.U32(0x40000000).U32(1).End();
    platform::InStream in(w.Bytes());
    EXPECT_EQ(in.GetOwnedObject(), nullptr);
    EXPECT_TRUE(in.fail());
}

// Two nil entries stand where the disk-list entries belong. The list holds its entries by value,
// so a nil cannot fill one.
TEST_F(RequestRules, DiskListEntriesMustArriveAsValues) {
    ByteWriter w;
    w.Begin(0x35);
    WriteRequestPart(w);
    w.U32(2).Nil().Nil().U32(1).End();
    platform::InStream in(w.Bytes());
    EXPECT_EQ(in.GetOwnedObject(), nullptr);
    EXPECT_TRUE(in.fail());
}

}  // namespace
}  // namespace requesttest
