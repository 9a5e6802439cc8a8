// The class-ID gate of the manager: the process-wide class-ID table.
#include "foundation/qw_app_revision.h"
#include "manage/qw_raidxx.h"

namespace {

const QW_UniqueTable& ClassTable() {
    static const QW_UniqueTable table;
    return table;
}

}  // namespace

int QW_RAIDXX::GetHighestID(int classId) { return ClassTable().GetHighestID(classId); }
