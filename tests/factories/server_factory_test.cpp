// Subsystem detection, the base server factory and the two refusing factories.
#include <gtest/gtest.h>

#include "factory_fixture.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_revision.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_lun_requests.h"
#include "support/trace_capture.h"

namespace factorytest {
namespace {

using testsupport::TraceCapture;

// Drives QueryPipe and InquireAndQueryPipe against the simulated SP, changing only the cabinet
// type and SP identity that the array publishes.
class DetectionTest : public FactoryTest {};

TEST_F(DetectionTest, CabinetTypeGivesTheSubsystemClass) {
    struct Case {
        uint8_t cabinet;
        int classId;
    } cases[] = {{1, 0x3e}, {2, 0x3e}, {3, 0x3c},  {4, 0x3c},  {7, 0x3c},
                 {5, 0x38}, {6, 0x38}, {10, 0x40}, {11, 0x40}, {32, 0x0f},
                 {0, 0x1c}, {8, 0x1c}, {12, 0x1c}, {33, 0x1c}, {255, 0x1c}};
    // Each case republishes the array with one cabinet type and queries a new pipe. Types 0, 8,
    // 12, 33 and 255 all map to class 0x1c.
    for (const Case& c : cases) {
        array_.cabinetType = c.cabinet;
        array_.Publish();
        std::unique_ptr<QW_Pipe> pipe(NewPipe());
        int classId = -1, spId = -1;
        std::string vendor = "v", product = "p", name = "n";
        TraceCapture trace;
        QW_ERROR result =
            QW_ServerFactory::QueryPipe(pipe.get(), classId, spId, vendor, product, name);
        EXPECT_EQ(result.IsOK(), 1) << int(c.cabinet);
        EXPECT_EQ(classId, c.classId) << int(c.cabinet);
        EXPECT_EQ(spId, 1);
        // The name keeps the serial field's full twelve bytes, six characters and six NULs, after
        // the "A-" of SP A.
        EXPECT_EQ(name, std::string("A-SN0001") + std::string(6, '\0'));
        // For class 0x1c, vendor and product are overwritten with "Invalid Cabinet" and the
        // cabinet type's string, and a trace names the type. Otherwise vendor keeps its input
        // value and nothing is traced.
        if (c.classId == 0x1c) {
            EXPECT_EQ(vendor, "Invalid Cabinet");
            EXPECT_EQ(product, QW_RAIDXX_GLOBALS::GetCabinetTypeAsString(c.cabinet));
            EXPECT_TRUE(
                trace.Contains("QW_ServerFactory::_queryPipe: " + std::to_string(c.cabinet)));
        } else {
            EXPECT_EQ(vendor, "v");
            EXPECT_EQ(trace.Count(), 0u);
        }
    }
}

// With spId 1 the array answers as SP B: spId comes back as 2 and the name takes the "B-" prefix.
// InquireAndQueryPipe also fills vendor from the INQUIRY data.
TEST_F(DetectionTest, SpBOfAThirtySlotArray) {
    array_.cabinetType = 10;
    array_.spId = 1;
    array_.serial = "ABCDEFGHIJKL";
    array_.Publish();
    std::unique_ptr<QW_Pipe> pipe(NewPipe());
    int classId = 0, spId = 0;
    std::string vendor, product, name;
    QW_ERROR result =
        QW_ServerFactory::InquireAndQueryPipe(pipe.get(), classId, spId, vendor, product, name);
    EXPECT_EQ(result.IsOK(), 1);
    EXPECT_EQ(classId, 0x40);
    EXPECT_EQ(spId, 2);
    EXPECT_EQ(name, "B-ABCDEFGHIJKL");
    EXPECT_EQ(vendor.substr(0, 3), "ZNB");  // from the INQUIRY data
}

TEST_F(DetectionTest, QueryPipeSendsNoInquiry) {
    std::unique_ptr<QW_Pipe> pipe(NewPipe());
    int classId = 0, spId = 0;
    std::string vendor, product, name;
    QW_ServerFactory::QueryPipe(pipe.get(), classId, spId, vendor, product, name);
    // 0x12 is the SCSI INQUIRY opcode, and none of the commands QueryPipe sent may be one. The
    // default array gives class 0x0f.
    for (const auto& cdb : array_.Sp().Cdbs()) EXPECT_NE(cdb.cdb[0], 0x12);
    EXPECT_EQ(classId, 0x0f);
}

TEST_F(DetectionTest, FailedInquiryIsInaccessible) {
    // The queued EIO makes the transport fail, so class 0x1b is returned, and spId and the three
    // strings are cleared from their non-empty inputs.
    backend_.QueueTransportError(EIO);
    std::unique_ptr<QW_Pipe> pipe(NewPipe());
    int classId = 0, spId = 7;
    std::string vendor = "x", product = "y", name = "z";
    QW_ERROR result =
        QW_ServerFactory::InquireAndQueryPipe(pipe.get(), classId, spId, vendor, product, name);
    EXPECT_EQ(result.IsOK(), 0);
    EXPECT_EQ(classId, 0x1b);
    EXPECT_EQ(spId, 0);
    EXPECT_EQ(vendor + product + name, "");
}

TEST_F(DetectionTest, MissingOrMalformedPage37IsUnsupported) {
    // A missing page 0x37 and one whose feature 0 claims 9000 parameters both leave the query
    // failed, with class 0x1c and an empty name.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0) {
            array_.absent.insert(0x37);  // firmware without the page
        } else {
            array_.absent.clear();
            Bytes page37 = Page37(0, "SN", {{0, {{1, 0, 7, 207, 7, 4}}}});
            Put16(page37, 37, 9000);  // feature 0 claims more parameters than a page holds
            array_.Sp().SetPage(0x37, page37);
        }
        std::unique_ptr<QW_Pipe> pipe(NewPipe());
        int classId = 0, spId = 0;
        std::string vendor, product, name;
        QW_ERROR result =
            QW_ServerFactory::QueryPipe(pipe.get(), classId, spId, vendor, product, name);
        EXPECT_EQ(result.IsOK(), 0) << variant;
        EXPECT_EQ(classId, 0x1c) << variant;
        EXPECT_EQ(name, "") << variant;
    }
}

// A pipe that only counts its destruction.
class CountingPipe : public QW_Pipe {
  public:
    // "SPA" is the name the factory returns from GetName and compares in MatchesName.
    explicit CountingPipe(int& destroyed) : QW_Pipe("SPA", 0), destroyed_(destroyed) {}
    ~CountingPipe() override { ++destroyed_; }
    // Every operation fails and IsClosed reports 1, so a factory built on this pipe reaches no SP.
    // Only the destructor has an effect, counting into the caller's int.
    QW_DebugErrorMessage ExecuteModeSense(QW_ModePage&) override { return Fail(); }
    QW_DebugErrorMessage ExecuteModeSelect(QW_ModePage&) override { return Fail(); }
    QW_DebugErrorMessage UploadDump(const std::string&, int, int) override { return Fail(); }
    QW_DebugErrorMessage CruBlockRead(const std::string&, int, int, int) override { return Fail(); }
    QW_DebugErrorMessage DownloadFirmare(std::istream&, int, int, const QW_DiskMap*) override {
        return Fail();
    }
    QW_DebugErrorMessage RebootSP(int) override { return Fail(); }
    int IsClosed() override { return 1; }

  protected:
    QW_DebugErrorMessage _sendCommand(QW_PipeCommand&) override { return Fail(); }
    QW_DebugErrorMessage _openPipe() override { return Fail(); }
    // Closing succeeds with an empty message, unlike every other operation.
    QW_DebugErrorMessage _closePipe() override { return QW_DebugErrorMessage(); }

  private:
    static QW_DebugErrorMessage Fail() { return QW_ConnectError("CountingPipe", "no SP"); }
    // A reference, so the counter belongs to the test and must outlive the pipe.
    int& destroyed_;
};

class BaseFactoryTest : public FactoryTest {};

// Each factory deletes the pipe it was given when it goes out of scope, one count per factory.
// MatchesName compares exactly, with no case folding or trimming.
TEST_F(BaseFactoryTest, NameAndOwnership) {
    int destroyed = 0;
    {
        QW_UnsupportedServerFactory unsupported(new CountingPipe(destroyed));
        EXPECT_EQ(unsupported.GetName(), "SPA");
        EXPECT_EQ(unsupported.MatchesName("SPA"), 1);
        EXPECT_EQ(unsupported.MatchesName("spa"), 0);
        EXPECT_EQ(unsupported.MatchesName("SPA "), 0);
    }
    EXPECT_EQ(destroyed, 1);
    { QW_InaccessibleServerFactory inaccessible(new CountingPipe(destroyed)); }
    { QW_SkelmServerFactory skelm(new CountingPipe(destroyed)); }
    EXPECT_EQ(destroyed, 3);
}

// Both refusing factories answer a poll and a trespass alike: reason 28 for unsupported and 29 for
// inaccessible, each naming its own ProcessRequest.
TEST_F(BaseFactoryTest, RefusingFactoriesRefuseEveryRequest) {
    int destroyed = 0;
    QW_UnsupportedServerFactory unsupported(new CountingPipe(destroyed));
    QW_InaccessibleServerFactory inaccessible(new CountingPipe(destroyed));
    QW_PollRequest poll("h", "d", 0x0f, platform::Time(), "", "", "", 1);
    QW_TrespassRequest trespass("h", "d", 1, 1, 3);
    TraceCapture trace;
    for (QW_Request* request : std::initializer_list<QW_Request*>{&poll, &trespass}) {
        QW_ERROR result;
        unsupported.ProcessRequest(result, request);
        EXPECT_EQ(result.IsOK(), 0);
        EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(28));
        EXPECT_STREQ(result.GetErrorOrigination(), "QW_UnsupportedServerFactory::ProcessRequest");
        // The same result is reused, so the inaccessible factory's answer replaces the unsupported
        // one's.
        inaccessible.ProcessRequest(result, request);
        EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(29));
        EXPECT_STREQ(result.GetErrorOrigination(), "QW_InaccessibleServerFactory::ProcessRequest");
    }
    // Neither factory attached an object to the poll, and neither wrote a trace.
    QW_ObjectList objects;
    poll.GetReturnedObjects(objects);
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(trace.Count(), 0u);
}

// A request class the Skelm factory does not handle is refused by the base ProcessRequest with
// reason 21 and one trace line, and no command reaches the SP.
TEST_F(BaseFactoryTest, UnknownRequestClassIsReason21WithItsTrace) {
    auto factory = NewSkelm();
    QW_QueryServerSubsystemsRequest request("h", "d", 0, 0);
    TraceCapture trace;
    QW_ERROR result;
    factory->ProcessRequest(result, &request);
    EXPECT_EQ(result.IsOK(), 0);
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(21));
    EXPECT_STREQ(result.GetErrorOrigination(), "QW_ServerFactory::ProcessRequest");
    EXPECT_STREQ(result.GetApplicationAndRevision(), QW_RaidWhatString());
    ASSERT_EQ(trace.Count(), 1u);
    EXPECT_EQ(trace.Lines()[0], "QW_ServerFactory::ProcessRequest: 67");
    EXPECT_TRUE(array_.Sp().Cdbs().empty());
}

}  // namespace
}  // namespace factorytest
