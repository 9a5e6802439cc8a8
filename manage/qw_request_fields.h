// Field lists of the request classes. Each request class names its stream
// fields once, in wire order, in a static template
//
//     template <class Self, class Fields>
//     static void _fields(Self& self, Fields& f) {
//         f.UInt(self.sp_, QW_Device::DeviceSuffixConvert);
//         f.String(self.path_);
//     }
//
// and QW_REQUEST_STREAM(Base) turns that list into saveGuts (Base's part,
// then the fields through QW_FieldWriter) and restoreGuts (Base's part, then
// the fields through QW_FieldReader, each value passed through its restore
// rule).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/persist.h"
#include "platform/time.h"

// What a 4-byte value read from the stream becomes in its field.
using QW_FieldRule = int (*)(unsigned int value);

namespace qw_fields {
// Stored as read.
int Raw(unsigned int value);
// 0 and 1 kept; anything else traced and read as 1 (QW_GLOBALS::BooleanConvert).
int Boolean(unsigned int value);
// Any non-zero value is 1, without a trace.
int Normalised(unsigned int value);
// Smallest record of an object held by value: ':' class ID '{' '}'.
inline constexpr size_t kMinEmbeddedRecordBytes = 5;
}  // namespace qw_fields

class QW_FieldWriter {
public:
    explicit QW_FieldWriter(platform::OutStream& out) : out_(out) {}

    // A 4-byte unsigned integer; the rule matters only to the reader.
    void UInt(const int& v, QW_FieldRule = nullptr) { out_.PutUInt(static_cast<uint32_t>(v)); }
    void UInt(const unsigned int& v, QW_FieldRule = nullptr) { out_.PutUInt(v); }
    // A 4-byte signed integer, read back as signed.
    void Int(const int& v) { out_.PutInt(v); }
    // Written as a 4-byte signed integer, read back as an unsigned one through the rule.
    void IntReadUnsigned(const int& v, QW_FieldRule = nullptr) { out_.PutInt(v); }
    void UChar(const uint8_t& v) { out_.PutUChar(v); }
    void String(const std::string& v) { out_.PutString(v); }
    void Time(const platform::Time& v) { out_.PutTime(v); }
    // An object held by value, written as a full object record.
    void Embedded(const platform::Persistent& v) { out_.PutEmbedded(v); }
    // A 4-byte unsigned count, then each element as an object held by value.
    template <class T>
    void EmbeddedList(const std::vector<T>& list) {
        out_.PutUInt(static_cast<uint32_t>(list.size()));
        for (const T& item : list) out_.PutEmbedded(item);
    }

private:
    platform::OutStream& out_;
};

class QW_FieldReader {
public:
    explicit QW_FieldReader(platform::InStream& in) : in_(in) {}

    void UInt(int& v, QW_FieldRule rule = qw_fields::Raw) { v = rule(in_.GetUInt()); }
    void UInt(unsigned int& v, QW_FieldRule rule = nullptr) {
        unsigned int read = in_.GetUInt();
        v = rule ? static_cast<unsigned int>(rule(read)) : read;
    }
    void Int(int& v) { v = in_.GetInt(); }
    void IntReadUnsigned(int& v, QW_FieldRule rule = qw_fields::Raw) { v = rule(in_.GetUInt()); }
    void UChar(uint8_t& v) { v = in_.GetUChar(); }
    void String(std::string& v) { v = in_.GetString(); }
    void Time(platform::Time& v) { v = in_.GetTime(); }
    // Reads the record into the object; nil, a back reference or a bad record
    // fails the stream.
    void Embedded(platform::Persistent& v) { in_.GetEmbedded(v); }
    // Each element is read into a fresh default-constructed T and appended.
    // A count more than the stream can still hold fails the stream before
    // anything is read.
    template <class T>
    void EmbeddedList(std::vector<T>& list) {
        list.clear();
        uint32_t count = in_.GetCount(qw_fields::kMinEmbeddedRecordBytes);
        for (uint32_t i = 0; i < count; ++i) {
            T item;
            if (!in_.GetEmbedded(item)) return;
            list.push_back(item);
        }
    }

private:
    platform::InStream& in_;
};

// saveGuts and restoreGuts of a class whose fields follow those of Base.
#define QW_REQUEST_STREAM(Base)                                  \
public:                                                          \
    void saveGuts(platform::OutStream& out) const override {     \
        Base::saveGuts(out);                                     \
        QW_FieldWriter writer(out);                              \
        _fields(*this, writer);                                  \
    }                                                            \
    void restoreGuts(platform::InStream& in) override {          \
        Base::restoreGuts(in);                                   \
        QW_FieldReader reader(in);                               \
        _fields(*this, reader);                                  \
    }
