/*
 * Parse is run over argument lists with RaidAgentHost and RaidAgentDevice set or cleared, and its
 * results are read back through PRZM's getters and the process-wide GetCliInvocation record. The
 * number converters are called directly. For help, PRZM::SetHelpEndsProcess(0) makes Parse turn
 * help into output that Execute then leaves alone. With it set back to 1, Parse ends the process
 * with code 0, so those cases run in death tests or forked children.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/cli_entry.h"
#include "cli/invocation.h"
#include "cli/przm.h"
#include "cli_test_util.h"
#include "platform/os.h"
#include "support/trace_capture.h"

namespace {

// Sets or clears an environment variable for one test, restoring it after.
class EnvVar {
public:
    // The earlier value is saved before the change so the destructor can put it back. A nullptr
    // value unsets the variable.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvVar() {
        // had_ separates a variable that was unset from one that held an empty string, so each is
        // restored the way it was.
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object. Every caller here passes a
    // string literal.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// One row holds the inputs (arguments and environment) and what Parse should yield. Port and
// timeout texts are empty when their option is absent.
struct ParseCase {
    const char* name;
    ArgList arguments;
    const char* envHost;    // RaidAgentHost, nullptr: unset
    const char* envDevice;  // RaidAgentDevice
    const char* host;       // nullptr: the local host name
    const char* device;
    const char* file;
    int echo;
    int poll;
    const char* port;
    const char* timeout;
    ArgList left;
};

TEST(PrzmParse, OptionsEnvironmentAndWhatIsLeft) {
    // In the first row, -o sets echo to 1 while the file stays output.txt, and -np sets poll to 0.
    // Reading options stops at luns, so luns and -num are left. The -f option is taken even after
    // the command word, only its first use counts, and a -f with no value stays among the
    // arguments.
    const ParseCase cases[] = {
        {"all leading options", {"-h", "host1", "-d", "sd1", "-o", "-s", "7000", "-t", "30", "-np", "luns", "-num"},
         nullptr, nullptr, "host1", "sd1", "output.txt", 1, 0, "7000", "30", {"luns", "-num"}},
        {"-f from anywhere", {"-h", "host1", "luns", "-f", "out1.txt", "-num"},
         nullptr, nullptr, "host1", "", "out1.txt", 0, 1, "", "", {"luns", "-num"}},
        {"first -f wins", {"-f", "a.txt", "luns", "-f", "b.txt"},
         "envhost", nullptr, "envhost", "", "a.txt", 0, 1, "", "", {"luns", "-f", "b.txt"}},
        {"-f last stays", {"luns", "-f"}, "envhost", nullptr, "envhost", "", "output.txt", 0, 1, "", "", {"luns", "-f"}},
        {"options after the word are the command's", {"luns", "-h", "host2"},
         "envhost", "envdev", "envhost", "envdev", "output.txt", 0, 1, "", "", {"luns", "-h", "host2"}},
        {"lone -o is the command word", {"-o"}, "envhost", nullptr, "envhost", "", "output.txt", 0, 1, "", "", {"-o"}},
        {"value may take the last entry", {"-h", "host3"}, nullptr, nullptr, "host3", "", "output.txt", 0, 1, "", "", {}},
        {"repeated option overwrites", {"-d", "sd1", "-d", "sd2", "log"},
         "envhost", "envdev", "envhost", "sd2", "output.txt", 0, 1, "", "", {"log"}},
        {"options are case-sensitive", {"-H", "x", "luns"}, "envhost", nullptr, "envhost", "", "output.txt", 0, 1,
         "", "", {"-H", "x", "luns"}},
        {"environment fills empty names", {"luns"}, "envhost", "envdev", "envhost", "envdev", "output.txt", 0, 1,
         "", "", {"luns"}},
        {"local host name without -h or RaidAgentHost", {"luns"}, nullptr, nullptr, nullptr, "", "output.txt", 0, 1,
         "", "", {"luns"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar host("RaidAgentHost", c.envHost);
        EnvVar device("RaidAgentDevice", c.envDevice);
        // Both names are set to stale values first, so each check shows that Parse wrote them,
        // even when the expected device is empty.
        GetCliInvocation().hostName = "stale";
        GetCliInvocation().deviceName = "stale";
        PRZM przm(c.arguments);
        ASSERT_TRUE(przm.Parse().IsOK());
        // A null expected host means the local host name, and "?" stands in when the platform
        // gives an empty one.
        std::string expectedHost = c.host ? c.host : platform::HostName();
        if (expectedHost.empty()) expectedHost = "?";
        EXPECT_EQ(GetCliInvocation().hostName, expectedHost);
        EXPECT_EQ(GetCliInvocation().deviceName, c.device);
        EXPECT_EQ(przm.GetOutputFileName(), c.file);
        EXPECT_EQ(przm.GetEchoFlag(), c.echo);
        EXPECT_EQ(przm.GetPollFlag(), c.poll);
        EXPECT_EQ(przm.GetPortText(), c.port);
        EXPECT_EQ(przm.GetTimeoutText(), c.timeout);
        EXPECT_EQ(przm.GetArguments(), c.left);
    }
}

// Leading spaces and a sign are accepted, and reading stops at the first non-digit. No digits
// gives 0, and an overflowing value is clamped to the int limits, so "99999999999999" gives
// 2147483647.
TEST(PrzmParse, OptionNumbersConvertLikeTheRuntimeLibrary) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"6389", 6389}, {"  42", 42}, {"+7", 7}, {"-3", -3}, {"12ab", 12}, {"ab", 0}, {"", 0},
                 {"99999999999999", 2147483647}, {"-99999999999999", -2147483647 - 1}};
    for (const Case& c : cases) EXPECT_EQ(CliOptionNumber(c.text), c.value) << c.text;
}

// The converter returns 1 only when the whole text is a number within low..high inclusive. A
// leading space or "+" is allowed, but a trailing or inner space, a lone sign, empty text or
// overflow returns 0. "-0" passes the 0..1000000 range.
TEST(PrzmParse, OptionValuesMustBeWholeNumbersInRange) {
    struct Case {
        const char* text;
        long long low, high;
        int accepted;
    } cases[] = {
        {"6389", 1, 65535, 1}, {"65535", 1, 65535, 1}, {"1", 1, 65535, 1}, {" +80", 1, 65535, 1},
        {"0", 1, 65535, 0}, {"65536", 1, 65535, 0}, {"-5", 1, 65535, 0}, {"", 1, 65535, 0},
        {"abc", 1, 65535, 0}, {"80x", 1, 65535, 0}, {"8 0", 1, 65535, 0}, {"+", 1, 65535, 0},
        {"99999999999999999999999999", 1, 65535, 0},
        {"0", 0, 1000000, 1}, {"-0", 0, 1000000, 1}, {"1000000", 0, 1000000, 1}, {"1000001", 0, 1000000, 0},
        {"-1", 0, 1000000, 0}, {"5 ", 0, 1000000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CliOptionNumberIn(c.text, c.low, c.high), c.accepted) << '"' << c.text << '"';
}

TEST(PrzmParse, HelpInsideTheBatchRunnerBecomesTheOutputAndExecuteDoesNothing) {
    clitest::ScratchDir dir;
    // With 0, Parse does not end the process for -help. It is set back to 1 afterwards so later
    // help cases end the process again.
    PRZM::SetHelpEndsProcess(0);
    testsupport::FdCapture out(1);
    PRZM przm({"-h", "nosuchhost.invalid", "-f", "mine.txt", "luns", "-help"});
    EXPECT_TRUE(przm.Parse().IsOK());
    EXPECT_TRUE(przm.Execute().IsOK());  // no agent is contacted
    PRZM::SetHelpEndsProcess(1);
    const std::string console = out.Text();
    EXPECT_EQ(console.substr(0, 45), "Torvel Kestrana Data Zentrix CLI 2.0.0 \n\n\n  s");
    // The help text goes to the named -f file as well, byte for byte, while the default output.txt
    // is never created.
    EXPECT_EQ(clitest::ReadFile("mine.txt"), console);
    EXPECT_FALSE(clitest::FileExists("output.txt"));
}

TEST(PrzmParseDeathTest, HelpAnywherePrintsBannerAndSyntaxAndEndsWithZero) {
    // The -help option works wherever it appears, even in the place of -f's value.
    for (ArgList arguments : {ArgList{"-help", "luns"}, ArgList{"luns", "-help"}, ArgList{"-h", "x", "-f", "-help"}}) {
        EXPECT_EXIT(
            {
                PRZM przm(arguments);
                przm.Parse();
            },
            ::testing::ExitedWithCode(0),
            "");
    }
    clitest::ScratchDir dir;
    testsupport::FdCapture out(1);
    // A forked child lets the parent's stdout capture receive the help text. _Exit(3) is reached
    // only if Parse returns, and the exit-code check then fails.
    pid_t pid = ::fork();
    if (pid == 0) {
        PRZM przm({"luns", "-help"});
        przm.Parse();
        std::_Exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string text = out.Text();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text.substr(0, 45), "Torvel Kestrana Data Zentrix CLI 2.0.0 \n\n\n  s");
    EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
    EXPECT_FALSE(clitest::FileExists("output.txt"));  // the output file is untouched
}

}  // namespace
