/*
 * Base of the persistent objects: a timestamp, a list of observers told on assignment or on
 * request, and owned expansion descriptors, each found by class ID. The Add methods find or append
 * the descriptor for a class ID and add the item there. The Get methods copy an item out and leave
 * the output untouched when the class or index is absent. saveGuts writes the timestamp and the
 * non-null descriptors, and restoreGuts replaces the descriptors with those read. The destructor
 * frees the descriptors and takes an object that was ever queued out of the observer queue.
 */
#include "foundation/qw_object.h"

#include <algorithm>
#include <memory>
#include <new>

#include "foundation/qw_expansion.h"
#include "foundation/qw_memory.h"
#include "foundation/qw_observer.h"
#include "foundation/qw_trace.h"

QW_Object::QW_Object() : timeStamp_(platform::Time::Now()) {}

// Only the timestamp is copied; the copy starts with none of the source's observers or
// descriptors.
QW_Object::QW_Object(const QW_Object& other) : platform::Persistent(other), timeStamp_(other.timeStamp_) {}

QW_Object::~QW_Object() {
    ClearExpansionDescriptors();
    if (!observers_.empty()) {
        QW_Trace("QW_Object::~QW_Object, entries: %d", static_cast<int>(observers_.size()));
        observers_.clear();
    }
    // A pending notification must never reach an object that is gone.
    if (everQueued_) QW_ObjectObserver::RemoveObjectFromQueue(this);
}

QW_Object& QW_Object::operator=(const QW_Object& other) {
    if (this == &other) return *this;
    timeStamp_ = other.timeStamp_;
    // Assignment counts as a change, so this object's observers are notified.
    NotifyFrom("QW_Object::operator=() NULL observer");
    return *this;
}

void QW_Object::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    // Only strictly newer objects are collected: one stamped exactly at since is left out.
    if (since < timeStamp_) list.push_back(this);
}

// Observers -----------------------------------------------------------------

QW_Object* QW_Object::RegisterObserver(QW_ObjectObserver* observer) {
    // Duplicates and null are not checked. An observer registered twice is notified twice, and a
    // null entry is traced at each notification.
    observers_.push_back(observer);
    return this;
}

QW_ObjectObserver* QW_Object::DeregisterObserver(QW_ObjectObserver* observer) {
    // Only the first match is removed, so a duplicate registration needs one call for each entry.
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) {
        QW_Trace("QW_Object::DeregisterObserver, NULL Observer");
        return nullptr;
    }
    QW_ObjectObserver* found = *it;
    observers_.erase(it);
    // A matched null entry is removed but still yields nullptr, the same result as no match.
    if (found != nullptr) found->RemoveSelfFromQueue();
    return found;
}

// Unlike DeregisterObserver, this removes every equal entry and leaves the notification queue
// alone.
void QW_Object::_forgetObserver(QW_ObjectObserver* observer) { observers_.remove(observer); }

bool QW_Object::_isObserver(const QW_ObjectObserver* observer) const {
    return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
}

void QW_Object::_notifyObservers() { NotifyFrom("QW_Object::_notifyObservers() NULL observer"); }

void QW_Object::NotifyFrom(const char* nullTrace) {
    // Walk a copy: an observer may deregister itself while being notified.
    std::vector<QW_ObjectObserver*> copy(observers_.begin(), observers_.end());
    for (QW_ObjectObserver* observer : copy) {
        if (observer == nullptr) {
            QW_Trace("%s", nullTrace);
            continue;
        }
        // One that left the list meanwhile (and may have been deleted) is skipped.
        if (!_isObserver(observer)) continue;
        QW_ObjectObserver::NotifyApplication(observer, this);
    }
}

// Stream part ---------------------------------------------------------------

void QW_Object::saveGuts(platform::OutStream& out) const {
    out.PutTime(timeStamp_);
    uint32_t count = 0;
    // Null descriptors are neither counted nor written, so the count read back matches the records
    // that follow.
    for (const QW_ExpansionDescriptor* d : descriptors_) count += d != nullptr ? 1 : 0;
    out.PutUInt(count);
    for (const QW_ExpansionDescriptor* d : descriptors_) {
        if (d != nullptr) out.PutEmbedded(*d);
    }
}

void QW_Object::restoreGuts(platform::InStream& in) {
    timeStamp_ = in.GetTime();
    // The smallest record is a back reference: '@' and an int.
    uint32_t count = in.GetCount(5);
    // Descriptors of an earlier life of this object do not survive a restore.
    ClearExpansionDescriptors();
    for (uint32_t i = 0; i < count && in.good(); ++i) {
        auto descriptor = std::make_unique<QW_ExpansionDescriptor>();
        // On a failed read the loop stops, and unique_ptr frees the half-read descriptor; the ones
        // read so far are kept.
        if (!in.GetEmbedded(*descriptor)) break;
        descriptors_.push_back(descriptor.release());
    }
}

// Expansion items -----------------------------------------------------------

QW_ExpansionDescriptor* QW_Object::_locateDescriptorByClassID(int classId) const {
    int position = 0;
    for (QW_ExpansionDescriptor* d : descriptors_) {
        if (d == nullptr) {
            QW_Trace("%s - %s %d", "QW_Object::_locateDescriptorByClassID()", "null at %d", position);
        } else if (d->GetClassID() == classId) {
            // The first descriptor with the class ID wins.
            return d;
        }
        ++position;
    }
    return nullptr;
}

namespace {

// Adds through the descriptor of the class ID, creating and appending one
// when the object has none; returns the new item count of that list.
template <class Add>
int AddThrough(std::list<QW_ExpansionDescriptor*>& descriptors, QW_ExpansionDescriptor* found, int classId,
               Add add) {
    if (found != nullptr) return add(*found);
    // The descriptor is appended only after the add. On an object without class 7, the first
    // AddExpansion8BitItem(7, v) creates it and returns 1, and the next call returns 2.
    auto* d = new (std::nothrow) QW_ExpansionDescriptor(classId);
    if (d == nullptr) HandleOutOfMemory();
    int n = add(*d);
    descriptors.push_back(d);
    return n;
}

}  // namespace

int QW_Object::AddExpansion8BitItem(int classId, unsigned char value) {
    return AddThrough(descriptors_, _locateDescriptorByClassID(classId), classId,
                      [value](QW_ExpansionDescriptor& d) { return d.Add8BitItem(value); });
}

int QW_Object::AddExpansion32BitItem(int classId, int value) {
    return AddThrough(descriptors_, _locateDescriptorByClassID(classId), classId,
                      [value](QW_ExpansionDescriptor& d) { return d.Add32BitItem(value); });
}

int QW_Object::AddExpansionStringItem(int classId, const std::string& value) {
    return AddThrough(descriptors_, _locateDescriptorByClassID(classId), classId,
                      [&value](QW_ExpansionDescriptor& d) { return d.AddStringItem(value); });
}

int QW_Object::AddExpansionQW_ObjectItem(int classId, QW_Object* object) {
    return AddThrough(descriptors_, _locateDescriptorByClassID(classId), classId,
                      [object](QW_ExpansionDescriptor& d) { return d.AddQW_ObjectItem(object); });
}

void QW_Object::GetExpansion8BitItem(int classId, int index, unsigned char& out) const {
    const QW_ExpansionDescriptor* d = _locateDescriptorByClassID(classId);
    // An unknown class or an index out of range leaves out unchanged, so the caller's preset value
    // stays. The range test also keeps Get8BitItem from raising.
    if (d != nullptr && index >= 0 && index < d->Get8BitCount()) out = d->Get8BitItem(index);
}

void QW_Object::GetExpansion32BitItem(int classId, int index, int& out) const {
    const QW_ExpansionDescriptor* d = _locateDescriptorByClassID(classId);
    if (d != nullptr && index >= 0 && index < d->Get32BitCount()) out = d->Get32BitItem(index);
}

void QW_Object::GetExpansionStringItem(int classId, int index, std::string& out) const {
    const QW_ExpansionDescriptor* d = _locateDescriptorByClassID(classId);
    if (d != nullptr && index >= 0 && index < d->GetStringCount()) out = d->GetStringItem(index);
}

void QW_Object::GetExpansionQW_ObjectItem(int classId, int index, QW_Object& out) const {
    const QW_ExpansionDescriptor* d = _locateDescriptorByClassID(classId);
    if (d != nullptr && index >= 0 && index < d->GetQW_ObjectCount()) {
        // Raises for a null entry; only the QW_Object part is assigned.
        const QW_Object* stored = d->GetQW_ObjectItem(index);
        // A qualified call, so no override runs: out takes the stored timestamp, and out's own
        // observers are notified.
        out.QW_Object::operator=(*stored);
    }
}

int QW_Object::RemoveExpansionItems(int classId) {
    for (auto it = descriptors_.begin(); it != descriptors_.end();) {
        if (*it != nullptr && (*it)->GetClassID() == classId) {
            delete *it;
            it = descriptors_.erase(it);
        } else {
            ++it;
        }
    }
    // Returns the number of descriptors left, not items: three descriptors, one of them for the
    // class ID, give 2.
    return static_cast<int>(descriptors_.size());
}

void QW_Object::ClearExpansionDescriptors() {
    // Every object clears on restore and on destruction; almost none has any.
    if (descriptors_.empty()) return;
    // The object owns its descriptors, so each one is deleted here.
    for (QW_ExpansionDescriptor* d : descriptors_) delete d;
    descriptors_.clear();
}
