// Small operating-system services: names of this host, user and process,
// the current directory, system error texts.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The local host name (gethostname); empty when it cannot be read.
std::string HostName();
// Makes HostName (and so every name and address derived from it) give name
// instead of the system's; an empty name restores the system's. For a
// process that serves on one address only and names itself by it; set it
// before other threads start.
void SetHostNameOverride(const std::string& name);
// The fully qualified name of the local host as the resolver gives it
// (canonical name of HostName()); the plain host name when the resolver has
// none, empty when even that cannot be read.
std::string CanonicalHostName();
// The name of the user the process runs as (password database); empty when
// the user has no entry.
std::string UserName();
int ProcessId();
// The kernel's id of the calling thread.
int CurrentThreadId();
// The current directory; "." when it cannot be read.
std::string CurrentDirectory();
// The separator between the parts of a path.
inline constexpr char kPathSeparator[] = "/";
// The calling thread's last system error code (errno).
int LastError();
// The C library's text for a system error code; empty when the library has
// no text of its own for the code.
std::string SystemErrorText(int code);
// A text from outside as it may appear in a log line: printable ASCII kept,
// every other byte (and the backslash) as \xNN, at most limit bytes of it
// followed by "..." when there were more.
std::string PrintableText(const std::string& text, size_t limit);
// Sets the C library's allocator up for a process that builds a model of
// many small objects from a reply of megabytes and then ends: the heap grows
// in large steps and keeps what is freed instead of handing pages back and
// faulting them in again. Call first thing in main.
void TuneHeapForShortLivedProcess();
// Suspends the calling thread; negative counts do not sleep.
void SleepSeconds(int seconds);

}  // namespace platform
