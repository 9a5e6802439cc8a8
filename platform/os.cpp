#include "platform/os.h"

#include "platform/local_host.h"

#include <malloc.h>
#include <netdb.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace platform {

namespace {
std::string& HostNameOverride() {
    static std::string name;
    return name;
}
}  // namespace

void SetHostNameOverride(const std::string& name) { HostNameOverride() = name; }

std::string HostName() {
    if (!HostNameOverride().empty()) return HostNameOverride();
    char buf[HOST_NAME_MAX + 1];
    if (gethostname(buf, sizeof buf) != 0) return std::string();
    buf[sizeof buf - 1] = '\0';
    return buf;
}

std::string CanonicalHostName() { return LookUpLocalHost().canonicalName; }

std::string UserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        int rc = getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_name == nullptr) return std::string();
        return found->pw_name;
    }
}

int ProcessId() { return static_cast<int>(getpid()); }

namespace {

// The id is asked for around every blocking step (timers, locks), so each
// thread asks the kernel once. 0 means not asked yet; a forked child starts
// over, as its one thread has a new id.
thread_local int t_threadId = 0;

void ForgetThreadIdInChild() { t_threadId = 0; }

}  // namespace

int CurrentThreadId() {
    if (t_threadId == 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild) == 0;
        (void)registered;
        t_threadId = static_cast<int>(syscall(SYS_gettid));
    }
    return t_threadId;
}

std::string CurrentDirectory() {
    std::vector<char> buf(PATH_MAX);
    if (getcwd(buf.data(), buf.size()) == nullptr) return ".";
    return buf.data();
}

int LastError() { return errno; }

std::string SystemErrorText(int code) {
    // strerrordesc_np tells whether the library knows the code at all;
    // strerror_r gives the text in the current locale.
    if (strerrordesc_np(code) == nullptr) return std::string();
    char buf[256];
    const char* text = strerror_r(code, buf, sizeof buf);
    return text != nullptr ? text : std::string();
}

void TuneHeapForShortLivedProcess() {
    // Buffers of a large reply stay in the heap rather than in mappings of
    // their own that are made, zero-filled and unmapped on every growth.
    // (32 MiB is the greatest mmap threshold glibc accepts on 64-bit.)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Freed memory stays for the next allocation; the process ends soon.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // One break per 8 MB of growth instead of one per 128 KB.
    mallopt(M_TOP_PAD, 8 * 1024 * 1024);
}

void SleepSeconds(int seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

std::string PrintableText(const std::string& text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

}  // namespace platform
