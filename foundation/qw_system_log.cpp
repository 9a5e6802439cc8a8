/*
 * Keeps the single QW_SystemLog of the process, created lazily, behind one process-wide recursive
 * mutex. Open, Report and Close pass through to platform::CurrentSystemLog. The object itself
 * tracks only an open flag and the source name. Every static entry point takes the mutex before
 * touching the shared pointer.
 */
#include "foundation/qw_system_log.h"

#include <mutex>
#include <new>

#include "foundation/qw_memory.h"
#include "platform/system_log.h"

namespace {
// Set only by GetSystemLog and cleared only by the destructor of the object it points to. Nothing
// in this file deletes that object.
QW_SystemLog* g_log = nullptr;
// Traces may come from any thread; the sink calls are kept apart.
std::recursive_mutex g_mutex;
}  // namespace

QW_SystemLog* QW_SystemLog::GetSystemLog() {
    // The mutex is recursive because Open calls GetSystemLog and Report calls IsOpen while already
    // holding it. A plain mutex would deadlock on those nested calls.
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_log == nullptr) {
        g_log = new (std::nothrow) QW_SystemLog;
        if (g_log == nullptr) HandleOutOfMemory();
    }
    return g_log;
}

int QW_SystemLog::IsOpen() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_log != nullptr && g_log->open_ != 0 ? 1 : 0;
}

int QW_SystemLog::Open(const std::string& sourceName) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    QW_SystemLog* log = GetSystemLog();
    // A second Open keeps the first source name and returns 0, the same value a failed platform
    // open produces.
    if (log->open_) return 0;
    log->name_ = sourceName;
    // open_ only ever takes 0 or 1, which is what lets Close compare it against 1.
    log->open_ = platform::CurrentSystemLog().Open(sourceName) ? 1 : 0;
    return log->open_;
}

void QW_SystemLog::Report(int type, const std::string& text, int eventId) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!IsOpen()) return;
    platform::EventType event = type == 2                ? platform::EventType::Warning
                                : type == 3 || type == 4 ? platform::EventType::Error
                                                         : platform::EventType::Information;
    platform::CurrentSystemLog().Report(event, text, eventId);
}

void QW_SystemLog::Report(int type, const std::vector<std::string>& texts, int eventId) {
    // Example: {"disk", "failed"} becomes "disk failed " with a trailing blank. An empty vector
    // reports an empty text.
    std::string joined;
    for (const std::string& t : texts) {
        joined += t;
        joined += ' ';
    }
    // The lock is taken only inside the single-text Report, so building the joined string runs
    // unlocked.
    Report(type, joined, eventId);
}

int QW_SystemLog::Close() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_log == nullptr || g_log->open_ != 1) return 0;
    platform::CurrentSystemLog().Close();
    g_log->open_ = 0;
    return 1;
}

QW_SystemLog::~QW_SystemLog() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Clears the pointer only when it names this object. After that, the next GetSystemLog creates
    // a fresh, closed log.
    if (g_log == this) g_log = nullptr;
}
