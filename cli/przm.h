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
    // Checks the -s and -t values, connects, creates and runs the command;
    // the error to report, or OK. After -help (when it does not end the
    // process) it does nothing and is OK.
    QW_DebugErrorMessage Execute() override;
    // The connect step through the manager.
    QW_ERROR ConnectToAgent();
    std::string GetOutputFileName() const;

    // 1 (the default): -help ends the process with status 0. 0 (a line of
    // the batch runner): the banner and syntax also replace the contents of
    // the output file and the invocation ends there, with success.
    static int HelpEndsProcess();
    static void SetHelpEndsProcess(int ends);

    // What Parse decided, for the tests.
    int GetEchoFlag() const { return echo_; }
    int GetPollFlag() const { return poll_; }
    const std::string& GetPortText() const { return portText_; }
    const std::string& GetTimeoutText() const { return timeoutText_; }

private:
    // Takes the first "-f" with a value after it as the output file name
    // ("output.txt" without one).
    void _takeOutputFile();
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
    // Whether -s and -t were given: an empty value is refused, not ignored.
    bool portGiven_ = false;
    bool timeoutGiven_ = false;
    int poll_ = 1;
    bool helpShown_ = false;
};

// The decimal value of an option text: leading blanks and a sign allowed,
// conversion stops at the first non-digit, no digits give 0; clamped to int.
int CliOptionNumber(const std::string& text);

// 1 when the text is a whole decimal number (leading blanks and a sign
// allowed, at least one digit, nothing after the digits) from low to high.
int CliOptionNumberIn(const std::string& text, long long low, long long high);

// The values -s and -t accept: a TCP port, and a time-out in seconds where 0
// means no limit (the bound keeps a poll's doubled wait, in milliseconds,
// within the watchdog's range).
constexpr int kCliLowestPort = 1;
constexpr int kCliHighestPort = 65535;
constexpr int kCliLongestTimeout = 1000000;
