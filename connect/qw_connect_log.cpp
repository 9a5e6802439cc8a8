/*
 * Returns the one "connect" log, built on first call.
 */
#include "connect/qw_connect_log.h"

QW_Log& QW_ConnectLog() {
    static QW_Log log("connect");
    return log;
}
