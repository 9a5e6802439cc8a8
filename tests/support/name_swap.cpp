#include "support/name_swap.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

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
    scratch_ = name_ + ".swap";
    thread_ = std::thread([this] { Run(); });
}

NameSwapper::~NameSwapper() { Stop(); }

void NameSwapper::Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void NameSwapper::Run() {
    for (uint64_t turn = 0; !stop_.load(std::memory_order_relaxed); ++turn) {
        const bool link = turn % 2 == 1;
        if (link) {
            if (::link(outside_.c_str(), scratch_.c_str()) != 0) {
                ::unlink(scratch_.c_str());
                continue;
            }
        } else {
            // A new file only: the scratch name is never anything else's.
            const int fd = ::open(scratch_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                ::unlink(scratch_.c_str());
                continue;
            }
            const bool written = platform::WriteAll(fd, inside_.data(), inside_.size()) == 0;
            ::close(fd);
            if (!written) {
                ::unlink(scratch_.c_str());
                continue;
            }
        }
        if (::rename(scratch_.c_str(), name_.c_str()) != 0) {
            ::unlink(scratch_.c_str());
            continue;
        }
        (link ? links_ : regular_).fetch_add(1, std::memory_order_relaxed);
    }
    ::unlink(scratch_.c_str());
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
