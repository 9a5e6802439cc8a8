// QW_DeviceFilter: selects devices by device type, prefix and suffix. Each
// place holds a concrete code or its "any" value, one past the largest valid
// code of that place (13 for the type, 19 for the prefix, 14 for the suffix).
#pragma once

class QW_DeviceFilter {
public:
    static constexpr int kAnyDeviceType = 13;
    static constexpr int kAnyPrefix = 19;
    static constexpr int kAnySuffix = 14;

    QW_DeviceFilter(int deviceType, int prefix, int suffix)
        : deviceType_(deviceType), prefix_(prefix), suffix_(suffix) {}
    QW_DeviceFilter(const QW_DeviceFilter&) = default;
    QW_DeviceFilter& operator=(const QW_DeviceFilter&) = default;
    ~QW_DeviceFilter() = default;

    // Two filters are equal only when they are the same object.
    bool operator==(const QW_DeviceFilter& other) const { return this == &other; }

    int GetDeviceType() const { return deviceType_; }
    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }

    // A device matches when each place of the filter equals the device's
    // value or is that place's "any" value.
    bool Matches(int deviceType, int prefix, int suffix) const {
        return (deviceType_ == kAnyDeviceType || deviceType_ == deviceType) &&
               (prefix_ == kAnyPrefix || prefix_ == prefix) &&
               (suffix_ == kAnySuffix || suffix_ == suffix);
    }

private:
    int deviceType_;
    int prefix_;
    int suffix_;
};
