// The polled state of one cabinet or enclosure: its location, fault and
// rackmount flags, chassis serial number and connection state.
#pragma once

#include <string>

#include "foundation/qw_object.h"

class QW_CabinetState : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_CabinetState)
public:
    // Connection states (QW_RAIDXX_GLOBALS::GetConnectionStateAsString).
    enum : int { kMissing = 0, kPresent = 1, kDegraded = 2, kBypassed = 3, kFailed = 4, kNotReceived = 5 };

    // Prefix 0, faulted, rackmount, no serial number, no state received.
    QW_CabinetState() = default;
    // That prefix, not faulted, rackmount, no serial number, no state received.
    explicit QW_CabinetState(int prefix) : prefix_(prefix), fault_(0) {}
    QW_CabinetState(int prefix, int fault, int rackmount, const std::string& serialNumber, int connectionState)
        : prefix_(prefix),
          fault_(fault),
          rackmount_(rackmount),
          serialNumber_(serialNumber),
          connectionState_(connectionState) {}
    QW_CabinetState(const QW_CabinetState& other) = default;
    ~QW_CabinetState() override = default;

    int GetPrefix() const { return prefix_; }
    int IsFaulted() const { return fault_; }
    int IsRackmount() const { return rackmount_; }
    const std::string& GetSerialNumber() const { return serialNumber_; }
    int GetConnectionState() const { return connectionState_; }
    std::string GetEnclosureName() const;

    int operator=(const QW_CabinetState& other);
    void _assign(const QW_CabinetState& other);

    // Below 5 kept; otherwise traced and 5.
    static int _connectionStateConvert(unsigned int value);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int prefix_ = 0;
    int fault_ = 1;
    int rackmount_ = 1;
    std::string serialNumber_;
    int connectionState_ = kNotReceived;
};
