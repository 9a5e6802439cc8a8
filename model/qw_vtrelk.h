// Two small values of the DPE-based array generation: the optional features
// the VTrelk firmware reports, and one SP's fibre-loop state with the
// enclosures it sees on its loop.
#pragma once

#include <vector>

#include "foundation/qw_object.h"

class QW_VTrelkFeatures : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_VTrelkFeatures)
public:
    // Nothing supported; RAID optimization type 2 (not reported).
    QW_VTrelkFeatures() = default;
    QW_VTrelkFeatures(int autoFormatState, int diskWriteCacheStateType1, int diskWriteCacheStateType0,
                      int raidOptimizationType, int downloadToSpecificDisksSupported);
    QW_VTrelkFeatures(const QW_VTrelkFeatures& other);
    ~QW_VTrelkFeatures() override = default;

    int GetAutoFormatState() const { return autoFormat_; }
    int GetDiskWriteCacheState_Type1() const { return diskWriteCacheType1_; }
    int GetDiskWriteCacheState_Type0() const { return diskWriteCacheType0_; }
    int GetRAIDOptimizationType() const { return raidOptimization_; }
    int IsDownloadToSpecificDisksSupported() const { return downloadToDisks_; }

    int operator=(const QW_VTrelkFeatures& other);
    void _assign(const QW_VTrelkFeatures& other);

    // 0 and 1 kept; anything else traced and 2.
    static int _convertRAIDOptimizationType(unsigned int value);

    // The download flag travels as the one 32-bit expansion item of class
    // 0x45; each save replaces that item with the current value.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int autoFormat_ = 0;
    int diskWriteCacheType1_ = 0;
    int diskWriteCacheType0_ = 0;
    int raidOptimization_ = 2;
    int downloadToDisks_ = 0;
};

class QW_SkelmLoopState : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_SkelmLoopState)
public:
    QW_SkelmLoopState() = default;
    // Only the SP: not valid.
    explicit QW_SkelmLoopState(int suffix) : suffix_(suffix) {}
    // Read from the SP: valid. Inverted PLE is 1 when the page's PLE flag is clear.
    QW_SkelmLoopState(int suffix, int dn, int flf, int slf, int invertedPle, int dm, int lfe, int cc,
                      std::vector<int> enclosurePrefixes);
    QW_SkelmLoopState(const QW_SkelmLoopState& other) = default;
    ~QW_SkelmLoopState() override = default;

    int GetSuffix() const { return suffix_; }
    int GetDN() const { return dn_; }
    int GetFLF() const { return flf_; }
    int GetSLF() const { return slf_; }
    int GetInvertedPLE() const { return invertedPle_; }
    int GetDM() const { return dm_; }
    int GetLFE() const { return lfe_; }
    int GetCC() const { return cc_; }
    const std::vector<int>& GetEnclosurePrefixes() const { return prefixes_; }
    int GetNumberOfEnclosures() const { return static_cast<int>(prefixes_.size()); }
    int IsValid() const { return valid_; }

    // The prefix is ignored; a set suffix is traced, then replaced.
    void InitializeLocation(int prefix, int suffix);

    // Only a valid report counts; the enclosure lists are compared as
    // multisets (the order does not matter, the number of entries does).
    int operator=(const QW_SkelmLoopState& other);
    void _assign(const QW_SkelmLoopState& other);

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int suffix_ = 0;
    int dn_ = 0;
    int flf_ = 0;
    int slf_ = 0;
    int invertedPle_ = 0;
    int dm_ = 0;
    int lfe_ = 0;
    int cc_ = 0;
    std::vector<int> prefixes_;
    int valid_ = 0;
};
