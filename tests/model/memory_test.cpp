// Memory partitions, caches and banks.
#include <gtest/gtest.h>

#include "manage/qw_register.h"
#include "model/qw_memory_bank.h"
#include "model/qw_partition.h"
#include "support/byte_writer.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::RecordingObserver;
using testsupport::TraceCapture;

class MemoryTest : public ::testing::Test {
protected:
    // Registers all classes before each test, ahead of the stream reads.
    void SetUp() override { QW_RegisterAllClasses(); }
};

// The statistics are valid; page size (fifth argument) and dirty pages (twelfth) are the only
// fields that vary.
QW_WriteCache ValidCache(int pageSize, int dirty) {
    return QW_WriteCache(0, 64, 6, 1, pageSize, 1, 80, 60, 7000, 7000, 12, dirty, 6700, 3, 40, 3, 46, 9100, 87, 3);
}

TEST_F(MemoryTest, CacheConstructors) {
    // A default cache has state 9, no valid statistics and no name.
    QW_WriteCache none;
    EXPECT_EQ(none.GetWriteCacheState(), 9);
    EXPECT_EQ(none.IsStatisticsValid(), 0);
    EXPECT_EQ(none.GetName(), "");
    QW_WriteCache full = ValidCache(8, 300);
    EXPECT_EQ(full.GetName(), "WriteCache");
    EXPECT_EQ(full.GetPartitionType(), 1);
    EXPECT_EQ(full.IsStatisticsValid(), 1);
    EXPECT_EQ(full.GetDirtyPages(), 300);
    EXPECT_EQ(full.GetWriteHitRatio(), 87);
    // The nine-argument form is named "DummyCache", as is the six-argument QW_ReadCache; adding a
    // hit ratio gives a named read cache with that ratio.
    QW_WriteCache peer(0, 64, 6, 2, 8, 1, 80, 60, 3);
    EXPECT_EQ(peer.GetName(), "DummyCache");
    EXPECT_EQ(QW_ReadCache(0, 10, 6, 1, 8, 3).GetName(), "DummyCache");
    EXPECT_EQ(QW_ReadCache(0, 10, 6, 1, 8, 55, 3).GetReadHitRatio(), 55);
    EXPECT_EQ(QW_R3Partition(0, 4, 6, 1).GetName(), "RAID3Partition");
}

TEST_F(MemoryTest, CacheWithoutStatisticsKeepsTheKnownStatistics) {
    QW_WriteCache known = ValidCache(8, 300);
    QW_WriteCache sameSettings = known;
    EXPECT_EQ(known = sameSettings, 0);

    // The same cache reported without statistics (other counters, valid 0).
    ByteWriter w;
    // The record has the same settings, all 11 statistics words 0, state 3 and valid 0. Merging it
    // returns 0, and the dirty-page count stays 300.
    w.Header().Begin(0x16).ObjectPart(1).U32(0).U32(64).U32(1).Str("WriteCache").U32(6).U32(1);
    w.U32(8).U32(1).U32(80).U32(60);
    for (int i = 0; i < 11; ++i) w.U32(0);
    w.U32(3).U32(0).End();
    auto noStatistics = testsupport::ReadStream<QW_WriteCache>(w.Bytes());
    ASSERT_NE(noStatistics, nullptr);
    EXPECT_EQ(known = *noStatistics, 0);
    EXPECT_EQ(known.GetDirtyPages(), 300);

    // What the other SP's factory builds for this SP ("DummyCache") never
    // replaces what this SP's own factory built, equal or not.
    QW_WriteCache dummy(0, 64, 6, 1, 8, 1, 80, 60, 3);
    // The merge returns 0 and keeps the name "WriteCache".
    EXPECT_EQ(known = dummy, 0);
    EXPECT_EQ(known.GetName(), "WriteCache");
    // Even a new page size, 16, from such a report is dropped, and the known statistics stay.
    QW_WriteCache newPage(0, 64, 6, 1, 16, 1, 80, 60, 3);
    EXPECT_EQ(known = newPage, 0);
    EXPECT_EQ(known.GetPageSize(), 8);
    EXPECT_EQ(known.GetDirtyPages(), 300);
    EXPECT_EQ(known.IsStatisticsValid(), 1);

    // A cache that only the other SP's factory built so far takes the next
    // such report, and the SP's own once it comes.
    QW_WriteCache standIn = dummy;
    EXPECT_EQ(standIn = newPage, 1);
    EXPECT_EQ(standIn.GetPageSize(), 16);
    EXPECT_EQ(standIn = ValidCache(16, 300), 1);
    EXPECT_EQ(standIn.GetName(), "WriteCache");
    EXPECT_EQ(standIn.GetDirtyPages(), 300);

    QW_WriteCache valid = ValidCache(16, 301);
    // A full report with 301 dirty pages is a change; sending it again is not.
    EXPECT_EQ(known = valid, 1);
    EXPECT_EQ(known.GetDirtyPages(), 301);
    EXPECT_EQ(known = ValidCache(16, 301), 0);

    // Read caches follow the same rule. The six-argument report with state 8 leaves state 3, hit
    // ratio 55 and valid statistics in place.
    QW_ReadCache read(64, 40, 6, 1, 8, 55, 3);
    EXPECT_EQ(read = QW_ReadCache(64, 40, 6, 1, 8, 55, 3), 0);
    QW_ReadCache readPeer(64, 40, 6, 1, 8, 8);
    EXPECT_EQ(read = readPeer, 0);
    EXPECT_EQ(read.GetReadCacheState(), 3);
    EXPECT_EQ(read.GetReadHitRatio(), 55);
    EXPECT_EQ(read.IsStatisticsValid(), 1);
}

TEST_F(MemoryTest, PartitionBuiltForThePeerNeverReplacesTheOwn) {
    // The other SP's factory builds this SP's extended partition empty.
    QW_MemoryPartition own(0, 12, QW_MemoryPartition::kExtended, "TrelkExtended", 3, 1);
    // Size-0 reports named "DummyCache" or "DummyExtended" both return 0 and change nothing.
    EXPECT_EQ(own = QW_MemoryPartition(0, 0, QW_MemoryPartition::kExtended, "DummyCache", 3, 1), 0);
    EXPECT_EQ(own = QW_MemoryPartition(0, 0, QW_MemoryPartition::kExtended, "DummyExtended", 3, 1), 0);
    EXPECT_EQ(own.GetSize(), 12u);
    EXPECT_EQ(own.GetName(), "TrelkExtended");
    // The SP's own report still changes it.
    EXPECT_EQ(own = QW_MemoryPartition(0, 14, QW_MemoryPartition::kExtended, "TrelkExtended", 3, 1), 1);
    EXPECT_EQ(own.GetSize(), 14u);
    // A stand-in takes the SP's own report; an unnamed entry (an SP made
    // without the array's description) takes whatever comes first.
    QW_MemoryPartition standIn(0, 0, QW_MemoryPartition::kTrelk, "DummyTrelk", 6, 1);
    EXPECT_EQ(standIn = QW_MemoryPartition(0, 8, QW_MemoryPartition::kTrelk, "TrelkControl", 6, 1), 1);
    EXPECT_EQ(standIn.GetSize(), 8u);
    QW_MemoryPartition unnamed;
    EXPECT_EQ(unnamed = QW_MemoryPartition(0, 4, QW_MemoryPartition::kTrelk, "DummyTrelk", 6, 1), 1);
    EXPECT_EQ(unnamed.GetName(), "DummyTrelk");
}

TEST_F(MemoryTest, SizeChangeNotifiesTwice) {
    QW_MemoryPartition known(0, 10, 4, "TrelkControl", 6, 1);
    RecordingObserver observer;
    known.RegisterObserver(&observer);
    // A size change notifies twice within one merge.
    EXPECT_EQ(known = QW_MemoryPartition(0, 12, 4, "TrelkControl", 6, 1), 1);
    EXPECT_EQ(observer.Count(), 2);
    observer.Reset();
    // Same size with a new type and name gives one notification, and the name is taken.
    EXPECT_EQ(known = QW_MemoryPartition(0, 12, 6, "TrelkExtended", 6, 1), 1);
    EXPECT_EQ(observer.Count(), 1);
    EXPECT_EQ(known.GetName(), "TrelkExtended");
    known.DeregisterObserver(&observer);
}

TEST_F(MemoryTest, R3PartitionAssignmentAndMerge) {
    QW_R3Partition known(104, 12, 6, 1);
    QW_R3Partition equal(104, 12, 6, 1);
    RecordingObserver observer;
    known.RegisterObserver(&observer);
    // UpdateR3Partition with equal values returns 0 silently, but plain assignment of an equal
    // partition still notifies once.
    EXPECT_EQ(known.UpdateR3Partition(equal), 0);
    EXPECT_EQ(observer.Count(), 0);
    known = equal;
    EXPECT_EQ(observer.Count(), 1);
    const QW_R3Partition& itself = known;
    EXPECT_EQ(known.UpdateR3Partition(itself), 0);
    // Self-assignment does not notify.
    known = itself;
    EXPECT_EQ(observer.Count(), 1);
    // A size change from 12 to 16 makes the update return 1.
    EXPECT_EQ(known.UpdateR3Partition(QW_R3Partition(104, 16, 6, 1)), 1);
    known.DeregisterObserver(&observer);
}

TEST_F(MemoryTest, PlacementIsTracedWhenOverwritten) {
    TraceCapture trace;
    QW_MemoryPartition p(0, 10, 4, "TrelkControl", 4, 0);
    // Placing over suffix 0 traces nothing. The next call overwrites suffix 2 and traces that old
    // 2, and InitializeParent traces the bank 4 it replaces.
    p.InitializeLocation(7, 2);
    EXPECT_EQ(trace.Count(), 0u);
    p.InitializeLocation(7, 1);
    p.InitializeParent(6);
    EXPECT_EQ(p.GetSuffix(), 1);
    EXPECT_EQ(p.GetBank(), 6);
    EXPECT_TRUE(trace.Contains("QW_MemoryPartition::InitializeLocation: 2"));
    EXPECT_TRUE(trace.Contains("QW_MemoryPartition::InitializeParent: 4"));
}

ByteWriter& MemoryPartitionPart(ByteWriter& w, uint32_t type, const char* name, uint32_t bank, uint32_t suffix) {
    // Writes the shared partition part: object part, 0, size 64, type, name, bank and suffix.
    return w.ObjectPart(3100000000u).U32(0).U32(64).U32(type).Str(name).U32(bank).U32(suffix);
}

TEST_F(MemoryTest, WriteCacheOnTheWire) {
    ByteWriter golden;
    golden.Header().Begin(0x16);
    // Page size 8 and mirrored 1, then 80 and 60, then eleven statistics words 10 to 110. The
    // first is read as total pages and the last as write hit ratio, followed by state 3 and valid
    // 1.
    MemoryPartitionPart(golden, 1, "WriteCache", 6, 1).U32(8).U32(1).U32(80).U32(60);
    for (uint32_t i = 1; i <= 11; ++i) golden.U32(i * 10);
    golden.U32(3).U32(1).End();
    auto cache = testsupport::ReadStream<QW_WriteCache>(golden.Bytes());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetSize(), 64u);
    EXPECT_EQ(cache->GetName(), "WriteCache");
    EXPECT_EQ(cache->GetTotalPages(), 10);
    EXPECT_EQ(cache->GetWriteHitRatio(), 110);
    EXPECT_EQ(cache->GetWriteCacheState(), 3);
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    ByteWriter odd;
    odd.Header().Begin(0x16);
    // Type 7, bank 9, suffix 14, page size 512, mirrored 2 and state 11 are all out of range and
    // read as 0, with the state reading 9. Valid 2 still reads as 1, and each conversion is traced
    // with its input.
    MemoryPartitionPart(odd, 7, "x", 9, 14).U32(512).U32(2).U32(80).U32(60);
    for (uint32_t i = 1; i <= 11; ++i) odd.U32(0);
    odd.U32(11).U32(2).End();
    TraceCapture trace;
    cache = testsupport::ReadStream<QW_WriteCache>(odd.Bytes());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetPartitionType(), 0);
    EXPECT_EQ(cache->GetBank(), 0);
    EXPECT_EQ(cache->GetSuffix(), 0);
    EXPECT_EQ(cache->GetPageSize(), 0);
    EXPECT_EQ(cache->IsMirrored(), 0);
    EXPECT_EQ(cache->GetWriteCacheState(), 9);
    EXPECT_EQ(cache->IsStatisticsValid(), 1);
    for (const char* line : {"QW_MemoryPartition::_memPartConvert: 7", "QW_MemoryPartition::_memBankConvert: 9",
                             "QW_MemoryPartition::_partSuffixConvert: 14", "QW_WriteCache::_pageSizeConvert: 512",
                             "QW_WriteCache::_booleanConvert: 2", "QW_WriteCache::_cacheStateConvert: 11",
                             "QW_GLOBALS::BooleanConvert() 2"})
        EXPECT_TRUE(trace.Contains(line)) << line;
}

TEST_F(MemoryTest, ReadCacheAndRaid3OnTheWire) {
    ByteWriter golden;
    // Three records in one stream, a read cache, a RAID3 partition and a two-word record, must
    // come back byte for byte.
    golden.Header().Begin(0x17);
    MemoryPartitionPart(golden, 2, "ReadCache", 4, 2).U32(256).U32(55).U32(10).U32(1).End();
    golden.Begin(0x18);
    MemoryPartitionPart(golden, 3, "RAID3Partition", 4, 2).End();
    golden.Begin(0x08).ObjectPart(3100000000u).U32(1).U32(2).End();
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));
}

TEST_F(MemoryTest, BankPlacesItsPartitions) {
    QW_MemoryBank bank;
    // A default bank has type 0 and the name "Invalid".
    EXPECT_EQ(bank.GetBankType(), 0);
    EXPECT_EQ(bank.GetBankName(), "Invalid");
    QW_WriteCache unplaced(0, 64, 0, 1, 8, 1, 80, 60, 3);
    QW_ReadCache placed(64, 40, 6, 1, 8, 3);
    // AddPartition returns the new count.
    EXPECT_EQ(bank.AddPartition(&unplaced), 1);
    EXPECT_EQ(bank.AddPartition(&placed), 2);
    // Setting the type to kSingle gives type 6 and moves the partition that had bank 0 into bank
    // 6; the name stays "Invalid".
    bank.InitializeType(QW_BankState::kSingle);
    EXPECT_EQ(bank.GetBankType(), 6);
    EXPECT_EQ(bank.GetBankName(), "Invalid");
    EXPECT_EQ(unplaced.GetBank(), 6);

    TraceCapture trace;
    // A second type is traced with the current 6, and partitions already in bank 6 stay there.
    bank.InitializeType(QW_BankState::kScsi);
    EXPECT_TRUE(trace.Contains("QW_BankState::InitializeType: 6"));
    EXPECT_EQ(placed.GetBank(), 6);

    // A null partition is refused, not listed.
    EXPECT_EQ(bank.AddPartition(nullptr), 2);
    EXPECT_EQ(bank.GetNumberOfPartitions(), 2);
    try {
        // Index 2 with two partitions throws with origin "QW_Cabinet::GetPartitionAt" and 2 as
        // debug value, and the bank traces the index and the count.
        bank.GetPartitionAt(2);
        FAIL();
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_Cabinet::GetPartitionAt");
        EXPECT_STREQ(e.GetDescription(), "Value out of range");
        EXPECT_EQ(e.GetDebugValue1(), 2u);
    }
    EXPECT_TRUE(trace.Contains("QW_MemoryBank::GetPartitionAt: 2 2"));
}

TEST_F(MemoryTest, BankMerge) {
    // SPMemory(1) gives a bank holding three partitions.
    testsupport::SPMemory memory(1);
    QW_MemoryBank polled(QW_BankState::kSingle, 128, 10, 0, 1);
    RecordingObserver bankObserver, stateObserver;
    memory.bank.RegisterObserver(&bankObserver);
    const_cast<QW_BankState&>(memory.bank.GetBankState()).RegisterObserver(&stateObserver);
    // The polled bank's free size 10 is taken, and the bank and its state each notify once. The
    // same poll again returns 0.
    EXPECT_EQ(memory.bank.UpdateMemoryBank(polled), 1);
    EXPECT_EQ(memory.bank.GetFreeSize(), 10);
    EXPECT_EQ(bankObserver.Count(), 1);
    EXPECT_EQ(stateObserver.Count(), 1);
    EXPECT_EQ(memory.bank.UpdateMemoryBank(polled), 0);
    EXPECT_EQ(memory.bank.GetNumberOfPartitions(), 3) << "the partitions stay listed";
    // Copy-construction leaves the partition list empty.
    QW_MemoryBank copy(memory.bank);
    EXPECT_EQ(copy.GetNumberOfPartitions(), 0);
    memory.bank.DeregisterObserver(&bankObserver);
    const_cast<QW_BankState&>(memory.bank.GetBankState()).DeregisterObserver(&stateObserver);
}

TEST_F(MemoryTest, BankOnTheWire) {
    ByteWriter golden;
    golden.Header().Begin(0x1a).ObjectPart(3100000000u);
    golden.Begin(0x21).ObjectPart(3100000000u).U32(6).Str("FCIronwood Bank").U32(128).U32(12).U32(0).U32(1).End();
    golden.End();
    testsupport::SPMemory memory(1);
    platform::InStream in(golden.Bytes());
    in.ReadHeader();
    // Reading into an existing bank takes the name from the stream and keeps its three partitions.
    ASSERT_TRUE(in.GetEmbedded(memory.bank));
    EXPECT_EQ(memory.bank.GetNumberOfPartitions(), 3) << "a restore keeps the registered partitions";
    EXPECT_EQ(memory.bank.GetBankName(), "FCIronwood Bank");
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));

    ByteWriter odd;
    // Type 7, flag 2 and suffix 14 all read as 0. The type goes through the memory-partition bank
    // conversion and the suffix through the device one, and each is traced.
    odd.Header().Begin(0x21).ObjectPart(0).U32(7).Str("").U32(0).U32(0).U32(2).U32(14).End();
    TraceCapture trace;
    auto state = testsupport::ReadStream<QW_BankState>(odd.Bytes());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetType(), 0);
    EXPECT_EQ(state->GetFlag(), 0);
    EXPECT_EQ(state->GetSuffix(), 0);
    EXPECT_TRUE(trace.Contains("QW_MemoryPartition::_memBankConvert: 7"));
    EXPECT_TRUE(trace.Contains("QW_BankState::_booleanConvert: 2"));
    EXPECT_TRUE(trace.Contains("QW_Device::DeviceSuffixConvert: 14,14"));
}

}  // namespace
