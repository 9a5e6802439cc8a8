/*
 * Holds one class ID's extra fields in four ordered lists and moves them through the platform
 * persistence streams. Add methods append and return the new length of that list. Get methods read
 * by index and raise a QW error for a bad index. The descriptor owns its object items: copying
 * clones them, assignment copies and then swaps, and destruction deletes them. saveGuts writes the
 * class ID and then each list as a count followed by its items, and restoreGuts reads them back in
 * the same order.
 */
#include "foundation/qw_expansion.h"

#include <memory>
#include <utility>

#include "foundation/qw_error.h"
#include "foundation/qw_object.h"
#include "foundation/qw_trace.h"

namespace {

constexpr int kValueOutOfRange = 1;
constexpr int kNullPointer = 4;

}  // namespace

QW_ExpansionDescriptor::QW_ExpansionDescriptor(const QW_ExpansionDescriptor& other)
    : platform::Persistent(other),
      classId_(other.classId_),
      bytes_(other.bytes_),
      words_(other.words_),
      strings_(other.strings_) {
    // Each descriptor deletes its own object items, so a copy holds copies.
    objects_.reserve(other.objects_.size());
    // Each object item is cloned through copy(), and a null entry stays null. If a clone throws,
    // the destructor of this half-built object will not run, so the clones made so far are deleted
    // here before rethrowing.
    try {
        for (const QW_Object* o : other.objects_) {
            objects_.push_back(o != nullptr ? static_cast<QW_Object*>(o->copy()) : nullptr);
        }
    } catch (...) {
        DeleteObjects();
        throw;
    }
}

QW_ExpansionDescriptor& QW_ExpansionDescriptor::operator=(const QW_ExpansionDescriptor& other) {
    if (this == &other) return *this;
    // Copy first, then swap. If copying the source throws, this object is unchanged. After the
    // swaps the old items sit in copy, and its destructor deletes them on return.
    QW_ExpansionDescriptor copy(other);
    std::swap(classId_, copy.classId_);
    std::swap(bytes_, copy.bytes_);
    std::swap(words_, copy.words_);
    std::swap(strings_, copy.strings_);
    std::swap(objects_, copy.objects_);
    return *this;
}

QW_ExpansionDescriptor::~QW_ExpansionDescriptor() { DeleteObjects(); }

void QW_ExpansionDescriptor::DeleteObjects() {
    for (QW_Object* o : objects_) delete o;
    objects_.clear();
}

int QW_ExpansionDescriptor::Add8BitItem(unsigned char value) {
    // The result is also one past the new item's index: the first add gives 1, and that item is
    // read with Get8BitItem(0).
    bytes_.push_back(value);
    return Get8BitCount();
}

int QW_ExpansionDescriptor::Add32BitItem(int value) {
    words_.push_back(value);
    return Get32BitCount();
}

int QW_ExpansionDescriptor::AddStringItem(const std::string& value) {
    strings_.push_back(value);
    return GetStringCount();
}

int QW_ExpansionDescriptor::AddQW_ObjectItem(QW_Object* object) {
    objects_.push_back(object);
    return GetQW_ObjectCount();
}

unsigned char QW_ExpansionDescriptor::Get8BitItem(int index) const {
    if (index < 0 || index >= Get8BitCount()) {
        // The raise throws QW_ERROR, so the access below is reached only for an index from 0 to
        // count - 1.
        QW_RaiseError("QW_ExpansionDescriptor::Get8BitItem", kValueOutOfRange, index, Get8BitCount(), 0, 0,
                      "QW_ExpansionDescriptor::Get8BitItem %d %d", index, Get8BitCount());
    }
    return bytes_[static_cast<size_t>(index)];
}

int QW_ExpansionDescriptor::Get32BitItem(int index) const {
    if (index < 0 || index >= Get32BitCount()) {
        QW_RaiseError("QW_ExpansionDescriptor::Get32BitItem", kValueOutOfRange, index, Get32BitCount(), 0, 0,
                      "QW_ExpansionDescriptor::Get32BitItem %d %d", index, Get32BitCount());
    }
    return words_[static_cast<size_t>(index)];
}

std::string QW_ExpansionDescriptor::GetStringItem(int index) const {
    if (index < 0 || index >= GetStringCount()) {
        QW_RaiseError("QW_ExpansionDescriptor::GetStringItem", kValueOutOfRange, index, GetStringCount(), 0, 0,
                      "QW_ExpansionDescriptor::GetStringItem %d %d", index, GetStringCount());
    }
    return strings_[static_cast<size_t>(index)];
}

QW_Object* QW_ExpansionDescriptor::GetQW_ObjectItem(int index) const {
    static constexpr char kTag[] = "QW_ExpansionDescriptor::GetQW_ObjectItem";
    if (index < 0 || index >= GetQW_ObjectCount()) {
        QW_RaiseError(kTag, kValueOutOfRange, index, GetQW_ObjectCount(), 0, 0, "%s - %d %d", kTag, index,
                      GetQW_ObjectCount());
    }
    QW_Object* o = objects_[static_cast<size_t>(index)];
    // An index in range can still hold null, because AddQW_ObjectItem accepts null; that case
    // raises reason 4 with the index.
    if (o == nullptr) {
        QW_RaiseError(kTag, kNullPointer, index, 0, 0, 0, "%s - %s %d", kTag, "NULL POINTER", index);
    }
    return o;
}

void QW_ExpansionDescriptor::saveGuts(platform::OutStream& out) const {
    // Signed words are written as their unsigned bit pattern, so -1 goes out as 0xFFFFFFFF and
    // restoreGuts casts it back to -1.
    out.PutUInt(static_cast<uint32_t>(classId_));
    out.PutUInt(static_cast<uint32_t>(bytes_.size()));
    for (unsigned char b : bytes_) out.PutUChar(b);
    out.PutUInt(static_cast<uint32_t>(words_.size()));
    for (int w : words_) out.PutUInt(static_cast<uint32_t>(w));
    out.PutUInt(static_cast<uint32_t>(strings_.size()));
    for (const std::string& s : strings_) out.PutString(s);
    // The object count cannot be objects_.size(). With items {A, null, B} the size is 3 but only 2
    // objects are written, so the non-null ones are counted first and each null is traced.
    uint32_t present = 0;
    for (const QW_Object* o : objects_) {
        if (o == nullptr) {
            QW_Trace("%s - %s", "QW_ExpansionDescriptor::saveGuts", "null QW_Object in list");
        } else {
            ++present;
        }
    }
    // Only the objects that exist are counted, so the reader finds as many as announced.
    out.PutUInt(present);
    for (const QW_Object* o : objects_) {
        if (o != nullptr) out.PutObject(o);
    }
}

void QW_ExpansionDescriptor::restoreGuts(platform::InStream& in) {
    // Items are appended to the current lists, and each loop stops early once the stream goes bad.
    classId_ = static_cast<int>(in.GetUInt());
    uint32_t n = in.GetCount(1);
    for (uint32_t i = 0; i < n && in.good(); ++i) bytes_.push_back(in.GetUChar());
    n = in.GetCount(4);
    for (uint32_t i = 0; i < n && in.good(); ++i) words_.push_back(static_cast<int>(in.GetUInt()));
    n = in.GetCount(8);
    for (uint32_t i = 0; i < n && in.good(); ++i) strings_.push_back(in.GetString());
    n = in.GetCount(5);
    for (uint32_t i = 0; i < n && in.good(); ++i) {
        // A back reference gives a copy; an object that is not a QW_Object fails the stream.
        std::unique_ptr<QW_Object> object = in.GetObjectAs<QW_Object>();
        // A null result on a still-good stream marks the stream failed and raises reason 4 with
        // the item's position. A null after the stream has already failed just ends the loop.
        if (object) {
            objects_.push_back(object.release());
        } else if (in.good()) {
            in.SetFail();
            QW_RaiseError("QW_ExpansionDescriptor::restoreGuts", kNullPointer, i, 0, 0, 0, "%s - %s",
                          "QW_ExpansionDescriptor::restoreGuts", "null QW_Object received");
        }
    }
}
