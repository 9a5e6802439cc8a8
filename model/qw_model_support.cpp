/*
 * Implements the range checks and location helpers the model classes use when reading streams and
 * merging parts; the checks trace a rejected or overwritten value and carry on instead of failing.
 */
#include "model/qw_model_support.h"

#include "foundation/qw_trace.h"
#include "model/qw_device.h"

namespace qw_model {

int KeepBelow(unsigned int value, unsigned int bound, int fallback, const char* traceValue) {
    if (value < bound) return static_cast<int>(value);
    QW_Trace(traceValue, static_cast<int>(value));
    return fallback;
}

int KeepBelowTraceBound(unsigned int value, unsigned int bound, int fallback, const char* traceValueBound) {
    if (value < bound) return static_cast<int>(value);
    QW_Trace(traceValueBound, static_cast<int>(value), static_cast<int>(bound));
    return fallback;
}

void InitializeLocation(int& prefix, int& suffix, int newPrefix, int newSuffix, const char* traceOld) {
    // Both values must be non-zero for the trace: an old (3,0) is replaced silently.
    if (prefix != 0 && suffix != 0) QW_Trace(traceOld, prefix, suffix);
    prefix = newPrefix;
    suffix = newSuffix;
}

void CopyLocation(int& prefix, int& suffix, int newPrefix, int newSuffix, const char* traceOldNew) {
    // Copying (2,5) over (2,5), or anything over (0,5), is not traced.
    if ((prefix != newPrefix || suffix != newSuffix) && prefix != 0 && suffix != 0)
        QW_Trace(traceOldNew, prefix, suffix, newPrefix, newSuffix);
    prefix = newPrefix;
    suffix = newSuffix;
}

bool ReadLocation(platform::InStream& in, int& prefix, int& suffix) {
    unsigned int p = in.GetUInt();
    unsigned int s = in.GetUInt();
    // Both values are read before the check, so nothing is stored after a short read.
    if (in.fail()) return false;
    prefix = QW_Device::DevicePrefixConvert(p);
    suffix = QW_Device::DeviceSuffixConvert(s);
    return true;
}

}  // namespace qw_model
