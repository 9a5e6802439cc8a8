// Feeds arbitrary bytes as the buffer of every vendor page and of the
// INQUIRY data, as a device would fill them by a mode sense, and calls every
// parser, walker, getter and report of each page (reports are formatted and
// then discarded).
// The same bytes also describe a feature list from which a page 0x37 is
// built; a built page must walk cleanly and give its features back.
//
// Run with -close_fd_mask=2 to keep the error prints of the bad pages off
// the terminal, and with a -max_len of 70000 to reach the ends of the
// 65535-byte pages.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

#include "connect/qw_command_pages.h"
#include "connect/qw_inquiry_page.h"
#include "connect/qw_page26.h"
#include "connect/qw_page27.h"
#include "connect/qw_page2a.h"
#include "connect/qw_page2b.h"
#include "connect/qw_page2c.h"
#include "connect/qw_page2f.h"
#include "connect/qw_page31.h"
#include "connect/qw_page33.h"
#include "connect/qw_page37.h"
#include "connect/qw_page38.h"
#include "connect/qw_page39.h"
#include "foundation/qw_trace.h"

namespace {

// Discards every trace line, so the tracing inside the page parsers costs nothing; an instance is
// installed once in LLVMFuzzerInitialize.
class DropTrace : public QW_TraceSink {
  public:
    void Write(const std::string&) override {}
};

// Standard output's buffer while fuzzing: takes every character, flushes
// cost nothing.
class DropOutput : public std::streambuf {
  protected:
    // Returns the character itself, or 0 when asked to flush with EOF, and never EOF, so std::cout
    // never sees a failed write and never sets badbit, however much the Dump calls print.
    int overflow(int c) override { return c == EOF ? 0 : c; }
    // Reports all n characters as written and keeps none, so nothing builds up between inputs.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Keeps the compiler from dropping the calls whose results are unused.
volatile uint64_t g_sink;
// The sum goes into a volatile, so each getter's result counts as used and the calls stay in the
// build.
void Use(uint64_t v) { g_sink = g_sink + v; }
// Only the length of a returned string is folded in, which still needs the string to be built.
void Use(const std::string& s) { g_sink = g_sink + s.size(); }

// Copies at most the page's buffer length: 70000 input bytes into a 65535-byte page copies 65535,
// while 10 bytes copy only 10 and the rest of the buffer keeps what the constructor put there. A
// page without a buffer is skipped.
void Fill(QW_Page& page, const uint8_t* data, size_t size) {
    if (page.GetData() == nullptr) return;
    std::memcpy(page.GetData(), data, std::min<size_t>(size, page.GetBufferLength()));
}

// Pages of fixed layout, each built, filled from the same bytes, read through every getter, dumped
// and in some cases changed through its setters.
void Fixed(const uint8_t* data, size_t size) {
    QW_Page26 p26;
    Fill(p26, data, size);
    Use(p26.GetCabinetType() + p26.GetSPID() + p26.GetSPModelNumber() + p26.GetMCodeMajorRevNum() +
        p26.GetMCodeMinorRevNum() + p26.GetMCodePassNum() + p26.GetHardErrors() +
        p26.GetMaxOutstandingReq() + p26.GetAvgOutstandingReq() + p26.GetBusyTicks() +
        p26.GetIdleTicks() + p26.GetReadReq() + p26.GetWriteReq() + p26.GetAllocationLength());
    p26.Dump();
    QW_Page25 p25;
    Fill(p25, data, size);
    Use(p25.GetTargetId() + p25.GetPeerId() + p25.GetSignature() + p25.GetPeerSignature() +
        p25.GetCabinetId() + p25.GetSPID());
    p25.Dump();

    QW_Page2A p2a;
    Fill(p2a, data, size);
    // Indices 0 through 33 are asked whatever the page holds.
    for (unsigned n = 0; n < 34; ++n)
        Use(p2a.GetLUNBindState(static_cast<uint8_t>(n)) +
            p2a.GetLUNRebuildState(static_cast<uint8_t>(n)));
    Use(p2a.GetSystemSerialNumber());
    p2a.Dump();
    // data[0] is in range because LLVMFuzzerTestOneInput returns early on empty input.
    p2a.SetSTL(data[0] & 1);
    p2a.SetCurrentSystemDate_Year(size);

    QW_Page2B p2b;
    Fill(p2b, data, size);
    p2b.Dump();
    // The copy is zeroed before its setters run, so they work on a blank buffer while p2b keeps
    // the filled bytes.
    QW_Page2B copy(p2b);
    copy.ZeroPage();
    copy.SetPrefetchType(size);
    copy.SetRetention(size >> 4);
    Use(copy.GetPrefetchType() + copy.GetRetention() + copy.IsSRCP());

    QW_Page2C p2c;
    Fill(p2c, data, size);
    Use(p2c.GetTimeStampHours() + p2c.GetTimeStampHundredths());
    p2c.Dump();
    QW_Page2D p2d;
    Fill(p2d, data, size);
    // i runs 0, 7, …, 252, which is 37 indices spread over both ends of the byte range.
    for (unsigned i = 0; i < 256; i += 7)
        Use(p2d.GetReadHistogram(static_cast<uint8_t>(i)) +
            p2d.GetWriteHistogram(static_cast<uint8_t>(i)));
    p2d.Dump();

    QW_Page31 p31;
    Fill(p31, data, size);
    Use(p31.GetSPEventCode() + p31.GetExtendedCode1() + p31.GetExtendedCode2());
    p31.Dump();
    QW_Page2E p2e;
    Fill(p2e, data, size);
    p2e.ZeroReservedByte();
    p2e.SetSeekRecord(size);
    p2e.Dump();

    QW_InquiryPage inquiry;
    Fill(inquiry, data, size);
    Use(inquiry.SupportsESI());
    inquiry.Dump();

    // The bind page also comes in a size of the caller's choosing.
    QW_Page20 p20(static_cast<uint32_t>(size % 80));
    Fill(p20, data, size);
    for (unsigned i = 0; i < 18; ++i) Use(p20.GetCRUList(static_cast<uint8_t>(i)));
    Use(p20.CalculateChecksum());
    p20.Dump();
    p20.ZeroPage();
    p20.SetCRUList(1, static_cast<uint8_t>(size));
    QW_Page21 p21;
    Fill(p21, data, size);
    Use(p21.CalculateBitwiseInvLUN());
    p21.Dump();
    QW_Page22 p22;
    Fill(p22, data, size);
    p22.Dump();
    QW_Page23 p23;
    Fill(p23, data, size);
    for (unsigned i = 0; i < 8; ++i)
        Use(p23.GetPasses(static_cast<uint8_t>(i)) +
            p23.GetUncorrectableCoherencyErrors(static_cast<uint8_t>(i)));
    p23.Dump();
    // Built from the input's size and first byte rather than filled from the buffer.
    QW_Page24 p24(size, data[0]);
    p24.Dump();

    QW_Page27 p27;
    Fill(p27, data, size);
    for (unsigned i = 0; i < 18; ++i) {
        auto k = static_cast<uint8_t>(i);
        Use(p27.GetNumReads(k) + p27.GetHighSumBlksSeeked(k));
        Use(p27.GetCruProductRevision(k));
    }
    p27.Dump();

    QW_Page2F p2f;
    Fill(p2f, data, size);
    Use(p2f.GetSerialNumber());
    Use(p2f.GetVendorID());
    p2f.Dump();
    p2f.ZeroPage();
    QW_Page29 p29;
    Fill(p29, data, size);
    for (unsigned i = 0; i < 54; ++i) Use(p29.GetProductID(static_cast<uint8_t>(i)));
    p29.Dump();
}

void Page38(const uint8_t* data, size_t size) {
    QW_Page38 page;
    Fill(page, data, size);
    // i stops at 258, which the uint8_t cast turns into 2, so the last index wraps around.
    for (unsigned i = 0; i < 260; i += 3) {
        auto k = static_cast<uint8_t>(i);
        Use(page.GetFeatureID(k) + page.IsDFT(k) + page.GetMemoryAllocatedToFeature(k) +
            page.GetMemorySystemSize(k) + page.GetMemorySystemFreeSpace(k));
    }
    // SP numbers 0, 1 and 2 are asked.
    for (unsigned sp = 0; sp < 3; ++sp) {
        auto s = static_cast<uint8_t>(sp);
        Use(page.GetWriteCacheMemAllocation() + page.GetReadCacheMemAllocation(s) +
            page.GetRaid3MemAllocation() + page.GetExtraBuffersMemAllocation(s) +
            page.GetCPURamSize(s) + page.GetFrontEndRamSize(s) + page.GetBackEndRamSize(s) +
            page.GetPhysicalSize(s) + page.GetCPURamFreeSpace(s) + page.GetFrontEndRamFreeSpace(s) +
            page.GetBackEndRamFreeSpace(s));
    }
    page.Dump();
    page.SetFeatureID(1, data[0]);
    page.SetMemoryAllocatedToFeature(size, data[0]);
}

void Page33(const uint8_t* data, size_t size) {
    QW_Page33 page;
    Fill(page, data, size);
    // Its status only feeds Use; the getters below run whether the table was built or not.
    Use(page.InitializeLookupTable().IsOK());
    for (unsigned i = 0; i < 14; ++i) {
        auto e = static_cast<uint8_t>(i);
        Use(page.GetEnclosureID(e) + page.GetEnclosureDescriptorSize(e) +
            page.GetDescriptorRevisionNumber(e) + page.IsEnclosureFSHE_1(e) +
            page.IsEnclosureFSH0_2(e) + page.IsEnclosureFSH(e) + page.GetLCCDescriptorSize(e) +
            page.GetPowerSupplyDescriptorSize(e) + page.GetFanPackDescriptorSize(e) +
            page.GetStandbyPowerSupplyDescriptorSize(e) + page.GetDiskDriveDescriptorSize(e) +
            page.GetNumberDiskDrives(e));
        for (unsigned j = 0; j < 12; ++j) {
            auto x = static_cast<uint8_t>(j);
            Use(page.GetLCCDescriptorRevisionNumber(e, x) +
                page.GetPowerSupplyDescriptorRevisionNumber(e, x) +
                page.GetFanPackDescriptorRevisionNumber(e, x) +
                page.GetStandbyPowerSupplyDescriptorRevisionNumber(e, x) +
                page.GetDiskDriveDescriptorRevisionNumber(e, x) + page.GetDiskDriveID(e, x) +
                page.IsDiskDriveBYEA(e, x) + page.IsLCCEPO(e, x) + page.GetLCCMicrocodeRev(e, x));
            Use(page.GetLCCSerialNumber(e, x));
        }
        // FSH1 takes indices 0 to 13 and FSH2 the same ones in reverse, so each enclosure gets
        // both setters with different second arguments.
        page.SetFSH1(e, static_cast<uint8_t>(i), 1);
        page.SetFSH2(e, static_cast<uint8_t>(13 - i), 0);
    }
    page.SetPLE(1);
    page.Dump();
}

void Page37(const uint8_t* data, size_t size) {
    QW_Page37 page;
    Fill(page, data, size);
    Use(page.InitializeLookupTable().IsOK());
    // The capped count plus two asks past the end: a page claiming 0 features is asked for 2, one
    // claiming 100 for 42.
    unsigned n = std::min<unsigned>(page.GetNumberFeatureDescriptors(), 40) + 2;
    for (unsigned i = 0; i < n; ++i) {
        auto f = static_cast<uint16_t>(i);
        Use(page.GetFeatureID(f) + page.GetFeatureSubID(f) + page.IsFeatureDFT(f) +
            page.GetParameterDescriptorSize(f));
        // One parameter beyond the capped count is asked for each feature.
        unsigned count = std::min<unsigned>(page.GetNumberParameterDescriptors(f), 12) + 1;
        for (unsigned j = 0; j < count; ++j) {
            auto p = static_cast<uint16_t>(j);
            Use(page.GetParameterID(f, p) + page.GetParameterSubID(f, p) + page.GetValue0(f, p) +
                page.GetValue3(f, p));
        }
    }
    // The largest 16-bit index, well past any feature the loop above reached.
    Use(page.GetFeatureID(65535));
    for (uint16_t key :
         {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{127}, uint16_t{128}, uint16_t{65535}})
        Use(page.GetCachePagesOwned(key) + page.GetCachePagesUnassigned(key) +
            page.GetReadCacheState(key) + page.GetLUNState_BindState(key));
    page.Dump();
}

// A feature list read from the bytes: per feature an ID, a sub ID, a DFT
// byte and a parameter count, then that many parameters of 6 bytes.
void BuiltPage37(const uint8_t* data, size_t size) {
    std::vector<QW_Page37Feature> features;
    size_t at = 0;
    bool everyFeatureHasParameters = true;
    // A feature needs its full 6-byte header, and at most 64 are read; the header's sixth byte is
    // skipped.
    while (at + 6 <= size && features.size() < 64) {
        // Big-endian: bytes 0x12 0x34 give ID 0x1234.
        uint16_t id = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
        uint16_t sub = data[at + 2];
        uint8_t dft = data[at + 3];
        // 0 to 7 parameters; fewer are read when the input ends first.
        unsigned count = data[at + 4] % 8;
        at += 6;
        std::vector<QW_Page37Parameter> params;
        for (unsigned j = 0; j < count && at + 6 <= size; ++j, at += 6)
            params.emplace_back(static_cast<uint16_t>(data[at] % 20), data[at + 1], data[at + 2],
                                data[at + 3], data[at + 4], data[at + 5]);
        if (params.empty()) everyFeatureHasParameters = false;
        features.emplace_back(id, sub, dft, std::move(params));
    }
    QW_Page37 page(features, 1);
    QW_DebugErrorMessage result = page.InitializeLookupTable();
    // Only a list that is not empty and in which each feature has a parameter is checked: it must
    // build without error and give back every feature's ID, parameter count and DFT flag, and each
    // parameter's sub ID and second value.
    if (features.empty() || !everyFeatureHasParameters) return;
    if (!result.IsOK()) std::abort();
    for (size_t i = 0; i < features.size(); ++i) {
        auto f = static_cast<uint16_t>(i);
        if (page.GetFeatureID(f) != features[i].GetFeatureID() ||
            page.GetNumberParameterDescriptors(f) != features[i].GetNumberParameters() ||
            page.IsFeatureDFT(f) != (features[i].GetDFT() != 0 ? 1 : 0))
            std::abort();
        for (uint16_t j = 0; j < features[i].GetNumberParameters(); ++j) {
            QW_Page37Parameter p = features[i].GetParameterAt(j);
            if (page.GetParameterSubID(f, j) != p.GetParameterSubID() ||
                page.GetValue2(f, j) != p.GetValue2())
                std::abort();
        }
    }
}

void Page39(const uint8_t* data, size_t size) {
    QW_Page39 page;
    Fill(page, data, size);
    // index is passed on to the later calls as the finds leave it, while disk is reset from the
    // first input byte before the on-disk search.
    uint8_t index = 0, disk = 0;
    int sp = 0;
    Use(page.FindLatestDump(index, 0, disk) + page.FindLatestDumpAB(index, sp, disk));
    disk = size > 0 ? data[0] : 0;
    Use(page.FindLatestDumpOnDisk(index, sp, disk) + page.FindCRUindex(disk, 1, index));
    Use(page.GetDumpTimeString(index));
    std::ostringstream report;
    // The report goes to a string stream that is never read.
    Use(page.Report(report).IsOK());
    page.Dump();
}

}  // namespace

// Runs once before any input; the sink and the buffer are static because the trace and std::cout
// keep pointing at them for the rest of the process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static DropTrace drop;
    QW_SetTraceSink(&drop);
    // The reports are exercised, not read.
    static DropOutput output;
    // Every Dump printing to std::cout lands in DropOutput from here on.
    std::cout.rdbuf(&output);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input is skipped, so each later read of data[0] is in range.
    if (size == 0) return 0;
    // Each group builds its own pages from the same bytes, so no group depends on the state
    // another one leaves behind.
    Fixed(data, size);
    Page38(data, size);
    Page33(data, size);
    Page37(data, size);
    BuiltPage37(data, size);
    Page39(data, size);
    return 0;
}
