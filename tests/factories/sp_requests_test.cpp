// Requests answered by the SP factory: LUN settings, SP commands, raw page
// transfers, the poll's pipe handling, the SP clock and the event log.
#include <gtest/gtest.h>

#include "connect/qw_page.h"
#include "factory_fixture.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_system_log.h"
#include "manage/qw_firmware_requests.h"
#include "manage/qw_lun_bind_requests.h"
#include "manage/qw_lun_requests.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_lun_parts.h"
#include "model/qw_media.h"
#include "support/byte_writer.h"
#include "support/system_log_capture.h"
#include "support/trace_capture.h"

namespace factorytest {
namespace {

using testsupport::TraceCapture;

// A LUN with the settings the page 0x2B test spells out.
QW_LUN MakeLun(int number, int currentOwner, int defaultOwner, int prefetchType,
               unsigned char verifyTime) {
    QW_LUNState state(number, 1, 128, 0, currentOwner, defaultOwner, 5, 1, 0, 1, verifyTime, 3, 0,
                      1);
    QW_LUNCache cache(number, 1, 0, 512, 20, 7, prefetchType, 1, 16, 4, 8, 2, 300, 4097, 40);
    QW_LUNMedia media(number);
    media.AddPartition(QW_DiskPartition(64, 1000, 7, 4, number, number, 7, 4));
    media.AddPartition(QW_DiskPartition(64, 1000, 8, 13, number, number, 8, 13));
    return QW_LUN(QW_LUNPerformance(number, 100u, 100u), cache, state, media);
}

class SpRequestTest : public FactoryTest {
  protected:
    void SetUp() override {
        FactoryTest::SetUp();
        factory_ = NewSkelm();
        QW_ERROR result;
        Poll(*factory_, result);  // learns SP A, suffix 1
        ASSERT_EQ(result.IsOK(), 1);
        Mark();
    }
    QW_ERROR Send(QW_Request& request) { return FactoryTest::Send(*factory_, request); }

    std::unique_ptr<QW_SkelmServerFactory> factory_;
};

// The LUN-select feature of page 0x37: feature 0, parameter 5, value bytes 0, n, 0, 0.
void ExpectLunSelect(const sim::SimSp::Selection& s, uint8_t lun) {
    ASSERT_EQ(s.code, 0x37);
    auto params = ParsePage37(s.page);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].first, 0);
    EXPECT_EQ(params[0].second.id, 5);
    EXPECT_EQ(params[0].second.sub, 0);
    EXPECT_EQ(params[0].second.v0, 0);
    EXPECT_EQ(params[0].second.v1, lun);
}

// Expects five page writes in order: the LUN-select feature for LUN 3, page 0x2B, then a select
// before the 0x23 sense and another select before the 0x23 write.
TEST_F(SpRequestTest, LunChangeWritesPage2BThenTheVerifyTime) {
    QW_ChangeLunRequest request("h", "d", MakeLun(3, 1, 1, 1, 9), 0);
    QW_ERROR result = Send(request);
    EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
    auto w = Written();
    // Select, page 0x2B; select before sensing page 0x23; select, page 0x23.
    ASSERT_EQ(w.size(), 5u);
    ExpectLunSelect(w[0], 3);
    ASSERT_EQ(w[1].code, 0x2B);
    // Image gives a 40-byte page 0x2B base, and the Put calls below set its fields. The cache
    // values 7, 20, 512, 16, 8, 300, 4097 and 40 from MakeLun land at offsets 14, 15, 16, 22, 21,
    // 24, 26 and 28.
    Bytes expected = Image(0x2B, 40);
    Put8(expected, 11, 0x01);             // NM1
    Put8(expected, 12, 0x08 | 0x01);      // AT, RCE (no AA, no WCE)
    Put8(expected, 14, 7);                // idle threshold
    Put8(expected, 15, 20);               // idle delay
    Put16(expected, 16, 512);             // write aside
    // Default owner 1 on the polled SP A gives 1 here. The next test uses default owner 2 and
    // expects 0.
    Put8(expected, 18, 1);                // default owner SP A on SP A
    Put8(expected, 19, 5);                // rebuild time
    // Prefetch type 1 shifted left 4 gives 0x10, and retention 1 shifted left 1 gives 0x02, so the
    // byte is 0x12.
    Put8(expected, 20, 1 << 4 | 1 << 1);  // prefetch type 1, retention 1, SRCP 0
    Put8(expected, 21, 8);                // segment size (type 1: the sizes)
    Put16(expected, 22, 16);              // prefetch size
    Put16(expected, 24, 300);
    Put16(expected, 26, 4097);
    Put16(expected, 28, 40);
    EXPECT_EQ(testsupport::Hex(w[1].page), testsupport::Hex(expected));
    ExpectLunSelect(w[2], 3);
    ExpectLunSelect(w[3], 3);
    ASSERT_EQ(w[4].code, 0x23);
    // The verify time 9 passed to MakeLun reappears as BVTIME at offset 12 of the written page
    // 0x23.
    EXPECT_EQ(Get8(w[4].page, 12), 9u);  // BVTIME
}

// The request's last argument 1 sets the SRCP bit, bit 0 of byte 20. With prefetch type 2 that
// byte is 0x20 | 0x02 | 0x01 = 0x23, and offsets 21 to 29 stay zero.
TEST_F(SpRequestTest, PrefetchDefaultsLeaveThePrefetchFieldsZero) {
    QW_ChangeLunRequest request("h", "d", MakeLun(3, 1, 2, 2, 0), 1);
    EXPECT_EQ(Send(request).IsOK(), 1);
    auto w = Written();
    ASSERT_EQ(w.size(), 3u);  // verify time 0 equals the page's BVTIME: no page 0x23 write
    const Bytes& page = w[1].page;
    EXPECT_EQ(Get8(page, 18), 0u);                      // default owner SP B on SP A
    EXPECT_EQ(Get8(page, 20), 2u << 4 | 1u << 1 | 1u);  // SRCP set
    for (size_t offset = 21; offset < 30; ++offset) EXPECT_EQ(Get8(page, offset), 0u) << offset;
}

// A LUN whose current owner is SP 2 still gets its page 0x2B written before the factory refuses it
// with WhyString(26). No page 0x23 follows, so only two writes appear.
TEST_F(SpRequestTest, LunOfThePeerIsWrittenThenRefused) {
    QW_ChangeLunRequest request("h", "d", MakeLun(2, 2, 2, 0, 9), 0);
    QW_ERROR result = Send(request);
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(26));
    EXPECT_STREQ(result.GetErrorOrigination(), "QW_SPServerFactory::_changeLun");
    auto w = Written();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1].code, 0x2B);
    EXPECT_EQ(Get8(w[1].page, 21), 255u);  // an unknown prefetch type: 255 and 0xFFFF
    EXPECT_EQ(Get16(w[1].page, 22), 0xFFFFu);
}

// Trespass code 1 on SP 1 puts LUN 6 in byte 11, codes 0 and 2 leave it 0, and SP 2 is refused
// without a write. Each accepted case adds exactly one page 0x22 whose byte 10 is the code.
TEST_F(SpRequestTest, TrespassWritesTheLunByteOnlyForOneLun) {
    struct Case {
        int code, sp;
        bool ok;
        uint32_t lunByte;
    } cases[] = {{1, 1, true, 6}, {0, 1, true, 0}, {2, 1, true, 0}, {1, 2, false, 0}};
    for (const Case& c : cases) {
        // The loop never calls Mark, so each case counts the selections made before it and checks
        // only its own additions.
        size_t before = array_.Selections().size();
        QW_TrespassRequest request("h", "d", c.code, c.sp, 6);
        QW_ERROR result = Send(request);
        EXPECT_EQ(result.IsOK(), c.ok ? 1 : 0) << c.code;
        auto all = array_.Selections();
        if (!c.ok) {
            EXPECT_EQ(all.size(), before);
            EXPECT_STREQ(result.GetErrorOrigination(), "QW_SPServerFactory::_trespassLuns");
            continue;
        }
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back().code, 0x22);
        EXPECT_EQ(Get8(all.back().page, 10), static_cast<uint32_t>(c.code));
        EXPECT_EQ(Get8(all.back().page, 11), c.lunByte);
    }
}

// Verify, clear-log and reboot requests naming SP 2 fail, each with the origin of its own handler,
// and none of them writes a page. A reboot with reset mode 1 still reaches the SP as a CDB.
TEST_F(SpRequestTest, RequestsForTheOtherSp) {
    QW_BackgroundVerifyRequest verify("h", "d", 2, 1, 2);
    QW_ERROR result = Send(verify);
    EXPECT_STREQ(result.GetErrorOrigination(), "QW_SPServerFactory::ProcessRequest");
    EXPECT_STREQ(result.GetDescription(), QW_RAIDXX_GLOBALS::WhyString(26));
    QW_ClearLogRequest clear("h", "d", 2);
    EXPECT_STREQ(Send(clear).GetErrorOrigination(), "QW_SPServerFactory::_clearLog");
    QW_RebootSPRequest reboot("h", "d", 2, 0);
    EXPECT_STREQ(Send(reboot).GetErrorOrigination(), "QW_SPServerFactory::_rebootSP");
    EXPECT_TRUE(Written().empty());
    // The CDB list already holds the setup poll's commands, so the reset test compares against
    // this count.
    size_t cdbs = array_.Sp().Cdbs().size();
    QW_RebootSPRequest reset("h", "d", 2, 1);  // reset mode 1: either SP takes it
    Send(reset);
    auto all = array_.Sp().Cdbs();
    ASSERT_GT(all.size(), cdbs);
    EXPECT_EQ(all.back().cdb[0], 0x1D);  // SEND DIAGNOSTIC
}

// On SP 1 a log clear writes page 0x2E with bit 0 of byte 11 set. A background verify of LUN 4
// selects that LUN and then writes page 0x23.
TEST_F(SpRequestTest, ClearLogAndBackgroundVerifyOfThisSp) {
    QW_ClearLogRequest clear("h", "d", 1);
    EXPECT_EQ(Send(clear).IsOK(), 1);
    QW_BackgroundVerifyRequest verify("h", "d", 4, 1, 1);
    EXPECT_EQ(Send(verify).IsOK(), 1);
    auto w = Written();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].code, 0x2E);
    EXPECT_EQ(Get8(w[0].page, 11) & 0x01, 1u);  // CLR
    ExpectLunSelect(w[1], 4);
    EXPECT_EQ(w[2].code, 0x23);
}

// An unbind of LUN 5 writes page 0x21 with 5 and its byte complement 0xFA. Powering location 8/13
// writes page 0x24 with CRU 19 and state 1.
TEST_F(SpRequestTest, UnbindCruPowerAndTransfers) {
    QW_BindUnbindRequest unbind("h", "d", MakeLun(5, 1, 1, 1, 0), 0);
    EXPECT_EQ(Send(unbind).IsOK(), 1);
    QW_CruOnOffRequest power("h", "d", 8, 13, 1);
    EXPECT_EQ(Send(power).IsOK(), 1);
    auto w = Written();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].code, 0x21);
    EXPECT_EQ(Get8(w[0].page, 10), 5u);
    EXPECT_EQ(Get8(w[0].page, 11), 0xFAu);  // the LUN's complement
    EXPECT_EQ(w[1].code, 0x24);
    EXPECT_EQ(Get8(w[1].page, 10), 19u);  // CRU of enclosure 1, slot 9
    EXPECT_EQ(Get8(w[1].page, 11), 1u);

    QW_FirmwareRequest firmware;
    // A default-built firmware request is refused with WhyString(25).
    EXPECT_STREQ(Send(firmware).GetDescription(), QW_RAIDXX_GLOBALS::WhyString(25));
}

TEST_F(SpRequestTest, ModePageRequestSensesIntoTheCallersBuffer) {
    // The buffer is filled with 0xEE so that any byte the sense fails to overwrite stands out. The
    // checks below read the caller's buffer through the request.
    Bytes storage(48, 0xEE);
    QW_GenericModePage page(storage.data(), 48, 48, 38, 0x26, 0);
    QW_ModePageRequest request("h", "d", page, 0, 1, 9, 1);
    QW_ERROR result = Send(request);
    EXPECT_EQ(result.IsOK(), 1) << result.GetDescription();
    auto w = Written();
    ASSERT_EQ(w.size(), 1u);
    // A mode-page request writes only the LUN-select feature for 9; the page itself is sensed, not
    // selected.
    ExpectLunSelect(w[0], 9);  // the feature value goes first
    const uint8_t* data = request.GetPageData();
    EXPECT_EQ(data[8], 0x26);
    EXPECT_EQ(data[10], 32);  // cabinet type as the SP reported it
}

TEST_F(SpRequestTest, PollLeavesAKeptOpenPipeOpen) {
    // The setup poll closed its device again, so the count starts at 0. After SetKeepOpen(1), the
    // next poll leaves one device open and keeps the flag set.
    EXPECT_EQ(backend_.OpenDevices(), 0);  // the poll opened and closed it
    factory_->GetPipe()->SetKeepOpen(1);
    QW_ERROR result;
    Poll(*factory_, result);
    EXPECT_EQ(result.IsOK(), 1);
    EXPECT_EQ(backend_.OpenDevices(), 1);
    EXPECT_EQ(factory_->GetPipe()->GetKeepOpen(), 1);
}

TEST_F(SpRequestTest, TimeStampsFollowTheSpClock) {
    // Fixing TZ to UTC makes the FromLocal comparisons independent of the host's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    factory_->_initializeTrelkClock(1999, 7, 4, 0, 10, 0);
    // With the clock at 00:10 on 1999-07-04, the stamp 23:05:06 falls on the same day and carries
    // the 42 milliseconds.
    QW_TimeStamp late = factory_->_makeTimeStamp(23, 5, 6, 42);
    EXPECT_EQ(late.GetTime(), platform::Time::FromLocal(1999, 7, 4, 23, 5, 6));
    EXPECT_EQ(late.GetMilliseconds(), 42);
    factory_->_initializeTrelkClock(1999, 7, 4, 23, 50, 0);
    // With the clock at 23:50, the stamp 00:01:02 lands on the following day, 1999-07-05.
    EXPECT_EQ(factory_->_makeTimeStamp(0, 1, 2, 3).GetTime(),
              platform::Time::FromLocal(1999, 7, 5, 0, 1, 2));
    // Hour 0xFF yields the SP clock itself rather than a time of day.
    EXPECT_EQ(factory_->_makeTimeStamp(0xFF, 1, 2, 3).GetTime(), factory_->GetSPClock());
    TraceCapture trace;
    factory_->_initializeTrelkClock(1999, 13, 4, 23, 50, 0);
    // Month 13 is traced with its arguments in day, month, year, hour, minute, second order.
    EXPECT_TRUE(trace.Contains("QW_SPServerFactory::_initializeTrelkClock() 4 13 1999 23 50 0"));
}

TEST_F(SpRequestTest, EventsOfLaterPollsReachTheSystemLogByGrade) {
    testsupport::SystemLogCapture log;
    // The log is opened before the poll so that events the poll turns into log entries are
    // captured.
    QW_SystemLog::Open("qrvx-test");
    array_.events = {Page31(0x0615, 0, 0, 1, "w"), Page31(0x0901, 0, 0, 1, "e"),
                     Page31(0x0601, 0, 0, 1, "i"), Page31(0x0701, 0, 0, 1, "b")};
    // Publishing the four page 0x31 events makes them visible to the next poll only, not to the
    // one done in SetUp.
    array_.Publish();
    TraceCapture trace;
    QW_ERROR result;
    Poll(*factory_, result);  // a later poll
    ASSERT_EQ(result.IsOK(), 1);
    std::vector<platform::EventType> graded;
    // Only entries whose text contains kDevice count. Two of the four events qualify, a Warning
    // then an Error, and a third is traced as severity 7.
    for (const auto& event : log.Events()) {
        if (event.text.find(kDevice) != std::string::npos) graded.push_back(event.type);
    }
    ASSERT_EQ(graded.size(), 2u);
    EXPECT_EQ(graded[0], platform::EventType::Warning);
    EXPECT_EQ(graded[1], platform::EventType::Error);
    EXPECT_TRUE(trace.Contains("QW_SPServerFactory::_buildEventLog() - Bad severity 7"));
}

}  // namespace
}  // namespace factorytest
