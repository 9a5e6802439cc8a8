// The enclosure configuration page (0x33) of the newer SP firmware: the loop
// flags, then 1 to 12 enclosure descriptors, each followed by its own lists
// of LCC, power supply, fan pack, standby power supply and disk descriptors.
// Every list has its own count and descriptor size, so where a list lies
// depends on everything in front of it.
//
// InitializeLookupTable walks a sensed page once, checks the list counts and
// copies the identities and status bits of every enclosure and element into
// a table of 12 enclosure records. Descriptor revisions, descriptor sizes and
// the FSH bits are read from the page on demand; the loop flags and the FSH
// bits are written into the buffer so that the page can be selected back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connect/qw_page_layout.h"
#include "foundation/qw_error.h"

class QW_Page33 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kSize = 65535;
    static constexpr unsigned kMaxEnclosures = 12;
    static constexpr unsigned kMaxDisks = 10;
    QW_Page33();

    void Dump() const override;

    // Walks the enclosures and fills the table; OK, or the error of the
    // first list whose count is wrong (earlier records stay filled).
    QW_DebugErrorMessage InitializeLookupTable();

    // Header.
    uint8_t GetPageRevisionNumber() const;
    uint16_t GetMaxPageSize() const;
    uint16_t GetGenerationCount() const;
    uint8_t GetSPID() const;
    int IsMFB() const;
    void SetMFB(int flag);
    int IsPLE() const;
    void SetPLE(int flag);
    int IsMD() const;
    void SetMD(int flag);
    int IsDM() const;
    void SetDM(int flag);
    int IsLFE() const;
    void SetLFE(int flag);
    // Bit 1 of byte 18, which also carries SLF.
    int IsDN() const;
    int IsSLF() const;
    int IsFLF() const;
    uint8_t GetNumberEnclosureDescriptors() const;

    // From the table (filled by InitializeLookupTable). An enclosure index
    // of 12 or more, or an element index beyond its list's room (2, or 10
    // for disks), traces and gives 0 (an empty text).
    uint8_t GetEnclosureID(uint8_t i) const;
    uint8_t GetEnclosureLocation(uint8_t i) const;
    uint8_t GetChassisType(uint8_t i) const;
    uint8_t GetEnclosureState(uint8_t i) const;
    int IsEnclosureCC(uint8_t i) const;
    int IsEnclosureFLT(uint8_t i) const;
    uint8_t GetNumberLCC(uint8_t i) const;
    uint8_t GetNumberPowerSupplies(uint8_t i) const;
    uint8_t GetNumberFanPackDescriptors(uint8_t i) const;
    uint8_t GetNumberStandbyPowerSupplies(uint8_t i) const;
    uint8_t GetNumberDiskDrives(uint8_t i) const;
    uint8_t GetLCCID(uint8_t i, uint8_t j) const;
    uint8_t GetLCCMicrocodeRev(uint8_t i, uint8_t j) const;
    std::string GetLCCSerialNumber(uint8_t i, uint8_t j) const;
    int IsLCCEPO(uint8_t i, uint8_t j) const;
    int IsLCCPIB(uint8_t i, uint8_t j) const;
    int IsLCCPMC(uint8_t i, uint8_t j) const;
    int IsLCCEMB(uint8_t i, uint8_t j) const;
    int IsLCCSNT(uint8_t i, uint8_t j) const;
    int IsLCCFLT(uint8_t i, uint8_t j) const;
    int IsLCCINS(uint8_t i, uint8_t j) const;
    uint8_t GetPowerSupplyID(uint8_t i, uint8_t j) const;
    int IsPowerSupplyTHM(uint8_t i, uint8_t j) const;
    int IsPowerSupplySDN(uint8_t i, uint8_t j) const;
    int IsPowerSupplyFLT(uint8_t i, uint8_t j) const;
    int IsPowerSupplyINS(uint8_t i, uint8_t j) const;
    uint8_t GetFanPackDescriptorID(uint8_t i, uint8_t j) const;
    int IsFanPackSFF(uint8_t i, uint8_t j) const;
    int IsFanPackMFF(uint8_t i, uint8_t j) const;
    int IsFanPackINS(uint8_t i, uint8_t j) const;
    uint8_t GetStandbyPowerSupplyID(uint8_t i, uint8_t j) const;
    int IsStandbyPowerSupplyACF(uint8_t i, uint8_t j) const;
    int IsStandbyPowerSupplyCHR(uint8_t i, uint8_t j) const;
    int IsStandbyPowerSupplyLWB(uint8_t i, uint8_t j) const;
    int IsStandbyPowerSupplyRPC(uint8_t i, uint8_t j) const;
    int IsStandbyPowerSupplyFLT(uint8_t i, uint8_t j) const;
    int IsStandbyPowerSupplyINS(uint8_t i, uint8_t j) const;
    uint8_t GetDiskDriveID(uint8_t i, uint8_t j) const;
    int IsDiskDriveLAV(uint8_t i, uint8_t j) const;
    int IsDiskDriveLBV(uint8_t i, uint8_t j) const;
    int IsDiskDriveBYEA(uint8_t i, uint8_t j) const;
    int IsDiskDriveBYRA(uint8_t i, uint8_t j) const;
    int IsDiskDriveBYEB(uint8_t i, uint8_t j) const;
    int IsDiskDriveBYRB(uint8_t i, uint8_t j) const;
    int IsDiskDriveFLT(uint8_t i, uint8_t j) const;

    // From the page, enclosure i below the enclosure count.
    uint8_t GetDescriptorRevisionNumber(uint8_t i) const;
    // The descriptor's length field + 4, from a list of the sizes built on
    // first use from the page (and again after each InitializeLookupTable).
    uint32_t GetEnclosureDescriptorSize(uint8_t i) const;
    int IsEnclosureFSHE_1(uint8_t i) const;
    int IsEnclosureFSH9_1(uint8_t i) const;
    int IsEnclosureFSH8_1(uint8_t i) const;
    int IsEnclosureFSH7_1(uint8_t i) const;
    int IsEnclosureFSH6_1(uint8_t i) const;
    int IsEnclosureFSH5_1(uint8_t i) const;
    int IsEnclosureFSH4_1(uint8_t i) const;
    int IsEnclosureFSH3_1(uint8_t i) const;
    int IsEnclosureFSH2_1(uint8_t i) const;
    int IsEnclosureFSH1_1(uint8_t i) const;
    int IsEnclosureFSH0_1(uint8_t i) const;
    int IsEnclosureFSHE_2(uint8_t i) const;
    int IsEnclosureFSH9_2(uint8_t i) const;
    int IsEnclosureFSH8_2(uint8_t i) const;
    int IsEnclosureFSH7_2(uint8_t i) const;
    int IsEnclosureFSH6_2(uint8_t i) const;
    int IsEnclosureFSH5_2(uint8_t i) const;
    int IsEnclosureFSH4_2(uint8_t i) const;
    int IsEnclosureFSH3_2(uint8_t i) const;
    int IsEnclosureFSH2_2(uint8_t i) const;
    int IsEnclosureFSH1_2(uint8_t i) const;
    int IsEnclosureFSH0_2(uint8_t i) const;
    int IsEnclosureFSH(uint8_t i) const;
    uint8_t GetLCCDescriptorSize(uint8_t i) const;
    uint8_t GetPowerSupplyDescriptorSize(uint8_t i) const;
    uint8_t GetFanPackDescriptorSize(uint8_t i) const;
    uint8_t GetStandbyPowerSupplyDescriptorSize(uint8_t i) const;
    uint8_t GetDiskDriveDescriptorSize(uint8_t i) const;
    // Byte +1 of element j, j below the table's count of that list.
    uint8_t GetLCCDescriptorRevisionNumber(uint8_t i, uint8_t j) const;
    uint8_t GetPowerSupplyDescriptorRevisionNumber(uint8_t i, uint8_t j) const;
    uint8_t GetFanPackDescriptorRevisionNumber(uint8_t i, uint8_t j) const;
    uint8_t GetStandbyPowerSupplyDescriptorRevisionNumber(uint8_t i, uint8_t j) const;
    uint8_t GetDiskDriveDescriptorRevisionNumber(uint8_t i, uint8_t j) const;

    // FSH bits of enclosure i (FSHE_1 and FSHE_2 are read only).
    void SetEnclosureFSH9_1(uint8_t i, int flag);
    void SetEnclosureFSH8_1(uint8_t i, int flag);
    void SetEnclosureFSH7_1(uint8_t i, int flag);
    void SetEnclosureFSH6_1(uint8_t i, int flag);
    void SetEnclosureFSH5_1(uint8_t i, int flag);
    void SetEnclosureFSH4_1(uint8_t i, int flag);
    void SetEnclosureFSH3_1(uint8_t i, int flag);
    void SetEnclosureFSH2_1(uint8_t i, int flag);
    void SetEnclosureFSH1_1(uint8_t i, int flag);
    void SetEnclosureFSH0_1(uint8_t i, int flag);
    void SetEnclosureFSH9_2(uint8_t i, int flag);
    void SetEnclosureFSH8_2(uint8_t i, int flag);
    void SetEnclosureFSH7_2(uint8_t i, int flag);
    void SetEnclosureFSH6_2(uint8_t i, int flag);
    void SetEnclosureFSH5_2(uint8_t i, int flag);
    void SetEnclosureFSH4_2(uint8_t i, int flag);
    void SetEnclosureFSH3_2(uint8_t i, int flag);
    void SetEnclosureFSH2_2(uint8_t i, int flag);
    void SetEnclosureFSH1_2(uint8_t i, int flag);
    void SetEnclosureFSH0_2(uint8_t i, int flag);
    void SetEnclosureFSH(uint8_t i, int flag);
    // Disk slot d (0 to 9) of enclosure i maps to bit FSHd of the first or
    // second set.
    void SetFSH1(uint8_t i, uint8_t d, int flag);
    void SetFSH2(uint8_t i, uint8_t d, int flag);

    // The element lists of an enclosure, in page order.
    enum List : uint8_t { kLcc, kPowerSupply, kFanPack, kStandbyPowerSupply, kDisk, kLists };

  private:
    struct Element {
        uint8_t id = 0;
        uint8_t status = 0;
    };
    struct Enclosure {
        uint8_t id = 0, location = 0, chassisType = 0, state = 0;
        uint8_t flags = 0;  // CC and FLT bits of descriptor byte 11
        uint8_t count[kLists] = {};
        Element elements[kLists][kMaxDisks];
        uint8_t lccMicrocode[2] = {};
        std::string lccSerial[2];
    };

    // The walk that fills the table; the report refreshes it too.
    QW_DebugErrorMessage _fillTable() const;
    void _buildEnclosureDescriptorSizeList() const;
    // Enclosure i for a table read, or nullptr after the trace.
    const Enclosure* _enclosure(const char* tag, uint8_t i) const;
    const Element* _element(const char* tag, uint8_t i, List list, uint8_t j) const;
    int _status(const char* tag, uint8_t i, List list, uint8_t j, uint8_t mask) const;
    // Offset of enclosure descriptor i (i checked by the caller).
    uint32_t _enclosureOffset(uint8_t i) const;
    // Offset of the count byte of a list of enclosure i.
    uint32_t _listOffset(uint8_t i, List list) const;
    bool _enclosureInRange(const char* tag, uint8_t i) const;
    uint8_t _listDescriptorSize(const char* tag, uint8_t i, List list) const;
    uint8_t _elementRevision(const char* tag, uint8_t i, List list, uint8_t j) const;
    int _fsh(int field, uint8_t i) const;
    void _setFsh(int field, uint8_t i, int flag);

    mutable std::vector<uint32_t> sizes_;
    mutable Enclosure table_[kMaxEnclosures];
};
