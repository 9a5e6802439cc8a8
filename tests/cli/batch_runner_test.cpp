#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/cli_messages.h"
#include "cli/przm.h"
#include "cli_test_util.h"
#include "platform/os.h"
#include "support/trace_capture.h"

namespace {

using Words = std::vector<std::string>;

// lstat: a link counts, even a dangling one.
bool NameExists(const std::string& name) {
    struct stat info;
    return ::lstat(name.c_str(), &info) == 0;
}

TEST(BatchScript, LinesEndAtCrOrLfAndTheScanStopsAtFF) {
    struct Case {
        std::string bytes;
        std::vector<std::pair<std::string, bool>> lines;
    } cases[] = {
        {"", {}},
        {"\xff" "qrvxcli luns\n", {}},
        {"a\r\nb\nc\rd", {{"a", true}, {"b", true}, {"c", true}, {"d", false}}},
        {"\n\n\r\n  \nx\n", {{"  ", true}, {"x", true}}},
        {"one\ntwo\xffthree\n", {{"one", true}, {"two", false}}},
        {"tab\tinside\n", {{"tab\tinside", true}}},
    };
    for (const Case& c : cases) {
        std::vector<batch::ScriptLine> lines = batch::SplitScript(c.bytes);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.bytes;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].first);
            EXPECT_EQ(lines[i].ended, c.lines[i].second);
        }
    }
}

TEST(BatchScript, WordsAndArgumentVector) {
    EXPECT_EQ(batch::SplitWords("qrvxcli  luns\t-num  -typ "), (Words{"qrvxcli", "luns\t-num", "-typ"}));
    EXPECT_EQ(batch::SplitWords("   "), Words{});
    EXPECT_EQ(batch::BuildArguments({"qrvxcli", "luns", "-num"}, "", "", "out7.txt"),
              (Words{"qrvxcli", "-f", "out7.txt", "luns", "-num"}));
    EXPECT_EQ(batch::BuildArguments({"qrvxcli", "-d", "own", "log"}, "h1", "dev", "out7.txt"),
              (Words{"qrvxcli", "-h", "h1", "-d", "dev", "-f", "out7.txt", "-d", "own", "log"}));
}

TEST(BatchScript, TemporaryNameSkipsExistingFilesAndLinks) {
    clitest::ScratchDir dir;
    EXPECT_EQ(batch::ChooseTemporaryName(123456), "out23456.txt");
    clitest::WriteFile("out41.txt", "left behind");
    clitest::WriteFile("out42.txt", "left behind");
    ASSERT_EQ(::symlink("nowhere.txt", "out43.txt"), 0);  // dangling, still taken
    EXPECT_EQ(batch::ChooseTemporaryName(41), "out44.txt");
}

// A batch run with a stand-in for the engine: each line writes what it was
// given into its -f file.
class BatchRun : public ::testing::Test {
protected:
    batch::Hooks Hooks() {
        batch::Hooks hooks;
        hooks.runLine = [this](std::string& result, int argc, const char* const* argv) {
            Words words(argv, argv + argc);
            calls_.push_back(words);
            std::string file;
            for (std::size_t i = 0; i + 1 < words.size(); ++i)
                if (words[i] == "-f") file = words[i + 1];
            temporary_ = file;
            std::string text;
            if (output_) {
                text = output_(words);
            } else {
                for (const std::string& w : words) text += w + " ";
                text += "\n";
            }
            if (text != "<no file>") clitest::WriteFile(file, text);
            result = "ignored";
            return -1;
        };
        hooks.wait = [this] { ++waits_; };
        return hooks;
    }
    int Run(Words words, std::string* console = nullptr, std::string* errors = nullptr) {
        words.insert(words.begin(), "qrvxall");
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        testsupport::FdCapture out(1);
        testsupport::FdCapture err(2);
        int status = batch::RunBatch(static_cast<int>(argv.size()), argv.data(), Hooks());
        std::string o = out.Text(), e = err.Text();
        if (console) *console = o;
        if (errors) *errors = e;
        return status;
    }

    clitest::ScratchDir dir_;
    std::vector<Words> calls_;
    std::string temporary_;
    int waits_ = 0;
    std::function<std::string(const Words&)> output_;
};

TEST_F(BatchRun, ReportCollectsEveryLineInOrderAndTheTemporaryFileGoes) {
    clitest::WriteFile("s.txt", "qrvxcli luns -num\r\n\r\nqrvxcli -o log -5\nluns");
    std::string console;
    ASSERT_EQ(Run({"s.txt", "r.txt", "-d", "dev"}, &console), 0);
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(waits_, 3);
    const std::string f = temporary_;
    EXPECT_EQ(calls_[0], (Words{"qrvxcli", "-d", "dev", "-f", f, "luns", "-num"}));
    EXPECT_EQ(calls_[1], (Words{"qrvxcli", "-d", "dev", "-f", f, "-o", "log", "-5"}));
    EXPECT_EQ(calls_[2], (Words{"luns", "-d", "dev", "-f", f}));
    EXPECT_EQ(clitest::ReadFile("r.txt"),
              "qrvxcli -d dev -f " + f + " luns -num \n" + "qrvxcli -d dev -f " + f + " -o log -5 \n" +
                  "luns -d dev -f " + f + " \n");
    // The last line has no line end: the shorter warning.
    EXPECT_EQ(console, "Warning: script file is invalid.");
    EXPECT_FALSE(clitest::FileExists(f));
}

TEST_F(BatchRun, WarningForAFirstWordOtherThanQrvxcliAndTheLineStillRuns) {
    clitest::WriteFile("s.txt", "luns -num\nQRVXCLI luns\n");
    std::string console;
    ASSERT_EQ(Run({"s.txt", "r.txt", "-h", "h1"}, &console), 0);
    EXPECT_EQ(console, "Warning: The script file is invalid.Warning: The script file is invalid.");
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0], (Words{"luns", "-h", "h1", "-f", temporary_, "-num"}));
}

TEST_F(BatchRun, ReportThatIsAPipeGetsTheLinesAsAStream) {
    // Only a regular report is rewritten whole; a pipe (or a terminal) is
    // written as the lines come, as ever.
    clitest::WriteFile("s.txt", "qrvxcli luns\nqrvxcli sp\n");
    ASSERT_EQ(::mkfifo("r.pipe", 0600), 0);
    const int reader = ::open("r.pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(Run({"s.txt", "r.pipe"}), 0);
    std::string report;
    char block[4096];
    for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) report.append(block, static_cast<std::size_t>(n));
    ::close(reader);
    const std::string f = temporary_;
    EXPECT_EQ(report, "qrvxcli -f " + f + " luns \nqrvxcli -f " + f + " sp \n");
}

TEST_F(BatchRun, EmptyScriptsRunNothingAndLeaveAnEmptyReport) {
    for (std::string bytes : {std::string(), std::string("\xff" "qrvxcli luns\n"), std::string("\r\n\n")}) {
        clitest::WriteFile("s.txt", bytes);
        clitest::WriteFile("r.txt", "stale");
        EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
        EXPECT_EQ(clitest::ReadFile("r.txt"), "");
    }
    EXPECT_TRUE(calls_.empty());
}

TEST_F(BatchRun, LineOfBlanksIsSkippedAndTheRunGoesOn) {
    clitest::WriteFile("s.txt", "qrvxcli luns\n   \nqrvxcli log\n");
    EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
    EXPECT_EQ(calls_.size(), 2u);
    EXPECT_EQ(clitest::ReadFile("r.txt"), "qrvxcli -f " + temporary_ + " luns \n" + "qrvxcli -f " + temporary_ + " log \n");
    EXPECT_FALSE(NameExists(temporary_));
}

TEST_F(BatchRun, ArgumentErrors) {
    clitest::WriteFile("s.txt", "qrvxcli luns\n");
    ASSERT_EQ(::symlink("s.txt", "link.txt"), 0);
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    ASSERT_EQ(::symlink("nowhere.txt", "dangling.txt"), 0);
    struct Case {
        Words words;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"s.txt"}, 8, "", "Error: Wrong number of arguments\nUsage is: qrvxall scriptfile reportfile <-h hostname> <-d device>"},
        {{"s.txt", "r.txt", "-x"}, 8, "", "Error: Wrong number of arguments\nUsage is: qrvxall scriptfile reportfile <-h hostname> <-d device>"},
        {{"-s.txt", "r.txt"}, 8, "", "Usage is: qrvxall scriptfile reportfile <-h hostname> <-d device>"},
        {{"s.txt", "-r.txt"}, 8, "", "Usage is: qrvxall scriptfile reportfile <-h hostname> <-d device>"},
        {{"s.txt", "r.txt", "x", "-h"}, 8, "", "Usage is: qrvxall scriptfile reportfile <-h hostname> <-d device>"},
        {{"s.txt", "s.txt"}, 1, "\nError: Output file has the same name as input file.\n\n", ""},
        {{"s.txt", "./s.txt"}, 1, "\nError: Output file has the same name as input file.\n\n", ""},
        {{"s.txt", "link.txt"}, 1, "\nError: Output file has the same name as input file.\n\n", ""},
        {{"sub", "r.txt"}, 2, "", "Error: Unable to open sub\n"},
        {{"nope.txt", "r.txt"}, 2, "", "Error: Unable to open nope.txt\n"},
        {{"s.txt", "no-dir/r.txt"}, 3, "", "Error: Unable to open no-dir/r.txt\n"},
        {{"s.txt", "dangling.txt"}, 3, "", "Error: Unable to open dangling.txt\n"},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(Run(c.words, &out, &err), c.status) << c.words[0];
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(clitest::ReadFile("s.txt"), "qrvxcli luns\n");  // the script survives
    EXPECT_FALSE(NameExists("nowhere.txt"));
}

TEST_F(BatchRun, ScriptOfOneMegabyteRunsALargerOneIsRefused) {
    std::string line = "qrvxcli luns\n";
    std::string script(batch::kMaxScriptBytes - line.size(), '\n');
    script += line;
    ASSERT_EQ(script.size(), batch::kMaxScriptBytes);
    clitest::WriteFile("s.txt", script);
    EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
    EXPECT_EQ(calls_.size(), 1u);

    clitest::WriteFile("s.txt", script + "qrvxcli log\n");
    std::string err;
    EXPECT_EQ(Run({"s.txt", "r2.txt"}, nullptr, &err), 2);
    EXPECT_EQ(err, "Error: The script file is larger than 1048576 bytes: s.txt\n");
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(BatchRun, LongLinesAndManyWordsRunWhole) {
    std::string line = "qrvxcli luns";
    for (int i = 0; i < 120; ++i) line += " -num";
    clitest::WriteFile("s.txt", line + "\n");
    EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].size(), 4u + 120u);
}

TEST_F(BatchRun, LargeLineOutputIsCopiedWhole) {
    std::string big(3 * 1024 * 1024 + 17, 'x');
    output_ = [&](const Words&) { return big; };
    clitest::WriteFile("s.txt", "qrvxcli log\nqrvxcli log\n");
    EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
    EXPECT_EQ(clitest::ReadFile("r.txt"), big + big);
}

TEST_F(BatchRun, ReportChangedByAnotherWriterIsRewrittenWholeFromTheKeptCopy) {
    // While a line runs, another writer rewrites the report (a longer text,
    // a shorter one, or empties it): the report is this run's whole text
    // again, never the other's text with this run's lines after it. A file
    // renamed over the report's name is the other writer's and stays whole
    // (the run goes on writing the file it opened).
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* expected;
    } cases[] = {
        {"longer", [] { clitest::WriteFile("r.txt", std::string(5000, 'o')); }, "a out\nb out\nc out\n"},
        {"shorter", [] { clitest::WriteFile("r.txt", "o\n"); }, "a out\nb out\nc out\n"},
        {"emptied", [] { clitest::WriteFile("r.txt", ""); }, "a out\nb out\nc out\n"},
        {"replaced",
         [] {
             clitest::WriteFile("other.txt", "other\n");
             ::rename("other.txt", "r.txt");
         },
         "other\n"},
    };
    for (const Case& c : cases) {
        clitest::WriteFile("s.txt", "qrvxcli a\nqrvxcli b\nqrvxcli c\n");
        output_ = [&c](const Words& w) {
            if (w.back() == "c") c.change();
            return w.back() + " out\n";
        };
        EXPECT_EQ(Run({"s.txt", "r.txt"}), 0) << c.what;
        EXPECT_EQ(clitest::ReadFile("r.txt"), c.expected) << c.what;
    }

    // More lines than the copy keeps files for: the earlier ones gathered,
    // the text still whole, and every line's file gone from the folder.
    std::string script, whole;
    for (int i = 0; i < 150; ++i) {
        script += "qrvxcli l" + std::to_string(i) + "\n";
        whole += "l" + std::to_string(i) + " out " + std::string(static_cast<std::size_t>(i % 7) * 300, 'x') + "\n";
    }
    clitest::WriteFile("s.txt", script);
    output_ = [](const Words& w) {
        const int i = std::stoi(w.back().substr(1));
        if (i == 70 || i == 149) clitest::WriteFile("r.txt", "other\n");
        return w.back() + " out " + std::string(static_cast<std::size_t>(i % 7) * 300, 'x') + "\n";
    };
    EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
    EXPECT_EQ(clitest::ReadFile("r.txt"), whole);
    EXPECT_FALSE(NameExists(temporary_));
}

// Bytes this process has passed to write calls so far (wchar): counted on
// every file system, tmpfs included, unlike the bytes that reach a disk;
// -1 when the system does not say.
long long WrittenBytes() {
    std::FILE* in = std::fopen("/proc/self/io", "r");
    if (in == nullptr) return -1;
    char line[128];
    long long bytes = -1;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (std::sscanf(line, "wchar: %lld", &bytes) == 1) break;
    }
    std::fclose(in);
    return bytes;
}

TEST_F(BatchRun, ReportGrowsByItsLinesNotByTheirSquare) {
    // Each line's text is written twice (its own file, the report) while
    // the kept copy has a file for every line; a line beyond that is copied
    // once more onto the copy's last file. Twelve lines of 1 MB: 24 MB;
    // rewriting the report whole after every line would write 78 MB of
    // report alone. A thousand lines of 4 KB: under three times the report.
    struct Case {
        int lines;
        std::size_t size;
        double most;  // bytes written per byte of report
    } cases[] = {{12, 1 << 20, 2.1}, {1000, 4096, 3.0}};
    for (const Case& c : cases) {
        const std::string line(c.size, 'x');
        output_ = [&line](const Words&) { return line; };
        std::string script;
        for (int i = 0; i < c.lines; ++i) script += "qrvxcli log -all\n";
        clitest::WriteFile("s.txt", script);
        const long long before = WrittenBytes();
        if (before < 0) GTEST_SKIP() << "no write accounting in /proc/self/io";
        EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
        const long long written = WrittenBytes() - before;
        const double report = static_cast<double>(c.lines) * static_cast<double>(c.size);
        EXPECT_EQ(std::filesystem::file_size("r.txt"), static_cast<std::uintmax_t>(report));
        EXPECT_LT(static_cast<double>(written), c.most * report) << c.lines << " lines: " << written << " bytes";
    }
}

TEST_F(BatchRun, LineThatWritesNothingAddsNothingAndTheRunGoesOn) {
    // b writes nothing (a declined download, an error that went to
    // output.txt), c removes its file; neither may repeat a's output.
    clitest::WriteFile("s.txt", "qrvxcli a\nqrvxcli b\nqrvxcli c\nqrvxcli d\n");
    output_ = [this](const Words& w) {
        if (w.back() == "b") return std::string("<no file>");
        if (w.back() == "c") {
            ::unlink(temporary_.c_str());
            return std::string("<no file>");
        }
        return w.back() + " out\n";
    };
    std::string err;
    EXPECT_EQ(Run({"s.txt", "r.txt"}, nullptr, &err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(calls_.size(), 4u);
    EXPECT_EQ(clitest::ReadFile("r.txt"), "a out\nd out\n");
    EXPECT_FALSE(NameExists(temporary_));
}

TEST_F(BatchRun, TemporaryFileIsNeverOpenedThroughALink) {
    // A link planted at the name the runner will pick is passed over; the
    // victim is neither created nor written.
    const std::string predicted = batch::ChooseTemporaryName(static_cast<unsigned int>(platform::CurrentThreadId()));
    ASSERT_EQ(::symlink("victim.txt", predicted.c_str()), 0);
    clitest::WriteFile("s.txt", "qrvxcli a\n");
    EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
    EXPECT_NE(temporary_, predicted);
    EXPECT_FALSE(NameExists("victim.txt"));
    EXPECT_TRUE(NameExists(predicted));  // not the runner's to remove
    EXPECT_EQ(clitest::ReadFile("r.txt"), "qrvxcli -f " + temporary_ + " a \n");

    // A report of the name the runner would pick is not taken for the
    // temporary file.
    ::unlink(predicted.c_str());
    EXPECT_EQ(Run({"s.txt", predicted}), 0);
    EXPECT_NE(temporary_, predicted);
    EXPECT_EQ(clitest::ReadFile(predicted), "qrvxcli -f " + temporary_ + " a \n");

    // A link put in place of the file during a line is not read through:
    // the run ends with status 5, the victim's bytes stay out of the report,
    // and nothing of the runner's is left behind.
    ::unlink(predicted.c_str());
    clitest::WriteFile("victim.txt", "secret\n");
    clitest::WriteFile("s.txt", "qrvxcli a\nqrvxcli b\n");
    calls_.clear();
    output_ = [this](const Words& w) {
        if (w.back() == "a") return std::string("a out\n");
        ::unlink(temporary_.c_str());
        EXPECT_EQ(::symlink("victim.txt", temporary_.c_str()), 0);
        return std::string("<no file>");
    };
    std::string err;
    EXPECT_EQ(Run({"s.txt", "r.txt"}, nullptr, &err), 5);
    EXPECT_EQ(err, "Error: Unable to open " + temporary_ + "\n");
    EXPECT_EQ(clitest::ReadFile("r.txt"), "a out\n");
    EXPECT_EQ(clitest::ReadFile("victim.txt"), "secret\n");
    EXPECT_FALSE(NameExists(temporary_));
}

TEST_F(BatchRun, TemporaryFileIsCheckedByIdentityNotByOwner) {
    // The file the run made is read back whoever the file system shows as
    // its owner (vfat, sshfs, NFS squashing root show another); a file put
    // in its place while the line runs is not, when the report keeps a copy
    // (a regular report): status 5, the earlier lines whole in the report.
    clitest::WriteFile("s.txt", "qrvxcli a\nqrvxcli b\nqrvxcli c\n");
    if (::geteuid() == 0) {
        output_ = [this](const Words& w) {
            clitest::WriteFile(temporary_, w.back() + " out\n");
            EXPECT_EQ(::chown(temporary_.c_str(), 4321, 4321), 0);
            return std::string("<no file>");
        };
        EXPECT_EQ(Run({"s.txt", "r.txt"}), 0);
        EXPECT_EQ(clitest::ReadFile("r.txt"), "a out\nb out\nc out\n");
    }

    auto replaceAtB = [this](const Words& w) {
        if (w.back() != "b") return w.back() + " out\n";
        ::unlink(temporary_.c_str());
        clitest::WriteFile(temporary_, "planted\n");
        return std::string("<no file>");
    };
    output_ = replaceAtB;
    std::string err;
    EXPECT_EQ(Run({"s.txt", "r.txt"}, nullptr, &err), 5);
    EXPECT_EQ(err, "Error: Unable to open " + temporary_ + "\n");
    EXPECT_EQ(clitest::ReadFile("r.txt"), "a out\n");
    EXPECT_FALSE(NameExists(temporary_));

    // A report that is a pipe keeps no copy: no check beyond a regular file.
    ASSERT_EQ(::mkfifo("r.pipe", 0600), 0);
    const int reader = ::open("r.pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(Run({"s.txt", "r.pipe"}), 0);
    std::string report;
    char block[4096];
    for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) report.append(block, static_cast<std::size_t>(n));
    ::close(reader);
    EXPECT_EQ(report, "a out\nplanted\nc out\n");
}

// Runs body in a child process with standard output to /dev/null, standard
// error to errors, no descriptor of this process's beyond those and, when
// descriptors is non-zero, that descriptor limit; the child's exit status.
int RunInChild(const std::function<int()>& body, std::string& errors, rlim_t descriptors = 0) {
    const std::string errorsFile = std::filesystem::absolute("child-errors.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
        for (int fd = 3; fd < 4096; ++fd) ::close(fd);
        if (descriptors != 0) {
            struct rlimit limit = {descriptors, descriptors};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(121);
        }
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    errors = clitest::ReadFile(errorsFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(BatchRunLimits, LongScriptRunsToItsEndUnderALowDescriptorLimit) {
    // 75 lines run by the engine under a limit of 24 descriptors, the
    // report changed by another writer twice on the way: the copy keeps
    // within the limit and is still whole.
    clitest::ScratchDir dir;
    std::string script;
    for (int i = 0; i < 75; ++i) script += "qrvxcli -help\n";
    clitest::WriteFile("s.txt", script);
    std::string errors;
    const int status = RunInChild(
        [] {
            batch::Hooks hooks = batch::DefaultHooks();
            int line = 0;
            hooks.runLine = [&line](std::string& result, int argc, const char* const* argv) {
                const int status = batch::RunScriptLine(result, argc, argv);
                if (++line == 40 || line == 75) clitest::WriteFile("r.txt", "other\n");
                return status;
            };
            hooks.wait = [] {};
            const char* argv[] = {"qrvxall", "s.txt", "r.txt"};
            return batch::RunBatch(3, argv, hooks);
        },
        errors, 24);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(errors, "");
    const std::string help =
        std::string(climsg::ProgramTitle()) + climsg::VersionText() + "\n" + climsg::SyntaxText() + "\n";
    std::string whole;
    for (int i = 0; i < 75; ++i) whole += help;
    const std::string report = clitest::ReadFile("r.txt");
    EXPECT_TRUE(report == whole) << report.size() << " bytes of " << whole.size();
}

TEST_F(BatchRun, FailedCopyOfTheKeptTextEndsTheRunWithStatus5) {
    // The lines' files live on a full file system: the copy of a line's
    // text onto the kept copy's last file finds no room (where the line's
    // own file still had room), and the run ends there with status 5, the
    // file and the reason told; the report, elsewhere, holds whole lines.
    std::string script;
    for (int i = 0; i < 100; ++i) script += "qrvxcli l" + std::to_string(i) + "\n";
    clitest::WriteFile("s.txt", script);
    ASSERT_EQ(::mkdir("small", 0700), 0);
    bool lineWriteFailed = false;
    output_ = [this, &lineWriteFailed](const Words& w) {
        const std::string text = w.back() + std::string(4096 - w.back().size() - 1, '.') + "\n";
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) lineWriteFailed = true;
        if (fd >= 0) ::close(fd);
        return std::string("<no file>");
    };
    std::string errors;
    const int status = RunInChild(
        [this, &lineWriteFailed] {
            // A file system of 64 pages of its own, in a mount namespace of
            // this child's (as root, or in a user namespace where allowed).
            if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
            if (::mount("tmpfs", "small", "tmpfs", 0, "size=256k") != 0) return 77;
            if (::chdir("small") != 0) return 78;
            std::string err;
            const int status = Run({"../s.txt", "../r.txt"}, nullptr, &err);
            std::fputs(err.c_str(), stderr);
            return lineWriteFailed ? 79 : status;
        },
        errors, 64);
    if (status == 77) GTEST_SKIP() << "no tmpfs of its own for this test";
    ASSERT_EQ(status, 5) << errors;
    const std::string name = errors.substr(errors.find("out"), errors.find(".txt") + 4 - errors.find("out"));
    EXPECT_EQ(errors, "Error: Unable to write " + name + ": No space left on device\n");
    const std::string report = clitest::ReadFile("r.txt");
    EXPECT_EQ(report.size() % 4096, 0u);
    EXPECT_GT(report.size(), 4096u * 30);
}

// The engine itself runs the lines: -help in a line shows the help in the
// report instead of ending the process, and the later lines still run.
TEST(BatchRunEngine, HelpLineGoesIntoTheReportAndTheRunGoesOn) {
    clitest::ScratchDir dir;
    clitest::WriteFile("s.txt", "qrvxcli -help\nqrvxcli luns -help\n");
    batch::Hooks hooks = batch::DefaultHooks();
    int waits = 0;
    hooks.wait = [&] { ++waits; };
    const char* argv[] = {"qrvxall", "s.txt", "r.txt"};
    testsupport::FdCapture out(1);
    EXPECT_EQ(batch::RunBatch(3, argv, hooks), 0);
    const std::string console = out.Text();
    const std::string help =
        std::string(climsg::ProgramTitle()) + climsg::VersionText() + "\n" + climsg::SyntaxText() + "\n";
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(clitest::ReadFile("r.txt"), help + help);
    EXPECT_EQ(console, help + help);
    EXPECT_FALSE(clitest::FileExists("output.txt"));
    EXPECT_EQ(PRZM::HelpEndsProcess(), 1);  // qrvxcli's behaviour is back after each line
}

}  // namespace
