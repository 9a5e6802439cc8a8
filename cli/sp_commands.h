// The SP report commands: sp, spcachestat, systemcache, systemconfig and
// systemmemory. Each reads the SPs of the invocation's arrays from the model
// and writes one labelled line per requested field.
#pragma once

#include "cli/command_support.h"

class QW_SPDevice;
class QW_SPSubsystem;

// The SPs a field of the SP reports reads: SP A (suffix 1), SP B (suffix 2)
// and the reporting SP (SP A when it exists and the subsystem's first host
// connection goes to SP A, else SP B). Each may be null.
struct SpTrio {
    QW_SPDevice* a = nullptr;
    QW_SPDevice* b = nullptr;
    QW_SPDevice* reporting = nullptr;
};
SpTrio FindSpTrio(QW_SPSubsystem& subsystem);

// The frame the four system reports share: heading block, subsystem list,
// then per SP subsystem an empty line and the requested fields, and a
// closing empty line.
class SpSystemReport : public SubsystemCommand {
public:
    QW_DebugErrorMessage Run(const SubsystemList& subsystems) override;

protected:
    SpSystemReport(const ArgList& arguments, unsigned int headingEntry, const char* (*switchName)(unsigned int),
                   unsigned int switchCount);
    // Writes the field (or fields) of the switch; a switch that names no
    // field writes nothing.
    virtual void WriteField(const std::string& name, const SpTrio& sps) = 0;
    // The switch's entry number in the command's switch table (0: none).
    unsigned int SwitchEntry(const std::string& name) const;
    // label + value + line end, except that the line end of the last line of
    // a field is written by the frame.
    void Line(const char* label, const std::string& value);

private:
    const char* (*switchName_)(unsigned int);
    unsigned int switchCount_;
};

class SystemMemory : public SpSystemReport {
public:
    explicit SystemMemory(const ArgList& arguments);

protected:
    void WriteField(const std::string& name, const SpTrio& sps) override;
};

class SystemConfig : public SpSystemReport {
public:
    explicit SystemConfig(const ArgList& arguments);

protected:
    void WriteField(const std::string& name, const SpTrio& sps) override;
};

class SystemCache : public SpSystemReport {
public:
    explicit SystemCache(const ArgList& arguments);

protected:
    void WriteField(const std::string& name, const SpTrio& sps) override;
};

class SpCacheStat : public SpSystemReport {
public:
    explicit SpCacheStat(const ArgList& arguments);

protected:
    void WriteField(const std::string& name, const SpTrio& sps) override;
};

class Sp : public Command {
public:
    explicit Sp(const ArgList& arguments);
    QW_DebugErrorMessage Execute() override;
    // The SP blocks for a given list of SP subsystems (the output file is open).
    void WriteBody(const std::vector<QW_SPSubsystem*>& subsystems);

    // Whether position s (1 = SP A, else SP B) is reachable: 0 when the SP
    // exists, is not faulted and a host connection goes to it, else 1.
    // present becomes 0 only for a faulted SP.
    static int CheckSPConnection(int s, int& present, QW_SPSubsystem& subsystem);
};
