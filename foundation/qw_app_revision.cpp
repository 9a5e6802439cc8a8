/*
 * Keeps the table of class levels and the revision record each side sends. The table maps each
 * class ID to itself. The record holds four five-number revisions and a class level. It can be
 * copied and compared, and it is streamed after its QW_Object part, with saveGuts and restoreGuts
 * walking the 21 numbers in the same order.
 */
#include "foundation/qw_app_revision.h"

#include <algorithm>

#include "foundation/qw_trace.h"

QW_UniqueTable::QW_UniqueTable() {
    // Each entry equals its index, so table_[40] is 40. Entry 0 is filled but never returned,
    // because GetHighestID rejects class ID 0.
    for (int i = 0; i < kQW_ClassLevel; ++i) table_[i] = i;
}

int QW_UniqueTable::GetHighestID(int classId) const {
    // The valid range is 1 to 92. For example, classId 93 traces "93 93" and gives 0.
    if (classId < 1 || classId >= kQW_ClassLevel) {
        QW_Trace("QW_UniqueTable::GetHighestID %d %d", classId, kQW_ClassLevel);
        return 0;
    }
    return table_[classId];
}

QW_AppRevisionObject::QW_AppRevisionObject() = default;

QW_AppRevisionObject::QW_AppRevisionObject(int app1, int app2, int app3, int app4, int app5, int raid1, int raid2,
                                           int raid3, int raid4, int raid5, int connect1, int connect2,
                                           int connect3, int connect4, int connect5, int util1, int util2, int util3,
                                           int util4, int util5)
    : app_{app1, app2, app3, app4, app5},
      raid_{raid1, raid2, raid3, raid4, raid5},
      connect_{connect1, connect2, connect3, connect4, connect5},
      util_{util1, util2, util3, util4, util5} {}

// The QW_Object part is built new on purpose: the copy is stamped now.
QW_AppRevisionObject::QW_AppRevisionObject(const QW_AppRevisionObject& other) : QW_Object() { *this = other; }

QW_AppRevisionObject& QW_AppRevisionObject::operator=(const QW_AppRevisionObject& other) {
    if (this == &other) return *this;
    std::copy(std::begin(other.app_), std::end(other.app_), app_);
    std::copy(std::begin(other.raid_), std::end(other.raid_), raid_);
    std::copy(std::begin(other.connect_), std::end(other.connect_), connect_);
    std::copy(std::begin(other.util_), std::end(other.util_), util_);
    // The base object is left alone here, so the copy constructor keeps the fresh stamp of its
    // QW_Object() init.
    classLevel_ = other.classLevel_;
    return *this;
}

int QW_AppRevisionObject::operator!=(const QW_AppRevisionObject& other) const {
    // Records with revisions 3.1.0.0.0 and 3.1.9.9.9, and equal class levels, give 0 here.
    return raid_[0] != other.raid_[0] || raid_[1] != other.raid_[1] || classLevel_ != other.classLevel_ ? 1 : 0;
}

void QW_AppRevisionObject::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // The order is app, raid, connect, util, five numbers each, then the class level. restoreGuts
    // must read the same order, or every field after a change shifts.
    for (const int(*revision)[5] : {&app_, &raid_, &connect_, &util_}) {
        for (int v : *revision) out.PutUInt(static_cast<uint32_t>(v));
    }
    out.PutUInt(static_cast<uint32_t>(classLevel_));
}

void QW_AppRevisionObject::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    for (int(*revision)[5] : {&app_, &raid_, &connect_, &util_}) {
        // A negative number is written as its unsigned pattern, and this cast turns it back into
        // the same int.
        for (int& v : *revision) v = static_cast<int>(in.GetUInt());
    }
    classLevel_ = static_cast<int>(in.GetUInt());
}
