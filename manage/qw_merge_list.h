// Helpers for merging reply objects into the model: which entries of a reply
// a merge step consumed, and ownership of a reply's objects for the caller
// of a merge.
#pragma once

#include <cstddef>
#include <vector>

#include "manage/qw_request.h"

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
