/*
 * Builds the byte images of a simulated disk array's mode pages and serves them through a SimSp.
 * Free functions lay out each page code at fixed mode-data offsets with big-endian Put and Get
 * helpers, and ParsePage37 reads the feature list back. DpeArray keeps the configuration in public
 * fields. Publish turns those fields into fixed pages handed to sp_, while LUN, disk and event
 * pages are built on each request by _sense, from the LUN and CRU that earlier 0x37 and 0x2F
 * selections chose. LoadSample and LoadLarge add enclosures, LUNs, disks and events and then
 * publish, so fields changed afterwards reach the fixed pages only through another Publish call.
 */
#include "sim/dpe_array.h"

#include <stdexcept>

namespace sim {

namespace {
// Offsets in the mode data; an image starts at the page code (offset 8).
size_t At(size_t offset) { return offset - 8; }
}  // namespace

// Zeroed image of totalSize mode-data bytes less the 8 before the page code. The length field
// counts the bytes after itself. In the long form it sits at offsets 9 and 10, so Image(0x27,
// 2144, true) holds 2136 bytes with 2133 there. In the short form it is offset 9 alone, so
// Image(0x26, 48) holds 40 bytes with 38 at image[1].
Bytes Image(uint8_t code, size_t totalSize, bool longLength) {
    Bytes image(totalSize - 8, 0);
    image[0] = code;
    if (longLength) {
        Put16(image, 9, static_cast<uint32_t>(totalSize - 11));
    } else {
        image[1] = static_cast<uint8_t>(totalSize - 10);
    }
    return image;
}

// Every writer is big-endian and built on Put8, which keeps only the low byte of value; Put16 of
// 0x12345 writes 0x23 then 0x45.
void Put8(Bytes& image, size_t offset, uint32_t value) {
    image.at(At(offset)) = static_cast<uint8_t>(value);
}
void Put16(Bytes& image, size_t offset, uint32_t value) {
    Put8(image, offset, value >> 8);
    Put8(image, offset + 1, value);
}
// Writes the low 24 bits only, so a value of 2^24 or more loses its top byte.
void Put24(Bytes& image, size_t offset, uint32_t value) {
    Put8(image, offset, value >> 16);
    Put16(image, offset + 1, value);
}
void Put32(Bytes& image, size_t offset, uint32_t value) {
    Put16(image, offset, value >> 16);
    Put16(image, offset + 2, value);
}
// Copies the text's bytes only, with no terminator or padding; the zeroed image supplies the rest,
// and text running past the image end throws.
void PutText(Bytes& image, size_t offset, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) Put8(image, offset + i, static_cast<uint8_t>(text[i]));
}
uint32_t Get8(const Bytes& image, size_t offset) { return image.at(At(offset)); }
uint32_t Get16(const Bytes& image, size_t offset) {
    return Get8(image, offset) << 8 | Get8(image, offset + 1);
}

// Layout: a 32-byte header (revision, SP id, PROM bytes, serial from offset 18, feature count at
// 30), then per feature an 8-byte header (id at +0, parameter count at +5, parameter size 8 at +7)
// followed by its 8-byte parameters. One feature with two parameters gives 32 + 8 + 16 = 56 bytes.
Bytes Page37(uint8_t spId, const std::string& serial, const std::vector<Feature37>& features) {
    size_t size = 32;
    for (const Feature37& f : features) size += 8 + 8 * f.params.size();
    Bytes image = Image(0x37, size, true);
    Put8(image, 11, 1);  // revision
    Put8(image, 12, spId);
    Put8(image, 15, 3);  // PROM 3.4.5
    Put8(image, 16, 4);
    Put8(image, 17, 5);
    // The serial has room for 12 bytes, offsets 18 to 29, before the feature count.
    PutText(image, 18, serial);
    Put16(image, 30, static_cast<uint32_t>(features.size()));
    size_t at = 32;
    for (const Feature37& f : features) {
        Put16(image, at, f.id);
        Put16(image, at + 5, static_cast<uint32_t>(f.params.size()));
        Put8(image, at + 7, 8);
        at += 8;
        for (const Param37& p : f.params) {
            Put16(image, at, p.id);
            Put16(image, at + 2, p.sub);
            Put8(image, at + 4, p.v0);
            Put8(image, at + 5, p.v1);
            Put8(image, at + 6, p.v2);
            Put8(image, at + 7, p.v3);
            at += 8;
        }
    }
    return image;
}

// Flattens the page into (feature id, parameter) pairs in page order. It steps through a feature's
// parameters by the size that feature's header gives, yet reads eight bytes for each parameter. A
// page shorter than its counts claim throws std::out_of_range from Get8.
std::vector<std::pair<uint16_t, Param37>> ParsePage37(const Bytes& image) {
    std::vector<std::pair<uint16_t, Param37>> out;
    size_t count = Get16(image, 30);
    size_t at = 32;
    for (size_t i = 0; i < count; ++i) {
        uint16_t id = static_cast<uint16_t>(Get16(image, at));
        size_t n = Get16(image, at + 5);
        size_t size = Get8(image, at + 7);
        at += 8;
        for (size_t j = 0; j < n; ++j, at += size) {
            out.push_back({id, Param37{static_cast<uint16_t>(Get16(image, at)),
                                       static_cast<uint16_t>(Get16(image, at + 2)),
                                       static_cast<uint8_t>(Get8(image, at + 4)),
                                       static_cast<uint8_t>(Get8(image, at + 5)),
                                       static_cast<uint8_t>(Get8(image, at + 6)),
                                       static_cast<uint8_t>(Get8(image, at + 7))}});
        }
    }
    return out;
}

Bytes Page33(uint8_t spId, uint8_t loopFlags, uint8_t loopFlags2,
             const std::vector<Enclosure33>& enclosures) {
    // LCC descriptors of 16 bytes, the others of 4.
    size_t size = 20;
    std::vector<size_t> sizes;
    for (const Enclosure33& e : enclosures) {
        // Each enclosure descriptor is a 14-byte head and five lists, each opened by a count byte
        // and an entry-size byte: two 16-byte LCC entries, two 4-byte power-supply and two fan
        // entries, then one 4-byte entry per SPS and per disk. Ten disks and no SPS give 14 + 34 +
        // 10 + 10 + 2 + 42 = 112 bytes, so one such enclosure makes a 132-byte page.
        size_t s = 14 + (2 + 2 * 16) + (2 + 2 * 4) + (2 + 2 * 4) + (2 + 4 * e.spsStatus.size()) +
                   (2 + 4 * e.disks.size());
        sizes.push_back(s);
        size += s;
    }
    Bytes image = Image(0x33, size, true);
    Put8(image, 16, spId);
    Put8(image, 17, loopFlags);
    Put8(image, 18, loopFlags2);
    Put8(image, 19, static_cast<uint32_t>(enclosures.size()));
    size_t at = 20;
    for (size_t i = 0; i < enclosures.size(); ++i) {
        const Enclosure33& e = enclosures[i];
        Put8(image, at, e.id);
        // The descriptor's length leaves out its first four bytes: 108 for the 112-byte example.
        Put16(image, at + 2, static_cast<uint32_t>(sizes[i] - 4));
        Put8(image, at + 5, e.chassis);
        Put8(image, at + 6, e.state);
        Put8(image, at + 11, (e.cc ? 0x04 : 0) | (e.flt ? 0x02 : 0));
        // c walks the lists in order; the lambda below advances it through the captured reference,
        // so each list starts where the previous one ended.
        size_t c = at + 14;
        Put8(image, c, 2);
        Put8(image, c + 1, 16);
        c += 2;
        // LCC entries: index at +0, microcode at +3, serial at +4 with 11 bytes of room before the
        // status at +15.
        for (int j = 0; j < 2; ++j, c += 16) {
            Put8(image, c, static_cast<uint32_t>(j));
            Put8(image, c + 3, e.lccMicrocode[j]);
            PutText(image, c + 4, e.lccSerial[j]);
            Put8(image, c + 15, e.lccStatus[j]);
        }
        // Writes one list at c and moves c past it. ids must be at least as long as statuses,
        // which each call below ensures by building the two together.
        auto list = [&](const std::vector<uint8_t>& ids, const std::vector<uint8_t>& statuses) {
            Put8(image, c, static_cast<uint32_t>(statuses.size()));
            Put8(image, c + 1, 4);
            c += 2;
            for (size_t j = 0; j < statuses.size(); ++j, c += 4) {
                Put8(image, c, ids[j]);
                Put8(image, c + 3, statuses[j]);
            }
        };
        list({0, 1}, {e.psStatus[0], e.psStatus[1]});
        list({0, 1}, {e.fanStatus[0], e.fanStatus[1]});
        std::vector<uint8_t> spsIds;
        for (size_t j = 0; j < e.spsStatus.size(); ++j) spsIds.push_back(static_cast<uint8_t>(j));
        list(spsIds, e.spsStatus);
        std::vector<uint8_t> diskIds, diskStatus;
        for (const auto& d : e.disks) {
            diskIds.push_back(d.first);
            diskStatus.push_back(d.second);
        }
        list(diskIds, diskStatus);
        // Steps by the precomputed size, which the lists have just filled exactly.
        at += sizes[i];
    }
    return image;
}

// Two lists after a 20-byte header, each counted by one byte with entry size 8. Features come
// first (id, SP, 16-bit allocation at +6), then memories (id, SP, 24-bit size at +2 and free at
// +5). The constructor's six features and four memories give 20 + 80 = 100 bytes.
Bytes Page38(const std::vector<Feature38>& features, const std::vector<Memory38>& memories) {
    Bytes image = Image(0x38, 20 + 8 * (features.size() + memories.size()), true);
    Put8(image, 16, static_cast<uint32_t>(features.size()));
    Put8(image, 17, 8);
    Put8(image, 18, static_cast<uint32_t>(memories.size()));
    Put8(image, 19, 8);
    size_t at = 20;
    for (const Feature38& f : features) {
        Put8(image, at, f.id);
        Put8(image, at + 2, f.sp);
        Put16(image, at + 6, f.allocation);
        at += 8;
    }
    for (const Memory38& m : memories) {
        Put8(image, at, m.id);
        Put8(image, at + 1, m.sp);
        Put24(image, at + 2, m.size);
        Put24(image, at + 5, m.free);
        at += 8;
    }
    return image;
}

Bytes Page27(uint8_t lun, uint8_t bindType, const std::vector<Cru27>& crus, uint8_t pcntRebuilt,
             uint8_t pcntBound) {
    // Sixteen CRU records of 132 bytes from offset 32 fill the page exactly (32 + 16 × 132 =
    // 2144), so the loop stops at 16 records, while the count at offset 15 takes crus.size().
    Bytes image = Image(0x27, 2144, true);
    Put8(image, 11, lun);
    Put8(image, 15, static_cast<uint32_t>(crus.size()));
    Put8(image, 16, pcntRebuilt);
    Put8(image, 17, pcntBound);
    Put8(image, 19, bindType);
    Put32(image, 20, 128);  // element size
    for (size_t i = 0; i < crus.size() && i < 16; ++i) {
        size_t r = 32 + 132 * i;
        Put8(image, r, crus[i].cru);
        Put8(image, r + 3, crus[i].status);
        Put32(image, r + 32, 1000 + static_cast<uint32_t>(i));  // reads
        Put32(image, r + 48, crus[i].userSectors);
        Put32(image, r + 52, crus[i].privateSectors);
        Put8(image, r + 100, crus[i].hotSpare);
        // The four text bytes end the 132-byte record exactly.
        PutText(image, r + 128, "R001");
    }
    return image;
}

Bytes Page2B(uint8_t lun, uint8_t flags, uint8_t defaultOwnership) {
    Bytes image = Image(0x2B, 40);
    Put8(image, 10, lun);
    Put8(image, 12, flags);
    Put8(image, 13, 6);   // verify time
    Put8(image, 14, 3);   // idle threshold
    Put8(image, 15, 20);  // idle delay
    Put16(image, 16, 1024);
    Put8(image, 18, defaultOwnership);
    Put8(image, 19, 4);       // rebuild time
    Put8(image, 20, 1 << 4);  // prefetch type 1
    Put8(image, 21, 8);       // segment size
    Put16(image, 22, 16);     // prefetch size
    Put16(image, 24, 512);
    Put16(image, 26, 4097);
    Put16(image, 28, 40);
    return image;
}

// 88-byte page: serial length at 15 and its text from 16 (24 bytes, up to offset 40); vendor 8
// bytes from 56, product 16 from 64, revision 8 from 80 to the page end. Offset 55 is 0xFF only
// when a vendor is given, so the empty-slot page from _sense leaves it 0.
Bytes Page2F(uint8_t cru, uint8_t state, const std::string& serial, uint32_t capacityBlocks,
             const std::string& vendor, const std::string& product, const std::string& revision) {
    Bytes image = Image(0x2F, 88);
    Put8(image, 11, cru);
    Put8(image, 14, state);
    Put8(image, 15, static_cast<uint32_t>(serial.size()));
    PutText(image, 16, serial);
    Put32(image, 40, capacityBlocks);
    Put32(image, 48, 0xFFFFFFFF);  // not bound
    Put8(image, 52, 0xFF);
    Put8(image, 53, 0xFF);
    Put8(image, 55, vendor.empty() ? 0 : 0xFF);
    PutText(image, 56, vendor);
    PutText(image, 64, product);
    PutText(image, 80, revision);
    return image;
}

Bytes Page31(uint16_t code, uint8_t deviceType, uint8_t enclosure, uint8_t unit,
             const std::string& text) {
    // The text runs from offset 44 to the page end, 218 bytes at most. LoadLarge later overwrites
    // offsets 39, 41, 42 and 43 of each event.
    Bytes image = Image(0x31, 262);
    Put8(image, 10, 0x70);
    Put8(image, 12, 0x06);  // sense key: an entry
    Put16(image, 13, code);
    Put8(image, 16, deviceType);
    Put8(image, 25, enclosure);
    Put8(image, 26, unit);
    Put16(image, 36, 1999);
    Put8(image, 38, 7);
    Put8(image, 39, 4);
    Put8(image, 41, 10);
    Put8(image, 42, 20);
    Put8(image, 43, 30);
    PutText(image, 44, text);
    return image;
}

// The handlers capture this, so sp_ calls back into this array for sense and select. The base
// configuration is one enclosure, id 0, with ten disk slots of status 0, plus the memory features
// and systems; it is published at once, so sp_ has the fixed pages from construction.
DpeArray::DpeArray() {
    sp_.SetSenseHandler([this](uint8_t code) { return _sense(code); });
    sp_.SetSelectHandler([this](uint8_t code, const Bytes& page) { return _select(code, page); });
    Enclosure33 dpe;
    dpe.id = 0;
    for (uint8_t s = 0; s < 10; ++s) dpe.disks.push_back({s, 0});
    enclosures.push_back(dpe);
    memFeatures = {{1, 0, 200}, {2, 0, 100}, {2, 1, 90}, {3, 0, 20}, {4, 0, 12}, {4, 1, 14}};
    memSystems = {
        {1, 0, 1048576, 0}, {5, 0, 2097152, 524288}, {1, 1, 1048576, 0}, {5, 1, 2097152, 262144}};
    Publish();
}

// Rebuilds each fixed page from the current fields and replaces it in sp_. LUN, disk and event
// pages are not set here, since _sense builds them on each request.
void DpeArray::Publish() {
    Bytes p26 = Image(0x26, 48);
    Put8(p26, 10, cabinetType);
    Put8(p26, 11, spId);
    Put32(p26, 12, spModel);
    Put8(p26, 17, 9);
    Put8(p26, 18, 8);
    Put8(p26, 19, 7);
    sp_.SetPage(0x26, p26);

    std::vector<Feature37> features;
    Feature37 f0{0,
                 {{1, 0, 1999 >> 8, 1999 & 0xFF, 7, 4},
                  {3, 0, clock[0], clock[1], clock[2], 0},
                  {6, 0, 8, 0, 0, 0},
                  {7, 0, statisticsLogging, 0, 0, 0}}};
    // Parameters a test adds to feature 0 follow the four built-in ones.
    for (const Param37& p : extraFeature0) f0.params.push_back(p);
    features.push_back(f0);
    features.push_back({1,
                        {{1, 0, 2, 0, 0, 0},
                         {2, 0, 40, 80, 0, 0},
                         {3, 0, 1, 2, 30, 0},
                         {5, 0, 3, 0, 0, 0},
                         {6, 0, 0, 50, 0, 0},
                         {6, 1, 0, 60, 0, 0},
                         {7, 0, 0, 5, 0, 0},
                         {7, 1, 0, 6, 0, 0}}});
    features.push_back({2, {{2, 0, 3, 0, 0, 0}, {2, 1, 3, 0, 0, 0}}});
    Feature37 f3{3, {}};
    // One parameter per LUN entry, with the LUN number as sub-id and its state from lunStates, or
    // 0 when none is set.
    for (unsigned lun = 0; lun < lunEntries; ++lun) {
        auto it = lunStates.find(static_cast<uint8_t>(lun));
        // The lun < 256 test stops an entry past 255 from taking the state of the LUN its byte
        // cast matches: entry 257 casts to 1 but reports 0.
        uint8_t state = lun < 256 && it != lunStates.end() ? it->second : 0;
        f3.params.push_back({1, static_cast<uint16_t>(lun), state, 0, 0, 0});
    }
    features.push_back(f3);
    if (withLicFeature) features.push_back({4, {{1, 0, licIncompatible, 0, 0, 0}}});
    sp_.SetPage(0x37, Page37(spId, serial, features));

    // The first loop-flags byte is always 0x08; only the second comes from loopFailures.
    sp_.SetPage(0x33, Page33(spId, 0x08, loopFailures, enclosures));
    sp_.SetPage(0x38, Page38(memFeatures, memSystems));

    Bytes p25 = Image(0x25, 24);
    Put8(p25, 10, 5);
    Put8(p25, 11, peerId);
    Put32(p25, 12, signature);
    Put32(p25, 16, peerSignature);
    Put8(p25, 20, 0x20);
    Put8(p25, 21, spId);
    sp_.SetPage(0x25, p25);

    Bytes p2C = Image(0x2C, 122);
    Put8(p2C, 10, 101);  // read hit ratio
    Put8(p2C, 11, 100);  // write hit ratio
    Put8(p2C, 18, 0xFF);
    sp_.SetPage(0x2C, p2C);

    sp_.SetPage(0x2E, Image(0x2E, 24));
    for (uint8_t code : {0x20, 0x21, 0x22, 0x23})
        sp_.SetPage(code, Image(code, code == 0x20 ? 64 : code == 0x23 ? 128 : 12));
}

// Adds to the current configuration rather than replacing it. enclosures is appended to, so a
// second call adds another enclosure with id 1. It sets states for LUNs 0 and 1, their 0x27 and
// 0x2B pages, disks 0 to 19 except slot 4, disk 35 and two events, then publishes.
void DpeArray::LoadSample() {
    Enclosure33 dae;
    dae.id = 1;
    dae.chassis = 1;
    dae.fanStatus[0] = 0x01 | 0x02;  // inserted, MFF
    dae.spsStatus = {0x01 | 0x10};   // inserted, charging
    dae.lccSerial[0] = "LCC-A-0001";
    dae.lccMicrocode[0] = 0x21;
    for (uint8_t s = 0; s < 10; ++s) dae.disks.push_back({s, s == 7 ? 0x20 : 0});
    enclosures.push_back(dae);
    lunStates = {{0, 3}, {1, 4}};
    lun27[0] = Page27(0, 1, {{0, 5, 255, 1000, 64}, {1, 2, 255, 1000, 64}, {2, 5, 255, 1000, 64}},
                      150, 100);
    lun2B[0] = Page2B(0, 0x40 | 0x02 | 0x01, 1);
    lun27[1] = Page27(1, 3, {{35, 6, 255, 2000, 64}, {36, 5, 255, 2000, 64}});
    lun2B[1] = Page2B(1, 0x00, 0);
    for (uint8_t cru = 0; cru < 20; ++cru) {
        // With no entry in disks, this slot is answered by _sense's empty-slot page.
        if (cru == 4) continue;  // slot 4 of the DPE is empty
        disks[cru] =
            Page2F(cru, 5, "SER" + std::to_string(cru), 4096u << 11, "KELVORA", "KD9", "0042");
    }
    disks[35] = Page2F(35, 6, "SER35", 2048u << 11);
    events = {Page31(0x0615, 0, 1, 2, "disk warning"), Page31(0x0901, 11, 0, 5, "lcc failed")};
    Publish();
}

// Appends two enclosures and replaces the event list, sets kLargeLuns LUNs and kLargeDisks disks,
// then publishes.
void DpeArray::LoadLarge() {
    for (uint8_t id = 1; id <= 2; ++id) {
        Enclosure33 dae;
        dae.id = id;
        dae.chassis = 1;
        dae.lccSerial[0] = "LCC-A-000" + std::to_string(id);
        dae.lccSerial[1] = "LCC-B-000" + std::to_string(id);
        for (uint8_t s = 0; s < 10; ++s) dae.disks.push_back({s, 0});
        enclosures.push_back(dae);
    }
    lunEntries = kLargeLuns;
    for (unsigned n = 0; n < kLargeLuns; ++n) {
        const uint8_t lun = static_cast<uint8_t>(n);
        lunStates[lun] = 3;
        // Six groups of five disks, the LUNs spread over them in turn.
        const uint8_t first = static_cast<uint8_t>(5 * (n % 6));
        std::vector<Cru27> crus;
        for (uint8_t d = 0; d < 5; ++d) crus.push_back({static_cast<uint8_t>(first + d), 5, 255, 1000, 64});
        lun27[lun] = Page27(lun, 1, crus);
        lun2B[lun] = Page2B(lun, 0x40 | 0x02 | 0x01, 1);
    }
    for (uint8_t cru = 0; cru < kLargeDisks; ++cru)
        disks[cru] = Page2F(cru, 5, "SER" + std::to_string(cru), 4096u << 11, "KELVORA", "KD9", "0042");
    // A mix of codes, devices and texts, one entry a minute from 1999-07-04 on.
    static const char* const kTexts[] = {"disk warning", "lcc failed", "Soft SCSI bus error on bus 2",
                                         "fan module replaced"};
    static const uint16_t kCodes[] = {0x0615, 0x0901, 0x0801, 0x0602};
    // Unlike enclosures, events is cleared first, so earlier events are dropped.
    events.clear();
    events.reserve(kLargeEvents);
    for (size_t i = 0; i < kLargeEvents; ++i) {
        // Entry i takes code and text number i mod 4 (device type 11 for the second kind),
        // enclosure i mod 3 and unit i mod 10.
        const size_t kind = i % 4;
        Bytes page = Page31(kCodes[kind], kind == 1 ? 11 : 0, static_cast<uint8_t>(i % 3),
                            static_cast<uint8_t>(i % 10), kTexts[kind]);
        // Entry i is stamped i minutes after the first: i = 1500 gives day 4 + 1 = 5, hour 25 mod
        // 24 = 1, minute 0.
        const size_t minutes = i;
        Put8(page, 39, static_cast<uint32_t>(4 + minutes / 1440));  // day
        Put8(page, 41, static_cast<uint32_t>(minutes / 60 % 24));   // hour
        Put8(page, 42, static_cast<uint32_t>(minutes % 60));        // minute
        Put8(page, 43, 0);                                          // second
        events.push_back(std::move(page));
    }
    Publish();
}

// Copies of the selections sp_ recorded for one page code, in sp_'s order.
std::vector<SimSp::Selection> DpeArray::SelectionsOf(uint8_t code) const {
    std::vector<SimSp::Selection> out;
    for (const auto& s : sp_.Selections()) {
        if (s.code == code) out.push_back(s);
    }
    return out;
}

// How many times _sense was called for the code, or 0 for a code never sensed.
int DpeArray::SensesOf(uint8_t code) const {
    auto it = senses_.find(code);
    return it == senses_.end() ? 0 : it->second;
}

// Counts every call first, so absent and unhandled codes are counted too. An absent code gets an
// empty page rather than nullopt; codes other than the five below get nullopt.
std::optional<Bytes> DpeArray::_sense(uint8_t code) {
    ++senses_[code];
    if (absent.count(code) != 0) return Bytes();
    // The page of the selected LUN; a blank page for a LUN it has none of.
    auto lunPage = [this](const std::map<uint8_t, Bytes>& pages, uint8_t pageCode, size_t size) {
        auto it = pages.find(static_cast<uint8_t>(selectedLun_));
        // A negative selectedLun_ cast to uint8_t could match a stored page, so its sign is tested
        // as well; only the 0x27 blank uses the long length form.
        if (selectedLun_ < 0 || it == pages.end()) return Image(pageCode, size, pageCode == 0x27);
        return it->second;
    };
    switch (code) {
        case 0x27:
            return lunPage(lun27, 0x27, 2144);
        case 0x2B:
            return lunPage(lun2B, 0x2B, 40);
        case 0x2D:
            return lunPage(lun2D, 0x2D, 152);
        case 0x2F: {
            auto it = disks.find(static_cast<uint8_t>(selectedCru_));
            // A CRU with no entry in disks gets a state-0 page with no serial and zero capacity.
            if (it != disks.end()) return it->second;
            return Page2F(static_cast<uint8_t>(selectedCru_), 0, "", 0);  // an empty slot
        }
        case 0x31:
            // Each read takes the next event, so events come back once each, in order; past the
            // end every read gets the blank page.
            if (nextEvent_ < events.size()) return events[nextEvent_++];
            return Image(0x31, 262);  // sense key 0: no more entries
        default:
            return std::nullopt;
    }
}

// Records the LUN and CRU that later senses use. For 0x37, each feature-0 parameter with id 5 sets
// the LUN from its second value byte, and the last such parameter wins. For 0x2F, byte 3 of the
// page is the CRU, and a page of 3 bytes or fewer changes nothing. The function returns 0 in every
// case.
uint16_t DpeArray::_select(uint8_t code, const Bytes& page) {
    if (code == 0x37) {
        for (const auto& [feature, p] : ParsePage37(page)) {
            if (feature == 0 && p.id == 5) selectedLun_ = p.v1;
        }
    } else if (code == 0x2F && page.size() > 3) {
        selectedCru_ = page[3];
    }
    return 0;
}

}  // namespace sim
