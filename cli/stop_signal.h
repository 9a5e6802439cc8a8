// What the programs do when SIGTERM, SIGINT or SIGHUP stops them: the
// actions added here run (the held report reaches its file, the batch
// runner's temporary file goes), then the process ends by the same signal,
// so its exit status stays the signal's.
//
// The actions run inside the signal handler and may use only
// async-signal-safe calls on memory that is already allocated. Code that
// changes what an action reads marks that stretch with a StopSignalHold: a
// signal that arrives inside it waits until the outermost hold ends.
#pragma once

namespace stopsignal {

using Action = void (*)();

// Installs the handlers (once; later calls do nothing).
void InstallHandlers();
// Adds an action, run in the order added; an action added twice runs once.
// Up to 4 actions; false when there is no room left.
bool AddAction(Action action);

// While one exists a stop signal is held back. Holds nest; the outermost
// one that ends runs the actions and ends the process when a signal came.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

}  // namespace stopsignal
