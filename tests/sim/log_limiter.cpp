/*
 * Counts each kind's lines in one-second windows opened by the kind's first line after the last
 * window ended; lines past the limit go to leftOut, reported when a new window opens, on Flush, or
 * at destruction.
 */
#include "sim/log_limiter.h"

#include <utility>

namespace sim {

LogLimiter::LogLimiter(Out out, int linesPerSecond)
    : out_(std::move(out)), linesPerSecond_(linesPerSecond) {}

LogLimiter::~LogLimiter() {
    for (auto& [name, kind] : kinds_) _flush(name, kind);
}

void LogLimiter::_flush(const std::string& name, Kind& kind) {
    if (kind.leftOut > 0 && out_)
        out_(name + ": " + std::to_string(kind.leftOut) + " similar lines left out");
    kind.leftOut = 0;
}

void LogLimiter::Line(const std::string& kind, const std::string& line, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, fresh] = kinds_.try_emplace(kind);
    Kind& k = it->second;
    // With the default 5: lines at 0.0-0.4 s pass, a sixth at 0.5 s is counted, and a line at 1.2
    // s first writes "<kind>: 1 similar lines left out".
    if (fresh || now - k.since >= std::chrono::seconds(1)) {
        _flush(kind, k);
        k.since = now;
        k.written = 0;
    }
    if (k.written >= linesPerSecond_) {
        ++k.leftOut;
        return;
    }
    ++k.written;
    if (out_) out_(line);
}

void LogLimiter::Flush(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [name, kind] : kinds_)
        if (now - kind.since >= std::chrono::seconds(1)) _flush(name, kind);
}

}  // namespace sim
