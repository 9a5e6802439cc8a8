/*
 * Writes and reads a binary object stream: a fixed header, then records made of ':', a class ID,
 * '{', the object's own fields and '}', or '@' with a number for nil (0) or an object already seen
 * in the same top-level operation. InStream reads from a byte span or pulls from a ByteSource,
 * creates each object through the class registry by its ID, and keeps a per-top-level-read table
 * so that '@' numbers resolve. Each object remembers the stream and slot holding it, so destroying
 * it early empties that slot. Copies made for repeated references are charged against a budget
 * tied to the bytes read.
 */
#include "platform/persist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace platform {

namespace {

// ReadHeader demands the first three bytes exactly and takes the other six as byte order and field
// widths.
constexpr uint8_t kHeader[9] = {0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04};
constexpr char kBadStream[] = "[STREAM] Bad input stream";
constexpr char kBadReference[] = "[REF] Bad persistence reference";

// Bytes asked of a source at a time; a source returns what it has.
constexpr size_t kSourceChunk = 64 * 1024;
// Back-reference copies within one top-level read may cost this many times
// the bytes the read consumed, plus a fixed allowance.
constexpr uint64_t kCopyFactor = 16;
// Example: after 1000 bytes of a top-level read, copies may cost 16 * 1000 + 65536 = 81536 in
// total.
constexpr uint64_t kCopyAllowance = 64 * 1024;

struct RegistryEntry {
    std::string name;
    ClassRegistry::CreateFunction create = nullptr;
};

// Never destroyed, so that it outlives every static that streams.
std::map<uint16_t, RegistryEntry>& Registry() {
    static auto* registry = new std::map<uint16_t, RegistryEntry>;
    return *registry;
}

// The create functions indexed by class ID, for the reader's one look-up
// per record; as long as the greatest registered ID.
std::vector<ClassRegistry::CreateFunction>& Creators() {
    static auto* creators = new std::vector<ClassRegistry::CreateFunction>;
    return *creators;
}

// The vector grows only for a non-null create, so unregistering an ID past its end changes
// nothing; it never shrinks, and the nullptr slots it leaves are what Create treats as unknown.
void SetCreator(uint16_t classId, ClassRegistry::CreateFunction create) {
    auto& creators = Creators();
    if (classId >= creators.size()) {
        if (create == nullptr) return;
        creators.resize(size_t{classId} + 1, nullptr);
    }
    creators[classId] = create;
}

}  // namespace

// ---------------------------------------------------------------- Persistent

Persistent::~Persistent() {
    // Empties this object's slot in the reading stream's table, so a later '@' naming it fails the
    // read instead of yielding a destroyed object.
    if (reader_ != nullptr) reader_->Forget(readerIndex_);
}

// ------------------------------------------------------------- ClassRegistry

bool ClassRegistry::Register(uint16_t classId, const char* name, CreateFunction create) {
    auto& registry = Registry();
    auto it = registry.find(classId);
    // Registering an ID again under the same name replaces its create function; a different name
    // for a taken ID is refused and nothing changes.
    if (it != registry.end() && it->second.name != name) return false;
    registry[classId] = RegistryEntry{name, create};
    SetCreator(classId, create);
    return true;
}

void ClassRegistry::Unregister(uint16_t classId) {
    Registry().erase(classId);
    SetCreator(classId, nullptr);
}

Persistent* ClassRegistry::Create(uint16_t classId) {
    const auto& creators = Creators();
    if (classId >= creators.size() || creators[classId] == nullptr) return nullptr;
    return creators[classId]();
}

bool ClassRegistry::IsRegistered(uint16_t classId) { return Registry().count(classId) != 0; }

const char* ClassRegistry::NameOf(uint16_t classId) {
    auto& registry = Registry();
    auto it = registry.find(classId);
    return it == registry.end() ? nullptr : it->second.name.c_str();
}

std::vector<uint16_t> ClassRegistry::RegisteredIds() {
    std::vector<uint16_t> ids;
    for (const auto& [id, entry] : Registry()) ids.push_back(id);
    return ids;
}

// ----------------------------------------------------------------- OutStream

void OutStream::WriteHeader() { bytes_.insert(bytes_.end(), std::begin(kHeader), std::end(kHeader)); }

// Least significant byte first: v = 0x1234 at width 2 appends 0x34 then 0x12; bits above the width
// are dropped.
void OutStream::PutLittle(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void OutStream::PutFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutLittle(bits, 4);
}

void OutStream::PutDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutLittle(bits, 8);
}

// The size goes out twice, as the length and then the character count, which GetStringSlow reads
// back and compares.
void OutStream::PutString(std::string_view s) {
    PutUInt(static_cast<uint32_t>(s.size()));
    PutUInt(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
}

void OutStream::PutObject(const Persistent* object) { PutRecord(object, false); }

void OutStream::PutEmbedded(const Persistent& object) { PutRecord(&object, true); }

// Numbers records 1, 2, ... in the order they are begun within one top-level write, matching the
// slots InStream::AddEntry hands out, with 0 kept for nil; only an outermost call restarts the
// numbering.
void OutStream::PutRecord(const Persistent* object, bool embedded) {
    if (depth_ == 0) {
        written_.clear();
        next_ = 1;
    }
    if (object == nullptr) {
        PutChar('@');
        PutInt(0);
        return;
    }
    // A pointer already written becomes '@' and its number; since an object is entered before its
    // saveGuts runs, a cycle back to it is written as a reference too.
    auto it = written_.find(object);
    if (it != written_.end() && !embedded) {
        PutChar('@');
        PutInt(it->second);
        return;
    }
    // An object held by value is always written in full: a reader restores
    // its fields into the holder and cannot take a reference in its place.
    written_[object] = next_++;
    PutChar(':');
    PutUShort(object->isA());
    PutChar('{');
    // Raises depth_ for the saveGuts call and lowers it on every exit, a throw included, so the
    // next top-level write still restarts the numbering.
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(depth_);
    object->saveGuts(*this);
    PutChar('}');
}

// ------------------------------------------------------------------ InStream

// Counts one level of record nesting for as long as it lives, on every exit path.
class InStream::Nest {
public:
    explicit Nest(int& depth) : depth_(depth) { ++depth_; }
    ~Nest() { --depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

private:
    int& depth_;
};

// A span stream reads the caller's bytes in place; they must outlive the stream.
InStream::InStream(std::span<const uint8_t> data)
    : cur_(data.data()), end_(data.data() + data.size()), begin_(data.data()) {}

InStream::InStream(ByteSource& source) : source_(&source) {}

// Detaches every object still pointing here, so their later destructors do not call into a
// destroyed stream.
InStream::~InStream() { ResetTable(); }

// Makes at least need unread bytes available between cur_ and end_; a span stream can only report
// whether it already has them.
bool InStream::Fill(size_t need) {
    if (static_cast<size_t>(end_ - cur_) >= need) return true;
    if (source_ == nullptr) return false;
    // Keep the unread tail at the front, drop what was consumed. The
    // pointers stay valid at every step: a source may throw mid-way.
    size_t unread = static_cast<size_t>(end_ - cur_);
    // base_ counts the bytes dropped from the front, so Consumed stays an absolute offset across
    // refills.
    size_t consumed = static_cast<size_t>(cur_ - begin_);
    if (consumed > 0) {
        std::memmove(buffer_.data(), cur_, unread);
        base_ += consumed;
    }
    auto rebase = [this](size_t have) {
        begin_ = buffer_.data();
        cur_ = begin_;
        end_ = begin_ + have;
    };
    rebase(unread);
    size_t have = unread;
    while (have < need) {
        // At least a whole chunk is asked for: needing 10 more bytes still asks for 65536, so
        // small reads do not each call the source.
        size_t want = std::max(need - have, kSourceChunk);
        if (buffer_.size() < have + want) {
            buffer_.resize(have + want);
            // resize may move the storage, so the pointers are rebuilt before the source writes
            // into it.
            rebase(have);
        }
        size_t got = source_->Read(buffer_.data() + have, want);
        if (got == 0) break;
        // A source claiming more than it was asked for is counted only up to want; a return of 0
        // ends the loop with the buffer short.
        have += std::min(got, want);
        end_ = begin_ + have;
    }
    return have >= need;
}

bool InStream::Take(uint8_t* out, size_t n) {
    if (!good()) return false;
    if (static_cast<size_t>(end_ - cur_) < n && !Fill(n)) {
        // What did arrive is consumed; the value is not.
        cur_ = end_;
        state_ |= kAtEnd | kFailed;
        return false;
    }
    std::memcpy(out, cur_, n);
    cur_ += n;
    return true;
}

// A source's length is unknown, so it reports as unbounded and CheckCount lets any count through.
size_t InStream::Remaining() const {
    if (source_ != nullptr) return SIZE_MAX;
    return static_cast<size_t>(end_ - cur_);
}

uint64_t InStream::Consumed() const { return base_ + static_cast<uint64_t>(cur_ - begin_); }

// A wrong mark byte rejects the stream with an exception; a header cut short after the mark only
// leaves the stream failed.
void InStream::ReadHeader() {
    uint8_t mark[3];
    for (int i = 0; i < 3; ++i) {
        if (!Take(&mark[i], 1) || mark[i] != kHeader[i]) throw StreamError(kBadStream);
    }
    uint8_t rest[6];
    if (!Take(rest, sizeof rest)) return;
    bigEndian_ = rest[0] != 0;
    auto width = [this](uint8_t w) {
        if (w == 0 || w > 8) state_ |= kFailed;
        return static_cast<int>(w);
    };
    shortWidth_ = width(rest[1]);
    intWidth_ = width(rest[2]);
    longWidth_ = width(rest[3]);
    // rest[4] is the size of a wide character: announced, never used.
    countWidth_ = width(rest[5]);
    // Another layout is still read through GetWidth with the announced widths, but kForeign makes
    // state_ non-zero and so turns off GetObjectRef's raw fast path.
    if (bigEndian_ || shortWidth_ != 2 || intWidth_ != 4 || longWidth_ != 4 || countWidth_ != 4) state_ |= kForeign;
}

// Assembles width bytes in the announced order, sign-extends when asked, then checks that the
// value fits targetWidth bytes. Example: little-endian bytes FE FF at width 2, signed, give
// 0xFFFE, extended to -2, which fits a 4-byte target.
uint64_t InStream::GetWidth(int width, bool isSigned, int targetWidth) {
    uint8_t raw[8];
    if (width < 1 || width > 8 || !Take(raw, static_cast<size_t>(width))) {
        state_ |= kFailed;
        return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        int byte = bigEndian_ ? i : width - 1 - i;
        v = (v << 8) | raw[byte];
    }
    int bits = 8 * width;
    if (isSigned && bits < 64 && (v >> (bits - 1)) & 1) v |= ~uint64_t{0} << bits;
    if (targetWidth < 8) {
        int tbits = 8 * targetWidth;
        bool fits;
        if (isSigned) {
            int64_t s = static_cast<int64_t>(v);
            int64_t lo = -(int64_t{1} << (tbits - 1));
            int64_t hi = (int64_t{1} << (tbits - 1)) - 1;
            fits = s >= lo && s <= hi;
        } else {
            // Example: an unsigned 8-byte value 0x100000000 with a 4-byte target leaves 1 after
            // the shift and fails.
            fits = (v >> tbits) == 0;
        }
        if (!fits) {
            // The extra high bytes carry more than sign or zero fill.
            state_ |= kFailed;
            return 0;
        }
    }
    return v;
}

uint8_t InStream::GetUCharSlow() {
    uint8_t v = 0;
    return Take(&v, 1) ? v : 0;
}

float InStream::GetFloat() {
    uint32_t bits = static_cast<uint32_t>(GetWidth(4, false, 4));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double InStream::GetDouble() {
    uint64_t bits = GetWidth(8, false, 8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The length comes as an int and the count at the header's count width; at most the smaller of the
// two characters are kept.
std::string InStream::GetStringSlow() {
    uint32_t length = GetUInt();
    uint64_t count = GetWidth(countWidth_, false, 8);
    if (!good()) return std::string();
    if (length > kMaxStringLength || count > kMaxStringLength) {
        // Neither kept nor skipped: a peer that announces more than any
        // field holds would otherwise be read for as long as it sends.
        state_ |= kFailed;
        char text[128];
        std::snprintf(text, sizeof text, "[STREAM] String of %llu characters exceeds the limit of %u",
                      static_cast<unsigned long long>(std::max<uint64_t>(length, count)),
                      static_cast<unsigned>(kMaxStringLength));
        throw StreamError(text);
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(length, count));
    std::string s;
    if (source_ == nullptr) {
        // For a span, CheckCount refuses a length beyond the bytes left before anything is copied.
        if (!CheckCount(take, 1)) return std::string();
        s.assign(reinterpret_cast<const char*>(cur_), take);
        cur_ += take;
    } else {
        // Grow with what actually arrives, never by the announced size alone.
        size_t left = take;
        while (left > 0 && good()) {
            size_t n = std::min(left, kSourceChunk);
            size_t old = s.size();
            s.resize(old + n);
            if (!Take(reinterpret_cast<uint8_t*>(s.data() + old), n)) return std::string();
            left -= n;
        }
    }
    // Example: length 3 and count 5 keep 3 characters, skip 2 and fail the stream.
    if (count > length) {
        // More characters than the length allows: drop them and fail.
        Skip(static_cast<size_t>(count - length));
        state_ |= kFailed;
    }
    return s;
}

bool InStream::GetBytes(uint8_t* out, size_t n) { return n == 0 ? good() : Take(out, n); }

bool InStream::Skip(size_t n) {
    if (!good()) return false;
    if (source_ == nullptr) {
        if (Remaining() < n) {
            cur_ = end_;
            state_ |= kAtEnd | kFailed;
            return false;
        }
        cur_ += n;
        return true;
    }
    // A source stream is skipped a chunk at a time, so the buffer never grows to hold the whole
    // skipped span.
    while (n > 0) {
        size_t chunk = std::min(n, kSourceChunk);
        if (!Fill(chunk)) {
            cur_ = end_;
            state_ |= kAtEnd | kFailed;
            return false;
        }
        cur_ += chunk;
        n -= chunk;
    }
    return true;
}

// Guards an allocation sized by a count from the stream: with 10 bytes left, 11 entries of at
// least 1 byte each fail before anything is reserved.
bool InStream::CheckCount(uint64_t count, size_t minBytesEach) {
    if (!good()) return false;
    if (source_ != nullptr || count == 0 || minBytesEach == 0) return true;
    if (count > Remaining() / minBytesEach) {
        state_ |= kFailed;
        return false;
    }
    return true;
}

// Reference table -----------------------------------------------------------

void InStream::ResetTable() {
    // Only links to this stream are cleared; an object since taken over by another stream keeps
    // that link.
    for (Entry& e : table_) {
        if (e.object != nullptr && e.object->reader_ == this) e.object->reader_ = nullptr;
    }
    table_.clear();
}

inline void InStream::BeginTopLevel() {
    ResetTable();
    table_.push_back(Entry{});  // index 0: nil
    topStart_ = Consumed();
    charged_ = 0;
}

// An object sits in one table slot at a time: its old slot, here or in another stream, is emptied
// first so a stale '@' cannot reach it.
inline int32_t InStream::AddEntry(Persistent* object) {
    if (object->reader_ != nullptr && object->reader_ != this) {
        object->reader_->Forget(object->readerIndex_);
    } else if (object->reader_ == this) {
        Forget(object->readerIndex_);
    }
    int32_t index = static_cast<int32_t>(table_.size());
    table_.push_back(Entry{object, Consumed(), charged_, 0, true});
    object->reader_ = this;
    object->readerIndex_ = index;
    return index;
}

// Freezes the record's cost when it closes; until then CostOf measures it live.
inline void InStream::CloseEntry(int32_t index) {
    if (index <= 0 || static_cast<size_t>(index) >= table_.size()) return;
    Entry& e = table_[static_cast<size_t>(index)];
    e.cost = CostOf(e);
    e.open = false;
}

void InStream::Forget(int32_t index) {
    if (index <= 0 || static_cast<size_t>(index) >= table_.size()) return;
    Entry& e = table_[static_cast<size_t>(index)];
    if (e.object != nullptr) e.object->reader_ = nullptr;
    e.object = nullptr;
}

// Bytes the record spanned plus copies charged while it was read: a 200-byte record holding a copy
// charged at 300 costs 500 to copy.
inline uint64_t InStream::CostOf(const Entry& e) const {
    if (!e.open) return e.cost;
    return (Consumed() - e.start) + (charged_ - e.chargedStart);
}

inline bool InStream::ReadRecordBody(Persistent& object, int32_t index) {
    object.restoreGuts(*this);
    GetChar();  // the closing '}', not checked
    CloseEntry(index);
    return good();
}

// Returns a new object the caller owns (isNew) or one made earlier in this top-level read that it
// does not own; an empty ref for nil or any failure.
InStream::ObjectRef InStream::GetObjectRef() {
    if (!good()) return {};
    if (depth_ == 0) BeginTopLevel();
    uint16_t classId;
    if (state_ == 0 && end_ - cur_ >= 4 && cur_[0] == ':' && cur_[3] == '{' && depth_ < kMaxObjectDepth) {
        // The usual opening of a new object, all of it in the buffer in
        // this machine's order: ':', the class ID and '{' in one step.
        std::memcpy(&classId, cur_ + 1, sizeof classId);
        cur_ += 4;
    } else {
        char mark = GetChar();
        if (!good()) return {};
        if (mark == '@') {
            int32_t index = GetInt();
            if (!good()) return {};
            if (index < 0 || static_cast<size_t>(index) >= table_.size()) throw StreamError(kBadReference);
            if (index == 0) return {};
            Persistent* object = table_[static_cast<size_t>(index)].object;
            if (object == nullptr) {
                // The object it names was already destroyed by its owner.
                state_ |= kFailed;
                return {};
            }
            return {object, false};
        }
        if (mark != ':' || depth_ >= kMaxObjectDepth) {
            state_ |= kFailed;
            return {};
        }
        classId = GetUShort();
        if (!good()) return {};
        if (GetChar() != '{' || !good()) {
            state_ |= kFailed;
            return {};
        }
    }
    // The unique_ptr owns the object until its record reads well; a failed body destroys it, and
    // its destructor empties its slot.
    std::unique_ptr<Persistent> object(ClassRegistry::Create(classId));
    if (!object) {
        char text[96];
        std::snprintf(text, sizeof text, "[NOCREATE] RWFactory: no create function for class with ID %hu (0x%hx)",
                      classId, classId);
        throw StreamError(text);
    }
    int32_t index = AddEntry(object.get());
    bool topLevel = depth_ == 0;
    bool ok;
    {
        Nest nest(depth_);
        try {
            ok = ReadRecordBody(*object, index);
        } catch (...) {
            object.reset();
            if (topLevel) ResetTable();
            throw;
        }
    }
    if (!ok) return {};
    return {object.release(), true};
}

std::unique_ptr<Persistent> InStream::GetOwnedObject() {
    ObjectRef ref = GetObjectRef();
    if (ref.object == nullptr) return nullptr;
    if (ref.isNew) return std::unique_ptr<Persistent>(ref.object);
    // A second reference to one object: the caller gets its own copy, charged
    // against what this top-level read may spend on copies.
    const Entry& e = table_[static_cast<size_t>(ref.object->readerIndex_)];
    // An object reached through '@' always has a slot here, set by AddEntry; the minimum cost of 1
    // makes even an empty record count against the budget.
    uint64_t cost = std::max<uint64_t>(CostOf(e), 1);
    uint64_t budget = kCopyFactor * (Consumed() - topStart_) + kCopyAllowance;
    if (charged_ + cost > budget) {
        state_ |= kFailed;
        return nullptr;
    }
    charged_ += cost;
    return std::unique_ptr<Persistent>(ref.object->copy());
}

// Nest is made outside the try, so depth_ is restored after the rethrow as well.
bool InStream::FillEmbedded(Persistent& target) {
    int32_t index = AddEntry(&target);
    bool topLevel = depth_ == 0;
    Nest nest(depth_);
    try {
        return ReadRecordBody(target, index);
    } catch (...) {
        if (topLevel) ResetTable();
        throw;
    }
}

// sameLayoutClassId, when not negative, admits one other class ID whose fields restore into
// target's layout.
bool InStream::GetEmbedded(Persistent& target, int sameLayoutClassId) {
    if (!good()) return false;
    if (depth_ == 0) BeginTopLevel();
    char mark = GetChar();
    if (!good()) return false;
    if (mark != ':' || depth_ >= kMaxObjectDepth) {
        // Nil or a back reference cannot fill an object held by value.
        state_ |= kFailed;
        return false;
    }
    const uint16_t classId = GetUShort();
    if (!good()) return false;
    // Fields of another class would be read into the wrong layout.
    const bool sameClass = classId == target.isA() ||
                           (sameLayoutClassId >= 0 && classId == static_cast<uint16_t>(sameLayoutClassId));
    if (!sameClass || GetChar() != '{' || !good()) {
        state_ |= kFailed;
        return false;
    }
    return FillEmbedded(target);
}

bool InStream::GetEmbeddedMember(Persistent& target) {
    if (!good()) return false;
    if (depth_ == 0) BeginTopLevel();
    char mark = GetChar();
    if (!good()) return false;
    if (mark == '@') {
        int32_t index = GetInt();
        if (!good()) return false;
        if (index < 0 || static_cast<size_t>(index) >= table_.size()) throw StreamError(kBadReference);
        // A back reference is accepted only when it names target itself, a member already filled
        // earlier in this top-level read; nil or any other object fails.
        if (index != 0 && table_[static_cast<size_t>(index)].object == &target) return true;
        state_ |= kFailed;
        return false;
    }
    if (mark != ':' || depth_ >= kMaxObjectDepth) {
        state_ |= kFailed;
        return false;
    }
    uint16_t classId = GetUShort();
    if (!good()) return false;
    if (classId != target.isA() || GetChar() != '{' || !good()) {
        state_ |= kFailed;
        return false;
    }
    return FillEmbedded(target);
}

}  // namespace platform
