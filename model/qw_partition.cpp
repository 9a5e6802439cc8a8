/*
 * Keeps partition records in step with polled data and persists them. Each level's operator=
 * compares its own fields with a source and, on any difference, copies through _assign, returning
 * 1 for a change and 0 otherwise. A derived operator= runs its base's operator= first, so a moved
 * start or size also forces the derived copy. Each _assign copies its own fields and then chains
 * to its base, so QW_Object::operator= always runs last. saveGuts writes base fields before
 * derived ones, and restoreGuts reads them back in that order, assigning a level only when its
 * reads succeeded.
 */
#include "model/qw_partition.h"

#include <algorithm>

#include "foundation/qw_globals.h"
#include "foundation/qw_trace.h"
#include "model/qw_model_support.h"

using qw_model::KeepBelow;

// ---------------------------------------------------------------- QW_Partition

int QW_Partition::operator=(const QW_Partition& other) {
    // Self-assignment counts as no change.
    if (&other == this) return 0;
    // Only start and size decide here. A source that differs only in its QW_Object part gives 0
    // and copies nothing.
    if (start_ == other.start_ && size_ == other.size_) return 0;
    // The 1 returned after this is what lets QW_MemoryPartition::operator= force its own full
    // copy.
    _assign(other);
    return 1;
}

// Copies without comparing. Derived _assign methods reach this as the last step of their chain.
void QW_Partition::_assign(const QW_Partition& other) {
    if (&other == this) return;
    start_ = other.start_;
    size_ = other.size_;
    // The QW_Object part is assigned after the fields, so anything it triggers already sees the
    // new start and size.
    QW_Object::operator=(other);
}

// Writes the QW_Object part, then start, then size. restoreGuts must read in exactly this order.
void QW_Partition::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutUInt(start_);
    out.PutUInt(size_);
}

void QW_Partition::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    unsigned int start = in.GetUInt();
    unsigned int size = in.GetUInt();
    // Both values are read into locals first, so a failed stream leaves start and size as they
    // were. The QW_Object part may already have been restored by then.
    if (in.fail()) return;
    start_ = start;
    size_ = size;
}

// ---------------------------------------------------------- QW_MemoryPartition

QW_MemoryPartition::QW_MemoryPartition(unsigned int start, unsigned int size, int type, const std::string& name,
                                       int bank, int suffix)
    : QW_Partition(start, size), type_(type), name_(name), bank_(bank), suffix_(suffix) {}

// The prefix is not used. An already set suffix is only traced before being replaced, never
// refused.
void QW_MemoryPartition::InitializeLocation(int /*prefix*/, int suffix) {
    if (suffix_ != 0) QW_Trace("QW_MemoryPartition::InitializeLocation: %d", suffix_);
    suffix_ = suffix;
}

void QW_MemoryPartition::InitializeParent(int bank) {
    if (bank_ != 0) QW_Trace("QW_MemoryPartition::InitializeParent: %d", bank_);
    bank_ = bank;
}

// Example: a source that differs only in bank makes the base return 0, the bank test succeeds, and
// _assign copies every field, returning 1. When start differs, the base copies and assigns the
// QW_Object part once, and _assign then repeats that through the chain.
int QW_MemoryPartition::operator=(const QW_MemoryPartition& other) {
    if (&other == this) return 0;
    // Runs before anything is compared, so a source named "Dummy…" leaves even start and size
    // untouched. Example: this is "WriteCache" and the source is "DummyCache", which gives 0 with
    // no copy.
    if (KeepsOwnAgainst(other)) return 0;
    int changed = QW_Partition::operator=(other);
    // changed == 1 is included so that when start or size moved, the remaining fields are copied
    // even if they are equal.
    if (changed == 1 || type_ != other.type_ || name_ != other.name_ || bank_ != other.bank_ ||
        suffix_ != other.suffix_) {
        _assign(other);
        return 1;
    }
    return 0;
}

// The derived fields are copied before the base chain, which finishes with the QW_Object
// assignment.
void QW_MemoryPartition::_assign(const QW_MemoryPartition& other) {
    if (&other == this) return;
    type_ = other.type_;
    name_ = other.name_;
    bank_ = other.bank_;
    suffix_ = other.suffix_;
    QW_Partition::_assign(other);
}

// Checks the type against bound 7 with fallback 0 through KeepBelow, with the method named in the
// trace text.
int QW_MemoryPartition::_memPartConvert(unsigned int value) {
    return KeepBelow(value, 7, 0, "QW_MemoryPartition::_memPartConvert: %d");
}

// Checks the bank against the same bound 7 and fallback 0 as the type.
int QW_MemoryPartition::_memBankConvert(unsigned int value) {
    return KeepBelow(value, 7, 0, "QW_MemoryPartition::_memBankConvert: %d");
}

int QW_MemoryPartition::_partSuffixConvert(unsigned int value) {
    // Checks the suffix against a wider bound of 14, still with fallback 0.
    return KeepBelow(value, 14, 0, "QW_MemoryPartition::_partSuffixConvert: %d");
}

// The order is type, name, bank, suffix, after the start and size written by the base. restoreGuts
// reads in this same order.
void QW_MemoryPartition::saveGuts(platform::OutStream& out) const {
    QW_Partition::saveGuts(out);
    out.PutInt(type_);
    out.PutString(name_);
    out.PutInt(bank_);
    out.PutInt(suffix_);
}

void QW_MemoryPartition::restoreGuts(platform::InStream& in) {
    QW_Partition::restoreGuts(in);
    // Returns early if the base read failed, so the derived fields are never read from a broken
    // stream.
    if (in.fail()) return;
    unsigned int type = in.GetUInt();
    std::string name = in.GetString();
    unsigned int bank = in.GetUInt();
    unsigned int suffix = in.GetUInt();
    // All four values are read before any is stored, so a failure leaves this level unchanged.
    if (in.fail()) return;
    // Enumerated values pass through the converters, so an out-of-range type, bank or suffix
    // becomes the fallback instead of being stored raw. The name is taken as read.
    type_ = _memPartConvert(type);
    name_ = std::move(name);
    bank_ = _memBankConvert(bank);
    suffix_ = _partSuffixConvert(suffix);
}

// --------------------------------------------------------------- QW_WriteCache

QW_WriteCache::QW_WriteCache(unsigned int start, unsigned int size, int bank, int suffix, int pageSize,
                             int mirrored, unsigned int highWatermark, unsigned int lowWatermark, int totalPages,
                             int peerTotalPages, int unassignedPages, int dirtyPages, int pagesOwned,
                             int highWatermarkFlushOn, int idleFlush, int lowWatermarkFlushOff, int flushes,
                             int blocksFlushed, int writeHitRatio, int cacheState)
    : QW_MemoryPartition(start, size, kWriteCache, "WriteCache", bank, suffix),
      pageSize_(pageSize),
      mirrored_(mirrored),
      highWatermark_(highWatermark),
      lowWatermark_(lowWatermark),
      stats_{totalPages,   peerTotalPages, unassignedPages, dirtyPages,    pagesOwned,   highWatermarkFlushOn,
             idleFlush,    lowWatermarkFlushOff, flushes,   blocksFlushed, writeHitRatio},
      cacheState_(cacheState),
      statisticsValid_(1) {}

QW_WriteCache::QW_WriteCache(unsigned int start, unsigned int size, int bank, int suffix, int pageSize,
                             int mirrored, unsigned int highWatermark, unsigned int lowWatermark, int cacheState)
    : QW_MemoryPartition(start, size, kWriteCache, "DummyCache", bank, suffix),
      pageSize_(pageSize),
      mirrored_(mirrored),
      highWatermark_(highWatermark),
      lowWatermark_(lowWatermark),
      cacheState_(cacheState),
      statisticsValid_(0) {}

// Covers the configurable values and the state only. The statistics and the valid flag are judged
// separately in operator=.
bool QW_WriteCache::SettingsEqual(const QW_WriteCache& other) const {
    return pageSize_ == other.pageSize_ && mirrored_ == other.mirrored_ && highWatermark_ == other.highWatermark_ &&
           lowWatermark_ == other.lowWatermark_ && cacheState_ == other.cacheState_;
}

int QW_WriteCache::operator=(const QW_WriteCache& other) {
    if (&other == this) return 0;
    if (KeepsOwnAgainst(other)) return 0;
    int changed = QW_MemoryPartition::operator=(other);
    bool equal = SettingsEqual(other);
    // The statistics are compared only when the source's are valid. The valid-flag test means a
    // cache holding zeroed, invalid statistics still returns 1 against a valid source with zero
    // statistics.
    if (equal && other.statisticsValid_ == 1)
        equal = std::equal(std::begin(stats_), std::end(stats_), std::begin(other.stats_)) &&
                statisticsValid_ == other.statisticsValid_;
    // A change at the memory-partition level also copies the cache fields, mirroring the base's
    // forced copy.
    if (!equal || changed == 1) {
        _assign(other);
        return 1;
    }
    return 0;
}

void QW_WriteCache::_assign(const QW_WriteCache& other) {
    if (&other == this) return;
    pageSize_ = other.pageSize_;
    mirrored_ = other.mirrored_;
    cacheState_ = other.cacheState_;
    highWatermark_ = other.highWatermark_;
    lowWatermark_ = other.lowWatermark_;
    // An invalid source leaves the existing statistics and valid flag in place. So this path never
    // turns valid statistics into invalid ones.
    if (other.statisticsValid_ == 1) {
        std::copy(std::begin(other.stats_), std::end(other.stats_), std::begin(stats_));
        statisticsValid_ = other.statisticsValid_;
    }
    // Runs after the cache fields, so the QW_Object assignment at the end of the chain sees the
    // full copy.
    QW_MemoryPartition::_assign(other);
}

int QW_WriteCache::_pageSizeConvert(unsigned int value) {
    // Checks the page size against bound 257 with fallback 0.
    return KeepBelow(value, 257, 0, "QW_WriteCache::_pageSizeConvert: %d");
}

int QW_WriteCache::_booleanConvert(unsigned int value) {
    return qw_model::ZeroOrOne(value, "QW_WriteCache::_booleanConvert: %d");
}

int QW_WriteCache::_cacheStateConvert(unsigned int value) {
    // The fallback 9 is the same state a default-built cache starts with.
    return KeepBelow(value, 11, 9, "QW_WriteCache::_cacheStateConvert: %d");
}

// The write order is page size, mirrored, both watermarks, the 11 statistics in index order, the
// state, and then the valid flag. restoreGuts depends on this order.
void QW_WriteCache::saveGuts(platform::OutStream& out) const {
    QW_MemoryPartition::saveGuts(out);
    out.PutUInt(static_cast<unsigned int>(pageSize_));
    out.PutInt(mirrored_);
    out.PutUInt(highWatermark_);
    out.PutUInt(lowWatermark_);
    for (int s : stats_) out.PutUInt(static_cast<unsigned int>(s));
    out.PutUInt(static_cast<unsigned int>(cacheState_));
    out.PutUInt(static_cast<unsigned int>(statisticsValid_));
}

void QW_WriteCache::restoreGuts(platform::InStream& in) {
    QW_MemoryPartition::restoreGuts(in);
    if (in.fail()) return;
    unsigned int pageSize = in.GetUInt();
    unsigned int mirrored = in.GetUInt();
    unsigned int high = in.GetUInt();
    unsigned int low = in.GetUInt();
    // Everything is read into locals, including kStatisticsCount values, before any member is
    // touched.
    unsigned int stats[kStatisticsCount];
    for (unsigned int& s : stats) s = in.GetUInt();
    unsigned int cacheState = in.GetUInt();
    unsigned int valid = in.GetUInt();
    if (in.fail()) return;
    pageSize_ = _pageSizeConvert(pageSize);
    mirrored_ = _booleanConvert(mirrored);
    // The watermarks and statistics are stored without any range check. Only the page size,
    // mirrored flag, state and valid flag are converted.
    highWatermark_ = high;
    lowWatermark_ = low;
    for (int i = 0; i < kStatisticsCount; ++i) stats_[i] = static_cast<int>(stats[i]);
    cacheState_ = _cacheStateConvert(cacheState);
    // The valid flag goes through the shared QW_GLOBALS::BooleanConvert rather than this class's
    // _booleanConvert.
    statisticsValid_ = QW_GLOBALS::BooleanConvert(static_cast<int>(valid));
}

// ---------------------------------------------------------------- QW_ReadCache

QW_ReadCache::QW_ReadCache(unsigned int start, unsigned int size, int bank, int suffix, int pageSize,
                           int readHitRatio, int cacheState)
    : QW_MemoryPartition(start, size, kReadCache, "ReadCache", bank, suffix),
      pageSize_(pageSize),
      readHitRatio_(readHitRatio),
      cacheState_(cacheState),
      statisticsValid_(1) {}

QW_ReadCache::QW_ReadCache(unsigned int start, unsigned int size, int bank, int suffix, int pageSize,
                           int cacheState)
    : QW_MemoryPartition(start, size, kReadCache, "DummyCache", bank, suffix),
      pageSize_(pageSize),
      readHitRatio_(0),
      cacheState_(cacheState),
      statisticsValid_(0) {}

int QW_ReadCache::operator=(const QW_ReadCache& other) {
    if (&other == this) return 0;
    if (KeepsOwnAgainst(other)) return 0;
    int changed = QW_MemoryPartition::operator=(other);
    // Only the page size and state are always compared. The hit ratio and valid flag count only
    // when the source is valid.
    bool equal = pageSize_ == other.pageSize_ && cacheState_ == other.cacheState_;
    if (equal && other.statisticsValid_ == 1)
        equal = readHitRatio_ == other.readHitRatio_ && statisticsValid_ == other.statisticsValid_;
    if (!equal || changed == 1) {
        _assign(other);
        return 1;
    }
    return 0;
}

void QW_ReadCache::_assign(const QW_ReadCache& other) {
    if (&other == this) return;
    pageSize_ = other.pageSize_;
    cacheState_ = other.cacheState_;
    // An invalid source never overwrites the hit ratio or clears a valid flag.
    if (other.statisticsValid_ == 1) {
        readHitRatio_ = other.readHitRatio_;
        statisticsValid_ = other.statisticsValid_;
    }
    QW_MemoryPartition::_assign(other);
}

// Same checks as the write cache: page size bound 257 with fallback 0.
int QW_ReadCache::_pageSizeConvert(unsigned int value) {
    return KeepBelow(value, 257, 0, "QW_ReadCache::_pageSizeConvert: %d");
}

int QW_ReadCache::_cacheStateConvert(unsigned int value) {
    return KeepBelow(value, 11, 9, "QW_ReadCache::_cacheStateConvert: %d");
}

// The order is page size, hit ratio, state, valid flag, after the memory-partition fields.
void QW_ReadCache::saveGuts(platform::OutStream& out) const {
    QW_MemoryPartition::saveGuts(out);
    out.PutUInt(static_cast<unsigned int>(pageSize_));
    out.PutUInt(static_cast<unsigned int>(readHitRatio_));
    out.PutUInt(static_cast<unsigned int>(cacheState_));
    out.PutUInt(static_cast<unsigned int>(statisticsValid_));
}

void QW_ReadCache::restoreGuts(platform::InStream& in) {
    QW_MemoryPartition::restoreGuts(in);
    if (in.fail()) return;
    unsigned int pageSize = in.GetUInt();
    unsigned int hitRatio = in.GetUInt();
    unsigned int cacheState = in.GetUInt();
    unsigned int valid = in.GetUInt();
    if (in.fail()) return;
    pageSize_ = _pageSizeConvert(pageSize);
    // The hit ratio is stored unchecked. The page size, state and flag are converted.
    readHitRatio_ = static_cast<int>(hitRatio);
    cacheState_ = _cacheStateConvert(cacheState);
    statisticsValid_ = QW_GLOBALS::BooleanConvert(static_cast<int>(valid));
}

// -------------------------------------------------------------- QW_R3Partition

QW_R3Partition::QW_R3Partition(unsigned int start, unsigned int size, int bank, int suffix)
    : QW_MemoryPartition(start, size, kRaid3, "RAID3Partition", bank, suffix) {}

// Copies every memory-partition field through _assign with no comparison and no Dummy check, so it
// overwrites even a partition built by the SP's own factory.
QW_R3Partition& QW_R3Partition::operator=(const QW_R3Partition& other) {
    if (&other != this) QW_MemoryPartition::_assign(other);
    return *this;
}

// Uses the comparing merge, so the Dummy rule applies and the result is 0 or 1.
int QW_R3Partition::UpdateR3Partition(const QW_R3Partition& other) {
    if (&other == this) return 0;
    return QW_MemoryPartition::operator=(other);
}
