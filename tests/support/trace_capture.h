// Records trace lines while in scope, for exact assertions on texts and counts.
#pragma once

#include <string>
#include <vector>

#include "foundation/qw_trace.h"

namespace testsupport {

class TraceCapture : public QW_TraceSink {
public:
    TraceCapture() { previous_ = QW_SetTraceSink(this); }
    ~TraceCapture() override { QW_SetTraceSink(previous_); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    void Write(const std::string& line) override { lines_.push_back(line); }
    const std::vector<std::string>& Lines() const { return lines_; }
    size_t Count() const { return lines_.size(); }
    bool Contains(const std::string& line) const;
    void Clear() { lines_.clear(); }

private:
    QW_TraceSink* previous_ = nullptr;
    std::vector<std::string> lines_;
};

// Captures what is written to a standard stream's file descriptor (1 or 2)
// while in scope; Text() ends the capture and returns it.
class FdCapture {
public:
    explicit FdCapture(int fd);
    ~FdCapture();
    FdCapture(const FdCapture&) = delete;
    FdCapture& operator=(const FdCapture&) = delete;
    std::string Text();

private:
    void Stop();
    int fd_;
    int saved_ = -1;
    std::string path_;
    std::string text_;
    bool stopped_ = false;
};

}  // namespace testsupport
