/*
 * Resets SIGINT, SIGHUP and SIGTERM to their default action with an empty handler mask, and
 * gathers them into one set so that a single pthread_sigmask call unblocks all three.
 */
#include "support/child_signals.h"

#include <signal.h>

#include <initializer_list>

namespace testsupport {

void DefaultStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGHUP, SIGTERM}) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        sigaddset(&set, signal);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace testsupport
