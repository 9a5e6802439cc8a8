// Disks: the merge of polled disks and parts, removal, media and partitions,
// vault disks, and the disk's stream with its three part records.
#include <gtest/gtest.h>

#include <algorithm>

#include "manage/qw_register.h"
#include "model/qw_disk_device.h"
#include "support/byte_writer.h"
#include "support/model_builder.h"
#include "support/stream_roundtrip.h"
#include "support/trace_capture.h"

namespace {

using testsupport::ByteWriter;
using testsupport::RecordingObserver;
using testsupport::TraceCapture;
using S = QW_DiskState;

class DiskDeviceTest : public ::testing::Test {
protected:
    // Registers every class before each test, whatever order the tests run in.
    void SetUp() override { QW_RegisterAllClasses(); }
};

TEST_F(DiskDeviceTest, DeviceStateFollowsDiskState) {
    // Indexed by disk state for all kCount of them. For example, disk state 0 maps to device state
    // 1, state 9 maps to 7, and the last three map to 0. A disk built in each disk state must
    // report the mapped device state.
    const int expected[] = {1, 2, 4, 6, 3, 3, 3, 3, 3, 7, 3, 3, 0, 0, 0};
    for (int d = 0; d < S::kCount; ++d) {
        EXPECT_EQ(QW_DiskDevice::DiskStateToDeviceState(d), expected[d]) << d;
        QW_DiskDevice disk = testsupport::Disk(7, 4, d);
        EXPECT_EQ(disk.GetState(), expected[d]) << d;
    }
    QW_DiskDevice unformatted = testsupport::Disk(7, 4, S::kUnformatted);
    // Unformatted counts as faulted but keeps its own state text rather than a generic one.
    EXPECT_EQ(unformatted.IsFaulted(), 1);
    EXPECT_EQ(unformatted.GetStateAsString(), "Unformatted");
    EXPECT_EQ(testsupport::Disk(7, 4, S::kRebuilding).IsTransitioning(), 1);
    EXPECT_EQ(testsupport::Disk(7, 4, S::kEnabled).IsTransitioning(), 0);
}

TEST_F(DiskDeviceTest, RemovedDiskStaysRemovedWhileItHoldsAPartition) {
    // The disk holds partition 3, so a Removed report leaves both disk and device state Removed,
    // and ClearRemoved declines with 0.
    QW_DiskDevice bound = testsupport::Disk(7, 5, S::kReady, {3});
    EXPECT_EQ(bound.UpdateDiskDevice(testsupport::DiskState(7, 5, S::kRemoved)), 1);
    EXPECT_EQ(bound.GetState(), QW_Device::kStateRemoved);
    EXPECT_EQ(bound.GetDiskState(), S::kRemoved);
    EXPECT_EQ(bound.ClearRemoved(), 0);

    QW_DiskDevice unbound = testsupport::Disk(7, 6, S::kReady);
    RecordingObserver observer;
    unbound.RegisterObserver(&observer);
    // A disk without partitions goes straight from a Removed report to Empty, in both its disk
    // state and its device state.
    EXPECT_EQ(unbound.UpdateDiskDevice(testsupport::DiskState(7, 6, S::kRemoved)), 1);
    EXPECT_EQ(unbound.GetDiskState(), S::kEmpty);
    EXPECT_EQ(unbound.GetState(), QW_Device::kStateEmpty);
    // EXPECT_GE, because how many notifications one disk merge sends is not pinned here.
    EXPECT_GE(observer.Count(), 1);
    unbound.DeregisterObserver(&observer);

    // A polled empty slot turns a present disk into Removed (the device-state rule).
    QW_DiskDevice present = testsupport::Disk(7, 7, S::kReady, {2});
    EXPECT_EQ(present.UpdateDiskDevice(testsupport::DiskState(7, 7, S::kEmpty)), 1);
    EXPECT_EQ(present.GetState(), QW_Device::kStateRemoved);
}

TEST_F(DiskDeviceTest, PolledDiskMergesPartByPart) {
    QW_DiskDevice known = testsupport::Disk(8, 4, S::kEnabled, {1});
    RecordingObserver diskObserver, perfObserver, mediaObserver, stateObserver;
    known.RegisterObserver(&diskObserver);
    known.RegisterPerformanceObserver(&perfObserver);
    known.RegisterMediaObserver(&mediaObserver);
    known.RegisterStateObserver(&stateObserver);

    // A disk equal in every part merges with 0 and notifies no one.
    EXPECT_EQ(known = testsupport::Disk(8, 4, S::kEnabled, {1}), 0);
    EXPECT_EQ(diskObserver.Count(), 0);

    QW_Media media(8, 4);
    media.AddPartition(testsupport::Partition(8, 4, 1));
    media.AddPartition(testsupport::Partition(8, 4, 6));
    // Only the performance part (series 3) and the media (partitions 1 and 6) differ from the held
    // disk, while the state part is the same.
    QW_DiskDevice polled(8, 4, testsupport::DiskPerformance(8, 4, 3), media, testsupport::DiskState(8, 4, S::kEnabled));
    polled.SetTimeStamp(platform::Time(900));
    EXPECT_EQ(known = polled, 1);
    EXPECT_EQ(known.GetNumberOfPartitions(), 2);
    // Series n gives read requests n*100+2, so series 3 gives 302.
    EXPECT_EQ(known.GetReadRequests(), 302u);
    EXPECT_EQ(perfObserver.Count(), 1);
    EXPECT_EQ(mediaObserver.Count(), 1);
    // Each part notifies its own observer only when that part changed, so the unchanged state part
    // stays silent.
    EXPECT_EQ(stateObserver.Count(), 0);
    EXPECT_GE(diskObserver.Count(), 1);
    // Qualified with QW_Object, because the disk's own GetTimeStamp returns a value that carries
    // milliseconds.
    EXPECT_EQ(known.QW_Object::GetTimeStamp(), platform::Time(900));

    // All four observers are destroyed before the disk, so each is deregistered first.
    known.DeregisterObserver(&diskObserver);
    known.DeregisterPerformanceObserver(&perfObserver);
    known.DeregisterMediaObserver(&mediaObserver);
    known.DeregisterStateObserver(&stateObserver);
}

// Declared here so that the test below can use the record built further down.
ByteWriter DiskRecord(int partitions);

TEST_F(DiskDeviceTest, CollectsItsChangedParts) {
    // Parts stamped 3100000001 (media) and 3100000003 (state).
    ByteWriter w = DiskRecord(0);
    auto disk = testsupport::ReadStream<QW_DiskDevice>(w.Bytes());
    ASSERT_NE(disk, nullptr);
    std::vector<QW_Object*> changed;
    // The disk's own stamp, 3100000000, is not after the threshold, so nothing is collected, not
    // even the later-stamped parts.
    disk->CollectChangedObjects(changed, platform::Time(3100000000u));
    EXPECT_TRUE(changed.empty()) << "the disk itself has not changed since";

    disk->SetTimeStamp(platform::Time(3100000005u));
    // Once the disk is stamped 3100000005, only parts stamped after 3100000002 are added. The
    // state part, at 3100000003, is added once, the media is not, and the disk itself is never
    // added.
    disk->CollectChangedObjects(changed, platform::Time(3100000002u));
    EXPECT_EQ(std::count(changed.begin(), changed.end(), &disk->GetStatePart()), 1);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), &disk->GetMedia()), 0);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), disk.get()), 0);
}

TEST_F(DiskDeviceTest, PartitionIndexOutOfRangeThrows) {
    QW_DiskDevice disk = testsupport::Disk(7, 4, S::kEnabled, {1, 2});
    // Index 1 is the second partition, LUN 2. The two partitions together hold 18000.
    EXPECT_EQ(disk.GetPartition(1).GetLUNNumber(), 2);
    EXPECT_EQ(disk.GetTotalPartitionSize(), 18000u);
    TraceCapture trace;
    try {
        // Index 2 equals the count of 2, so it throws. FAIL runs only if no exception is thrown.
        disk.GetPartition(2);
        FAIL() << "no throw";
    } catch (const QW_ERROR& e) {
        EXPECT_STREQ(e.GetErrorOrigination(), "QW_DiskDevice::GetPartition");
        EXPECT_STREQ(e.GetDescription(), "Value out of range");
        // The debug values carry the bad index and the partition count, 2 and 2, also traced as "2
        // 2".
        EXPECT_EQ(e.GetDebugValue1(), 2u);
        EXPECT_EQ(e.GetDebugValue2(), 2u);
    }
    EXPECT_TRUE(trace.Contains("QW_DiskDevice::GetPartition: 2 2"));
}

TEST_F(DiskDeviceTest, LocationAsIntegers) {
    TraceCapture trace;
    // Prefix 1 gives 0, prefix 18 gives 11 and suffix 13 gives 9, all without a trace.
    EXPECT_EQ(testsupport::Disk(1, 4).GetPrefixAsInteger(), 0);
    EXPECT_EQ(testsupport::Disk(18, 13).GetPrefixAsInteger(), 11);
    EXPECT_EQ(testsupport::Disk(18, 13).GetSuffixAsInteger(), 9);
    EXPECT_EQ(trace.Count(), 0u);
    QW_DiskDevice odd;
    // Prefix 6 and suffix 0 give -1 and -4, and each is traced.
    odd.InitializeLocation(6, 0);
    EXPECT_EQ(odd.GetPrefixAsInteger(), -1);
    EXPECT_EQ(odd.GetSuffixAsInteger(), -4);
    EXPECT_TRUE(trace.Contains("QW_DiskDevice::GetPrefixAsInteger(): 6"));
    EXPECT_TRUE(trace.Contains("QW_DiskDevice::GetSuffixAsInteger(): 0"));
}

TEST_F(DiskDeviceTest, InitializeLocationReachesEveryPart) {
    QW_DiskDevice disk;
    // The location reaches the performance, media and state parts as well as the disk's name.
    disk.InitializeLocation(9, 7);
    EXPECT_EQ(disk.GetPerformance().GetPrefix(), 9);
    EXPECT_EQ(disk.GetMedia().GetSuffix(), 7);
    EXPECT_EQ(disk.GetStatePart().GetPrefix(), 9);
    EXPECT_EQ(disk.GetDeviceName(), "Enclosure 2 Disk 3");
}

// One row: subsystem class id, the later-series flag for the fake subsystem, the disk location and
// the expected answer.
struct VaultCase {
    uint16_t subsystem;
    int laterSeries;
    int prefix, suffix;
    int expected;
};

TEST_F(DiskDeviceTest, VaultAndDatabaseDisks) {
    // The rows pin where each subsystem class says yes. For example, a Skelm disk at prefix 7
    // counts up to suffix 12 but not at 13, and not at prefix 8. The 10Pellin answer for 1,9 and
    // 2,4 holds with either series flag. The one 7Pellin row expects 0.
    const VaultCase cases[] = {
        {QW_SkelmSubsystem_ClassId, 0, 7, 4, 1},     {QW_SkelmSubsystem_ClassId, 0, 7, 12, 1},
        {QW_SkelmSubsystem_ClassId, 0, 7, 13, 0},    {QW_SkelmSubsystem_ClassId, 0, 8, 4, 0},
        {QW_30PellinSubsystem_ClassId, 0, 1, 4, 1},  {QW_30PellinSubsystem_ClassId, 0, 5, 4, 1},
        {QW_30PellinSubsystem_ClassId, 0, 1, 7, 1},  {QW_30PellinSubsystem_ClassId, 0, 1, 8, 1},
        {QW_30PellinSubsystem_ClassId, 0, 1, 5, 0},  {QW_30PellinSubsystem_ClassId, 0, 2, 7, 0},
        {QW_20PellinSubsystem_ClassId, 0, 3, 4, 1},  {QW_20PellinSubsystem_ClassId, 0, 3, 5, 0},
        {QW_10PellinSubsystem_ClassId, 1, 1, 9, 1},  {QW_10PellinSubsystem_ClassId, 1, 2, 4, 1},
        {QW_10PellinSubsystem_ClassId, 1, 2, 5, 0},  {QW_10PellinSubsystem_ClassId, 0, 1, 9, 1},
        {QW_10PellinSubsystem_ClassId, 0, 2, 5, 0},  {QW_10PellinSubsystem_ClassId, 0, 2, 4, 1},
        {QW_7PellinSubsystem_ClassId, 0, 1, 4, 0},
    };
    for (const VaultCase& c : cases) {
        testsupport::FakeSubsystem subsystem(c.subsystem, 1, c.laterSeries);
        testsupport::FakePlacement placement(&subsystem);
        QW_DiskDevice disk = testsupport::Disk(c.prefix, c.suffix);
        placement.Place(disk);
        EXPECT_EQ(disk.IsVaultOrDatabaseDisk(), c.expected)
            << std::hex << c.subsystem << std::dec << " " << c.laterSeries << " " << c.prefix << "," << c.suffix;
    }
    // Not placed, not in a subsystem, or not an SP subsystem: never.
    QW_DiskDevice loose = testsupport::Disk(7, 4);
    // The answer is 0 for a disk that is not placed, and for one placed without a subsystem.
    EXPECT_EQ(loose.IsVaultOrDatabaseDisk(), 0);
    testsupport::FakePlacement unplaced(nullptr);
    unplaced.Place(loose);
    EXPECT_EQ(loose.IsVaultOrDatabaseDisk(), 0);
    // With 0 as its second argument, a Skelm subsystem turns the 7,4 answer from the table's 1
    // into 0.
    testsupport::FakeSubsystem other(QW_SkelmSubsystem_ClassId, 0);
    testsupport::FakePlacement placed(&other);
    placed.Place(loose);
    EXPECT_EQ(loose.IsVaultOrDatabaseDisk(), 0);
}

TEST_F(DiskDeviceTest, ReplacedDisk) {
    // The media sits at 7,13, the same place as the partition and the disk, so AddPartition
    // accepts the partition.
    QW_Media media(7, 14 - 1);
    media.AddPartition(testsupport::SparePartition(7, 13, 5, 2, 8, 6));
    QW_DiskDevice spare(7, 13, QW_DiskPerformance(7, 13), media, testsupport::DiskState(7, 13, S::kEnabled));
    int serving = -1, prefix = -1, suffix = -1;
    // The out parameters are filled from the spare partition: serving LUN 2, replaced location
    // 8,6.
    EXPECT_EQ(spare.GetReplacedDisk(serving, prefix, suffix), 1);
    EXPECT_EQ(serving, 2);
    EXPECT_EQ(prefix, 8);
    EXPECT_EQ(suffix, 6);
    EXPECT_EQ(spare.IsReplacingDisk(), 1);
    // A disk with an ordinary partition, or with none, replaces no disk.
    EXPECT_EQ(testsupport::Disk(7, 4, S::kEnabled, {1}).IsReplacingDisk(), 0);
    EXPECT_EQ(testsupport::Disk(7, 4, S::kEnabled, {}).IsReplacingDisk(), 0);
}

TEST_F(DiskDeviceTest, MediaAddsOnlyPartitionsOfItsLocation) {
    QW_Media unlocated(7, 0);
    // AddPartition returns its error by value rather than throwing. A media at suffix 0 rejects
    // every partition.
    QW_ERROR e = unlocated.AddPartition(testsupport::Partition(7, 0, 1));
    EXPECT_EQ(e.IsOK(), 0);
    EXPECT_STREQ(e.GetDescription(), "Media initialized improperly");
    EXPECT_STREQ(e.GetErrorOrigination(), "QW_Media::AddPartition(1)");
    EXPECT_EQ(unlocated.GetNumberOfPartitions(), 0);

    QW_Media media(7, 4);
    e = media.AddPartition(testsupport::Partition(7, 5, 1));
    EXPECT_STREQ(e.GetDescription(), "Partition location does not match media location");
    // The debug values give the media's prefix and the partition's prefix (7, 7), then the media's
    // suffix and the partition's suffix (4, 5).
    EXPECT_EQ(e.GetDebugValue1(), 7u);
    EXPECT_EQ(e.GetDebugValue2(), 7u);
    EXPECT_EQ(e.GetDebugValue3(), 4u);
    EXPECT_EQ(e.GetDebugValue4(), 5u);
    EXPECT_EQ(media.AddPartition(testsupport::Partition(7, 4, 1)).IsOK(), 1);
    EXPECT_EQ(media.GetNumberOfPartitions(), 1);
    // The one partition sits at index 0, so index 1 throws.
    EXPECT_THROW(media.GetPartition(1), QW_ERROR);
}

TEST_F(DiskDeviceTest, MediaMergeIgnoresTheReplacedLocation) {
    QW_Media known(7, 4);
    known.AddPartition(testsupport::SparePartition(7, 4, 1, 2, 8, 5));
    QW_Media polled(7, 4);
    polled.AddPartition(testsupport::SparePartition(7, 4, 1, 2, 9, 6));
    // Only the replaced location differs (8,5 against 9,6), so the merge gives 0 and keeps 8.
    EXPECT_EQ(known = polled, 0);
    EXPECT_EQ(known.GetPartition(0).GetReplacedPrefix(), 8);

    QW_Media moved(7, 4);
    moved.AddPartition(testsupport::SparePartition(7, 4, 1, 3, 9, 6));
    // A different serving LUN makes the partition differ, and then the whole partition is taken,
    // including replaced prefix 9.
    EXPECT_EQ(known = moved, 1);
    EXPECT_EQ(known.GetPartition(0).GetServingLUNNumber(), 3);
    EXPECT_EQ(known.GetPartition(0).GetReplacedPrefix(), 9);
}

// A partition record: the QW_Partition part (object part, start, size), then its six fields.
ByteWriter& PartitionRecord(ByteWriter& w, uint32_t stamp, uint32_t start, uint32_t size, int32_t prefix,
                            int32_t suffix, uint32_t lun, uint32_t serving) {
    // The prefix and suffix are written twice, so the last pair repeats the partition's own
    // location.
    return w.Begin(0x09).ObjectPart(stamp).U32(start).U32(size).I32(prefix).I32(suffix).U32(lun).U32(serving)
        .I32(prefix).I32(suffix).End();
}

ByteWriter DiskRecord(int partitions) {
    ByteWriter w;
    // The disk record: object part stamped 3100000000, then the device part with type 0, prefix 8,
    // suffix 6 and state 3.
    w.Header().Begin(0x04).ObjectPart(3100000000u).U32(0).U32(8).U32(6).U32(3);
    // The performance part has no object part of its own: location, then 21 counters i*3, so the
    // 21st counter is 63.
    w.Begin(0x06).I32(8).I32(6);
    for (uint32_t i = 1; i <= 21; ++i) w.U32(i * 3);
    // Sample time 3100000000 s and 999 ms, then a valid flag of 1.
    w.U32(3100000000u).U32(999).U32(1).End();
    // The media stamped 3100000001 at 8,6, its partition count, then each partition starting at
    // 64+9000*i, so partition 1 starts at 9064.
    w.Begin(0x05).ObjectPart(3100000001u).I32(8).I32(6).U32(static_cast<uint32_t>(partitions));
    for (int i = 0; i < partitions; ++i)
        PartitionRecord(w, 3100000002u, 64 + 9000 * i, 9000, 8, 6, static_cast<uint32_t>(i), static_cast<uint32_t>(i));
    w.End();
    w.Begin(0x07).ObjectPart(3100000003u).I32(8).I32(6).Str("SN").Str("VENDOR").Str("PRODUCT").Str("REV1");
    // Disk state Enabled, capacity 17357, bind signature 0, needs-format 0, valid 1, then SCSI bus
    // 0 and id 2. The End that follows closes the disk record itself.
    w.I32(S::kEnabled).U32(17357).U32(0).U32(0).U32(1).U8(0).U8(2).End();
    w.End();
    return w;
}

TEST_F(DiskDeviceTest, DiskGoldenVectorWithItsParts) {
    ByteWriter golden = DiskRecord(2);
    auto disk = testsupport::ReadStream<QW_DiskDevice>(golden.Bytes());
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->GetDeviceName(), "Enclosure 1 Disk 2");
    // The device state 3 written in the record reads back as present.
    EXPECT_EQ(disk->GetState(), QW_Device::kStatePresent);
    EXPECT_EQ(disk->GetNumberOfPartitions(), 2);
    EXPECT_EQ(disk->GetPartition(1).GetStart(), 9064u);
    EXPECT_EQ(disk->GetCapacity(), 17357u);
    EXPECT_EQ(disk->GetBusyTicks(), 63u);
    // The disk's time stamp carries the 999 ms of the performance sample.
    EXPECT_EQ(disk->GetTimeStamp().GetMilliseconds(), 999);
    EXPECT_EQ(disk->GetSerialNumber(), "SN");
    EXPECT_EQ(testsupport::Hex(testsupport::SaveStream(*disk)), testsupport::Hex(golden.Bytes()));
    EXPECT_TRUE(testsupport::RoundTripsUnchanged(golden.Bytes()));
}

TEST_F(DiskDeviceTest, RestoredDiskHoldsExactlyTheStreamPartitions) {
    QW_DiskDevice disk = testsupport::Disk(8, 6, S::kEnabled, {4, 5, 6});
    ByteWriter w = DiskRecord(1);
    platform::InStream in(w.Bytes());
    in.ReadHeader();
    // The header written first must be consumed before the embedded read. Restoring into a disk
    // with three partitions leaves exactly the one in the stream.
    ASSERT_TRUE(in.GetEmbedded(disk));
    EXPECT_EQ(disk.GetNumberOfPartitions(), 1);

    // A media restored on its own appends, and says so.
    QW_Media media(8, 6);
    // The media already holds one partition before the restore.
    media.AddPartition(testsupport::Partition(8, 6, 9));
    ByteWriter m;
    // A media record stamped 1 at 8,6 with one partition. The End after PartitionRecord closes the
    // media record.
    m.Header().Begin(0x05).ObjectPart(1).I32(8).I32(6).U32(1);
    PartitionRecord(m, 1, 64, 100, 8, 6, 1, 1).End();
    TraceCapture trace;
    platform::InStream in2(m.Bytes());
    in2.ReadHeader();
    ASSERT_TRUE(in2.GetEmbedded(media));
    // The stream's partition is added to the one already held, giving 2.
    EXPECT_EQ(media.GetNumberOfPartitions(), 2);
    EXPECT_TRUE(trace.Contains("QW_Media::restoreGuts: 1"));
}

}  // namespace
