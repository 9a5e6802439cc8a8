#include "cli/stop_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace stopsignal {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kMaxActions = 4;

// The number of open holds, and kStopping once a handler has begun to end
// the process: from then on nothing may change what the actions read.
constexpr unsigned kStopping = 1u << 31;
std::atomic<unsigned> g_state{0};
// A signal that arrived inside a hold, for the hold's end to act on.
std::atomic<int> g_pending{0};
std::atomic<Action> g_actions[kMaxActions] = {};
std::atomic<bool> g_installed{false};

[[noreturn]] void EndBy(int signal) {
    for (const std::atomic<Action>& slot : g_actions) {
        Action action = slot.load();
        if (action != nullptr) action();
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // Only if the signal could not end the process.
    ::_exit(128 + signal);
}

// Ends the process when no hold is open; false when one is (or another
// thread is already ending it).
bool TryToEnd(int signal) {
    unsigned expected = 0;
    if (!g_state.compare_exchange_strong(expected, kStopping)) return false;
    EndBy(signal);
}

void OnStopSignal(int signal) {
    for (;;) {
        if (TryToEnd(signal)) return;
        const unsigned state = g_state.load();
        if ((state & kStopping) != 0) return;
        if (state == 0) continue;
        g_pending.store(signal);
        // The hold may have ended between the two looks, before it could see
        // the signal: then it is this handler's to end the process.
        if (g_state.load() != 0) return;
    }
}

}  // namespace

void InstallHandlers() {
    if (g_installed.exchange(true)) return;
    for (int signal : kSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0) continue;
        // A signal the caller had ignored (nohup, a background job) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

bool AddAction(Action action) {
    for (std::atomic<Action>& slot : g_actions) {
        Action current = slot.load();
        if (current == action) return true;
        if (current == nullptr && slot.compare_exchange_strong(current, action)) return true;
        if (current == action) return true;
    }
    return false;
}

Hold::Hold() {
    unsigned state = g_state.load();
    for (;;) {
        if ((state & kStopping) != 0) {
            // Another thread is ending the process with what is in place now.
            for (;;) ::pause();
        }
        if (g_state.compare_exchange_weak(state, state + 1)) return;
    }
}

Hold::~Hold() {
    if (g_state.fetch_sub(1) != 1) return;
    // The usual end: no signal came. One that comes after this look finds no
    // hold open and ends the process itself.
    if (g_pending.load() == 0) return;
    const int signal = g_pending.exchange(0);
    if (signal != 0 && !TryToEnd(signal)) g_pending.store(signal);
}

}  // namespace stopsignal
