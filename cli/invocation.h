// What one invocation of the engine decides and every command reads: the
// agent host, the device (array) and the output file, set anew by each
// PRZM::Parse; and what outlives an invocation: the previous-device flag and
// the manager. All are process-wide (the batch runner runs many invocations
// in one process) and unguarded: the engine runs on one thread.
#pragma once

#include <string>

class QW_MultiHostRAIDXX;

struct CliInvocation {
    std::string hostName;
    std::string deviceName;    // empty: every subsystem of the host
    std::string outputFile;    // empty until PRZM::Parse chose one
    int previousDevice = 0;    // 1: the previous connect step named a device
};

// The process-wide invocation names.
CliInvocation& GetCliInvocation();

// The process-wide manager (agent port 6389, request time-out 120 seconds
// until changed); created on first use, kept until the process ends.
QW_MultiHostRAIDXX& GetCliManager();
