/*
 * Checks that EscapeControlCharacters rewrites bytes that could disturb a log line, and that
 * SetSystemLogSink swaps the process-wide sink and returns the one it replaced.
 */
#include "platform/system_log.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformSystemLog, ControlCharactersAreEscaped) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The listed control bytes, DEL and the backslash itself become \x plus two lowercase hex
    // digits; printable text, '%' included, and the empty string pass unchanged.
    const Case cases[] = {
        {"plain text 100%", "plain text 100%"},
        {"line\nbreak", "line\\x0abreak"},
        {"tab\there\r", "tab\\x09here\\x0d"},
        {"esc\x1b[2J", "esc\\x1b[2J"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\x5cslash"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::EscapeControlCharacters(c.in), c.out) << c.in;
}

class Recorder : public platform::SystemLogSink {
  public:
    bool Open(const std::string&) override { return true; }
    void Report(platform::EventType, const std::string&, int) override {}
    void Close() override {}
};

TEST(PlatformSystemLog, SinkCanBeReplacedAndRestored) {
    Recorder r;
    platform::SystemLogSink* previous = platform::SetSystemLogSink(&r);
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(&platform::CurrentSystemLog(), &r);
    EXPECT_EQ(platform::SetSystemLogSink(nullptr), &r);
    // With the sink cleared, CurrentSystemLog still returns a sink, just no longer the recorder.
    EXPECT_NE(&platform::CurrentSystemLog(), &r);
}

}  // namespace
