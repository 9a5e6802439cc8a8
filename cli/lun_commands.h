// The LUN report commands: luns (binding parameters), luncache (cache
// settings) and luncachestat (cache hits and the counters of the LUN's
// disks). Each takes an optional LUN number as its first argument, then
// switches selecting fields (all fields when none are given), and writes one
// block per LUN of every SP subsystem found for the invocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"

class QW_LUN;

// What the three commands share: the LUN number argument and the walk over
// the subsystems' LUNs.
class LunReportCommand : public Command {
public:
    QW_DebugErrorMessage Execute() override;

    // The blocks of one SP subsystem's LUNs, in list order (the luns count
    // line first when asked for); the output file must be open.
    void WriteSubsystemLuns(const std::vector<QW_LUN*>& luns);

    uint32_t GetRequestedLun() const { return lunNumber_; }
    int IsSingleLun() const { return singleLun_; }

protected:
    LunReportCommand(const ArgList& arguments, unsigned int headingEntry, const char* origin,
                     const char* (*switchName)(unsigned int), unsigned int switchCount);

    // Step 2 of every Parse: a first argument without any "-" is a LUN
    // number; it is taken off the list.
    QW_DebugErrorMessage ParseLunNumber();
    // Called once per subsystem before its LUNs (the luns count line).
    virtual void WriteSubsystemPrefix(unsigned int lunCount);
    virtual void WriteLun(const QW_LUN& lun) = 0;

    std::vector<std::string> switchNames_;
    uint32_t lunNumber_ = 0;
    int singleLun_ = 0;

private:
    unsigned int headingEntry_;
    const char* origin_;
};

class Luns : public LunReportCommand {
public:
    explicit Luns(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;
    int GetTotalFlag() const { return total_; }

protected:
    void WriteSubsystemPrefix(unsigned int lunCount) override;
    void WriteLun(const QW_LUN& lun) override;

private:
    int total_ = 0;
};

class LunCache : public LunReportCommand {
public:
    explicit LunCache(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;

protected:
    void WriteLun(const QW_LUN& lun) override;
};

class LunCacheStat : public LunReportCommand {
public:
    explicit LunCacheStat(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;

protected:
    void WriteLun(const QW_LUN& lun) override;
};
