/*
 * Gives tests a private directory under /tmp that is deleted recursively along with the TempDir.
 * It also offers helpers to read a file's bytes, read its permission bits, hold the umask for a
 * scope, and snapshot a tree so that two snapshots can be compared.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    char tmpl[] = "/tmp/qrvx-test-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    // directory_iterator yields entries in no set order, so the sort makes the list stable for
    // comparison.
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int FileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type, so a plain 0644 file gives 0644 and not 0100644.
    return static_cast<int>(st.st_mode & 07777);
}

// umask returns the mask it replaces, which is kept so the destructor can restore it.
ScopedUmask::ScopedUmask(mode_t mask) : before_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() { ::umask(before_); }

std::map<std::string, std::string> TreeSnapshot(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    std::error_code error;
    // Iteration stops quietly at the first error, so a missing or unreadable directory gives an
    // empty or partial map instead of throwing.
    for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = fs::relative(path, dir).string();
        // symlink_status looks at the link itself, so a link to a directory is recorded as "link:"
        // plus its target and is not descended into.
        const fs::file_status status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            tree[name] = "link:" + fs::read_symlink(path).string();
        } else if (fs::is_directory(status)) {
            tree[name] = "dir";
        } else if (fs::is_regular_file(status)) {
            std::vector<uint8_t> bytes = ReadFileBytes(path.string());
            tree[name] = std::string(bytes.begin(), bytes.end());
        } else {
            tree[name] = "other";
        }
    }
    return tree;
}

}  // namespace testsupport
