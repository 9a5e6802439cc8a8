// A temporary directory for tests that write files: made empty under /tmp,
// removed with everything in it when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const;
    // The names in the directory, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The file's permission bits, -1 when it does not exist.
int FileMode(const std::string& path);
// Sets the process's umask while it lives, the one before back when it
// goes: files a test makes get modes that do not hang on the runner's umask.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t before_;
};

// Everything beneath a directory, by relative name: a regular file's bytes,
// "link:" and a link's target, "dir", or "other" for anything else. Links
// are not followed. For tests that must show nothing changed there.
std::map<std::string, std::string> TreeSnapshot(const std::string& dir);

}  // namespace testsupport
