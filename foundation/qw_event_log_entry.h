// QW_EventLogEntry: one record of a storage processor's event log: when it
// happened, which unit reported it, the SP event code with its description,
// and the raw codes that came with it. The array event log keeps entries in
// sorted lists by the order and equality defined here.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/qw_object.h"
#include "platform/time.h"

class QW_EventLogEntry : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_EventLogEntry)

public:
    // No time, device type 12 (no unit), everything else 0 or empty.
    QW_EventLogEntry();
    QW_EventLogEntry(int sp, platform::Time eventTime, int deviceType, int prefix, int suffix, int eventCode,
                     uint32_t senseKey2, const std::string& description, int extendedCode1, int extendedCode2);
    // A copy is a new object: it gets a time stamp of its own.
    QW_EventLogEntry(const QW_EventLogEntry& other);
    ~QW_EventLogEntry() override = default;

    // Copies the fields and takes the source's time stamp; observers are notified.
    QW_EventLogEntry& operator=(const QW_EventLogEntry& other);

    int GetSP() const { return sp_; }
    platform::Time GetTime() const { return eventTime_; }
    int GetDeviceType() const { return deviceType_; }
    int GetPrefix() const { return prefix_; }
    int GetSuffix() const { return suffix_; }
    uint32_t GetEventCode() const { return static_cast<uint32_t>(eventCode_); }
    uint32_t GetSenseKey2() const { return senseKey2_; }
    std::string GetDescription() const { return description_; }
    uint32_t GetExtendedCode1() const { return static_cast<uint32_t>(extendedCode1_); }
    uint32_t GetExtendedCode2() const { return static_cast<uint32_t>(extendedCode2_); }

    // 1 when since is earlier than the time of the last change (not the event time).
    int IsChangedSince(platform::Time since) const { return since < GetTimeStamp() ? 1 : 0; }

    // The reporting unit's name for the log report; "Invalid Device", with a
    // trace line, for a device type that names no reporting unit.
    std::string GetCRUAsString() const;
    // One line: time, device, event code, sense key 2, description and the
    // extended codes joined by " : ", then " : " and extra when given.
    std::string AsString(const std::string* extra = nullptr) const;

    // Equal when all ten fields are; an object of another class is unequal (traced).
    int _objectEqual(const QW_Object* other) const override;
    // By event time, description, device type, prefix, suffix, then sense key 2.
    // SP, event code and extended codes do not take part.
    bool operator<(const QW_EventLogEntry& other) const;

    void saveGuts(platform::OutStream& out) const override;
    // Out-of-range SP, device type, prefix and suffix values are replaced
    // (traced); a description whose event code has a table text takes that text.
    void restoreGuts(platform::InStream& in) override;

private:
    int sp_ = 0;
    platform::Time eventTime_;
    int deviceType_ = 12;
    int prefix_ = 0;
    int suffix_ = 0;
    int eventCode_ = 0;
    uint32_t senseKey2_ = 0;
    std::string description_;
    int extendedCode1_ = 0;
    int extendedCode2_ = 0;
};
