// Files named from outside the process (a client's request, a command line,
// a script): opened so that the name looked at is the file used.
//
// Always, whatever the caller:
//  - an empty name, or one holding a NUL byte, is refused (the system would
//    see only the part before the NUL);
//  - a symbolic link as the last component is never followed;
//  - only a regular file is used: a directory, a device, a FIFO or a socket
//    is refused, looked at before it is opened for data (so that a device
//    never sees an open, and a FIFO never blocks the open);
//  - an output file is emptied only once it is known to be a regular file;
//  - an input file is read only up to a bound the caller gives.
//
// A process that serves others (an agent) also sets a file root: every name
// is then resolved beneath that directory, component by component, through
// no symbolic link and never above it; a relative name is taken relative to
// it, an absolute one must spell a place beneath its resolved path. Beneath
// a root, where others may rename things while a name is used:
//  - an output never goes into a file that exists: it is a new file, made
//    in the name's folder under a temporary name and renamed over the name
//    before anything is written (an existing file under the name only loses
//    that name; its owner is not carried over, and the new file has only
//    the permission bits, of those a new file gets, that it has: never
//    more open than the file it replaces);
//  - an input is read only when, after the open, its name beneath the root
//    still names the opened file and that is the file's only name.
// The root is unset by default: the command-line programs' own local files
// then resolve as the system resolves them (an existing output is emptied).
//
// A refusal (as opposed to a system failure such as a missing directory) is
// also reported, with why, to the refusal log when one is set.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

namespace platform {

// Sets the process's file root to the directory (resolved here, once, with
// every link in it followed); false with why when it is no directory that
// can be opened. Set it before threads that open files start.
bool SetFileRoot(const std::string& directory, std::string& why);
// Back to no root (names resolve as the system resolves them).
void ClearFileRoot();
// The resolved root; empty when none is set.
std::string FileRoot();

// Receives one line per refused name: the name (made printable) and why.
using FileRefusalLog = std::function<void(const std::string& line)>;
void SetFileRefusalLog(FileRefusalLog log);

// An open file descriptor, or why there is none.
class OpenedFile {
public:
    OpenedFile() = default;
    ~OpenedFile();
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int Release();
    // Not open because the name was refused (not a system failure).
    bool Refused() const { return refused_; }
    // The errno value of a failure (EEXIST, ENOENT, ...; EPERM-like values
    // for a refusal, whose text is Why()).
    int Error() const { return error_; }
    const std::string& Why() const { return why_; }

    static OpenedFile Open(int fd);
    static OpenedFile Failed(int error);
    static OpenedFile Refusal(int error, const std::string& why);

private:
    int fd_ = -1;
    int error_ = 0;
    bool refused_ = false;
    std::string why_;
};

enum class OutputMode {
    // A new file, or an existing regular file emptied (beneath a root:
    // replaced by a new file).
    kReplace,
    kCreateNew,  // a new file only: an existing name fails with EEXIST
};

// Opens the named file for writing (permissions for a new file, less the
// umask; beneath a root, also less the bits a replaced file lacks).
OpenedFile OpenOutputFile(const std::string& path, OutputMode mode = OutputMode::kReplace,
                          mode_t permissions = 0644);
// Opens the named existing file for reading; a file larger than maxBytes is
// refused.
OpenedFile OpenInputFile(const std::string& path, uint64_t maxBytes);

// Writes all length bytes to the descriptor: 0 or the errno value (EIO
// when the system takes nothing).
int WriteAll(int fd, const void* data, size_t length);
// The same at offset, with pwrite (the descriptor's own offset untouched);
// done, when given, receives how many bytes went in, also on a failure.
// System calls only: a signal handler may use it.
int WriteAllAt(int fd, const void* data, size_t length, off_t offset, size_t* done = nullptr);

// Reads an open file through a stream, never more than maxBytes of it (a
// file that grows while it is read ends at the bound). Owns the descriptor.
class BoundedFileBuffer : public std::streambuf {
public:
    BoundedFileBuffer(OpenedFile file, uint64_t maxBytes);
    ~BoundedFileBuffer() override = default;

protected:
    int_type underflow() override;

private:
    OpenedFile file_;
    uint64_t left_;
    std::vector<char> buffer_;
};

// For tests: resolve beneath the root by walking the components one at a
// time even where the system could resolve the whole name in one call.
void ForceComponentWalkForTesting(bool on);

}  // namespace platform
