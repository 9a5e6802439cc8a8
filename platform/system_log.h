// The system's event log: syslog(3) by default, replaceable by a recording
// sink in tests.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class EventType { Information, Warning, Error };

class SystemLogSink {
  public:
    virtual ~SystemLogSink() = default;
    // Starts reporting under a source name; false when that is not possible.
    virtual bool Open(const std::string& source) = 0;
    // One event; the text is reported as it is (a syslog sink escapes it).
    virtual void Report(EventType type, const std::string& text, int eventId) = 0;
    virtual void Close() = 0;
};

// The sink in use.
SystemLogSink& CurrentSystemLog();
// Installs a sink (nullptr restores syslog); returns the previous one, nullptr for syslog.
SystemLogSink* SetSystemLogSink(SystemLogSink* sink);

// The text with every control character (and the backslash that starts an
// escape) written as a backslash escape: "\n" becomes "\x0a", "\" becomes "\x5c".
std::string EscapeControlCharacters(std::string_view text);

}  // namespace platform
