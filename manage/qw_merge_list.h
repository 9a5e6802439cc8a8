// Helpers for merging reply objects into the model: which entries of a reply
// a merge step consumed, and ownership of a reply's objects for the caller
// of a merge.
#pragma once

#include <cstddef>
#include <vector>

#include "foundation/qw_trace.h"
#include "manage/qw_request.h"
#include "model/qw_component_list.h"

// Marks the entries a merge step consumed; DeleteMarked then deletes them and
// closes the gaps in one pass, keeping the order of the rest.
class QW_MergeMarks {
public:
    explicit QW_MergeMarks(size_t n) : marks_(n, 0) {}
    void Mark(size_t i) { marks_[i] = 1; }
    bool IsMarked(size_t i) const { return marks_[i] != 0; }
    void DeleteMarked(QW_ObjectList& objects) {
        size_t out = 0;
        for (size_t i = 0; i < objects.size(); ++i) {
            if (i < marks_.size() && marks_[i]) {
                delete objects[i];
            } else {
                objects[out++] = objects[i];
            }
        }
        objects.resize(out);
        marks_.assign(objects.size(), 0);
    }

private:
    std::vector<char> marks_;
};

// Owns the objects of a reply while they are merged: whatever no merge step
// consumed is deleted when the holder goes, on every path.
class QW_OwnedObjectList {
public:
    QW_OwnedObjectList() = default;
    explicit QW_OwnedObjectList(const QW_ObjectList& objects) : objects_(objects) {}
    ~QW_OwnedObjectList() { Clear(); }
    QW_OwnedObjectList(const QW_OwnedObjectList&) = delete;
    QW_OwnedObjectList& operator=(const QW_OwnedObjectList&) = delete;

    QW_ObjectList& List() { return objects_; }
    void Clear() {
        for (QW_Object* o : objects_) delete o;
        objects_.clear();
    }

private:
    QW_ObjectList objects_;
};

// Takes a list's changes out of a reply: the first component list of the
// given type updates numbers, and every object of the item class joins items;
// both are marked consumed. Returns 1 when such a component list came.
template <class Item>
int QW_ExtractListChanges(const QW_ObjectList& objects, int type, uint16_t itemClassId, QW_ComponentList& numbers,
                          std::vector<Item*>& items, QW_MergeMarks& consumed, const char* nullTrace) {
    int found = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        QW_Object* object = objects[i];
        if (object == nullptr) {
            QW_Trace(nullTrace, static_cast<int>(i));
            continue;
        }
        if (object->isA() == QW_ComponentList_ClassId && found == 0) {
            auto* list = dynamic_cast<QW_ComponentList*>(object);
            if (list != nullptr && list->GetComponentType() == type) {
                numbers.UpdateComponentList(*list);
                consumed.Mark(i);
                found = 1;
            }
        } else if (object->isA() == itemClassId) {
            if (auto* item = dynamic_cast<Item*>(object)) {
                items.push_back(item);
                consumed.Mark(i);
            }
        }
    }
    return found;
}
