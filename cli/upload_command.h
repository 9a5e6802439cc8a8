// The upload command: without arguments, or with -report, prints the SP dump
// index (upload information page 0x39) of the invocation's device; with
// -select and -directory (and optionally -disk) has the agent upload the
// selected dumps into that directory on its host.
#pragma once

#include "cli/command_support.h"

class QW_Subsystem;

class UploadDump : public SubsystemCommand {
public:
    explicit UploadDump(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;
    // The report or upload request for the first listed subsystem.
    QW_DebugErrorMessage Run(const SubsystemList& subsystems) override;

    int GetReportFlag() const { return report_; }
    int GetSelectionCode() const { return selection_; }
    int GetDiskNumber() const { return disk_; }
    const std::string& GetDirectory() const { return directory_; }

private:
    int report_ = 0;
    std::string selectValue_;
    std::string diskText_;
    std::string directory_;
    int selection_ = 1;  // 1 = report; 2 to 7 = the dumps to upload
    int disk_ = -1;      // -1 = any disk
};

// The SP suffix under which the subsystem (or, when null, the first
// subsystem of the invocation) is reached for the invocation's device.
QW_DebugErrorMessage GetDeviceSuffixFromSubSystem(int& suffix, QW_Subsystem* subsystem);
