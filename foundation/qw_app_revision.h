// The revision record each side of an agent connection describes itself
// with, and the table of class levels that decides whether a peer can take
// an object or request of a given class ID.
#pragma once

#include <cstdint>

#include "foundation/qw_object.h"

// One more than the highest persistent class ID this side knows (0x5c).
inline constexpr int kQW_ClassLevel = 93;

class QW_UniqueTable {
public:
    // Entry i is i for every class ID 1 to 92.
    QW_UniqueTable();
    ~QW_UniqueTable() = default;

    // The class level a peer must exceed to accept class ID classId; any ID
    // outside 1 to 92 traces and gives 0.
    int GetHighestID(int classId) const;

private:
    int table_[kQW_ClassLevel];
};

class QW_AppRevisionObject : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_AppRevisionObject)

public:
    // Twenty zeros, class level 93, time stamp now.
    QW_AppRevisionObject();
    // The application, management library, array access library and utility
    // library revisions, five numbers each, most significant first.
    QW_AppRevisionObject(int app1, int app2, int app3, int app4, int app5, int raid1, int raid2, int raid3,
                         int raid4, int raid5, int connect1, int connect2, int connect3, int connect4,
                         int connect5, int util1, int util2, int util3, int util4, int util5);
    // A copy is stamped with the time it is made; the 21 fields are copied.
    QW_AppRevisionObject(const QW_AppRevisionObject& other);
    ~QW_AppRevisionObject() override = default;

    // Copies the 21 fields; the time stamp stays and nobody is notified.
    QW_AppRevisionObject& operator=(const QW_AppRevisionObject& other);
    // 1 when the management library's major or minor revision, or the class
    // levels, differ; the other numbers are not compared.
    int operator!=(const QW_AppRevisionObject& other) const;

    // Number i (0 to 4, most significant first) of each revision; 0 outside.
    int GetApplicationRevision(int i) const { return Part(app_, i); }
    int GetRaidRevision(int i) const { return Part(raid_, i); }
    int GetConnectRevision(int i) const { return Part(connect_, i); }
    int GetUtilRevision(int i) const { return Part(util_, i); }
    int GetClassLevel() const { return classLevel_; }
    // Number i (0 to 4) of the management library's revision; others ignored.
    void SetRaidRevision(int i, int value) {
        if (i >= 0 && i < 5) raid_[i] = value;
    }
    void SetClassLevel(int level) { classLevel_ = level; }

    // The QW_Object part, then the 21 fields as unsigned ints.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    static int Part(const int (&revision)[5], int i) { return i >= 0 && i < 5 ? revision[i] : 0; }

    int app_[5] = {0, 0, 0, 0, 0};
    int raid_[5] = {0, 0, 0, 0, 0};
    int connect_[5] = {0, 0, 0, 0, 0};
    int util_[5] = {0, 0, 0, 0, 0};
    int classLevel_ = kQW_ClassLevel;
};
