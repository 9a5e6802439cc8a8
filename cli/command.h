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

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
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
// written through std::ostream. Opens exactly the file named, through no
// shell. A name that is a symbolic link to an existing file opens that file;
// one that is a dangling link is refused (creating the file would put it
// wherever the link points). Any other name is opened as a file that may be
// created, so the kernel's protections of sticky world-writable folders
// apply: where fs.protected_regular (for a FIFO fs.protected_fifos) is on,
// a file there that another user owns is refused, even to root.
//
// A held file (kText, kReport) always holds one whole text: each write
// replaces the file's contents by all the text held so far, under an
// exclusive lock (flock) of the file, so that two commands writing one file
// at once leave the whole text of one of them, never one text followed by
// the tail of another. A stop signal writes the held text out before the
// process ends (WriteOutOnStop), but only into a file still as this object
// left it: a file another writer has opened or written since holds that
// writer's work, which the stop leaves as it is.
//
// A lock some other program holds is waited for; a wait that ends with the
// lock costs nothing, and the first wait that lasts about 2 seconds without
// it ends locking for the rest of the process: its files are written
// without the lock from then on, so that a lock kept for good costs about
// 2 seconds per process in all.
class CliOutputFile : public std::ostream {
public:
    enum class Mode {
        // Any file the name opens; the text goes out in blocks as it comes
        // and on every flush.
        kStream,
        // A regular file (or a new one; anything else is refused). The text is
        // held and written in one go by WriteOut or Close, whatever the
        // flushes on the way.
        kText,
        // kText, and the text that reaches the file is also kept as the
        // invocation's report (CliReportCopy), for the console copy.
        kReport,
        // For a regular file (or a new one): each WriteOut adds the text
        // written since the last one at the file's end, under the lock, when
        // the file is still as this object left it (same file, size and
        // times); when another writer has changed it, the file is emptied,
        // the caller's restore function (SetRestore) writes back what this
        // object wrote so far, and the new text follows. Only the text not
        // yet written is held. Any other file the name opens (a terminal, a
        // pipe), where a rewrite means nothing, as kStream.
        kAppendIfRegular,
    };

    // Writes, from offset 0 of the descriptor given, the text this object
    // wrote to its file so far; false when that fails.
    using Restore = std::function<bool(int fd)>;

    CliOutputFile();
    ~CliOutputFile() override;
    CliOutputFile(const CliOutputFile&) = delete;
    CliOutputFile& operator=(const CliOutputFile&) = delete;

    // Truncates or creates the file; false when it cannot be opened or, in
    // kText and kReport, when it is not a regular file.
    bool Open(const std::string& name, Mode mode = Mode::kStream);
    bool IsOpen() const { return buffer_.fd >= 0; }
    // kAppendIfRegular: whether the file is regular (written by appending).
    bool Appends() const { return buffer_.append; }
    void SetRestore(Restore restore) { buffer_.restore = std::move(restore); }
    // Writes the text held so far, keeping the file open; false when a write
    // failed (then or earlier).
    bool WriteOut();
    // Writes what is held and closes; false when a write failed on the way.
    bool Close();
    // Writes out every open kText and kReport file: the process is about to
    // end without unwinding.
    static void WriteOutAll();
    // The same from a signal handler (a stopsignal action): system calls
    // only, on what is already held. A held file gets its text only while
    // it is still in the state this object left it in (device, inode,
    // size, modification and change times after its open or its last
    // write); otherwise it is left as it is. The file named by Claim and
    // not opened since is emptied when it is still the regular file, in the
    // state, that Claim found.
    static void WriteOutOnStop();
    // Names the file the running command is to write before it opens it; an
    // empty name ends the claim, and so does opening the file. A stop signal
    // that comes in between empties the file, so that it never shows an
    // earlier run's text as this one's; but only if it is still the regular
    // file Claim found, unchanged since (device, inode, size, modification
    // and change times): a file another writer has written since, or put in
    // its place, is that writer's, and a name that named nothing then is
    // left alone. None is created.
    static void Claim(const std::string& name);

private:
    class Buffer : public std::streambuf {
    public:
        int fd = -1;
        bool hold = false;
        bool report = false;
        bool append = false;
        bool failed = false;
        // The system's reason for the last failed write or truncation.
        int error = 0;
        // The name the file was opened by, for the failure's message.
        std::string name;
        // Text not yet written; in a held file all the text since Open.
        std::string pending;
        std::size_t offset = 0;  // where the next write lands in the file
        std::size_t written = 0;  // held: how much of pending the file holds
        // The file as this object left it (dev, ino, size, times) after its
        // open and after each write.
        struct stat left {};
        Restore restore;
        bool WriteOut();
        // Marks the file failed and notes the failure (reason: errno, 0
        // when the system gave none).
        void Fail(int reason);
        // Held: the file's contents replaced by pending, under the lock;
        // system calls only. With onlyAsLeft (a stop) only while the file is
        // still as this object left it; otherwise it is left as it is.
        bool Rewrite(bool onlyAsLeft);
        // Appending: pending added at the end of the file, under the lock.
        bool Append();

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;
    };
    void Link();
    void Unlink();

    Buffer buffer_;
    // The open held files, for WriteOutAll.
    CliOutputFile* previous_ = nullptr;
    CliOutputFile* next_ = nullptr;
    bool linked_ = false;
};

// The first write of this process's output that failed: a file's (its name
// as given) or standard output's, with the system's reason (errno). Every
// CliOutputFile notes its own failures (a write, a truncation, a close); the
// entry and the batch runner tell them. A file that could not be written
// whole must never look finished without a failure status, and one failure
// is told once, whatever writes follow it.
namespace cliwrite {
// Keep the first failure of a file (its name as given) and, apart, the
// first of standard output (told as "standard output").
void NoteFailure(const std::string& name, int error);
void NoteStandardOutputFailure(int error);
// Writes the bytes to out and flushes it; a failure of standard output is
// noted. False when the bytes did not all go out.
bool WriteStandard(std::FILE* out, const char* bytes, std::size_t size);
// How many failures were noted so far (the first of each kind kept, every
// later one counted): a caller sees whether its own work failed.
unsigned long Count();
// Whether a failure of a file / of standard output was noted since Reset.
bool FileFailed();
bool StandardOutputFailed();
// Prints "Error: Unable to write NAME: REASON" on standard error for each
// noted failure not told yet; true when any failure was noted since Reset.
bool Tell();
// Forgets every failure noted: a batch run starts afresh.
void Reset();
}  // namespace cliwrite

// For tests: called inside each rewrite of a held file, with the lock taken,
// between the truncation and the write; null for none.
void SetCliRewritePause(void (*pause)());

// The text of the invocation's report as the commands wrote it into the
// output file: what -o copies to the console. PRZM empties it before a
// command runs; null when no report file was opened since.
void ResetCliReportCopy();
const std::string* CliReportCopy();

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
    // "a0".."e5" (prefix 1..5, suffix 4..9) or "N_D" / "NN_D" with N 0..11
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
    // invocation output file name when it cannot be opened or is not a
    // regular file. The report is held and written when the command is done
    // (the object is destroyed), on the error paths as well.
    void OpenOutputFile();
    // Writes the report held so far and closes the output file (as the
    // destructor does).
    void CloseOutputFile() { output_.Close(); }
    // The invocation host name; a blank and the device name when one is
    // named; two blanks. No line end.
    void WriteHostDeviceLine();
    // Up to 8 hexadecimal digits; an empty text gives 0. 1 on success, else 0.
    int ParseHex(const std::string& text, uint32_t& value);

    const ArgList& GetArguments() const { return arguments_; }
    const ArgList& GetValidSwitches() const { return validSwitches_; }

protected:
    // A line end: newline and flush of the output file (a held report goes
    // out when the command is done).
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
