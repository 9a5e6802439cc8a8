/*
 * Exercises the object stream of the platform layer: OutStream writes a header, fixed-width
 * values, length-and-count strings and object records, and InStream reads them back from a byte
 * vector or from a ByteSource that may hand out only a few bytes per call. Three test classes,
 * registered with ClassRegistry by ID once per suite, give the reader something to build: Node
 * with owned children read by pointer, Holder with a Node embedded by value, and Dropper, which
 * discards a child before reading on. Expected bytes come from ByteWriter, so the tests pin down
 * the exact wire form. They also cover how the reader adapts to a peer's announced widths and byte
 * order. Bad, truncated, oversized or malformed input ends either in a fail state that yields
 * zeros and nulls from then on, or in a StreamError with a fixed message.
 */
#include "platform/persist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/byte_writer.h"

namespace {

using platform::InStream;
using platform::OutStream;
using platform::Persistent;
using platform::StreamError;
using testsupport::ByteWriter;
using testsupport::Hex;

// Class IDs carried in each record; the reader looks them up in ClassRegistry, so each must be
// registered before anything is read.
constexpr uint16_t kNodeId = 0x7001;
constexpr uint16_t kHolderId = 0x7002;
constexpr uint16_t kDropperId = 0x7003;

// A record with a value, a name and owned children read as pointers.
class Node : public Persistent {
public:
    Node() = default;
    Node(int32_t v, std::string n) : value(v), name(std::move(n)) {}
    // Deep-copies every child through copy() and keeps null children null; back references on
    // reading are handed out as such copies, so no child ever has two owners.
    Node(const Node& o) : Persistent(o), value(o.value), name(o.name) {
        for (const auto& c : o.children) children.push_back(std::unique_ptr<Node>(c ? c->copy() : nullptr));
    }
    uint16_t isA() const override { return kNodeId; }
    Node* newSpecies() const override { return new Node; }
    Node* copy() const override { return new Node(*this); }
    // Factory registered under kNodeId; the reader calls it to get an empty Node, which
    // restoreGuts then fills.
    static Persistent* Create() { return new Node; }

    // The order here must match restoreGuts: value, name, child count, then each child as a full
    // record, a back reference or nil.
    void saveGuts(OutStream& out) const override {
        out.PutInt(value);
        out.PutString(name);
        out.PutUInt(static_cast<uint32_t>(children.size()));
        for (const auto& c : children) out.PutObject(c.get());
    }
    void restoreGuts(InStream& in) override {
        value = in.GetInt();
        name = in.GetString();
        // GetCount takes the minimum bytes one element needs, 5 here; when count times that
        // exceeds what remains it gives 0 and fails the stream, so a huge count cannot drive this
        // loop.
        uint32_t n = in.GetCount(5);
        // Stopping on !good() ends the loop at the first failed child instead of appending nulls
        // for the rest of the count.
        for (uint32_t i = 0; i < n && in.good(); ++i) children.push_back(in.GetObjectAs<Node>());
    }

    int32_t value = 0;
    std::string name;
    std::vector<std::unique_ptr<Node>> children;
};

// Holds a Node by value.
class Holder : public Persistent {
public:
    uint16_t isA() const override { return kHolderId; }
    Holder* newSpecies() const override { return new Holder; }
    Holder* copy() const override { return new Holder(*this); }
    static Persistent* Create() { return new Holder; }
    // PutEmbedded always writes a full record, never a reference, so the reader can restore it in
    // place into inner.
    void saveGuts(OutStream& out) const override {
        out.PutUInt(tag);
        out.PutEmbedded(inner);
    }
    void restoreGuts(InStream& in) override {
        tag = in.GetUInt();
        // GetEmbedded fills the existing member; a record of another class or a nil in its place
        // fails the stream.
        in.GetEmbedded(inner);
    }
    uint32_t tag = 0;
    Node inner;
};

// Reads a child, throws it away, then reads a second record: a back
// reference to the discarded child must not reach freed memory.
class Dropper : public Persistent {
public:
    uint16_t isA() const override { return kDropperId; }
    Dropper* newSpecies() const override { return new Dropper; }
    Dropper* copy() const override { return new Dropper; }
    static Persistent* Create() { return new Dropper; }
    void saveGuts(OutStream&) const override {}
    // The first child is freed at once; if the second record refers back to it by number, the
    // reader has to treat that number as unusable.
    void restoreGuts(InStream& in) override {
        in.GetOwnedObject().reset();
        second = in.GetOwnedObject();
    }
    std::unique_ptr<Persistent> second;
};

class PersistTest : public ::testing::Test {
protected:
    // ClassRegistry is process-wide and registration runs once for the whole suite; registering an
    // ID again under another name is refused.
    static void SetUpTestSuite() {
        platform::ClassRegistry::Register(kNodeId, "Node", &Node::Create);
        platform::ClassRegistry::Register(kHolderId, "Holder", &Holder::Create);
        platform::ClassRegistry::Register(kDropperId, "Dropper", &Dropper::Create);
    }
};

// A byte source that hands out at most a few bytes per call, like a socket.
class TrickleSource : public platform::ByteSource {
public:
    TrickleSource(std::vector<uint8_t> bytes, size_t step) : bytes_(std::move(bytes)), step_(step) {}
    // Hands out min(n, step, bytes left), so it returns 0 only once the data is used up; calls
    // records how often the reader asked.
    size_t Read(uint8_t* buf, size_t n) override {
        ++calls;
        size_t k = std::min({n, step_, bytes_.size() - pos_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), k, buf);
        pos_ += k;
        return k;
    }
    int calls = 0;

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    size_t step_;
};

TEST_F(PersistTest, WriterEncodesHeaderValuesAndStrings) {
    OutStream out;
    // The header comes first, then each value at its wire width, low byte first; a string is a
    // 4-byte length, a 4-byte count and its characters, so "abc" takes 11 bytes and "" takes 8.
    out.WriteHeader();
    out.PutString("abc");
    out.PutString("");
    out.PutUShort(0x25);
    out.PutLong(-2);
    out.PutULong(0x01020304);
    out.PutFloat(1.0f);
    out.PutDouble(-2.0);
    auto expected = ByteWriter()
                        .Raw({0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04})
                        .Raw({3, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'})
                        .Raw({0, 0, 0, 0, 0, 0, 0, 0})
                        .Raw({0x25, 0x00})
                        .Raw({0xfe, 0xff, 0xff, 0xff})
                        .Raw({0x04, 0x03, 0x02, 0x01})
                        .Raw({0x00, 0x00, 0x80, 0x3f})
                        .Raw({0, 0, 0, 0, 0, 0, 0x00, 0xc0})
                        .Bytes();
    EXPECT_EQ(Hex(out.Bytes()), Hex(expected));
}

TEST_F(PersistTest, WriterNumbersObjectsPerTopLevelAndRefersBack) {
    Node a(1, "a");
    a.children.push_back(std::make_unique<Node>(2, "b"));
    OutStream out;
    out.PutObject(&a);
    out.PutObject(&a);  // a new top-level write: a full record again, not "@1"
    out.PutObject(nullptr);
    ByteWriter w;
    // Numbering restarts with each top-level PutObject, so both writes of a come out as identical
    // full records, with the child nested before its parent's End.
    for (int i = 0; i < 2; ++i) {
        w.Begin(kNodeId).I32(1).Str("a").U32(1);
        w.Begin(kNodeId).I32(2).Str("b").U32(0).End();
        w.End();
    }
    // A null pointer is written as a nil marker.
    w.Nil();
    EXPECT_EQ(Hex(out.Bytes()), Hex(w.Bytes()));
}

TEST_F(PersistTest, WriterWritesASecondOccurrenceAsBackReference) {
    // A holder whose embedded node is also written by pointer inside itself.
    class Twice : public Node {
    public:
        void saveGuts(OutStream& out) const override {
            // Inside its own saveGuts the object being written is already number 1, so writing it
            // again gives the reference @1.
            out.PutObject(this);
            out.PutObject(nullptr);
        }
    } twice;
    OutStream out;
    out.PutObject(&twice);
    auto expected = ByteWriter().Begin(kNodeId).Ref(1).Nil().End().Bytes();
    EXPECT_EQ(Hex(out.Bytes()), Hex(expected));
}

TEST_F(PersistTest, EmbeddedObjectsAreAlwaysWrittenInFull) {
    // A saveGuts that embeds one value twice (a temporary reused): the
    // reader restores each into the holder, so neither may be a reference.
    class TwoEmbedded : public Node {
    public:
        void saveGuts(OutStream& out) const override {
            Node part(4, "p");
            out.PutEmbedded(part);
            out.PutEmbedded(part);
            out.PutObject(&part);  // a pointer to it after that is a reference
        }
    } two;
    OutStream out;
    out.PutObject(&two);
    ByteWriter w;
    w.Begin(kNodeId);
    w.Begin(kNodeId).I32(4).Str("p").U32(0).End();
    w.Begin(kNodeId).I32(4).Str("p").U32(0).End();
    // Embedding numbers objects as well: the holder is 1, the two embedded writes are 2 and 3, and
    // the pointer to part refers to the latest number for that address, 3.
    w.Ref(3).End();
    EXPECT_EQ(Hex(out.Bytes()), Hex(w.Bytes()));
}

TEST_F(PersistTest, ASourceThatThrowsLeavesTheStreamSafe) {
    class Failing : public platform::ByteSource {
    public:
        explicit Failing(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
        size_t Read(uint8_t* buf, size_t n) override {
            // Hands out at most 5 bytes per call and throws once they run out, as a dropped
            // connection might.
            if (pos_ >= bytes_.size()) throw std::runtime_error("connection reset");
            size_t k = std::min<size_t>({n, 5, bytes_.size() - pos_});
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), k, buf);
            pos_ += k;
            return k;
        }

    private:
        std::vector<uint8_t> bytes_;
        size_t pos_ = 0;
    };
    Failing src(ByteWriter().Begin(kNodeId).I32(1).Str("partial").Bytes());
    InStream in(src);
    // The exception passes through the stream unchanged; a second attempt goes back to the source
    // and throws the same way rather than reusing the half-read record.
    EXPECT_THROW(in.GetOwnedObject(), std::runtime_error);
    EXPECT_THROW(in.GetOwnedObject(), std::runtime_error);
}

TEST_F(PersistTest, ReaderRejectsBadHeaders) {
    // A changed second byte, a changed third byte, a header of only two bytes and an empty input
    // are each refused with StreamError.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{0x65, 0x74, 0x01, 0, 2, 4, 4, 2, 4},
                                            std::vector<uint8_t>{0x65, 0x73, 0x02, 0, 2, 4, 4, 2, 4},
                                            std::vector<uint8_t>{0x65, 0x73}, std::vector<uint8_t>{}}) {
        InStream in(bad);
        try {
            in.ReadHeader();
            ADD_FAILURE() << "accepted " << Hex(bad);
        } catch (const StreamError& e) {
            EXPECT_STREQ(e.what(), "[STREAM] Bad input stream");
        }
    }
    // A header cut after the mark fails the stream without an exception.
    std::vector<uint8_t> cut{0x65, 0x73, 0x01, 0x00};
    InStream in(cut);
    // Once the mark has been read, running short sets the fail state instead of throwing, so
    // callers must check fail() after ReadHeader.
    EXPECT_NO_THROW(in.ReadHeader());
    EXPECT_TRUE(in.fail());
}

TEST_F(PersistTest, ReaderAdaptsToWidthsAndByteOrder) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool isSigned;
        int64_t expect;
        bool ok;
    };
    // The header announces short=2, int=2, long=8; values follow.
    auto hdr = [](bool big) { return ByteWriter(big).Header(2, 2, 8, 4); };
    std::vector<Case> cases = {
        {"2-byte int sign-extended", hdr(false).N(0xffff, 2).Bytes(), true, -1, true},
        {"2-byte uint zero-extended", hdr(false).N(0xffff, 2).Bytes(), false, 65535, true},
        {"big-endian peer", hdr(true).N(0x1234, 2).Bytes(), false, 0x1234, true},
    };
    for (const Case& c : cases) {
        InStream in(c.bytes);
        in.ReadHeader();
        // The header fixes width and byte order for every later read: 0xffff in 2 bytes
        // sign-extends to -1 through GetInt and zero-extends to 65535 through GetUInt.
        int64_t got = c.isSigned ? int64_t{in.GetInt()} : int64_t{in.GetUInt()};
        EXPECT_EQ(got, c.expect) << c.what;
        EXPECT_EQ(in.good(), c.ok) << c.what;
    }

    struct LongCase {
        const char* what;
        uint64_t wire;
        bool isSigned;
        int64_t expect;
        bool ok;
    };
    // An 8-byte long is accepted only when its high four bytes are zero (unsigned) or the sign
    // fill of the low four (signed); so 0x00000000ffffffff fails as signed, because bit 31 is set
    // but the bits above it are zero.
    std::vector<LongCase> longs = {
        {"8-byte ulong, zero fill", 0x00000000deadbeefULL, false, 0xdeadbeef, true},
        {"8-byte ulong, high bits set", 0x00000001deadbeefULL, false, 0, false},
        {"8-byte long -1, sign fill", 0xffffffffffffffffULL, true, -1, true},
        {"8-byte long, not sign fill", 0x00000000ffffffffULL, true, 0, false},
        {"8-byte long, large negative", 0xffffffff7fffffffULL, true, 0, false},
    };
    for (bool big : {false, true}) {
        for (const LongCase& c : longs) {
            // A 2-byte 7 follows the long, so each case also shows whether the stream still reads
            // after it.
            auto bytes = hdr(big).N(c.wire, 8).N(7, 2).Bytes();
            InStream in(bytes);
            in.ReadHeader();
            int64_t got = c.isSigned ? int64_t{in.GetLong()} : int64_t{in.GetULong()};
            EXPECT_EQ(got, c.expect) << c.what << (big ? " (big-endian)" : "");
            EXPECT_EQ(in.good(), c.ok) << c.what;
            // A stream in its fail state gives nothing more.
            EXPECT_EQ(in.GetInt(), c.ok ? 7 : 0) << c.what;
        }
    }

    // ByteWriter(true) writes big-endian and the reader swaps each value back: 0x3f800000 is the
    // bit pattern of 1.0f, and 0xfffe read as a short is -2.
    auto bytes = ByteWriter(true).Header().U32(0x01020304).Raw({0x3f, 0x80, 0, 0}).U16(0xfffe).Bytes();
    InStream in(bytes);
    in.ReadHeader();
    EXPECT_EQ(in.GetUInt(), 0x01020304u);
    EXPECT_EQ(in.GetFloat(), 1.0f);
    EXPECT_EQ(in.GetShort(), -2);
    EXPECT_TRUE(in.good());
}

TEST_F(PersistTest, ReaderRejectsUnusableWidths) {
    // With zero or nine as the announced int width, ReadHeader fails the stream and later reads
    // give 0.
    for (int w : {0, 9}) {
        auto bytes = ByteWriter().Header(2, w, 4, 4).U32(1).Bytes();
        InStream in(bytes);
        in.ReadHeader();
        EXPECT_TRUE(in.fail()) << w;
        EXPECT_EQ(in.GetUInt(), 0u);
    }
}

TEST_F(PersistTest, ReaderStringsAreBoundedByLengthAndRemainingBytes) {
    {
        auto bytes = ByteWriter().Str("abc").Str("").Bytes();
        InStream in(bytes);
        EXPECT_EQ(in.GetString(), "abc");
        EXPECT_EQ(in.GetString(), "");
        EXPECT_TRUE(in.good());
        // Remaining counts the unread bytes of a vector-backed stream; 0 here means the two
        // strings used exactly their 11 and 8 bytes.
        EXPECT_EQ(in.Remaining(), 0u);
    }
    {
        // Count above the length: the length's characters, the rest skipped, fail state.
        auto bytes = ByteWriter().StrWithCount("abcde", 5).Bytes();
        bytes[0] = 3;  // length 3, count 5
        InStream in(bytes);
        EXPECT_EQ(in.GetString(), "abc");
        EXPECT_TRUE(in.fail());
        // The surplus characters are consumed too, so the stream stops at the end of the string's
        // bytes.
        EXPECT_EQ(in.Remaining(), 0u);
    }
    {
        // A length beyond the bytes that remain: no allocation, fail state.
        auto bytes = ByteWriter().U32(60000).U32(60000).Raw({'x', 'y'}).Bytes();
        InStream in(bytes);
        EXPECT_EQ(in.GetString(), "");
        EXPECT_TRUE(in.fail());
    }
    {
        // The same from a source: grows only with what arrives.
        TrickleSource src(ByteWriter().U32(60000).U32(60000).Raw({'x', 'y'}).Bytes(), 3);
        // A source has no known size, so no check is possible up front; the reader takes what
        // arrives, reaches the end after two characters and sets both fail and eof.
        InStream in(src);
        EXPECT_EQ(in.GetString(), "");
        EXPECT_TRUE(in.fail());
        EXPECT_TRUE(in.eof());
    }
}

TEST_F(PersistTest, StringsLongerThanTheLimitAreRefusedBeforeAnyCharacterIsRead) {
    // The expected messages give the limit as 65536; a string of exactly that many characters
    // still reads in full.
    const uint32_t limit = platform::kMaxStringLength;
    {
        // At the limit: read in full.
        std::string text(limit, 'x');
        auto bytes = ByteWriter().Str(text).U32(7).Bytes();
        InStream in(bytes);
        EXPECT_EQ(in.GetString(), text);
        EXPECT_EQ(in.GetUInt(), 7u);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const std::string over(limit + 1, 'x');
    // Either the length or the count above the limit raises StreamError before any character is
    // read, whatever the byte order or the width of the count; the message names the announced
    // figure that is over the limit, e.g. 2^40 from the 8-byte count.
    std::vector<Case> cases = {
        {"length above the limit, every byte present", ByteWriter().Str(over).Bytes(),
         "[STREAM] String of 65537 characters exceeds the limit of 65536"},
        {"count above the limit", ByteWriter().U32(3).U32(limit + 1).Raw({'a', 'b', 'c'}).Bytes(),
         "[STREAM] String of 65537 characters exceeds the limit of 65536"},
        {"4 GB announced", ByteWriter().U32(0xffffffffu).U32(0xffffffffu).Raw({'a'}).Bytes(),
         "[STREAM] String of 4294967295 characters exceeds the limit of 65536"},
        {"big-endian peer", ByteWriter(true).Header().U32(limit + 1).U32(limit + 1).Raw({'a'}).Bytes(),
         "[STREAM] String of 65537 characters exceeds the limit of 65536"},
        {"8-byte count", ByteWriter().Header(2, 4, 4, 8).U32(2).N(uint64_t{1} << 40, 8).Raw({'a', 'b'}).Bytes(),
         "[STREAM] String of 1099511627776 characters exceeds the limit of 65536"},
    };
    for (const Case& c : cases) {
        InStream in(c.bytes);
        // Only cases that open with the header's first byte carry a header; the others are read
        // with the default widths.
        if (c.bytes[0] == 'e') in.ReadHeader();
        try {
            in.GetString();
            ADD_FAILURE() << c.what;
        } catch (const StreamError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
        // Besides throwing, the stream is left in its fail state.
        EXPECT_TRUE(in.fail()) << c.what;
    }
}

TEST_F(PersistTest, SkippingAStringEndsWhereReadingItDoes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto countAboveLength = ByteWriter().StrWithCount("abcde", 5).U32(7).Bytes();
    countAboveLength[0] = 3;
    const std::vector<Case> cases = {
        {"plain", ByteWriter().Str("abc").U32(7).Bytes()},
        {"empty", ByteWriter().Str("").U32(7).Bytes()},
        {"count above the length", countAboveLength},
        {"beyond the bytes", ByteWriter().U32(60000).U32(60000).Raw({'x', 'y'}).Bytes()},
        {"above the limit", ByteWriter().U32(platform::kMaxStringLength + 1).U32(3).Raw({'a', 'b', 'c'}).Bytes()},
        {"big-endian peer", ByteWriter(true).Header().U32(3).U32(3).Raw({'a', 'b', 'c'}).U32(7).Bytes()},
        {"8-byte count", ByteWriter().Header(2, 4, 4, 8).U32(2).N(2, 8).Raw({'a', 'b'}).U32(7).Bytes()},
    };
    // Runs one case by reading or by skipping and returns the error text, fail flag, bytes left
    // and the next uint, so the two paths must agree on every outcome, not only on position.
    auto run = [](const Case& c, bool skip) {
        InStream in(c.bytes);
        if (c.bytes[0] == 'e') in.ReadHeader();
        std::string error;
        try {
            if (skip) {
                in.SkipString();
            } else {
                in.GetString();
            }
        } catch (const StreamError& e) {
            error = e.what();
        }
        const size_t remaining = in.Remaining();
        const bool failed = in.fail();
        return std::make_tuple(error, failed, remaining, in.GetUInt());
    };
    for (const Case& c : cases) EXPECT_EQ(run(c, false), run(c, true)) << c.what;
}

TEST_F(PersistTest, AHugeStringFromAnEndlessPeerFailsAtTheLimit) {
    // A record that announces 4 GB of characters, then sends for ever.
    class Endless : public platform::ByteSource {
    public:
        size_t Read(uint8_t* buf, size_t n) override {
            // A Node record head whose string announces 0xfffffff0 characters, then 'x' for ever;
            // start is built once for all calls.
            static const std::vector<uint8_t> start =
                ByteWriter().Begin(kNodeId).I32(1).U32(0xfffffff0u).U32(0xfffffff0u).Bytes();
            size_t k = 0;
            for (; k < n; ++k, ++sent) buf[k] = sent < start.size() ? start[sent] : 'x';
            return k;
        }
        uint64_t sent = 0;
    };
    Endless source;
    InStream in(source);
    EXPECT_THROW(in.GetOwnedObject(), StreamError);
    EXPECT_TRUE(in.fail());
    // Fewer than 2^20 bytes taken shows the limit is checked on the announced size, not after
    // reading the characters.
    EXPECT_LT(source.sent, uint64_t{1} << 20);
}

TEST_F(PersistTest, AFailedStreamReadsNothingMoreThoughBytesRemain) {
    auto bytes = ByteWriter().U32(1).U32(2).Str("abc").U8('c').U32(3).U32(4).Bytes();
    for (bool fromSource : {false, true}) {
        TrickleSource src(bytes, 64);
        std::unique_ptr<InStream> in =
            fromSource ? std::make_unique<InStream>(src) : std::make_unique<InStream>(bytes);
        EXPECT_EQ(in->GetUInt(), 1u);
        // SetFail forces the fail state; every getter after it returns its zero value and consumes
        // nothing.
        in->SetFail();
        EXPECT_EQ(in->GetUInt(), 0u);
        EXPECT_EQ(in->GetString(), "");
        EXPECT_EQ(in->GetChar(), 0);
        EXPECT_EQ(in->GetShort(), 0);
        EXPECT_EQ(in->GetLong(), 0);
        EXPECT_EQ(in->GetTime(), platform::Time());
        EXPECT_EQ(in->GetOwnedObject(), nullptr);
        if (!fromSource) {
            // Only the first 4-byte uint was consumed, though the rest of the bytes were still
            // unread when the stream was failed.
            EXPECT_EQ(in->Remaining(), bytes.size() - 4);
        }
    }
}

TEST_F(PersistTest, PeersWithOtherWidthsOrOrderReadTheSameValues) {
    // The same values from a peer like this machine and from peers that
    // differ in byte order or in the width of one type.
    struct Peer {
        const char* what;
        bool big;
        int shortW, intW, longW, countW;
    };
    for (const Peer& p : {Peer{"native", false, 2, 4, 4, 4}, Peer{"big-endian", true, 2, 4, 4, 4},
                          Peer{"8-byte count", false, 2, 4, 4, 8}, Peer{"8-byte short", false, 8, 4, 4, 4},
                          Peer{"2-byte int", false, 2, 2, 4, 4}, Peer{"8-byte long", true, 2, 4, 8, 4}}) {
        ByteWriter w(p.big);
        w.Header(p.shortW, p.intW, p.longW, p.countW);
        // Each value goes out at the peer's width for its type: the short 0xfffe, two ints, the
        // long 0xffffffff, then a string whose length uses the int width and whose count uses the
        // count width.
        w.N(0xfffe, p.shortW).N(1234, p.intW).N(0x7fff, p.intW).N(0xffffffffu, p.longW);
        w.N(3, p.intW).N(3, p.countW).Raw({'a', 'b', 'c'}).U8(9);
        InStream in(w.Bytes());
        in.ReadHeader();
        EXPECT_EQ(in.GetUShort(), 0xfffe) << p.what;
        EXPECT_EQ(in.GetInt(), 1234) << p.what;
        EXPECT_EQ(in.GetUInt(), 0x7fffu) << p.what;
        EXPECT_EQ(in.GetULong(), 0xffffffffu) << p.what;
        EXPECT_EQ(in.GetString(), "abc") << p.what;
        EXPECT_EQ(in.GetUChar(), 9) << p.what;
        EXPECT_TRUE(in.good()) << p.what;
        EXPECT_EQ(in.Remaining(), 0u) << p.what;
    }
}

TEST_F(PersistTest, CountsAreCheckedAgainstRemainingBytes) {
    auto bytes = ByteWriter().U32(3).U32(1).U32(2).U32(3).U32(1000).U32(1).Bytes();
    InStream in(bytes);
    // Three elements at 4 bytes need 12 and 20 bytes remain after the count, so 3 comes back;
    // after skipping those 12, 1000 elements would need 4000 bytes while only 4 remain, so 0 comes
    // back and the stream fails.
    EXPECT_EQ(in.GetCount(4), 3u);
    in.Skip(12);
    EXPECT_EQ(in.GetCount(4), 0u);
    EXPECT_TRUE(in.fail());
}

TEST_F(PersistTest, RoundTripOfNestedRecords) {
    Node a(-5, "top");
    a.children.push_back(std::make_unique<Node>(6, "left"));
    a.children.push_back(nullptr);
    a.children.push_back(std::make_unique<Node>(7, ""));
    OutStream out;
    out.WriteHeader();
    out.PutObject(&a);
    auto bytes = out.Take();
    // Step 0 reads from the vector; steps 1 and 7 trickle from a source, so records split at every
    // possible byte boundary must still parse.
    for (size_t step : {size_t{0}, size_t{1}, size_t{7}}) {
        std::unique_ptr<TrickleSource> src;
        std::unique_ptr<InStream> in;
        if (step == 0) {
            in = std::make_unique<InStream>(bytes);
        } else {
            src = std::make_unique<TrickleSource>(bytes, step);
            in = std::make_unique<InStream>(*src);
        }
        in->ReadHeader();
        auto b = in->GetObjectAs<Node>();
        ASSERT_TRUE(b) << step;
        EXPECT_EQ(b->value, -5);
        EXPECT_EQ(b->name, "top");
        ASSERT_EQ(b->children.size(), 3u);
        EXPECT_EQ(b->children[0]->name, "left");
        EXPECT_EQ(b->children[1], nullptr);
        EXPECT_EQ(b->children[2]->value, 7);
        EXPECT_TRUE(in->good());
        // End of stream: no object, no exception.
        EXPECT_EQ(in->GetOwnedObject(), nullptr);
        EXPECT_TRUE(in->eof());
    }
}

TEST_F(PersistTest, SourceIsReadInChunksNotByteByByte) {
    std::vector<Node> nodes(200, Node(1, "some text"));
    OutStream out;
    out.WriteHeader();
    for (const Node& n : nodes) out.PutObject(&n);
    TrickleSource src(out.Take(), 1 << 20);
    InStream in(src);
    in.ReadHeader();
    int count = 0;
    while (in.GetOwnedObject()) ++count;
    EXPECT_EQ(count, 200);
    // With a 2^20 step the whole stream arrives in one Read; at most three calls shows the reader
    // fills a buffer in chunks rather than asking byte by byte.
    EXPECT_LE(src.calls, 3);
}

TEST_F(PersistTest, BackReferencesGiveCopiesAndNeverTwoOwners) {
    // top(1) { child(2), @2, @1, @0 }
    auto bytes = ByteWriter()
                     .Begin(kNodeId).I32(1).Str("top").U32(4)
                     .Begin(kNodeId).I32(2).Str("child").U32(0).End()
                     .Ref(2).Ref(1).Nil()
                     .End()
                     .Bytes();
    InStream in(bytes);
    auto top = in.GetObjectAs<Node>();
    ASSERT_TRUE(top);
    ASSERT_EQ(top->children.size(), 4u);
    EXPECT_EQ(top->children[1]->name, "child");
    // @2 yields a copy of child, so the two slots hold different pointers with the same contents.
    EXPECT_NE(top->children[1].get(), top->children[0].get());
    // "@1" names the object being read: a copy of what it held at that point.
    EXPECT_EQ(top->children[2]->name, "top");
    EXPECT_NE(top->children[2].get(), top.get());
    EXPECT_EQ(top->children[3], nullptr);
}

TEST_F(PersistTest, ObjectRefTellsNewFromReference) {
    auto bytes = ByteWriter().Begin(kHolderId).U32(9).Begin(kNodeId).I32(3).Str("x").U32(0).End().End().Bytes();
    InStream in(bytes);
    // GetObjectRef hands back a raw pointer with isNew set for a record built here, and the caller
    // takes ownership.
    auto ref = in.GetObjectRef();
    ASSERT_NE(ref.object, nullptr);
    EXPECT_TRUE(ref.isNew);
    std::unique_ptr<Persistent> owned(ref.object);
    EXPECT_EQ(static_cast<Holder*>(ref.object)->inner.value, 3);
}

TEST_F(PersistTest, ReferenceErrorsAndUnknownClasses) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // A reference is refused at top level, below zero or above the numbers given so far; an ID
    // with no registered create function raises the NOCREATE error, also when nested.
    std::vector<Case> cases = {
        {"top-level @1", ByteWriter().Ref(1).Bytes(), "[REF] Bad persistence reference"},
        {"negative index", ByteWriter().Begin(kNodeId).I32(0).Str("").U32(1).Ref(-1).End().Bytes(),
         "[REF] Bad persistence reference"},
        {"index beyond", ByteWriter().Begin(kNodeId).I32(0).Str("").U32(1).Ref(2).End().Bytes(),
         "[REF] Bad persistence reference"},
        {"unknown class", ByteWriter().Begin(0x7777).End().Bytes(),
         "[NOCREATE] RWFactory: no create function for class with ID 30583 (0x7777)"},
        {"nested unknown class", ByteWriter().Begin(kNodeId).I32(0).Str("").U32(1).Begin(0x4a00).End().End().Bytes(),
         "[NOCREATE] RWFactory: no create function for class with ID 18944 (0x4a00)"},
    };
    for (const Case& c : cases) {
        InStream in(c.bytes);
        try {
            in.GetOwnedObject();
            ADD_FAILURE() << c.what;
        } catch (const StreamError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
    }
}

TEST_F(PersistTest, MalformedRecordsFailTheStreamAndRejectTheObject) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // For each case GetOwnedObject returns null and fails the stream rather than handing out a
    // half-filled object; the huge child count is caught by GetCount before any child is read.
    std::vector<Case> cases = {
        {"missing {", ByteWriter().U8(':').U16(kNodeId).U8('(').Bytes()},
        {"other first character", ByteWriter().U8('#').Bytes()},
        {"truncated fields", ByteWriter().Begin(kNodeId).I32(1).Str("ab").Bytes()},
        {"missing }", ByteWriter().Begin(kNodeId).I32(1).Str("ab").U32(0).Bytes()},
        {"child of wrong class", ByteWriter().Begin(kNodeId).I32(1).Str("").U32(1).Begin(kHolderId).U32(0)
                                     .Begin(kNodeId).I32(0).Str("").U32(0).End().End().End().Bytes()},
        {"child count beyond the bytes", ByteWriter().Begin(kNodeId).I32(1).Str("").U32(0x10000000).End().Bytes()},
        {"embedded nil", ByteWriter().Begin(kHolderId).U32(1).Nil().End().Bytes()},
    };
    for (const Case& c : cases) {
        InStream in(c.bytes);
        EXPECT_EQ(in.GetOwnedObject(), nullptr) << c.what;
        EXPECT_TRUE(in.fail()) << c.what;
        // A failed stream yields no further object.
        EXPECT_EQ(in.GetOwnedObject(), nullptr) << c.what;
    }
}

TEST_F(PersistTest, NestingDepthIsBounded) {
    auto nested = [](int depth) {
        ByteWriter w;
        // Each level opens a Node with one child, and the innermost child is nil, so depth counts
        // Node records.
        for (int i = 0; i < depth; ++i) w.Begin(kNodeId).I32(i).Str("").U32(1);
        w.Nil();
        for (int i = 0; i < depth; ++i) w.End();
        return w.Bytes();
    };
    {
        // Exactly kMaxObjectDepth levels are accepted; one more fails the stream and yields null.
        auto bytes = nested(platform::kMaxObjectDepth);
        InStream in(bytes);
        EXPECT_NE(in.GetOwnedObject(), nullptr);
        EXPECT_TRUE(in.good());
    }
    {
        auto bytes = nested(platform::kMaxObjectDepth + 1);
        InStream in(bytes);
        EXPECT_EQ(in.GetOwnedObject(), nullptr);
        EXPECT_TRUE(in.fail());
    }
}

TEST_F(PersistTest, EmbeddedRecordOfAnotherClassFailsTheStream) {
    // The embedded node arrives under another class ID: its fields would be
    // read into the wrong layout, so the record is refused before them.
    auto bytes = ByteWriter().Begin(kHolderId).U32(4).Begin(0x0047).I32(11).Str("in").U32(0).End().End().Bytes();
    InStream in(bytes);
    // The embedded record's ID is not kNodeId, so GetEmbedded refuses it before reading the fields
    // and the holder is dropped.
    EXPECT_FALSE(in.GetObjectAs<Holder>());
    EXPECT_TRUE(in.fail());

    auto good = ByteWriter().Begin(kHolderId).U32(4).Begin(kNodeId).I32(11).Str("in").U32(0).End().End().Bytes();
    InStream again(good);
    auto h = again.GetObjectAs<Holder>();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->tag, 4u);
    EXPECT_EQ(h->inner.value, 11);
    EXPECT_EQ(h->inner.name, "in");

    // On the writing side the embedded Node appears as a full nested record under its own class
    // ID.
    Holder out;
    out.inner.value = 12;
    OutStream os;
    os.PutObject(&out);
    auto expected = ByteWriter().Begin(kHolderId).U32(0).Begin(kNodeId).I32(12).Str("").U32(0).End().End().Bytes();
    EXPECT_EQ(Hex(os.Bytes()), Hex(expected));
}

TEST_F(PersistTest, ReferenceToADiscardedObjectFailsInsteadOfReachingFreedMemory) {
    // Dropper reads child 2, frees it, then meets @2; the reader must fail rather than copy from
    // the freed object.
    auto bytes = ByteWriter().Begin(kDropperId).Begin(kNodeId).I32(1).Str("gone").U32(0).End().Ref(2).End().Bytes();
    InStream in(bytes);
    EXPECT_EQ(in.GetOwnedObject(), nullptr);
    EXPECT_TRUE(in.fail());
}

TEST_F(PersistTest, CopiesThroughBackReferencesAreBounded) {
    // One large child, then many references to it: memory would grow with
    // the product of the two; the reader stops at a bound linear in the input.
    ByteWriter w;
    // Referring 2000 times to a 60000-character child would mean 120 million characters of copies
    // from about 60 KB of characters in the input.
    w.Begin(kNodeId).I32(0).Str("").U32(2001);
    w.Begin(kNodeId).I32(1).Str(std::string(60000, 'x')).U32(0).End();
    for (int i = 0; i < 2000; ++i) w.Ref(2);
    w.End();
    InStream in(w.Bytes());
    EXPECT_EQ(in.GetOwnedObject(), nullptr);
    EXPECT_TRUE(in.fail());

    // A few references stay within the bound.
    ByteWriter few;
    few.Begin(kNodeId).I32(0).Str("").U32(4);
    few.Begin(kNodeId).I32(1).Str(std::string(60000, 'x')).U32(0).End();
    // Three copies, about 180000 characters in all, stay under the bound and the object is built.
    for (int i = 0; i < 3; ++i) few.Ref(2);
    few.End();
    InStream in2(few.Bytes());
    auto top = in2.GetObjectAs<Node>();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->children.size(), 4u);
}

TEST_F(PersistTest, RegistryKeepsOneNamePerId) {
    // Registering an ID again under the same name succeeds; only a different name is refused, and
    // the first name is kept.
    EXPECT_TRUE(platform::ClassRegistry::Register(kNodeId, "Node", &Node::Create));
    EXPECT_FALSE(platform::ClassRegistry::Register(kNodeId, "Other", &Node::Create));
    EXPECT_STREQ(platform::ClassRegistry::NameOf(kNodeId), "Node");
    // An unregistered ID has no name and gives null.
    EXPECT_EQ(platform::ClassRegistry::NameOf(0x7fff), nullptr);
    std::unique_ptr<Persistent> p(platform::ClassRegistry::Create(kNodeId));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->isA(), kNodeId);
}

}  // namespace
