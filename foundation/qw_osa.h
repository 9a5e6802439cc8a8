// Small operating-system services of the utility library.
#pragma once

#include <string>

class QW_OSA {
  public:
    // Sleeps the calling thread; returns 0.
    static int Sleep(int seconds);
    // The current directory; "." when it cannot be read.
    static std::string GetCurrentDirectory();
    // The system's text for an error code; for a code the system has no text
    // for, "INTERNAL failure at line:qwosa, line:94".
    static std::string GetSystemErrorText(int code);
    // The local host name; empty when it cannot be read.
    static std::string GetHostName();
    static std::string GetPathSeparator();
    // The value of a descriptor that is not open: -1.
    static int GetInvalidDescriptor() { return -1; }
    // The calling thread's last system error code.
    static int GetLastError();
    static int GetProcessId();
};
