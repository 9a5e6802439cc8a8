// Records what reaches the system event log while in scope, in place of
// syslog. On leaving scope it closes QW_SystemLog (so that later tests start
// with a closed log) and restores the previous sink.
#pragma once

#include <string>
#include <vector>

#include "platform/system_log.h"

namespace testsupport {

class SystemLogCapture : public platform::SystemLogSink {
  public:
    struct Event {
        platform::EventType type;
        std::string text;
        int eventId;
    };

    // failOpen: Open reports failure, as when no source can be registered.
    explicit SystemLogCapture(bool failOpen = false);
    ~SystemLogCapture() override;
    SystemLogCapture(const SystemLogCapture&) = delete;
    SystemLogCapture& operator=(const SystemLogCapture&) = delete;

    bool Open(const std::string& source) override;
    void Report(platform::EventType type, const std::string& text, int eventId) override;
    void Close() override { ++closes_; }

    const std::vector<std::string>& Opens() const { return opens_; }
    const std::vector<Event>& Events() const { return events_; }
    int Closes() const { return closes_; }

  private:
    bool failOpen_;
    platform::SystemLogSink* previous_;
    std::vector<std::string> opens_;
    std::vector<Event> events_;
    int closes_ = 0;
};

}  // namespace testsupport
