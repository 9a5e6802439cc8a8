/*
 * Tests QW_Log, a logger that writes records to a descriptor or a file, or holds one in memory
 * (in-core). A level threshold and flag bits select which prefixes go before each message. Other
 * tests cover ShouldLog, setter clamping, error texts, the order of validation, failure reports to
 * the system log, in-core replay and standard stream redirection, and QW_OSA services. Temporary
 * files and a fixed clock make the written text exact.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/qw_log.h"
#include "foundation/qw_osa.h"
#include "foundation/qw_system_log.h"
#include "platform/time.h"
#include "support/system_log_capture.h"
#include "support/trace_capture.h"

namespace {

int64_t FixedClock() { return 913621361; }  // 12/14/98 07:42:41 UTC

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// mkstemp creates a unique file. Its descriptor is closed at once so that tests reopen the file by
// path, and the destructor unlinks it.
class TempFile {
  public:
    TempFile() {
        char tmpl[] = "/tmp/qrvx-log-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        path = tmpl;
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

// Swaps in the fixed clock for its scope, so the clock is restored even when an ASSERT returns
// early.
class FixedTime {
  public:
    FixedTime() : previous_(platform::SetClock(&FixedClock)) {}
    ~FixedTime() { platform::SetClock(previous_); }

  private:
    platform::ClockFunction previous_;
};

TEST(Log, RecordPrefixesInTheirOrder) {
    FixedTime clock;
    const std::string host = QW_OSA::GetHostName();
    const std::string pid = std::to_string(getpid());
    struct Case {
        int level;
        int flags;
        std::string want;
    };
    // Prefixes always come in the order level, host, log name, time, pid, then the message. Level
    // 7 also prints as INTERNAL. The raw mask gives the same text as QW_LOG_FLAG_ALL.
    const Case cases[] = {
        {QW_LOG_ERROR, 0, "msg\n"},
        {QW_LOG_ERROR, QW_LOG_FLAG_LEVEL, "ERROR msg\n"},
        {QW_LOG_TRACE, QW_LOG_FLAG_LEVEL, "TRACE msg\n"},
        {QW_LOG_INTERNAL, QW_LOG_FLAG_LEVEL, "INTERNAL msg\n"},
        {7, QW_LOG_FLAG_LEVEL, "INTERNAL msg\n"},
        {QW_LOG_INFO, QW_LOG_FLAG_NAME, "connect msg\n"},
        {QW_LOG_INFO, QW_LOG_FLAG_TIME, "12/14/98 07:42:41 msg\n"},
        {QW_LOG_INFO, QW_LOG_FLAG_PID, pid + " msg\n"},
        {QW_LOG_INFO, QW_LOG_FLAG_HOST, host + " msg\n"},
        {QW_LOG_WARNING, 1 | 2 | 8 | 16 | 32,
         "WARNING " + host + " connect 12/14/98 07:42:41 " + pid + " msg\n"},
        {QW_LOG_FATAL, QW_LOG_FLAG_ALL,
         "FATAL " + host + " connect 12/14/98 07:42:41 " + pid + " msg\n"},
    };
    for (const Case& c : cases) {
        TempFile file;
        int fd = open(file.path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        {
            // The file flag is cleared from each case's flags, so this descriptor log gets
            // QW_LOG_FLAG_ALL without it. With threshold TRACE, every case level here is written.
            QW_Log log("connect", fd, QW_LOG_TRACE, c.flags & ~QW_LOG_FLAG_FILE);
            EXPECT_EQ(log.GetError(), 0);
            std::ostream& out = log.BeginRecord(c.level);
            // A record that passes the threshold is written through the log itself.
            EXPECT_EQ(&out, static_cast<std::ostream*>(&log));
            out << "msg\n";
            EXPECT_EQ(log.HasFailed(), 0);
        }
        // The log's scope ends before the descriptor is closed and the file is read.
        close(fd);
        EXPECT_EQ(ReadFile(file.path), c.want) << c.level << " " << c.flags;
    }
}

TEST(Log, RecordsBelowTheThresholdVanish) {
    TempFile file;
    int fd = open(file.path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    {
        QW_Log log("connect", fd, QW_LOG_WARNING, QW_LOG_FLAG_LEVEL);
        std::ostream& low = log.BeginRecord(QW_LOG_INFO);
        // A record below the threshold gets a different stream, and text sent to it never reaches
        // the file.
        EXPECT_NE(&low, static_cast<std::ostream*>(&log));
        low << "dropped\n";
        log.BeginRecord(QW_LOG_WARNING) << "kept\n";
        EXPECT_EQ(log.HasFailed(), 0);
    }
    close(fd);
    EXPECT_EQ(ReadFile(file.path), "WARNING kept\n");
}

TEST(Log, ShouldLogNeedsALevelAndATarget) {
    // A log made from a name alone has level 7, all 255 flags and no descriptor. With no target,
    // ShouldLog refuses every level.
    QW_Log named("connect");
    EXPECT_EQ(named.GetLevel(), 7);
    EXPECT_EQ(named.GetFlags(), 255);
    EXPECT_EQ(named.GetDescriptor(), -1);
    for (int level = 0; level <= 7; ++level) EXPECT_EQ(named.ShouldLog(level), 0) << level;

    // Threshold 3 on descriptor 2: level 2 is refused, and 3 and 4 are accepted.
    QW_Log err("connect", 2, 3, 0);
    EXPECT_EQ(err.ShouldLog(2), 0);
    EXPECT_EQ(err.ShouldLog(3), 1);
    EXPECT_EQ(err.ShouldLog(4), 1);
    EXPECT_NE(&err.BeginRecord(2), static_cast<std::ostream*>(&err));

    TempFile file;
    QW_Log toFile("connect", file.path, 0, 0);
    EXPECT_EQ(toFile.ShouldLog(4), 0);  // a file without the file flag is no target for ShouldLog
    toFile.SetFlags(QW_LOG_FLAG_FILE, 1);
    EXPECT_EQ(toFile.ShouldLog(4), 1);

    // ShouldLog refuses this descriptor even at threshold 0; descriptor 2 is the one accepted
    // above.
    int fd = open("/dev/null", O_WRONLY);
    QW_Log other("connect", fd, 0, 0);
    EXPECT_EQ(other.ShouldLog(4), 0);
    close(fd);
}

TEST(Log, LevelAndFlagSetters) {
    QW_Log log("x");
    struct LevelCase {
        int in, out;
    };
    // Levels clamp to 0 through 7.
    const LevelCase levels[] = {{-5, 0}, {0, 0}, {3, 3}, {7, 7}, {12, 7}};
    for (const LevelCase& c : levels) {
        log.SetLevel(c.in);
        EXPECT_EQ(log.GetLevel(), c.out) << c.in;
    }
    // Mode 0 replaces the mask and mode 1 adds bits to it. A mask outside 0 through 255, such as
    // 300 or -1, becomes 255.
    log.SetFlags(300, 0);
    EXPECT_EQ(log.GetFlags(), 255);
    log.SetFlags(2, 0);
    EXPECT_EQ(log.GetFlags(), 2);
    log.SetFlags(1, 1);
    EXPECT_EQ(log.GetFlags(), 3);
    EXPECT_EQ(log.IsFlagSet(1), 1);
    EXPECT_EQ(log.IsFlagSet(8), 0);
    log.SetFlags(-1, 0);
    EXPECT_EQ(log.GetFlags(), 255);
}

TEST(Log, ErrorTexts) {
    QW_Log log("x");
    struct Case {
        int code;
        const char* text;
    };
    // Codes -99 through -93 have internal texts. Other negative codes, and 0, are "Unknown".
    // Positive codes use the system's error text, and an unknown system code gets the OSA fallback
    // text.
    const Case cases[] = {
        {-99, "INTERNAL: Cannot open an incore QW_Log object"},
        {-98, "INTERNAL: Out of memory"},
        {-97, "INTERNAL: Level is out of range"},
        {-96, "INTERNAL: Flag is out of range"},
        {-95, "INTERNAL: Cant log a non-incore QW_Log object to an QW_log object."},
        {-94, "INTERNAL: Must open file first before this function can be called"},
        {-93, "INTERNAL: Cannot perform this function on this QW_log object"},
        {-100, "INTERNAL: Unknown"},
        {-1, "INTERNAL: Unknown"},
        {0, "INTERNAL: Unknown"},  // the log's own code, 0
        {ENOENT, "ERROR: No such file or directory"},
        {99999, "ERROR: INTERNAL failure at line:qwosa, line:94"},
    };
    for (const Case& c : cases) EXPECT_EQ(log.ErrorText(c.code), c.text) << c.code;
}

TEST(Log, ValidateChecksInCoreLevelThenFlags) {
    testsupport::SystemLogCapture syslog;
    QW_Log log("x");
    // Clears the default 255 mask, so no reporting flag is set and nothing goes to the system log.
    log.SetFlags(0, 0);
    struct Case {
        int level, flags, error;
    };
    // Levels 0 through 7 and flags 0 through 255 pass. Level -1 with flags 300 reports the level
    // error, so the level is checked first.
    const Case cases[] = {{0, 0, 0},      {7, 255, 0},   {8, 0, -97},
                          {-1, 300, -97}, {3, 256, -96}, {3, -256, -96}};
    for (const Case& c : cases) {
        EXPECT_EQ(log.Open(2, c.level, c.flags), c.error) << c.level << " " << c.flags;
    }
    // An in-core log fails with -99 before its level or flags are checked.
    QW_Log incore;
    EXPECT_EQ(incore.Validate(), -99);
    EXPECT_EQ(incore.Open(2, 0, 0), -99);
    EXPECT_TRUE(syslog.Events().empty());  // no reporting flag, no report
}

TEST(Log, FailuresAreReportedToTheSystemLogUnderTheLogName) {
    testsupport::SystemLogCapture syslog;
    QW_Log log("mylog");
    // A failed open returns the errno value and marks the log failed. With the report flag set, it
    // opens the system log under the log's name and writes one warning with event id 1.
    EXPECT_EQ(log.Open(std::string("/nonexistent-dir/x.log"), 0, QW_LOG_FLAG_REPORT), ENOENT);
    EXPECT_EQ(log.HasFailed(), 1);
    ASSERT_EQ(syslog.Opens(), std::vector<std::string>{"mylog"});
    ASSERT_EQ(syslog.Events().size(), 1u);
    EXPECT_EQ(
        syslog.Events()[0].text,
        "qwlog 163: : CANT LOG MESSAGE TO FILE \"/nonexistent-dir/x.log\": ERROR: No such file or "
        "directory");
    EXPECT_EQ(syslog.Events()[0].type, platform::EventType::Warning);
    EXPECT_EQ(syslog.Events()[0].eventId, 1);

    // From now on the trace goes to the system log as well.
    {
        testsupport::FdCapture err(2);
        QW_Trace("after %d", 1);
        EXPECT_EQ(err.Text(), "after 1\n");
    }
    ASSERT_EQ(syslog.Events().size(), 2u);
    EXPECT_EQ(syslog.Events()[1].text, "after 1");

    // Targets named in the report: a descriptor number, or none.
    QW_Log bad("other");
    // A descriptor target is named in the report by its number.
    EXPECT_EQ(bad.Open(9, 12, QW_LOG_FLAG_REPORT), -97);
    EXPECT_EQ(syslog.Events().back().text,
              "qwlog 163: : CANT LOG MESSAGE TO FILE \"9\": INTERNAL: Level is out of range");
    QW_Log none("none");
    none.SetLevel(0);
    none.SetFlags(QW_LOG_FLAG_REPORT | QW_LOG_FLAG_LEVEL, 0);
    none.BeginRecord(QW_LOG_INFO) << "lost\n";  // no target at all: the prefix cannot be written
    EXPECT_EQ(none.GetError(), EBADF);
    EXPECT_EQ(syslog.Events().back().text,
              "qwlog 163: : CANT LOG MESSAGE TO FILE \"<uninitialized file descriptor>\": ERROR: "
              "Bad file "
              "descriptor");
    EXPECT_EQ(syslog.Opens().size(), 1u);  // opened once, by the first failure
}

TEST(Log, ABadDescriptorIsAFailedOpen) {
    testsupport::SystemLogCapture syslog;
    // A descriptor that is not open, given to the constructor, is a failed open with EBADF. It is
    // not reported, because the flags are 0.
    QW_Log log("x", 987, 0, 0);
    EXPECT_EQ(log.GetError(), EBADF);
    EXPECT_EQ(log.HasFailed(), 1);
    EXPECT_TRUE(syslog.Events().empty());
}

TEST(Log, InCoreRecordIsHeldAndReplayedAtItsLevel) {
    QW_Log incore;
    // A default-built log is in-core with no flags and holds nothing.
    EXPECT_EQ(incore.IsIncore(), 1);
    EXPECT_EQ(incore.GetFlags(), 0);
    EXPECT_EQ(incore.GetIncoreText(), "");
    incore.BeginRecord(QW_LOG_INFO) << "first\n";
    incore.BeginRecord(QW_LOG_ERROR) << "held " << 42 << "\n";
    EXPECT_EQ(incore.GetIncoreText(), "held 42\n");  // a new record replaces the held one
    EXPECT_EQ(incore.GetIncoreLevel(), QW_LOG_ERROR);

    TempFile file;
    int fd = open(file.path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    {
        QW_Log log("connect", fd, QW_LOG_WARNING, QW_LOG_FLAG_LEVEL | QW_LOG_FLAG_NAME);
        // Replays the held record at its own level, ERROR, with this log's level and name
        // prefixes.
        log.LogIncore(incore);
        QW_Log low;
        low.BeginRecord(QW_LOG_DEBUG) << "below\n";
        // The held DEBUG record is below the WARNING threshold and is dropped.
        log.LogIncore(low);
        QW_Log notIncore("n");
        // A source that is not in-core sets -95 on the destination log.
        log.LogIncore(notIncore);
        EXPECT_EQ(log.GetError(), -95);
    }
    close(fd);
    EXPECT_EQ(ReadFile(file.path), "ERROR connect held 42\n");
    // Close clears the held text.
    incore.Close();
    EXPECT_EQ(incore.GetIncoreText(), "");
}

TEST(Log, RedirectRefusesLogsWithoutAFile) {
    QW_Log incore;
    // Redirection needs a log opened on a file. In-core and descriptor logs get -93, and a log
    // never opened gets -94.
    incore.RedirectStandardStreams();
    EXPECT_EQ(incore.GetError(), -93);
    QW_Log byDescriptor("x", 2, 0, 0);
    byDescriptor.RedirectStandardStreams();
    EXPECT_EQ(byDescriptor.GetError(), -93);
    QW_Log nothing("x");
    nothing.RedirectStandardStreams();
    EXPECT_EQ(nothing.GetError(), -94);
}

TEST(LogDeathTest, FileLogTakesStandardStreamsWithoutOverwritingThem) {
    TempFile file;
    // Runs in a child process, so redirecting its standard streams leaves the test runner alone.
    // _Exit skips destructors, and exit code 3 marks a failed open. The fflush puts the stdout
    // line in the file before the second record. The expected text shows that stdout and stderr
    // are appended between the records in order.
    EXPECT_EXIT(
        {
            QW_Log log("connect");
            if (log.Open(file.path, 0, QW_LOG_FLAG_FILE | QW_LOG_FLAG_LEVEL) != 0) std::_Exit(3);
            log.BeginRecord(QW_LOG_INFO) << "one\n";
            std::printf("stdout line\n");
            std::fflush(stdout);
            std::fprintf(stderr, "stderr line\n");
            log.BeginRecord(QW_LOG_ERROR) << "two\n";
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(file.path), "INFO one\nstdout line\nstderr line\nERROR two\n");
}

TEST(Osa, Services) {
    EXPECT_EQ(QW_OSA::GetPathSeparator(), "/");
    EXPECT_EQ(QW_OSA::GetInvalidDescriptor(), -1);
    EXPECT_EQ(QW_OSA::GetProcessId(), static_cast<int>(getpid()));
    EXPECT_FALSE(QW_OSA::GetHostName().empty());
    // System error numbers map to the system's text, and an unknown negative code gives the
    // fallback text.
    EXPECT_EQ(QW_OSA::GetSystemErrorText(EACCES), "Permission denied");
    EXPECT_EQ(QW_OSA::GetSystemErrorText(-7), "INTERNAL failure at line:qwosa, line:94");
    EXPECT_EQ(QW_OSA::Sleep(0), 0);
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(QW_OSA::GetCurrentDirectory(), buf);
    // GetLastError reads the errno value just set.
    errno = ENOSPC;
    EXPECT_EQ(QW_OSA::GetLastError(), ENOSPC);
}

}  // namespace
