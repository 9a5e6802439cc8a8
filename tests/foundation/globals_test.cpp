/*
 * Tests free helpers: big-endian reads and writes of 16, 24 and 32 bits, with a null buffer traced
 * by its tag alone; converters that clamp booleans and day-of-week values and trace bad input; day
 * names; integer-to-text in decimal or hex; and the test report banners printed to stdout under a
 * fixed clock.
 */
#include <gtest/gtest.h>

#include "foundation/qw_globals.h"
#include "platform/time.h"
#include "support/trace_capture.h"

namespace {

TEST(BigEndian, GettersReadMostSignificantByteFirst) {
    // The 24-bit read of 01 02 03 gives 66051, which is 0x010203, and ignores the fourth byte. The
    // 0xff bytes show that there is no sign extension.
    const unsigned char b[] = {0x01, 0x02, 0x03, 0xff};
    testsupport::TraceCapture trace;
    EXPECT_EQ(QW_GetBigEndian16("t", b), 0x0102u);
    EXPECT_EQ(QW_GetBigEndian24("t", b), 66051u);
    EXPECT_EQ(QW_GetBigEndian32("t", b), 0x010203ffu);
    const unsigned char high[] = {0xff, 0xfe, 0xfd, 0xfc};
    EXPECT_EQ(QW_GetBigEndian16("t", high), 0xfffeu);
    EXPECT_EQ(QW_GetBigEndian24("t", high), 0xfffefdu);
    EXPECT_EQ(QW_GetBigEndian32("t", high), 0xfffefdfcu);
    EXPECT_EQ(trace.Count(), 0u);
}

TEST(BigEndian, SettersWriteOnlyTheirLowBytes) {
    // 0xaa marks the bytes that no call may touch.
    unsigned char b[5] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa};
    QW_PutBigEndian16("t", b, 74565);  // 0x12345: the top digit does not fit
    EXPECT_EQ(b[0], 0x23);
    EXPECT_EQ(b[1], 0x45);
    EXPECT_EQ(b[2], 0xaa);
    // 0x89abcdef keeps only ab cd ef in three bytes, and b[3] stays 0xaa.
    QW_PutBigEndian24("t", b, 0x89abcdef);
    EXPECT_EQ(b[0], 0xab);
    EXPECT_EQ(b[1], 0xcd);
    EXPECT_EQ(b[2], 0xef);
    EXPECT_EQ(b[3], 0xaa);
    QW_PutBigEndian32("t", b, 0x89abcdef);
    EXPECT_EQ(b[0], 0x89);
    EXPECT_EQ(b[3], 0xef);
    EXPECT_EQ(b[4], 0xaa);
}

// Getters return 0 and setters write nothing. The trace line is the tag exactly, and the '%' in
// the last tag shows that the tag is not used as a format string.
TEST(BigEndian, NullPointerTracesTheTagAsTheWholeLine) {
    testsupport::TraceCapture trace;
    EXPECT_EQ(QW_GetBigEndian16("QW_Page::A", nullptr), 0u);
    EXPECT_EQ(QW_GetBigEndian24("QW_Page::B", nullptr), 0u);
    EXPECT_EQ(QW_GetBigEndian32("QW_Page::C", nullptr), 0u);
    QW_PutBigEndian16("QW_Page::D", nullptr, 1);
    QW_PutBigEndian24("QW_Page::E", nullptr, 1);
    QW_PutBigEndian32("QW_Page::F 100%d", nullptr, 1);  // a '%' in a tag is text
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"QW_Page::A", "QW_Page::B", "QW_Page::C", "QW_Page::D",
                                        "QW_Page::E", "QW_Page::F 100%d"}));
}

TEST(Conversions, BooleanAndDayOfWeek) {
    struct Case {
        int in;
        int out;
        const char* trace;  // nullptr: no trace
    };
    // Any non-zero value becomes 1, and values other than 0 and 1 are traced.
    const Case booleans[] = {
        {0, 0, nullptr},
        {1, 1, nullptr},
        {2, 1, "QW_GLOBALS::BooleanConvert() 2"},
        {-1, 1, "QW_GLOBALS::BooleanConvert() -1"},
    };
    for (const Case& c : booleans) {
        testsupport::TraceCapture trace;
        EXPECT_EQ(QW_GLOBALS::BooleanConvert(c.in), c.out);
        EXPECT_EQ(trace.Lines(),
                  c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
    }
    // 0 and 7 pass unchanged; 8 becomes 0 with a trace.
    const Case days[] = {
        {0, 0, nullptr},
        {7, 7, nullptr},
        {8, 0, "QW_GLOBALS::DayOfWeekConvert() 8"},
    };
    for (const Case& c : days) {
        testsupport::TraceCapture trace;
        EXPECT_EQ(QW_GLOBALS::DayOfWeekConvert(static_cast<unsigned>(c.in)),
                  static_cast<unsigned>(c.out));
        EXPECT_EQ(trace.Lines(),
                  c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
    }
}

TEST(Conversions, DayNames) {
    const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
    testsupport::TraceCapture trace;
    // Days count from 1, with Sunday first. 0 and 8 give "Invalid" with one trace line each.
    for (int d = 1; d <= 7; ++d)
        EXPECT_STREQ(QW_INCLUDE_GLOBALS::GetDayOfWeekASString(d), names[d - 1]);
    EXPECT_EQ(trace.Count(), 0u);
    EXPECT_STREQ(QW_INCLUDE_GLOBALS::GetDayOfWeekASString(0), "Invalid");
    EXPECT_STREQ(QW_INCLUDE_GLOBALS::GetDayOfWeekASString(8), "Invalid");
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"QW_INCLUDE_GLOBALS::GetDayOfWeekASString 0",
                                        "QW_INCLUDE_GLOBALS::GetDayOfWeekASString 8"}));
}

TEST(Conversions, IntToString) {
    struct Case {
        int value;
        int flag;
        const char* text;
    };
    // Flag 1 gives lowercase hex with "0x"; flags 0 and 2 give decimal. The value is printed
    // unsigned, so -1 gives 4294967295 and INT32_MIN gives 2147483648.
    const Case cases[] = {
        {26, 1, "0x1a"},       {26, 0, "26"},         {0, 1, "0x0"}, {255, 1, "0xff"},
        {-1, 0, "4294967295"}, {-1, 1, "0xffffffff"}, {7, 2, "7"},   {INT32_MIN, 0, "2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QW_IntToString(c.value, c.flag), c.text) << c.value << " " << c.flag;
}

// The anonymous namespace keeps this FixedClock apart from those in the other test files.
int64_t FixedClock() { return 913621361; }  // 12/14/98 07:42:41 UTC

TEST(TestReport, BeginEndAndFailTexts) {
    platform::ClockFunction previous = platform::SetClock(&FixedClock);
    // Captures descriptor 1, the process's stdout.
    testsupport::FdCapture out(1);
    QW_TestBegin("alpha");
    QW_TestEnd(1);
    QW_TestBegin("beta");
    QW_TestFail("value %d", 3);
    // Beta ends FAIL although QW_TestEnd gets 1, as it did for alpha, so the earlier QW_TestFail
    // decides the verdict.
    QW_TestEnd(1);
    // The text is taken while the capture and fixed clock are still in place.
    std::string text = out.Text();
    platform::SetClock(previous);
    EXPECT_EQ(text,
              "\nBEGIN alpha:      12/14/98 07:42:41\n\n"
              "END   alpha: PASS 12/14/98 07:42:41\n\n"
              "\nBEGIN beta:      12/14/98 07:42:41\n\n"
              "FAIL 12/14/98 07:42:41\nvalue 3\n\n"
              "END   beta: FAIL 12/14/98 07:42:41\n\n"
              "END    : PASS 12/14/98 07:42:41\n\n");
}

}  // namespace
