// The advanced system configuration page (0x37) of the newer SP firmware: a
// header naming the SP (SP ID, PROM revisions, system serial number) and a
// list of feature descriptors, each with its own list of parameter
// descriptors keyed by parameter ID and sub ID.
//
// A default-constructed page receives a mode sense; InitializeLookupTable
// then walks it once and copies every parameter it knows into named fields,
// so that callers read settings by name. A page built from a list of
// QW_Page37Feature values is complete and ready for a mode select.
//
// The page comes from the device: every walk over its descriptors is bounded
// by the buffer, and a descriptor list that does not fit (or a parameter
// descriptor too small to hold its fields) ends the walk with an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connect/qw_page_layout.h"
#include "foundation/qw_error.h"

class QW_Page37Parameter {
  public:
    QW_Page37Parameter(uint16_t parameterId, uint16_t subId, uint8_t value0, uint8_t value1,
                       uint8_t value2, uint8_t value3);

    uint16_t GetParameterID() const { return parameterId_; }
    uint16_t GetParameterSubID() const { return subId_; }
    uint8_t GetValue0() const { return value0_; }
    uint8_t GetValue1() const { return value1_; }
    uint8_t GetValue2() const { return value2_; }
    uint8_t GetValue3() const { return value3_; }

  private:
    uint16_t parameterId_;
    uint16_t subId_;
    uint8_t value0_;
    uint8_t value1_;
    uint8_t value2_;
    uint8_t value3_;
};

class QW_Page37Feature {
  public:
    // dft non-zero: the feature's DFT bit is set.
    QW_Page37Feature(uint16_t featureId, uint16_t subId, uint8_t dft,
                     std::vector<QW_Page37Parameter> parameters);

    uint16_t GetFeatureID() const { return featureId_; }
    uint16_t GetFeatureSubID() const { return subId_; }
    uint8_t GetDFT() const { return dft_; }
    uint16_t GetNumberParameters() const { return static_cast<uint16_t>(parameters_.size()); }
    // A copy of parameter j in list order; j beyond the list throws a
    // QW_DebugErrorMessage ("Value out of range", debug values j and the size).
    QW_Page37Parameter GetParameterAt(uint32_t j) const;

  private:
    uint16_t featureId_;
    uint16_t subId_;
    uint8_t dft_;
    std::vector<QW_Page37Parameter> parameters_;
};

class QW_Page37 : public QW_VendorModePage {
  public:
    static constexpr uint32_t kReceiveSize = 65535;
    static constexpr unsigned kLunEntries = 128;

    // A page to receive: a zeroed buffer of 65535 bytes.
    QW_Page37();
    // A complete page to send, built from the features in list order with the
    // revision number given. A page that would not fit in 65535 bytes is
    // built without features (and traced): it never carries a part of them.
    QW_Page37(const std::vector<QW_Page37Feature>& features, uint8_t revision);

    void Dump() const override;

    // Walks the descriptors and stores every known parameter; OK, or the
    // error that ended the walk (what was stored before it stays stored).
    QW_DebugErrorMessage InitializeLookupTable();

    // Header.
    void SetPageCode(uint32_t code);
    void SetPageLength(uint32_t length);
    uint8_t GetRevisionNumber() const;
    void SetRevisionNumber(uint32_t revision);
    uint8_t GetSPID() const;
    int IsDFT() const;
    void SetDFT(int flag);
    int IsFLT() const;
    uint8_t GetPROMMajorRevision() const;
    uint8_t GetPROMMinorRevision() const;
    uint8_t GetPROMPassRevision() const;
    std::string GetSystemSerialNumber() const;  // the 12 bytes at 18
    uint16_t GetNumberFeatureDescriptors() const;
    void SetNumberFeatureDescriptors(uint32_t count);

    // Feature i and its parameter j, located by walking the descriptors in
    // front of them. Out of range: a trace and 0.
    uint16_t GetFeatureID(uint16_t i) const;
    uint16_t GetFeatureSubID(uint16_t i) const;
    int IsFeatureDFT(uint16_t i) const;
    uint16_t GetNumberParameterDescriptors(uint16_t i) const;
    uint8_t GetParameterDescriptorSize(uint16_t i) const;
    uint16_t GetParameterID(uint16_t i, uint16_t j) const;
    uint16_t GetParameterSubID(uint16_t i, uint16_t j) const;
    uint8_t GetValue0(uint16_t i, uint16_t j) const;
    uint8_t GetValue1(uint16_t i, uint16_t j) const;
    uint8_t GetValue2(uint16_t i, uint16_t j) const;
    uint8_t GetValue3(uint16_t i, uint16_t j) const;

    // The values InitializeLookupTable stored.
    uint16_t GetCurrentSystemDate_Year() const { return lookup_.year; }
    uint8_t GetCurrentSystemDate_Month() const { return lookup_.month; }
    uint8_t GetCurrentSystemDate_Day() const { return lookup_.day; }
    uint8_t GetCurrentSystemTime_Hour() const { return lookup_.hour; }
    uint8_t GetCurrentSystemTime_Minute() const { return lookup_.minute; }
    uint8_t GetCurrentSystemTime_Second() const { return lookup_.second; }
    uint8_t GetCachePageSize() const { return lookup_.cachePageSize; }
    uint8_t IsSTL() const { return lookup_.statisticsLogging; }
    uint8_t GetAutoFormatState() const { return lookup_.autoFormatState; }
    int IsDownloadToSpecificDisksSupported() const { return lookup_.downloadToSpecificDisks; }
    uint8_t GetRAIDOptimizationType() const { return lookup_.raidOptimizationType; }
    uint8_t GetDiskWriteCacheState_Type1() const { return lookup_.diskWriteCacheType1; }
    uint8_t GetDiskWriteCacheState_Type0() const { return lookup_.diskWriteCacheType0; }
    uint8_t IsLICInterfaceIncompatible() const { return lookup_.licInterfaceIncompatible; }
    // One value for the array, whatever SP is asked for.
    uint8_t GetWriteCacheType(uint8_t) const { return lookup_.writeCacheType; }
    uint8_t GetLowWatermark(uint8_t) const { return lookup_.lowWatermark; }
    uint8_t GetHighWatermark(uint8_t) const { return lookup_.highWatermark; }
    uint8_t GetBBUTestDay(uint8_t) const { return lookup_.bbuTestDay; }
    uint8_t GetBBUTestTime_Hour(uint8_t) const { return lookup_.bbuTestHour; }
    uint8_t GetBBUTestTime_Minute(uint8_t) const { return lookup_.bbuTestMinute; }
    uint8_t GetWriteCacheState(uint8_t) const { return lookup_.writeCacheState; }
    // Stored for SP (sub ID) 0 and 1 and LUNs below 128; any other is
    // searched for in the page, and a trace tells when it is missing.
    uint16_t GetCachePagesOwned(uint16_t sp) const;
    uint16_t GetCachePagesUnassigned(uint16_t sub) const;
    uint8_t GetReadCacheState(uint16_t sp) const;
    uint8_t GetLUNState_BindState(uint16_t lun) const;

  private:
    struct Lookup {
        uint16_t year = 0;
        uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
        uint8_t cachePageSize = 0, statisticsLogging = 0, autoFormatState = 0;
        int downloadToSpecificDisks = 0;
        uint8_t raidOptimizationType = 0, diskWriteCacheType1 = 0, diskWriteCacheType0 = 0;
        uint8_t writeCacheType = 0, lowWatermark = 0, highWatermark = 0;
        uint8_t bbuTestDay = 0, bbuTestHour = 0, bbuTestMinute = 0, writeCacheState = 0;
        uint16_t cachePagesOwned[2] = {0, 0};
        uint16_t cachePagesUnassigned[2] = {0, 0};
        uint8_t readCacheState[2] = {0, 0};
        uint8_t lunBindState[kLunEntries] = {};
        uint8_t licInterfaceIncompatible = 0;
    };

    // One step of a walk: a feature (parameter < 0) or one of its parameters,
    // with the offsets of their descriptors. The visitor returns false to
    // stop the walk.
    struct Step {
        uint32_t feature;    // index
        uint32_t featureAt;  // offset of the feature descriptor
        uint16_t featureId;
        int32_t parameter;  // index, -1 for the feature itself
        uint32_t parameterAt;
    };
    template <class Visit>
    QW_DebugErrorMessage _walk(Visit visit) const;

    static uint64_t _calculatePageSize(const std::vector<QW_Page37Feature>& features);
    void _fillInFeature(uint32_t& offset, const QW_Page37Feature& feature);
    // The walk that fills the lookup fields; the report refreshes them too.
    QW_DebugErrorMessage _fillLookup() const;
    void _storeLookupParameter(uint16_t featureId, const QW_Page37Parameter& parameter) const;
    QW_Page37Parameter _parameterAt(uint32_t offset) const;
    // Offset of feature descriptor i, found by walking the ones before it.
    uint32_t _featureOffset(uint32_t i) const;
    // Offset of parameter j of feature i, or false after the range trace.
    bool _parameterOffset(const char* tag, uint16_t i, uint16_t j, uint32_t& offset) const;
    // value0 (or value0 * 256 + value1) of the first parameter with the key.
    bool _search(uint16_t featureId, uint16_t parameterId, uint16_t subId, bool wide,
                 uint16_t& value) const;

    mutable Lookup lookup_;
};
