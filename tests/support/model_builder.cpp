/*
 * Builds model objects with fixed, recognisable values for tests, and provides FakeSubsystem and
 * FakePlacement as the subsystem side the model calls. FakeSubsystem records each call in its
 * public vectors and answers with one settable result. Its lookups search only the objects the
 * test hands it, without owning them. FakePlacement installs a cabinet-parent lookup for its
 * lifetime and chains live placements through a global innermost pointer, so nested placements
 * must be destroyed in reverse order.
 */
#include "support/model_builder.h"

#include "manage/qw_request.h"
#include "model/qw_cabinet.h"
#include "model/qw_sp_device.h"

namespace testsupport {

// Fixed seconds plus 250 ms, so every builder that stamps time produces the same value.
QW_TimeStamp SampleTime() { return QW_TimeStamp(platform::Time::FromUnix(911400917), 250); }

QW_DiskPartition Partition(int prefix, int suffix, int lun, unsigned int size) {
    // Starts at sector 64; unlike SparePartition, the LUN serves itself and the replaced location
    // is the disk's own.
    return QW_DiskPartition(64, size, prefix, suffix, lun, lun, prefix, suffix);
}

QW_DiskPartition SparePartition(int prefix, int suffix, int lun, int servingLun, int replacedPrefix,
                                int replacedSuffix) {
    return QW_DiskPartition(64, 9000, prefix, suffix, lun, servingLun, replacedPrefix, replacedSuffix);
}

QW_DiskState DiskState(int prefix, int suffix, int diskState, int stateValid) {
    // The serial grows from the location, so prefix 1, suffix 2 gives "3BT0XYZ102". The last field
    // is suffix minus 4, so suffix 5 gives 1.
    return QW_DiskState(prefix, suffix, "3BT0XYZ" + std::to_string(prefix * 100 + suffix), "SEAGATE",
                        "ST19171FC", "0017", 8678, diskState, 0x1234, 0, stateValid, 1,
                        static_cast<unsigned char>(suffix - 4));
}

QW_DiskPerformance DiskPerformance(int prefix, int suffix, unsigned int seed) {
    // Seed 2 makes the 21 counters 201 through 221.
    unsigned int b = seed * 100;
    return QW_DiskPerformance(prefix, suffix, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9,
                              b + 10, b + 11, b + 12, b + 13, b + 14, b + 15, b + 16, b + 17, b + 18, b + 19,
                              b + 20, b + 21, SampleTime());
}

QW_DiskDevice Disk(int prefix, int suffix, int diskState, std::initializer_list<int> luns) {
    QW_Media media(prefix, suffix);
    // One 9000-sector partition per listed LUN; an empty list leaves the media without partitions.
    for (int lun : luns) media.AddPartition(Partition(prefix, suffix, lun));
    return QW_DiskDevice(prefix, suffix, DiskPerformance(prefix, suffix), media, DiskState(prefix, suffix, diskState));
}

QW_LUNState LUNState(int lun, int raidType, int owner, int own) {
    return QW_LUNState(lun, raidType, 128, 0, owner, owner, 4, 1, 0, 0, 6, 0, 0, own);
}

QW_LUNCache LUNCache(int lun) { return QW_LUNCache(lun, 1, 1, 2048, 20, 40, 1, 1, 4, 0, 4, 0, 512, 129, 40); }

QW_LUNPerformance LUNPerformance(int lun, unsigned int seed) {
    unsigned int b = seed * 100;
    unsigned int reads[10], writes[10];
    // Histogram bucket i is b + 30 + i for reads and b + 50 + i for writes, so seed 1 gives 130 to
    // 139 and 150 to 159.
    for (unsigned int i = 0; i < 10; ++i) {
        reads[i] = b + 30 + i;
        writes[i] = b + 50 + i;
    }
    return QW_LUNPerformance(lun, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9, b + 10, 75, 60, 0,
                             0, b + 16, reads, b + 40, writes, b + 60, 0x12345678, 100, 100, 0, SampleTime());
}

QW_LUNMedia LUNMedia(int lun, int prefix, std::initializer_list<int> suffixes) {
    QW_LUNMedia media(lun);
    for (int suffix : suffixes) media.AddPartition(Partition(prefix, suffix, lun));
    return media;
}

QW_SPState SPState(int prefix, int suffix, int modelNumber) {
    // The two signature values swap between suffixes 1 and 2: suffix 1 gives 0x5a5a0001 then
    // 0x5a5a0002, and suffix 2 gives the reverse.
    return QW_SPState(prefix, suffix, QW_Device::kStatePresent, modelNumber, 0x5a5a0000 + suffix,
                      0x5a5a0000 + (3 - suffix), 1, 9, 57, 3, 2, 10, 0, platform::Time::FromUnix(911400917));
}

QW_SPState PeerSPState(int prefix, int suffix) {
    return QW_SPState(prefix, suffix, QW_Device::kStatePresent, 0x5a5a0000 + suffix, 0x5a5a0000 + (3 - suffix),
                      platform::Time::FromUnix(911400917));
}

QW_SPPerformance SPPerformance(int prefix, int suffix, unsigned int seed) {
    int b = static_cast<int>(seed) * 100;
    return QW_SPPerformance(SampleTime(), prefix, suffix, 0, b + 1, b + 2, 2, b + 3, b + 4, b + 5, b + 6, b + 7,
                            b + 8, b + 9, b + 10, b + 11, b + 12, b + 13, b + 14, b + 15, b + 16, b + 17, 0, 0, 0,
                            0, 0, 0);
}

SPMemory::SPMemory(int suffix, int bankType)
    : bank(bankType, 128, 12, 0, suffix),
      writeCache(0, 64, bankType, suffix, 8, 1, 80, 60, 7000, 7000, 12, 300, 6700, 3, 40, 3, 46, 9100, 87, 3),
      readCache(64, 40, bankType, suffix, 8, 55, 3),
      raid3(104, 12, bankType, suffix) {
    // The bank keeps pointers to its sibling members, which is why SPMemory can be neither copied
    // nor moved.
    bank.AddPartition(&writeCache);
    bank.AddPartition(&readCache);
    bank.AddPartition(&raid3);
}

// ---- Subsystem layer stand-in ----------------------------------------------

FakeSubsystem::~FakeSubsystem() = default;

QW_ERROR FakeSubsystem::SendToAllHostConnections(QW_Request* request) {
    // Counts and inspects before copying; the copy is kept because the request belongs to the
    // caller.
    ++sent_;
    if (inspect_) inspect_(request);
    sent.emplace_back(request->copy());
    // This is the default-constructed QW_ERROR unless SetResult was called.
    return result_;
}

QW_Device* FakeSubsystem::GetDevice(int deviceType, int prefix, int suffix) {
    auto matches = [&](const QW_Device* d) {
        return d != nullptr && d->GetDeviceType() == deviceType && d->GetPrefix() == prefix &&
               d->GetSuffix() == suffix;
    };
    // Cabinets are searched before the loose devices, and the first match wins.
    for (QW_Cabinet* c : cabinets)
        for (unsigned int i = 0; i < c->GetNumberOfDevices(); ++i)
            if (matches(c->GetDeviceAt(i))) return c->GetDeviceAt(i);
    for (QW_Device* d : devices)
        if (matches(d)) return d;
    return nullptr;
}

QW_ERROR FakeSubsystem::FlashLEDs(const std::vector<QW_DiskDevice*>& disks, int on) {
    // Replaced on each call, so only the last flash is remembered, unlike the other actions, which
    // append.
    flashed = disks;
    flashOn = on;
    return result_;
}

QW_LUN* FakeSubsystem::GetLUNByNumber(int lunNumber) {
    for (QW_LUN* l : luns)
        if (l->GetLUNNumber() == lunNumber) return l;
    return nullptr;
}

QW_SPDevice* FakeSubsystem::GetSPBySuffix(int suffix) {
    for (QW_SPDevice* sp : sps)
        if (sp->GetSuffix() == suffix) return sp;
    return nullptr;
}

QW_ERROR FakeSubsystem::ChangeLun(const QW_LUN& changedCopy, int prefetchDefaults) {
    changedLuns.push_back(std::make_unique<QW_LUN>(changedCopy));
    prefetchFlags.push_back(prefetchDefaults);
    return result_;
}

QW_ERROR FakeSubsystem::Trespass(int code, int spSuffix, int lunNumber) {
    trespasses.push_back({code, spSuffix, lunNumber});
    return result_;
}

QW_ERROR FakeSubsystem::EnableBackgroundVerify(int lunNumber, int enable) {
    verifies.push_back({lunNumber, enable});
    return result_;
}

QW_ERROR FakeSubsystem::BindUnbindLUN(QW_LUN* lun, int bind) {
    bindCalls.push_back({lun, bind});
    return result_;
}

QW_ERROR FakeSubsystem::Reboot(int spSuffix, int resetMode) {
    reboots.push_back({spSuffix, resetMode});
    return result_;
}

QW_ERROR FakeSubsystem::SetMemoryPartitions(int spSuffix, int pageSizeKB, int writeMB, int readAMB, int readBMB,
                                            int raid3MB, int extendedAMB, int extendedBMB) {
    memory.push_back({spSuffix, pageSizeKB, writeMB, readAMB, readBMB, raid3MB, extendedAMB, extendedBMB});
    return result_;
}

namespace {
FakePlacement* g_innermost = nullptr;
}

FakePlacement::FakePlacement(QW_SubsystemLink* subsystem)
    : subsystem_(subsystem), previous_(QW_SetCabinetParentLookup(&FakePlacement::Lookup)), outer_(g_innermost) {
    g_innermost = this;
}

FakePlacement::~FakePlacement() {
    // Pops itself off the stack, which is correct only when placements end in reverse order of
    // creation.
    g_innermost = outer_;
    QW_SetCabinetParentLookup(previous_);
}

// The placement's own address serves as its cabinet's identity.
QW_Cabinet* FakePlacement::Cabinet() const {
    return reinterpret_cast<QW_Cabinet*>(const_cast<FakePlacement*>(this));
}

QW_SubsystemLink* FakePlacement::Lookup(const QW_Cabinet* cabinet) {
    // Searches from the innermost placement outward. On no match, only the outermost placement's
    // saved lookup is asked, since every inner one saved Lookup itself and asking it would
    // recurse.
    const FakePlacement* outermost = nullptr;
    for (const FakePlacement* p = g_innermost; p != nullptr; p = p->outer_) {
        if (cabinet == p->Cabinet()) return p->subsystem_;
        outermost = p;
    }
    // Real cabinets keep the lookup that was installed before.
    return outermost != nullptr && outermost->previous_ != nullptr ? outermost->previous_(cabinet) : nullptr;
}

}  // namespace testsupport

namespace testsupport {

// Writes the stream header, then the object as the one top-level record.
std::vector<uint8_t> SaveStream(const platform::Persistent& object) {
    platform::OutStream out;
    out.WriteHeader();
    out.PutObject(&object);
    return out.Take();
}

}  // namespace testsupport
