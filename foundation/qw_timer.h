// Watchdog timers around blocking steps. A timer is armed for one step at a
// time: Start(seconds), the step, Stop(). When the time runs out before
// Stop, the process's watchdog thread (platform/watchdog.h, shared by every
// timer) sets the expired flag and calls Expire on that thread.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/watchdog.h"

class QW_Timer {
  public:
    QW_Timer() = default;
    // Stops the watchdog, however long that takes; never throws.
    virtual ~QW_Timer();
    QW_Timer(const QW_Timer&) = delete;
    QW_Timer& operator=(const QW_Timer&) = delete;

    // Arms the timer and returns the id of the calling thread, its owner.
    // Seconds of 0 (or less) arm a timer that never fires. Throws the int 0
    // when the timer is already armed or no watchdog thread can be started.
    int Start(int seconds);
    // Disarms the timer; harmless when it is not armed. Throws the int 0
    // when the watchdog does not end within 5 seconds (it then stays armed).
    void Stop();
    // 1 once the watchdog fired for the current arming.
    int HasExpired() const { return expired_.load(); }
    // What to do when the time runs out; runs on the watchdog thread.
    virtual void Expire() {}

    int GetOwner() const { return owner_; }
    int GetSeconds() const { return seconds_; }

  protected:
    // Disarms without a time limit and without throwing. A subclass that
    // overrides Expire calls it first thing in its own destructor, so that
    // the watchdog never calls into a part already destroyed.
    void StopAndWait() noexcept;

  private:
    int owner_ = -1;
    int seconds_ = 0;
    std::atomic<int> expired_{0};
    bool armed_ = false;
    platform::Watchdog watchdog_;
};

// A watchdog around the steps on a socket. When the time runs
// out it shuts the watched socket down, which ends the call blocked on it
// (connect, send or receive) with a failure; the descriptor itself stays
// open until the owner thread closes it with CloseSocket, so it can never be
// reused under the blocked call.
class QW_SocketTimer : public QW_Timer {
  public:
    QW_SocketTimer() = default;
    // Stops the watchdog, then closes the socket when one is still set.
    ~QW_SocketTimer() override;

    // The descriptor to watch, or -1 for none. The timer does not own it
    // until the end: whoever closes the socket does so through CloseSocket,
    // or forgets it here first (SetSocket(-1)) and closes it afterwards.
    void SetSocket(int fd);
    int GetSocket() const;
    // Closes the socket when one is set and forgets it.
    void CloseSocket();
    // Shuts the socket down (both directions) when one is set.
    void Expire() override;

  private:
    mutable std::mutex mutex_;  // the descriptor is shared with the watchdog thread
    int fd_ = -1;
};
