// Observers of model objects, with delayed notification: while a poll result
// is merged into the model, notifications are queued and delivered together
// once the model is consistent again.
#pragma once

#include <cstddef>
#include <list>

class QW_Object;
class QW_SPSubsystem;
class QW_LUN;

class QW_ObjectObserver {
public:
    virtual ~QW_ObjectObserver();
    // 1 means the observer is finished: the notifier deregisters and deletes it.
    virtual int Notify(QW_Object* changed) = 0;

    static int SetDelayedNotification(int on);
    static int IsDelayedNotification();
    static void NotifyApplication(QW_ObjectObserver* observer, QW_Object* object);
    static int PerformDelayedNotification();
    // Removes every queued pair of this observer.
    void RemoveSelfFromQueue();
    // Removes every queued pair that names the object (an object being
    // destroyed; only one that was ever queued comes here).
    static void RemoveObjectFromQueue(const QW_Object* object);
    static size_t QueuedCount();

    // Switches delayed mode on for a scope and restores the previous mode on
    // every exit path, exceptions included.
    class DelayedScope {
    public:
        DelayedScope();
        ~DelayedScope();
        DelayedScope(const DelayedScope&) = delete;
        DelayedScope& operator=(const DelayedScope&) = delete;

    private:
        int previous_;
    };
};

class QW_LunObserver {
public:
    virtual ~QW_LunObserver() = default;
    // 1 means finished: the subsystem deregisters and deletes the observer.
    virtual int Notify(QW_SPSubsystem* subsystem, QW_LUN* lun) = 0;
};
