/*
 * Implements the switch-value lookup, the first-SP-subsystem lookup and SubsystemCommand's shared
 * Execute. That Execute writes the heading block, calls the BeforeLookup hook, looks up the
 * invocation's subsystems, and hands them to the subclass's Run.
 */
#include "cli/command_support.h"

#include <algorithm>

#include "cli/cli_messages.h"
#include "manage/qw_sp_subsystem.h"

SwitchValue ValueAfterSwitch(const ArgList& arguments, const std::string& name, std::string& value) {
    auto it = std::find(arguments.begin(), arguments.end(), name);
    if (it == arguments.end()) return SwitchValue::kAbsent;
    // A following argument that begins with '-' is taken as the next switch, so "-x -y" gives
    // kMissing for -x. An empty following argument is accepted as the value.
    if (it + 1 == arguments.end() || (!(it + 1)->empty() && (*(it + 1))[0] == '-')) return SwitchValue::kMissing;
    value = *(it + 1);
    return SwitchValue::kPresent;
}

QW_SPSubsystem* FirstSPSubsystem(const SubsystemList& subsystems) {
    // IsSPSubsystem is checked before the cast, so a non-SP first subsystem gives null without
    // relying on dynamic_cast.
    if (subsystems.empty() || subsystems.front() == nullptr || subsystems.front()->IsSPSubsystem() != 1)
        return nullptr;
    return dynamic_cast<QW_SPSubsystem*>(subsystems.front());
}

QW_DebugErrorMessage SubsystemCommand::Execute() {
    if (heading_ == Heading::kReport) {
        WriteReportHeader(headingEntry_);
    } else {
        OpenOutputFile();
        output_ << climsg::SectionHeading(headingEntry_);
        EndLine();
        EndLine();
    }
    BeforeLookup();
    SubsystemList subsystems;
    QW_DebugErrorMessage error = GetInvocationSubsystems(subsystems);
    // On a failed lookup Run is never called, and the heading already written stays in the file.
    if (!error.IsOK()) return error;
    return Run(subsystems);
}
