/*
 * Installs itself as the system log sink. It records each Open source and Report event for
 * assertions, and it puts back the earlier sink and closes QW_SystemLog when it goes.
 */
#include "support/system_log_capture.h"

#include "foundation/qw_system_log.h"

namespace testsupport {

SystemLogCapture::SystemLogCapture(bool failOpen) : failOpen_(failOpen) {
    QW_SystemLog::Close();
    previous_ = platform::SetSystemLogSink(this);
}

SystemLogCapture::~SystemLogCapture() {
    QW_SystemLog::Close();
    platform::SetSystemLogSink(previous_);
}

bool SystemLogCapture::Open(const std::string& source) {
    opens_.push_back(source);
    return !failOpen_;
}

void SystemLogCapture::Report(platform::EventType type, const std::string& text, int eventId) {
    events_.push_back({type, text, eventId});
}

}  // namespace testsupport
