#include "model/qw_register.h"

#include "foundation/qw_object.h"

void QW_RegisterModelClasses() {
    // One QW_REGISTER_CLASS line per model class.
}
