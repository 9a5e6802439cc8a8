#include "connect/qw_page_errors.h"

#include "foundation/qw_log.h"

const char* QW_PageRevisionText() {
    return "@(#)dovaravovi Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:07";
}

QW_Log& QW_PageLog() {
    static QW_Log log("connect");
    return log;
}

QW_DebugErrorMessage QW_PageError(const char* origin, const char* description, uint32_t debug1,
                                  uint32_t debug2, uint32_t debug3, uint32_t debug4) {
    return QW_DebugErrorMessage(QW_PageRevisionText(), origin, description, debug1, debug2, debug3,
                                debug4);
}
