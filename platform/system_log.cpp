/*
 * Events go to syslog unless a test installs its own sink; CurrentSystemLog and SetSystemLogSink
 * share one process-wide pointer that falls back to the built-in syslog sink. Report maps Error
 * and Warning to their syslog priorities and everything else to LOG_INFO. The text is escaped
 * first and passed as an argument to "%s", so a percent sign in it is never read as a format.
 */
#include "platform/system_log.h"

#include <syslog.h>

#include <cstdio>

namespace platform {

namespace {

class SyslogSink : public SystemLogSink {
  public:
    bool Open(const std::string& source) override {
        // openlog keeps the pointer: the identity lives in this object.
        ident_ = source;
        openlog(ident_.c_str(), LOG_PID, LOG_USER);
        return true;
    }
    void Report(EventType type, const std::string& text, int /*eventId*/) override {
        int priority = type == EventType::Error     ? LOG_ERR
                       : type == EventType::Warning ? LOG_WARNING
                                                    : LOG_INFO;
        syslog(priority, "%s", EscapeControlCharacters(text).c_str());
    }
    void Close() override { closelog(); }

  private:
    std::string ident_;
};

SyslogSink g_syslog;
SystemLogSink* g_sink = &g_syslog;

}  // namespace

SystemLogSink& CurrentSystemLog() { return *g_sink; }

SystemLogSink* SetSystemLogSink(SystemLogSink* sink) {
    // Reporting the built-in sink as nullptr lets a caller restore it by passing the value
    // straight back.
    SystemLogSink* previous = g_sink == &g_syslog ? nullptr : g_sink;
    g_sink = sink ? sink : &g_syslog;
    return previous;
}

std::string EscapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, since u is unsigned.
        if (u < 0x20 || u == 0x7f || c == '\\') {
            // Five bytes hold "\x", two hex digits and the terminator.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace platform
