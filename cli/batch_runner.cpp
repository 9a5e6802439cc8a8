#include "cli/batch_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/cli_entry.h"
#include "cli/command.h"
#include "cli/przm.h"
#include "cli/stop_signal.h"
#include "platform/file_access.h"
#include "platform/os.h"

namespace batch {

namespace {

const char kUsage[] = "Usage is: qrvxall scriptfile reportfile <-h hostname> <-d device>";

// A link counts, even one that points nowhere.
bool Exists(const std::string& name) {
    struct stat info;
    return ::lstat(name.c_str(), &info) == 0;
}

void UnableToOpen(const std::string& name) {
    std::fprintf(stderr, "Error: Unable to open %s\n", name.c_str());
    std::fflush(stderr);
}

// Reads at most limit bytes; sets tooLarge when the file holds more.
bool ReadLimited(const std::string& name, std::size_t limit, std::string& bytes, bool& tooLarge) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) return false;
    bytes.assign(limit, '\0');
    std::size_t n = std::fread(bytes.data(), 1, limit, in);
    bytes.resize(n);
    tooLarge = n == limit && std::fgetc(in) != EOF;
    const bool failed = std::ferror(in) != 0;  // a directory, for one
    std::fclose(in);
    return !failed;
}

// The temporary file as a stop signal finds it: its name while it exists.
// Changed only under a stopsignal::Hold.
char g_stopTemporaryName[64] = {};

void RemoveTemporaryOnStop() {
    if (g_stopTemporaryName[0] != '\0') ::unlink(g_stopTemporaryName);
}

// The temporary output file of the lines. Its name is easy to guess and the
// current directory may be shared, so it is created anew and exclusively
// before every line (never through a link someone put in its place), read
// back without following a link, and removed on every way out of the run.
// The file read back for the report's kept copy must be the very file the
// run created (device and inode, taken when it was made); who owns it does
// not matter: a file system that shows every file under one owner (vfat,
// exfat, cifs with uid=, sshfs, NFS squashing root) is as good as another.
// The descriptor of its creation stays open until the file is read back,
// so that its inode cannot go to another file meanwhile (a file put in its
// place would otherwise often get the very number of the one removed).
class TemporaryOutput {
public:
    explicit TemporaryOutput(std::string name) : name_(std::move(name)) {}
    ~TemporaryOutput() { Remove(); }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::string& Name() const { return name_; }

    // Removes the previous line's file and creates an empty one; false when
    // the name is taken by something the runner did not create.
    bool Create() {
        stopsignal::Hold hold;
        Remove();
        int fd;
        do {
            fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;
        struct stat info;
        const bool known = ::fstat(fd, &info) == 0;
        created_ = true;
        held_ = fd;
        device_ = info.st_dev;
        inode_ = info.st_ino;
        if (name_.size() < sizeof g_stopTemporaryName) {
            name_.copy(g_stopTemporaryName, name_.size());
            g_stopTemporaryName[name_.size()] = '\0';
        }
        if (!known) {
            Remove();
            return false;
        }
        return true;
    }

    // Appends what the line wrote to the report: the number of bytes
    // copied (0 for a line that wrote nothing or removed the file), or -1
    // when the file cannot be read or is no longer a plain file; with
    // forCopy, also when it is not the file Create made. The file stays
    // open in kept (-1 when there is none), for the report's copy.
    long long AppendTo(CliOutputFile& report, bool forCopy, int& kept) {
        kept = -1;
        int fd;
        do {
            fd = ::open(name_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        const bool missing = fd < 0 && errno == ENOENT;
        Release();
        if (fd < 0) return missing ? 0 : -1;
        // Kept as part of the report's copy, it must be the file this run
        // made: one someone else put in its place could change the copy
        // later.
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
            (forCopy && (info.st_dev != device_ || info.st_ino != inode_))) {
            ::close(fd);
            return -1;
        }
        char block[65536];
        long long total = 0;
        for (;;) {
            ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                total = -1;
                break;
            }
            if (n == 0) break;
            report.write(block, static_cast<std::streamsize>(n));
            total += n;
        }
        if (total < 0) {
            ::close(fd);
        } else {
            kept = fd;
        }
        report.flush();
        return total;
    }

    void Remove() {
        Release();
        if (!created_) return;
        stopsignal::Hold hold;
        ::unlink(name_.c_str());
        created_ = false;
        g_stopTemporaryName[0] = '\0';
    }

private:
    // Closes the descriptor of the creation.
    void Release() {
        if (held_ >= 0) ::close(held_);
        held_ = -1;
    }

    std::string name_;
    bool created_ = false;
    int held_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Which side of a copy failed.
enum class CopyFailure { kNone, kRead, kWrite };

// Copies length bytes from one descriptor to another, each from its own
// offset. On failure errno holds the reason (EIO for a source that ends
// early or a write that takes nothing).
CopyFailure CopyBytes(int from, off_t fromAt, int to, off_t toAt, off_t length) {
    std::vector<char> block(static_cast<std::size_t>(std::min<off_t>(length, 65536)));
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(length, static_cast<off_t>(block.size())));
        ssize_t n = ::pread(from, block.data(), want, fromAt);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return CopyFailure::kRead;
        }
        if (const int error = platform::WriteAllAt(to, block.data(), static_cast<std::size_t>(n), toAt); error != 0) {
            errno = error;
            return CopyFailure::kWrite;
        }
        fromAt += n;
        toAt += n;
        length -= n;
    }
    return CopyFailure::kNone;
}

// The descriptors the open files of a process may take: its soft limit,
// at most kCeiling.
std::size_t DescriptorLimit() {
    constexpr std::size_t kCeiling = 1 << 20;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kCeiling;
    return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, kCeiling));
}

// How many descriptors the process has open now.
std::size_t OpenDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return 16;  // a guess on the safe side
    std::size_t count = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count > 0 ? count - 1 : 0;  // less the directory's own
}

// The report's text as this run wrote it, kept outside memory for the
// rewrite that another writer's change of the report calls for: the lines'
// own temporary files, each kept open (its name goes when the next line's
// file is made, or when the run ends: nothing of it is left behind on any
// way out), so that the copy costs no writing of its own. The files kept
// open take at most half the descriptors the process has left when the run
// starts, less a margin for the lines' own files and connections, and
// never more than kMaxParts: once that many are kept, each later line's
// text is copied onto the end of the last one and its file closed, so
// that those lines' text is written a third time.
class ReportCopy {
public:
    ReportCopy() {
        const std::size_t limit = DescriptorLimit(), open = OpenDescriptors();
        const std::size_t free = limit > open ? limit - open : 0;
        maxParts_ = free / 2 > kLineMargin ? std::min(free / 2 - kLineMargin, kMaxParts) : 1;
    }
    ~ReportCopy() {
        for (const Part& part : parts_) ::close(part.fd);
    }
    ReportCopy(const ReportCopy&) = delete;
    ReportCopy& operator=(const ReportCopy&) = delete;

    // Takes the descriptor (open for reading and writing) of a file whose
    // first length bytes went into the report after what is kept already;
    // the descriptor is the copy's from then on, whatever the outcome.
    // False, with errno set, when the text could not be copied onto the
    // last file kept: the copy is then no longer whole.
    bool Keep(int fd, off_t length) {
        if (parts_.size() < maxParts_) {
            parts_.push_back({fd, length});
            return true;
        }
        Part& last = parts_.back();
        const bool ok = CopyBytes(fd, 0, last.fd, last.length, length) == CopyFailure::kNone;
        const int error = errno;
        ::close(fd);
        errno = error;
        if (ok) last.length += length;
        return ok;
    }

    // Writes the whole copy into fd from offset 0; kNone when all of it
    // went in, else the side that failed, with errno set.
    CopyFailure WriteTo(int fd) const {
        off_t at = 0;
        for (const Part& part : parts_) {
            const CopyFailure failure = CopyBytes(part.fd, 0, fd, at, part.length);
            if (failure != CopyFailure::kNone) return failure;
            at += part.length;
        }
        return CopyFailure::kNone;
    }

private:
    // Lines written at once in the copy's files: each line's text is
    // written twice (its own file, the report) up to this many lines.
    static constexpr std::size_t kMaxParts = 256;
    // Descriptors left for what a line opens (its output file, its
    // message file, the agent's connections, the read-back).
    static constexpr std::size_t kLineMargin = 8;
    std::size_t maxParts_ = 1;
    struct Part {
        int fd;
        off_t length;
    };
    std::vector<Part> parts_;
};

}  // namespace

int RunScriptLine(std::string& result, int argc, const char* const* argv) {
    // -help in a script line shows the help in the report; the remaining
    // lines still run.
    const int helpEndedProcess = PRZM::HelpEndsProcess();
    PRZM::SetHelpEndsProcess(0);
    std::string fresh;
    int status = RunCliInvocation(fresh, argc, argv);
    PRZM::SetHelpEndsProcess(helpEndedProcess);
    result = fresh;
    return status;
}

void AddStopActions() {
    stopsignal::AddAction(&CliOutputFile::WriteOutOnStop);
    stopsignal::AddAction(&RemoveTemporaryOnStop);
}

Hooks DefaultHooks() {
    Hooks hooks;
    hooks.runLine = &RunScriptLine;
    hooks.wait = [] { std::this_thread::sleep_for(std::chrono::seconds(2)); };
    return hooks;
}

std::vector<ScriptLine> SplitScript(const std::string& bytes) {
    std::vector<ScriptLine> lines;
    std::string line;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) == 0xFF) break;
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back({line, true});
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back({line, false});
    return lines;
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::vector<std::string> BuildArguments(const std::vector<std::string>& words, const std::string& host,
                                        const std::string& device, const std::string& temporaryName) {
    std::vector<std::string> arguments;
    arguments.reserve(words.size() + 6);
    arguments.push_back(words.empty() ? std::string() : words.front());
    if (!host.empty()) {
        arguments.push_back("-h");
        arguments.push_back(host);
    }
    if (!device.empty()) {
        arguments.push_back("-d");
        arguments.push_back(device);
    }
    arguments.push_back("-f");
    arguments.push_back(temporaryName);
    for (std::size_t i = 1; i < words.size(); ++i) arguments.push_back(words[i]);
    return arguments;
}

std::string ChooseTemporaryName(unsigned int start) {
    unsigned int number = start % 100000;
    for (;;) {
        std::string name = "out" + std::to_string(number) + ".txt";
        if (!Exists(name)) return name;
        ++number;
    }
}

int RunBatch(int argc, const char* const* argv, const Hooks& hooks) {
    cliwrite::Reset();
    // 1. and 2. The argument count and names that cannot be file names.
    if (argc != 3 && argc != 5 && argc != 7) {
        std::fputs("Error: Wrong number of arguments\n", stderr);
        std::fputs(kUsage, stderr);
        std::fflush(stderr);
        return 8;
    }
    const std::string script = argv[1];
    const std::string reportName = argv[2];
    if (script.starts_with("-") || reportName.starts_with("-")) {
        std::fputs(kUsage, stderr);
        std::fflush(stderr);
        return 8;
    }

    // 3. -h and -d; an option without its value is refused like a wrong count.
    std::string host, device;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word != "-h" && word != "-d") continue;
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            std::fflush(stderr);
            return 8;
        }
        (word == "-h" ? host : device) = argv[++i];
    }

    // 4. The report must not overwrite the script, under its own name or
    //    another one (a link, "./" in front).
    struct stat scriptInfo, reportInfo;
    const bool sameFile = ::stat(script.c_str(), &scriptInfo) == 0 && ::stat(reportName.c_str(), &reportInfo) == 0 &&
                          scriptInfo.st_dev == reportInfo.st_dev && scriptInfo.st_ino == reportInfo.st_ino;
    if (reportName == script || sameFile) {
        std::fputs("\nError: Output file has the same name as input file.\n\n", stdout);
        std::fflush(stdout);
        return 1;
    }

    // 5. The script, at most 1 MB; a larger one is refused rather than cut
    //    in the middle of a line.
    std::string bytes;
    bool tooLarge = false;
    if (!ReadLimited(script, kMaxScriptBytes, bytes, tooLarge)) {
        UnableToOpen(script);
        return 2;
    }
    if (tooLarge) {
        std::fprintf(stderr, "Error: The script file is larger than %zu bytes: %s\n", kMaxScriptBytes,
                     script.c_str());
        std::fflush(stderr);
        return 2;
    }

    // 6. and 7. The report, then the temporary output name: chosen once the
    //    report exists, it can never be the report's own name. Like
    //    qrvxcli's output file, the report always holds one whole text:
    //    another run (or a qrvxcli) writing the same file at once leaves
    //    one whole report, the last writer's. Each line's text is added at
    //    the report's end while the report is as this run left it; after
    //    another writer's change the report is rewritten from the copy.
    CliOutputFile report;
    if (!report.Open(reportName, CliOutputFile::Mode::kAppendIfRegular)) {
        UnableToOpen(reportName);
        return 3;
    }
    ReportCopy copy;
    TemporaryOutput temporary(ChooseTemporaryName(static_cast<unsigned int>(platform::CurrentThreadId())));
    // A rewrite that cannot read the kept copy is the copy's failure
    // (status 5), noted under the lines' file name before the report's own
    // note; one that cannot write the report is the report's (status 3).
    bool copyUnreadable = false;
    report.SetRestore([&copy, &copyUnreadable, &temporary](int fd) {
        const CopyFailure failure = copy.WriteTo(fd);
        if (failure == CopyFailure::kRead) {
            copyUnreadable = true;
            cliwrite::NoteFailure(temporary.Name(), errno);
        }
        return failure == CopyFailure::kNone;
    });
    // Every failed write is told once, on standard error, with the status
    // of the file it concerns.
    auto failWith = [](int status) {
        cliwrite::Tell();
        return status;
    };

    for (const ScriptLine& line : SplitScript(bytes)) {
        // A line of blanks only is skipped like an empty one.
        std::vector<std::string> words = SplitWords(line.text);
        if (words.empty()) continue;
        std::vector<std::string> arguments = BuildArguments(words, host, device, temporary.Name());
        if (words.front() != "qrvxcli") {
            const char* warning =
                line.ended ? "Warning: The script file is invalid." : "Warning: script file is invalid.";
            // A failure is noted, and told when the script is done.
            cliwrite::WriteStandard(stdout, warning, std::strlen(warning));
        }
        std::vector<const char*> argvLine;
        argvLine.reserve(arguments.size() + 1);
        for (const std::string& a : arguments) argvLine.push_back(a.c_str());
        argvLine.push_back(nullptr);
        // A fresh file for every line: a line that writes nothing (a declined
        // download, an error reported in output.txt) adds nothing to the
        // report, never the previous line's output.
        if (!temporary.Create()) {
            UnableToOpen(temporary.Name());
            return 5;
        }
        std::string result;
        hooks.runLine(result, static_cast<int>(arguments.size()), argvLine.data());
        hooks.wait();
        // A line whose file could not be written whole (the line told it)
        // ends the run before its cut text reaches the report.
        if (cliwrite::FileFailed()) return failWith(5);

        // A stop signal waits while a line's output goes in: the report
        // holds whole lines. The report grows in the file line by line.
        stopsignal::Hold hold;
        int kept = -1;
        const long long added = temporary.AppendTo(report, report.Appends(), kept);
        if (added < 0) {
            UnableToOpen(temporary.Name());
            return 5;
        }
        if (!report.WriteOut()) {
            if (kept >= 0) ::close(kept);
            return failWith(copyUnreadable ? 5 : 3);
        }
        if (kept >= 0 && added > 0 && report.Appends()) {
            if (!copy.Keep(kept, static_cast<off_t>(added))) {
                cliwrite::NoteFailure(temporary.Name(), errno);
                return failWith(5);
            }
        } else if (kept >= 0) {
            ::close(kept);
        }
    }

    if (!report.Close()) return failWith(3);
    // Warnings and the lines' messages: a failure of standard output is
    // told now, once.
    if (cliwrite::StandardOutputFailed()) return failWith(6);
    return 0;
}

}  // namespace batch
