#include "model/qw_model_support.h"

#include "foundation/qw_trace.h"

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

}  // namespace qw_model
