#include "foundation/qw_trace.h"

#include <cstdio>
#include <mutex>

#include "foundation/qw_system_log.h"

namespace {

class DefaultSink : public QW_TraceSink {
  public:
    void Write(const std::string& line) override {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        if (QW_SystemLog::IsOpen() == 1 && QW_SystemLog::GetSystemLog() != nullptr) {
            QW_SystemLog::Report(2, line, 1);
        }
    }
};

DefaultSink g_default;
QW_TraceSink* g_sink = &g_default;
// One line at a time, whichever thread traces; recursive so that a sink may trace.
std::recursive_mutex g_mutex;

}  // namespace

QW_TraceSink* QW_SetTraceSink(QW_TraceSink* sink) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    QW_TraceSink* previous = g_sink == &g_default ? nullptr : g_sink;
    g_sink = sink ? sink : &g_default;
    return previous;
}

void QW_VTrace(const char* format, va_list args) {
    if (format == nullptr) return;
    // 511 characters and the terminator; vsnprintf cuts a longer line.
    char buf[512];
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0) buf[0] = '\0';
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_sink->Write(buf);
}

void QW_Trace(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    QW_VTrace(format, args);
    va_end(args);
}
