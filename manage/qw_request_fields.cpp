/*
 * Restore rules for 4-byte stream values: keep the value as read, pass it through BooleanConvert,
 * or turn any non-zero value into 1.
 */
#include "manage/qw_request_fields.h"

#include "foundation/qw_globals.h"

namespace qw_fields {

int Raw(unsigned int value) { return static_cast<int>(value); }

int Boolean(unsigned int value) { return QW_GLOBALS::BooleanConvert(static_cast<int>(value)); }

int Normalised(unsigned int value) { return value != 0 ? 1 : 0; }

}  // namespace qw_fields
