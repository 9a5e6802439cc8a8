/*
 * Forwards each operating-system service of QW_OSA to the platform layer, adding only the fixed 0
 * returned by Sleep and a fallback text for an error code the system has no text for.
 */
#include "foundation/qw_osa.h"

#include "platform/os.h"

int QW_OSA::Sleep(int seconds) {
    platform::SleepSeconds(seconds);
    return 0;
}

std::string QW_OSA::GetCurrentDirectory() { return platform::CurrentDirectory(); }

std::string QW_OSA::GetSystemErrorText(int code) {
    std::string text = platform::SystemErrorText(code);
    if (text.empty()) return "INTERNAL failure at line:qwosa, line:94";
    return text;
}

std::string QW_OSA::GetHostName() { return platform::HostName(); }

std::string QW_OSA::GetPathSeparator() { return platform::kPathSeparator; }

int QW_OSA::GetLastError() { return platform::LastError(); }

int QW_OSA::GetProcessId() { return platform::ProcessId(); }
