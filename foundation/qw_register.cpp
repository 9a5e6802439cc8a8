/*
 * Registers each persistent foundation class with the class registry, one QW_REGISTER_CLASS per
 * class, four classes in all.
 */
#include "foundation/qw_register.h"

#include "foundation/qw_app_revision.h"
#include "foundation/qw_error.h"
#include "foundation/qw_event_log_entry.h"
#include "foundation/qw_expansion.h"
#include "foundation/qw_object.h"

void QW_RegisterFoundationClasses() {
    // One QW_REGISTER_CLASS line per foundation class.
    QW_REGISTER_CLASS(QW_ERROR);
    QW_REGISTER_CLASS(QW_ExpansionDescriptor);
    QW_REGISTER_CLASS(QW_EventLogEntry);
    QW_REGISTER_CLASS(QW_AppRevisionObject);
}
