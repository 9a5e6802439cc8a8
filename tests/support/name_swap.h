// A hostile local user beneath a file root, and a watch on a file outside
// it: for tests that a process serving names beneath the root (the agent)
// never writes the outside file, whatever is renamed beneath the root while
// it looks at, opens and checks a name.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Puts, in turn, a new hard link to the outside file and a regular file
// (holding inside bytes at first) in one name's place, from a thread of its
// own until stopped (or destroyed). The name's folder must be on the
// outside file's file system. It never opens the outside file itself, and
// leaves nothing but the name behind.
//
// With no hold (the start) it swaps as fast as it can, the link standing
// for a moment only. With a hold it goes in rounds: swaps as fast as it can
// for four holds' time, then the link left still for one hold, then the
// regular file for one. The fast part races a request's every step; a held
// state, longer than a request takes, lets one meet a single state from
// start to end, however slow the build or busy the machine (the hold is the
// caller's measure of that).
class NameSwapper {
  public:
    NameSwapper(std::string name, std::string outside, std::string insideBytes);
    ~NameSwapper();
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    // Takes effect from the next round on.
    void SetHold(std::chrono::microseconds hold) { holdUs_.store(hold.count()); }
    // How long one request of the racer took; the hold follows: eight
    // times what three in four of the last 32 requests took at most (the
    // racer's kinds of request may differ), from 100 us to 2 s.
    void Took(std::chrono::steady_clock::duration request);
    void Stop();
    // The times each kind of file was put in the name's place so far.
    uint64_t RegularSwaps() const { return regular_.load(); }
    uint64_t LinkSwaps() const { return links_.load(); }

  private:
    void Run();
    bool PutFile(std::chrono::microseconds hold);
    void SwapPair(std::chrono::microseconds hold);
    void Wait(std::chrono::microseconds hold);

    std::string name_, outside_, inside_, linkScratch_, fileScratch_;
    std::atomic<int64_t> holdUs_{0};
    std::vector<std::chrono::steady_clock::duration> took_;  // the racer's thread only
    size_t tookAt_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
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
