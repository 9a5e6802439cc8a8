// The SP event log: merging polled logs (partial and whole replies), the
// bound on its size, its stream layout, its queries and the clear request.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "model_fixture.h"
#include "support/model_builder.h"
#include "foundation/qw_error.h"
#include "manage/qw_register.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_event_log.h"
#include "model/qw_lun.h"
#include "support/model_wire.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

using modeltest::Wire;

namespace {

QW_EventLogEntry Entry(uint32_t time, const std::string& description = "e", int type = 0, int prefix = 7,
                       int suffix = 4) {
    return QW_EventLogEntry(1, platform::Time(time), type, prefix, suffix, 0x601, 0, description, 0, 0);
}

Wire::EntryValues WireEntry(uint32_t time, const std::string& description = "e") {
    Wire::EntryValues e;
    e.time = time;
    e.description = description;
    return e;
}

// A log with entries at the times first .. first + n - 1.
QW_EventLog Log(uint32_t first, size_t n, int location = 1) {
    std::vector<QW_EventLogEntry> entries;
    for (size_t i = 0; i < n; ++i) entries.push_back(Entry(first + static_cast<uint32_t>(i)));
    return QW_EventLog(entries, location);
}

// A log restored from a hand-written record, as a poll reply brings it.
std::unique_ptr<QW_EventLog> Polled(const std::vector<Wire::EntryValues>& entries, uint32_t recorded,
                                    int location = 1, uint32_t max = 16800) {
    Wire w;
    w.EventLog(entries, max, location, recorded);
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    return in.GetObjectAs<QW_EventLog>();
}

std::vector<Wire::EntryValues> WireEntries(uint32_t first, size_t n) {
    std::vector<Wire::EntryValues> out;
    for (size_t i = 0; i < n; ++i) out.push_back(WireEntry(first + static_cast<uint32_t>(i)));
    return out;
}

std::vector<uint32_t> Times(const QW_EventLog& log) {
    std::vector<uint32_t> out;
    for (const QW_EventLogEntry& e : log.GetEntries()) out.push_back(e.GetTime().Seconds());
    return out;
}

class EventLogTest : public modeltest::ModelTest {};

TEST_F(EventLogTest, PartialReplyIntoAFullLogDropsTheOldestForEachNewEntry) {
    QW_EventLog log = Log(1000, 16800);
    auto polled = Polled(WireEntries(50000, 3), 50);
    ASSERT_TRUE(polled);
    EXPECT_EQ(1, log.UpdateEventLog(*polled));
    EXPECT_EQ(16800u, log.GetNumberOfEntries());
    EXPECT_EQ(16800u + 3u, log.GetAddedCount());
    EXPECT_EQ(1003u, log.GetEntryAt(0)->GetTime().Seconds());
    EXPECT_EQ(50002u, log.GetEntryAt(16799)->GetTime().Seconds());
    EXPECT_EQ(0, log.WasReset());
    EXPECT_EQ(0, log.WasExtended());
    EXPECT_EQ(16800u, log.GetRecordedCount());
}

TEST_F(EventLogTest, WholeReplyMatchedInsideTheLogAddsOnlyItsNewestEntries) {
    QW_EventLog log = Log(100, 12);  // 100 .. 111
    // The reply starts with the entry at position 10 (time 110).
    auto polled = Polled(WireEntries(110, 5), 5);
    EXPECT_EQ(1, log.UpdateEventLog(*polled));
    EXPECT_EQ(15u, log.GetNumberOfEntries());
    EXPECT_EQ(1, log.WasExtended());
    EXPECT_EQ(0, log.WasReset());
    EXPECT_EQ(112u, log.GetEntryAt(12)->GetTime().Seconds());
    EXPECT_EQ(114u, log.GetEntryAt(14)->GetTime().Seconds());
    EXPECT_EQ(15u, log.GetRecordedCount());
    EXPECT_EQ(15u, log.GetEntriesToSend());
}

TEST_F(EventLogTest, WholeReplyWithoutAMatchReplacesTheLog) {
    QW_EventLog log = Log(100, 12);
    auto polled = Polled(WireEntries(500, 5), 5);
    EXPECT_EQ(1, log.UpdateEventLog(*polled));
    EXPECT_EQ((std::vector<uint32_t>{500, 501, 502, 503, 504}), Times(log));
    EXPECT_EQ(1, log.WasReset());
    EXPECT_EQ(0, log.WasExtended());
}

TEST_F(EventLogTest, WholeReplyShorterThanWhatTheLogHoldsFromTheMatchIsTakenAsTheLog) {
    // The log holds 100 .. 111; the sender's whole log is 105 and 106 only,
    // while this log holds 7 entries from 105 on.
    QW_EventLog log = Log(100, 12);
    auto polled = Polled(WireEntries(105, 2), 2);
    testsupport::TraceCapture trace;
    EXPECT_EQ(1, log.UpdateEventLog(*polled));
    EXPECT_TRUE(trace.Contains("QW_EventLog::UpdateEventLog() 7 dp 2"));
    // No duplicates: the log is the sender's log.
    EXPECT_EQ((std::vector<uint32_t>{105, 106}), Times(log));
    EXPECT_EQ(1, log.WasReset());
    EXPECT_EQ(0, log.WasExtended());
}

TEST_F(EventLogTest, EmptyReplies) {
    {
        QW_EventLog log = Log(100, 4);
        auto empty = Polled({}, 0);
        EXPECT_EQ(1, log.UpdateEventLog(*empty));
        EXPECT_EQ(0u, log.GetNumberOfEntries());
        EXPECT_EQ(1, log.WasReset());
        // Both sides empty: extended, not reset.
        EXPECT_EQ(1, log.UpdateEventLog(*empty));
        EXPECT_EQ(0, log.WasReset());
        EXPECT_EQ(1, log.WasExtended());
    }
    {
        QW_EventLog log = Log(100, 4);
        testsupport::RecordingObserver observer;
        log.RegisterObserver(&observer);
        EXPECT_EQ(0, log.UpdateEventLog(*Polled({}, 7)));
        EXPECT_EQ(0, log.UpdateEventLog(QW_EventLog()));  // not read from a stream
        EXPECT_EQ(4u, log.GetNumberOfEntries());
        EXPECT_EQ(0, observer.Count());
        log.DeregisterObserver(&observer);
    }
}

TEST_F(EventLogTest, PartialReplyWithMoreEntriesThanRecordedIsTracedAndInserted) {
    QW_EventLog log = Log(100, 2);
    testsupport::TraceCapture trace;
    EXPECT_EQ(1, log.UpdateEventLog(*Polled(WireEntries(300, 3), 1)));
    EXPECT_TRUE(trace.Contains("QW_EventLog::UpdateEventLog() 1 < 3"));
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 300, 301, 302}), Times(log));
}

TEST_F(EventLogTest, UpdateTracesAForeignLocationAndKeepsItsOwn) {
    QW_EventLog log = Log(100, 1, 1);
    testsupport::TraceCapture trace;
    log.UpdateEventLog(*Polled(WireEntries(200, 1), 9, 2));
    EXPECT_TRUE(trace.Contains("QW_EventLog::UpdateEventLog() 1 2"));
    EXPECT_EQ(1, log.GetLocation());
}

TEST_F(EventLogTest, UpdateNotifiesWithThePolledTimeStamp) {
    QW_EventLog log = Log(100, 1);
    testsupport::RecordingObserver observer;
    log.RegisterObserver(&observer);
    auto polled = Polled(WireEntries(200, 1), 9);
    log.UpdateEventLog(*polled);
    EXPECT_EQ(1, observer.Count());
    EXPECT_EQ(modeltest::kTs, log.GetTimeStamp().Seconds());
    log.DeregisterObserver(&observer);
}

TEST_F(EventLogTest, SetMaxEntriesKeepsTheNewest) {
    QW_EventLog log = Log(100, 100);
    EXPECT_EQ(0, log.SetMaxEntries(0));
    EXPECT_EQ(100u, log.GetNumberOfEntries());
    EXPECT_EQ(16800u, log.GetMaxEntries());
    EXPECT_EQ(1, log.SetMaxEntries(10));
    EXPECT_EQ((std::vector<uint32_t>{190, 191, 192, 193, 194, 195, 196, 197, 198, 199}), Times(log));
    EXPECT_EQ(10u, log.GetMaxEntries());
    EXPECT_EQ(10u, log.GetRecordedCount());
    EXPECT_EQ(10u, log.GetEntriesToSend());
    // The bound holds for later updates.
    log.UpdateEventLog(*Polled(WireEntries(500, 3), 3000));
    EXPECT_EQ(10u, log.GetNumberOfEntries());
    EXPECT_EQ(502u, log.GetEntryAt(9)->GetTime().Seconds());
}

TEST_F(EventLogTest, SaveWritesTheNewestEntriesToSend) {
    std::vector<QW_EventLogEntry> entries;
    for (uint32_t t = 1; t <= 8; ++t) entries.push_back(Entry(t, "d"));
    QW_EventLog log(entries, 2);
    log.SetTimeStamp(platform::Time(modeltest::kTs));
    log.SetEntriesToSend(5);
    EXPECT_EQ(5u, log.GetEntriesToSend());

    platform::OutStream out;
    out.WriteHeader();
    out.PutObject(&log);

    // Expected: the header, the log with the five newest entries (4..8).
    testsupport::ByteWriter w;
    w.Header().Begin(0x2d).ObjectPart(modeltest::kTs).U32(5);
    for (uint32_t t = 4; t <= 8; ++t) {
        const QW_EventLogEntry& e = *log.GetEntryAt(t - 1);
        w.Begin(0x13).ObjectPart(e.GetTimeStamp().Seconds()).U32(1).U32(t).U32(0).U32(7).U32(4);
        w.U32(0x601).U32(0).Str("d").U32(0).U32(0).End();
    }
    w.U32(16800).U32(2).U32(8).End();
    EXPECT_EQ(testsupport::Hex(w.Bytes()), testsupport::Hex(out.Bytes()));
    EXPECT_EQ(8u, log.GetEntriesToSend());
}

TEST_F(EventLogTest, RestoreSortsTheEntriesConvertsTheLocationAndHoldsTheBound) {
    // Entries out of order, a location out of range and a bound of 2.
    Wire w;
    w.EventLog({WireEntry(30, "c"), WireEntry(10, "a"), WireEntry(20, "b")}, 2, 20, 3);
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    testsupport::TraceCapture trace;
    auto log = in.GetObjectAs<QW_EventLog>();
    ASSERT_TRUE(log);
    EXPECT_TRUE(trace.Contains("QW_Device::DeviceSuffixConvert: 20,14"));
    EXPECT_EQ(0, log->GetLocation());
    EXPECT_EQ(2u, log->GetMaxEntries());
    EXPECT_EQ(3u, log->GetRecordedCount());
    EXPECT_EQ(1, log->WasRestored());
    EXPECT_EQ((std::vector<uint32_t>{20, 30}), Times(*log));
    EXPECT_EQ("b", log->GetEntryAt(0)->GetDescription());
}

TEST_F(EventLogTest, RestoredLogsRoundTrip) {
    Wire w;
    w.EventLog({WireEntry(10, "a"), WireEntry(20, "b"), WireEntry(20, "c")}, 16800, 2, 3);
    w.Restart();
    w.EventLog({}, 100, 1, 0);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(w.Bytes()));
}

TEST_F(EventLogTest, RestoreRefusesACountThatCannotArrive) {
    testsupport::ByteWriter w;
    w.Header().Begin(0x2d).ObjectPart(1).U32(1000000).End();
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    EXPECT_FALSE(in.GetObjectAs<QW_EventLog>());
    EXPECT_TRUE(in.fail());
}

TEST_F(EventLogTest, DeviceQueriesSelectByTypeLocationAndTime) {
    std::vector<QW_EventLogEntry> entries{Entry(10, "a", 0, 7, 4), Entry(20, "b", 2, 7, 1), Entry(30, "c", 0, 8, 4),
                                          Entry(40, "d", 0, 7, 4)};
    QW_EventLog log(entries, 1);
    EXPECT_EQ(4u, log.GetDeviceEntries(13, 19, 14).size());
    auto disk = log.GetDeviceEntries(0, 7, 4);
    ASSERT_EQ(2u, disk.size());
    EXPECT_EQ("a", disk[0].GetDescription());
    EXPECT_EQ("d", disk[1].GetDescription());
    EXPECT_EQ(3u, log.GetDeviceEntries(0, 19, 14).size());
    EXPECT_EQ(3u, log.GetDeviceEntries(13, 7, 14).size());  // a, b and d

    log.SetFilterTime(platform::Time(20));
    EXPECT_EQ(3u, log.GetFilteredEntries().size());
    auto filtered = log.GetFilteredDeviceEntries(0, 7, 4);
    ASSERT_EQ(1u, filtered.size());
    EXPECT_EQ("d", filtered[0].GetDescription());
    EXPECT_EQ(2u, log.GetDeviceEntries(0, 7, 4).size());  // the unfiltered query ignores the filter time
}

TEST_F(EventLogTest, LunQueriesSelectTheEntriesOfTheLunsDisks) {
    std::vector<QW_EventLogEntry> entries{Entry(10, "a", 0, 7, 4), Entry(20, "b", 0, 7, 5), Entry(30, "c", 0, 7, 6),
                                          Entry(40, "d", 0, 7, 5), Entry(50, "e", 2, 7, 4)};
    QW_EventLog log(entries, 1);
    testsupport::TraceCapture trace;
    EXPECT_TRUE(log.GetFilteredLunEntries(3).empty());
    EXPECT_TRUE(trace.Contains("QW_EventLog::GetFilteredLunEntries"));

    QW_LUNMedia media(3);
    media.AddPartition(QW_DiskPartition(0, 100, 7, 5, 3, 3, 7, 5));
    media.AddPartition(QW_DiskPartition(0, 100, 7, 4, 3, 3, 7, 4));
    QW_LUN lun(QW_LUNPerformance(3), QW_LUNCache(), QW_LUNState(), media);
    QW_LUN numbered(QW_LUNPerformance(3), QW_LUNCache(), QW_LUNState(3, 1, 128, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1),
                    media);
    testsupport::FakeSubsystem subsystem;
    subsystem.luns.push_back(&numbered);
    log.SetSubsystem(&subsystem);

    trace.Clear();
    EXPECT_TRUE(log.GetFilteredLunEntries(4).empty());
    EXPECT_EQ(1u, trace.Count());

    auto all = log.GetLunEntries(3);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ("a", all[0].GetDescription());
    EXPECT_EQ("b", all[1].GetDescription());
    EXPECT_EQ("d", all[2].GetDescription());

    log.SetFilterTime(platform::Time(20));
    auto filtered = log.GetFilteredLunEntries(3);
    ASSERT_EQ(2u, filtered.size());
    EXPECT_EQ("b", filtered[0].GetDescription());
    // The unfiltered query leaves the filter time as it was.
    log.GetLunEntries(3);
    EXPECT_EQ(20u, log.GetFilterTime().Seconds());
}

TEST_F(EventLogTest, ClearSendsTheClearLogRequestOfItsSP) {
    QW_EventLog log = Log(100, 3, 2);
    QW_ERROR error = log.Clear();
    EXPECT_FALSE(error.IsOK());
    EXPECT_STREQ("LUN does not have a parent subsystem", error.GetDescription());
    EXPECT_STREQ("QW_EventLog::Clear()", error.GetErrorOrigination());

    testsupport::FakeSubsystem subsystem;
    log.SetSubsystem(&subsystem);
    EXPECT_TRUE(log.Clear().IsOK());
    ASSERT_EQ(1u, subsystem.sent.size());
    auto* request = dynamic_cast<QW_ClearLogRequest*>(subsystem.sent[0].get());
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(2, request->GetSP());
    EXPECT_EQ("", request->GetHostName());
    EXPECT_EQ("", request->GetDeviceName());
    EXPECT_EQ(3u, log.GetNumberOfEntries());  // the entries stay until the next poll
}

TEST_F(EventLogTest, AssignmentNotifiesOnceTheNewValuesAreInPlace) {
    QW_EventLog target = Log(100, 2, 1);
    QW_EventLog source = Log(500, 7, 2);
    source.SetMaxEntries(50);
    source.SetTimeStamp(platform::Time(1234));
    unsigned int seenEntries = 0;
    int seenLocation = 0;
    uint32_t seenTime = 0;
    testsupport::RecordingObserver observer([&](QW_Object*) {
        seenEntries = target.GetNumberOfEntries();
        seenLocation = target.GetLocation();
        seenTime = target.GetTimeStamp().Seconds();
    });
    target.RegisterObserver(&observer);
    target = source;
    EXPECT_EQ(1, observer.Count());
    EXPECT_EQ(7u, seenEntries);
    EXPECT_EQ(2, seenLocation);
    EXPECT_EQ(1234u, seenTime);
    EXPECT_EQ(50u, target.GetMaxEntries());
    EXPECT_EQ(Times(source), Times(target));
    target.DeregisterObserver(&observer);
}

TEST_F(EventLogTest, CollectChangedObjectsCountsTheEntriesChangedSince) {
    QW_EventLog log;
    auto polled = Polled(WireEntries(10, 4), 4);
    log.UpdateEventLog(*polled);  // copies: time stamps of now
    std::vector<QW_Object*> list;
    log.CollectChangedObjects(list, platform::Time(modeltest::kTs));  // the log's own time stamp
    EXPECT_TRUE(list.empty());
    log.CollectChangedObjects(list, platform::Time(modeltest::kTs - 1));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(&log, list[0]);
    EXPECT_EQ(4u, log.GetEntriesToSend());
}

// Every field of an entry, for comparing logs entry by entry.
using Fields = std::tuple<int, uint32_t, int, int, int, uint32_t, uint32_t, std::string, uint32_t, uint32_t>;

Fields FieldsOf(const QW_EventLogEntry& e) {
    return {e.GetSP(),        e.GetTime().Seconds(), e.GetDeviceType(), e.GetPrefix(),         e.GetSuffix(),
            e.GetEventCode(), e.GetSenseKey2(),      e.GetDescription(), e.GetExtendedCode1(), e.GetExtendedCode2()};
}

std::vector<Fields> AllFields(const QW_EventLog& log) {
    std::vector<Fields> out;
    for (const QW_EventLogEntry& e : log.GetEntries()) out.push_back(FieldsOf(e));
    return out;
}

Wire::EntryValues WireEntryWithCode(uint32_t time, uint32_t ext1) {
    Wire::EntryValues e = WireEntry(time);
    e.ext1 = ext1;
    return e;
}

TEST_F(EventLogTest, MergesNeverInsertAnEntryTheLogAlreadyHolds) {
    {
        // A partial reply that repeats what the log holds, as a second poll
        // of an array merged twice brings it: only the new entry goes in.
        QW_EventLog log;
        ASSERT_EQ(1, log.UpdateEventLog(*Polled(WireEntries(100, 3), 50)));
        const unsigned int added = log.GetAddedCount();
        ASSERT_EQ(1, log.UpdateEventLog(*Polled(WireEntries(100, 4), 50)));
        EXPECT_EQ((std::vector<uint32_t>{100, 101, 102, 103}), Times(log));
        EXPECT_EQ(added + 1, log.GetAddedCount());
        EXPECT_EQ(4u, log.GetRecordedCount());
    }
    {
        // A whole reply matched at the log's second entry whose newest entry
        // the log holds already.
        QW_EventLog log = Log(1, 3);  // 1 2 3
        std::vector<Wire::EntryValues> held{WireEntry(5)};
        log.UpdateEventLog(*Polled(held, 50));  // 1 2 3 5
        ASSERT_EQ((std::vector<uint32_t>{1, 2, 3, 5}), Times(log));
        auto whole = Polled({WireEntry(2), WireEntry(3), WireEntry(4), WireEntry(5)}, 4);
        EXPECT_EQ(1, log.UpdateEventLog(*whole));
        EXPECT_EQ(1, log.WasExtended());
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 5}), Times(log));
    }
    {
        // Equality is every field: an entry that differs only in a code that
        // takes no part in the order is a different entry and goes in; one
        // the sender holds twice is held twice.
        QW_EventLog log;
        log.UpdateEventLog(*Polled({WireEntryWithCode(10, 1)}, 50));
        log.UpdateEventLog(*Polled({WireEntryWithCode(10, 1), WireEntryWithCode(10, 2)}, 50));
        log.UpdateEventLog(*Polled({WireEntryWithCode(10, 1), WireEntryWithCode(10, 2), WireEntryWithCode(10, 2)}, 50));
        ASSERT_EQ(3u, log.GetNumberOfEntries());
        EXPECT_EQ(1u, log.GetEntryAt(0)->GetExtendedCode1());
        EXPECT_EQ(2u, log.GetEntryAt(1)->GetExtendedCode1());
        EXPECT_EQ(2u, log.GetEntryAt(2)->GetExtendedCode1());
    }
}

TEST_F(EventLogTest, RestoreFailsOnANilEntry) {
    testsupport::ByteWriter w;
    w.Header().Begin(0x2d).ObjectPart(1).U32(2);
    w.Begin(0x13).ObjectPart(1).U32(1).U32(10).U32(0).U32(7).U32(4).U32(0x601).U32(0).Str("a").U32(0).U32(0).End();
    w.Nil();
    w.U32(16800).U32(1).U32(2).End();
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    EXPECT_FALSE(in.GetObjectAs<QW_EventLog>());
    EXPECT_TRUE(in.fail());
}

Wire::EntryValues WireOf(const Fields& f) {
    Wire::EntryValues e;
    std::tie(e.sp, e.time, e.type, e.prefix, e.suffix, e.code, e.sense, e.description, e.ext1, e.ext2) = f;
    return e;
}

TEST_F(EventLogTest, WholeReplyHoldsEachEntryAsOftenAsTheSenderDoes) {
    // A and B share their order and differ in a code only.
    const Wire::EntryValues a = WireEntryWithCode(10, 1);
    const Wire::EntryValues b = WireEntryWithCode(10, 2);
    struct Case {
        const char* what;
        std::vector<Wire::EntryValues> held, reply;
        std::vector<uint32_t> expected;  // the codes held afterwards
    };
    const std::vector<Case> cases{
        {"one event logged twice in one second", {a}, {a, a}, {1, 1}},
        {"held twice, sent twice", {a, a}, {a, a}, {1, 1}},
        {"held twice, sent three times", {a, a}, {a, a, a}, {1, 1, 1}},
        {"a copy next to another entry of the same order", {a, b}, {a, b, b}, {1, 2, 2}},
        {"the held older entry of the same order answers for the sent one", {b, a}, {a, b}, {2, 1}},
    };
    for (const Case& c : cases) {
        QW_EventLog log;
        ASSERT_EQ(1, log.UpdateEventLog(*Polled(c.held, 100))) << c.what;
        ASSERT_EQ(c.held.size(), log.GetNumberOfEntries()) << c.what;
        EXPECT_EQ(1, log.UpdateEventLog(*Polled(c.reply, static_cast<uint32_t>(c.reply.size())))) << c.what;
        EXPECT_EQ(1, log.WasExtended()) << c.what;
        std::vector<uint32_t> codes;
        for (const QW_EventLogEntry& e : log.GetEntries()) codes.push_back(e.GetExtendedCode1());
        EXPECT_EQ(c.expected, codes) << c.what;
    }
    {
        // A partial reply gives the same.
        QW_EventLog log;
        log.UpdateEventLog(*Polled({a}, 100));
        log.UpdateEventLog(*Polled({a, a}, 100));
        EXPECT_EQ(2u, log.GetNumberOfEntries());
    }
}

// The merge against a plain model of its rule. A partial reply: entries the
// log held before the update are left out (each held entry answers for one
// equal entry), then each remaining entry goes in after the equal ones, a
// full log first dropping its oldest entry. A whole reply (the sender's
// whole log) is matched where its oldest entry is held: without a match, or
// when the log holds more from there on than the reply, the log is rebuilt
// from the reply; otherwise the reply's first entries, as many as the log
// holds from the match on, stand for those and use up one equal held entry
// each, and only its newer entries are merged as a partial reply's are.
TEST_F(EventLogTest, MergeMatchesTheInsertionRuleOnRandomLogs) {
    struct Less {
        bool operator()(const Fields& a, const Fields& b) const {
            // Time, description, device type, prefix, suffix, sense key 2.
            return std::tie(std::get<1>(a), std::get<7>(a), std::get<2>(a), std::get<3>(a), std::get<4>(a),
                            std::get<6>(a)) < std::tie(std::get<1>(b), std::get<7>(b), std::get<2>(b), std::get<3>(b),
                                                       std::get<4>(b), std::get<6>(b));
        }
    };
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto randomEntry = [&] {
        Wire::EntryValues e;
        e.time = static_cast<uint32_t>(10 + pick(6));
        e.description = pick(2) ? "a" : "b";
        e.suffix = 4 + pick(2);
        e.ext1 = static_cast<uint32_t>(pick(2));
        return e;
    };
    int extended = 0;
    for (int round = 0; round < 400; ++round) {
        const uint32_t max = std::vector<uint32_t>{0, 1, 2, 3, 5, 8}[static_cast<size_t>(pick(6))];
        QW_EventLog log;
        // The same merges from replies that lend their entries must come out the same.
        QW_EventLog twin;
        if (max != 0) {
            log.SetMaxEntries(max);
            twin.SetMaxEntries(max);
        }
        std::multiset<Fields, Less> model;
        auto insert = [&](const std::vector<Fields>& fresh) {
            for (const Fields& f : fresh) {
                if (max != 0 && model.size() >= max) model.erase(model.begin());
                model.insert(f);
            }
        };
        for (int poll = 0; poll < 3; ++poll) {
            const bool whole = poll > 0 && pick(3) != 0;
            std::vector<Wire::EntryValues> reply;
            if (whole && pick(4) != 0) {
                // The sender's log as it usually is: the newest part of this
                // one, then new entries and copies of held ones.
                const std::vector<Fields> held(model.begin(), model.end());
                for (size_t i = static_cast<size_t>(pick(static_cast<int>(held.size()) + 1)); i < held.size(); ++i)
                    reply.push_back(WireOf(held[i]));
                for (int extra = pick(4); extra > 0; --extra)
                    reply.push_back(!held.empty() && pick(2) ? WireOf(held[static_cast<size_t>(
                                                                   pick(static_cast<int>(held.size())))])
                                                             : randomEntry());
            } else {
                reply.resize(static_cast<size_t>((whole ? 0 : 1) + pick(9)));
                for (auto& e : reply) e = randomEntry();
            }
            // A whole reply's recorded count is the entries sent; a partial
            // one's is above them.
            auto polled = Polled(reply, whole ? static_cast<uint32_t>(reply.size()) : 100);
            ASSERT_TRUE(polled);
            const std::vector<Fields> sent = AllFields(*polled);
            std::vector<Fields> before = AllFields(log);
            size_t standFor = 0;
            bool rebuild = false;
            if (whole && !sent.empty()) {
                const auto match = std::find(before.begin(), before.end(), sent.front());
                standFor = static_cast<size_t>(before.end() - match);
                rebuild = match == before.end() || sent.size() < standFor;
                if (!rebuild) extended++;
            }
            if (whole && (sent.empty() || rebuild)) {
                model.clear();
                insert(sent);
            } else {
                std::vector<Fields> fresh;
                for (size_t i = 0; i < sent.size(); ++i) {
                    auto it = std::find(before.begin(), before.end(), sent[i]);
                    if (it != before.end()) {
                        before.erase(it);
                    } else if (i >= standFor) {
                        fresh.push_back(sent[i]);
                    }
                }
                insert(fresh);
            }
            log.UpdateEventLog(*polled);
            ASSERT_EQ(std::vector<Fields>(model.begin(), model.end()), AllFields(log))
                << "round " << round << " poll " << poll;
            auto lender = Polled(reply, whole ? static_cast<uint32_t>(reply.size()) : 100);
            lender->LendEntriesToNextMerge();
            twin.UpdateEventLog(*lender);
            ASSERT_EQ(AllFields(log), AllFields(twin)) << "round " << round << " poll " << poll;
            ASSERT_EQ(log.GetAddedCount(), twin.GetAddedCount());
            ASSERT_EQ(log.GetRecordedCount(), twin.GetRecordedCount());
            ASSERT_EQ(log.WasReset(), twin.WasReset());
            ASSERT_EQ(log.WasExtended(), twin.WasExtended());
            // What the lender kept is whole: no empty places.
            for (unsigned int i = 0; i < lender->GetNumberOfEntries(); ++i) ASSERT_NE(nullptr, lender->GetEntryAt(i));
        }
    }
    // The generator reaches the extending merge often enough to matter.
    EXPECT_GT(extended, 100);
}

TEST_F(EventLogTest, EntriesTakenFromALendingReplyAreLikeCopies) {
    // 100 .. 104 held; the whole reply 103 .. 107 adds 105 .. 107.
    QW_EventLog log = Log(100, 5);
    auto polled = Polled(WireEntries(103, 5), 5);
    ASSERT_TRUE(polled);
    // Stream-borne time stamps are old; a copy would be stamped now.
    std::vector<const QW_EventLogEntry*> sent;
    for (unsigned int i = 0; i < polled->GetNumberOfEntries(); ++i) sent.push_back(polled->GetEntryAt(i));
    const_cast<QW_EventLogEntry*>(sent[3])->SetTimeStamp(platform::Time(5));
    const_cast<QW_EventLogEntry*>(sent[4])->RegisterObserver(nullptr);
    // The reply's entries carry expansion items; a copy has none, and
    // neither has an entry taken.
    for (const QW_EventLogEntry* e : sent) const_cast<QW_EventLogEntry*>(e)->AddExpansion32BitItem(0x7F, 1);
    ASSERT_EQ(0u, QW_EventLogEntry(*sent[2]).ExpansionDescriptorCount());
    const platform::Time before = platform::Time::Now();
    polled->LendEntriesToNextMerge();
    EXPECT_EQ(1, log.UpdateEventLog(*polled));
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 102, 103, 104, 105, 106, 107}), Times(log));
    EXPECT_EQ(1, log.WasExtended());
    // 105 and 106 were taken, as new objects stamped now; 107 has an
    // observer and was copied.
    EXPECT_EQ(sent[3], log.GetEntryAt(6));
    EXPECT_FALSE(log.GetEntryAt(6)->GetTimeStamp() < before);
    for (unsigned int i = 5; i < 8; ++i) EXPECT_EQ(0u, log.GetEntryAt(i)->ExpansionDescriptorCount()) << i;
    EXPECT_NE(sent[4], log.GetEntryAt(7));
    EXPECT_EQ(0u, log.GetEntryAt(7)->ObserverCount());
    // The lender keeps the rest, without gaps, and lends only once.
    ASSERT_EQ(3u, polled->GetNumberOfEntries());
    EXPECT_EQ(sent[4], polled->GetEntryAt(2));
    QW_EventLog again = Log(100, 1);
    again.UpdateEventLog(*polled);
    ASSERT_EQ(4u, again.GetNumberOfEntries());
    EXPECT_NE(sent[4], again.GetEntryAt(3));
    const_cast<QW_EventLogEntry*>(sent[4])->DeregisterObserver(nullptr);
}

TEST_F(EventLogTest, InitializeLocationTracesAnOverwrite) {
    QW_EventLog log;
    testsupport::TraceCapture trace;
    log.InitializeLocation(7, 1);
    EXPECT_EQ(0u, trace.Count());
    log.InitializeLocation(7, 2);
    EXPECT_TRUE(trace.Contains("QW_EventLog::InitializeLocation: 1"));
    EXPECT_EQ(2, log.GetLocation());
}

}  // namespace
