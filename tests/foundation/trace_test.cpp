/*
 * Checks QW_Trace, which formats one printf-style line, cuts it to 511 characters and passes it
 * on, and QW_SystemLog, a single process-wide log opened once under a source name. With no
 * TraceCapture open, each line goes with a newline to standard error. While the system log is
 * open, each line is also reported as a warning with event ID 1. SystemLogCapture and FdCapture
 * collect what reaches the system log and a file descriptor during a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/qw_system_log.h"
#include "foundation/qw_trace.h"
#include "support/system_log_capture.h"
#include "support/trace_capture.h"

namespace {

TEST(Trace, FormatsOneLinePrintfStyle) {
    struct Case {
        std::string got;
        const char* want;
    };
    testsupport::TraceCapture trace;
    QW_Trace("a %d", 5);
    QW_Trace("QW_ExpansionDescriptor::Get8BitItem %d %d", -1, 3);
    QW_Trace("%s %s %d %d", "QW_Page26::GetSPID", "offset", 11, 8);
    // 4294967295 through %u and 255 through %x show that unsigned conversions pass through intact.
    QW_Trace("%u 0x%x", 4294967295u, 255u);
    ASSERT_EQ(trace.Count(), 4u);
    const Case cases[] = {
        {trace.Lines()[0], "a 5"},
        {trace.Lines()[1], "QW_ExpansionDescriptor::Get8BitItem -1 3"},
        {trace.Lines()[2], "QW_Page26::GetSPID offset 11 8"},
        {trace.Lines()[3], "4294967295 0xff"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Trace, NullFormatWritesNothing) {
    testsupport::TraceCapture trace;
    // A null format is ignored rather than formatted, so no line appears.
    QW_Trace(nullptr);
    EXPECT_EQ(trace.Count(), 0u);
}

TEST(Trace, LongLinesAreCutTo511Characters) {
    testsupport::TraceCapture trace;
    std::string longText(2000, 'x');
    QW_Trace("tag %s end", longText.c_str());
    ASSERT_EQ(trace.Count(), 1u);
    EXPECT_EQ(trace.Lines()[0].size(), 511u);
    // The 511 characters are "tag " plus 507 of the 2000 x's; " end" is cut off.
    EXPECT_EQ(trace.Lines()[0], "tag " + std::string(507, 'x'));
}

TEST(Trace, DefaultSinkWritesStandardErrorOnlyWhileTheSystemLogIsClosed) {
    testsupport::SystemLogCapture syslog;
    testsupport::FdCapture err(2);
    QW_Trace("a %d", 5);
    // The newline is added by the sink, not taken from the format.
    EXPECT_EQ(err.Text(), "a 5\n");
    EXPECT_TRUE(syslog.Events().empty());
}

TEST(Trace, DefaultSinkAlsoReportsAWarningWithEventIdOneWhileTheSystemLogIsOpen) {
    testsupport::SystemLogCapture syslog;
    ASSERT_EQ(QW_SystemLog::Open("connect"), 1);
    testsupport::FdCapture err(2);
    // An embedded newline stays inside one line: stderr gets it as is plus the closing newline,
    // and the system log text has no trailing newline.
    QW_Trace("QW_Thing::Do %d\n%s", 7, "second");
    EXPECT_EQ(err.Text(), "QW_Thing::Do 7\nsecond\n");
    ASSERT_EQ(syslog.Events().size(), 1u);
    EXPECT_EQ(syslog.Events()[0].type, platform::EventType::Warning);
    EXPECT_EQ(syslog.Events()[0].text, "QW_Thing::Do 7\nsecond");
    EXPECT_EQ(syslog.Events()[0].eventId, 1);
}

TEST(SystemLog, OpenTwiceKeepsTheFirstNameAndCloseEndsReporting) {
    testsupport::SystemLogCapture syslog;
    EXPECT_EQ(QW_SystemLog::IsOpen(), 0);
    // Close on a closed log returns 0; Open returns 1 only for the call that actually opens it.
    EXPECT_EQ(QW_SystemLog::Close(), 0);
    EXPECT_EQ(QW_SystemLog::Open("first"), 1);
    // A second Open is refused and keeps the first source name, and Opens() lists only "first", so
    // nothing more is opened.
    EXPECT_EQ(QW_SystemLog::Open("second"), 0);
    EXPECT_EQ(QW_SystemLog::GetSystemLog()->GetSourceName(), "first");
    EXPECT_EQ(syslog.Opens(), std::vector<std::string>{"first"});
    EXPECT_EQ(QW_SystemLog::IsOpen(), 1);
    EXPECT_EQ(QW_SystemLog::Close(), 1);
    EXPECT_EQ(QW_SystemLog::IsOpen(), 0);
    EXPECT_EQ(syslog.Closes(), 1);
    // After Close, a Report is dropped without error.
    QW_SystemLog::Report(2, "lost", 1);
    EXPECT_TRUE(syslog.Events().empty());
}

TEST(SystemLog, FailedOpenLeavesTheLogClosed) {
    // With the open made to fail, the log stays closed and tracing writes to standard error only.
    testsupport::SystemLogCapture syslog(/*failOpen=*/true);
    EXPECT_EQ(QW_SystemLog::Open("src"), 0);
    EXPECT_EQ(QW_SystemLog::IsOpen(), 0);
    testsupport::FdCapture err(2);
    QW_Trace("x");
    EXPECT_EQ(err.Text(), "x\n");
    EXPECT_TRUE(syslog.Events().empty());
}

TEST(SystemLog, ReportMapsTypesAndJoinsTextLists) {
    testsupport::SystemLogCapture syslog;
    ASSERT_EQ(QW_SystemLog::Open("src"), 1);
    struct Case {
        int type;
        platform::EventType want;
    };
    // Type 1 maps to Information, 2 to Warning, 3 and 4 to Error, and any other value, such as 0
    // or 5, to Information.
    const Case cases[] = {
        {1, platform::EventType::Information}, {2, platform::EventType::Warning},
        {3, platform::EventType::Error},       {4, platform::EventType::Error},
        {0, platform::EventType::Information}, {5, platform::EventType::Information},
    };
    for (const Case& c : cases) QW_SystemLog::Report(c.type, "t", 9);
    ASSERT_EQ(syslog.Events().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(syslog.Events()[i].type, cases[i].want) << cases[i].type;
        EXPECT_EQ(syslog.Events()[i].eventId, 9);
    }
    // A list is joined with a space after each item, the last one included: {"one", "two"} gives
    // "one two ".
    QW_SystemLog::Report(3, std::vector<std::string>{"one", "two"}, 4);
    EXPECT_EQ(syslog.Events().back().text, "one two ");
    EXPECT_EQ(syslog.Events().back().type, platform::EventType::Error);
}

}  // namespace
