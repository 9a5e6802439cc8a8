// Golden streams of the foundation's persistent classes, written by hand,
// and hostile streams that the reader must refuse cleanly. Every stream that
// the library must restore and re-save unchanged also goes through the
// stream_roundtrip tool.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_app_revision.h"
#include "foundation/qw_error.h"
#include "foundation/qw_expansion.h"
#include "foundation/qw_revision.h"
#include "manage/qw_register.h"
#include "platform/persist.h"
#include "support/byte_writer.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"
#include "support/wire_records.h"

namespace {

using testsupport::ByteWriter;
using testsupport::Hex;
using testsupport::RoundTripsUnchanged;
using testsupport::RunStreamRoundTrip;

constexpr int64_t kNowUnix = 913621361;  // 1998-12-14 07:42:41 UTC
// kNow shifts kNowUnix by kSecondsFrom1901To1970, the form in which the stream writes stamps, and
// is the stamp every golden record carries.
constexpr uint32_t kNow = static_cast<uint32_t>(kNowUnix + platform::kSecondsFrom1901To1970);
// FixedClock makes each new object's stamp kNow; LaterClock, an hour later, shows which operations
// take a fresh stamp.
int64_t FixedClock() { return kNowUnix; }
int64_t LaterClock() { return kNowUnix + 3600; }

// Five zero application numbers followed by three groups of 3, 2, 0, 0, 0, matching what the three
// revision functions fill.
const std::array<uint32_t, 20> kRevisions = {0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0};

class WireGoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::SetClock(&FixedClock);
        // Registration lets the reader create the classes these streams name; an unknown ID fails
        // with the no-create-function error checked below.
        QW_RegisterAllClasses();
    }
    // Restoring the previous clock keeps the fixed time from reaching other tests.
    void TearDown() override { platform::SetClock(previous_); }

    // The header is optional because records are compared both as whole streams and as bare
    // objects.
    static std::vector<uint8_t> Save(const platform::Persistent& o, bool header = false) {
        platform::OutStream out;
        if (header) out.WriteHeader();
        out.PutObject(&o);
        return out.Take();
    }

    template <class T>
    static std::unique_ptr<T> Restore(const std::vector<uint8_t>& bytes, bool header = true) {
        platform::InStream in(bytes);
        if (header) in.ReadHeader();
        auto object = in.GetObjectAs<T>();
        EXPECT_TRUE(in.good());
        return object;
    }

private:
    platform::ClockFunction previous_ = nullptr;
};

// The complete stream a default QW_ERROR saves, header included, spelled out byte by byte so that
// no helper can hide a change in layout.
std::vector<uint8_t> DefaultErrorStream() {
    ByteWriter w;
    w.Raw({0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04});
    // ':' 0a 00 '{' time stamp, no descriptors, "", "No error", "", 0 0 0 0, OK 1, '}'
    w.Raw({0x3a, 0x0a, 0x00, 0x7b});
    w.U32(kNow).U32(0);
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0});
    w.Raw({8, 0, 0, 0, 8, 0, 0, 0, 'N', 'o', ' ', 'e', 'r', 'r', 'o', 'r'});
    w.Raw({0, 0, 0, 0, 0, 0, 0, 0});
    w.U32(0).U32(0).U32(0).U32(0).I32(1);
    w.Raw({0x7d});
    return w.Bytes();
}

TEST_F(WireGoldenTest, HeaderOnlyStream) {
    platform::OutStream out;
    out.WriteHeader();
    auto expected = ByteWriter().Header().Bytes();
    // The header is pinned as hex text and also compared with ByteWriter's Header, so the helper
    // every other test relies on is checked here once.
    EXPECT_EQ(Hex(out.Bytes()), "65 73 01 00 02 04 04 02 04");
    EXPECT_EQ(out.Bytes(), expected);
    // A header with no objects must pass through the round-trip tool unchanged.
    EXPECT_TRUE(RoundTripsUnchanged(expected));
}

TEST_F(WireGoldenTest, DefaultError) {
    QW_ERROR e;
    // Comparing hex text gives a readable difference when a byte differs.
    EXPECT_EQ(Hex(Save(e, true)), Hex(DefaultErrorStream()));
    EXPECT_TRUE(RoundTripsUnchanged(DefaultErrorStream()));
}

TEST_F(WireGoldenTest, ErrorWithEveryFieldSurvivesSaveAndRestore) {
    // The constructor takes the origin before the description, while ErrorRecord takes them the
    // other way round; the last four numbers are the debug values, and the saved OK flag is 0.
    QW_ERROR e(QW_RaidWhatString(), "QW_ExpansionDescriptor::Get8BitItem", "Value out of range", 4294967295u, 3, 2,
               1);
    // A stamp five seconds before kNow shows that the saved stamp is the object's own and not the
    // clock's.
    e.SetTimeStamp(platform::Time(kNow - 5));
    ByteWriter w;
    w.Header();
    testsupport::ErrorRecord(w, kNow - 5, QW_RaidWhatString(), "Value out of range",
                             "QW_ExpansionDescriptor::Get8BitItem", {4294967295u, 3, 2, 1}, 0);
    EXPECT_EQ(Hex(Save(e, true)), Hex(w.Bytes()));
    auto r = Restore<QW_ERROR>(w.Bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetTimeStamp().Seconds(), kNow - 5);
    EXPECT_STREQ(r->GetApplicationAndRevision(), QW_RaidWhatString());
    EXPECT_STREQ(r->GetDescription(), "Value out of range");
    EXPECT_STREQ(r->GetErrorOrigination(), "QW_ExpansionDescriptor::Get8BitItem");
    EXPECT_EQ(r->GetDebugValue1(), 4294967295u);
    EXPECT_EQ(r->GetDebugValue4(), 1u);
    EXPECT_EQ(r->IsOK(), 0);
    EXPECT_TRUE(RoundTripsUnchanged(w.Bytes()));
}

TEST_F(WireGoldenTest, ErrorOkFlagOtherThanZeroOrOneReadsAsOne) {
    ByteWriter w;
    w.Header();
    // An OK flag of 5 on the wire is not refused; it reads back as 1.
    testsupport::ErrorRecord(w, kNow, "", "No error", "", {0, 0, 0, 0}, 5);
    auto r = Restore<QW_ERROR>(w.Bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->IsOK(), 1);
}

TEST_F(WireGoldenTest, RevisionRecord) {
    int r[5], c[5], u[5];
    QW_RaidRevision(r[0], r[1], r[2], r[3], r[4]);
    QW_ConnectRevision(c[0], c[1], c[2], c[3], c[4]);
    QW_UtilRevision(u[0], u[1], u[2], u[3], u[4]);
    // The arguments are the five application numbers followed by the raid, connect and util
    // revisions, each filled by its own function.
    QW_AppRevisionObject rev(0, 0, 0, 0, 0, r[0], r[1], r[2], r[3], r[4], c[0], c[1], c[2], c[3], c[4], u[0], u[1],
                             u[2], u[3], u[4]);
    ByteWriter w;
    w.Header();
    testsupport::RevisionRecord(w, kNow, kRevisions);
    EXPECT_EQ(Hex(Save(rev, true)), Hex(w.Bytes()));
    auto back = Restore<QW_AppRevisionObject>(w.Bytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetRaidRevision(0), 3);
    EXPECT_EQ(back->GetRaidRevision(1), 2);
    EXPECT_EQ(back->GetUtilRevision(1), 2);
    EXPECT_EQ(back->GetClassLevel(), 93);
    // operator!= returns 0 for equal records, so the restored copy matches the one saved.
    EXPECT_EQ(*back != rev, 0);
    EXPECT_TRUE(RoundTripsUnchanged(w.Bytes()));

    // A default record: twenty zeros and class level 93.
    QW_AppRevisionObject empty;
    ByteWriter d;
    // Passing {} writes the default record's zeros; this record is saved and restored without a
    // header.
    testsupport::RevisionRecord(d, kNow, {});
    EXPECT_EQ(Hex(Save(empty)), Hex(d.Bytes()));
    auto emptyBack = Restore<QW_AppRevisionObject>(d.Bytes(), false);
    ASSERT_TRUE(emptyBack);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(emptyBack->GetApplicationRevision(i), 0);
    EXPECT_EQ(emptyBack->GetClassLevel(), 93);
}

TEST_F(WireGoldenTest, AgentReplyToTheFirstExchange) {
    // The agent's header, its revision record, then the closing error with OK flag 1.
    ByteWriter w;
    w.Header();
    testsupport::RevisionRecord(w, kNow, kRevisions);
    testsupport::OkErrorRecord(w, kNow);
    EXPECT_TRUE(RoundTripsUnchanged(w.Bytes()));
}

// An error whose one descriptor holds an item of every kind; the object item
// is a revision record.
std::vector<uint8_t> ErrorWithDescriptor(bool backReference) {
    ByteWriter w;
    w.Header();
    // Begin(0x0a) opens the error as in the other error streams; the descriptor's U32(0x0a) is the
    // class ID given to each AddExpansion call and looked up by _locateDescriptorByClassID.
    w.Begin(0x0a).U32(kNow).U32(1);
    w.Begin(0x4a).U32(0x0a);
    // Each item group is a count followed by its items: three 8-bit values, two 32-bit values with
    // -1 written as 0xffffffff, one string, then the object items.
    w.U32(3).U8(0).U8(0x7f).U8(0xff);
    w.U32(2).U32(0xffffffffu).U32(42);
    w.U32(1).Str("extra text");
    if (backReference) {
        // The revision record (index 3), then "@3": the same object once more.
        w.U32(2);
        testsupport::RevisionRecord(w, kNow - 1, kRevisions);
        w.Ref(3);
    } else {
        w.U32(1);
        testsupport::RevisionRecord(w, kNow - 1, kRevisions);
    }
    w.End();
    // After the descriptor come the three strings, the four debug values and the OK flag, the same
    // tail as a default error.
    w.Str("").Str("No error").Str("").U32(0).U32(0).U32(0).U32(0).I32(1);
    w.End();
    return w.Bytes();
}

TEST_F(WireGoldenTest, ObjectWithEveryExpansionItemKind) {
    QW_ERROR e;
    e.AddExpansion8BitItem(0x0a, 0);
    e.AddExpansion8BitItem(0x0a, 0x7f);
    e.AddExpansion8BitItem(0x0a, 0xff);
    e.AddExpansion32BitItem(0x0a, -1);
    e.AddExpansion32BitItem(0x0a, 42);
    e.AddExpansionStringItem(0x0a, "extra text");
    auto* rev = new QW_AppRevisionObject(0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0);
    // The stamp kNow - 1 matches the revision record the stream expects inside the descriptor.
    rev->SetTimeStamp(platform::Time(kNow - 1));
    e.AddExpansionQW_ObjectItem(0x0a, rev);
    EXPECT_EQ(Hex(Save(e, true)), Hex(ErrorWithDescriptor(false)));
    EXPECT_TRUE(RoundTripsUnchanged(ErrorWithDescriptor(false)));
}

TEST_F(WireGoldenTest, BackReferenceInsideADescriptorIsACopy) {
    // The two restored items are distinct objects, so a reference inside a descriptor is resolved
    // by copying rather than sharing.
    auto e = Restore<QW_ERROR>(ErrorWithDescriptor(true));
    ASSERT_TRUE(e);
    const QW_ExpansionDescriptor* d = e->_locateDescriptorByClassID(0x0a);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GetQW_ObjectCount(), 2);
    auto* first = dynamic_cast<QW_AppRevisionObject*>(d->GetQW_ObjectItem(0));
    auto* second = dynamic_cast<QW_AppRevisionObject*>(d->GetQW_ObjectItem(1));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->GetRaidRevision(0), 3);
    // Re-saved, the copy is a full record of its own.
    auto result = RunStreamRoundTrip(ErrorWithDescriptor(true));
    EXPECT_EQ(result.status, 0) << result.error;
}

TEST_F(WireGoldenTest, BigEndianPeerWithWideLongs) {
    // A big-endian peer that also sends longs (the time stamps) as 8 bytes.
    ByteWriter w(true);
    // The header declares 8-byte longs, and N(kNow, 8) writes the stamp in that width.
    w.Header(2, 4, 8, 4);
    w.Begin(0x0a).N(kNow, 8).U32(0).Str("app").Str("desc").Str("origin").U32(1).U32(2).U32(3).U32(0x01020304).I32(0);
    w.End();
    auto e = Restore<QW_ERROR>(w.Bytes());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetTimeStamp().Seconds(), kNow);
    EXPECT_STREQ(e->GetDescription(), "desc");
    EXPECT_STREQ(e->GetErrorOrigination(), "origin");
    // 0x01020304 has four different bytes, so a wrong byte order would show in the value.
    EXPECT_EQ(e->GetDebugValue4(), 0x01020304u);
    EXPECT_EQ(e->IsOK(), 0);
    // Re-saved in this side's own order and widths.
    auto result = RunStreamRoundTrip(w.Bytes());
    ASSERT_EQ(result.status, 0) << result.error;
    ByteWriter expected;
    expected.Header();
    testsupport::ErrorRecord(expected, kNow, "app", "desc", "origin", {1, 2, 3, 0x01020304}, 0);
    // The re-saved output matches, byte for byte, a record built with this side's default header.
    EXPECT_EQ(Hex(result.output), Hex(expected.Bytes()));
}

TEST_F(WireGoldenTest, WideLongWithMoreThanFillIsRefused) {
    ByteWriter w;
    w.Header(2, 4, 8, 4);
    // The nonzero high 32 bits do not fit the 32-bit stamp, so the whole object is refused and the
    // stream fails.
    w.Begin(0x0a).N(0x100000000ULL + kNow, 8).U32(0).Str("").Str("").Str("").U32(0).U32(0).U32(0).U32(0).I32(1);
    w.End();
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    EXPECT_EQ(in.GetOwnedObject(), nullptr);
    EXPECT_TRUE(in.fail());
}

TEST_F(WireGoldenTest, NilAndReferencesAtTopLevel) {
    ByteWriter w;
    // Nil writes a null object, which reads back as a reference with a null object and leaves the
    // stream good.
    w.Header().Nil();
    testsupport::OkErrorRecord(w, kNow);
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    auto nil = in.GetObjectRef();
    EXPECT_EQ(nil.object, nullptr);
    EXPECT_TRUE(in.good());
    auto e = in.GetObjectAs<QW_ERROR>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->IsOK(), 1);
    EXPECT_TRUE(RoundTripsUnchanged(w.Bytes()));

    // "@1" inside a reply object names that reply object itself; across top-level
    // objects nothing can be referred to.
    ByteWriter self;
    self.Header().Begin(0x0a).U32(kNow).U32(1);
    self.Begin(0x4a).U32(0).U32(0).U32(0).U32(0).U32(1).Ref(1).End();
    self.Str("").Str("").Str("").U32(0).U32(0).U32(0).U32(0).I32(1).End();
    auto selfRef = Restore<QW_ERROR>(self.Bytes());
    ASSERT_TRUE(selfRef);
    // Descriptor 0 is the one whose class ID 0 follows Begin(0x4a); its one object item is the
    // reference.
    QW_Object* item = selfRef->_locateDescriptorByClassID(0)->GetQW_ObjectItem(0);
    EXPECT_NE(item, selfRef.get());  // a copy of what the error held at that point
    EXPECT_NE(dynamic_cast<QW_ERROR*>(item), nullptr);

    // A descriptor is held by value: a reference cannot stand for it.
    ByteWriter embeddedRef;
    // Ref(1) stands where the descriptor's Begin(0x4a) belongs, so the tool fails with status 1.
    embeddedRef.Header().Begin(0x0a).U32(kNow).U32(1).Ref(1);
    embeddedRef.Str("").Str("").Str("").U32(0).U32(0).U32(0).U32(0).I32(1).End();
    auto r = RunStreamRoundTrip(embeddedRef.Bytes());
    EXPECT_EQ(r.status, 1);

    ByteWriter across;
    across.Header();
    testsupport::OkErrorRecord(across, kNow);
    across.Ref(1);
    r = RunStreamRoundTrip(across.Bytes());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.error, "[REF] Bad persistence reference");
}

TEST_F(WireGoldenTest, HostileStreamsGetTheReadersErrorText) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;  // nullptr: any error
    };
    ByteWriter countAbove;
    // "ab" is written with a count of 9, more than its two characters, so the reader must fail
    // rather than read past them.
    countAbove.Header().Begin(0x0a).ObjectPart(kNow).StrWithCount("ab", 9).Str("").Str("");
    countAbove.U32(0).U32(0).U32(0).U32(0).I32(1).End();
    // An entry with a null error only requires some failure text; the others pin the reader's last
    // error line exactly, with class IDs shown in both decimal and hex.
    std::vector<Case> cases = {
        {"bad mark", ByteWriter().Raw({0x65, 0x74, 0x01, 0, 2, 4, 4, 2, 4}).Bytes(), "[STREAM] Bad input stream"},
        {"empty file", {}, "[STREAM] Bad input stream"},
        {"unknown class", ByteWriter().Header().Begin(0x5d).End().Bytes(),
         "[NOCREATE] RWFactory: no create function for class with ID 93 (0x5d)"},
        {"unassigned class ID", ByteWriter().Header().Begin(0x15).End().Bytes(),
         "[NOCREATE] RWFactory: no create function for class with ID 21 (0x15)"},
        {"name-identified class", ByteWriter().Header().Begin(0x888f).Str("QW_ERROR").End().Bytes(),
         "[NOCREATE] RWFactory: no create function for class with ID 34959 (0x888f)"},
        {"missing {", ByteWriter().Header().U8(':').U16(0x0a).U8('}').Bytes(), nullptr},
        {"string count above its length", countAbove.Bytes(), nullptr},
        {"truncated error", ByteWriter().Header().Begin(0x0a).ObjectPart(kNow).Str("").Bytes(), nullptr},
        {"descriptor count beyond the bytes", ByteWriter().Header().Begin(0x0a).U32(kNow).U32(0x01000000).End().Bytes(),
         nullptr},
        {"nil object item", ByteWriter().Header().Begin(0x0a).U32(kNow).U32(1).Begin(0x4a).U32(0).U32(0).U32(0).U32(0)
                                .U32(1).Nil().End().Bytes(),
         "QW_ExpansionDescriptor::restoreGuts: Attempt to dereference a null pointer"},
    };
    testsupport::TraceCapture quiet;
    for (const Case& c : cases) {
        auto r = RunStreamRoundTrip(c.bytes);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.error;
        // Trace lines may come first; the reader's error text is the last line.
        std::string last = r.error.substr(r.error.find_last_of('\n') + 1);
        if (c.error != nullptr) {
            EXPECT_EQ(last, c.error) << c.what;
        }
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
}

TEST_F(WireGoldenTest, UniqueTableGivesTheClassLevelOfEachId) {
    QW_UniqueTable table;
    // Within the table each ID gives itself, as 0x47 gives 71 and 0x5c gives 92; 0 and 93 give 0
    // and trace the ID followed by 93.
    EXPECT_EQ(table.GetHighestID(0x47), 71);
    EXPECT_EQ(table.GetHighestID(1), 1);
    EXPECT_EQ(table.GetHighestID(0x5c), 92);
    testsupport::TraceCapture trace;
    EXPECT_EQ(table.GetHighestID(0), 0);
    EXPECT_EQ(table.GetHighestID(93), 0);
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"QW_UniqueTable::GetHighestID 0 93", "QW_UniqueTable::GetHighestID 93 93"}));
}

TEST_F(WireGoldenTest, RevisionRecordComparisonAndCopy) {
    QW_AppRevisionObject a(0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0);
    QW_AppRevisionObject otherConnect(0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 4, 1, 0, 0, 0, 3, 2, 0, 0, 0);
    QW_AppRevisionObject older(0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 3, 2, 0, 0, 0, 3, 2, 0, 0, 0);
    // Records that differ only in the connect numbers compare equal, while a different raid
    // revision makes != return 1, so the connect numbers take no part in the comparison.
    EXPECT_EQ(a != otherConnect, 0);
    EXPECT_EQ(a != older, 1);

    a.SetTimeStamp(platform::Time(5));
    platform::SetClock(&LaterClock);
    // The copy takes its stamp from the clock, now LaterClock, not the 5 held by a.
    QW_AppRevisionObject copy(a);
    EXPECT_EQ(copy.GetTimeStamp().Seconds(), kNow + 3600);
    EXPECT_EQ(copy.GetRaidRevision(1), 2);

    // Assignment copies the numbers only: no time stamp, nobody notified.
    older.SetTimeStamp(platform::Time(9));
    older = a;
    EXPECT_EQ(older.GetTimeStamp().Seconds(), 9u);
    EXPECT_EQ(older.GetRaidRevision(1), 2);
}

}  // namespace
