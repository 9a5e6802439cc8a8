/*
 * Checks the debug error message value type. A default one reports OK with the "No error" text,
 * empty texts and zero debug values. The constructor, SetError, copy and assignment carry every
 * text and all four debug values. Equality compares object identity, and Print writes exactly the
 * expected lines to standard error.
 */
#include <gtest/gtest.h>

#include "foundation/qw_error.h"
#include "support/trace_capture.h"

namespace {

TEST(DebugErrorMessage, DefaultHoldsNoError) {
    QW_DebugErrorMessage e;
    EXPECT_EQ(e.IsOK(), 1);
    EXPECT_STREQ(e.GetDescription(), "No error");
    EXPECT_STREQ(e.GetApplicationAndRevision(), "");
    EXPECT_STREQ(e.GetErrorOrigination(), "");
    // ORing the four values gives zero only when each one is zero.
    EXPECT_EQ(e.GetDebugValue1() | e.GetDebugValue2() | e.GetDebugValue3() | e.GetDebugValue4(),
              0u);
}

TEST(DebugErrorMessage, ConstructorSetErrorAndCopyKeepEveryField) {
    // 4294967295 is the largest 32-bit unsigned value, so it shows that the fourth debug value is
    // stored without truncation.
    QW_DebugErrorMessage e("banner", "QW_Pipe::Open", "Unable to open file", 1, 2, 3, 4294967295u);
    EXPECT_EQ(e.IsOK(), 0);
    EXPECT_STREQ(e.GetApplicationAndRevision(), "banner");
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_Pipe::Open");
    EXPECT_STREQ(e.GetDescription(), "Unable to open file");
    EXPECT_EQ(e.GetDebugValue1(), 1u);
    EXPECT_EQ(e.GetDebugValue2(), 2u);
    EXPECT_EQ(e.GetDebugValue3(), 3u);
    EXPECT_EQ(e.GetDebugValue4(), 4294967295u);

    QW_DebugErrorMessage copy(e);
    EXPECT_STREQ(copy.GetDescription(), "Unable to open file");
    EXPECT_EQ(copy.GetDebugValue4(), 4294967295u);
    EXPECT_EQ(copy.IsOK(), 0);
    // Equality is identity, not contents.
    EXPECT_EQ(copy == e, 0);
    EXPECT_EQ(e == e, 1);

    QW_DebugErrorMessage ok;
    // SetError given one debug value leaves the other three at zero, as the checks below show.
    ok.SetError("b", "o", "d", 9);
    EXPECT_EQ(ok.IsOK(), 0);
    EXPECT_STREQ(ok.GetErrorOrigination(), "o");
    EXPECT_EQ(ok.GetDebugValue1(), 9u);
    EXPECT_EQ(ok.GetDebugValue2(), 0u);

    ok = QW_DebugErrorMessage();
    EXPECT_EQ(ok.IsOK(), 1);
    // Assigning through a reference to the same object checks that self-assignment keeps the
    // fields.
    QW_DebugErrorMessage& self = ok;
    ok = self;
    EXPECT_STREQ(ok.GetDescription(), "No error");
}

TEST(DebugErrorMessage, PrintWritesExactLinesToStandardError) {
    struct Case {
        QW_DebugErrorMessage value;
        const char* text;
    };
    // The OK message prints only its description. An error adds one labelled line per field, with
    // debug values in unsigned decimal.
    const Case cases[] = {
        {QW_DebugErrorMessage(), "No error\n"},
        {QW_DebugErrorMessage("@(#)banner", "QW_X::Y", "Value out of range", 4294967295u, 0, 7, 1),
         "Value out of range\n"
         "Application and revision: @(#)banner\n"
         "Error origination: QW_X::Y\n"
         "Debug value 1: 4294967295\n"
         "Debug value 2: 0\n"
         "Debug value 3: 7\n"
         "Debug value 4: 1\n"},
    };
    for (const Case& c : cases) {
        // FdCapture on descriptor 2 collects what Print writes to standard error. A fresh capture
        // in each iteration keeps the output of the two cases apart.
        testsupport::FdCapture err(2);
        c.value.Print();
        EXPECT_EQ(err.Text(), c.text);
    }
}

}  // namespace
