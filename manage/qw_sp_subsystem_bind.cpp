// The bind recommendation of the SP subsystem: which unbound disks, which LUN
// number and which SP a new LUN of each kind should get.
#include <cstdlib>

#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_revision.h"
#include "manage/qw_sp_subsystem.h"
#include "model/qw_cabinet.h"
#include "model/qw_disk_device.h"
#include "model/qw_sp_device.h"
#include "foundation/qw_trace.h"

namespace {

// Warning bits are OR-ed into the recommendation's warnings, so both together give 3.
constexpr int kWarnBus = 1;
constexpr int kWarnCapacity = 2;

// Vault and database positions never become hot spares.
bool MaySpare(int classId, int laterSeries, const QW_DiskDevice& d) {
    // Each class has its own rule on prefix p and suffix s. Skelm excludes prefix 7 except suffix
    // 13. A 10 Pellin with later series 1 excludes prefix 1 and every suffix 4; other 10 Pellins
    // accept only prefix 2 without suffix 4. 20 and 30 Pellins exclude prefix 1 suffix 7 and every
    // suffix 4. Other classes accept every disk.
    const int p = d.GetPrefix(), s = d.GetSuffix();
    switch (classId) {
        case QW_SkelmSubsystem_ClassId:
            return p != 7 || s == 13;
        case QW_10PellinSubsystem_ClassId:
            return laterSeries == 1 ? (p != 1 && s != 4) : (p == 2 && s != 4);
        case QW_20PellinSubsystem_ClassId:
        case QW_30PellinSubsystem_ClassId:
            return !(p == 1 && s == 7) && s != 4;
        default:
            return true;
    }
}

QW_DiskDevice* ClosestCapacity(const std::vector<QW_DiskDevice*>& selection,
                               const std::vector<QW_DiskDevice*>& candidates, int& warnings) {
    if (candidates.empty()) return nullptr;
    // The first pick takes the first candidate without a capacity warning, and its capacity
    // becomes the reference for every later pick.
    if (selection.empty()) return candidates.front();
    const long long reference = selection.front()->GetCapacity();
    QW_DiskDevice* best = nullptr;
    long long bestDiff = 0;
    // The smallest absolute capacity difference wins, and the strict < keeps the earliest
    // candidate on ties. Example: reference 100 and candidates 90, 110, 105 give 105 (difference
    // 5) and set the capacity warning; a candidate of exactly 100 would set none.
    for (QW_DiskDevice* d : candidates) {
        const long long diff = std::llabs(static_cast<long long>(d->GetCapacity()) - reference);
        if (best == nullptr || diff < bestDiff) {
            best = d;
            bestDiff = diff;
        }
    }
    if (bestDiff != 0) warnings |= kWarnCapacity;
    return best;
}

std::vector<QW_DiskDevice*> PreferredBus(const std::vector<QW_DiskDevice*>& selection,
                                         const std::vector<QW_DiskDevice*>& candidates, int& warnings) {
    // Only prefixes 1 to 5 count as buses; arrays of 6 let the prefix index them directly.
    bool used[6] = {};
    for (QW_DiskDevice* d : selection)
        if (d->GetPrefix() >= 1 && d->GetPrefix() <= 5) used[d->GetPrefix()] = true;
    int perBus[6] = {};
    for (QW_DiskDevice* d : candidates)
        if (d->GetPrefix() >= 1 && d->GetPrefix() <= 5) ++perBus[d->GetPrefix()];
    // When no candidate sits on buses 1 to 5, the fallback is the first candidate's bus. So for
    // non-empty candidates the result below is never empty.
    int preferred = candidates.empty() ? 0 : candidates.front()->GetPrefix();
    int count = 0;
    bool found = false;
    // Until an unused bus with candidates is met, any bus with more candidates than the current
    // count is taken. The first unused one then replaces it and sets found; after that only a bus
    // with more candidates replaces it. Example: selection on bus 1, with three candidates on bus
    // 1 and one on bus 2. Bus 1 is taken with count 3, then unused bus 2 replaces it, so no
    // warning is set.
    for (int bus = 1; bus <= 5; ++bus) {
        const int k = perBus[bus];
        if (k <= 0) continue;
        if (!found && !used[bus]) {
            preferred = bus;
            count = k;
            found = true;
        } else if (k > count) {
            preferred = bus;
            count = k;
        }
    }
    std::vector<QW_DiskDevice*> onBus;
    for (QW_DiskDevice* d : candidates)
        if (d->GetPrefix() == preferred) onBus.push_back(d);
    // The bus warning is set only when no unused bus had candidates.
    if (!found) warnings |= kWarnBus;
    return onBus;
}

}  // namespace

// Candidates come in cabinet order, then device order. This order decides the first pick and the
// ties in ClosestCapacity.
std::vector<QW_DiskDevice*> QW_SPSubsystem::_getBindCandidates(int hotSpare) {
    std::vector<QW_DiskDevice*> candidates;
    for (unsigned int c = 0; c < GetNumberOfCabinets(); ++c) {
        QW_Cabinet* cabinet = GetCabinetAt(c);
        for (unsigned int i = 0; i < cabinet->GetNumberOfDevices(); ++i) {
            QW_Device* device = cabinet->GetDeviceAt(i);
            if (device == nullptr || device->GetDeviceType() != QW_Device::kTypeDisk) continue;
            auto* disk = dynamic_cast<QW_DiskDevice*>(device);
            // Partitioned, faulted and empty disks are never offered; a hot spare must also pass
            // MaySpare.
            if (disk == nullptr || disk->HasPartitions() || disk->IsFaulted() || disk->IsEmpty()) continue;
            if (hotSpare == 1 && !MaySpare(isA(), IsLaterSeries(), *disk)) continue;
            candidates.push_back(disk);
        }
    }
    return candidates;
}

void QW_SPSubsystem::_pickNextDisk(std::vector<QW_DiskDevice*>& selection, std::vector<QW_DiskDevice*>& candidates,
                                   int& warnings) {
    QW_DiskDevice* chosen = nullptr;
    // When SP 0's prefix is 6, PreferredBus first narrows the candidates to one bus and the
    // closest capacity is taken among them. Otherwise capacity alone decides.
    if (GetNumberOfSPs() >= 1 && GetSPAt(0)->GetPrefix() == 6)
        chosen = ClosestCapacity(selection, PreferredBus(selection, candidates, warnings), warnings);
    else
        chosen = ClosestCapacity(selection, candidates, warnings);
    if (chosen == nullptr) return;
    selection.push_back(chosen);
    // Removing the chosen disk keeps it from being picked twice.
    std::erase(candidates, chosen);
}

QW_ERROR QW_SPSubsystem::_findRecommendedBindDisks(int hotSpare, unsigned int count,
                                                   std::vector<QW_DiskDevice*>& selection, int& warnings) {
    // The outputs are reset first, so the warnings reflect only this call and accumulate over its
    // picks.
    warnings = 0;
    selection.clear();
    std::vector<QW_DiskDevice*> candidates = _getBindCandidates(hotSpare);
    // The call fails before any pick when there are fewer candidates than disks needed, with a
    // message chosen by hotSpare. Otherwise every pick finds a disk, since neither helper returns
    // empty for non-empty candidates, so the selection ends with exactly count disks.
    if (candidates.size() < count) {
        const std::string text = hotSpare == 1 ? QW_RAIDXX_GLOBALS::GetNoDisksAvailableString()
                                               : QW_RAIDXX_GLOBALS::GetNotEnoughDisksString();
        return QW_ERROR(QW_RaidWhatString(), "QW_SPSubsystem::_findRecommendedBindDisks()", text);
    }
    for (unsigned int i = 0; i < count; ++i) _pickNextDisk(selection, candidates, warnings);
    return QW_ERROR();
}

int QW_SPSubsystem::_findFreeLUNNumber(int highest) {
    // Hot spares (highest == 1) search down from 31, other LUNs up from 0. Example: with LUNs 0
    // and 1 bound, a normal LUN gets 2 and a hot spare gets 31. The result is 33 when all 32
    // numbers are taken.
    for (int i = 0; i < 32; ++i) {
        const int n = highest == 1 ? 31 - i : i;
        if (GetLUNByNumber(n) == nullptr) return n;
    }
    return 33;
}

int QW_SPSubsystem::_getAvailableSP() {
    const unsigned int n = GetNumberOfHostConnections();
    // With no host connection the owner defaults to SP 1; a single connection answers its own
    // suffix.
    if (n == 0) return 1;
    if (n == 1) return GetHostConnectionAt(0)->GetSuffix();
    bool a = false, b = false;
    int answer = 1;
    // Only suffixes 1 and 2 count, and any other suffix is traced and ignored. When just one of
    // them is seen, that one is answered.
    for (unsigned int i = 0; i < n; ++i) {
        const int suffix = GetHostConnectionAt(i)->GetSuffix();
        if (suffix == 1 || suffix == 2) {
            (suffix == 1 ? a : b) = true;
            answer = suffix;
        } else {
            QW_Trace("QW_SPSubsystem::_getAvailableSP()");
        }
    }
    // With both SPs reachable, the new LUN goes to SP 2 only when LUNs whose default owner is 1
    // outnumber all others; ties go to SP 1. Example: three LUNs owned by 1 and two others give 2.
    if (a && b) {
        int ownedByA = 0, others = 0;
        for (const QW_LUN& lun : luns_) (lun.GetDefaultOwner() == 1 ? ownedByA : others) += 1;
        return ownedByA > others ? 2 : 1;
    }
    return answer;
}

QW_ERROR QW_SPSubsystem::_recommend(int hotSpare, unsigned int count, int& warnings,
                                    std::vector<QW_DiskDevice*>& disks, int& lunNumber, int& owner) {
    QW_ERROR result = _findRecommendedBindDisks(hotSpare, count, disks, warnings);
    if (!result.IsOK()) return result;
    // The LUN number and owner are set only after the disks are found, so on failure they keep the
    // caller's values. Hot spares always get owner 1 and a number from the top.
    lunNumber = _findFreeLUNNumber(hotSpare);
    owner = hotSpare == 1 ? 1 : _getAvailableSP();
    return result;
}

namespace {
// The cache and assignment values of a recommendation.
void Caches(int cached, int& readCache, int& writeCache, int& autoAssign) {
    // Read and write cache always take the same value, and auto-assign is always off.
    readCache = cached;
    writeCache = cached;
    autoAssign = 0;
}
}  // namespace

QW_ERROR QW_SPSubsystem::GetDiskBindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks,
                                                   int& lunNumber, int& readCache, int& writeCache, int& autoAssign,
                                                   int& owner) {
    // A single disk, with both caches on.
    QW_ERROR result = _recommend(0, 1, warnings, disks, lunNumber, owner);
    if (result.IsOK()) Caches(1, readCache, writeCache, autoAssign);
    return result;
}

QW_ERROR QW_SPSubsystem::GetHotSpareBindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks,
                                                       int& lunNumber, int& owner) {
    return _recommend(1, 1, warnings, disks, lunNumber, owner);
}

QW_ERROR QW_SPSubsystem::GetRAID0BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks,
                                                    int& lunNumber, int& elementSize, int& readCache,
                                                    int& writeCache, int& autoAssign, int& owner) {
    // Five disks, element size 128, caches on.
    QW_ERROR result = _recommend(0, 5, warnings, disks, lunNumber, owner);
    if (!result.IsOK()) return result;
    elementSize = 128;
    Caches(1, readCache, writeCache, autoAssign);
    return result;
}

QW_ERROR QW_SPSubsystem::GetRAID1BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks,
                                                    int& lunNumber, unsigned char& rebuildTime,
                                                    unsigned char& verifyTime, int& readCache, int& writeCache,
                                                    int& autoAssign, int& owner) {
    // Two disks, with rebuild and verify time 4.
    QW_ERROR result = _recommend(0, 2, warnings, disks, lunNumber, owner);
    if (!result.IsOK()) return result;
    rebuildTime = 4;
    verifyTime = 4;
    Caches(1, readCache, writeCache, autoAssign);
    return result;
}

QW_ERROR QW_SPSubsystem::GetRAID3BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks,
                                                    int& lunNumber, unsigned char& rebuildTime,
                                                    unsigned char& verifyTime, int& readCache, int& writeCache,
                                                    int& autoAssign, int& owner, int& nMinusOneGo) {
    // When RAID3 is not supported, the call returns error 66 before any disk is chosen. A RAID3
    // recommendation has both caches off and nMinusOneGo 0.
    if (IsRAID3Supported() == 0) return QW_MakeError("QW_SPSubsystem::GetRAID3BindRecommendation()", 66);
    QW_ERROR result = _recommend(0, 5, warnings, disks, lunNumber, owner);
    if (!result.IsOK()) return result;
    rebuildTime = 4;
    verifyTime = 4;
    Caches(0, readCache, writeCache, autoAssign);
    nMinusOneGo = 0;
    return result;
}

QW_ERROR QW_SPSubsystem::_recommendStriped(unsigned int count, int& warnings, std::vector<QW_DiskDevice*>& disks,
                                           int& lunNumber, unsigned char& rebuildTime, unsigned char& verifyTime,
                                           int& elementSize, int& readCache, int& writeCache, int& autoAssign,
                                           int& owner) {
    // Shared by RAID5 (five disks) and RAID10 (six disks): rebuild and verify time 4, element size
    // 128, caches on.
    QW_ERROR result = _recommend(0, count, warnings, disks, lunNumber, owner);
    if (!result.IsOK()) return result;
    rebuildTime = 4;
    verifyTime = 4;
    elementSize = 128;
    Caches(1, readCache, writeCache, autoAssign);
    return result;
}

QW_ERROR QW_SPSubsystem::GetRAID5BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks,
                                                    int& lunNumber, unsigned char& rebuildTime,
                                                    unsigned char& verifyTime, int& elementSize, int& readCache,
                                                    int& writeCache, int& autoAssign, int& owner) {
    return _recommendStriped(5, warnings, disks, lunNumber, rebuildTime, verifyTime, elementSize, readCache,
                             writeCache, autoAssign, owner);
}

QW_ERROR QW_SPSubsystem::GetRAID10BindRecommendation(int& warnings, std::vector<QW_DiskDevice*>& disks,
                                                     int& lunNumber, unsigned char& rebuildTime,
                                                     unsigned char& verifyTime, int& elementSize, int& readCache,
                                                     int& writeCache, int& autoAssign, int& owner) {
    return _recommendStriped(6, warnings, disks, lunNumber, rebuildTime, verifyTime, elementSize, readCache,
                             writeCache, autoAssign, owner);
}
