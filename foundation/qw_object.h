// QW_Object: the base of every model object, request, error and revision
// record. It adds to the persistent base the time of the last change, the
// observers told of changes, and expansion descriptors that carry extra
// fields without changing a class's own stream layout.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "foundation/qw_class_ids.h"
#include "platform/persist.h"
#include "platform/time.h"

class QW_ObjectObserver;
class QW_ExpansionDescriptor;

class QW_Object : public platform::Persistent {
public:
    QW_Object();                       // time stamp now, no observers, no descriptors
    QW_Object(const QW_Object& other);  // copies the time stamp only
    ~QW_Object() override = 0;

    // Copies the time stamp (neither list) and notifies this object's observers.
    QW_Object& operator=(const QW_Object& other);
    // The result of the virtual _objectEqual.
    int operator==(const QW_Object& other) const { return _objectEqual(&other); }

    // Identity unless a class compares contents.
    virtual int _objectEqual(const QW_Object* other) const { return other == this ? 1 : 0; }
    // Appends this object when since is strictly earlier than its time stamp;
    // containers also walk their parts.
    virtual void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since);

    // No duplicate check: an observer registered twice is notified twice.
    QW_Object* RegisterObserver(QW_ObjectObserver* observer);
    // Removes the first entry that is this observer and its queued
    // notifications; returns it, or nullptr (with a trace) when not registered.
    QW_ObjectObserver* DeregisterObserver(QW_ObjectObserver* observer);
    // Removes every remaining entry of an observer that is about to be
    // deleted (one registered twice), without a trace.
    void _forgetObserver(QW_ObjectObserver* observer);
    bool _isObserver(const QW_ObjectObserver* observer) const;
    void _notifyObservers();
    size_t ObserverCount() const { return observers_.size(); }

    platform::Time GetTimeStamp() const { return timeStamp_; }
    void SetTimeStamp(platform::Time t) { timeStamp_ = t; }

    // Stream part: time stamp, descriptor count, each descriptor as an object
    // record. Restoring replaces the descriptors the object held before.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

    // Expansion items, searched by class ID (first match in list order).
    QW_ExpansionDescriptor* _locateDescriptorByClassID(int classId) const;
    int AddExpansion8BitItem(int classId, unsigned char value);
    int AddExpansion32BitItem(int classId, int value);
    int AddExpansionStringItem(int classId, const std::string& value);
    int AddExpansionQW_ObjectItem(int classId, QW_Object* object);
    void GetExpansion8BitItem(int classId, int index, unsigned char& out) const;
    void GetExpansion32BitItem(int classId, int index, int& out) const;
    void GetExpansionStringItem(int classId, int index, std::string& out) const;
    void GetExpansionQW_ObjectItem(int classId, int index, QW_Object& out) const;
    // Deletes every descriptor of the class ID with its object items; returns
    // the number of descriptors left.
    int RemoveExpansionItems(int classId);
    // Deletes every descriptor (used before restoring into an object already in use).
    void ClearExpansionDescriptors();
    size_t ExpansionDescriptorCount() const { return descriptors_.size(); }
    const std::list<QW_ExpansionDescriptor*>& ExpansionDescriptors() const { return descriptors_; }

private:
    void NotifyFrom(const char* nullTrace);

    friend class QW_ObjectObserver;

    platform::Time timeStamp_;
    // Set by the notification queue the first time it holds this object
    // (on the thread that owns the model). Only such an object looks at the
    // process-wide queue when it goes: one that was never queued (decoded
    // and dropped on another thread, say) touches no shared state.
    bool everQueued_ = false;
    std::list<QW_ObjectObserver*> observers_;         // not owned
    std::list<QW_ExpansionDescriptor*> descriptors_;  // owned
};

// Boilerplate of a concrete persistent class: class ID, creation, copy.
// Put QW_DECLARE_PERSISTENT(Class) in the class body and
// QW_DEFINE_PERSISTENT(Class, id, "Name") in its source file; register the
// class with QW_REGISTER_CLASS(Class) from its subsystem's registration function.
#define QW_DECLARE_PERSISTENT(Class)                         \
public:                                                      \
    static constexpr uint16_t kClassId = Class##_ClassId;    \
    uint16_t isA() const override { return kClassId; }       \
    Class* newSpecies() const override { return new Class; } \
    Class* copy() const override { return new Class(*this); } \
    static platform::Persistent* CreateInstance() { return new Class; }

#define QW_REGISTER_CLASS(Class) \
    platform::ClassRegistry::Register(Class::kClassId, #Class, &Class::CreateInstance)
