#include "foundation/qw_trace.h"

#include <cstdarg>
#include <cstdio>

namespace {

class StderrSink : public QW_TraceSink {
public:
    void Write(const std::string& line) override {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
};

StderrSink g_default;
QW_TraceSink* g_sink = &g_default;

}  // namespace

QW_TraceSink* QW_SetTraceSink(QW_TraceSink* sink) {
    QW_TraceSink* previous = g_sink == &g_default ? nullptr : g_sink;
    g_sink = sink ? sink : &g_default;
    return previous;
}

void QW_Trace(const char* format, ...) {
    if (format == nullptr) return;
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    g_sink->Write(buf);
}
