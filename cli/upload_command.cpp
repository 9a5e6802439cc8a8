/*
 * Parses and runs the upload command against the first SP subsystem of the invocation. Parse turns
 * the arguments into report_, selection_, directory_ and disk_. No arguments, or a lone report
 * switch, choose selection 1. Otherwise -select and -directory are required, and the select word
 * picks a code from 2 to 7. Run then either senses a QW_Page39 through the host connection whose
 * device name matches the invocation's and writes it to output_, or hands the selection, directory
 * and disk to the subsystem's UploadDump. A failure writes a line naming the host and returns the
 * error's description; success writes the completion line.
 */
#include "cli/upload_command.h"

#include <algorithm>
#include <sstream>

#include "cli/cli_messages.h"
#include "cli/cli_messages_commands.h"
#include "cli/command_factory.h"
#include "cli/command_support.h"
#include "cli/invocation.h"
#include "connect/qw_page39.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_sp_subsystem.h"
#include "manage/qw_subsystem.h"

namespace {

constexpr const char* kParseOrigin = "UploadDump::Parse";

struct Selection {
    const char* word;
    int code;
};
// Select words and their codes. The match is exact, so "A" or "ba" finds no code and Parse answers
// with the usage text alone. Codes start at 2 because selection 1 is the report.
constexpr Selection kSelections[] = {{"a", 2}, {"b", 3}, {"ab", 4}, {"la", 5}, {"lb", 6}, {"lab", 7}};

std::string Usage() { return climsg::UploadMessage(climsg::kUploadUsage); }

// True only when ValueAfterSwitch reports kPresent; any other result gives false. The disk branch
// therefore checks Has first, so that an absent -disk is allowed while a -disk without a value is
// refused.
bool ValueAfter(const ArgList& arguments, const std::string& name, std::string& value) {
    return ValueAfterSwitch(arguments, name, value) == SwitchValue::kPresent;
}

// Matches a whole argument exactly, so a switch value that equals a switch name also counts as
// that switch.
bool Has(const ArgList& arguments, const std::string& name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

}  // namespace

UploadDump::UploadDump(const ArgList& arguments)
    : SubsystemCommand(arguments, climsg::kUpload, Heading::kTitleOnly) {
    // Accepts every entry from kUploadReport through kUploadDirectory, so the upload switches must
    // stay contiguous in that range of the message table.
    for (unsigned int e = climsg::kUploadReport; e <= climsg::kUploadDirectory; ++e)
        validSwitches_.push_back(climsg::UploadSwitch(e));
}

QW_DebugErrorMessage UploadDump::Parse() {
    using namespace climsg;
    const std::string select = UploadSwitch(kUploadSelect);
    const std::string directory = UploadSwitch(kUploadDirectory);
    const std::string disk = UploadSwitch(kUploadDisk);
    if (GetCliInvocation().deviceName.empty())
        return MakeCliError(kParseOrigin, std::string(UploadMessage(kUploadInvalidParameter)) + "\n" + Usage());
    size_t n = arguments_.size();
    // No arguments, or any -report, selects the report, which must stand alone. With n == 1 the
    // single argument is the report switch and Parse succeeds. Two or more arguments fail, naming
    // the first two.
    if (n == 0 || Has(arguments_, UploadSwitch(kUploadReport))) {
        report_ = 1;
        if (n <= 1) {
            selection_ = 1;
            return QW_DebugErrorMessage();
        }
        return MakeCliError(kParseOrigin, std::string(UploadMessage(kUploadIncompatible)) + ": " + arguments_[0] +
                                              "," + arguments_[1] + "\n" + Usage());
    }
    // Both -select and -directory need values before the disk or the select word is looked at.
    if (!ValueAfter(arguments_, select, selectValue_) || !ValueAfter(arguments_, directory, directory_)) {
        return MakeCliError(kParseOrigin, std::string(UploadMessage(kUploadMissingArgument)) + ": " + select + "," +
                                              directory + "\n" + Usage());
    }
    if (Has(arguments_, disk)) {
        if (!ValueAfter(arguments_, disk, diskText_))
            return MakeCliError(kParseOrigin,
                                std::string(UploadMessage(kUploadMissingArgument)) + ": " + disk + "\n" + Usage());
        // Read as a text stream reads an int; a text that does not start
        // with a number leaves -1.
        std::istringstream in(diskText_);
        int number = 0;
        disk_ = (in >> number) ? number : -1;
    }
    // The words are distinct, so at most one matches; an unknown word leaves code at 0.
    int code = 0;
    for (const Selection& s : kSelections)
        if (selectValue_ == s.word) code = s.code;
    if (code == 0) return MakeCliError(kParseOrigin, Usage());
    // selection_ is set before the disk check below, so a Parse that fails there leaves it at 5 or
    // 6.
    selection_ = code;
    // A disk given with la or lb (codes 5 and 6) is refused. With a, b, ab or lab the disk reaches
    // the upload as disk_.
    if (!diskText_.empty() && (code == 5 || code == 6)) {
        return MakeCliError(kParseOrigin, std::string(UploadMessage(kUploadIncompatible)) + ": " + disk + "," +
                                              select + " " + selectValue_ + "\n" + Usage());
    }
    return QW_DebugErrorMessage();
}

// suffix is left untouched on every failure. With a null subsystem the function lists the
// subsystems for the invocation's host and device and takes the first one, which must be an SP
// subsystem; an error from the listing is returned unchanged.
QW_DebugErrorMessage GetDeviceSuffixFromSubSystem(int& suffix, QW_Subsystem* subsystem) {
    static const char* kOrigin = "GetDeviceSuffixFromSubSystem";
    const CliInvocation& invocation = GetCliInvocation();
    QW_DebugErrorMessage invalid = MakeCliError(
        kOrigin, std::string(climsg::UploadMessage(climsg::kUploadInvalidDevice)) + ": " + invocation.deviceName);
    if (subsystem == nullptr) {
        SubsystemList list;
        Helper helper;
        QW_DebugErrorMessage error =
            helper.GetSubsystemList(GetCliManager(), invocation.hostName, invocation.deviceName, list);
        if (!error.IsOK()) return error;
        if (list.empty() || list.front() == nullptr || list.front()->IsSPSubsystem() != 1) return invalid;
        subsystem = list.front();
    }
    // The first host connection whose device name equals the invocation's supplies the suffix; if
    // none matches, the invalid-device error is returned.
    for (unsigned int i = 0; i < subsystem->GetNumberOfHostConnections(); ++i) {
        QW_HostConnection* connection = subsystem->GetHostConnectionAt(i);
        if (connection != nullptr && connection->GetDeviceName() == invocation.deviceName) {
            suffix = connection->GetSuffix();
            return QW_DebugErrorMessage();
        }
    }
    return invalid;
}

QW_DebugErrorMessage UploadDump::Run(const SubsystemList& subsystems) {
    static const char* kOrigin = "UploadDump::Execute";
    QW_SPSubsystem* subsystem = FirstSPSubsystem(subsystems);
    // Without an SP subsystem nothing is written and the command succeeds.
    if (subsystem == nullptr) return QW_DebugErrorMessage();
    const CliInvocation& invocation = GetCliInvocation();
    const std::string host = invocation.hostName;

    bool ok = true;
    std::string description;
    if (selection_ == 1) {
        QW_Page39 page;
        int suffix = 0;
        QW_DebugErrorMessage found = GetDeviceSuffixFromSubSystem(suffix, subsystem);
        if (!found.IsOK()) {
            ok = false;
            description = found.GetDescription();
        } else {
            QW_ERROR sensed = subsystem->ExecuteModeSense(&page, suffix, 0, 0);
            if (sensed.IsOK() != 1) {
                ok = false;
                description = sensed.GetDescription();
            } else {
                QW_DebugErrorMessage reported = page.Report(output_);
                if (!reported.IsOK()) {
                    ok = false;
                    std::string file =
                        invocation.outputFile.empty() ? climsg::DefaultOutputFile() : invocation.outputFile;
                    // A failed report is blamed on the output, so the description names the output
                    // file, or the default file when none was given.
                    description = std::string(reported.GetDescription()) + ": " + file;
                }
            }
        }
    } else {
        // The invocation's host is passed twice, together with the device name, disk_ (-1 for any
        // disk) and the selection code from 2 to 7.
        QW_ERROR result = subsystem->UploadDump(directory_, host, invocation.deviceName, host, disk_, selection_);
        if (result.IsOK() != 1) {
            ok = false;
            description = result.GetDescription();
        }
    }
    // Every failure path writes the failure line with the host before returning the collected
    // description as the error.
    if (!ok) {
        output_ << climsg::UploadMessage(climsg::kUploadFailed) << " " << host;
        EndLine();
        return MakeCliError(kOrigin, description);
    }
    output_ << climsg::UploadCompleted();
    EndLine();
    return QW_DebugErrorMessage();
}

Command* CreateUploadDumpCommand(const ArgList& arguments) { return new UploadDump(arguments); }
