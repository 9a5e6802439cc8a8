// The command-line entry of the engine: runs one command line from start to
// finish and turns every outcome into a console line, the output file's
// contents and a status. qrvxcli calls it once per process, qrvxall once per
// script line in one process.
#pragma once

#include <string>

// argv[0] is the program name and is ignored. Returns 0 when the command
// succeeded, else -1; on failure result receives the text reported (it is
// left unchanged on success). A write of the command's output file or of
// standard output that failed makes the status -1 as well, the command's
// outcome aside, and its "Error: Unable to write NAME: REASON" goes to
// standard error (once: see cliwrite). Installs the engine's out-of-memory
// handler.
int RunCliInvocation(std::string& result, int argc, const char* const* argv);

// Replaces the contents of the named file by the message and a line end.
// When the file cannot be opened, or name is empty, name becomes
// "output.txt" and that file is written; if even that fails nothing is
// written.
void WriteMessageToOutputFile(const char* message, std::string& name);

// The engine's answer to an object creation that yields no object:
// "Out of Memory!" on standard output and in "output.txt". Installed with
// QW_SetOutOfMemoryHandler; HandleOutOfMemory then ends the process with -1.
void CliOutOfMemoryHandler();

// For the batch runner: from now on an object creation that yields no object
// ends only the current invocation ("Application caught fatal exception!")
// instead of the process; the handler the engine installs throws
// std::bad_alloc.
void CliThrowOnOutOfMemory();
