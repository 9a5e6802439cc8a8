// PRZM: the parser and dispatcher of one command line. It takes the global
// options, decides the invocation's host, device and output file names
// (invocation.h), connects the process to the agent through the manager,
// creates the command named by the first remaining word, runs it and, with
// -o, copies the output file to the console.
#pragma once

#include <string>

#include "cli/command.h"
#include "foundation/qw_error.h"

class PRZM : public Command {
public:
    // arguments: the command line without the program name.
    explicit PRZM(const ArgList& arguments);
    ~PRZM() override;

    // Takes "-help" (prints the banner and the syntax and ends the process
    // with status 0), "-f" from anywhere, then the leading -h, -d, -o, -s, -t
    // and -np; fills an empty host and device from the environment. Always OK.
    QW_DebugErrorMessage Parse() override;
    // Connects, creates and runs the command; the error to report, or OK.
    QW_DebugErrorMessage Execute() override;
    // The connect step through the manager.
    QW_ERROR ConnectToAgent();
    std::string GetOutputFileName() const;

    // What Parse decided, for the tests.
    int GetEchoFlag() const { return echo_; }
    int GetPollFlag() const { return poll_; }
    const std::string& GetPortText() const { return portText_; }
    const std::string& GetTimeoutText() const { return timeoutText_; }

private:
    // Gives -s and -t to the manager (they stay for later invocations).
    void _applyAgentSettings();
    // 1 when the named device's subsystem is one whose SP could not be
    // reached; faults receives its fault strings joined.
    int _isDeviceInaccessible(std::string& faults);
    void _echoOutputFile(int ok);

    std::string hostOption_;
    std::string deviceOption_;
    std::string fileOption_;
    std::string echoOption_;
    std::string portOption_;
    std::string timeoutOption_;
    std::string noPollOption_;
    std::string helpOption_;
    int echo_ = 0;
    std::string portText_;
    std::string timeoutText_;
    int poll_ = 1;
};

// The decimal value of an option text: leading blanks and a sign allowed,
// conversion stops at the first non-digit, no digits give 0; clamped to int.
int CliOptionNumber(const std::string& text);
