// The diagnostic trace every library class writes its anomalies to: one
// printf-style line on standard error, also copied to the system log once a
// log source is open.
#pragma once

#include <cstdarg>
#include <string>

// Formats one trace line (cut to 511 characters) and writes it. A null format does nothing.
void QW_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with an argument list.
void QW_VTrace(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Where trace lines go. The default writes to standard error and, while the
// system log is open, to the system log as a warning with event id 1.
class QW_TraceSink {
  public:
    virtual ~QW_TraceSink() = default;
    // One formatted line, without its line end.
    virtual void Write(const std::string& line) = 0;
};

// Installs a sink (nullptr restores the default); returns the previous one.
QW_TraceSink* QW_SetTraceSink(QW_TraceSink* sink);
