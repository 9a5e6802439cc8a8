#include "platform/file_access.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "platform/os.h"

namespace platform {

namespace {

std::mutex g_lock;
int g_rootFd = -1;
std::string g_rootPath;
FileRefusalLog g_refusalLog;
std::atomic<bool> g_walkOnly{false};
// Set once the system turns the one-call resolution down (an older kernel,
// or a filter that forbids the call): the walk does the same from then on.
std::atomic<bool> g_noOpenat2{false};

void LogLine(const std::string& line) {
    FileRefusalLog log;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        log = g_refusalLog;
    }
    if (log) log(line);
}

OpenedFile Refuse(const std::string& path, int error, const std::string& why) {
    LogLine("refused file '" + PrintableText(path, 128) + "': " + why);
    return OpenedFile::Refusal(error, why);
}

// A system failure (a missing file or directory, no permission, ...): the
// log names the system's reason, which the requester's error text does not.
OpenedFile Fail(const std::string& path, int error) {
    LogLine("cannot open file '" + PrintableText(path, 128) + "': " + std::strerror(error));
    return OpenedFile::Failed(error);
}

bool RootIsSet() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_rootFd >= 0;
}

// Beneath a root, a regular file with another name (a hard link) may be a
// file outside the root under a name inside it: the name proves nothing
// about where the file belongs, so it is refused as a link would be.
bool HardLinkedBeneathRoot(const struct stat& st) { return st.st_nlink > 1 && RootIsSet(); }
constexpr char kHardLink[] = "it is a hard link (the file has more than one name)";
constexpr char kRenamedWhileOpened[] = "it was renamed or linked while it was opened";

// The root's descriptor (a duplicate the caller closes) and path; -1 when
// no root is set.
int RootDuplicate(std::string& rootPath) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_rootFd < 0) return -1;
    rootPath = g_rootPath;
    return ::fcntl(g_rootFd, F_DUPFD_CLOEXEC, 0);
}

// The name relative to the root; false when an absolute name lies outside it.
bool RootRelative(const std::string& path, const std::string& rootPath, std::string& relative) {
    if (path[0] != '/') {
        relative = path;
        return true;
    }
    std::string rest;
    if (rootPath == "/") {
        rest = path;
    } else if (path.compare(0, rootPath.size(), rootPath) == 0 &&
               (path.size() == rootPath.size() || path[rootPath.size()] == '/')) {
        rest = path.substr(rootPath.size());
    } else {
        return false;
    }
    const size_t start = rest.find_first_not_of('/');
    relative = start == std::string::npos ? "." : rest.substr(start);
    return true;
}

void CloseAll(std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
    fds.clear();
}

// Resolves the relative name beneath dir one component at a time: every
// directory on the way is opened without following a link and checked to be
// a directory, ".." never climbs above dir, and the last component is
// opened with O_NOFOLLOW. The descriptor, or -errno.
int WalkBeneath(int dir, const std::string& relative, int flags, mode_t mode) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    std::string last = ".";
    if (!parts.empty()) {
        last = parts.back();
        parts.pop_back();
    }
    std::vector<int> opened;  // the directories beneath dir, innermost last
    auto current = [&] { return opened.empty() ? dir : opened.back(); };
    for (const std::string& part : parts) {
        if (part == "..") {
            if (opened.empty()) return -EXDEV;
            ::close(opened.back());
            opened.pop_back();
            continue;
        }
        int fd = ::openat(current(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            CloseAll(opened);
            return -error;
        }
        struct stat st;
        int error = ::fstat(fd, &st) != 0 ? errno : S_ISLNK(st.st_mode) ? ELOOP : !S_ISDIR(st.st_mode) ? ENOTDIR : 0;
        opened.push_back(fd);
        if (error != 0) {
            CloseAll(opened);
            return -error;
        }
    }
    if (last == "..") {
        if (opened.empty()) return -EXDEV;
        ::close(opened.back());
        opened.pop_back();
        // Not `last = "."`: GCC 12 at -O3 warns of an overlapping copy there.
        last.assign(1, '.');
    }
    int fd = ::openat(current(), last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int error = errno;
    CloseAll(opened);
    return fd >= 0 ? fd : -error;
}

int OpenBeneath(int dir, const std::string& relative, int flags, mode_t mode) {
    if (!g_walkOnly.load() && !g_noOpenat2.load()) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (;;) {
            long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno != ENOSYS && errno != EPERM) return -errno;
            break;
        }
        if (errno == ENOSYS) g_noOpenat2.store(true);
    }
    return WalkBeneath(dir, relative, flags, mode);
}

// Opens the name with the flags (a last-component link never followed):
// beneath the root when one is set. The descriptor, or -errno (-EXDEV for
// an absolute name outside the root).
int OpenName(const std::string& path, int flags, mode_t mode) {
    std::string rootPath;
    const int root = RootDuplicate(rootPath);
    if (root < 0) {
        int fd;
        do {
            fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd >= 0 ? fd : -errno;
    }
    std::string relative;
    int fd = RootRelative(path, rootPath, relative) ? OpenBeneath(root, relative, flags, mode) : -EXDEV;
    ::close(root);
    return fd;
}

// Opens, beneath the root (root, at rootPath), the folder that holds the
// name's last component, and gives that component. The folder's descriptor
// (O_PATH), or -errno as OpenName gives it.
int OpenFolderBeneath(int root, const std::string& rootPath, const std::string& path,
                      std::string& last) {
    std::string relative;
    if (!RootRelative(path, rootPath, relative)) return -EXDEV;
    const size_t slash = relative.rfind('/');
    last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : relative.substr(0, slash + 1);
    return OpenBeneath(root, folder, O_PATH | O_DIRECTORY, 0);
}

// A name in a folder for a file while it is made: no one can guess it
// ahead (64 random bits), and one that is taken is tried again.
std::string TemporaryName() {
    static std::atomic<uint64_t> sequence{0};
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // No entropy yet (early boot): less unguessable, still never reused
        // by this process, and a taken name is retried.
        bits = (static_cast<uint64_t>(::getpid()) << 40) ^
               (static_cast<uint64_t>(::time(nullptr)) << 20) ^ sequence.fetch_add(1);
    }
    char name[40];
    std::snprintf(name, sizeof name, ".qrvx-%016llx.new", static_cast<unsigned long long>(bits));
    return name;
}

// A failed open: the ways a name is refused, else the system's failure.
OpenedFile Classify(const std::string& path, int error) {
    switch (error) {
        case EXDEV: return Refuse(path, error, "it leaves the file root");
        case ELOOP: return Refuse(path, error, "it goes through a symbolic link");
        case EISDIR: return Refuse(path, error, "it is a directory");
        case ENXIO:
        case ENODEV: return Refuse(path, error, "it is not a regular file");
        default: return Fail(path, error);
    }
}

const char* KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "it is a symbolic link";
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    return "it is not a regular file";
}

// What a name's file must be, checked once it is looked at and again once
// it is opened: a regular file and, beneath a root, one of a single name.
OpenedFile KindProblem(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return Refuse(path, S_ISLNK(st.st_mode) ? ELOOP : EINVAL, KindOf(st.st_mode));
    if (HardLinkedBeneathRoot(st)) return Refuse(path, EMLINK, kHardLink);
    return OpenedFile();
}

// The checks every name passes first; an empty why when it passes.
std::string NameProblem(const std::string& path) {
    if (path.empty()) return "the name is empty";
    if (path.find('\0') != std::string::npos) return "the name holds a NUL byte";
    return "";
}

// Looks at what the name names, without opening it for data: no error when
// it is a regular file (exists) or there is nothing, else the refusal or
// failure. named tells whether the name itself is there, of whatever kind
// (a dangling link included).
OpenedFile LookFirst(const std::string& path, bool& exists, bool* named = nullptr) {
    exists = false;
    if (named != nullptr) *named = false;
    const int probe = OpenName(path, O_PATH, 0);
    if (probe < 0) {
        if (probe == -ENOENT) return OpenedFile();
        return Classify(path, -probe);
    }
    if (named != nullptr) *named = true;
    struct stat st;
    const int statError = ::fstat(probe, &st) != 0 ? errno : 0;
    ::close(probe);
    if (statError != 0) return OpenedFile::Failed(statError);
    OpenedFile problem = KindProblem(path, st);
    exists = problem.Error() == 0;
    return problem;
}

// Opens the name with the flags and checks again, on the descriptor, what
// the first look checked (the name may have been replaced in between).
OpenedFile OpenChecked(const std::string& path, int flags, mode_t mode, struct stat& st) {
    const int fd = OpenName(path, flags, mode);
    if (fd < 0) return Classify(path, -fd);
    OpenedFile file = OpenedFile::Open(fd);
    if (::fstat(fd, &st) != 0) return OpenedFile::Failed(errno);
    if (OpenedFile problem = KindProblem(path, st); problem.Error() != 0) return problem;
    return file;
}

// Beneath a root an output never goes into a file that exists: a second
// name of a file outside the root, put in place of the name at any moment,
// would be written. The output is a new file made in the name's own folder
// under a name of its own (O_EXCL: never an existing file, never through a
// link), then renamed over the name before a byte is written; whatever the
// name was meanwhile, a link of any kind included, only loses its entry.
// The temporary name is never left behind.
//
// The new file is never more open than the regular file the name holds when
// it is looked at here, in the folder the new file is made in: of the bits
// a new file gets it keeps only those that file has too. It is made with
// them, not changed to them afterwards: whoever opened it while it was more
// open would keep that access and see every byte written. A name that is
// not a regular file, or nothing, gives a new file's mode. Whatever the name
// becomes before the rename, the file is never more open than the looked-at
// one, nor than a new file.
OpenedFile CreateAndRename(int root, const std::string& rootPath, const std::string& path,
                           mode_t permissions) {
    std::string last;
    const int folderFd = OpenFolderBeneath(root, rootPath, path, last);
    if (folderFd < 0) return Classify(path, -folderFd);
    const OpenedFile folder = OpenedFile::Open(folderFd);  // closes it
    // "name/", "name/." and "name/.." can only be folders.
    if (last.empty() || last == "." || last == "..") return Classify(path, EISDIR);
    mode_t mode = permissions;
    struct stat replaced;
    if (::fstatat(folderFd, last.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(replaced.st_mode)) mode &= replaced.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Fail(path, errno);
    }
    constexpr int kTries = 16;
    for (int attempt = 1;; ++attempt) {
        const std::string temporary = TemporaryName();
        const int fd =
            ::openat(folderFd, temporary.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd < 0) {
            if ((errno == EEXIST || errno == EINTR) && attempt < kTries) continue;
            return Fail(path, errno);
        }
        OpenedFile file = OpenedFile::Open(fd);
        if (::renameat(folderFd, temporary.c_str(), folderFd, last.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(folderFd, temporary.c_str(), 0);
            return Classify(path, error);
        }
        return file;
    }
}

// Beneath a root, an input must be, at one moment, the file its name there
// names and that file's only name. The link count on the descriptor alone
// cannot tell: a second name inside the root of a file outside stops being
// one once the name is renamed away, so the file opened through it may show
// one link. So, after the open:
//  - the descriptor shows one link and its change time (first look);
//  - the name's folder is found again beneath the root, and a name that is
//    not there is looked up in it: such a lookup waits for the folder's
//    lock, so a rename, link or unlink under way in the folder ends first
//    (a rename drops the replaced file's link count before the name's new
//    file shows to lookups: without the wait the name could still show a
//    file that already lost it);
//  - the name is looked up in that folder and must give the same file
//    (device and inode);
//  - the descriptor again shows one link and the same change time.
// A link made or removed, and a rename of a name of the file, set its change
// time, so none happened between the two looks, and the one link they show
// is the name looked up in between. (Linux, since 6.13 on ext4, XFS, Btrfs
// and tmpfs, gives a change made after the time was read a later time; an
// older system keeps times to its clock tick, and changes within the tick of
// the first look would go unseen.)
OpenedFile StillItsOnlyName(const std::string& path, int fd, const struct stat& opened) {
    std::string rootPath;
    const int root = RootDuplicate(rootPath);
    if (root < 0) return OpenedFile();  // no root: nothing to stay beneath
    std::string last;
    const int folder = OpenFolderBeneath(root, rootPath, path, last);
    ::close(root);
    struct stat named {};
    bool looked = false;
    if (folder >= 0) {
        struct stat absent;
        (void)::fstatat(folder, TemporaryName().c_str(), &absent, AT_SYMLINK_NOFOLLOW);
        const int probe = ::openat(folder, last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        looked = probe >= 0 && ::fstat(probe, &named) == 0;
        if (probe >= 0) ::close(probe);
        ::close(folder);
    }
    struct stat now;
    if (::fstat(fd, &now) != 0) return OpenedFile::Failed(errno);
    if (OpenedFile problem = KindProblem(path, now); problem.Error() != 0) return problem;
    if (!looked || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino ||
        now.st_ctim.tv_sec != opened.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != opened.st_ctim.tv_nsec)
        return Refuse(path, ESTALE, kRenamedWhileOpened);
    return OpenedFile();
}

bool Blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool SetFileRoot(const std::string& directory, std::string& why) {
    if (directory.empty() || directory.find('\0') != std::string::npos) {
        why = "the file root must be a directory's name";
        return false;
    }
    char* resolved = ::realpath(directory.c_str(), nullptr);
    if (resolved == nullptr) {
        why = "cannot resolve the file root " + directory + ": " + std::string(std::strerror(errno));
        return false;
    }
    std::string path = resolved;
    std::free(resolved);
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open the file root " + path + ": " + std::string(std::strerror(errno));
        return false;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_rootFd >= 0) ::close(g_rootFd);
    g_rootFd = fd;
    g_rootPath = path;
    return true;
}

void ClearFileRoot() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_rootFd >= 0) ::close(g_rootFd);
    g_rootFd = -1;
    g_rootPath.clear();
}

std::string FileRoot() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_rootPath;
}

void SetFileRefusalLog(FileRefusalLog log) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_refusalLog = std::move(log);
}

void ForceComponentWalkForTesting(bool on) { g_walkOnly.store(on); }

OpenedFile::~OpenedFile() {
    if (fd_ >= 0) ::close(fd_);
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      refused_(other.refused_),
      why_(std::move(other.why_)) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        refused_ = other.refused_;
        why_ = std::move(other.why_);
    }
    return *this;
}

int OpenedFile::Release() { return std::exchange(fd_, -1); }

OpenedFile OpenedFile::Open(int fd) {
    OpenedFile file;
    file.fd_ = fd;
    return file;
}

OpenedFile OpenedFile::Failed(int error) {
    OpenedFile file;
    file.error_ = error;
    return file;
}

OpenedFile OpenedFile::Refusal(int error, const std::string& why) {
    OpenedFile file;
    file.error_ = error;
    file.refused_ = true;
    file.why_ = why;
    return file;
}

OpenedFile OpenOutputFile(const std::string& path, OutputMode mode, mode_t permissions) {
    if (std::string problem = NameProblem(path); !problem.empty()) return Refuse(path, EINVAL, problem);
    bool exists = false;
    bool named = false;
    OpenedFile looked = LookFirst(path, exists, &named);
    // A new file only: whatever already stands under the name (a link, a
    // directory, a FIFO) means the name is taken, and is never opened.
    if (named && mode == OutputMode::kCreateNew) return Fail(path, EEXIST);
    if (looked.Error() != 0) return looked;

    if (mode == OutputMode::kReplace) {
        std::string rootPath;
        const int root = RootDuplicate(rootPath);
        if (root >= 0) {
            OpenedFile file = CreateAndRename(root, rootPath, path, permissions);
            ::close(root);
            return file;
        }
    }
    // Without a root, or a new file only (O_EXCL never opens an existing
    // file). Not emptied here: only once it is known to be a regular file. A
    // FIFO put in its place meanwhile fails the open instead of blocking it.
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK;
    if (mode == OutputMode::kCreateNew) flags |= O_EXCL;
    struct stat st;
    OpenedFile file = OpenChecked(path, flags, permissions, st);
    if (!file.IsOpen()) return file;
    const int fd = file.Descriptor();
    if (mode == OutputMode::kReplace && st.st_size != 0 && ::ftruncate(fd, 0) != 0) return OpenedFile::Failed(errno);
    if (!Blocking(fd)) return OpenedFile::Failed(errno);
    return file;
}

OpenedFile OpenInputFile(const std::string& path, uint64_t maxBytes) {
    if (std::string problem = NameProblem(path); !problem.empty()) return Refuse(path, EINVAL, problem);
    bool exists = false;
    OpenedFile looked = LookFirst(path, exists);
    if (looked.Error() != 0) return looked;
    if (!exists) return Fail(path, ENOENT);

    struct stat st;
    OpenedFile file = OpenChecked(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, st);
    if (!file.IsOpen()) return file;
    if (OpenedFile problem = StillItsOnlyName(path, file.Descriptor(), st); problem.Error() != 0)
        return problem;
    if (static_cast<uint64_t>(st.st_size) > maxBytes)
        return Refuse(path, EFBIG, "it is larger than " + std::to_string(maxBytes) + " bytes");
    if (!Blocking(file.Descriptor())) return OpenedFile::Failed(errno);
    return file;
}

int WriteAll(int fd, const void* data, size_t length) {
    if (fd < 0) return EBADF;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int WriteAllAt(int fd, const void* data, size_t length, off_t offset, size_t* done) {
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    int error = fd < 0 ? EBADF : 0;
    while (error == 0 && written < length) {
        const ssize_t n = ::pwrite(fd, bytes + written, length - written, offset + static_cast<off_t>(written));
        if (n < 0) {
            if (errno != EINTR) error = errno;
        } else if (n == 0) {
            error = EIO;
        } else {
            written += static_cast<size_t>(n);
        }
    }
    if (done != nullptr) *done = written;
    return error;
}

BoundedFileBuffer::BoundedFileBuffer(OpenedFile file, uint64_t maxBytes)
    : file_(std::move(file)), left_(maxBytes), buffer_(8192) {}

BoundedFileBuffer::int_type BoundedFileBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!file_.IsOpen() || left_ == 0) return traits_type::eof();
    const size_t want = left_ < buffer_.size() ? static_cast<size_t>(left_) : buffer_.size();
    ssize_t n;
    do {
        n = ::read(file_.Descriptor(), buffer_.data(), want);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    left_ -= static_cast<uint64_t>(n);
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
}

}  // namespace platform
