/*
 * Runs the two firmware download commands. Parse takes the first argument as the firmware file
 * name and validates any remaining switches. It then reads the override switch, and TakeSwitches
 * lets a subclass read its own switches. Execute asks on the console when NeedsConfirmation
 * returns 1, and only on "y" or "Y" hands over to SubsystemCommand::Execute, which reaches Run.
 * Run sends one DownloadFirmware request per SP subsystem, using the subclass's download and
 * install options.
 */
#include "cli/firmware_commands.h"

#include <algorithm>
#include <iostream>

#include "cli/cli_messages.h"
#include "cli/cli_messages_commands.h"
#include "cli/command_factory.h"
#include "cli/invocation.h"
#include "manage/qw_sp_subsystem.h"
#include "manage/qw_subsystem.h"

namespace {

// Both are null until a test installs others; Confirm then falls back to std::cin and std::cout.
std::istream* g_consoleIn = nullptr;
std::ostream* g_consoleOut = nullptr;

// The longest answer read; the rest of a longer word is left unread.
constexpr size_t kMaxAnswerLength = 64;

}  // namespace

void SetFirmwareConsole(std::istream* in, std::ostream* out) {
    g_consoleIn = in;
    g_consoleOut = out;
}

FirmwareDownload::FirmwareDownload(const ArgList& arguments, const Texts& texts)
    : SubsystemCommand(arguments, texts.headingEntry, Heading::kTitleOnly), texts_(texts) {}

int FirmwareDownload::HasArgument(const char* name) const {
    return std::find(arguments_.begin(), arguments_.end(), name) != arguments_.end() ? 1 : 0;
}

QW_DebugErrorMessage FirmwareDownload::Parse() {
    // Only a first argument of exactly "-" is refused; any other word, even one starting with '-',
    // becomes the file name.
    if (arguments_.empty() || arguments_.front() == "-") return MakeCliError(texts_.parseOrigin, texts_.usage);
    fileName_ = arguments_.front();
    arguments_.erase(arguments_.begin());
    // Command::Parse is called only when switches follow the file name.
    if (!arguments_.empty()) {
        QW_DebugErrorMessage error = Command::Parse();
        if (!error.IsOK()) return error;
    }
    // override_ must be set before the subclass's NeedsConfirmation reads it, and TakeSwitches
    // comes after so a subclass can read its own switches too.
    override_ = HasArgument(texts_.overrideSwitch);
    TakeSwitches();
    return QW_DebugErrorMessage();
}

int FirmwareDownload::Confirm() {
    std::istream& in = g_consoleIn != nullptr ? *g_consoleIn : std::cin;
    std::ostream& out = g_consoleOut != nullptr ? *g_consoleOut : std::cout;
    // Each prompt line is flushed, so the question shows before the read blocks.
    out << "\n" << std::flush;
    out << climsg::FirmwareMessage(climsg::kRebootWarning) << "\n" << std::flush;
    out << climsg::FirmwareMessage(climsg::kContinueQuestion) << "\n" << std::flush;
    // One word: leading white space skipped, ended by white space.
    std::string word;
    // For example, "  y\n" reads as "y" and confirms, while "yes", an empty line at end of input,
    // or EOF all give 0.
    int c = in.get();
    while (c != EOF && std::isspace(c)) c = in.get();
    while (c != EOF && !std::isspace(c) && word.size() < kMaxAnswerLength) {
        word.push_back(static_cast<char>(c));
        c = in.get();
    }
    return word == "y" || word == "Y" ? 1 : 0;
}

QW_DebugErrorMessage FirmwareDownload::Execute() {
    if (NeedsConfirmation() == 1 && Confirm() != 1) {
        // Nothing is sent. The output file is emptied all the same, so that
        // neither the file nor its copy on the console (-o) passes off what
        // an earlier run left there as the outcome of this one.
        OpenOutputFile();
        return QW_DebugErrorMessage();
    }
    return SubsystemCommand::Execute();
}

QW_DebugErrorMessage FirmwareDownload::Run(const SubsystemList& subsystems) {
    const std::string& host = GetCliInvocation().hostName;
    for (QW_Subsystem* subsystem : subsystems) {
        if (subsystem == nullptr || subsystem->IsSPSubsystem() != 1) continue;
        auto* spSubsystem = dynamic_cast<QW_SPSubsystem*>(subsystem);
        if (spSubsystem == nullptr) continue;
        // Firmware passes its reboot flag and 0 as the two options; DriveFirmware always passes 1
        // and 1.
        QW_ERROR result = spSubsystem->DownloadFirmware(fileName_, host, 0, DownloadOption(), InstallOption());
        // The first failing subsystem ends the run with an error naming the host; requests already
        // sent to earlier subsystems stand.
        if (result.IsOK() != 1) {
            return MakeCliError(texts_.executeOrigin, std::string(texts_.failure) + " " +
                                                          climsg::FirmwareMessage(climsg::kHostWord) + host);
        }
    }
    output_ << texts_.success;
    EndLine();
    return QW_DebugErrorMessage();
}

Firmware::Firmware(const ArgList& arguments)
    : FirmwareDownload(arguments, Texts{"Firmware::Parse", "Firmware::Execute()",
                                        climsg::FirmwareMessage(climsg::kFirmwareUsage),
                                        climsg::FirmwareMessage(climsg::kFirmwareFailed),
                                        climsg::DownloadFirmwareInitiated(), climsg::kFirmware,
                                        climsg::FirmwareSwitch(climsg::kFirmwareOverride)}) {
    // Override and reboot are the only switches firmware accepts.
    validSwitches_.push_back(climsg::FirmwareSwitch(climsg::kFirmwareOverride));
    validSwitches_.push_back(climsg::FirmwareSwitch(climsg::kFirmwareReboot));
}

// Firmware asks for confirmation only when the reboot switch is given without the override switch.
void Firmware::TakeSwitches() { reboot_ = HasArgument(climsg::FirmwareSwitch(climsg::kFirmwareReboot)); }

DriveFirmware::DriveFirmware(const ArgList& arguments)
    : FirmwareDownload(arguments, Texts{"DriveFirmware::Parse", "DriveFirmware::Execute()",
                                        climsg::DriveFirmwareMessage(climsg::kDriveFirmwareUsage),
                                        climsg::DriveFirmwareMessage(climsg::kDriveFirmwareFailed),
                                        climsg::DownloadDriveFirmwareInitiated(), climsg::kDriveFirmware,
                                        climsg::DriveFirmwareSwitch(1)}) {
    // The override switch is drive_firmware's only switch; without it the command always asks
    // first.
    validSwitches_.push_back(climsg::DriveFirmwareSwitch(1));
}

Command* CreateFirmwareCommand(const ArgList& arguments) { return new Firmware(arguments); }
Command* CreateDriveFirmwareCommand(const ArgList& arguments) { return new DriveFirmware(arguments); }
