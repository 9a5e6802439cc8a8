/*
 * Tests a persistent event log entry: that it writes the byte layout the agent sends, reads each
 * field back, swaps in table descriptions for most event codes, replaces out-of-range location
 * values with traced defaults, and rejects truncated streams, and that it compares, orders, names
 * and formats itself. Expected bytes are built field by field with ByteWriter, so they follow from
 * the layout and not from the class under test. SetUp registers the foundation classes before each
 * test, and the Defaults test shows the registry then knows class 0x13 by name. Tests that swap
 * the platform clock restore it before they return.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qw_event_log_entry.h"
#include "foundation/qw_observer.h"
#include "foundation/qw_register.h"
#include "platform/persist.h"
#include "support/byte_writer.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::TraceCapture;

// 1998-12-14 07:42:41 UTC.
const platform::Time kEventTime = platform::Time::FromUnix(913621361);

// Shared entry: SP 2 at kEventTime, device type 0, prefix 7, suffix 7, event code 0x603. CRUNames
// shows this location reads "Enclosure 0 Disk 3", the unit that OneLineText expects. The
// constructor arguments run SP, event time, device type, prefix, suffix, event code, sense key 2,
// description, extended code 1, extended code 2.
QW_EventLogEntry DiskRebuild() {
    return QW_EventLogEntry(2, kEventTime, 0, 7, 7, 0x603, 0, "(CRU Rebuild Started)", 0, 0);
}

class EventLogEntryTest : public ::testing::Test {
protected:
    // Runs before every test, so each test can stream or look up class 0x13 without registering it
    // itself.
    void SetUp() override { QW_RegisterFoundationClasses(); }

    // Reads one top-level object from bytes that start with a stream header.
    static std::unique_ptr<QW_EventLogEntry> Read(const std::vector<uint8_t>& bytes) {
        // Only for complete records: the header must be read before the object, and
        // EXPECT_FALSE(in.fail()) flags any stream error. TruncatedRecordFailsTheStream reads its
        // own bytes because it expects the read to fail.
        platform::InStream in(bytes);
        in.ReadHeader();
        auto entry = in.GetObjectAs<QW_EventLogEntry>();
        EXPECT_FALSE(in.fail());
        return entry;
    }
};

// One entry record as the agent sends it, written field by field.
ByteWriter EntryRecord(uint32_t timeStamp, uint32_t sp, uint32_t eventTime, int32_t type, int32_t prefix,
                       int32_t suffix, uint32_t code, uint32_t senseKey2, const std::string& description,
                       uint32_t ext1, uint32_t ext2) {
    // The record opens with the stream header and class id 0x13, and the object part carries the
    // save timestamp. The entry's own fields follow in the order the agent writes them, with the
    // description between sense key 2 and the two extended codes.
    ByteWriter w;
    w.Header().Begin(0x13).ObjectPart(timeStamp);
    w.U32(sp).U32(eventTime).I32(type).I32(prefix).I32(suffix).U32(code).U32(senseKey2);
    w.Str(description).U32(ext1).U32(ext2).End();
    return w;
}

// The timestamp set after construction goes into the object part, apart from the event time. The
// extended code 1 of -1 is saved as the unsigned word 0xffffffff.
TEST_F(EventLogEntryTest, SavesTheAgentLayout) {
    QW_EventLogEntry entry(1, platform::Time(3123456789u), 9, 8, 2, 0x6c1, 0xdeadbeefu, "(BE Fibre Loop Down)", -1,
                           0x1234);
    // Fixes the save timestamp so the expected record can name it.
    entry.SetTimeStamp(platform::Time(3100000000u));

    platform::OutStream out;
    out.WriteHeader();
    out.PutObject(&entry);

    const ByteWriter golden = EntryRecord(3100000000u, 1, 3123456789u, 9, 8, 2, 0x6c1, 0xdeadbeefu,
                                          "(BE Fibre Loop Down)", 0xffffffffu, 0x1234);
    EXPECT_EQ(testsupport::Hex(out.Bytes()), testsupport::Hex(golden.Bytes()));
}

// Three records share one stream: a table text, an SP-only text under code 0x601 (which
// DescriptionTakesTheTableText shows is kept as sent), and extreme values. The third record holds
// all-ones words, an empty description, and SP 13, prefix 18 and suffix 13, the largest values
// OutOfRangeLocationValuesAreReplaced shows are kept.
TEST_F(EventLogEntryTest, GoesThroughTheRoundTripTool) {
    // Table texts, a description only the SP knows, and extreme values.
    ByteWriter stream;
    stream.Header();
    stream.Begin(0x13).ObjectPart(3100000000u).U32(1).U32(3123456789u).I32(9).I32(8).I32(2);
    stream.U32(0x6c1).U32(0xdeadbeefu).Str("(BE Fibre Loop Down)").U32(0xffffffffu).U32(0x1234).End();
    // Device type 12 is the default type, and it is in range.
    stream.Begin(0x13).ObjectPart(0).U32(2).U32(0).I32(12).I32(0).I32(0);
    stream.U32(0x601).U32(0).Str("SP text kept as sent").U32(0).U32(0).End();
    stream.Begin(0x13).ObjectPart(0xffffffffu).U32(13).U32(0xffffffffu).I32(0).I32(18).I32(13);
    stream.U32(0xffffffffu).U32(0xffffffffu).Str("").U32(0x80000000u).U32(1).End();
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(stream.Bytes()));

    // A description replaced on restore is saved with the table text.
    testsupport::RoundTripResult replaced =
        testsupport::RunStreamRoundTrip(EntryRecord(0, 1, 0, 0, 7, 4, 0x616, 0, "SP text", 0, 0).Bytes());
    // A non-zero status means the tool failed, and its error text is printed with the failed
    // assertion.
    ASSERT_EQ(replaced.status, 0) << replaced.error;
    // Code 0x616 is in the table, so the SP's "SP text" is replaced on restore and the tool writes
    // "(Trelk Loaded)" back out. The other fields are unchanged.
    EXPECT_EQ(testsupport::Hex(replaced.output),
              testsupport::Hex(EntryRecord(0, 1, 0, 0, 7, 4, 0x616, 0, "(Trelk Loaded)", 0, 0).Bytes()));
}

TEST_F(EventLogEntryTest, RestoresEveryField) {
    // Code 0x66e is in the table, so "SP text" comes back as the table text. The high-bit sense
    // key and 0xfffffffe in extended code 2 show that these fields are restored as unsigned words.
    auto entry = Read(EntryRecord(3100000000u, 2, 3123456789u, 4, 7, 2, 0x66e, 0x80000001u, "SP text", 7, 0xfffffffeu)
                          .Bytes());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetTimeStamp(), platform::Time(3100000000u));
    EXPECT_EQ(entry->GetSP(), 2);
    EXPECT_EQ(entry->GetTime(), platform::Time(3123456789u));
    EXPECT_EQ(entry->GetDeviceType(), 4);
    EXPECT_EQ(entry->GetPrefix(), 7);
    EXPECT_EQ(entry->GetSuffix(), 2);
    EXPECT_EQ(entry->GetEventCode(), 0x66eu);
    EXPECT_EQ(entry->GetSenseKey2(), 0x80000001u);
    EXPECT_EQ(entry->GetDescription(), "(Dual-SP Communication Error)");
    EXPECT_EQ(entry->GetExtendedCode1(), 7u);
    EXPECT_EQ(entry->GetExtendedCode2(), 0xfffffffeu);
}

// Each row gives a code, the text the SP sent and the text kept after restore. 0x616 takes the
// table text. 0x10616 takes the same text, yet GetEventCode still returns the full 0x10616. 0x601
// and 0x907 keep whatever was sent. 0x605 is not in the table, so its text stays. No path writes a
// trace line.
TEST_F(EventLogEntryTest, DescriptionTakesTheTableTextUnlessTheCodeIsCStringOnly) {
    struct Case {
        uint32_t code;
        const char* sent;
        const char* kept;
    };
    const Case cases[] = {
        {0x616, "whatever the SP said", "(Trelk Loaded)"},
        {0x10616, "", "(Trelk Loaded)"},  // only the low 16 bits name the event
        {0x601, "SP came up", "SP came up"},
        {0x907, "panic 17", "panic 17"},
        {0x605, "not in the table", "not in the table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh capture in each pass, so the trace count covers only this case.
        TraceCapture trace;
        auto entry = Read(EntryRecord(0, 1, 0, 0, 1, 4, c.code, 0, c.sent, 0, 0).Bytes());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetDescription(), c.kept);
        EXPECT_EQ(entry->GetEventCode(), c.code);
        EXPECT_EQ(trace.Count(), 0u);
    }
}

TEST_F(EventLogEntryTest, OutOfRangeLocationValuesAreReplaced) {
    TraceCapture trace;
    // SP 14, type 13, prefix 19 and suffix -1 are each one past a bound. They come back as 0, 12,
    // 0 and 0, with one trace line each, in the order SP, type, prefix, suffix. The SP value is
    // checked by the suffix converter, so its line reads DeviceSuffixConvert.
    auto entry = Read(EntryRecord(0, 14, 0, 13, 19, -1, 0x602, 0, "x", 0, 0).Bytes());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetSP(), 0);
    EXPECT_EQ(entry->GetDeviceType(), 12);
    EXPECT_EQ(entry->GetPrefix(), 0);
    EXPECT_EQ(entry->GetSuffix(), 0);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "QW_Device::DeviceSuffixConvert: 14,14",
                                 "QW_Device::DeviceTypeConvert: 13,13",
                                 "QW_Device::DevicePrefixConvert: 19,19",
                                 "QW_Device::DeviceSuffixConvert: -1,14",
                             }));

    trace.Clear();
    // SP 13, type 12, prefix 18 and suffix 13 are kept without a trace, so each upper bound is
    // inclusive.
    auto top = Read(EntryRecord(0, 13, 0, 12, 18, 13, 0x602, 0, "x", 0, 0).Bytes());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetSP(), 13);
    EXPECT_EQ(top->GetDeviceType(), 12);
    EXPECT_EQ(top->GetPrefix(), 18);
    EXPECT_EQ(top->GetSuffix(), 13);
    EXPECT_EQ(trace.Count(), 0u);
}

TEST_F(EventLogEntryTest, TruncatedRecordFailsTheStream) {
    std::vector<uint8_t> bytes = EntryRecord(0, 1, 0, 0, 7, 4, 0x602, 0, "(CRU Enabled)", 0, 0).Bytes();
    // The cuts fall one byte short of the end, ten bytes short, and after 20 bytes. Each cut must
    // give a null object rather than a partly filled entry.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 10, size_t{20}}) {
        // The cast gives the iterator offset its signed type.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        platform::InStream in(part);
        in.ReadHeader();
        EXPECT_EQ(in.GetObjectAs<QW_EventLogEntry>(), nullptr) << cut;
    }
}

// A default entry has device type 12, not 0. Its timestamp is not checked, because other code sets
// it.
TEST_F(EventLogEntryTest, Defaults) {
    QW_EventLogEntry entry;
    EXPECT_EQ(entry.isA(), 0x13);
    EXPECT_EQ(entry.GetSP(), 0);
    EXPECT_EQ(entry.GetTime(), platform::Time(0));
    EXPECT_EQ(entry.GetDeviceType(), 12);
    EXPECT_EQ(entry.GetPrefix(), 0);
    EXPECT_EQ(entry.GetSuffix(), 0);
    EXPECT_EQ(entry.GetEventCode(), 0u);
    EXPECT_EQ(entry.GetSenseKey2(), 0u);
    EXPECT_EQ(entry.GetDescription(), "");
    EXPECT_EQ(entry.GetExtendedCode1(), 0u);
    EXPECT_EQ(entry.GetExtendedCode2(), 0u);
    EXPECT_STREQ(platform::ClassRegistry::NameOf(0x13), "QW_EventLogEntry");
}

// A field changed from the base entry, and how the result compares with it.
struct OrderCase {
    const char* name;
    QW_EventLogEntry other;
    bool equal;
    bool baseLess;   // base < other
    bool otherLess;  // other < base
};

TEST_F(EventLogEntryTest, OrderAndEquality) {
    // Base entry for the order table, with SP 1, type 2, prefix 7, suffix 1, code 0x630, sense key
    // 5 and extended codes 1 and 2.
    const QW_EventLogEntry base(1, kEventTime, 2, 7, 1, 0x630, 5, "(Fan Installed)", 1, 2);
    const platform::Time later(kEventTime.Seconds() + 1);
    // A later time wins even though every other field is lower, so time ranks first. The longer
    // description wins over a lower device type, and the lowercase 'f' sorts after 'F', so
    // descriptions compare byte by byte. The sense key 0x80000000 sorts above 5, so it compares
    // unsigned. SP, event code and the extended codes make entries unequal but leave neither one
    // less than the other.
    const OrderCase cases[] = {
        {"identical", QW_EventLogEntry(1, kEventTime, 2, 7, 1, 0x630, 5, "(Fan Installed)", 1, 2), true, false,
         false},
        {"later time", QW_EventLogEntry(1, later, 0, 0, 0, 0x630, 0, "(A)", 1, 2), false, true, false},
        {"description", QW_EventLogEntry(1, kEventTime, 0, 7, 1, 0x630, 5, "(Fan Installed)x", 1, 2), false, true,
         false},
        {"description case", QW_EventLogEntry(1, kEventTime, 2, 7, 1, 0x630, 5, "(fan Installed)", 1, 2), false,
         true, false},
        {"device type 0", QW_EventLogEntry(1, kEventTime, 0, 7, 1, 0x630, 5, "(Fan Installed)", 1, 2), false, false,
         true},
        {"prefix", QW_EventLogEntry(1, kEventTime, 2, 8, 1, 0x630, 5, "(Fan Installed)", 1, 2), false, true, false},
        {"suffix", QW_EventLogEntry(1, kEventTime, 2, 7, 0, 0x630, 5, "(Fan Installed)", 1, 2), false, false, true},
        {"sense key unsigned", QW_EventLogEntry(1, kEventTime, 2, 7, 1, 0x630, 0x80000000u, "(Fan Installed)", 1, 2),
         false, true, false},
        {"SP", QW_EventLogEntry(2, kEventTime, 2, 7, 1, 0x630, 5, "(Fan Installed)", 1, 2), false, false, false},
        {"event code", QW_EventLogEntry(1, kEventTime, 2, 7, 1, 0x631, 5, "(Fan Installed)", 1, 2), false, false,
         false},
        {"extended code 1", QW_EventLogEntry(1, kEventTime, 2, 7, 1, 0x630, 5, "(Fan Installed)", 9, 2), false,
         false, false},
        {"extended code 2", QW_EventLogEntry(1, kEventTime, 2, 7, 1, 0x630, 5, "(Fan Installed)", 1, 9), false,
         false, false},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Equality is checked from both sides, and through operator== as well.
        EXPECT_EQ(base._objectEqual(&c.other), c.equal ? 1 : 0);
        EXPECT_EQ(c.other._objectEqual(&base), c.equal ? 1 : 0);
        EXPECT_EQ(base == c.other, c.equal ? 1 : 0);
        EXPECT_EQ(base < c.other, c.baseLess);
        EXPECT_EQ(c.other < base, c.otherLess);
    }
    EXPECT_EQ(base._objectEqual(&base), 1);
    EXPECT_FALSE(base < base);
}

// Any persistent object of another class.
class OtherObject : public QW_Object {
public:
    // 0x47 is 71, the number that the wrong-type trace prints.
    uint16_t isA() const override { return 0x47; }
    OtherObject* newSpecies() const override { return new OtherObject; }
    OtherObject* copy() const override { return new OtherObject(*this); }
};

TEST_F(EventLogEntryTest, AnotherClassIsUnequalWithOneTraceLine) {
    const QW_EventLogEntry entry = DiskRebuild();
    OtherObject other;
    TraceCapture trace;
    // Another class and a null pointer both compare unequal, but only the other class writes a
    // trace line.
    EXPECT_EQ(entry._objectEqual(&other), 0);
    EXPECT_EQ(entry._objectEqual(nullptr), 0);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"QW_EventLogEntry::_objectEqual() : Wrong type - 71"});
}

TEST_F(EventLogEntryTest, CRUNames) {
    struct Case {
        int type, prefix, suffix;
        const char* name;
        const char* trace;
    };
    // Types 0, 2, 3, 4, 5 and 9 name units, and the prefix decides whether an enclosure number is
    // shown. Types 1, 8, 10 and 12 give "Invalid Device" with a trace line naming the type. An LCC
    // at prefix 6 fails inside LCCString, which writes its own line.
    const Case cases[] = {
        {0, 7, 7, "Enclosure 0 Disk 3", ""},
        {0, 2, 5, "Disk B1", ""},
        {2, 6, 2, "FAN B", ""},
        {3, 8, 1, "Enclosure 1 Power A", ""},
        {4, 6, 2, "SP B", ""},
        {5, 6, 1, "BBU", ""},
        {9, 7, 1, "Enclosure 0 LCC A", ""},
        {9, 6, 1, "Invalid LCC", "QW_RAIDXX_GLOBALS::LCCString 6 19 1 14"},
        {8, 6, 1, "Invalid Device", "QW_EventLogEntry::GetCRUAsString(): 8"},
        {10, 8, 1, "Invalid Device", "QW_EventLogEntry::GetCRUAsString(): 10"},
        {12, 0, 0, "Invalid Device", "QW_EventLogEntry::GetCRUAsString(): 12"},
        {1, 7, 1, "Invalid Device", "QW_EventLogEntry::GetCRUAsString(): 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QW_EventLogEntry entry(1, kEventTime, c.type, c.prefix, c.suffix, 0x602, 0, "(CRU Enabled)", 0, 0);
        TraceCapture trace;
        EXPECT_EQ(entry.GetCRUAsString(), c.name);
        // An empty trace text in a row means no line may be written.
        if (c.trace[0] == '\0') {
            EXPECT_EQ(trace.Count(), 0u);
        } else {
            EXPECT_EQ(trace.Lines(), std::vector<std::string>{c.trace});
        }
    }
}

TEST_F(EventLogEntryTest, OneLineText) {
    // The fields are date and time, unit, event code, sense key 2, description, extended code 1
    // and extended code 2. They are joined by " : ", and the numbers are lowercase hex without
    // padding.
    EXPECT_EQ(DiskRebuild().AsString(),
              "12/14/98 07:42:41 : Enclosure 0 Disk 3 : 0x603 : 0x0 : (CRU Rebuild Started) : 0x0 : 0x0");

    const std::string extra = "SP A";
    // Type 4, prefix 7, suffix 1 reads "SP A". The extra text passed to AsString is added as a
    // last field, and the -1 code prints as 0xffffffff.
    QW_EventLogEntry codes(1, kEventTime, 4, 7, 1, 0x6c1, 0xABCDEFu, "(BE Fibre Loop Down)", -1, 255);
    EXPECT_EQ(codes.AsString(&extra),
              "12/14/98 07:42:41 : SP A : 0x6c1 : 0xabcdef : (BE Fibre Loop Down) : 0xffffffff : 0xff : SP A");

    // The line names every unit the display strings know, PCMCIA cards included.
    QW_EventLogEntry card(1, kEventTime, 8, 6, 1, 0x931, 0, "(PCMCIA Card Battery Failed)", 0, 0);
    TraceCapture trace;
    EXPECT_EQ(card.AsString(),
              "12/14/98 07:42:41 : PCMCIA Card : 0x931 : 0x0 : (PCMCIA Card Battery Failed) : 0x0 : 0x0");
    EXPECT_EQ(trace.Count(), 0u);
}

// A clock the test can move by assigning this value.
int64_t g_clockNow = 1000000000;
int64_t FixedClock() { return g_clockNow; }

class CountingObserver : public QW_ObjectObserver {
public:
    // Counts calls; the return value of 0 is all that the shown code uses.
    int Notify(QW_Object*) override {
        ++count;
        return 0;
    }
    int count = 0;
};

// Only EXPECT checks sit between the two SetClock calls, so the clock is restored even when a
// check fails.
TEST_F(EventLogEntryTest, CopyAndAssignment) {
    platform::ClockFunction previous = platform::SetClock(&FixedClock);
    g_clockNow = 1000000000;
    QW_EventLogEntry source = DiskRebuild();
    source.SetTimeStamp(platform::Time(12345));

    g_clockNow = 1000000100;
    // The copy takes the clock time 1000000100 as its timestamp, not the source's 12345. It still
    // compares equal, so the timestamp is not part of equality.
    QW_EventLogEntry copy(source);
    EXPECT_EQ(copy.GetTimeStamp(), platform::Time::FromUnix(1000000100));
    EXPECT_EQ(copy._objectEqual(&source), 1);
    // IsChangedSince is strict: one second before the stamp gives 1, and the stamp itself gives 0.
    EXPECT_EQ(copy.IsChangedSince(platform::Time::FromUnix(1000000099)), 1);
    EXPECT_EQ(copy.IsChangedSince(platform::Time::FromUnix(1000000100)), 0);

    CountingObserver observer;
    QW_EventLogEntry target;
    target.RegisterObserver(&observer);
    // Assignment keeps the source's timestamp and notifies the registered observer once.
    target = source;
    EXPECT_EQ(target.GetTimeStamp(), platform::Time(12345));
    EXPECT_EQ(target._objectEqual(&source), 1);
    EXPECT_EQ(observer.count, 1);
    QW_EventLogEntry& alias = target;
    target = alias;  // a self-assignment changes nothing and tells nobody
    EXPECT_EQ(observer.count, 1);
    // Deregisters before the observer and target go out of scope.
    target.DeregisterObserver(&observer);

    platform::SetClock(previous);
}

}  // namespace
