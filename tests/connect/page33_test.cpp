/*
 * Tests the page 0x33 reader: a header with flags, then up to 12 variable-length enclosure
 * descriptors, each holding LCC, power supply, fan pack, SPS and disk descriptors with their own
 * sizes. The Enclosure structs describe an image; EnclosureBytes and Page33Image lay it out with
 * counts, sizes and lengths filled in. InitializeLookupTable walks the loaded page and records
 * where each part lies. The per-element getters read through that table and must be called after
 * it. The walk keeps its results until it is run again, and bad counts stop it with an error.
 */
#include <gtest/gtest.h>

#include "connect/qw_page33.h"
#include "support/byte_writer.h"
#include "support/page_image.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::DumpOf;
using testsupport::ExpectFields;
using testsupport::FdCapture;
using testsupport::LoadPage;
using testsupport::TraceCapture;

// One element descriptor as the image builder writes it: id, revision, a zero byte and the status
// flags. Pad adds 0xEE up to the list's descriptor size.
struct Element {
    uint8_t id, revision, status;
};
// An LCC descriptor: id, revision, a zero byte, microcode, an 11-character serial and status, 16
// bytes before padding.
struct Lcc {
    uint8_t id, revision, microcode;
    std::string serial;  // 11 bytes
    uint8_t status;
};
// The enclosure fields and lists to write. lccSize and sizes give the per-list descriptor sizes
// the page declares; they can exceed the written bytes, and the space is then padded.
struct Enclosure {
    uint8_t id, revision, location, chassis, state;
    uint8_t fsh[5];  // descriptor bytes 7-11
    std::vector<Lcc> lccs;
    std::vector<Element> lists[4];  // power supplies, fan packs, SPSs, disks
    uint8_t lccSize = 16;
    uint8_t sizes[4] = {4, 4, 4, 4};
};

// Pads with 0xEE until the descriptor that began at from is size bytes long. It adds nothing if
// the descriptor is already that long.
void Pad(ByteWriter& w, size_t from, uint8_t size) {
    while (w.Size() < from + size) w.U8(0xEE);
}

// One enclosure descriptor, written field by field; its length field counts
// the bytes after it.
std::vector<uint8_t> EnclosureBytes(const Enclosure& e) {
    // Descriptor bytes 4-15 after the 4-byte id/revision/length header: location, chassis, state,
    // the five FSH bytes 7-11, two zero bytes, then the LCC count and LCC size.
    ByteWriter body(true);
    body.U8(e.location).U8(e.chassis).U8(e.state);
    for (uint8_t b : e.fsh) body.U8(b);
    body.U8(0).U8(0);
    body.U8(static_cast<uint8_t>(e.lccs.size())).U8(e.lccSize);
    for (const Lcc& l : e.lccs) {
        size_t start = body.Size();
        body.U8(l.id).U8(l.revision).U8(0).U8(l.microcode);
        for (char c : l.serial) body.U8(static_cast<uint8_t>(c));
        body.U8(l.status);
        // Each LCC is padded to the declared LCC size, so a reader that steps by that size lands
        // on the next LCC.
        Pad(body, start, e.lccSize);
    }
    for (int k = 0; k < 4; ++k) {
        // The four lists follow in a fixed order, each led by a count byte and a size byte. A
        // 2-byte list header is therefore present even for an empty list.
        body.U8(static_cast<uint8_t>(e.lists[k].size())).U8(e.sizes[k]);
        for (const Element& x : e.lists[k]) {
            size_t start = body.Size();
            body.U8(x.id).U8(x.revision).U8(0).U8(x.status);
            Pad(body, start, e.sizes[k]);
        }
    }
    ByteWriter w(true);
    // The 16-bit length counts only the body, so the whole descriptor is body + 4 bytes.
    w.U8(e.id).U8(e.revision).U16(static_cast<uint16_t>(body.Size())).Raw(body.Bytes());
    return w.Bytes();
}

std::vector<uint8_t> Page33Image(const std::vector<Enclosure>& enclosures, int count = -1) {
    ByteWriter body(true);
    for (const Enclosure& e : enclosures) body.Raw(EnclosureBytes(e));
    ByteWriter w(true);
    // The page length 9 + body makes the allocation 20 + body, with the first descriptor at byte
    // 20.
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0}).U8(0x33).U16(static_cast<uint16_t>(9 + body.Size()));
    // Bytes 11-18: revision, max page size, generation count, SP id and the two flag bytes 17 and
    // 18.
    w.U8(2).U16(0x1000).U16(77).U8(1).U8(0x15).U8(0x03);
    // A count of -1 writes the real number of enclosures. Any other count is written unchanged, so
    // the byte can disagree with the descriptors.
    w.U8(static_cast<uint8_t>(count < 0 ? enclosures.size() : count)).Raw(body.Bytes());
    return w.Bytes();
}

// The DPE: two LCCs, two power supplies, two fan packs, one SPS, two disks.
Enclosure Dpe() {
    // Status bytes chosen so that every flag getter is 1 on some element and 0 on another. The FSH
    // bytes 0x83 0xA5 0x01 0x5A 0x07 feed the FSH bit tests.
    Enclosure e{0, 1, 0, 3, 2, {0x83, 0xA5, 0x01, 0x5A, 0x07}, {}, {}};
    e.lccs = {{0, 2, 0x14, "SN000000001", 0x41}, {1, 2, 0x15, "SN000000002", 0x3E}};
    e.lists[0] = {{0, 3, 0x09}, {1, 3, 0x06}};
    e.lists[1] = {{0, 4, 0x05}, {1, 4, 0x02}};
    e.lists[2] = {{0, 5, 0x2A}};
    // The second disk has id 9, so GetDiskDriveID returns the stored id, not the index 1.
    e.lists[3] = {{0, 6, 0xA8}, {9, 6, 0x01}};
    return e;
}

// A DAE with bigger element descriptors and no SPS, no disks.
Enclosure Dae() {
    // DAE sizes: 16 + 2 × 20 + (2 + 2 × 6) + (2 + 2 × 5) + 2 + 2 = 86 bytes. Its FSH byte 11 =
    // 0x01 sets only FSH.
    Enclosure e{3, 7, 1, 4, 1, {0, 0, 0, 0, 0x01}, {}, {}};
    e.lccs = {{0, 8, 0x20, "DAE-LCC-A  ", 0x01}, {1, 8, 0x21, "DAE-LCC-B  ", 0x03}};
    e.lccSize = 20;
    e.lists[0] = {{0, 9, 0x08}, {1, 9, 0x04}};
    e.lists[1] = {{0, 10, 0x04}, {1, 10, 0x01}};
    e.sizes[0] = 6;
    e.sizes[1] = 5;
    return e;
}

TEST(QwPage33, HeaderFlags) {
    QW_Page33 page;
    ASSERT_EQ(page.GetBufferLength(), 65535u);
    LoadPage(page, Page33Image({Dpe()}));
    EXPECT_EQ(page.GetPageRevisionNumber(), 2);
    EXPECT_EQ(page.GetMaxPageSize(), 0x1000);
    EXPECT_EQ(page.GetGenerationCount(), 77);
    EXPECT_EQ(page.GetSPID(), 1);
    // byte 17 = 0x15: MFB, MD, LFE; byte 18 = 0x03: SLF (and DN, the same bit), FLF
    EXPECT_EQ(page.IsMFB(), 1);
    EXPECT_EQ(page.IsPLE(), 0);
    EXPECT_EQ(page.IsMD(), 1);
    EXPECT_EQ(page.IsDM(), 0);
    EXPECT_EQ(page.IsLFE(), 1);
    EXPECT_EQ(page.IsDN(), 1);
    EXPECT_EQ(page.IsSLF(), 1);
    EXPECT_EQ(page.IsFLF(), 1);
    EXPECT_EQ(page.GetNumberEnclosureDescriptors(), 1);
    // The five settable flags lie in bits 0-4 of byte 17. Flipping each of them turns 0x15 into
    // 0x0A, so no setter touches a neighbouring bit.
    page.SetMFB(0);
    page.SetPLE(1);
    page.SetMD(0);
    page.SetDM(1);
    page.SetLFE(0);
    EXPECT_EQ(page.GetData()[17], 0x0A);
}

TEST(QwPage33, TableFromTheWalk) {
    QW_Page33 page;
    LoadPage(page, Page33Image({Dpe(), Dae()}));
    // The walk must succeed before any per-enclosure getter is used; those getters read positions
    // the walk recorded.
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    // Status bytes per element: power supply 0x09/0x06, fans 0x05/0x02, SPS 0x2A and disks
    // 0xA8/0x01. Each getter reads one bit, and a flag is 1 only where that bit is set.
    ExpectFields({
        {"DPE id", page.GetEnclosureID(0), 0},
        {"DPE location", page.GetEnclosureLocation(0), 0},
        {"DPE chassis", page.GetChassisType(0), 3},
        {"DPE state", page.GetEnclosureState(0), 2},
        {"DPE CC", page.IsEnclosureCC(0), 1},
        {"DPE FLT", page.IsEnclosureFLT(0), 1},
        {"DPE LCCs", page.GetNumberLCC(0), 2},
        {"DPE PSs", page.GetNumberPowerSupplies(0), 2},
        {"DPE fans", page.GetNumberFanPackDescriptors(0), 2},
        {"DPE SPSs", page.GetNumberStandbyPowerSupplies(0), 1},
        {"DPE disks", page.GetNumberDiskDrives(0), 2},
        {"LCC 0 id", page.GetLCCID(0, 0), 0},
        {"LCC 1 microcode", page.GetLCCMicrocodeRev(0, 1), 0x15},
        // LCC status 0x41: EPO and INS only
        {"LCC 0 EPO", page.IsLCCEPO(0, 0), 1},
        {"LCC 0 PIB", page.IsLCCPIB(0, 0), 0},
        {"LCC 0 PMC", page.IsLCCPMC(0, 0), 0},
        {"LCC 0 EMB", page.IsLCCEMB(0, 0), 0},
        {"LCC 0 SNT", page.IsLCCSNT(0, 0), 0},
        {"LCC 0 FLT", page.IsLCCFLT(0, 0), 0},
        {"LCC 0 INS", page.IsLCCINS(0, 0), 1},
        // 0x3E: PIB, PMC, EMB, SNT, FLT
        {"LCC 1 PIB", page.IsLCCPIB(0, 1), 1},
        {"LCC 1 FLT", page.IsLCCFLT(0, 1), 1},
        {"LCC 1 INS", page.IsLCCINS(0, 1), 0},
        {"PS 1 id", page.GetPowerSupplyID(0, 1), 1},
        {"PS 0 THM", page.IsPowerSupplyTHM(0, 0), 1},
        {"PS 0 SDN", page.IsPowerSupplySDN(0, 0), 0},
        {"PS 1 SDN", page.IsPowerSupplySDN(0, 1), 1},
        {"PS 1 FLT", page.IsPowerSupplyFLT(0, 1), 1},
        {"PS 0 INS", page.IsPowerSupplyINS(0, 0), 1},
        {"fan 0 SFF", page.IsFanPackSFF(0, 0), 1},
        {"fan 0 MFF", page.IsFanPackMFF(0, 0), 0},
        {"fan 1 MFF", page.IsFanPackMFF(0, 1), 1},
        {"fan 0 INS", page.IsFanPackINS(0, 0), 1},
        {"fan 1 id", page.GetFanPackDescriptorID(0, 1), 1},
        {"SPS id", page.GetStandbyPowerSupplyID(0, 0), 0},
        // SPS 0x2A: ACF, LWB, FLT
        {"SPS ACF", page.IsStandbyPowerSupplyACF(0, 0), 1},
        {"SPS CHR", page.IsStandbyPowerSupplyCHR(0, 0), 0},
        {"SPS LWB", page.IsStandbyPowerSupplyLWB(0, 0), 1},
        {"SPS RPC", page.IsStandbyPowerSupplyRPC(0, 0), 0},
        {"SPS FLT", page.IsStandbyPowerSupplyFLT(0, 0), 1},
        {"SPS INS", page.IsStandbyPowerSupplyINS(0, 0), 0},
        // disk 0xA8: LAV, BYEA, BYEB; disk 0x01: no flag (bit 0 unused)
        {"disk 1 id", page.GetDiskDriveID(0, 1), 9},
        {"disk 0 LAV", page.IsDiskDriveLAV(0, 0), 1},
        {"disk 0 LBV", page.IsDiskDriveLBV(0, 0), 0},
        {"disk 0 BYEA", page.IsDiskDriveBYEA(0, 0), 1},
        {"disk 0 BYRA", page.IsDiskDriveBYRA(0, 0), 0},
        {"disk 0 BYEB", page.IsDiskDriveBYEB(0, 0), 1},
        {"disk 0 BYRB", page.IsDiskDriveBYRB(0, 0), 0},
        {"disk 0 FLT", page.IsDiskDriveFLT(0, 0), 0},
        {"disk 1 any flag",
         static_cast<uint32_t>(page.IsDiskDriveLAV(0, 1) + page.IsDiskDriveLBV(0, 1) +
                               page.IsDiskDriveBYEA(0, 1) + page.IsDiskDriveBYRA(0, 1) +
                               page.IsDiskDriveBYEB(0, 1) + page.IsDiskDriveBYRB(0, 1) +
                               page.IsDiskDriveFLT(0, 1)),
         0},
        {"DAE id", page.GetEnclosureID(1), 3},
        {"DAE CC", page.IsEnclosureCC(1), 0},
        {"DAE FLT", page.IsEnclosureFLT(1), 0},
        {"DAE LCC 1 microcode", page.GetLCCMicrocodeRev(1, 1), 0x21},
        {"DAE PS 0 THM", page.IsPowerSupplyTHM(1, 0), 1},
        {"DAE fan 0 SFF", page.IsFanPackSFF(1, 0), 1},
        {"DAE SPSs", page.GetNumberStandbyPowerSupplies(1), 0},
        {"DAE disks", page.GetNumberDiskDrives(1), 0},
    });
    // Serial numbers are returned as the full 11 bytes, trailing spaces included.
    EXPECT_EQ(page.GetLCCSerialNumber(0, 0), "SN000000001");
    EXPECT_EQ(page.GetLCCSerialNumber(1, 1), "DAE-LCC-B  ");
}

TEST(QwPage33, PageGettersFollowTheDescriptorSizes) {
    QW_Page33 page;
    LoadPage(page, Page33Image({Dpe(), Dae()}));
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    // DPE: 16 + 2 x 16 + 2 + 2 x 4 + 2 + 2 x 4 + 2 + 4 + 2 + 2 x 4 = 84 bytes.
    EXPECT_EQ(page.GetEnclosureDescriptorSize(0), 84u);
    // The DAE size adds the LCC, power supply and fan descriptor sizes it declares, not the 4 or
    // 16 bytes of content written into each.
    EXPECT_EQ(page.GetEnclosureDescriptorSize(1), 16u + 40 + 2 + 12 + 2 + 10 + 2 + 2);
    EXPECT_EQ(page.GetDescriptorRevisionNumber(0), 1);
    EXPECT_EQ(page.GetDescriptorRevisionNumber(1), 7);  // at 20 + 84 + 1
    // Sizes come from each list's size byte in the page, so DAE lists report 20, 6 and 5 bytes.
    EXPECT_EQ(page.GetLCCDescriptorSize(1), 20);
    EXPECT_EQ(page.GetPowerSupplyDescriptorSize(1), 6);
    EXPECT_EQ(page.GetFanPackDescriptorSize(1), 5);
    EXPECT_EQ(page.GetStandbyPowerSupplyDescriptorSize(0), 4);
    EXPECT_EQ(page.GetDiskDriveDescriptorSize(0), 4);
    EXPECT_EQ(page.GetLCCDescriptorRevisionNumber(1, 1), 8);
    EXPECT_EQ(page.GetPowerSupplyDescriptorRevisionNumber(1, 1), 9);
    EXPECT_EQ(page.GetFanPackDescriptorRevisionNumber(1, 1), 10);
    EXPECT_EQ(page.GetStandbyPowerSupplyDescriptorRevisionNumber(0, 0), 5);
    EXPECT_EQ(page.GetDiskDriveDescriptorRevisionNumber(0, 1), 6);
    // DPE bytes 7-11: 0x83 0xA5 0x01 0x5A 0x07
    struct {
        const char* what;
        int got, want;
    } bits[] = {
        {"FSHE_1", page.IsEnclosureFSHE_1(0), 1}, {"FSH9_1", page.IsEnclosureFSH9_1(0), 1},
        {"FSH8_1", page.IsEnclosureFSH8_1(0), 1}, {"FSH7_1", page.IsEnclosureFSH7_1(0), 1},
        {"FSH6_1", page.IsEnclosureFSH6_1(0), 0}, {"FSH5_1", page.IsEnclosureFSH5_1(0), 1},
        {"FSH4_1", page.IsEnclosureFSH4_1(0), 0}, {"FSH3_1", page.IsEnclosureFSH3_1(0), 0},
        {"FSH2_1", page.IsEnclosureFSH2_1(0), 1}, {"FSH1_1", page.IsEnclosureFSH1_1(0), 0},
        {"FSH0_1", page.IsEnclosureFSH0_1(0), 1}, {"FSHE_2", page.IsEnclosureFSHE_2(0), 0},
        {"FSH9_2", page.IsEnclosureFSH9_2(0), 0}, {"FSH8_2", page.IsEnclosureFSH8_2(0), 1},
        {"FSH7_2", page.IsEnclosureFSH7_2(0), 0}, {"FSH6_2", page.IsEnclosureFSH6_2(0), 1},
        {"FSH5_2", page.IsEnclosureFSH5_2(0), 0}, {"FSH4_2", page.IsEnclosureFSH4_2(0), 1},
        {"FSH3_2", page.IsEnclosureFSH3_2(0), 1}, {"FSH2_2", page.IsEnclosureFSH2_2(0), 0},
        {"FSH1_2", page.IsEnclosureFSH1_2(0), 1}, {"FSH0_2", page.IsEnclosureFSH0_2(0), 0},
        {"FSH", page.IsEnclosureFSH(0), 1},       {"DAE FSH", page.IsEnclosureFSH(1), 1},
    };
    // FSH set 1 sits in bytes 7-8 and set 2 in bytes 9-10. Slots 0-7 are bits of the second byte,
    // slots 8 and 9 are bits 0 and 1 of the first, and E_1 is bit 7 of byte 7. FSH itself is bit 0
    // of byte 11.
    for (const auto& b : bits) EXPECT_EQ(b.got, b.want) << b.what;
}

TEST(QwPage33, FshSetters) {
    QW_Page33 page;
    LoadPage(page, Page33Image({Dpe(), Dae()}));
    // No InitializeLookupTable call comes before these setters, and enclosure 1 is still found at
    // 20 + 84.
    const uint32_t dae = 20 + 84;
    page.SetFSH1(1, 3, 1);  // bit 3 of E + 8
    page.SetFSH2(1, 9, 1);  // bit 1 of E + 9
    page.SetFSH1(1, 8, 1);  // bit 0 of E + 7
    page.SetFSH2(1, 0, 1);  // bit 0 of E + 10
    // FSH is bit 0 of descriptor byte 11, so clearing it turns the DAE's 0x01 into 0x00.
    page.SetEnclosureFSH(1, 0);
    EXPECT_EQ(page.GetData()[dae + 7], 0x01);
    EXPECT_EQ(page.GetData()[dae + 8], 0x08);
    EXPECT_EQ(page.GetData()[dae + 9], 0x02);
    EXPECT_EQ(page.GetData()[dae + 10], 0x01);
    EXPECT_EQ(page.GetData()[dae + 11], 0x00);
    page.SetEnclosureFSH9_1(0, 0);
    page.SetEnclosureFSH8_1(0, 0);
    page.SetEnclosureFSH7_1(0, 0);
    page.SetEnclosureFSH6_1(0, 1);
    page.SetEnclosureFSH0_2(0, 1);
    page.SetEnclosureFSH9_2(0, 1);
    EXPECT_EQ(page.GetData()[27], 0x80);  // FSHE_1 has no setter and stays
    EXPECT_EQ(page.GetData()[28], 0x65);
    EXPECT_EQ(page.GetData()[29], 0x03);
    EXPECT_EQ(page.GetData()[30], 0x5B);

    // The page is 190 bytes long, so these 200 bytes cover all of it. Each rejected setter below
    // must leave every byte unchanged.
    std::vector<uint8_t> before(page.GetData(), page.GetData() + 200);
    TraceCapture trace;
    // Slot 10 is past FSH9, and enclosure 2 is past the two present, so each call traces its
    // indexes and writes nothing.
    page.SetFSH1(1, 10, 1);
    page.SetFSH2(2, 0, 1);
    page.SetEnclosureFSH3_2(2, 1);
    EXPECT_EQ(std::vector<uint8_t>(page.GetData(), page.GetData() + 200), before);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "QW_Page33::SetFSH1() -- index var|disk out of range  1 10",
                                 "QW_Page33::SetFSH2() -- index var|disk out of range  2 0",
                                 "QW_Page33::SetEnclosureFSH3_2() -- index var out of range  2",
                             }));
}

TEST(QwPage33, IndexesOutOfRange) {
    QW_Page33 page;
    LoadPage(page, Page33Image({Dpe()}));
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    TraceCapture trace;
    // With one enclosure present, index 1 is rejected by the size getters and the FSH getters,
    // which return 0 and trace.
    EXPECT_EQ(page.GetLCCDescriptorSize(1), 0);
    EXPECT_EQ(page.IsEnclosureFSHE_1(1), 0);
    // Disk index 2 is past the DPE's two disks, so the revision getter returns 0 and traces.
    EXPECT_EQ(page.GetDiskDriveDescriptorRevisionNumber(0, 2), 0);
    EXPECT_EQ(page.GetEnclosureDescriptorSize(1), 0u);
    // The table has 12 records of 2 LCCs and 10 disks.
    EXPECT_EQ(page.GetEnclosureID(12), 0);
    // LCC index 2 and disk index 10 fall outside the table's record, which has room for 2 LCCs and
    // 10 disks.
    EXPECT_EQ(page.GetLCCSerialNumber(0, 2), "");
    EXPECT_EQ(page.IsDiskDriveFLT(0, 10), 0);
    EXPECT_EQ(page.GetDiskDriveID(0, 9), 0);  // inside the record: no message
    EXPECT_EQ(
        trace.Lines(),
        (std::vector<std::string>{
            "QW_PAge33::GetLCCDescriptorSize() -- index var out of range  1",
            "QW_Page33::IsEnclosureFSHE_1() -- index var out of range  1",
            "QW_Page33::GetDiskDriveDescriptorRevisionNumber() -- index var out of range  0 2",
            "QW_Page33::GetEnclosureDescriptorSize() -- index var out of range  1 1",
            "QW_Page33::GetEnclosureID() -- index var out of range  12",
            "QW_Page33::GetLCCSerialNumber() -- index var out of range  0 2",
            "QW_Page33::IsDiskDriveFLT() -- index var out of range  0 10",
        }));
}

TEST(QwPage33, CountErrorsStopTheWalk) {
    auto withList = [](int list, size_t n) {
        Enclosure e = Dpe();
        if (list < 0) {
            // A negative list index means LCCs: the LCC list is grown by copies of the first LCC.
            // Otherwise the chosen element list is resized.
            e.lccs.resize(n, e.lccs[0]);
        } else {
            e.lists[list].resize(n, Element{7, 7, 0});
        }
        return e;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* description;
        // The four debug values the walk reports. The first is the rejected count; the second is
        // set only for the power supply case, where it is the offset of the count byte.
        uint32_t debug[4];
    } cases[] = {
        {"no enclosure", Page33Image({Dpe()}, 0), "Invalid number of enclosures", {0, 0, 0, 0}},
        {"13 enclosures", Page33Image({Dpe()}, 13), "Invalid number of enclosures", {13, 0, 0, 0}},
        {"3 LCCs", Page33Image({Dpe(), withList(-1, 3)}), "Invalid number of LCCs", {3, 0, 0, 0}},
        // The count byte lies at 20 + 16 + 2 x 16 = 68.
        {"1 power supply",
         Page33Image({withList(0, 1)}),
         "Invalid number of power supplies",
         {1, 68, 0, 0}},
        {"3 fans", Page33Image({Dpe(), withList(1, 3)}), "Invalid number of fans", {3, 0, 0, 0}},
        {"3 SPSs",
         Page33Image({withList(2, 3)}),
         "Invalid number of stand-by power supplies",
         {3, 0, 0, 0}},
        {"11 disks", Page33Image({withList(3, 11)}), "Invalid number of disks", {11, 0, 0, 0}},
    };
    // Each case has a count outside the limits these images show: enclosures 1-12, at most 2 LCCs,
    // fans or SPSs, at most 10 disks, and a power supply count of 1 rejected.
    for (const Case& c : cases) {
        QW_Page33 page;
        LoadPage(page, c.image);
        QW_DebugErrorMessage e = page.InitializeLookupTable();
        EXPECT_FALSE(e.IsOK()) << c.what;
        EXPECT_STREQ(e.GetDescription(), c.description) << c.what;
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_Page33::InitializeLookupTable()");
        EXPECT_EQ(e.GetDebugValue1(), c.debug[0]) << c.what;
        EXPECT_EQ(e.GetDebugValue2(), c.debug[1]) << c.what;
        EXPECT_EQ(e.GetDebugValue3(), c.debug[2]) << c.what;
        EXPECT_EQ(e.GetDebugValue4(), c.debug[3]) << c.what;
    }
    // Records before the bad enclosure are filled; the bad list's count is
    // never stored beyond its room.
    QW_Page33 page;
    // The DPE walks fully before the second enclosure's 3 fans stop the walk. The failed record
    // keeps a fan count of 0 rather than 3.
    LoadPage(page, Page33Image({Dpe(), withList(1, 3)}));
    EXPECT_FALSE(page.InitializeLookupTable().IsOK());
    EXPECT_EQ(page.GetNumberDiskDrives(0), 2);
    EXPECT_EQ(page.GetNumberFanPackDescriptors(1), 0);
}

TEST(QwPage33, EachReadOfTheTableTakesTheDescriptorSizesAfresh) {
    QW_Page33 page;
    LoadPage(page, Page33Image({Dae(), Dpe()}));
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    // The DAE comes first here, so enclosure 0 is 86 bytes long.
    EXPECT_EQ(page.GetEnclosureDescriptorSize(0), 86u);
    LoadPage(page, Page33Image({Dpe(), Dae()}));
    EXPECT_EQ(page.GetEnclosureDescriptorSize(0), 86u);  // kept until the page is read again
    ASSERT_TRUE(page.InitializeLookupTable().IsOK());
    EXPECT_EQ(page.GetEnclosureDescriptorSize(0), 84u);
    EXPECT_EQ(page.GetDescriptorRevisionNumber(1), 7);
}

TEST(QwPage33, Dump) {
    Enclosure e = Dpe();
    // Removing the SPSs and keeping only the first disk makes the descriptor 84 − 8 = 76 bytes.
    // The page is then 20 + 76 = 96 (0x60).
    e.lists[2].clear();
    e.lists[3].resize(1);
    QW_Page33 page;
    LoadPage(page, Page33Image({e}));
    std::string fsh;
    const char* names[] = {"E_1", "9_1", "8_1", "7_1", "6_1", "5_1", "4_1", "3_1",
                           "2_1", "1_1", "0_1", "E_2", "9_2", "8_2", "7_2", "6_2",
                           "5_2", "4_2", "3_2", "2_2", "1_2", "0_2"};
    // These are the bits of the DPE's FSH bytes 0x83 0xA5 0x01 0x5A in dump order: set 1 from E
    // down to 0, then set 2.
    const int values[] = {1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0};
    for (int k = 0; k < 22; ++k)
        fsh += std::string("\tFSH") + names[k] + "(0): " + std::to_string(values[k]) + "\n";
    // No InitializeLookupTable call precedes the dump. The empty SPS list still prints its count
    // and size but no entries.
    EXPECT_EQ(DumpOf(page),
              "\nPage 33 -- Enclosure Configuration Page\n"
              "\tPageCode: 0x33\n\tLength: 0x60\n\tRevisionNumber: 2\n\tMaxPageLength: 0x1000\n"
              "\tGenerationCount: 77\n"
              "\tSPID: 1\n\tMFB: 1\n\tPLE: 0\n\tMD:  1\n\tDM:  0\n\tLFE: 1\n\tDN:  1\n\tSLF: "
              "1\n\tFLF: 1\n"
              "\tNumberEnclosureDescriptors: 1\n"
              "\tEnclosureID(0): 0\n\tEnclosureDescriptorRevisionNumber(0): 1\n"
              "\tEnclosureDescriptorSize(0): 76\n\tEnclosureLocation(0): 0\n\tChassisType(0): 3\n"
              "\tState(0): 2\n" +
                  fsh +
                  "\tCC(0):  1\n\tFLT(0): 1\n\tFSH(0): 1\n"
                  "\tNumberLCC(0): 2\n\tLCCDescriptorSize(0): 16\n"
                  "\t\tLCC ID(0): 0\n\t\tGetLCCDescriptorRevisionNumber(0): "
                  "2\n\t\tGetLCCMicrocodeRev(0): 20\n"
                  "\t\tGetLCCSerialNumber(0): SN000000001\n"
                  "\t\tEPO(0): 1\n\t\tPIB(0): 0\n\t\tPMC(0): 0\n\t\tEMB(0): 0\n\t\tSNT(0): "
                  "0\n\t\tFLT(0): 0\n\t\tINS(0): 1\n"
                  "\t\tLCC ID(1): 1\n\t\tGetLCCDescriptorRevisionNumber(1): "
                  "2\n\t\tGetLCCMicrocodeRev(1): 21\n"
                  "\t\tGetLCCSerialNumber(1): SN000000002\n"
                  "\t\tEPO(1): 0\n\t\tPIB(1): 1\n\t\tPMC(1): 1\n\t\tEMB(1): 1\n\t\tSNT(1): "
                  "1\n\t\tFLT(1): 1\n\t\tINS(1): 0\n"
                  "\tNumberPowerSupplies(0): 2\n\tPowerSupplyDescriptorSize(0): 4\n"
                  "\t\tPowerSupplyID(0): 0\n\t\tPowerSupplyDescriptorRevisionNumber(0): 3\n"
                  "\t\tTHM(0): 1\n\t\tSDN(0): 0\n\t\tFLT(0): 0\n\t\tINS(0): 1\n"
                  "\t\tPowerSupplyID(1): 1\n\t\tPowerSupplyDescriptorRevisionNumber(1): 3\n"
                  "\t\tTHM(1): 0\n\t\tSDN(1): 1\n\t\tFLT(1): 1\n\t\tINS(1): 0\n"
                  "\tNumberFanPackDescriptors(0): 2\n\tFanPackDescriptorSize(0): 4\n"
                  "\t\tFanPackDescriptorID(0): 0\n\t\tFanPackDescriptorRevisionNumber(0): 4\n"
                  "\t\tSFF(0): 1\n\t\tMFF(0): 0\n\t\tINS(0): 1\n"
                  "\t\tFanPackDescriptorID(1): 1\n\t\tFanPackDescriptorRevisionNumber(1): 4\n"
                  "\t\tSFF(1): 0\n\t\tMFF(1): 1\n\t\tINS(1): 0\n"
                  "\tNumberStandbyPowerSupplies(0): 0\n\tStandbyPowerSupplyDescriptorSize(0): 4\n"
                  "\tNumberDiskDrives(0): 1\n\tDiskDriveDescriptorSize(0): 4\n"
                  "\t\tDiskDriveID(0): 0\n\t\tDiskDriveDescriptorRevisionNumber(0): 6\n"
                  "\t\tLAV(0): 1\n\t\tLBV(0): 0\n\t\tBYEA(0): 1\n\t\tBYRA(0): 0\n\t\tBYEB(0): "
                  "1\n\t\tBYRB(0): 0\n"
                  "\t\tFLT(0):  0\n\n");
}

TEST(QwPage33, DumpOfABadPageShowsOnlyTheError) {
    Enclosure bad = Dae();
    // Three fans in the DAE make the walk fail after the DPE has been recorded.
    bad.lists[1].resize(3, Element{0, 0, 0});
    QW_Page33 page;
    LoadPage(page, Page33Image({Dpe(), bad}));
    // Captures file descriptor 2, where the dump writes the walk's error text; the returned dump
    // stops after the title.
    FdCapture err(2);
    EXPECT_EQ(DumpOf(page), "\nPage 33 -- Enclosure Configuration Page\n");
    EXPECT_NE(err.Text().find("Invalid number of fans"), std::string::npos);
}

}  // namespace
