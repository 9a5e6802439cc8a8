/*
 * Wraps the library's what-string, the given origin and description, and four debug values into
 * one error value.
 */
#include "connect/qw_page_errors.h"

#include "foundation/qw_revision.h"

QW_DebugErrorMessage QW_PageError(const char* origin, const char* description, uint32_t debug1,
                                  uint32_t debug2, uint32_t debug3, uint32_t debug4) {
    return QW_DebugErrorMessage(QW_ConnectWhatString(), origin, description, debug1, debug2,
                                debug3, debug4);
}
