/*
 * Two persistent value objects. Each one's operator= is a merge: it returns 0 and changes nothing
 * when the other value is equal, and otherwise calls _assign and returns 1. _assign copies every
 * field first and the QW_Object part last. saveGuts writes the QW_Object part and then the fields
 * in a fixed order. restoreGuts reads them back in that same order, converts each value to its
 * allowed range, and stops at the first stream failure.
 */
#include "model/qw_vtrelk.h"

#include "foundation/qw_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_device.h"
#include "model/qw_model_support.h"

// ----------------------------------------------------------- QW_VTrelkFeatures

QW_VTrelkFeatures::QW_VTrelkFeatures(int autoFormatState, int diskWriteCacheStateType1,
                                     int diskWriteCacheStateType0, int raidOptimizationType,
                                     int downloadToSpecificDisksSupported)
    : autoFormat_(autoFormatState),
      diskWriteCacheType1_(diskWriteCacheStateType1),
      diskWriteCacheType0_(diskWriteCacheStateType0),
      raidOptimization_(raidOptimizationType),
      downloadToDisks_(downloadToSpecificDisksSupported) {}

QW_VTrelkFeatures::QW_VTrelkFeatures(const QW_VTrelkFeatures& other)
    : QW_Object(other),
      autoFormat_(other.autoFormat_),
      diskWriteCacheType1_(other.diskWriteCacheType1_),
      diskWriteCacheType0_(other.diskWriteCacheType0_),
      raidOptimization_(other.raidOptimization_),
      downloadToDisks_(other.downloadToDisks_) {}

int QW_VTrelkFeatures::operator=(const QW_VTrelkFeatures& other) {
    if (&other == this) return 0;
    // Nothing changes when all five values match. Any difference, such as RAID optimization 2
    // against 0, goes through _assign and gives 1, so the caller learns that something changed.
    if (autoFormat_ == other.autoFormat_ && diskWriteCacheType1_ == other.diskWriteCacheType1_ &&
        diskWriteCacheType0_ == other.diskWriteCacheType0_ && raidOptimization_ == other.raidOptimization_ &&
        downloadToDisks_ == other.downloadToDisks_)
        return 0;
    _assign(other);
    return 1;
}

void QW_VTrelkFeatures::_assign(const QW_VTrelkFeatures& other) {
    if (&other == this) return;
    autoFormat_ = other.autoFormat_;
    diskWriteCacheType1_ = other.diskWriteCacheType1_;
    diskWriteCacheType0_ = other.diskWriteCacheType0_;
    raidOptimization_ = other.raidOptimization_;
    downloadToDisks_ = other.downloadToDisks_;
    // The base-class assignment runs only after every field already holds the new value.
    QW_Object::operator=(other);
}

int QW_VTrelkFeatures::_convertRAIDOptimizationType(unsigned int value) {
    // For example, 0 stays 0, and 5 is traced and becomes 2, the same as the default "not
    // reported" value.
    return qw_model::KeepBelow(value, 2, 2, "QW_VTrelkFeatures::_convertRAIDOptimizationType %d");
}

void QW_VTrelkFeatures::saveGuts(platform::OutStream& out) const {
    // The expansion list is part of what is saved: keep exactly one item,
    // the current value, so that a reader (which takes item 0) never sees
    // the value of an earlier save.
    auto* self = const_cast<QW_VTrelkFeatures*>(this);
    self->RemoveExpansionItems(kClassId);
    self->AddExpansion32BitItem(kClassId, downloadToDisks_);
    // The expansion item is replaced before the base part is saved, so the saved base part carries
    // the current download flag.
    QW_Object::saveGuts(out);
    // The order here (auto format, cache type 1, cache type 0, RAID optimization) is the order
    // restoreGuts reads as f[0]..f[3].
    out.PutUInt(static_cast<unsigned int>(autoFormat_));
    out.PutUInt(static_cast<unsigned int>(diskWriteCacheType1_));
    out.PutUInt(static_cast<unsigned int>(diskWriteCacheType0_));
    out.PutUInt(static_cast<unsigned int>(raidOptimization_));
}

void QW_VTrelkFeatures::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    // A failed base read leaves every field as it was.
    if (in.fail()) return;
    unsigned int f[4];
    for (unsigned int& v : f) v = in.GetUInt();
    // All four words are read before any field is set, so a stream that ends early changes none of
    // them.
    if (in.fail()) return;
    // The flag starts from the current value, which is what gets converted if the lookup leaves it
    // unwritten.
    int download = downloadToDisks_;
    GetExpansion32BitItem(kClassId, 0, download);
    downloadToDisks_ = QW_GLOBALS::BooleanConvert(download);
    autoFormat_ = QW_GLOBALS::BooleanConvert(static_cast<int>(f[0]));
    diskWriteCacheType1_ = QW_GLOBALS::BooleanConvert(static_cast<int>(f[1]));
    diskWriteCacheType0_ = QW_GLOBALS::BooleanConvert(static_cast<int>(f[2]));
    raidOptimization_ = _convertRAIDOptimizationType(f[3]);
}

// ----------------------------------------------------------- QW_SkelmLoopState

QW_SkelmLoopState::QW_SkelmLoopState(int suffix, int dn, int flf, int slf, int invertedPle, int dm, int lfe, int cc,
                                     std::vector<int> enclosurePrefixes)
    : suffix_(suffix),
      dn_(dn),
      flf_(flf),
      slf_(slf),
      invertedPle_(invertedPle),
      dm_(dm),
      lfe_(lfe),
      cc_(cc),
      prefixes_(std::move(enclosurePrefixes)),
      valid_(1) {}

void QW_SkelmLoopState::InitializeLocation(int /*prefix*/, int suffix) {
    if (suffix_ != 0) QW_Trace("QW_SkelmLoopState::InitializeLocation: %d", suffix_);
    suffix_ = suffix;
}

int QW_SkelmLoopState::operator=(const QW_SkelmLoopState& other) {
    // A report that is not valid, for example one built only from a suffix, is never merged in and
    // gives 0.
    if (&other == this || other.valid_ == 0) return 0;
    // The prefix lists compare as multisets: {3,5,5} matches {5,3,5} but not {3,5}.
    bool equal = suffix_ == other.suffix_ && dn_ == other.dn_ && flf_ == other.flf_ && slf_ == other.slf_ &&
                 invertedPle_ == other.invertedPle_ && dm_ == other.dm_ && lfe_ == other.lfe_ &&
                 cc_ == other.cc_ && valid_ == other.valid_ && qw_model::SameMultiset(prefixes_, other.prefixes_);
    if (equal) return 0;
    _assign(other);
    return 1;
}

void QW_SkelmLoopState::_assign(const QW_SkelmLoopState& other) {
    if (&other == this) return;
    // A suffix that was already set and changes to a different one is traced. Moving from 0 to a
    // set suffix is not traced.
    if (suffix_ != other.suffix_ && suffix_ != 0)
        QW_Trace("QW_SkelmLoopInfo::_operator=: %d %d", suffix_, other.suffix_);
    suffix_ = other.suffix_;
    dn_ = other.dn_;
    flf_ = other.flf_;
    slf_ = other.slf_;
    invertedPle_ = other.invertedPle_;
    dm_ = other.dm_;
    lfe_ = other.lfe_;
    cc_ = other.cc_;
    prefixes_ = other.prefixes_;
    valid_ = other.valid_;
    QW_Object::operator=(other);
}

void QW_SkelmLoopState::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    // The eight scalars come first, then the prefix count, the prefixes and valid_. restoreGuts
    // reads them in this order.
    for (int v : {suffix_, dn_, flf_, slf_, invertedPle_, dm_, lfe_, cc_}) out.PutUInt(static_cast<unsigned int>(v));
    out.PutUInt(static_cast<unsigned int>(prefixes_.size()));
    for (int p : prefixes_) out.PutUInt(static_cast<unsigned int>(p));
    out.PutUInt(static_cast<unsigned int>(valid_));
}

void QW_SkelmLoopState::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    unsigned int f[8];
    for (unsigned int& v : f) v = in.GetUInt();
    // All eight words are checked as read before any field is assigned.
    if (in.fail()) return;
    suffix_ = QW_Device::DeviceSuffixConvert(f[0]);
    int* flags[7] = {&dn_, &flf_, &slf_, &invertedPle_, &dm_, &lfe_, &cc_};
    for (int i = 0; i < 7; ++i) *flags[i] = qw_model::NonZero(f[i + 1]);
    // The list is cleared before the count is read. If the stream fails partway, the object keeps
    // the new suffix and flags and the prefixes read so far, and valid_ keeps its old value.
    prefixes_.clear();
    uint32_t count = in.GetCount(4);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned int p = in.GetUInt();
        if (in.fail()) return;
        prefixes_.push_back(QW_Device::DevicePrefixConvert(p));
    }
    unsigned int valid = in.GetUInt();
    if (in.fail()) return;
    // valid_ is read last. It is set only when the whole record, prefixes included, was read.
    valid_ = qw_model::NonZero(valid);
}
