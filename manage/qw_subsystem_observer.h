// Observers that the manager tells when it adds a subsystem to management or
// removes one.
#pragma once

class QW_Subsystem;

class QW_SubsystemObserver {
public:
    QW_SubsystemObserver() = default;
    virtual ~QW_SubsystemObserver() = default;
    // Returns 1 when the observer is finished: the manager then deregisters
    // and deletes it.
    virtual int Notify(QW_Subsystem* subsystem) = 0;
    // Observers are the same only when they are the same object.
    int operator==(const QW_SubsystemObserver& other) const { return this == &other ? 1 : 0; }
};
