#include "cli/przm.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/cli_entry.h"
#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/command_factory.h"
#include "cli/invocation.h"
#include "platform/os.h"

namespace {

const char kExecuteOrigin[] = "PRZM::Execute";

// Removes the entries [index, index + count) of the list.
void Erase(ArgList& list, std::size_t index, std::size_t count) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index),
               list.begin() + static_cast<std::ptrdiff_t>(index + count));
}


// Where the digits of a number start, past leading white space and one sign.
std::size_t SkipBlanksAndSign(const std::string& text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return i;
}

}  // namespace

int CliOptionNumber(const std::string& text) {
    bool negative = false;
    std::size_t i = SkipBlanksAndSign(text, negative);
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

int CliOptionNumberIn(const std::string& text, long long low, long long high) {
    bool negative = false;
    std::size_t i = SkipBlanksAndSign(text, negative);
    if (i == text.size()) return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        if (value > high && value > -low) return 0;  // out of range whatever the sign
    }
    if (negative) value = -value;
    return value >= low && value <= high ? 1 : 0;
}

namespace {

int g_helpEndsProcess = 1;

}  // namespace

int PRZM::HelpEndsProcess() { return g_helpEndsProcess; }
void PRZM::SetHelpEndsProcess(int ends) { g_helpEndsProcess = ends; }

PRZM::PRZM(const ArgList& arguments)
    : Command(arguments),
      hostOption_(climsg::OptionName(1)),
      deviceOption_(climsg::OptionName(2)),
      fileOption_(climsg::OptionName(3)),
      echoOption_(climsg::OptionName(4)),
      portOption_(climsg::OptionName(5)),
      timeoutOption_(climsg::OptionName(6)),
      noPollOption_(climsg::OptionName(7)),
      helpOption_(climsg::OptionName(8)) {
    validSwitches_ = {hostOption_,   deviceOption_,  fileOption_,   echoOption_,
                      portOption_,   timeoutOption_, noPollOption_, helpOption_};
}

PRZM::~PRZM() = default;

std::string PRZM::GetOutputFileName() const { return GetCliInvocation().outputFile; }

QW_DebugErrorMessage PRZM::Parse() {
    CliInvocation& invocation = GetCliInvocation();

    // 1. -help anywhere ends the process before anything else is looked at.
    for (const std::string& argument : arguments_) {
        if (argument != helpOption_) continue;
        std::string help = std::string(climsg::ProgramTitle()) + climsg::VersionText() + "\n" + climsg::SyntaxText();
        const std::string shown = help + "\n";
        if (!cliwrite::WriteStandard(stdout, shown.data(), shown.size()) && g_helpEndsProcess) {
            cliwrite::Tell();
            std::exit(255);
        }
        if (g_helpEndsProcess) std::exit(0);
        // Inside the batch runner the help becomes the line's output.
        _takeOutputFile();
        std::string file = invocation.outputFile;
        WriteMessageToOutputFile(help.c_str(), file);
        helpShown_ = true;
        return QW_DebugErrorMessage();
    }

    // 2. -f anywhere: the first one with a value after it.
    _takeOutputFile();

    // 3. Reset what each invocation decides anew.
    echo_ = 0;
    poll_ = 1;
    invocation.hostName.clear();
    invocation.deviceName.clear();

    // 4. Leading options, before the command word; a lone last entry is
    //    never taken as an option.
    const std::size_t n = arguments_.size();
    std::size_t taken = 0;
    while (taken + 1 < n && !arguments_.empty()) {
        const std::string& word = arguments_.front();
        std::string* value = nullptr;
        if (word == hostOption_) {
            value = &invocation.hostName;
        } else if (word == deviceOption_) {
            value = &invocation.deviceName;
        } else if (word == portOption_) {
            value = &portText_;
        } else if (word == timeoutOption_) {
            value = &timeoutText_;
        } else if (word == echoOption_) {
            echo_ = 1;
        } else if (word == noPollOption_) {
            poll_ = 0;
        } else {
            break;
        }
        if (value == &portText_) portGiven_ = true;
        if (value == &timeoutText_) timeoutGiven_ = true;
        if (value) {
            *value = arguments_[1];
            Erase(arguments_, 0, 2);
            taken += 2;
        } else {
            Erase(arguments_, 0, 1);
            taken += 1;
        }
    }

    // 5. and 6. Host and device from the environment.
    if (invocation.hostName.empty()) {
        if (const char* host = std::getenv("RaidAgentHost")) {
            invocation.hostName = host;
        } else {
            invocation.hostName = platform::HostName();
            if (invocation.hostName.empty()) invocation.hostName.assign(1, '?');
        }
    }
    if (invocation.deviceName.empty()) {
        if (const char* device = std::getenv("RaidAgentDevice")) invocation.deviceName = device;
    }
    return QW_DebugErrorMessage();
}

void PRZM::_takeOutputFile() {
    CliInvocation& invocation = GetCliInvocation();
    invocation.outputFile = climsg::DefaultOutputFile();
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (arguments_[i] != fileOption_) continue;
        if (i + 1 < arguments_.size()) {
            invocation.outputFile = arguments_[i + 1];
            Erase(arguments_, i, 2);
        }
        break;
    }
    // From here on the file is this command's: stopped before it writes,
    // the command leaves it empty rather than showing an earlier report.
    CliOutputFile::Claim(invocation.outputFile);
}

QW_DebugErrorMessage PRZM::Execute() {
    CliInvocation& invocation = GetCliInvocation();
    if (helpShown_) return QW_DebugErrorMessage();
    if (arguments_.empty()) return MakeCliError(kExecuteOrigin, climsg::UsageText());

    // A value that is not a number in range is refused before anything is
    // set: read loosely, "abc" would become port 0 or no time limit at all,
    // and a port beyond the TCP range would wrap to another one.
    if (portGiven_ && !CliOptionNumberIn(portText_, kCliLowestPort, kCliHighestPort)) {
        return MakeCliError(kExecuteOrigin, std::string(climsg::InvalidSwitch()) + ": " + portOption_ + " " + portText_);
    }
    if (timeoutGiven_ && !CliOptionNumberIn(timeoutText_, 0, kCliLongestTimeout)) {
        return MakeCliError(kExecuteOrigin,
                            std::string(climsg::InvalidSwitch()) + ": " + timeoutOption_ + " " + timeoutText_);
    }
    _applyAgentSettings();

    QW_ERROR connected = ConnectToAgent();
    if (!connected.IsOK()) {
        return MakeCliError(kExecuteOrigin,
                            std::string(climsg::ErrorContactingAgent()) + " " + connected.GetDescription());
    }
    if (!invocation.deviceName.empty()) {
        std::string faults;
        if (_isDeviceInaccessible(faults)) {
            return MakeCliError(kExecuteOrigin, std::string(climsg::ErrorSPCommunication()) + " " + faults);
        }
    }

    std::string word = arguments_.front();
    Erase(arguments_, 0, 1);
    ResetCliReportCopy();
    std::unique_ptr<Command> command(CreateCommand(word, arguments_));
    if (!command) return MakeCliError(kExecuteOrigin, climsg::CommandSetText());

    QW_DebugErrorMessage parsed = command->Parse();
    if (!parsed.IsOK()) return parsed;
    QW_DebugErrorMessage result = command->Execute();
    command.reset();  // closes the output file before it is copied

    if (echo_) _echoOutputFile(result.IsOK());
    return result;
}

void PRZM::_echoOutputFile(int ok) {
    // Exactly the report the command wrote into the output file, not what
    // the file may hold besides (a command that wrote none copies nothing).
    const std::string* report = CliReportCopy();
    if (report == nullptr || report->empty()) return;
    // A failure of standard output is noted and fails the command.
    cliwrite::WriteStandard(ok ? stdout : stderr, report->data(), report->size());
}
