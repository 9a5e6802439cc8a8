/*
 * Holds one process-wide cabinet parent lookup; a null cabinet or a missing lookup yields nullptr.
 */
#include "model/qw_subsystem_link.h"

namespace {
QW_CabinetParentLookup g_lookup = nullptr;
}

QW_CabinetParentLookup QW_SetCabinetParentLookup(QW_CabinetParentLookup lookup) {
    QW_CabinetParentLookup previous = g_lookup;
    g_lookup = lookup;
    return previous;
}

QW_SubsystemLink* QW_GetCabinetParent(const QW_Cabinet* cabinet) {
    if (cabinet == nullptr || g_lookup == nullptr) return nullptr;
    return g_lookup(cabinet);
}
