// The device range checks live apart from the rest of QW_Device so that the
// display and stream code can use them without pulling in the device class.
#include "model/qw_device.h"
#include "model/qw_model_support.h"

using qw_model::KeepBelowTraceBound;

int QW_Device::DeviceTypeConvert(unsigned int value) {
    return KeepBelowTraceBound(value, kTypeCount, kTypeNone, "QW_Device::DeviceTypeConvert: %d,%d");
}

int QW_Device::DevicePrefixConvert(unsigned int value) {
    return KeepBelowTraceBound(value, kPrefixCount, 0, "QW_Device::DevicePrefixConvert: %d,%d");
}

int QW_Device::DeviceSuffixConvert(unsigned int value) {
    return KeepBelowTraceBound(value, kSuffixCount, 0, "QW_Device::DeviceSuffixConvert: %d,%d");
}

int QW_Device::DeviceStateConvert(unsigned int value) {
    return KeepBelowTraceBound(value, kStateCount, kStateInvalid, "QW_Device::DeviceStateConvert: %d,%d");
}
