// The fault command: refreshes the model from the agent (always polling),
// then reports the fault state of each array: the subsystem, its SPs and
// the disks, fans, power supplies, batteries and LCCs of each enclosure.
#pragma once

#include "cli/command_support.h"

class Fault : public SubsystemCommand {
public:
    explicit Fault(const ArgList& arguments);
    QW_DebugErrorMessage Run(const SubsystemList& subsystems) override;

protected:
    // Drops the invocation host and adds it again with polling on.
    void BeforeLookup() override;

private:
    int IsRequested(unsigned int entry) const;
};
