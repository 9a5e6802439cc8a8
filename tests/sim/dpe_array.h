// A simulated DPE array (for the factory and manager tests and the simulated
// agent): one SP (SimSp) that answers the vendor pages the way the array's
// firmware does: pages 0x27, 0x2B and 0x2D describe the LUN a page-0x37
// select chose, page 0x2F the disk whose CRU number a page-0x2F select named,
// and each sense of page 0x31 hands out the next event-log entry. Page images
// are written by hand here, field by field at the offsets the firmware uses
// (offsets below count from the start of the mode data, the 8-byte header
// included; an image starts at offset 8).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_sp.h"

namespace sim {

// A page image of the given total size (header included) with its code and
// length; long pages carry a 16-bit length.
Bytes Image(uint8_t code, size_t totalSize, bool longLength = false);
void Put8(Bytes& image, size_t offset, uint32_t value);
void Put16(Bytes& image, size_t offset, uint32_t value);
void Put24(Bytes& image, size_t offset, uint32_t value);
void Put32(Bytes& image, size_t offset, uint32_t value);
void PutText(Bytes& image, size_t offset, const std::string& text);
uint32_t Get8(const Bytes& image, size_t offset);
uint32_t Get16(const Bytes& image, size_t offset);

// Page 0x37: a header and feature descriptors with 8-byte parameters.
struct Param37 {
    uint16_t id, sub;
    uint8_t v0, v1, v2, v3;
};
struct Feature37 {
    uint16_t id;
    std::vector<Param37> params;
};
Bytes Page37(uint8_t spId, const std::string& serial, const std::vector<Feature37>& features);
// The parameters of a selected page 0x37, as (feature, parameter) pairs.
std::vector<std::pair<uint16_t, Param37>> ParsePage37(const Bytes& image);

// Page 0x33: enclosure descriptors with their unit lists.
struct Enclosure33 {
    uint8_t id = 0;
    uint8_t chassis = 0, state = 0;
    bool cc = false, flt = false;
    uint8_t lccStatus[2] = {0x01, 0x01};  // INS
    uint8_t lccMicrocode[2] = {0, 0};
    std::string lccSerial[2];
    uint8_t psStatus[2] = {0x01, 0x01};
    uint8_t fanStatus[2] = {0x01, 0x01};
    std::vector<uint8_t> spsStatus{0x01};
    std::vector<std::pair<uint8_t, uint8_t>> disks;  // slot id, status
};
Bytes Page33(uint8_t spId, uint8_t loopFlags, uint8_t loopFlags2,
             const std::vector<Enclosure33>& enclosures);

// Page 0x38: feature and memory-system descriptors (8 bytes each).
struct Feature38 {
    uint8_t id, sp;
    uint16_t allocation;
};
struct Memory38 {
    uint8_t id, sp;
    uint32_t size, free;
};
Bytes Page38(const std::vector<Feature38>& features, const std::vector<Memory38>& memories);

// One LUN's report page 0x27: CRU reports (cru, status, hot spare, user sectors).
struct Cru27 {
    uint8_t cru, status, hotSpare;
    uint32_t userSectors, privateSectors;
};
Bytes Page27(uint8_t lun, uint8_t bindType, const std::vector<Cru27>& crus,
             uint8_t pcntRebuilt = 100, uint8_t pcntBound = 100);
// Unit configuration 0x2B: flags byte 12 (OWN 0x40, AT 0x08, AA 0x04, WCE 0x02, RCE 0x01).
Bytes Page2B(uint8_t lun, uint8_t flags, uint8_t defaultOwnership);
// Disk page 0x2F.
Bytes Page2F(uint8_t cru, uint8_t state, const std::string& serial, uint32_t capacityBlocks,
             const std::string& vendor = "", const std::string& product = "",
             const std::string& revision = "");
// Event page 0x31 with sense key 6 (a unit attention: an entry is there).
Bytes Page31(uint16_t code, uint8_t deviceType, uint8_t enclosure, uint8_t unit,
             const std::string& text);

// The array: a configurable DPE SP.
class DpeArray {
  public:
    DpeArray();
    SimSp& Sp() { return sp_; }

    // Pages the factory reads; tests change them before a poll.
    uint8_t cabinetType = 32;
    uint8_t spId = 0;      // of pages 0x26, 0x37 and 0x33
    uint32_t spModel = 2;  // Kapok: V7 SPs
    std::string serial = "SN0001";
    uint8_t peerId = 1;  // 0xFF: no peer
    // Page 0x25's signatures; the other SP of the array has them swapped.
    uint32_t signature = 0x1111, peerSignature = 0x2222;
    // The SP's clock (page 0x37): hour, minute, second.
    uint8_t clock[3] = {10, 20, 30};
    uint8_t statisticsLogging = 0;
    // Page 0x33's loop failure flags (FLF 0x01, SLF 0x02): an SP that
    // reports a failed loop shows as faulted.
    uint8_t loopFailures = 0x01;
    std::vector<Enclosure33> enclosures;
    std::map<uint8_t, uint8_t> lunStates;          // LUN -> bind state (feature 3)
    unsigned lunEntries = 8;                       // parameters of feature 3
    std::map<uint8_t, Bytes> lun27, lun2B, lun2D;  // LUN -> pages
    std::map<uint8_t, Bytes> disks;                // CRU -> page 0x2F
    std::vector<Bytes> events;                     // page 0x31 images, oldest first
    std::vector<Feature38> memFeatures;
    std::vector<Memory38> memSystems;
    std::vector<Param37> extraFeature0;  // more parameters of feature 0
    uint8_t licIncompatible = 0;
    bool withLicFeature = true;
    std::set<uint8_t> absent;  // pages the SP does not have

    // Rebuilds the stored images from the fields above.
    void Publish();

    // A populated array (published): the DPE (enclosure 0) and one DAE
    // (enclosure 1); LUN 0 on DPE disks 0-2 owned by this SP, LUN 1 on disks
    // 35 and 36 of enclosure 3, which page 0x33 does not list, owned by the
    // peer; disks in every DPE and DAE slot but DPE slot 4; two event-log
    // entries.
    void LoadSample();

    // A large populated array (published), for benchmarks: the DPE and two
    // DAEs with 30 disks (CRUs 0-29), 256 bound LUNs of five disks each
    // owned by this SP, and a full event log of kLargeEvents entries, one a
    // minute. Always the same.
    static constexpr unsigned kLargeLuns = 256;
    static constexpr unsigned kLargeDisks = 30;
    static constexpr size_t kLargeEvents = 16800;
    void LoadLarge();

    // What the factory selected, in order (from the code byte on).
    std::vector<SimSp::Selection> Selections() const { return sp_.Selections(); }
    std::vector<SimSp::Selection> SelectionsOf(uint8_t code) const;
    int SensesOf(uint8_t code) const;

  private:
    std::optional<Bytes> _sense(uint8_t code);
    uint16_t _select(uint8_t code, const Bytes& page);

    SimSp sp_;
    int selectedLun_ = -1;
    int selectedCru_ = 0;
    size_t nextEvent_ = 0;
    std::map<uint8_t, int> senses_;
};

}  // namespace sim
