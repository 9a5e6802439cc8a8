// The batch runner of qrvxall: runs a script of qrvxcli command lines in one
// process through RunCliInvocation and collects each line's output file
// into one report file.
//
//   qrvxall script-file report-file [-h host] [-d device]
//
// Exit statuses: 0 the whole script ran; 1 report name equals script name;
// 2 script cannot be opened or is larger than 1 MB; 3 report cannot be
// created or written; 5 the temporary output cannot be created, written,
// read back (or is no longer the file the run made), or the report's kept
// copy cannot be kept or read; 6 standard output cannot be written; 8
// wrong arguments. A line that fails, or writes nothing, does not stop the
// run; a line of blanks only is skipped. A failed write ends the run at
// the first line whose text cannot get into the report whole, with
// "Error: Unable to write NAME: REASON" on standard error; standard
// output's failure is told once (by the line it happened in, or when the
// script is done) and the run goes on to its end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace batch {

// The most of a script the runner reads.
constexpr std::size_t kMaxScriptBytes = 1048576;

// Runs one script line's argument vector through RunCliInvocation with a
// fresh result text, which is then copied into result. Inside a line -help
// does not end the process: the help text goes into the line's output file.
int RunScriptLine(std::string& result, int argc, const char* const* argv);

// What the runner does outside itself; tests replace the pieces.
struct Hooks {
    // Runs one argument vector (RunScriptLine by default).
    std::function<int(std::string& result, int argc, const char* const* argv)> runLine;
    // The pause after each line (2 seconds by default).
    std::function<void()> wait;
};
Hooks DefaultHooks();

// One script line as the scan found it.
struct ScriptLine {
    std::string text;
    bool ended = true;  // false for a last line without a line end
};

// Cuts the script bytes into non-empty lines: CR or LF end a line, the scan
// stops at the first byte 0xFF.
std::vector<ScriptLine> SplitScript(const std::string& bytes);
// The words of a line: runs of blanks separate them (a tab is part of a word).
std::vector<std::string> SplitWords(const std::string& line);
// The argument vector of a line: its first word, -h host and -d device when
// given, -f and the temporary file, then the line's other words.
std::vector<std::string> BuildArguments(const std::vector<std::string>& words, const std::string& host,
                                        const std::string& device, const std::string& temporaryName);
// "out" + number + ".txt", the number going up from start (modulo 100,000)
// while a file (or a link, even a dangling one) of that name exists in the
// current directory.
std::string ChooseTemporaryName(unsigned int start);

// Registers what a stop signal does to a run (stopsignal actions): the
// report gets the whole lines run so far, the temporary file is removed.
void AddStopActions();

int RunBatch(int argc, const char* const* argv, const Hooks& hooks);

}  // namespace batch
