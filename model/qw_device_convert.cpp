// The device range checks live apart from the rest of QW_Device so that the
// display and stream code can use them without pulling in the device class.
#include "foundation/qw_trace.h"
#include "model/qw_device.h"

namespace {

int Bounded(unsigned int value, int bound, int fallback, const char* trace) {
    if (value < static_cast<unsigned int>(bound)) return static_cast<int>(value);
    QW_Trace(trace, static_cast<int>(value), bound);
    return fallback;
}

}  // namespace

int QW_Device::DeviceTypeConvert(unsigned int value) {
    return Bounded(value, kTypeCount, kTypeNone, "QW_Device::DeviceTypeConvert: %d,%d");
}

int QW_Device::DevicePrefixConvert(unsigned int value) {
    return Bounded(value, kPrefixCount, 0, "QW_Device::DevicePrefixConvert: %d,%d");
}

int QW_Device::DeviceSuffixConvert(unsigned int value) {
    return Bounded(value, kSuffixCount, 0, "QW_Device::DeviceSuffixConvert: %d,%d");
}

int QW_Device::DeviceStateConvert(unsigned int value) {
    return Bounded(value, kStateCount, kStateInvalid, "QW_Device::DeviceStateConvert: %d,%d");
}
