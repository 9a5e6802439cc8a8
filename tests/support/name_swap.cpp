#include "support/name_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/file_access.h"

namespace testsupport {

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

NameSwapper::NameSwapper(std::string name, std::string outside, std::string insideBytes)
    : name_(std::move(name)), outside_(std::move(outside)), inside_(std::move(insideBytes)) {
    linkScratch_ = name_ + ".swap-link";
    fileScratch_ = name_ + ".swap-file";
    thread_ = std::thread([this] { Run(); });
}

NameSwapper::~NameSwapper() { Stop(); }

void NameSwapper::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void NameSwapper::Run() {
    using Clock = std::chrono::steady_clock;
    PutFile(std::chrono::microseconds(0));
    while (!stop_.load(std::memory_order_relaxed)) {
        const std::chrono::microseconds hold(holdUs_.load());
        const Clock::time_point fastUntil = Clock::now() + 4 * hold;
        do {
            SwapPair(std::chrono::microseconds(0));
        } while (!stop_.load(std::memory_order_relaxed) && Clock::now() < fastUntil);
        if (hold.count() != 0) SwapPair(hold);
    }
    ::unlink(linkScratch_.c_str());
    ::unlink(fileScratch_.c_str());
}

// A new regular file renamed over the name (then left still for the hold).
// Nothing is left behind when a step fails.
bool NameSwapper::PutFile(std::chrono::microseconds hold) {
    // A new file only: the scratch name is never anything else's.
    const int fd = ::open(fileScratch_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool made = fd >= 0;
    if (made) {
        const bool written = platform::WriteAll(fd, inside_.data(), inside_.size()) == 0;
        made = ::close(fd) == 0 && written;
    }
    if (!made || ::rename(fileScratch_.c_str(), name_.c_str()) != 0) {
        ::unlink(fileScratch_.c_str());
        return false;
    }
    regular_.fetch_add(1, std::memory_order_relaxed);
    if (hold.count() != 0) Wait(hold);
    return true;
}

// A new hard link to the outside file put in the name's place, then a
// regular file again (each state left still for the hold). The link is
// exchanged with the regular file the name holds, which is then renamed
// back over it: without a hold the link stands for one rename's time only,
// and a request that looked at the regular file, then opened the link,
// finds a regular file named again within a step or two, the outside file
// of one name again. Where names cannot be exchanged (or the name is gone)
// the link is renamed over the name and a new regular file follows.
// Nothing is left behind when a step fails.
void NameSwapper::SwapPair(std::chrono::microseconds hold) {
    if (::link(outside_.c_str(), linkScratch_.c_str()) != 0) {
        ::unlink(linkScratch_.c_str());
        return;
    }
    const bool exchanged =
        ::renameat2(AT_FDCWD, linkScratch_.c_str(), AT_FDCWD, name_.c_str(), RENAME_EXCHANGE) == 0;
    if (!exchanged && ::rename(linkScratch_.c_str(), name_.c_str()) != 0) {
        ::unlink(linkScratch_.c_str());
        return;
    }
    links_.fetch_add(1, std::memory_order_relaxed);
    if (hold.count() != 0) Wait(hold);
    if (!exchanged) {
        PutFile(hold);
    } else if (::rename(linkScratch_.c_str(), name_.c_str()) == 0) {
        regular_.fetch_add(1, std::memory_order_relaxed);
        if (hold.count() != 0) Wait(hold);
    } else {
        ::unlink(linkScratch_.c_str());
    }
}

void NameSwapper::Took(std::chrono::steady_clock::duration request) {
    constexpr size_t kKept = 32;
    if (took_.size() < kKept) {
        took_.push_back(request);
    } else {
        took_[tookAt_] = request;
        tookAt_ = (tookAt_ + 1) % kKept;
    }
    std::vector<std::chrono::steady_clock::duration> sorted = took_;
    const auto quarter = sorted.begin() + static_cast<ptrdiff_t>(sorted.size() * 3 / 4);
    std::nth_element(sorted.begin(), quarter, sorted.end());
    const auto hold = std::chrono::duration_cast<std::chrono::microseconds>(8 * *quarter);
    SetHold(std::clamp(hold, std::chrono::microseconds(100), std::chrono::microseconds(2000000)));
}

// Leaves the name still for the hold, or until stopped.
void NameSwapper::Wait(std::chrono::microseconds hold) {
    std::unique_lock<std::mutex> lock(mutex_);
    stopped_.wait_for(lock, hold, [this] { return stop_.load(); });
}

FileWatch::FileWatch(const std::string& file) : file_(file), bytes_(ReadAll(file)) {
    if (::stat(file.c_str(), &start_) != 0) return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 &&
        ::inotify_add_watch(fd_, file.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ACCESS) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void FileWatch::Drain(bool count) {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0) lost_ = true;
            if (count && (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0) ++writes_;
            if (count && (event->mask & IN_ACCESS) != 0) ++reads_;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

int FileWatch::Writes() {
    Drain(true);
    return fd_ < 0 || lost_ ? -1 : writes_;
}

int FileWatch::Reads() {
    Drain(true);
    return fd_ < 0 || lost_ ? -1 : reads_;
}

std::string FileWatch::Changed() {
    Drain(true);
    struct stat now;
    if (::stat(file_.c_str(), &now) != 0) return "it is gone";
    const bool sameBytes = ReadAll(file_) == bytes_;
    Drain(false);
    if (!sameBytes) return "its bytes changed";
    if (now.st_size != start_.st_size) return "its size changed";
    if (now.st_mode != start_.st_mode || now.st_uid != start_.st_uid || now.st_gid != start_.st_gid)
        return "its mode or owner changed";
    if (now.st_mtim.tv_sec != start_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != start_.st_mtim.tv_nsec)
        return "its modification time changed";
    return "";
}

}  // namespace testsupport
