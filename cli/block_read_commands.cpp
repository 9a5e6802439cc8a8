/*
 * Parses and runs two block-read commands. readcru reads blocks of a named CRU through the
 * invocation's first SP subsystem. readlun reads from one LUN through LunReadBlockFunctions, after
 * finding the device's factory name in the device list. Each Parse checks the argument count,
 * requires a device in the invocation and takes switch values through ValueAfterSwitch, whose
 * absent, missing and present outcomes pick the error. The fields Parse fills (CRU number, LUN,
 * start address, block count, directory) are what Run and Execute use, so Parse must come first.
 * Two factory functions create the commands with new.
 */
#include "cli/block_read_commands.h"

#include <algorithm>

#include "cli/cli_messages.h"
#include "cli/cli_messages_commands.h"
#include "cli/command_factory.h"
#include "cli/command_support.h"
#include "cli/cru_name_table.h"
#include "cli/device_commands.h"
#include "cli/invocation.h"
#include "cli/lun_read_block.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_sp_subsystem.h"
#include "manage/qw_subsystem.h"

namespace {

using Value = SwitchValue;

Value ValueAfter(const ArgList& arguments, const std::string& name, std::string& value) {
    return ValueAfterSwitch(arguments, name, value);
}

// Takes the start address of a block read: 0 (text "0") when the switch is
// absent, else its value, which must be hexadecimal.
enum class Start { kTaken, kMissing, kNotHex };
Start TakeStartAddress(Command& command, const ArgList& arguments, const std::string& name, std::string& text,
                       uint32_t& value) {
    switch (ValueAfterSwitch(arguments, name, text)) {
        case SwitchValue::kAbsent:
            // An absent start is recorded both as value 0 and as the text "0", so startText_ is
            // always filled on success.
            text.assign(1, '0');
            value = 0;
            return Start::kTaken;
        case SwitchValue::kMissing: return Start::kMissing;
        case SwitchValue::kPresent: break;
    }
    // ParseHex returning 1 counts as success; any other return rejects the text as not
    // hexadecimal.
    return command.ParseHex(text, value) == 1 ? Start::kTaken : Start::kNotHex;
}

// The leading decimal digits of a text (0 when there are none), saturated
// far above any count these commands accept.
int LeadingDecimal(const std::string& text) {
    // Digits are read up to the first non-digit, so "64x" gives 64, and "-5" or "x" give 0. Once
    // the value passes one million it is cut there: "2000000" reaches 2000000 at its seventh digit
    // and returns 1000000.
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 1000000) return 1000000;
    }
    return static_cast<int>(value);
}

// The SP subsystems of the invocation's host and device; empty when the
// lookup fails.
std::vector<QW_SPSubsystem*> InvocationSPSubsystems() {
    const CliInvocation& invocation = GetCliInvocation();
    SubsystemList list;
    Helper helper;
    std::vector<QW_SPSubsystem*> result;
    // A failed lookup is swallowed, and the empty result makes the LUN checks below fail instead.
    if (!helper.GetSubsystemList(GetCliManager(), invocation.hostName, invocation.deviceName, list).IsOK())
        return result;
    for (QW_Subsystem* s : list) {
        // A subsystem counts only if it both claims to be an SP subsystem and survives the cast.
        if (s == nullptr || s->IsSPSubsystem() != 1) continue;
        if (auto* sp = dynamic_cast<QW_SPSubsystem*>(s)) result.push_back(sp);
    }
    return result;
}

}  // namespace

// ---- readcru ---------------------------------------------------------------------------

Cruread::Cruread(const ArgList& arguments)
    : SubsystemCommand(arguments, climsg::kReadcru, Heading::kTitleOnly) {
    using namespace climsg;
    // The four readcru switches are registered as the valid ones for this command.
    for (unsigned int e : {kReadcruName, kReadcruDirectory, kReadcruStart, kReadcruBlocks})
        validSwitches_.push_back(ReadcruSwitch(e));
}

QW_DebugErrorMessage Cruread::Parse() {
    using namespace climsg;
    static const char* kOrigin = "Cruread::Parse";
    auto error = [](const std::string& text) { return MakeCliError(kOrigin, text); };
    const std::string usage = ReadcruMessage(kReadcruUsage);
    size_t n = arguments_.size();
    // The argument count must be from 4 to 8. It is checked before the device and the switches, so
    // a wrong count is reported first.
    if (n > 8) return error(ReadcruMessage(kTooManyArguments));
    if (n < 4) return error(ReadcruMessage(kTooFewArguments));
    if (GetCliInvocation().deviceName.empty()) return error(std::string(ReadcruMessage(kMissingDevice)) + "\n" + usage);

    // The CRU name is optional, and leaving it out selects CRU number 0. A given name must be
    // found in CruNameTable, which also supplies its number.
    switch (ValueAfter(arguments_, ReadcruSwitch(kReadcruName), cruName_)) {
        case Value::kAbsent: cruNumber_ = 0; break;
        case Value::kMissing: return error(usage);
        case Value::kPresent:
            if (CruNameTable::Find(cruName_, cruNumber_) != 1) return error(ReadcruMessage(kInvalidCruName));
            break;
    }
    switch (TakeStartAddress(*this, arguments_, ReadcruSwitch(kReadcruStart), startText_, startAddress_)) {
        case Start::kTaken: break;
        case Start::kMissing: return error(usage);
        case Start::kNotHex: return error(ReadcruMessage(kStartNotHex));
    }
    const std::string directory = ReadcruSwitch(kReadcruDirectory);
    const std::string blocks = ReadcruSwitch(kReadcruBlocks);
    std::string blockText;
    Value directoryValue = ValueAfter(arguments_, directory, path_);
    Value blocksValue = ValueAfter(arguments_, blocks, blockText);
    // Directory and block count are both required. Whichever is absent, the message names both
    // switches.
    if (directoryValue == Value::kAbsent || blocksValue == Value::kAbsent)
        return error(std::string(ReadcruMessage(kMissingArgument)) + ": " + blocks + " or " + directory + "\n");
    if (directoryValue == Value::kMissing) return error(ReadcruMessage(kDirectoryRelative));
    if (blocksValue == Value::kMissing) return error(ReadcruMessage(kMissingArgument));
    blockCount_ = LeadingDecimal(blockText);
    // For example, "128" passes, while "200" (200) and "x" (0) are refused.
    if (blockCount_ < 1 || blockCount_ > 128) return error(ReadcruMessage(kBlockCountRange));
    return QW_DebugErrorMessage();
}

QW_DebugErrorMessage Cruread::Run(const SubsystemList& subsystems) {
    // When the list holds no SP subsystem, nothing is read, nothing is written and success is
    // returned.
    QW_SPSubsystem* subsystem = FirstSPSubsystem(subsystems);
    if (subsystem == nullptr) return QW_DebugErrorMessage();
    const CliInvocation& invocation = GetCliInvocation();
    QW_ERROR result = subsystem->CruBlockRead(invocation.hostName, invocation.deviceName, path_, invocation.hostName,
                                              cruNumber_, static_cast<int>(startAddress_), blockCount_);
    // On failure, a line naming the host goes to the output before the subsystem's error
    // description is returned.
    if (result.IsOK() != 1) {
        output_ << climsg::ReadcruMessage(climsg::kReadcruFailed) << " " << invocation.hostName;
        EndLine();
        return MakeCliError("CRUread::Execute", result.GetDescription());
    }
    output_ << climsg::ReadcruCompleted();
    EndLine();
    return QW_DebugErrorMessage();
}

// ---- readlun ---------------------------------------------------------------------------

Lunread::Lunread(const ArgList& arguments) : Command(arguments) {
    using namespace climsg;
    // Unlike readcru, this is a plain Command with three valid switches.
    for (unsigned int e : {kReadlunDirectory, kReadlunLun, kReadlunStart}) validSwitches_.push_back(ReadlunSwitch(e));
}

int Lunread::IsValidLun(int number) {
    // A number above kMaxLun is refused without any lookup. Otherwise it is valid when any SP
    // subsystem of the invocation has a LUN with that number.
    if (number > LunReadBlockFunctions::kMaxLun) return 0;
    for (QW_SPSubsystem* sp : InvocationSPSubsystems())
        if (sp->GetLUNByNumber(number) != nullptr) return 1;
    return 0;
}

int Lunread::FindFirstLun(int& number) {
    for (QW_SPSubsystem* sp : InvocationSPSubsystems()) {
        // Only LUNs 0 to 30 are tried, subsystem by subsystem, and the first one found wins.
        // number is left untouched when none exists.
        for (int l = 0; l <= 30; ++l) {
            if (sp->GetLUNByNumber(l) != nullptr) {
                number = l;
                return 1;
            }
        }
    }
    return 0;
}

QW_DebugErrorMessage Lunread::Parse() {
    using namespace climsg;
    static const char* kOrigin = "Lunread::Parse";
    auto error = [](const std::string& text) { return MakeCliError(kOrigin, text); };
    const std::string usage = ReadlunMessage(kReadlunUsage);
    size_t n = arguments_.size();
    // The argument count must be from 2 to 6.
    if (n > 6) return error(ReadlunMessage(kTooManyArguments));
    if (n < 2) return error(ReadlunMessage(kTooFewArguments));
    if (GetCliInvocation().deviceName.empty()) return error(std::string(ReadlunMessage(kMissingDevice)) + "\n" + usage);

    std::string lunText;
    switch (ValueAfter(arguments_, ReadlunSwitch(kReadlunLun), lunText)) {
        // Without a LUN switch, the first existing LUN is taken; a given LUN must exist on the
        // device.
        case Value::kAbsent:
            if (FindFirstLun(lun_) != 1) return error(ReadlunMessage(kNoValidLun));
            break;
        case Value::kMissing: return error(usage);
        case Value::kPresent:
            lun_ = LeadingDecimal(lunText);
            if (IsValidLun(lun_) != 1) return error(ReadlunMessage(kInvalidLun));
            break;
    }
    switch (TakeStartAddress(*this, arguments_, ReadlunSwitch(kReadlunStart), startText_, startAddress_)) {
        case Start::kTaken: break;
        case Start::kMissing: return error(usage);
        case Start::kNotHex: return error(ReadlunMessage(kStartNotHex));
    }
    const std::string directory = ReadlunSwitch(kReadlunDirectory);
    // The directory is required, and its absence is named in the error.
    switch (ValueAfter(arguments_, directory, path_)) {
        case Value::kAbsent:
            return error(std::string(ReadlunMessage(kMissingArgument)) + ": " + directory + "\n");
        case Value::kMissing: return error(usage);
        case Value::kPresent: break;
    }
    return QW_DebugErrorMessage();
}

QW_DebugErrorMessage Lunread::Execute() {
    static const char* kOrigin = "Lunread::Parse";
    OpenOutputFile();
    output_ << climsg::SectionHeading(climsg::kReadlun);
    EndLine();
    EndLine();
    // The device list also goes into the output file, which it opens anew
    // (and truncates): the heading reaches the file before it does.
    output_.WriteOut();
    Devices devices;
    // Running the device list here puts its text into the output file and fills the list of device
    // pairs searched below.
    QW_DebugErrorMessage error = devices.Execute();
    if (!error.IsOK()) return error;
    std::vector<DevicePair> list = devices.GetDeviceList();
    const CliInvocation& invocation = GetCliInvocation();
    bool found = false;
    // The loop does not stop at a match, so with duplicate device names the last pair's factory
    // name is the one used.
    for (const DevicePair& pair : list) {
        if (pair.first == invocation.deviceName) {
            factoryName_ = pair.second;
            found = true;
        }
    }
    if (!found) return MakeCliError(kOrigin, climsg::ReadlunMessage(climsg::kNoDevice));
    LunReadBlockFunctions reader(invocation.hostName, factoryName_, lun_, startAddress_, 1, path_);
    return reader.ReadLunblock();
}

// Each call allocates a new command with new from the given arguments.
Command* CreateCrureadCommand(const ArgList& arguments) { return new Cruread(arguments); }
Command* CreateLunreadCommand(const ArgList& arguments) { return new Lunread(arguments); }
