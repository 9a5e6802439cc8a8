// The process-wide handler for an allocation that yields no object. The
// command-line engine installs its handler at start-up; the foundation only
// calls it, so that it does not depend on the engine.
#pragma once

using QW_OutOfMemoryHandler = void (*)();

// Installs the handler (nullptr restores the default); returns the previous one.
QW_OutOfMemoryHandler QW_SetOutOfMemoryHandler(QW_OutOfMemoryHandler handler);

// Runs the installed handler. The default writes "Out of Memory!" to
// standard output and ends the process with status -1. Never returns.
[[noreturn]] void HandleOutOfMemory();
