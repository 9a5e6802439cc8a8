#include "cli/command.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/cli_messages.h"
#include "cli/invocation.h"
#include "cli/stop_signal.h"
#include "platform/file_access.h"

QW_DebugErrorMessage MakeCliError(const char* origin, const std::string& description) {
    return QW_DebugErrorMessage(climsg::ProgramTitle(), origin, description, 0, 0, 0, 0);
}

// ---- CliOutputFile ----------------------------------------------------------

namespace {

// Text written in kStream mode goes out once this much is held.
constexpr std::size_t kStreamBlock = 4096;

struct ReportCopyState {
    bool opened = false;
    std::string text;
};

ReportCopyState& ReportCopyText() {
    static ReportCopyState state;
    return state;
}

CliOutputFile* g_heldFiles = nullptr;

void (*g_rewritePause)() = nullptr;

}  // namespace

void SetCliRewritePause(void (*pause)()) { g_rewritePause = pause; }

// ---- cliwrite ---------------------------------------------------------------

namespace cliwrite {

namespace {

struct Failure {
    bool noted = false;
    bool told = false;
    std::string name;
    int error = 0;
};

Failure g_fileFailure;
Failure g_outputFailure;
unsigned long g_count = 0;

void Remember(Failure& failure, const std::string& name, int error) {
    if (failure.noted) return;
    failure.noted = true;
    failure.name = name;
    // A write that took nothing without saying why: the device is full.
    failure.error = error != 0 ? error : ENOSPC;
}

void TellOne(Failure& failure) {
    if (!failure.noted || failure.told) return;
    failure.told = true;
    std::fprintf(stderr, "Error: Unable to write %s: %s\n", failure.name.c_str(), std::strerror(failure.error));
    std::fflush(stderr);
}

}  // namespace

void NoteFailure(const std::string& name, int error) {
    ++g_count;
    Remember(g_fileFailure, name, error);
}

void NoteStandardOutputFailure(int error) {
    ++g_count;
    Remember(g_outputFailure, "standard output", error);
}

bool WriteStandard(std::FILE* out, const char* bytes, std::size_t size) {
    errno = 0;
    bool ok = std::fwrite(bytes, 1, size, out) == size;
    int error = errno;
    if (std::fflush(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok && out == stdout) NoteStandardOutputFailure(error);
    return ok;
}

unsigned long Count() { return g_count; }
bool FileFailed() { return g_fileFailure.noted; }
bool StandardOutputFailed() { return g_outputFailure.noted; }

bool Tell() {
    TellOne(g_fileFailure);
    TellOne(g_outputFailure);
    return g_fileFailure.noted || g_outputFailure.noted;
}

void Reset() {
    g_fileFailure = Failure();
    g_outputFailure = Failure();
}

}  // namespace cliwrite

void ResetCliReportCopy() {
    ReportCopyState& copy = ReportCopyText();
    copy.opened = false;
    copy.text.clear();
}

const std::string* CliReportCopy() {
    const ReportCopyState& copy = ReportCopyText();
    return copy.opened ? &copy.text : nullptr;
}

CliOutputFile::CliOutputFile() : std::ostream(nullptr) { rdbuf(&buffer_); }

CliOutputFile::~CliOutputFile() { Close(); }

namespace {

// How long one wait for a lock some other program holds may last, in
// nanoseconds.
constexpr long long kLockWait = 2000000000LL;
// Set once a wait ran out: from then on this process writes its files
// without the lock, so that a lock kept for good delays a command by about
// 2 seconds in all, not 2 seconds per write-out. A wait that ends with the
// lock (the holder gave it back, as every writer of ours soon does) leaves
// it unset: giving up then would let this process write while another
// holds the lock.
std::atomic<bool> g_lockingOff{false};

long long MonotonicNow() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The lock that makes a held file's truncation and rewrite (or an appended
// file's check and append) one step for every process and thread writing
// the same file. Held only for those few system calls, so a wait is short;
// a lock held longer by some other program is waited for about 2 seconds,
// then this process writes without locks. A file system without locks is
// written without them. System calls only: a stop signal's handler takes
// it too.
bool LockFile(int fd) {
    long long deadline = -1;
    for (;;) {
        if (g_lockingOff.load()) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        const long long now = MonotonicNow();
        if (deadline < 0) {
            deadline = now + kLockWait;
        } else if (now >= deadline) {
            g_lockingOff.store(true);
            return false;
        }
        struct timespec pause = {0, 1000000L};
        ::nanosleep(&pause, nullptr);
    }
}

void UnlockFile(int fd, bool locked) {
    if (locked) ::flock(fd, LOCK_UN);
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The same regular file, not written since: its size and its times as
// before. (A writer that leaves the size as it was within one tick of the
// file system's clock goes unseen; no report is written that fast twice.)
bool SameState(const struct stat& a, const struct stat& b) {
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && SameFile(a, b) && a.st_size == b.st_size &&
           SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim);
}

// What Claim found: the name, whether it was a symbolic link (to a regular
// file), and the regular file it named. Changed only under a
// stopsignal::Hold; allocated once and never freed: a stop signal may come
// while the process ends.
struct ClaimedFile {
    std::string name;
    bool regular = false;
    bool link = false;
    struct stat found {};
};
ClaimedFile* g_claimed = nullptr;

// Empties the claimed file if it is still the regular file, in the state,
// that Claim found, under its lock; system calls only. The name is looked
// at before it is opened, so that nothing else (a FIFO, a device put in its
// place) is opened at all, and what was opened is checked again on the
// descriptor, under the lock: between the look and the truncation another
// writer may have put its file in place or written it.
void EmptyClaimedFile(const ClaimedFile& claimed) {
    if (!claimed.regular) return;
    const char* name = claimed.name.c_str();
    struct stat st;
    if (::stat(name, &st) != 0 || !SameState(st, claimed.found)) return;
    int fd;
    do {
        fd = ::open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (claimed.link ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    if (::fstat(fd, &st) == 0 && SameFile(st, claimed.found)) {
        const bool locked = LockFile(fd);
        if (::fstat(fd, &st) == 0 && SameState(st, claimed.found)) (void)::ftruncate(fd, 0);
        UnlockFile(fd, locked);
    }
    ::close(fd);
}

// Opens the name for writing without ever creating a file through a
// symbolic link. The name itself is opened with O_CREAT (a missing file is
// created) and O_NOFOLLOW: the kernel then applies its protections of files
// in sticky world-writable folders (fs.protected_regular and
// fs.protected_fifos refuse a file there that another user owns), which an
// open without O_CREAT skips. A name that is a symbolic link is followed
// without O_CREAT, to an existing file only, so that a dangling link is
// refused and creates nothing. A link that goes away in between is tried
// again a few times. The descriptor, or -1 with errno set.
int OpenForWriting(const char* name, int flags) {
    constexpr int kTries = 4;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        int fd;
        do {
            fd = ::open(name, flags | O_CREAT | O_NOFOLLOW, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != ELOOP) return fd;
        do {
            fd = ::open(name, flags);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    // Still nothing that can be opened: a dangling link.
    errno = ENOENT;
    return -1;
}

}  // namespace

bool CliOutputFile::Open(const std::string& name, Mode mode) {
    Close();
    const bool regularOnly = mode != Mode::kStream;
    // A file that is to be regular is truncated only once it is known to be
    // one; opening without blocking keeps a FIFO without reader from
    // stalling the open.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : O_TRUNC);
    int fd = OpenForWriting(name.c_str(), flags);
    bool regular = false;
    struct stat st {};
    if (fd >= 0 && regularOnly) {
        regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (!regular && mode == Mode::kAppendIfRegular) {
            // Kept, not opened again: a pipe's reader would see the end of
            // the first open. Written as it comes, waiting like any stream.
            const int fileFlags = ::fcntl(fd, F_GETFL);
            if (fileFlags != -1) ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
        } else if (!regular) {
            ::close(fd);
            fd = -1;
        }
    }
    // Where the open without waiting found a FIFO without reader, the
    // stream's open waits as it always has.
    if (mode == Mode::kAppendIfRegular && fd < 0 && errno == ENXIO) return Open(name, Mode::kStream);
    // A stop signal waits until the file is truncated and held, so that it
    // finds either the claim or the held file; the lock's wait is bounded.
    stopsignal::Hold hold;
    if (regular) {
        const bool locked = LockFile(fd);
        const bool ok = ::ftruncate(fd, 0) == 0 && ::fstat(fd, &st) == 0;
        UnlockFile(fd, locked);
        if (!ok) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        setstate(std::ios::failbit);
        return false;
    }
    if (g_claimed != nullptr && g_claimed->name == name) g_claimed->name.clear();
    buffer_.fd = fd;
    buffer_.append = regular && mode == Mode::kAppendIfRegular;
    buffer_.hold = regular && !buffer_.append;
    buffer_.report = mode == Mode::kReport;
    buffer_.failed = false;
    buffer_.error = 0;
    buffer_.name = name;
    buffer_.pending.clear();
    buffer_.offset = 0;
    buffer_.written = 0;
    buffer_.left = st;
    if (buffer_.report) {
        ReportCopyState& copy = ReportCopyText();
        copy.opened = true;
        copy.text.clear();
    }
    if (buffer_.hold) Link();
    clear();
    return true;
}

bool CliOutputFile::WriteOut() {
    if (buffer_.fd < 0) return true;
    return buffer_.WriteOut() && !buffer_.failed;
}

bool CliOutputFile::Close() {
    if (buffer_.fd < 0) return true;
    bool ok = buffer_.WriteOut() && !buffer_.failed;
    stopsignal::Hold hold;
    // A file system that writes late (NFS) tells its failure here.
    if (::close(buffer_.fd) != 0 && errno != EINTR) {
        if (ok) cliwrite::NoteFailure(buffer_.name, errno);
        ok = false;
    }
    buffer_.fd = -1;
    buffer_.pending.clear();
    buffer_.append = false;
    Unlink();
    return ok;
}

void CliOutputFile::WriteOutAll() {
    for (CliOutputFile* file = g_heldFiles; file != nullptr; file = file->next_) file->buffer_.WriteOut();
}

void CliOutputFile::WriteOutOnStop() {
    for (CliOutputFile* file = g_heldFiles; file != nullptr; file = file->next_) {
        if (file->buffer_.fd >= 0) file->buffer_.Rewrite(true);
    }
    if (g_claimed != nullptr && !g_claimed->name.empty()) EmptyClaimedFile(*g_claimed);
}

void CliOutputFile::Claim(const std::string& name) {
    // What the name is now, looked at before the hold: a stop signal in
    // between finds the earlier claim, or none.
    ClaimedFile found;
    found.name = name;
    struct stat st;
    if (!name.empty() && ::lstat(name.c_str(), &st) == 0) {
        found.link = S_ISLNK(st.st_mode);
        if (found.link && ::stat(name.c_str(), &st) != 0) st.st_mode = 0;
        found.regular = S_ISREG(st.st_mode);
        found.found = st;
    }
    if (!found.regular) found.link = false;
    stopsignal::Hold hold;
    if (g_claimed == nullptr) {
        if (name.empty()) return;
        g_claimed = new ClaimedFile;
        g_claimed->name.reserve(256);
    }
    // Assigned in place: the name's storage, once large enough, stays.
    g_claimed->name = found.name;
    g_claimed->regular = found.regular;
    g_claimed->link = found.link;
    g_claimed->found = found.found;
}

void CliOutputFile::Link() {
    if (linked_) return;
    previous_ = nullptr;
    next_ = g_heldFiles;
    if (next_ != nullptr) next_->previous_ = this;
    g_heldFiles = this;
    linked_ = true;
}

void CliOutputFile::Unlink() {
    if (!linked_) return;
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    } else {
        g_heldFiles = next_;
    }
    if (next_ != nullptr) next_->previous_ = previous_;
    previous_ = next_ = nullptr;
    linked_ = false;
}

bool CliOutputFile::Buffer::Rewrite(bool onlyAsLeft) {
    if (written == pending.size()) return true;
    const bool locked = LockFile(fd);
    if (onlyAsLeft) {
        // Looked at under the lock, so that no writer of ours is half-way
        // through its own rewrite: a file another command has opened or
        // written since this one's last write is that command's.
        struct stat now;
        if (::fstat(fd, &now) != 0 || !SameState(now, left)) {
            UnlockFile(fd, locked);
            return true;
        }
    }
    bool ok = ::ftruncate(fd, 0) == 0;
    if (!ok) error = errno;
    if (ok && g_rewritePause != nullptr) g_rewritePause();
    std::size_t done = 0;
    if (ok) {
        error = platform::WriteAllAt(fd, pending.data(), pending.size(), 0, &done);
        ok = error == 0;
    }
    // The file as this object left it, cut short or not; when that cannot
    // be told, a stop leaves the file alone.
    if (::fstat(fd, &left) != 0) left.st_mode = 0;
    UnlockFile(fd, locked);
    written = done;
    return ok;
}

bool CliOutputFile::Buffer::Append() {
    if (pending.empty()) return true;
    const bool locked = LockFile(fd);
    struct stat now;
    bool ok = ::fstat(fd, &now) == 0;
    if (ok && !SameState(now, left)) {
        // Another writer has changed the file since this object's last
        // write: it gets this object's whole text again, not a tail.
        ok = ::ftruncate(fd, 0) == 0 && (offset == 0 || (restore && restore(fd)));
        ok = ok && ::fstat(fd, &now) == 0;
        if (ok && static_cast<std::size_t>(now.st_size) != offset) {
            // Something else wrote the file while it was restored.
            errno = EIO;
            ok = false;
        }
    }
    if (!ok) error = errno;
    std::size_t done = 0;
    if (ok) {
        error = platform::WriteAllAt(fd, pending.data(), pending.size(), static_cast<off_t>(offset), &done);
        ok = error == 0;
    }
    if (ok && ::fstat(fd, &left) != 0) {
        error = errno;
        ok = false;
    }
    UnlockFile(fd, locked);
    offset += done;
    return ok;
}

void CliOutputFile::Buffer::Fail(int reason) {
    failed = true;
    cliwrite::NoteFailure(name, reason);
}

bool CliOutputFile::Buffer::WriteOut() {
    stopsignal::Hold guard;
    if (hold) {
        // The whole text so far replaces the file's contents; it stays held
        // for the next write. With nothing new the file keeps what it holds
        // (another open of the same name may have written it since).
        if (written == pending.size()) return true;
        const bool ok = Rewrite(false);
        if (!ok) Fail(error);
        offset = written;
        if (report) ReportCopyText().text.assign(pending, 0, written);
        return ok;
    }
    if (append) {
        const bool ok = Append();
        if (!ok) Fail(error);
        pending.clear();
        return ok;
    }
    std::size_t done = 0;
    bool ok = true;
    while (done < pending.size()) {
        ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : 0);
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    offset += done;
    pending.clear();
    return ok;
}

CliOutputFile::Buffer::int_type CliOutputFile::Buffer::overflow(int_type ch) {
    if (fd < 0) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    {
        stopsignal::Hold guard;
        pending.push_back(traits_type::to_char_type(ch));
    }
    if (!hold && !append && pending.size() >= kStreamBlock && !WriteOut()) return traits_type::eof();
    return ch;
}

std::streamsize CliOutputFile::Buffer::xsputn(const char* s, std::streamsize n) {
    if (fd < 0 || n <= 0) return 0;
    {
        stopsignal::Hold guard;
        pending.append(s, static_cast<std::size_t>(n));
    }
    if (!hold && !append && pending.size() >= kStreamBlock && !WriteOut()) return 0;
    return n;
}

int CliOutputFile::Buffer::sync() {
    if (fd < 0 || hold || append) return 0;
    return WriteOut() ? 0 : -1;
}

// ---- Helper -----------------------------------------------------------------

int Helper::ParseDiskName(const std::string& name, int& prefix, int& suffix) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() == 2) {
        // Slot digits 0 to 5: the 30-slot array has six slots per enclosure
        // letter; a slot an array does not have matches none of its disks.
        if (name[0] < 'a' || name[0] > 'e' || name[1] < '0' || name[1] > '5') return 0;
        prefix = name[0] - 'a' + 1;
        suffix = name[1] - '0' + 4;
        return 1;
    }
    int bus;
    if (name.size() == 3 && digit(name[0]) && name[1] == '_' && digit(name[2])) {
        bus = name[0] - '0';
    } else if (name.size() == 4 && (name[0] == '0' || name[0] == '1') && digit(name[1]) && name[2] == '_' &&
               digit(name[3])) {
        // Only "10" and "11" are two-digit enclosure numbers ("05" is not one).
        if (name[0] != '1' || name[1] > '1') return 0;
        bus = 10 + (name[1] - '0');
    } else {
        return 0;
    }
    prefix = bus + 7;
    suffix = name.back() - '0' + 4;
    return 1;
}

int Helper::ParseDecimal(const std::string& text, uint32_t& value) {
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        result = result * 10 + static_cast<uint64_t>(c - '0');
        if (result > UINT32_MAX) return 0;
    }
    if (!text.empty()) value = static_cast<uint32_t>(result);
    return 1;
}

// ---- Command ----------------------------------------------------------------

Command::~Command() { output_.Close(); }

int Command::IsValidSwitch(const std::string& text) const {
    for (const std::string& name : validSwitches_) {
        if (name == text) return 1;
    }
    return 0;
}

QW_DebugErrorMessage Command::Parse() {
    if (arguments_.empty()) {
        arguments_ = validSwitches_;
        return QW_DebugErrorMessage();
    }
    for (const std::string& argument : arguments_) {
        if (!IsValidSwitch(argument)) {
            return MakeCliError("Command::Parse", std::string(climsg::InvalidSwitch()) + ": " + argument);
        }
    }
    return QW_DebugErrorMessage();
}

void Command::OpenOutputFile() {
    CliInvocation& invocation = GetCliInvocation();
    std::string name = invocation.outputFile.empty() ? climsg::DefaultOutputFile() : invocation.outputFile;
    if (!output_.Open(name, CliOutputFile::Mode::kReport)) {
        invocation.outputFile.clear();
        throw MakeCliError("Command::Parse", std::string(climsg::FileNameInvalid()) + name);
    }
}

void Command::WriteHostDeviceLine() {
    const CliInvocation& invocation = GetCliInvocation();
    output_ << invocation.hostName;
    if (!invocation.deviceName.empty()) output_ << ' ' << invocation.deviceName;
    output_ << "  ";
}

int Command::ParseHex(const std::string& text, uint32_t& value) {
    if (text.size() > 8) return 0;
    uint32_t result = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return 0;
        }
        result = (result << 4) | digit;
    }
    value = result;
    return 1;
}

void Command::EndLine() {
    output_ << '\n';
    output_.flush();
}

void Command::WriteReportHeader(unsigned int headingEntry) {
    OpenOutputFile();
    EndLine();
    output_ << climsg::SectionHeading(headingEntry);
    EndLine();
    EndLine();
    WriteHostDeviceLine();
    EndLine();
}
