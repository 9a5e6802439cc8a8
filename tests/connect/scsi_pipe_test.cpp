// The SCSI pipe against simulated pass-through devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "connect/qw_page.h"
#include "connect/qw_page33.h"
#include "connect/qw_page38.h"
#include "connect/qw_scsi_commands.h"
#include "connect/qw_scsi_pipe.h"
#include "sim/sim_sp.h"
#include "support/byte_writer.h"
#include "support/trace_capture.h"

namespace {

using platform::ScsiDirection;
using sim::Bytes;
using sim::SimScsiBackend;
using sim::SimSp;
using testsupport::ByteWriter;
using testsupport::Hex;
using Form = QW_ScsiPipe::NameForm;

// A 40-byte page 0x26 whose byte 1, 38, counts the bytes after the first two. Every later byte
// holds its own index, so any byte's value shows where it came from.
Bytes Page26() {
    Bytes p(40);
    p[0] = 0x26;
    p[1] = 38;
    for (size_t i = 2; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i);
    return p;
}

// Checks every field of a failed result; debug values left out are expected to be 0.
void ExpectError(const QW_DebugErrorMessage& e, const char* origin, const std::string& description,
                 uint32_t d1 = 0, uint32_t d2 = 0, uint32_t d3 = 0) {
    EXPECT_EQ(e.IsOK(), 0);
    EXPECT_STREQ(e.GetErrorOrigination(), origin);
    EXPECT_EQ(e.GetDescription(), description);
    EXPECT_EQ(e.GetDebugValue1(), d1);
    EXPECT_EQ(e.GetDebugValue2(), d2);
    EXPECT_EQ(e.GetDebugValue3(), d3);
}

// sp_ serves page 0x26 and is registered as /dev/sg4 at port 2, bus 0, target 1, LUN 3, so both
// "/dev/sg4" and "SCSI2:0:1:3" reach it.
class ScsiPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        sp_.SetPage(0x26, Page26());
        backend_.AddDevice("/dev/sg4", sp_, platform::ScsiAddress{2, 0, 1, 3});
    }

    // A 48-byte buffer, an 8-byte header plus the 40-byte page, filled with 0xEE so any byte the
    // pipe did not write stands out.
    struct Page {
        Bytes storage = Bytes(48, 0xEE);
        QW_GenericModePage page{storage.data(), 48, 48, 38, 0x26, 0};
    };

    SimSp sp_;
    SimScsiBackend backend_;
};

TEST(ScsiPipeNames, Forms) {
    struct Case {
        const char* name;
        Form form;
        const char* path;
        int port, bus, target, lun;
    } cases[] = {
        {"spb", Form::kSpSearch, "", 0, 0, 0, 0},
        {"SPA", Form::kSpSearch, "", 0, 0, 0, 0},
        {"SPAB", Form::kSpNode, "/dev/KELVORA_SPAB", 0, 0, 0, 0},
        {"Sp1", Form::kSpNode, "/dev/KELVORA_SP1", 0, 0, 0, 0},
        {"SCSI2:0:1:3", Form::kScsiAddress, "", 2, 0, 1, 3},
        {"\\\\.\\scsi2:0:1:3", Form::kScsiAddress, "", 2, 0, 1, 3},
        {"Scsi12:1", Form::kScsiAddress, "", 12, 1, 0, 0},
        {"SCSI3", Form::kScsiAddress, "", 3, 0, 0, 0},
        {"SCSI1::5:", Form::kScsiAddress, "", 1, 0, 5, 0},
        {"0", Form::kDriveNumber, "/dev/sg0", 0, 0, 0, 0},
        {"12", Form::kDriveNumber, "/dev/sg12", 0, 0, 0, 0},
        {"/dev/sg3", Form::kPath, "/dev/sg3", 0, 0, 0, 0},
        {"", Form::kPath, "", 0, 0, 0, 0},
        {"SCSI:0:1:3", Form::kInvalid, "", 0, 0, 0, 0},
        {"SCSIx:0:1:3", Form::kInvalid, "", 0, 0, 0, 0},
        {"SCSI2:0:1:3:4", Form::kInvalid, "", 0, 0, 0, 0},
        {"SCSI2:0:256:3", Form::kInvalid, "", 0, 0, 0, 0},
        {"SCSI2:0:-1:3", Form::kInvalid, "", 0, 0, 0, 0},
        {"SCSI1000:0:0:0", Form::kInvalid, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QW_ScsiPipe::ParsedName p = QW_ScsiPipe::ParseDeviceName(c.name);
        EXPECT_EQ(p.form, c.form) << c.name;
        // Invalid names are checked only for their form.
        if (c.form == Form::kInvalid) continue;
        EXPECT_EQ(p.devicePath, c.path) << c.name;
        EXPECT_EQ(p.portNumber, c.port) << c.name;
        EXPECT_EQ(p.pathId, c.bus) << c.name;
        EXPECT_EQ(p.targetId, c.target) << c.name;
        EXPECT_EQ(p.lun, c.lun) << c.name;
        if (c.form == Form::kSpSearch) {
            // The third letter picks the SP: 0 for A, 1 for B.
            EXPECT_EQ(p.spId, std::toupper(static_cast<unsigned char>(c.name[2])) == 'A' ? 0 : 1) << c.name;
        }
    }
}

// A new pipe opens nothing. The second constructor argument does not turn keep-open on, and
// SetSpeed succeeds without a device.
TEST_F(ScsiPipeTest, ConstructionKeepsEverythingClosed) {
    QW_ScsiPipe pipe("/dev/sg4", 1, "A-", 1);
    EXPECT_EQ(pipe.GetKeepOpen(), 0);
    EXPECT_EQ(pipe.IsClosed(), 1);
    EXPECT_EQ(pipe.GetCreatorText(), "A-");
    EXPECT_EQ(pipe.GetCreatorNumber(), 1);
    EXPECT_EQ(pipe.SetSpeed(1234).IsOK(), 1);
    EXPECT_EQ(backend_.Opens(), 0);
}

// A MODE SENSE(10) with byte 1 0x08 for page 0x26, allocation 48 in bytes 7 and 8. The reply's
// mode data length 46 is the 48 bytes less the two length bytes. The device is opened for this one
// command and closed after it.
TEST_F(ScsiPipeTest, ModeSenseOpensSendsAndCloses) {
    QW_ScsiPipe pipe("/dev/sg4", 1, "", 0);
    Page p;
    QW_DebugErrorMessage e = pipe.ExecuteModeSense(p.page);
    ASSERT_EQ(e.IsOK(), 1) << e.GetDescription();
    // Header (mode data length 46), then the page.
    Bytes want = {0x00, 46, 0, 0, 0, 0, 0, 0};
    Bytes page = Page26();
    want.insert(want.end(), page.begin(), page.end());
    EXPECT_EQ(p.storage, want);
    ASSERT_EQ(sp_.Cdbs().size(), 1u);
    const SimSp::CdbRecord r = sp_.Cdbs()[0];
    EXPECT_EQ(Hex(r.cdb), Hex(ByteWriter(true).Raw({0x5A, 0x08, 0x26, 0, 0, 0, 0, 0, 48, 0}).Bytes()));
    EXPECT_EQ(r.direction, ScsiDirection::kIn);
    EXPECT_EQ(r.dataLength, 48u);
    // Ordinary commands get a 30-second timeout.
    EXPECT_EQ(r.timeoutSeconds, 30u);
    EXPECT_EQ(backend_.Opens(), 1);
    EXPECT_EQ(backend_.OpenDevices(), 0);
    EXPECT_EQ(pipe.IsClosed(), 1);
    EXPECT_EQ(pipe.GetDevicePath(), "/dev/sg4");
}

// The header is zeroed and one page byte changed before the select. MODE SELECT(10) carries all 48
// bytes, the SP keeps what follows the header, and the caller's buffer is left as it was.
TEST_F(ScsiPipeTest, ModeSelectSendsTheWholeBuffer) {
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    std::fill(p.storage.begin(), p.storage.begin() + 8, 0);
    p.storage[30] = 0x77;
    Bytes sent = p.storage;
    ASSERT_EQ(pipe.ExecuteModeSelect(p.page).IsOK(), 1);
    const SimSp::CdbRecord r = sp_.Cdbs().back();
    EXPECT_EQ(Hex(r.cdb), Hex(ByteWriter(true).Raw({0x55, 0, 0, 0, 0, 0, 0, 0, 48, 0}).Bytes()));
    EXPECT_EQ(r.direction, ScsiDirection::kOut);
    EXPECT_EQ(r.dataOut, sent);
    EXPECT_EQ(sp_.GetPage(0x26), Bytes(sent.begin() + 8, sent.end()));
    EXPECT_EQ(p.storage, sent);  // a SCSI select leaves the page as it was
}

// The allocation length must fit the 48-byte buffer and not be too small: 49 and 70000 exceed it,
// 7 and -1 fall short. Value 1 is the allocation as unsigned (-1 gives 0xFFFFFFFF), value 2 is the
// buffer length, and no device is opened.
TEST_F(ScsiPipeTest, ModeSelectRefusesLengthsOutsideThePage) {
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    Bytes storage(48);
    for (int allocation : {49, 7, -1, 70000}) {
        QW_GenericModePage page(storage.data(), 48, allocation, 0, 0x26, 0);
        ExpectError(pipe.ExecuteModeSelect(page), "QW_ScsiPipe::ExecuteModeSelect()", "Value out of range",
                    static_cast<uint32_t>(allocation), 48);
    }
    EXPECT_EQ(backend_.Opens(), 0);
}

// Opening by address resolves the device path, then sends INQUIRY with 0x60 = 96 bytes of
// allocation to check the unit before the mode sense goes out.
TEST_F(ScsiPipeTest, AddressedUnitIsCheckedByInquiry) {
    QW_ScsiPipe pipe("SCSI2:0:1:3", 0, "", 0);
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    EXPECT_EQ(pipe.GetDevicePath(), "/dev/sg4");
    EXPECT_EQ(pipe.GetPortNumber(), 2);
    EXPECT_EQ(pipe.GetTargetId(), 1);
    EXPECT_EQ(pipe.GetLun(), 3);
    ASSERT_EQ(sp_.Cdbs().size(), 2u);
    EXPECT_EQ(Hex(sp_.Cdbs()[0].cdb), Hex(Bytes{0x12, 0, 0, 0, 0x60, 0}));
    EXPECT_EQ(sp_.Cdbs()[1].cdb[0], 0x5A);

    // The same unit reached by its path is not checked.
    QW_ScsiPipe direct("/dev/sg4", 0, "", 0);
    ASSERT_EQ(direct.ExecuteModeSense(p.page).IsOK(), 1);
    // Only the mode sense is added, for three CDBs in all.
    EXPECT_EQ(sp_.Cdbs().size(), 3u);
}

// Vendor bytes 8 to 15 of the INQUIRY data read "OTHER", so the unit is refused after the INQUIRY
// alone and the device is closed again.
TEST_F(ScsiPipeTest, ForeignUnitIsRefusedAndClosed) {
    Bytes inquiry(96, 0);
    std::memcpy(&inquiry[8], "OTHER   ", 8);
    sp_.SetInquiry(inquiry);
    QW_ScsiPipe pipe("SCSI2:0:1:3", 0, "", 0);
    Page p;
    ExpectError(pipe.ExecuteModeSense(p.page), "QW_ScsiPipe::_openPipe()", "Not a supported LUN type");
    EXPECT_EQ(backend_.OpenDevices(), 0);
    EXPECT_EQ(pipe.IsClosed(), 1);
    EXPECT_EQ(sp_.Cdbs().size(), 1u);  // the INQUIRY only

    // A unit that fails the INQUIRY, and one that returns too little of it.
    sp_.QueueSense(SimSp::FixedSense(0x05, 0x24, 0x00));
    // An INQUIRY that ends in a check condition is reported from the open as EIO.
    ExpectError(pipe.ExecuteModeSense(p.page), "QW_ScsiPipe::_openPipe()", "Input/output error (Error code 5)", EIO);
    // Ten bytes of INQUIRY data end before the vendor field is complete and are refused like a
    // foreign unit.
    sp_.SetInquiry(Bytes{0, 0, 2, 0, 4, 0, 0, 0, 'Z', 'N'});
    ExpectError(pipe.ExecuteModeSense(p.page), "QW_ScsiPipe::_openPipe()", "Not a supported LUN type");
    EXPECT_EQ(backend_.OpenDevices(), 0);
}

// Open errors carry the errno as value 1. No unit at port 5 gives ENODEV, a name without a port
// number EINVAL, a refused open EACCES, and the SP1 node, which the backend does not know, ENOENT.
// None of them reaches sp_.
TEST_F(ScsiPipeTest, OpenFailures) {
    Page p;
    QW_ScsiPipe nowhere("SCSI5:0:0:0", 0, "", 0);
    ExpectError(nowhere.ExecuteModeSense(p.page), "QW_ScsiPipe::_openPipe()", "No such device (Error code 19)", ENODEV);
    QW_ScsiPipe bad("SCSI:0:0:0", 0, "", 0);
    ExpectError(bad.ExecuteModeSense(p.page), "QW_ScsiPipe::_openPipe()", "Invalid argument (Error code 22)", EINVAL);
    backend_.FailOpen("/dev/sg4", EACCES);
    QW_ScsiPipe denied("/dev/sg4", 0, "", 0);
    ExpectError(denied.ExecuteModeSense(p.page), "QW_ScsiPipe::_openPipe()", "Permission denied (Error code 13)",
                EACCES);
    QW_ScsiPipe missing("SP1", 0, "", 0);
    ExpectError(missing.ExecuteModeSense(p.page), "QW_ScsiPipe::_openPipe()",
                "No such file or directory (Error code 2)", ENOENT);
    EXPECT_EQ(sp_.Cdbs().size(), 0u);
}

// An SP's page 0x26 with its SP ID.
Bytes ReportOfSp(uint8_t spId) {
    Bytes p = Page26();
    p[3] = spId;
    return p;
}

// The generic devices are tried in order: sg0 fails to open, sg1 is not a supported unit, sg2 has
// no page 0x26 set, sg3 is SP A and sg4 is SP B.
TEST(ScsiPipeSpNames, TheSpIsFoundAmongTheGenericDevices) {
    SimSp spA, spB, other, noReport;
    spA.SetPage(0x26, ReportOfSp(0));
    spB.SetPage(0x26, ReportOfSp(1));
    Bytes foreign(96, 0);
    std::memcpy(&foreign[8], "OTHER   ", 8);
    other.SetInquiry(foreign);
    other.SetPage(0x26, ReportOfSp(1));
    SimScsiBackend backend;
    backend.AddDevice("/dev/sg0", spA);  // added twice below: unreachable
    backend.AddDevice("/dev/sg1", other);
    backend.AddDevice("/dev/sg2", noReport);
    backend.AddDevice("/dev/sg3", spA);
    backend.AddDevice("/dev/sg4", spB);
    backend.FailOpen("/dev/sg0", EACCES);

    struct Case {
        const char* name;
        const char* path;
        SimSp* sp;
    } cases[] = {{"SPB", "/dev/sg4", &spB}, {"spa", "/dev/sg3", &spA}};
    // Each name is found by asking devices in turn until one's page 0x26 names the SP wanted; the
    // device opened for the search is closed afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QW_ScsiPipe pipe(c.name, 0, "", 0);
        Bytes storage(48, 0);
        QW_GenericModePage page(storage.data(), 48, 48, 38, 0x26, 0);
        ASSERT_EQ(pipe.ExecuteModeSense(page).IsOK(), 1);
        EXPECT_EQ(pipe.GetDevicePath(), c.path);
        EXPECT_EQ(storage[11], c.sp == &spA ? 0 : 1) << "the page came from the SP named";
        EXPECT_EQ(backend.OpenDevices(), 0);
    }
    // The foreign unit was asked for its identity only; the unit without a
    // report page was asked for it and left.
    for (const SimSp::CdbRecord& r : other.Cdbs()) EXPECT_EQ(r.cdb[0], 0x12);
    // sg2 comes before both sg3 and sg4, so each of the two searches passed through it.
    EXPECT_EQ(noReport.Cdbs().size(), 4u);  // INQUIRY and MODE SENSE, for each name

    // The next open tries the device found first: only the SP's device is
    // asked (identity, report page, then the command).
    QW_ScsiPipe pipe("SPB", 0, "", 0);
    Bytes storage(48, 0);
    QW_GenericModePage page(storage.data(), 48, 48, 38, 0x26, 0);
    ASSERT_EQ(pipe.ExecuteModeSense(page).IsOK(), 1);
    // Counts taken after the first command's search, so the next command's effect is measured
    // alone.
    size_t otherAsked = other.Cdbs().size();
    size_t spBAsked = spB.Cdbs().size();
    ASSERT_EQ(pipe.ExecuteModeSense(page).IsOK(), 1);
    EXPECT_EQ(other.Cdbs().size(), otherAsked);
    EXPECT_EQ(spB.Cdbs().size(), spBAsked + 3);

    // The SP's device gone: no other device answers for SP B.
    backend.FailOpen("/dev/sg4", ENODEV);
    // With sg4 gone and sg3 answering as SP A, no device names SP B, and the error reports ENODEV.
    ExpectError(pipe.ExecuteModeSense(page), "QW_ScsiPipe::_openPipe()",
                "No SCSI generic device answers as storage processor SP B", ENODEV);
    EXPECT_EQ(pipe.IsClosed(), 1);
    EXPECT_EQ(backend.OpenDevices(), 0);
}

// An empty backend has no device to search, which gives the same ENODEV error.
TEST(ScsiPipeSpNames, NoGenericDeviceAtAll) {
    SimScsiBackend backend;
    QW_ScsiPipe pipe("SPA", 0, "", 0);
    Bytes storage(48, 0);
    QW_GenericModePage page(storage.data(), 48, 48, 38, 0x26, 0);
    ExpectError(pipe.ExecuteModeSense(page), "QW_ScsiPipe::_openPipe()",
                "No SCSI generic device answers as storage processor SP A", ENODEV);
}

// A backend whose every open fails as not a SCSI node, and whose address lookup yields /dev/st0.
// The error names either the path given or the one the address resolved to, with the code as value
// 1.
TEST(ScsiPipeNodes, ANodeTheBackendDoesNotOpenIsNamedInTheError) {
    class Refusing : public platform::ScsiBackend {
    public:
        int Open(const std::string&, std::unique_ptr<platform::ScsiDevice>&) override {
            return platform::kErrorNotScsiNode;
        }
        std::string FindByAddress(const platform::ScsiAddress&) override { return "/dev/st0"; }
    } refusing;
    platform::ScsiBackend* previous = platform::SetScsiBackend(&refusing);
    Bytes storage(48, 0);
    QW_GenericModePage page(storage.data(), 48, 48, 38, 0x26, 0);
    QW_ScsiPipe byPath("/dev/nst0", 0, "", 0);
    ExpectError(byPath.ExecuteModeSense(page), "QW_ScsiPipe::_openPipe()",
                "Not a SCSI generic or SCSI disk device: /dev/nst0", platform::kErrorNotScsiNode);
    QW_ScsiPipe byAddress("SCSI1:0:2:0", 0, "", 0);
    ExpectError(byAddress.ExecuteModeSense(page), "QW_ScsiPipe::_openPipe()",
                "Not a SCSI generic or SCSI disk device: /dev/st0", platform::kErrorNotScsiNode);
    // SetScsiBackend returns the backend it replaces, which is put back here for later tests.
    platform::SetScsiBackend(previous);
}

TEST(ScsiPipeModeSelect, DataOutIsThePagesTransferLengthNotItsBuffer) {
    // Pages 0x33 and 0x38 are received into 65535-byte buffers; the select
    // sends what the page holds.
    SimSp sp;
    SimScsiBackend backend;
    backend.AddDevice("/dev/sg1", sp);
    QW_ScsiPipe pipe("/dev/sg1", 0, "", 0);
    QW_Page33 enclosures;
    QW_Page38 memory;
    struct Case {
        QW_ModePage* page;
        uint8_t code;
        uint16_t pageLength;
    } cases[] = {{&enclosures, 0x33, 120}, {&memory, 0x38, 53}};
    // Each page is laid out as an 8-byte header, the page code at byte 8, a 16-bit page length at
    // bytes 9 and 10, and the body after. The allocation length is the page length plus those 11
    // bytes (131 for page 0x33, 64 for 0x38), and only that many bytes go out.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        uint8_t* b = c.page->GetData();
        ASSERT_EQ(c.page->GetBufferLength(), 65535u);
        b[8] = c.code;
        b[9] = static_cast<uint8_t>(c.pageLength >> 8);
        b[10] = static_cast<uint8_t>(c.pageLength);
        for (int i = 11; i < c.pageLength + 11; ++i) b[i] = static_cast<uint8_t>(i);
        const size_t length = c.pageLength + 11u;
        ASSERT_EQ(c.page->GetAllocationLength(), int(length));
        ASSERT_EQ(pipe.ExecuteModeSelect(*c.page).IsOK(), 1);
        const SimSp::CdbRecord r = sp.Cdbs().back();
        // Both lengths are below 256, so the CDB's high length byte, byte 7, stays 0.
        EXPECT_EQ(Hex(r.cdb), Hex({0x55, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(length), 0}));
        EXPECT_EQ(r.dataLength, length);
        EXPECT_EQ(r.dataOut, Bytes(b, b + length));
    }
}

// Value 1 is the sense response code, and value 2 packs key, ASC and ASCQ as key << 16 | ASC << 8
// | ASCQ, so 05/24/00 gives 0x52400. Value 3 is the fourth FixedSense argument, which chooses the
// text when set. Descriptor-format 0x72 sense is decoded too, a lone response byte reads as 0/0/0,
// and each failure leaves the pipe closed.
TEST_F(ScsiPipeTest, SenseData) {
    struct Case {
        Bytes sense;
        const char* text;
        uint32_t d1, d2, d3;
    } cases[] = {
        {SimSp::FixedSense(0x05, 0x24, 0x00), "Invalid Field in CDB", 0x70, 0x52400, 0},
        {SimSp::FixedSense(0x00, 0x00, 0x00, 0x0113), "The Control byte in the mode select CDB is not zero.", 0x70,
         0, 0x113},
        {SimSp::FixedSense(0x05, 0x00, 0x00, 0x0209), "Array Microcode Error: 0x209", 0x70, 0x50000, 0x209},
        {SimSp::FixedSense(0x85, 0x24, 0x00), "SCSI Check Condition 85/24/0", 0x70, 0x852400, 0},
        {Bytes{0x72, 0x05, 0x34, 0x02}, "Enclosure Services Unavailable", 0x72, 0x53402, 0},
        {Bytes{0x70}, "SCSI Check Condition 0/0/0", 0x70, 0, 0},
    };
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    for (const Case& c : cases) {
        testsupport::TraceCapture trace;
        sp_.QueueSense(c.sense);
        Page p;
        ExpectError(pipe.ExecuteModeSense(p.page), "QW_NTPipe::_sendCommand() - Sense Data ", c.text, c.d1, c.d2,
                    c.d3);
        EXPECT_EQ(pipe.IsClosed(), 1);
    }
    EXPECT_EQ(backend_.OpenDevices(), 0);
}

// After a reset, the first command meets a unit attention and is resent once: two CDBs, and the
// page arrives.
TEST_F(ScsiPipeTest, UnitAttentionAfterResetIsAnsweredByResending) {
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    sp_.RaiseUnitAttention();
    Page p;
    QW_DebugErrorMessage e = pipe.ExecuteModeSense(p.page);
    EXPECT_EQ(e.IsOK(), 1) << e.GetDescription();
    EXPECT_EQ(sp_.Cdbs().size(), 2u);
    EXPECT_EQ(p.storage[8], 0x26);

    // An SP that keeps reporting it is not asked forever.
    for (int i = 0; i < 20; ++i) sp_.QueueSense(SimSp::FixedSense(0x06, 0x29, 0x00));
    size_t before = sp_.Cdbs().size();
    ExpectError(pipe.ExecuteModeSense(p.page), "QW_NTPipe::_sendCommand() - Sense Data ",
                "SCSI Reset or Power-up encountered", 0x70, 0x62900, 0);
    EXPECT_EQ(sp_.Cdbs().size() - before, static_cast<size_t>(QW_ScsiPipe::kResetRetries + 1));
}

// A failing status without sense data is an ioctl failure: BUSY 0x08, RESERVATION CONFLICT 0x18
// and TASK SET FULL 0x28 map to EBUSY, and the other failing statuses here map to EIO.
TEST_F(ScsiPipeTest, FailedStatusWithoutSense) {
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    Page p;
    struct Case {
        uint8_t status;
        int error;
    } cases[] = {{0x08, EBUSY}, {0x18, EBUSY}, {0x28, EBUSY}, {0x02, EIO}, {0x22, EIO}, {0x40, EIO}};
    for (const Case& c : cases) {
        sp_.QueueStatus(c.status);
        QW_DebugErrorMessage e = pipe.ExecuteModeSense(p.page);
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_ScsiPipe::_sendcommand() - Ioctl failed");
        EXPECT_EQ(e.GetDebugValue1(), static_cast<uint32_t>(c.error)) << int(c.status);
    }
    sp_.QueueStatus(0x04);  // condition met is success
    EXPECT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
}

// A transport error closes the device even with keep-open set, and its errno becomes value 1.
TEST_F(ScsiPipeTest, TransportFailureClosesTheDevice) {
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    pipe.SetKeepOpen(1);
    backend_.QueueTransportError(ETIMEDOUT);
    Page p;
    ExpectError(pipe.ExecuteModeSense(p.page), "QW_ScsiPipe::_sendcommand() - Ioctl failed",
                "Connection timed out (Error code 110)", ETIMEDOUT);
    EXPECT_EQ(pipe.IsClosed(), 1);
    EXPECT_EQ(backend_.OpenDevices(), 0);
}

// Kept open, two commands share one open. A failing close still leaves the pipe closed, and a
// second ClosePipe then has nothing to close.
TEST_F(ScsiPipeTest, KeptOpenAndCloseErrors) {
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    pipe.SetKeepOpen(1);
    Page p;
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    ASSERT_EQ(pipe.ExecuteModeSense(p.page).IsOK(), 1);
    EXPECT_EQ(backend_.Opens(), 1);
    EXPECT_EQ(pipe.IsClosed(), 0);
    backend_.FailClose(EIO);
    ExpectError(pipe.ClosePipe(), "QW_ScsiPipe::_openPipe()", "Input/output error (Error code 5)", EIO);
    EXPECT_EQ(pipe.IsClosed(), 1);
    EXPECT_EQ(pipe.ClosePipe().IsOK(), 1);

    // Not kept open: a good command followed by a failing close reports the close.
    pipe.SetKeepOpen(0);
    // FailClose is still in effect here, so the close after the command fails.
    ExpectError(pipe.ExecuteModeSense(p.page), "QW_ScsiPipe::_openPipe()", "Input/output error (Error code 5)", EIO);
}

// RebootSP sends SEND DIAGNOSTIC (0x1D) with no data, byte 1 being 0x07 for argument 0 and 0x0F
// for argument 1. The second call meets the unit attention left by the first, so cdbs[1] is its
// first try and cdbs[2] the resend.
TEST_F(ScsiPipeTest, Reboot) {
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    ASSERT_EQ(pipe.RebootSP(0).IsOK(), 1);
    // The SP resets: the next command meets the unit attention and is resent.
    ASSERT_EQ(pipe.RebootSP(1).IsOK(), 1);
    std::vector<SimSp::CdbRecord> cdbs = sp_.Cdbs();
    ASSERT_EQ(cdbs.size(), 3u);
    EXPECT_EQ(Hex(cdbs[0].cdb), Hex(Bytes{0x1D, 0x07, 0, 0, 0, 0}));
    EXPECT_EQ(cdbs[0].direction, ScsiDirection::kNone);
    EXPECT_EQ(Hex(cdbs[2].cdb), Hex(Bytes{0x1D, 0x0F, 0, 0, 0, 0}));
}

// WRITE BUFFER commands get a 10000-second timeout instead of 30, and a zero-length chunk is sent
// with no data phase.
TEST_F(ScsiPipeTest, WriteBufferGetsTheLongTimeOut) {
    QW_ScsiPipe pipe("/dev/sg4", 0, "", 0);
    QW_ReplyBuffer chunk(100);
    std::fill(chunk.GetData(), chunk.GetData() + 100, 0x5C);
    QW_WriteBufferCommand write(chunk, 4, 0);
    ASSERT_EQ(pipe.ExecuteCommand(write).IsOK(), 1);
    QW_ReplyBuffer none(0);
    QW_WriteBufferCommand last(none, 5, 1);
    ASSERT_EQ(pipe.ExecuteCommand(last).IsOK(), 1);
    std::vector<SimSp::CdbRecord> cdbs = sp_.Cdbs();
    ASSERT_EQ(cdbs.size(), 2u);
    EXPECT_EQ(cdbs[0].timeoutSeconds, 10000u);
    EXPECT_EQ(cdbs[0].direction, ScsiDirection::kOut);
    EXPECT_EQ(cdbs[0].dataOut, Bytes(100, 0x5C));
    EXPECT_EQ(cdbs[1].timeoutSeconds, 10000u);
    EXPECT_EQ(cdbs[1].direction, ScsiDirection::kNone);
    EXPECT_EQ(cdbs[1].dataLength, 0u);
}

}  // namespace

TEST(SimulatedSpRecords, OnlyTheLatestCommandsAreKept) {
    // An SP behind a long-running agent answers without end: its record of
    // commands and selections stays at the limit, the oldest dropped first,
    // and disk reads keep counting from the first one for FailDiskRead.
    SimSp sp;
    const size_t extra = 5;
    const size_t total = SimSp::kRecordLimit + extra;
    // Each MODE SELECT carries page 0x26 with its sequence number i, little-endian, in the page's
    // bytes 2 and 3, which is byte 10 of the data sent.
    for (size_t i = 0; i < total; ++i) {
        Bytes data(8, 0);
        const Bytes page{0x26, 2, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        data.insert(data.end(), page.begin(), page.end());
        const uint8_t cdb[10] = {0x55, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(data.size()), 0};
        platform::ScsiCommand c{cdb, sizeof cdb, ScsiDirection::kOut, data.data(), data.size(), 30};
        ASSERT_EQ(sp.Execute(c).status, 0);
    }
    const std::vector<SimSp::CdbRecord> cdbs = sp.Cdbs();
    const std::vector<SimSp::Selection> selections = sp.Selections();
    ASSERT_EQ(cdbs.size(), SimSp::kRecordLimit);
    ASSERT_EQ(selections.size(), SimSp::kRecordLimit);
    // Reads the little-endian 16-bit sequence number at the given offset.
    auto number = [](const Bytes& page, size_t at) {
        return size_t(page[at]) | size_t(page[at + 1]) << 8;
    };
    // The first record kept is number 5: the five oldest were dropped.
    EXPECT_EQ(number(cdbs.front().dataOut, 10), extra);
    EXPECT_EQ(number(cdbs.back().dataOut, 10), total - 1);
    // Selections record the page itself, so the number sits at offset 2.
    EXPECT_EQ(number(selections.front().page, 2), extra);
    EXPECT_EQ(number(selections.back().page, 2), total - 1);

    // Disk reads past the limit: the read numbered by FailDiskRead still
    // counts from the very first read.
    auto read = [&sp](uint8_t cru) {
        Bytes select(8 + 20, 0);
        select[8] = 0x30;
        select[10] = 17;  // the page's length: CRU, CDB, status, 3 bytes
        select[11] = cru;
        select[12] = 0x28;  // READ(10) of one block at 0
        // CDB byte 8, the READ(10) transfer length, is 1 block.
        select[20] = 1;
        const uint8_t selectCdb[10] = {0x55, 0, 0, 0, 0, 0, 0, 0,
                                       static_cast<uint8_t>(select.size()), 0};
        platform::ScsiCommand s{selectCdb, sizeof selectCdb, ScsiDirection::kOut,
                                select.data(), select.size(), 30};
        EXPECT_EQ(sp.Execute(s).status, 0);
        Bytes page(8 + 20 + 512, 0);
        const uint8_t senseCdb[10] = {0x5A, 0, 0x30, 0, 0, 0, 0,
                                      static_cast<uint8_t>(page.size() >> 8),
                                      static_cast<uint8_t>(page.size()), 0};
        platform::ScsiCommand m{senseCdb, sizeof senseCdb, ScsiDirection::kIn,
                                page.data(), page.size(), 30};
        EXPECT_EQ(sp.Execute(m).status, 0);
        // Byte 24 lies after the CRU at byte 11 and the twelve CDB bytes at 12 to 23.
        return page[8 + 16];  // the disk's status
    };
    // FailDiskRead numbers reads from 0, so total names the read right after the first total
    // reads, even though the record has since dropped the oldest.
    sp.FailDiskRead(total, 0x02);
    for (size_t i = 0; i < total; ++i) ASSERT_EQ(read(static_cast<uint8_t>(i % 8)), 0) << i;
    // Only that read fails; the next one succeeds again.
    EXPECT_EQ(read(3), 0x02);
    EXPECT_EQ(read(3), 0);
    // The disk-read record is capped too and keeps the latest reads.
    ASSERT_EQ(sp.DiskReads().size(), SimSp::kRecordLimit);
    EXPECT_EQ(sp.DiskReads().back().cru, 3);
}
