// The fault command: refreshes the model from the agent (always polling),
// then reports the fault state of each array: the subsystem, its SPs and
// the disks, fans, power supplies, batteries and LCCs of each enclosure.
#pragma once

#include "cli/command.h"

class Fault : public Command {
public:
    explicit Fault(const ArgList& arguments);
    QW_DebugErrorMessage Execute() override;
    // The report for a given subsystem list (the output file is open).
    void WriteBody(const SubsystemList& subsystems);

private:
    // Drops the invocation host and adds it again with polling on.
    void RefreshHost();
    int IsRequested(unsigned int entry) const;
};
