#include "manage/qw_register.h"

#include "foundation/qw_object.h"
#include "foundation/qw_register.h"
#include "model/qw_register.h"

void QW_RegisterManageClasses() {
    // One QW_REGISTER_CLASS line per request, host-connection and subsystem class.
}

void QW_RegisterAllClasses() {
    QW_RegisterFoundationClasses();
    QW_RegisterModelClasses();
    QW_RegisterManageClasses();
}
