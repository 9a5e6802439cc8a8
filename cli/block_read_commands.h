// The block read commands: readcru has the agent read blocks of one disk
// (CRU) of an array into a file on the agent's host; readlun reads one block
// of a LUN of an array attached to this machine, through local SCSI
// pass-through, into a local file.
#pragma once

#include "cli/command_support.h"

class Cruread : public SubsystemCommand {
public:
    explicit Cruread(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;
    // The request for the first listed subsystem.
    QW_DebugErrorMessage Run(const SubsystemList& subsystems) override;

    int GetCruNumber() const { return cruNumber_; }
    uint32_t GetStartAddress() const { return startAddress_; }
    int GetBlockCount() const { return blockCount_; }
    const std::string& GetPath() const { return path_; }

private:
    std::string path_;
    std::string cruName_;
    int cruNumber_ = 0;
    std::string startText_;
    int blockCount_ = 0;
    uint32_t startAddress_ = 0;
};

class Lunread : public Command {
public:
    explicit Lunread(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;
    QW_DebugErrorMessage Execute() override;

    // 1 when number is at most 31 and an SP subsystem of the invocation holds
    // a LUN with it.
    int IsValidLun(int number);
    // The lowest LUN number 0 to 30 held by the invocation's SP subsystems
    // (walked in order); 0 when there is none.
    int FindFirstLun(int& number);

    int GetLunNumber() const { return lun_; }
    uint32_t GetStartAddress() const { return startAddress_; }
    const std::string& GetPath() const { return path_; }
    const std::string& GetFactoryName() const { return factoryName_; }

private:
    std::string path_;
    int lun_ = 0;
    std::string startText_;
    uint32_t startAddress_ = 0;
    std::string factoryName_;
};
