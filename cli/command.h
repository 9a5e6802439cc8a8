// The base of every command of the tool, the Helper with the lookups and
// parsers the commands share, and the report file they write.
//
// A command is created by CreateCommand (command_factory.h) from its word
// and the arguments typed after it; PRZM then runs its Parse and Execute and
// destroys it. Report commands follow one layout:
//   1. OpenOutputFile();
//   2. WriteReportHeader(heading entry): a line end, the section heading, a
//      line end, a line end, the host and device line, a line end;
//   3. helper_.GetSubsystemList(...) for the invocation names; a failure is
//      the command's result (the header stays in the file);
//   4. the body: one field line per requested field, the label (padded,
//      ending in a tab) immediately followed by the value and EndLine().
// Every line end is a newline followed by a flush of the file.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/qw_error.h"

class QW_MultiHostRAIDXX;
class QW_Subsystem;

// The arguments of a command line, in the order typed.
using ArgList = std::vector<std::string>;
// Subsystems found by Helper::GetSubsystemList (owned by the manager).
using SubsystemList = std::vector<QW_Subsystem*>;

// An error created by the engine: the program title as application and
// revision text, the origin tag, the description, debug values 0.
QW_DebugErrorMessage MakeCliError(const char* origin, const std::string& description);

// A text output file: created or truncated (mode 0644 before the umask),
// written through std::ostream. Opens exactly the file named, through no shell.
class CliOutputFile : public std::ostream {
public:
    CliOutputFile();
    ~CliOutputFile() override;
    CliOutputFile(const CliOutputFile&) = delete;
    CliOutputFile& operator=(const CliOutputFile&) = delete;

    // Truncates or creates the file; false when it cannot be opened.
    bool Open(const std::string& name);
    bool IsOpen() const { return fd_ >= 0; }
    // Flushes and closes; false when a write failed on the way.
    bool Close();

private:
    class Buffer : public std::streambuf {
    public:
        int fd = -1;
        bool failed = false;

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        bool Flush();
        char data_[4096];
        std::size_t used_ = 0;

        friend class CliOutputFile;
    };
    Buffer buffer_;
    int fd_ = -1;
};

class Helper {
public:
    Helper() = default;
    virtual ~Helper() = default;

    // With a device name: the subsystem of that name on the host, appended
    // to list; "Invalid Device Name" + name when there is none. Without: the
    // list becomes every subsystem on the host; "Unknown Subystem" when there
    // is none.
    QW_DebugErrorMessage GetSubsystemList(QW_MultiHostRAIDXX& manager, const std::string& hostName,
                                          const std::string& deviceName, SubsystemList& list);
    // "a0".."e4" (prefix 1..5, suffix 4..8) or "N_D" / "NN_D" with N 0..11
    // (prefix 7..18) and D 0..9 (suffix 4..13). 1 on success, else 0.
    int ParseDiskName(const std::string& name, int& prefix, int& suffix);
    // All decimal digits, read as an unsigned 32-bit number; a number beyond
    // 32 bits fails. An empty text passes and leaves value unchanged.
    int ParseDecimal(const std::string& text, uint32_t& value);
};

class Command {
public:
    Command() = default;
    explicit Command(const ArgList& arguments) : arguments_(arguments) {}
    virtual ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // The default switch check: no arguments means every valid switch;
    // otherwise every argument must be a valid switch ("Invalid Switch: x").
    virtual QW_DebugErrorMessage Parse();
    virtual QW_DebugErrorMessage Execute() = 0;

    // Opens the invocation output file ("output.txt" when none is named),
    // truncating it. Throws "File Name is Invalid: <name>" and empties the
    // invocation output file name when it cannot be opened.
    void OpenOutputFile();
    // The invocation host name; a blank and the device name when one is
    // named; two blanks. No line end.
    void WriteHostDeviceLine();
    // Up to 8 hexadecimal digits; an empty text gives 0. 1 on success, else 0.
    int ParseHex(const std::string& text, uint32_t& value);

    const ArgList& GetArguments() const { return arguments_; }
    const ArgList& GetValidSwitches() const { return validSwitches_; }

protected:
    // A line end: newline and flush of the output file.
    void EndLine();
    // Steps 1 and 2 of the report layout for the heading of table 13 entry.
    void WriteReportHeader(unsigned int headingEntry);
    // Step 3: the subsystems of the invocation host and device.
    QW_DebugErrorMessage GetInvocationSubsystems(SubsystemList& list);
    // 1 when text is one of the valid switches (exact comparison).
    int IsValidSwitch(const std::string& text) const;

    Helper helper_;
    ArgList arguments_;
    ArgList validSwitches_;
    CliOutputFile output_;
};
