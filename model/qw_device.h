// QW_Device: the abstract base of every hardware unit a cabinet holds (disk,
// fan, power supply, battery, LCC, SP, PCMCIA card). A unit is located by a
// prefix (bus, cabinet or enclosure) and a suffix (unit letter or disk slot)
// and carries a device state. The static converters here are the range
// checks every class applies to a device type, prefix, suffix or state read
// from a stream.
#pragma once

#include <string>

#include "foundation/qw_object.h"

class QW_Cabinet;

class QW_Device : public QW_Object {
public:
    // Device types (GetDeviceType).
    enum : int {
        kTypeDisk = 0,
        kTypeFan = 2,
        kTypePower = 3,
        kTypeSP = 4,
        kTypeBattery = 5,
        kTypePCMCIA = 8,
        kTypeLCC = 9,
        kTypeBattery2 = 10,
        kTypeNone = 12,
        kTypeCount = 13,  // one past the last code; the device filters' wildcard
    };
    // Location bounds: prefixes 0..18, suffixes 0..13 (19 and 14 are the wildcards).
    enum : int { kPrefixCount = 19, kSuffixCount = 14 };
    // Device states (GetState).
    enum : int {
        kStateInvalid = 0,
        kStateEmpty = 1,
        kStateRemoved = 2,
        kStatePresent = 3,
        kStateFaulted = 4,
        kStateCharging = 5,
        kStatePoweringUp = 6,
        kStateFormatting = 7,
        kStateCount = 8,
    };

    QW_Device(int type, int prefix, int suffix, int state);
    // Copies type, location and state; the parent is not copied.
    QW_Device(const QW_Device& other);
    ~QW_Device() override = 0;

    virtual int IsFaulted() const;        // state 0, 2 or 4
    virtual int IsTransitioning() const;  // state 5, 6 or 7
    virtual int IsEmpty() const;
    virtual int IsRemoved() const;
    virtual int IsPresent() const;
    virtual int IsCharging() const;
    virtual int IsPoweringUp() const;
    virtual int IsFormatting() const;
    virtual int GetDeviceType() const = 0;
    virtual std::string GetDeviceName() const = 0;
    virtual std::string GetStateAsString() const;
    // Sets the location; overwriting a set location is traced, not refused.
    virtual void InitializeLocation(int prefix, int suffix);
    // Removed -> Empty (observers notified, no new time stamp); 1 when done.
    virtual int ClearRemoved();

    int GetState() const { return state_; }
    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }
    std::string GetPrefixAsString() const;
    std::string GetSuffixAsString() const;

    QW_Cabinet* GetParent() const { return parent_; }
    void SetParent(QW_Cabinet* cabinet) { parent_ = cabinet; }

    // Range checks for values read from a stream: a value below the bound is
    // kept, anything else (negative values included) is traced and replaced.
    static int DeviceTypeConvert(unsigned int value);    // bound 13, fallback 12
    static int DevicePrefixConvert(unsigned int value);  // bound 19, fallback 0
    static int DeviceSuffixConvert(unsigned int value);  // bound 14, fallback 0
    static int DeviceStateConvert(unsigned int value);   // bound 8, fallback 0

    // Compare-and-copy merge of the device part: 1 when something changed.
    int operator=(const QW_Device& other);
    // Copy worker (every model class names its copy worker _assign): location
    // (traced when a real location is overwritten), state by the device-state
    // rule, then time stamp and notification.
    void _assign(const QW_Device& other);
    // Applies the device-state rule; 0 when the value equals the current state.
    int UpdateState(int newState);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

protected:
    // The device-state rule: a polled Empty turns a unit that is neither
    // invalid nor Empty into Removed; any other value is taken as it is.
    int _ruleState(int newState) const;
    void _setState(int state) { state_ = state; }

private:
    int deviceType_;
    int prefix_;
    int suffix_;
    int state_;
    QW_Cabinet* parent_ = nullptr;  // not owned, not streamed, not copied
};
