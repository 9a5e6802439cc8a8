// A hostile local user beneath a file root, and a watch on a file outside
// it: for tests that a process serving names beneath the root (the agent)
// never writes the outside file, whatever is renamed beneath the root while
// it looks at, opens and checks a name.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace testsupport {

// Renames, in turn, a new regular file (holding inside bytes) and a new hard
// link to the outside file over one name, as fast as it can, from a thread
// of its own until stopped (or destroyed). The name's folder must be on the
// outside file's file system. It never opens the outside file itself, and
// leaves nothing but the name behind.
class NameSwapper {
  public:
    NameSwapper(std::string name, std::string outside, std::string insideBytes);
    ~NameSwapper();
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    void Stop();
    // The renames done so far, of each kind.
    uint64_t RegularSwaps() const { return regular_.load(); }
    uint64_t LinkSwaps() const { return links_.load(); }

  private:
    void Run();

    std::string name_, outside_, inside_, scratch_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> regular_{0}, links_{0};
    std::thread thread_;
};

// Watches a file (inotify on its inode, whatever its names): every write to
// it, every close after opening it for writing and every read of it, and
// its bytes, size, mode, owner and modification time against those it had
// at the start. Attribute events are not counted: a second name made or
// removed, as the swapper does, raises them too; the mode and owner are
// compared instead.
class FileWatch {
  public:
    explicit FileWatch(const std::string& file);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The writes (IN_MODIFY) and closes after writing (IN_CLOSE_WRITE), and
    // the reads (IN_ACCESS), seen so far; -1 when the watch could not be set
    // or lost events.
    int Writes();
    int Reads();
    // Empty when the file is as it was; else what changed. Its own reading
    // of the file is not counted.
    std::string Changed();

  private:
    void Drain(bool count);

    std::string file_;
    std::string bytes_;
    struct stat start_ {};
    int fd_ = -1;
    int writes_ = 0;
    int reads_ = 0;
    bool lost_ = false;
};

}  // namespace testsupport
