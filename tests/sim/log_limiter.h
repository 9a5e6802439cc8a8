// A log whose lines of some kinds (refused, dropped or cut connections: as
// many as clients care to cause) are limited to a few a second per kind.
// The lines over the limit are counted, and the count is written once the
// second is over, as one line "<kind>: N similar lines left out". Lines of
// no kind (one per request answered, say) always pass. Safe to use from
// several threads.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace sim {

class LogLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    using Out = std::function<void(const std::string& line)>;
    static constexpr int kLinesPerSecond = 5;

    explicit LogLimiter(Out out, int linesPerSecond = kLinesPerSecond);
    // Writes what was left out so far.
    ~LogLimiter();
    LogLimiter(const LogLimiter&) = delete;
    LogLimiter& operator=(const LogLimiter&) = delete;

    // Writes the line, unless its kind had its lines this second already.
    void Line(const std::string& kind, const std::string& line,
              Clock::time_point now = Clock::now());
    // Writes the count of the lines left out of each kind whose second is
    // over (the owner calls it now and then, so that the count comes even
    // when no more lines of the kind do).
    void Flush(Clock::time_point now = Clock::now());

  private:
    struct Kind {
        Clock::time_point since;  // the start of its current second
        int written = 0;
        long leftOut = 0;
    };
    void _flush(const std::string& name, Kind& kind);

    Out out_;
    const int linesPerSecond_;
    std::mutex mutex_;
    std::map<std::string, Kind> kinds_;
};

}  // namespace sim
