// A typed set of component numbers a subsystem keeps and the agent sends in
// every poll reply: the LUN numbers of an SP subsystem, or the prefixes of
// the enclosures attached to a DPE array.
#pragma once

#include <vector>

#include "foundation/qw_object.h"

class QW_ComponentList : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_ComponentList)
public:
    // Component types.
    enum : int { kNone = 0, kLunNumbers = 1, kEnclosurePrefixes = 2 };

    QW_ComponentList() = default;
    explicit QW_ComponentList(int componentType) : type_(componentType) {}
    QW_ComponentList(const QW_ComponentList& other) = default;
    ~QW_ComponentList() override = default;

    int GetComponentType() const { return type_; }
    int GetNumberComponents() const { return static_cast<int>(numbers_.size()); }
    // Traces and throws QW_ERROR (reason 1) for an index out of range.
    int GetComponentNumberAt(unsigned int index) const;
    // Appends unless listed; returns the count. Neither adding nor removing
    // changes the time of change or notifies anybody.
    int AddComponentNumber(int number);
    int RemoveComponentNumber(int number);
    int ContainsComponentNumber(int number) const;
    // Replaces the numbers in one step (the first of equal numbers kept), for
    // callers that rebuild a long list; the time stamp is left as it is.
    void _setComponentNumbers(const std::vector<int>& numbers);
    // 1 when the list changed after the time.
    int ChangedSince(const platform::Time& time) const { return time < GetTimeStamp() ? 1 : 0; }

    // Assignment: the list and the type are copied, then the time stamp is
    // taken and the observers are told.
    QW_ComponentList& operator=(const QW_ComponentList& other);
    // The merge: 1 when the type or the numbers (as a multiset, in any
    // order) differ; the list then becomes a copy of the other.
    int UpdateComponentList(const QW_ComponentList& other);

    // Below 3 kept; otherwise traced and 0.
    static int _convertToComponetType(unsigned int value);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    std::vector<int> numbers_;
    int type_ = kNone;
};
