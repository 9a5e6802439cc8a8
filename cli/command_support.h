// Argument and subsystem helpers shared by the action commands (upload,
// readcru, readlun, firmware).
#pragma once

#include <string>

#include "cli/command.h"

class QW_SPSubsystem;

// Where a switch stands among the arguments: absent; present without a
// usable value (nothing follows it, or what follows begins with '-'); or
// present with its value.
enum class SwitchValue { kAbsent, kMissing, kPresent };
// Looks at the first occurrence of name; stores the value when present.
SwitchValue ValueAfterSwitch(const ArgList& arguments, const std::string& name, std::string& value);

// The first subsystem of the list as an SP subsystem; null when the list is
// empty or its first subsystem is not one.
QW_SPSubsystem* FirstSPSubsystem(const SubsystemList& subsystems);

// A command whose Execute opens the output file, writes its heading block,
// finds the invocation's subsystems and runs its body on them; a failed
// lookup is the command's result.
class SubsystemCommand : public Command {
public:
    QW_DebugErrorMessage Execute() override;
    // The body for a given subsystem list (the output file is open).
    virtual QW_DebugErrorMessage Run(const SubsystemList& subsystems) = 0;

protected:
    // kReport: a line end, the heading, two line ends, the host and device
    // line and a line end. kTitleOnly: the heading and two line ends.
    enum class Heading { kReport, kTitleOnly };
    SubsystemCommand(const ArgList& arguments, unsigned int headingEntry, Heading heading = Heading::kReport)
        : Command(arguments), headingEntry_(headingEntry), heading_(heading) {}
    // Runs between the heading block and the subsystem lookup.
    virtual void BeforeLookup() {}

private:
    unsigned int headingEntry_;
    Heading heading_;
};
