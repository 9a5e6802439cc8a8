// Small helpers shared by the model classes: the range checks applied to
// values read from a stream, and list comparisons.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/persist.h"

namespace qw_model {

// value below bound: kept. Otherwise the trace gets the value alone and the
// fallback is returned.
int KeepBelow(unsigned int value, unsigned int bound, int fallback, const char* traceValue);
// As KeepBelow, the trace getting the value and the bound.
int KeepBelowTraceBound(unsigned int value, unsigned int bound, int fallback, const char* traceValueBound);
// 0 and 1 kept; anything else traced with its value and replaced by 0.
inline int ZeroOrOne(unsigned int value, const char* traceValue) { return KeepBelow(value, 2, 0, traceValue); }
// Any non-zero value is 1, silently.
inline int NonZero(unsigned int value) { return value != 0 ? 1 : 0; }

// The location rules of the located parts. InitializeLocation sets a
// location and first traces one that was already set (both values non-zero)
// with the trace's two %d. CopyLocation takes another part's location and,
// when that overwrites a set location with a different one, first traces
// old and new (four %d).
void InitializeLocation(int& prefix, int& suffix, int newPrefix, int newSuffix, const char* traceOld);
void CopyLocation(int& prefix, int& suffix, int newPrefix, int newSuffix, const char* traceOldNew);

// Reads a prefix and a suffix (unsigned ints) and stores them through the
// device converters; false, with nothing stored, when the stream failed.
bool ReadLocation(platform::InStream& in, int& prefix, int& suffix);

// Two lists hold the same values the same number of times, in any order.
template <class T>
bool SameMultiset(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    std::vector<T> x(a), y(b);
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

// Smallest record a reader can meet for a contained object: a nil or a back
// reference ('@' and a 4-byte index).
inline constexpr size_t kMinObjectRecordBytes = 5;

}  // namespace qw_model
