/*
 * Implements the event log entry: construction and copying, report text, the equality and order
 * the sorted event lists rely on, and persistence. GetCRUAsString and AsString turn the coded
 * device fields into names through the QW_RAIDXX_GLOBALS accessors. restoreGuts passes the coded
 * fields through the QW_Device converters and puts a table text in place of the description for
 * event codes that have one.
 */
#include "foundation/qw_event_log_entry.h"

#include <tuple>

#include "foundation/qw_globals.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_device.h"
#include "platform/persist.h"

QW_EventLogEntry::QW_EventLogEntry() = default;

QW_EventLogEntry::QW_EventLogEntry(int sp, platform::Time eventTime, int deviceType, int prefix, int suffix,
                                   int eventCode, uint32_t senseKey2, const std::string& description,
                                   int extendedCode1, int extendedCode2)
    : sp_(sp),
      eventTime_(eventTime),
      deviceType_(deviceType),
      prefix_(prefix),
      suffix_(suffix),
      eventCode_(eventCode),
      senseKey2_(senseKey2),
      description_(description),
      extendedCode1_(extendedCode1),
      extendedCode2_(extendedCode2) {}

QW_EventLogEntry::QW_EventLogEntry(const QW_EventLogEntry& other)
    : QW_Object(),
      sp_(other.sp_),
      eventTime_(other.eventTime_),
      deviceType_(other.deviceType_),
      prefix_(other.prefix_),
      suffix_(other.suffix_),
      eventCode_(other.eventCode_),
      senseKey2_(other.senseKey2_),
      description_(other.description_),
      extendedCode1_(other.extendedCode1_),
      extendedCode2_(other.extendedCode2_) {}

QW_EventLogEntry& QW_EventLogEntry::operator=(const QW_EventLogEntry& other) {
    if (&other == this) return *this;
    sp_ = other.sp_;
    eventTime_ = other.eventTime_;
    deviceType_ = other.deviceType_;
    prefix_ = other.prefix_;
    suffix_ = other.suffix_;
    eventCode_ = other.eventCode_;
    senseKey2_ = other.senseKey2_;
    description_ = other.description_;
    extendedCode1_ = other.extendedCode1_;
    extendedCode2_ = other.extendedCode2_;
    // The base assignment runs after every field is copied, so the time stamp it takes is set once
    // the entry is complete.
    QW_Object::operator=(other);
    return *this;
}

std::string QW_EventLogEntry::GetCRUAsString() const {
    // Only the units that log events under their own name; PCMCIA cards and
    // the second battery code are not among them.
    struct Namer {
        int deviceType;
        const char* (*name)(int prefix, int suffix);
    };
    // Device type 1 is not listed, so it gets the trace line and the invalid-device text.
    static constexpr Namer kNamers[] = {
        {0, &QW_RAIDXX_GLOBALS::DiskString},   {2, &QW_RAIDXX_GLOBALS::FanString},
        {3, &QW_RAIDXX_GLOBALS::PowerString},  {4, &QW_RAIDXX_GLOBALS::SPString},
        {5, &QW_RAIDXX_GLOBALS::BatteryString}, {9, &QW_RAIDXX_GLOBALS::LCCString},
    };
    // The first matching device type wins; each type is listed once, so order does not matter.
    for (const Namer& namer : kNamers) {
        if (namer.deviceType == deviceType_) return namer.name(prefix_, suffix_);
    }
    QW_Trace("QW_EventLogEntry::GetCRUAsString(): %d", deviceType_);
    return QW_RAIDXX_GLOBALS::InvalidDeviceString();
}

// With no extra the line has seven fields joined by " : ", and an empty description still leaves
// its two separators.
std::string QW_EventLogEntry::AsString(const std::string* extra) const {
    static constexpr const char* kSep = " : ";
    std::string line = eventTime_.AsString();
    line += kSep;
    // The device name comes from all three coded fields, unlike GetCRUAsString, which covers only
    // the listed device types.
    line += QW_RAIDXX_GLOBALS::GetDeviceString(deviceType_, prefix_, suffix_);
    line += kSep;
    line += QW_IntToString(eventCode_, 1);
    line += kSep;
    line += QW_IntToString(static_cast<int>(senseKey2_), 1);
    line += kSep;
    line += description_;
    line += kSep;
    line += QW_IntToString(extendedCode1_, 1);
    line += kSep;
    line += QW_IntToString(extendedCode2_, 1);
    if (extra != nullptr) {
        line += kSep;
        line += *extra;
    }
    return line;
}

int QW_EventLogEntry::_objectEqual(const QW_Object* other) const {
    if (other == this) return 1;
    if (other == nullptr) return 0;
    // The class id is checked first so an object of another class is traced; the dynamic_cast
    // below then guards the conversion itself.
    if (other->isA() != kClassId) {
        QW_Trace("%s - %d", "QW_EventLogEntry::_objectEqual() : Wrong type", other->isA());
        return 0;
    }
    const auto* entry = dynamic_cast<const QW_EventLogEntry*>(other);
    if (entry == nullptr) return 0;
    // The time stamp is not compared, so a copy made later still equals its source.
    return sp_ == entry->sp_ && eventTime_ == entry->eventTime_ && deviceType_ == entry->deviceType_ &&
                   prefix_ == entry->prefix_ && suffix_ == entry->suffix_ && eventCode_ == entry->eventCode_ &&
                   senseKey2_ == entry->senseKey2_ && description_ == entry->description_ &&
                   extendedCode1_ == entry->extendedCode1_ && extendedCode2_ == entry->extendedCode2_
               ? 1
               : 0;
}

bool QW_EventLogEntry::operator<(const QW_EventLogEntry& other) const {
    // Entries equal in every field are equal in these too, so they are not less.
    return std::tie(eventTime_, description_, deviceType_, prefix_, suffix_, senseKey2_) <
           std::tie(other.eventTime_, other.description_, other.deviceType_, other.prefix_, other.suffix_,
                    other.senseKey2_);
}

// The signed fields go out as unsigned ints; restoreGuts reads them back in the same order with
// the matching casts.
void QW_EventLogEntry::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutUInt(static_cast<uint32_t>(sp_));
    out.PutTime(eventTime_);
    out.PutInt(deviceType_);
    out.PutInt(prefix_);
    out.PutInt(suffix_);
    out.PutUInt(static_cast<uint32_t>(eventCode_));
    out.PutUInt(senseKey2_);
    out.PutString(description_);
    out.PutUInt(static_cast<uint32_t>(extendedCode1_));
    out.PutUInt(static_cast<uint32_t>(extendedCode2_));
}

void QW_EventLogEntry::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    sp_ = QW_Device::DeviceSuffixConvert(in.GetUInt());
    eventTime_ = in.GetTime();
    deviceType_ = QW_Device::DeviceTypeConvert(in.GetUInt());
    prefix_ = QW_Device::DevicePrefixConvert(in.GetUInt());
    suffix_ = QW_Device::DeviceSuffixConvert(in.GetUInt());
    eventCode_ = static_cast<int>(in.GetUInt());
    senseKey2_ = in.GetUInt();
    // A code with a table text takes that text: the one sent is passed over
    // rather than built first.
    if (const char* replacement = QW_RAIDXX_GLOBALS::GetSPEventReplacement(eventCode_)) {
        // The skipped string keeps the stream positioned, so the extended codes that follow are
        // read from the right place.
        in.SkipString();
        description_ = replacement;
    } else {
        description_ = in.GetString();
    }
    extendedCode1_ = static_cast<int>(in.GetUInt());
    extendedCode2_ = static_cast<int>(in.GetUInt());
}
