// The byte format of persistent objects on the agent connection, and the
// class registry that creates objects by their 16-bit class ID.
//
// A stream starts with a 9-byte header (byte order and value widths), then
// object records: ':' class-ID '{' fields '}' for an object met for the first
// time, '@' index for one already met within the same top-level object, and
// '@' 0 for nil. Values are written in this machine's little-endian order;
// a reader adapts to the order and widths its peer's header announces.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/time.h"

namespace platform {

// An allocator whose vectors leave new elements of plain types uninitialised:
// a receive buffer grown by resize is written by the reads before any use,
// and zero-filling it first would touch every page of it for nothing.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

class OutStream;
class InStream;

// The longest string a reader accepts from a peer, in any field. The texts
// of this format are short: names, serial numbers, vendor and product
// strings, event descriptions and error texts are tens of characters, a
// file path at most a few thousand. A longer length is no text but a
// broken or hostile peer, refused before anything is allocated for it.
inline constexpr uint32_t kMaxStringLength = 64 * 1024;

// Base of every object that travels in a stream.
class Persistent {
public:
    Persistent() = default;
    // A copy is a new object: it is not known to any reader's reference table.
    Persistent(const Persistent&) {}
    Persistent& operator=(const Persistent&) { return *this; }
    // An object destroyed while a reader still lists it in its reference
    // table is dropped from the table, so that a later back reference can
    // never reach freed memory.
    virtual ~Persistent();
    // The class ID under which the class is registered.
    virtual uint16_t isA() const = 0;
    // A new default-constructed object of the same class.
    virtual Persistent* newSpecies() const = 0;
    // A new copy made with the copy constructor.
    virtual Persistent* copy() const = 0;
    virtual void saveGuts(OutStream& out) const = 0;
    virtual void restoreGuts(InStream& in) = 0;

private:
    friend class InStream;
    InStream* reader_ = nullptr;  // the reader whose reference table lists this object
    int32_t readerIndex_ = 0;
};

// A stream exception: a bad header, a bad back reference or an unknown class.
// what() is the exact text of the failure.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creation by class ID. Registration is explicit: each subsystem has a
// function that registers its classes, called before any stream is read.
class ClassRegistry {
public:
    using CreateFunction = Persistent* (*)();
    // Registers (or re-registers) a class; returns false when the ID is taken by another name.
    static bool Register(uint16_t classId, const char* name, CreateFunction create);
    static void Unregister(uint16_t classId);
    // A new default-constructed object, or nullptr when no class has the ID.
    static Persistent* Create(uint16_t classId);
    static bool IsRegistered(uint16_t classId);
    // The registered name, or nullptr.
    static const char* NameOf(uint16_t classId);
    // Every registered class ID, ascending.
    static std::vector<uint16_t> RegisteredIds();
};

// Writes a stream into a byte buffer.
class OutStream {
public:
    OutStream() = default;

    // The 9-byte header: "es", version 1, little-endian, widths 2 4 4 2 4.
    void WriteHeader();

    void PutChar(char c) { PutUChar(static_cast<uint8_t>(c)); }
    void PutUChar(uint8_t v) { bytes_.push_back(v); }
    void PutShort(int16_t v) { PutLittle(static_cast<uint16_t>(v), 2); }
    void PutUShort(uint16_t v) { PutLittle(v, 2); }
    void PutInt(int32_t v) { PutLittle(static_cast<uint32_t>(v), 4); }
    void PutUInt(uint32_t v) { PutLittle(v, 4); }
    // "long" and "unsigned long" are 4 bytes on the wire on every platform.
    void PutLong(int32_t v) { PutLittle(static_cast<uint32_t>(v), 4); }
    void PutULong(uint32_t v) { PutLittle(v, 4); }
    void PutFloat(float v);
    void PutDouble(double v);
    // Length, count (equal to the length) and the characters without terminator.
    void PutString(std::string_view s);
    void PutTime(Time t) { PutULong(t.Seconds()); }
    void PutBytes(const uint8_t* data, size_t n) { bytes_.insert(bytes_.end(), data, data + n); }

    // Writes one object record: nil for nullptr, a back reference when the
    // same object was already written within the current top-level object,
    // else the full record. A call that is not nested in another object's
    // saveGuts is a top-level write and starts a new reference table.
    // Objects are known by address: every object written within one
    // top-level write must live until that write ends.
    void PutObject(const Persistent* object);
    // An object held by value inside another: a record like a pointed-to
    // one's, but always in full (never a back reference, which a reader
    // could not restore into the holder's object).
    void PutEmbedded(const Persistent& object);
    // An object held by value that another container of the same top-level
    // object may list too (the reader's GetEmbeddedMember): a back reference
    // when it was already written within this top-level write, else in full.
    void PutEmbeddedMember(const Persistent& object) { PutObject(&object); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }
    void Clear() { bytes_.clear(); }

private:
    void PutLittle(uint64_t v, int width);
    void PutRecord(const Persistent* object, bool embedded);

    std::vector<uint8_t> bytes_;
    std::unordered_map<const Persistent*, int32_t> written_;
    int depth_ = 0;
    int32_t next_ = 1;
};

// Where an InStream takes its bytes from when it does not read a buffer
// (a socket, for one). Read returns the number of bytes placed in buf,
// 0 at end of stream; it may throw to report a transport failure.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t Read(uint8_t* buf, size_t n) = 0;
};

// Reads a stream. Every count and length from the peer is checked against
// what can still arrive; a failure puts the stream in its fail state, after
// which every read gives zero or empty values and no object.
class InStream {
public:
    // Reads a buffer that must outlive the stream.
    explicit InStream(std::span<const uint8_t> data);
    // Reads from a source through an internal buffer.
    explicit InStream(ByteSource& source);
    ~InStream();
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    // Reads and checks the peer's header; adopts its byte order and widths.
    // Throws StreamError("[STREAM] Bad input stream") when the first three
    // bytes are not 'e' 's' 1 or the stream ends before them. A header that
    // ends later, or announces a width this reader cannot take (0 or above
    // 8), puts the stream in its fail state.
    void ReadHeader();

    bool good() const { return (state_ & (kFailed | kAtEnd)) == 0; }
    bool fail() const { return (state_ & kFailed) != 0; }
    bool eof() const { return (state_ & kAtEnd) != 0; }
    void SetFail() { state_ |= kFailed; }

    // Values in the peer's order and widths. A value whose bytes are all in
    // the buffer, from a peer that writes this machine's order and widths,
    // is read in place; anything else takes the general path.
    char GetChar() { return static_cast<char>(GetUChar()); }
    uint8_t GetUChar() {
        if (good() && cur_ != end_) return *cur_++;
        return GetUCharSlow();
    }
    int16_t GetShort() { return Native<int16_t>(shortWidth_, true); }
    uint16_t GetUShort() { return Native<uint16_t>(shortWidth_, false); }
    int32_t GetInt() { return Native<int32_t>(intWidth_, true); }
    uint32_t GetUInt() { return Native<uint32_t>(intWidth_, false); }
    int32_t GetLong() { return Native<int32_t>(longWidth_, true); }
    uint32_t GetULong() { return Native<uint32_t>(longWidth_, false); }
    float GetFloat();
    double GetDouble();
    // A string: length, count, characters. A length or count above
    // kMaxStringLength throws StreamError before any character is read.
    std::string GetString() {
        if (const size_t length = PlainStringLength(); length != kNotPlain) {
            const char* text = reinterpret_cast<const char*>(cur_ + 8);
            cur_ += 8 + length;
            return std::string(text, length);
        }
        return GetStringSlow();
    }
    // Passes over a string whose characters are not wanted, with the checks
    // and failures of GetString.
    void SkipString() {
        if (const size_t length = PlainStringLength(); length != kNotPlain) {
            cur_ += 8 + length;
            return;
        }
        (void)GetStringSlow();
    }
    Time GetTime() { return Time(GetULong()); }
    // Reads n raw bytes; false (and fail state) when they are not there.
    bool GetBytes(uint8_t* out, size_t n);
    // Reads and drops n raw bytes.
    bool Skip(size_t n);

    // Checks that count elements of at least minBytesEach bytes can still
    // arrive. A buffer-backed stream knows how many remain; a source-backed
    // one accepts any count (the loop that reads the elements ends at the
    // first failed read, and must not reserve memory from the count). On
    // false the stream is in its fail state.
    bool CheckCount(uint64_t count, size_t minBytesEach);
    // Reads an unsigned int element count and checks it with CheckCount;
    // 0 (and the fail state) when the elements cannot all arrive.
    uint32_t GetCount(size_t minBytesEach) {
        const uint32_t n = GetUInt();
        // No elements is the usual count (an object's expansion items) and
        // needs no check: it is 0 whether or not the stream is good.
        if (n == 0) return 0;
        return CheckCount(n, minBytesEach) ? n : 0;
    }
    // Bytes left in a buffer-backed stream; SIZE_MAX for a source.
    size_t Remaining() const;
    // Bytes consumed since the stream was opened.
    uint64_t Consumed() const;

    // One object record as read: the object, and whether it is new (the
    // caller then owns it) or a back reference to an object already read in
    // this top-level read (owned elsewhere). Nil and failures give nullptr.
    struct ObjectRef {
        Persistent* object = nullptr;
        bool isNew = false;
    };
    // Reads one record. A call not nested in another object's restoreGuts
    // is a top-level read and starts a new reference table. Throws
    // StreamError for a bad back reference ("[REF] Bad persistence reference")
    // or an unknown class ("[NOCREATE] RWFactory: no create function for
    // class with ID %hu (0x%hx)"); on a throw or a failed restore the new
    // object is destroyed. Records nested deeper than kMaxObjectDepth fail
    // the stream.
    ObjectRef GetObjectRef();

    // Reads a record that the caller will own. A back reference gives a copy
    // of the object it names, so that no object ever has two owners. Nil or
    // failure gives nullptr. The copies made within one top-level read are
    // bounded by the bytes that read consumed (a few references to a large
    // object cannot multiply memory); beyond that the stream fails.
    std::unique_ptr<Persistent> GetOwnedObject();

    // As GetOwnedObject, for a pointer of class T: an object of another class
    // is destroyed and the stream enters its fail state.
    template <class T>
    std::unique_ptr<T> GetObjectAs() {
        std::unique_ptr<Persistent> p = GetOwnedObject();
        if (!p) return nullptr;
        // Mostly the record is of class T itself: no search of the hierarchy.
        Persistent* raw = p.get();
        T* t = typeid(*raw) == typeid(T) ? static_cast<T*>(raw) : dynamic_cast<T*>(raw);
        if (t == nullptr) {
            SetFail();
            return nullptr;
        }
        p.release();
        return std::unique_ptr<T>(t);
    }

    // Reads a by-value record into an existing object: ':' class-ID '{'
    // fields '}'. A record of another class than the target's (or than
    // sameLayoutClassId, when given: a class whose record has the target's
    // layout) fails the stream before any field is read, as do nil, a back
    // reference and a bad record; returns good().
    bool GetEmbedded(Persistent& target, int sameLayoutClassId = -1);
    // As GetEmbedded, for a member that a container restores in place: a
    // record of another class than the target's fails the stream before any
    // field is read, and a back reference to the target itself (a member
    // that two containers list, already read earlier in this top-level read)
    // is accepted and reads nothing more. Any other back reference or nil
    // fails the stream. Returns good().
    bool GetEmbeddedMember(Persistent& target);

private:
    friend class Persistent;
    // Bits of state_. kForeign: the peer's order or widths differ from this
    // machine's, so no value can be copied as it stands.
    static constexpr uint8_t kFailed = 1;
    static constexpr uint8_t kAtEnd = 2;
    static constexpr uint8_t kForeign = 4;
    static constexpr uint8_t kHostForeign = std::endian::native == std::endian::little ? 0 : kForeign;

    template <class T>
    T Native(int width, bool isSigned) {
        if (state_ == 0 && static_cast<size_t>(end_ - cur_) >= sizeof(T)) {
            T v;
            std::memcpy(&v, cur_, sizeof v);
            cur_ += sizeof v;
            return v;
        }
        return static_cast<T>(GetWidth(width, isSigned, static_cast<int>(sizeof(T))));
    }
    uint8_t GetUCharSlow();
    std::string GetStringSlow();
    // The usual string: this machine's widths, length equal to count, and
    // every character already in the buffer. Its length, or kNotPlain for
    // any other, which GetStringSlow reads.
    static constexpr size_t kNotPlain = ~size_t{0};
    size_t PlainStringLength() const {
        if (state_ != 0 || static_cast<size_t>(end_ - cur_) < 8) return kNotPlain;
        uint32_t length;
        uint32_t count;
        std::memcpy(&length, cur_, 4);
        std::memcpy(&count, cur_ + 4, 4);
        if (length != count || length > kMaxStringLength || length > static_cast<size_t>(end_ - cur_) - 8)
            return kNotPlain;
        return length;
    }
    struct Entry {
        Persistent* object = nullptr;
        uint64_t start = 0;         // stream position where the record began
        uint64_t chargedStart = 0;  // copy charge when the record began
        uint64_t cost = 0;          // bytes of the record plus the copies made inside it
        bool open = false;          // its restoreGuts is still running
    };
    class Nest;

    bool Fill(size_t need);
    bool Take(uint8_t* out, size_t n);
    uint64_t GetWidth(int width, bool isSigned, int targetWidth);
    void BeginTopLevel();
    void ResetTable();
    int32_t AddEntry(Persistent* object);
    void CloseEntry(int32_t index);
    void Forget(int32_t index);
    uint64_t CostOf(const Entry& e) const;
    bool ReadRecordBody(Persistent& object, int32_t index);
    // The fields of a by-value record whose opening was read, into the target.
    bool FillEmbedded(Persistent& target);

    const uint8_t* cur_ = nullptr;
    const uint8_t* end_ = nullptr;
    const uint8_t* begin_ = nullptr;
    uint64_t base_ = 0;  // bytes consumed before buffer_ (source-backed)
    ByteSource* source_ = nullptr;
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> buffer_;
    uint8_t state_ = kHostForeign;
    bool bigEndian_ = false;
    int shortWidth_ = 2;
    int intWidth_ = 4;
    int longWidth_ = 4;
    int countWidth_ = 4;
    std::vector<Entry> table_;  // index 0 is nil
    int depth_ = 0;
    uint64_t topStart_ = 0;  // position where the current top-level read began
    uint64_t charged_ = 0;   // copy charge of the current top-level read
};

// Greatest nesting of object records a reader accepts before failing.
inline constexpr int kMaxObjectDepth = 64;

}  // namespace platform
