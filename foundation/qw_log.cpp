/*
 * A levelled log that is itself an std::ostream. It writes through a private FdBuffer to a
 * descriptor or, in its in-core form, into a string stream holding one record. Open validates
 * level and flags, closes the previous target and attaches either a file it opens (owned) or a
 * caller's descriptor (not owned); with the file flag it also sends standard output and error into
 * the file. BeginRecord writes the prefix fields and hands back the stream for the caller's text.
 * Failures set error_ to a positive errno or a negative internal code, and ReportError forwards
 * them to the system event log.
 */
#include "foundation/qw_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <streambuf>

#include "foundation/qw_memory.h"
#include "foundation/qw_osa.h"
#include "foundation/qw_system_log.h"
#include "platform/time.h"

// A stream buffer over a descriptor, flushed at every line end. Writing
// without a descriptor fails with EBADF.
class QW_Log::FdBuffer : public std::streambuf {
  public:
    ~FdBuffer() override { Close(); }

    // Attach closes the previous descriptor first, and only an owned one, so reattaching never
    // leaks a descriptor.
    void Attach(int fd, bool owned) {
        Close();
        fd_ = fd;
        owned_ = owned;
    }
    void Close() {
        Flush();
        if (owned_ && fd_ >= 0) ::close(fd_);
        fd_ = -1;
        owned_ = false;
    }

  protected:
    // No put area is ever set, so every character arrives here, and eof is a flush request. Text
    // is held until a line end or 4096 bytes, then written in one go.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return Flush() ? 0 : traits_type::eof();
        if (fd_ < 0) {
            errno = lastError = EBADF;
            return traits_type::eof();
        }
        pending_ += traits_type::to_char_type(c);
        if (c == '\n' || pending_.size() >= 4096) {
            if (!Flush()) return traits_type::eof();
        }
        return c;
    }
    // Returns how many characters were taken before the first failure; the ostream treats that as
    // a short write and sets badbit.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) {
            if (traits_type::eq_int_type(overflow(traits_type::to_int_type(s[i])),
                                         traits_type::eof()))
                return i;
        }
        return n;
    }
    int sync() override { return Flush() ? 0 : -1; }

  private:
    // A partial write continues from offset done, and EINTR is retried; a return of 0 counts as
    // EIO. On any failure the held text is dropped, so a later record does not repeat it.
    bool Flush() {
        if (pending_.empty()) return true;
        if (fd_ < 0) {
            pending_.clear();
            errno = lastError = EBADF;
            return false;
        }
        // Keep the order of what stdio still holds for the same stream.
        if (fd_ == 1) std::fflush(stdout);
        if (fd_ == 2) std::fflush(stderr);
        size_t done = 0;
        while (done < pending_.size()) {
            ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                lastError = n < 0 ? errno : EIO;
                pending_.clear();
                return false;
            }
            done += static_cast<size_t>(n);
        }
        pending_.clear();
        return true;
    }

    int fd_ = -1;
    bool owned_ = false;
    std::string pending_;

public:
    // The errno of the last failed write, 0 when none failed.
    int lastError = 0;
};

namespace {

const char* LevelName(int level) {
    static const char* const kNames[] = {"TRACE", "DEBUG", "INFO",    "WARNING",
                                         "ERROR", "FATAL", "INTERNAL"};
    // Level 7, and any other value outside 0 to 6, prints as INTERNAL.
    return level >= 0 && level <= 6 ? kNames[level] : "INTERNAL";
}

// The log file takes records and, once redirected, standard output and
// standard error: every write goes to the end so that none overwrites another.
int OpenLogFile(const std::string& fileName) {
    // O_TRUNC empties an existing file at each open, and O_CLOEXEC keeps the descriptor from
    // passing into programs started by exec.
    return ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

QW_Log::QW_Log(const std::string& name)
    : std::ostream(nullptr), name_(name), buffer_(new FdBuffer) {
    // The ostream base is built before buffer_, so the buffer is installed afterwards; rdbuf also
    // clears the badbit that the null buffer set.
    rdbuf(buffer_.get());
}

QW_Log::QW_Log(const std::string& name, const std::string& fileName, int level, int flags)
    : std::ostream(nullptr),
      name_(name),
      level_(level),
      flags_(flags),
      fileName_(fileName),
      buffer_(new FdBuffer) {
    rdbuf(buffer_.get());
    // This path stores level and flags without Validate and does not redirect the standard
    // streams; descriptor_ stays -1.
    int fd = OpenLogFile(fileName);
    if (fd < 0) {
        int code = QW_OSA::GetLastError();
        setstate(std::ios::failbit);
        SetErrorFromSystem(code);
        return;
    }
    buffer_->Attach(fd, true);
}

QW_Log::QW_Log(const std::string& name, int descriptor, int level, int flags)
    : std::ostream(nullptr), name_(name), buffer_(new FdBuffer) {
    rdbuf(buffer_.get());
    // fileName_ is still empty here, so this constructor never leads to redirection.
    error_ = Open(true, level, flags, descriptor, fileName_);
}

QW_Log::QW_Log()
    : std::ostream(nullptr), name_(), flags_(0), isIncore_(true), buffer_(new FdBuffer) {
    rdbuf(buffer_.get());
    // With flags 0 the reporting flag is off, so ReportError returns at once and -98 is kept only
    // in error_.
    incore_.reset(new (std::nothrow) std::ostringstream);
    if (!incore_) {
        error_ = -98;
        ReportError();
    }
}

QW_Log::~QW_Log() { Close(); }

void QW_Log::SetErrorFromSystem(int code) {
    error_ = code != 0 ? code : EIO;  // a failure always leaves a code behind
    ReportError();
}

int QW_Log::Open(bool byDescriptor, int level, int flags, int descriptor,
                 const std::string& fileName) {
    level_ = level;
    flags_ = flags;
    descriptor_ = descriptor;
    fileName_ = fileName;
    // An in-core log, or a bad level or flags value, returns here with the old target still
    // attached.
    if (Validate() != 0) return error_;

    // Closing first flushes pending text to the old target and closes it when owned. clear() then
    // drops any failbit or badbit from earlier failures, so the new target starts clean.
    buffer_->Close();
    buffer_->lastError = 0;
    clear();
    int code = 0;
    if (byDescriptor) {
        // F_GETFL checks that the descriptor is open before it is adopted. It is attached unowned,
        // so Close leaves it open for its owner.
        if (::fcntl(descriptor, F_GETFL) == -1) {
            code = QW_OSA::GetLastError();
        } else {
            buffer_->Attach(descriptor, false);
        }
    } else {
        int fd = OpenLogFile(fileName);
        if (fd < 0) {
            code = QW_OSA::GetLastError();
        } else {
            buffer_->Attach(fd, true);
        }
    }
    if (code != 0) {
        setstate(std::ios::failbit);
        SetErrorFromSystem(code);
    } else {
        error_ = 0;
    }
    // Open by descriptor keeps an earlier file name. So Open(5, ...) after Open("a.log", ...),
    // with the file flag still set, sends standard output and error to a.log again.
    if (error_ == 0 && IsFlagSet(QW_LOG_FLAG_FILE) && !fileName_.empty()) RedirectStandardStreams();
    return error_;
}

int QW_Log::Open(int descriptor, int level, int flags) {
    return Open(true, level, flags, descriptor, fileName_);
}

int QW_Log::Open(const std::string& fileName, int level, int flags) {
    return Open(false, level, flags, descriptor_, fileName);
}

void QW_Log::Close() {
    if (isIncore_) {
        incore_.reset();
        return;
    }
    // Flushing hands pending text to the buffer before it closes.
    flush();
    buffer_->Close();
}

int QW_Log::Validate() {
    if (isIncore_) {
        // ReportError runs on every path, but it returns at once when the code is 0.
        error_ = -99;
    } else if (level_ < 0 || level_ > 7) {
        error_ = -97;
    } else if (flags_ < 0 || flags_ >= 256) {
        error_ = -96;
    } else {
        error_ = 0;
    }
    ReportError();
    return error_;
}

// Clamped to 0..7: -3 gives 0, and 9 gives 7, a threshold that writes nothing.
void QW_Log::SetLevel(int level) { level_ = level < 0 ? 0 : level > 7 ? 7 : level; }

void QW_Log::SetFlags(int flags, int mode) {
    if (flags < 0 || flags >= 256) flags = 255;
    // With flags_ at 3, SetFlags(8, 1) gives 11 while SetFlags(8, 0) gives 8; 300 becomes 255 in
    // either mode.
    flags_ = mode == 1 ? (flags_ | flags) : flags;
}

int QW_Log::ShouldLog(int level) const {
    if (!IsLevelEnabled(level)) return 0;
    // Only standard output, standard error, or a named file with the file flag counts as a target.
    // A log on descriptor 5 returns 0 even for an enabled level.
    bool target =
        descriptor_ == 1 || descriptor_ == 2 || (IsFlagSet(QW_LOG_FLAG_FILE) && !fileName_.empty());
    return target ? 1 : 0;
}

std::ostream& QW_Log::BeginRecord(int level) {
    if (isIncore_) {
        incoreLevel_ = level;
        // Each record replaces the held one, and HandleOutOfMemory does not return.
        incore_.reset(new (std::nothrow) std::ostringstream);
        if (!incore_) HandleOutOfMemory();
        return *incore_;
    }
    // discard_ has no buffer, so writes to it only set its own badbit and are dropped.
    if (level < level_) return discard_;
    std::ostream& out = *this;
    // Prefix order is level, host, name, time, pid. With LEVEL and TIME set, a level 4 record
    // starts "ERROR <time> ".
    if (IsFlagSet(QW_LOG_FLAG_LEVEL)) out << LevelName(level) << ' ';
    if (IsFlagSet(QW_LOG_FLAG_HOST)) out << QW_OSA::GetHostName() << ' ';
    if (IsFlagSet(QW_LOG_FLAG_NAME)) out << name_ << ' ';
    if (IsFlagSet(QW_LOG_FLAG_TIME)) out << TimeStampText() << ' ';
    if (IsFlagSet(QW_LOG_FLAG_PID)) out << QW_OSA::GetProcessId() << ' ';
    // The stream stays failed, and keeps reporting here, until the next Open clears it.
    if (fail()) SetErrorFromSystem(buffer_->lastError);
    return out;
}

void QW_Log::LogIncore(const QW_Log& incore) {
    if (!incore.isIncore_) {
        error_ = -95;
        ReportError();
        return;
    }
    std::ostream& out = BeginRecord(incore.incoreLevel_);
    // The flush pushes the text out even when the held record has no line end.
    out << incore.GetIncoreText();
    out.flush();
}

std::string QW_Log::GetIncoreText() const { return incore_ ? incore_->str() : std::string(); }

std::string QW_Log::TimeStampText() { return platform::Time::Now().AsString(); }

std::string QW_Log::ErrorText(int code) const {
    if (code == 0) code = error_;
    if (code > 0) return "ERROR: " + QW_OSA::GetSystemErrorText(code);
    const char* text;
    switch (code) {
        case -99:
            text = "Cannot open an incore QW_Log object";
            break;
        case -98:
            text = "Out of memory";
            break;
        case -97:
            text = "Level is out of range";
            break;
        case -96:
            text = "Flag is out of range";
            break;
        case -95:
            text = "Cant log a non-incore QW_Log object to an QW_log object.";
            break;
        case -94:
            text = "Must open file first before this function can be called";
            break;
        case -93:
            text = "Cannot perform this function on this QW_log object";
            break;
        default:
            text = "Unknown";
            break;
    }
    return std::string("INTERNAL: ") + text;
}

void QW_Log::ReportError() {
    if (error_ == 0 || !IsFlagSet(QW_LOG_FLAG_REPORT)) return;
    if (QW_SystemLog::GetSystemLog() == nullptr) return;
    // The event log is opened under this log's name when nothing has opened it yet; if that fails,
    // the error goes nowhere.
    if (!QW_SystemLog::IsOpen() && !QW_SystemLog::Open(name_)) return;
    // Names the file when there is one, else the descriptor number, with a placeholder for -1.
    std::string target = !fileName_.empty()  ? fileName_
                         : descriptor_ == -1 ? std::string("<uninitialized file descriptor>")
                                             : std::to_string(descriptor_);
    std::string text =
        "qwlog 163: : CANT LOG MESSAGE TO FILE \"" + target + "\": " + ErrorText(error_);
    QW_SystemLog::Report(2, text, 1);
}

void QW_Log::RedirectStandardStreams() {
    // Open calls this only with a file name set, so -93 and -94 are reached only by direct
    // callers.
    if (isIncore_ || (fileName_.empty() && descriptor_ != -1)) {
        error_ = -93;
        ReportError();
        return;
    }
    if (fileName_.empty()) {
        error_ = -94;
        ReportError();
        return;
    }
    const int streams[] = {1, 2};
    for (int target : streams) {
        // The log's own descriptor is skipped, since records already go there.
        if (descriptor_ == target) continue;
        // Text held by stdio goes out before the swap, so it reaches the old target.
        std::fflush(target == 1 ? stdout : stderr);
        // dup2 leaves the stream as it was when the file cannot be opened.
        int fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, target) < 0) {
            int code = QW_OSA::GetLastError();
            if (fd >= 0) ::close(fd);
            SetErrorFromSystem(code);
            // A failure on one stream is reported, and the other stream is still tried.
            continue;
        }
        ::close(fd);
    }
}
