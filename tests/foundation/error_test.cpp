/*
 * Tests QW_ERROR, the observable error object that can be written to a stream and that holds the
 * same fields as the debug message. The tests cover default and constructed values, conversion
 * from a debug message, copy and assignment, and joining errors with Append and AddPrefix. They
 * also cover change detection in UpdateError, the raise, trace and make helpers that look up a
 * description by code, and a save and restore round trip through platform streams. The fixture
 * pins the platform clock, so time stamps are predictable, and registers the foundation classes
 * before each test. Counter counts Notify calls to show which operations notify observers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_error.h"
#include "foundation/qw_observer.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_register.h"
#include "foundation/qw_revision.h"
#include "platform/persist.h"
#include "support/byte_writer.h"
#include "support/trace_capture.h"

namespace {

constexpr int64_t kNowUnix = 913621361;  // 1998-12-14 07:42:41 UTC
// Time stamps count seconds from 1901, so the fixed Unix time is shifted by the platform offset; a
// new QW_ERROR's stamp equals this value.
constexpr uint32_t kNow = static_cast<uint32_t>(kNowUnix + platform::kSecondsFrom1901To1970);
int64_t FixedClock() { return kNowUnix; }

// Observer that only counts Notify calls and returns 0 from each one.
class Counter : public QW_ObjectObserver {
  public:
    int Notify(QW_Object*) override {
        ++calls;
        return 0;
    }
    int calls = 0;
};

// Snapshot of every field reachable through the getters, so that Of and ExpectFields can compare
// two errors field by field.
struct Fields {
    std::string banner, description, origination;
    uint32_t d1, d2, d3, d4;
    int ok;
};

Fields Of(const QW_ERROR& e) {
    return {e.GetApplicationAndRevision(),
            e.GetDescription(),
            e.GetErrorOrigination(),
            e.GetDebugValue1(),
            e.GetDebugValue2(),
            e.GetDebugValue3(),
            e.GetDebugValue4(),
            e.IsOK()};
}

void ExpectFields(const QW_ERROR& e, const Fields& f) {
    EXPECT_EQ(e.GetApplicationAndRevision(), f.banner);
    EXPECT_EQ(e.GetDescription(), f.description);
    EXPECT_EQ(e.GetErrorOrigination(), f.origination);
    EXPECT_EQ(e.GetDebugValue1(), f.d1);
    EXPECT_EQ(e.GetDebugValue2(), f.d2);
    EXPECT_EQ(e.GetDebugValue3(), f.d3);
    EXPECT_EQ(e.GetDebugValue4(), f.d4);
    EXPECT_EQ(e.IsOK(), f.ok);
}

class ErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SetClock returns the previous clock, which TearDown restores so later code sees the real
        // time again.
        previous_ = platform::SetClock(&FixedClock);
        QW_RegisterFoundationClasses();
    }
    void TearDown() override { platform::SetClock(previous_); }

  private:
    platform::ClockFunction previous_ = nullptr;
};

TEST_F(ErrorTest, DefaultHoldsNoErrorAndPrintsOneLine) {
    QW_ERROR e;
    ExpectFields(e, {"", "No error", "", 0, 0, 0, 0, 1});
    EXPECT_EQ(e.GetTimeStamp().Seconds(), kNow);
    // 0x0a is the class identifier; the hand-built stream in the last test starts its object with
    // the same value.
    EXPECT_EQ(e.isA(), 0x0a);
    testsupport::FdCapture err(2);
    e.Print();
    EXPECT_EQ(err.Text(), "No error\n");
}

TEST_F(ErrorTest, ConstructorTakesOriginationBeforeDescription) {
    // The constructor takes the banner, then the origination, then the description, while the
    // Fields snapshot lists the description before the origination.
    QW_ERROR e("banner", "QW_A::B", "Value out of range", 4294967295u, 2, 3, 4);
    ExpectFields(e, {"banner", "Value out of range", "QW_A::B", 4294967295u, 2, 3, 4, 0});
    testsupport::FdCapture err(2);
    e.Print();
    EXPECT_EQ(err.Text(),
              "Value out of range\n"
              "Application and revision: banner\n"
              "Error origination: QW_A::B\n"
              "Debug value 1: 4294967295\n"
              "Debug value 2: 2\n"
              "Debug value 3: 3\n"
              "Debug value 4: 4\n");
}

TEST_F(ErrorTest, ConversionsFromTheDebugErrorMessage) {
    QW_DebugErrorMessage dbg("conn", "QW_Pipe::Open", "Unable to open file", 5, 6, 7, 8);
    ExpectFields(QW_ERROR(dbg), {"conn", "Unable to open file", "QW_Pipe::Open", 5, 6, 7, 8, 0});
    ExpectFields(QW_ERROR(QW_DebugErrorMessage()), {"", "No error", "", 0, 0, 0, 0, 1});

    QW_ERROR e;
    e.SetTimeStamp(platform::Time(77));
    Counter obs;
    e.RegisterObserver(&obs);
    e = dbg;  // fields only: neither the time stamp nor the observers
    ExpectFields(e, {"conn", "Unable to open file", "QW_Pipe::Open", 5, 6, 7, 8, 0});
    EXPECT_EQ(e.GetTimeStamp().Seconds(), 77u);
    EXPECT_EQ(obs.calls, 0);
    e.DeregisterObserver(&obs);
}

TEST_F(ErrorTest, CopyAndAssignment) {
    QW_ERROR a("b", "o", "d", 1, 2, 3, 4);
    a.SetTimeStamp(platform::Time(1234));
    Counter onA;
    a.RegisterObserver(&onA);
    // A copy takes the fields and the time stamp but starts with no observers.
    QW_ERROR copy(a);
    ExpectFields(copy, Of(a));
    EXPECT_EQ(copy.GetTimeStamp().Seconds(), 1234u);
    EXPECT_EQ(copy.ObserverCount(), 0u);

    QW_ERROR target;
    Counter onTarget;
    target.RegisterObserver(&onTarget);
    // Assignment notifies the target's own observers once; the source's observers are not
    // notified, as onA.calls stays 0.
    target = a;
    ExpectFields(target, Of(a));
    EXPECT_EQ(target.GetTimeStamp().Seconds(), 1234u);
    EXPECT_EQ(onTarget.calls, 1);
    QW_ERROR& self = target;
    target = self;  // self-assignment: nothing happens
    EXPECT_EQ(onTarget.calls, 1);
    EXPECT_EQ(onA.calls, 0);
    // Object equality is identity.
    EXPECT_EQ(copy == a, 0);
    EXPECT_EQ(a == a, 1);
    a.DeregisterObserver(&onA);
    target.DeregisterObserver(&onTarget);
}

TEST_F(ErrorTest, AppendRules) {
    struct Case {
        const char* name;
        QW_ERROR into;
        QW_ERROR other;
        Fields want;
    };
    // b1 holds 5 in its high 16 bits and 2 in its low 16 bits.
    const uint32_t b1 = (5u << 16) | 2u;
    // Appending into an OK error copies the other error. Otherwise the texts are joined with ", "
    // and each debug value becomes (own << 16) | (other & 0xffff), keeping 32 bits. So d1 =
    // 0x10002, d2 = 0xffff1234, d3 = 0x56789abc (0x1234 shifted out), and d4 = 0xffff.
    const Case cases[] = {
        {"into an OK error: an exact copy",
         QW_ERROR(),
         QW_ERROR("bA", "oA", "a", 7),
         {"bA", "a", "oA", 7, 0, 0, 0, 0}},
        {"two errors: joined texts, low halves shifted in",
         QW_ERROR("bA", "oA", "a", 1, 0xffff, 0x12345678, 0),
         QW_ERROR("bB", "oB", "b", b1, 0xabcd1234, 0x9abc, 0xffffffff),
         {"bA, bB", "a, b", "oA, oB", (1u << 16) | 2u, 0xffff1234, 0x56789abc, 0xffff, 0}},
        {"an OK other is joined all the same",
         QW_ERROR("bA", "oA", "a", 3),
         QW_ERROR(),
         {"bA, ", "a, No error", "oA, ", 3u << 16, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each case appends into a copy, because the table entries are const.
        QW_ERROR into(c.into);
        into.Append(c.other);
        SCOPED_TRACE(c.name);
        ExpectFields(into, c.want);
    }
}

TEST_F(ErrorTest, AppendIntoAnErrorNotifiesNobody) {
    QW_ERROR into("b", "o", "a", 1);
    into.SetTimeStamp(platform::Time(5));
    Counter obs;
    into.RegisterObserver(&obs);
    // Appending into an error that is not OK leaves the observers uncalled and the time stamp
    // unchanged.
    into.Append(QW_ERROR("b", "o", "x", 2));
    EXPECT_EQ(obs.calls, 0);
    EXPECT_EQ(into.GetTimeStamp().Seconds(), 5u);
    into.Append(into);  // appending itself reads the old texts
    EXPECT_STREQ(into.GetDescription(), "a, x, a, x");
    into.DeregisterObserver(&obs);
}

TEST_F(ErrorTest, PerSpFailuresArePrefixedAndAccumulated) {
    QW_ERROR result;
    const char* sps[] = {"SP A", "SP B"};
    for (const char* sp : sps) {
        // Code 41 maps to a description. AddPrefix puts the SP name and ": " in front of it, and
        // Append joins the results for each SP; the first append into the OK result is a plain
        // copy.
        QW_ERROR e = QW_MakeError("QW_Subsystem::SendToAllHostConnections", 41);
        e.AddPrefix(sp);
        result.Append(e);
    }
    EXPECT_STREQ(result.GetDescription(),
                 "SP A: User request timed out., SP B: User request timed out.");
    EXPECT_EQ(result.IsOK(), 0);

    QW_ERROR one = QW_MakeError("X::Y", 41);
    one.AddPrefix("SP B");
    EXPECT_STREQ(one.GetDescription(), "SP B: User request timed out.");
}

TEST_F(ErrorTest, UpdateErrorCopiesOnlyWhatDiffers) {
    // UpdateError copies the other error's fields. When any field differs it returns 1 and
    // notifies observers once; when all fields are equal, including an update from itself, it
    // returns 0 and notifies nobody.
    const QW_ERROR base("b", "o", "d", 1, 2, 3, 4);
    struct Case {
        const char* name;
        QW_ERROR other;
        int changed;
    };
    const Case cases[] = {
        {"equal", QW_ERROR("b", "o", "d", 1, 2, 3, 4), 0},
        {"banner", QW_ERROR("B", "o", "d", 1, 2, 3, 4), 1},
        {"origination", QW_ERROR("b", "O", "d", 1, 2, 3, 4), 1},
        {"description", QW_ERROR("b", "o", "D", 1, 2, 3, 4), 1},
        {"debug 1", QW_ERROR("b", "o", "d", 9, 2, 3, 4), 1},
        {"debug 2", QW_ERROR("b", "o", "d", 1, 9, 3, 4), 1},
        {"debug 3", QW_ERROR("b", "o", "d", 1, 2, 9, 4), 1},
        {"debug 4", QW_ERROR("b", "o", "d", 1, 2, 3, 9), 1},
    };
    for (const Case& c : cases) {
        QW_ERROR target(base);
        Counter obs;
        target.RegisterObserver(&obs);
        EXPECT_EQ(target.UpdateError(c.other), c.changed) << c.name;
        EXPECT_EQ(obs.calls, c.changed) << c.name;
        ExpectFields(target, Of(c.other));
        EXPECT_EQ(target.UpdateError(target), 0);
        target.DeregisterObserver(&obs);
    }
    // The OK flag alone also counts.
    QW_DebugErrorMessage okMessage;
    QW_ERROR okWithTexts(base);
    okWithTexts = okMessage;
    QW_ERROR target(base);
    EXPECT_EQ(target.UpdateError(okWithTexts), 1);
    EXPECT_EQ(target.IsOK(), 1);
}

TEST_F(ErrorTest, RaiseIdiomTracesThenThrowsWithTheBannerAndOrigin) {
    testsupport::TraceCapture trace;
    try {
        // QW_RaiseError traces the formatted message, then throws an error. Its banner is
        // QW_RaidWhatString(), its description comes from code 1, and the next four arguments
        // become the debug values.
        QW_RaiseError("QW_ExpansionDescriptor::Get8BitItem", 1, 5, 3, 0, 0,
                      "QW_ExpansionDescriptor::Get8BitItem %d %d", 5, 3);
        FAIL() << "no throw";
    } catch (const QW_ERROR& e) {
        ExpectFields(e, {QW_RaidWhatString(), "Value out of range",
                         "QW_ExpansionDescriptor::Get8BitItem", 5, 3, 0, 0, 0});
    }
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_ExpansionDescriptor::Get8BitItem 5 3"});

    trace.Clear();
    // QW_TraceError traces in the same way but returns the error instead of throwing; the %d
    // argument 0x99 prints as 153.
    QW_ERROR returned = QW_TraceError("QW_ServerFactory::ProcessRequest", 21, 0, 0, 0, 0,
                                      "QW_ServerFactory::ProcessRequest: %d", 0x99);
    ExpectFields(returned, {"@(#)zoreduv++ Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:17",
                            "Request ID unknown, no such request",
                            "QW_ServerFactory::ProcessRequest", 0, 0, 0, 0, 0});
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_ServerFactory::ProcessRequest: 153"});

    trace.Clear();
    // QW_MakeError builds the error without tracing. An unknown code such as 72 gets the Unknown
    // error text, and the description lookup itself traces that code.
    QW_ERROR silent = QW_MakeError("QW_X::Y", 4);
    EXPECT_STREQ(silent.GetDescription(), "Attempt to dereference a null pointer");
    EXPECT_EQ(trace.Count(), 0u);
    QW_ERROR unknown = QW_MakeError("QW_X::Y", 72);
    EXPECT_STREQ(unknown.GetDescription(), "Unknown error");
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_RAIDXX_GLOBALS::WhyString: 72"});
}

// Writes the object to an output stream, takes the bytes and reads them back as a QW_ERROR; the
// callers assert that the result is non-null.
std::unique_ptr<QW_ERROR> RoundTrip(const QW_ERROR& e) {
    platform::OutStream out;
    out.PutObject(&e);
    std::vector<uint8_t> bytes = out.Take();
    platform::InStream in(bytes);
    return in.GetObjectAs<QW_ERROR>();
}

TEST_F(ErrorTest, SaveAndRestoreKeepEveryField) {
    // 0x80000000 and 4294967295 check that values with the top bit set survive the stream.
    QW_ERROR e("banner", "QW_A::B", "desc", 1, 0x80000000u, 3, 4294967295u);
    e.SetTimeStamp(platform::Time(kNow - 5));
    auto back = RoundTrip(e);
    ASSERT_TRUE(back);
    ExpectFields(*back, Of(e));
    EXPECT_EQ(back->GetTimeStamp().Seconds(), kNow - 5);

    auto okBack = RoundTrip(QW_ERROR());
    ASSERT_TRUE(okBack);
    ExpectFields(*okBack, {"", "No error", "", 0, 0, 0, 0, 1});
}

TEST_F(ErrorTest, AnyNonzeroOkFlagOnTheStreamIsOne) {
    const uint32_t flags[] = {0, 1, 2, 0xffffffff};
    for (uint32_t flag : flags) {
        testsupport::ByteWriter w;
        // Layout of a stored QW_ERROR: class id 0x0a, the object part carrying the time stamp,
        // then the banner, description and origination, four debug values, and the OK flag as a
        // 32-bit word.
        w.Begin(0x0a)
            .ObjectPart(kNow)
            .Str("b")
            .Str("d")
            .Str("o")
            .U32(1)
            .U32(2)
            .U32(3)
            .U32(4)
            .U32(flag)
            .End();
        platform::InStream in(w.Bytes());
        auto e = in.GetObjectAs<QW_ERROR>();
        ASSERT_TRUE(e) << flag;
        // Any nonzero flag reads back as IsOK() == 1.
        ExpectFields(*e, {"b", "d", "o", 1, 2, 3, 4, flag != 0 ? 1 : 0});
        EXPECT_EQ(e->GetTimeStamp().Seconds(), kNow);
    }
}

}  // namespace
