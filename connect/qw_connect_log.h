// The array access library's log, named "connect": a levelled log
// (QW_Log) without a target until someone opens it. Every record the library
// writes begins with the source position of the writing statement.
#pragma once

#include "foundation/qw_log.h"

// The library's log, built on first use and kept until the program ends.
QW_Log& QW_ConnectLog();

// Starts a record of the level in the library's log, beginning with the
// source position ("qw_scsi_commands.cpp 42: "); the caller writes the text
// and the line end. Nothing is formatted when the record would go nowhere.
#define QW_CONNECT_LOG(level)                      \
    if (QW_ConnectLog().ShouldLog(level) == 0) {   \
    } else                                         \
        QW_ConnectLog().BeginRecord(level) << __FILE_NAME__ << ' ' << __LINE__ << ": "
