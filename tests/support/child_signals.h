// For a process a test starts and then stops with a signal: the test runner
// may itself ignore or block SIGINT, SIGHUP or SIGTERM (run under nohup, or
// from a shell that traps them), and a child inherits that, so the signal the
// test sends would do nothing. Called in the child before it runs or execs
// anything.
#pragma once

namespace testsupport {

// SIGINT, SIGHUP and SIGTERM back to their default actions and unblocked;
// async-signal-safe (fit for the child of a fork in a threaded test).
void DefaultStopSignals();

}  // namespace testsupport
