// The disk report commands disks and diskstat. Both take an optional disk
// name ahead of their switches ("a0", "0_0", ...) that limits the report to
// that disk.
#pragma once

#include "cli/command_support.h"

class QW_DiskDevice;
class QW_LUN;
class QW_Subsystem;

// What the two disk reports share: the leading disk name, the walk over the
// disks of the listed subsystems and the per-disk layout.
class DiskReport : public SubsystemCommand {
public:
    QW_DebugErrorMessage Run(const SubsystemList& subsystems) override;

protected:
    DiskReport(const ArgList& arguments, unsigned int headingEntry);
    // Takes a leading argument without "-" as the disk name; an error when
    // it names no disk.
    QW_DebugErrorMessage TakeDiskName(const char* origin);
    // Writes the lines of one switch for a disk that is not empty; each line
    // starts with prefix (the disk's name and a blank) and ends with a line end.
    virtual void WriteField(const std::string& name, const std::string& prefix, QW_DiskDevice& disk,
                            QW_Subsystem& subsystem) = 0;
    virtual void CountDisk(const QW_DiskDevice&) {}
    virtual void WriteTotal() {}
    // The LUN of the disk's first partition, when the subsystem is an SP
    // subsystem that holds it; else null.
    static QW_LUN* LunOfDisk(QW_DiskDevice& disk, QW_Subsystem& subsystem);

    std::string diskName_;
    int prefix_ = 0;
    int suffix_ = 0;
};

class Disks : public DiskReport {
public:
    explicit Disks(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;

protected:
    void WriteField(const std::string& name, const std::string& prefix, QW_DiskDevice& disk,
                    QW_Subsystem& subsystem) override;
    void CountDisk(const QW_DiskDevice& disk) override;
    void WriteTotal() override;

private:
    int total_ = 0;
    unsigned int count_ = 0;
};

class Diskstat : public DiskReport {
public:
    explicit Diskstat(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;

protected:
    void WriteField(const std::string& name, const std::string& prefix, QW_DiskDevice& disk,
                    QW_Subsystem& subsystem) override;
};
