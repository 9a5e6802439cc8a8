/*
 * Implements the component number list. Inside the object it is kept free of duplicates by
 * AddComponentNumber and _setComponentNumbers, but restoreGuts stores whatever the stream holds.
 * UpdateComponentList compares the type and the numbers as multisets and, on a difference, copies
 * through operator=, which takes the time stamp and notifies. The direct edit methods leave the
 * time stamp alone.
 */
#include "model/qw_component_list.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"
#include "model/qw_model_support.h"

// The error is raised with the index and the current count, so an empty list rejects every index.
int QW_ComponentList::GetComponentNumberAt(unsigned int index) const {
    if (index >= numbers_.size()) {
        uint32_t count = static_cast<uint32_t>(numbers_.size());
        QW_RaiseError("QW_ComponentList::GetComponentNumberAt", 1, index, count, 0, 0,
                      "QW_ComponentList::GetComponentNumberAt: %d %d", static_cast<int>(index),
                      static_cast<int>(count));
    }
    return numbers_[index];
}

// For example, on {3, 5} adding 5 changes nothing and returns 2, while adding 7 gives {3, 5, 7}
// and returns 3.
int QW_ComponentList::AddComponentNumber(int number) {
    if (ContainsComponentNumber(number) == 0) numbers_.push_back(number);
    return GetNumberComponents();
}

// Removes only the first match. An absent number leaves the list unchanged, and the unchanged
// count is returned.
int QW_ComponentList::RemoveComponentNumber(int number) {
    auto it = std::find(numbers_.begin(), numbers_.end(), number);
    if (it != numbers_.end()) numbers_.erase(it);
    return GetNumberComponents();
}

// The set keeps the first of equal numbers and preserves input order. For example, {4, 2, 4, 7}
// becomes {4, 2, 7}.
void QW_ComponentList::_setComponentNumbers(const std::vector<int>& numbers) {
    std::unordered_set<int> seen;
    numbers_.clear();
    for (int n : numbers)
        if (seen.insert(n).second) numbers_.push_back(n);
}

int QW_ComponentList::ContainsComponentNumber(int number) const {
    return std::find(numbers_.begin(), numbers_.end(), number) != numbers_.end() ? 1 : 0;
}

QW_ComponentList& QW_ComponentList::operator=(const QW_ComponentList& other) {
    if (&other == this) return *this;
    numbers_ = other.numbers_;
    type_ = other.type_;
    QW_Object::operator=(other);
    return *this;
}

int QW_ComponentList::UpdateComponentList(const QW_ComponentList& other) {
    if (&other == this) return 0;
    int changed = 0;
    // A type difference always counts as a change. It is traced only when this list's own type is
    // neither 0 nor 3, so filling a list of kNone is not traced.
    if (type_ != other.type_) {
        changed = 1;
        if (type_ != 0 && type_ != 3)
            QW_Trace("QW_ComponentList::UpdateComponentList: Unequal types %d, %d", type_, other.type_);
    }
    // Order does not matter: {1, 2} against {2, 1} is no change, but {1, 2} against {1, 2, 2} is.
    if (!qw_model::SameMultiset(numbers_, other.numbers_)) changed = 1;
    // Copying through operator= takes the other's time stamp and notifies observers, and does so
    // only when something differed.
    if (changed == 1) *this = other;
    return changed;
}

int QW_ComponentList::_convertToComponetType(unsigned int value) {
    // For example, 2 is kept as kEnclosurePrefixes, while 3 is traced and becomes kNone.
    return qw_model::KeepBelowTraceBound(value, 3, kNone, "QW_ComponentList::_convertToComponetType: %d %d");
}

void QW_ComponentList::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // The type, the count and each number are written in this order, which restoreGuts reads back.
    out.PutUInt(static_cast<unsigned int>(type_));
    out.PutUInt(static_cast<unsigned int>(numbers_.size()));
    for (int n : numbers_) out.PutUInt(static_cast<unsigned int>(n));
}

void QW_ComponentList::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    unsigned int type = in.GetUInt();
    if (in.fail()) return;
    // The type is stored before the numbers are read, and the old numbers are cleared first. A
    // stream that fails inside the list leaves the new type with only the numbers read so far.
    type_ = _convertToComponetType(type);
    numbers_.clear();
    uint32_t count = in.GetCount(4);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned int n = in.GetUInt();
        if (in.fail()) return;
        // Numbers are taken as streamed, and duplicates are not removed.
        numbers_.push_back(static_cast<int>(n));
    }
}
