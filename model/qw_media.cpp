/*
 * Implements disk partitions, the owning list that holds them, and the media that groups the
 * partitions lying on one disk location. Each class saves its base part first and then its own
 * fields, and restores them in the same order, reading its own fields only after the base part
 * restored without failure. The assignment operators act as merges: they return 0 when the
 * compared fields match (the partition then defers to its base merge) and 1 after copying through
 * _assign, which traces a set location being overwritten by a different one.
 */
#include "model/qw_media.h"

#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"
#include "model/qw_device.h"
#include "model/qw_model_support.h"

// ------------------------------------------------------------ QW_DiskPartition

QW_DiskPartition::QW_DiskPartition(unsigned int start, unsigned int size, int prefix, int suffix, int lunNumber,
                                   int servingLunNumber, int replacedPrefix, int replacedSuffix)
    : QW_Partition(start, size),
      prefix_(prefix),
      suffix_(suffix),
      lunNumber_(lunNumber),
      servingLunNumber_(servingLunNumber),
      replacedPrefix_(replacedPrefix),
      replacedSuffix_(replacedSuffix) {}

void QW_DiskPartition::InitializeLocation(int prefix, int suffix) {
    qw_model::InitializeLocation(prefix_, suffix_, prefix, suffix, "QW_DiskPartition::InitializeLocation: %d %d");
}

int QW_DiskPartition::operator=(const QW_DiskPartition& other) {
    // Self-assignment is reported as no change.
    if (&other == this) return 0;
    // When location, both LUN numbers and the replaced location all match, the result is whatever
    // QW_Partition's own merge returns, so a change only in the inherited fields is judged there.
    if (prefix_ == other.prefix_ && suffix_ == other.suffix_ && lunNumber_ == other.lunNumber_ &&
        servingLunNumber_ == other.servingLunNumber_ && replacedPrefix_ == other.replacedPrefix_ &&
        replacedSuffix_ == other.replacedSuffix_)
        return QW_Partition::operator=(other);
    // Any difference among these six fields copies everything, base part included, and reports 1
    // without looking at start or size.
    _assign(other);
    return 1;
}

void QW_DiskPartition::_assign(const QW_DiskPartition& other) {
    if (&other == this) return;
    // The trace fires only when a set old location is overwritten by a different one, e.g. (2,5)
    // to (2,6), but not (0,0) to (2,6).
    qw_model::CopyLocation(prefix_, suffix_, other.prefix_, other.suffix_, "QW_DiskPartition::_operator=: %d %d %d %d");
    lunNumber_ = other.lunNumber_;
    servingLunNumber_ = other.servingLunNumber_;
    replacedPrefix_ = other.replacedPrefix_;
    replacedSuffix_ = other.replacedSuffix_;
    QW_Partition::_assign(other);
}

bool QW_DiskPartition::ListEqual(const QW_DiskPartition& other) const {
    return GetStart() == other.GetStart() && GetSize() == other.GetSize() && prefix_ == other.prefix_ &&
           suffix_ == other.suffix_ && lunNumber_ == other.lunNumber_ &&
           servingLunNumber_ == other.servingLunNumber_;
}

void QW_DiskPartition::saveGuts(platform::OutStream& out) const {
    // Field order must match restoreGuts exactly: base part, location, LUN number, serving LUN
    // number, replaced location.
    QW_Partition::saveGuts(out);
    out.PutInt(prefix_);
    out.PutInt(suffix_);
    out.PutUInt(static_cast<unsigned int>(lunNumber_));
    out.PutUInt(static_cast<unsigned int>(servingLunNumber_));
    out.PutInt(replacedPrefix_);
    out.PutInt(replacedSuffix_);
}

void QW_DiskPartition::restoreGuts(platform::InStream& in) {
    QW_Partition::restoreGuts(in);
    // A failed base restore leaves this class's own fields untouched.
    if (in.fail()) return;
    unsigned int prefix = in.GetUInt();
    unsigned int suffix = in.GetUInt();
    unsigned int lun = in.GetUInt();
    unsigned int serving = in.GetUInt();
    unsigned int replacedPrefix = in.GetUInt();
    unsigned int replacedSuffix = in.GetUInt();
    // All six values are read before this check, so a stream that runs short leaves every field as
    // it was rather than half restored.
    if (in.fail()) return;
    // Location values pass through the device converters; the two LUN numbers are taken as read,
    // without a range check.
    prefix_ = QW_Device::DevicePrefixConvert(prefix);
    suffix_ = QW_Device::DeviceSuffixConvert(suffix);
    lunNumber_ = static_cast<int>(lun);
    servingLunNumber_ = static_cast<int>(serving);
    replacedPrefix_ = QW_Device::DevicePrefixConvert(replacedPrefix);
    replacedSuffix_ = QW_Device::DeviceSuffixConvert(replacedSuffix);
}

// -------------------------------------------------------- QW_DiskPartitionList

QW_DiskPartitionList::QW_DiskPartitionList(const QW_DiskPartitionList& other) { *this = other; }

QW_DiskPartitionList& QW_DiskPartitionList::operator=(const QW_DiskPartitionList& other) {
    // Guarded because clearing first would destroy the source's partitions when both sides are the
    // same list.
    if (&other == this) return *this;
    items_.clear();
    items_.reserve(other.items_.size());
    // Append stores a new copy of each partition, so the two lists never share an object; the copy
    // constructor relies on this as well.
    for (const auto& p : other.items_) Append(*p);
    return *this;
}

bool QW_DiskPartitionList::Equal(const QW_DiskPartitionList& other) const {
    if (items_.size() != other.items_.size()) return false;
    // Position matters: the same partitions in another order compare unequal.
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->ListEqual(*other.items_[i])) return false;
    return true;
}

unsigned long long QW_DiskPartitionList::TotalSize() const {
    unsigned long long total = 0;
    // Each size is added into an unsigned long long, so two sizes of 3,000,000,000 give
    // 6,000,000,000 instead of wrapping as a 32-bit unsigned sum would.
    for (const auto& p : items_) total += p->GetSize();
    return total;
}

void QW_DiskPartitionList::Save(platform::OutStream& out) const {
    out.PutUInt(static_cast<unsigned int>(items_.size()));
    for (const auto& p : items_) out.PutObject(p.get());
}

void QW_DiskPartitionList::RestoreAppend(platform::InStream& in) {
    // GetCount is given the smallest record an entry can take, 5 bytes.
    uint32_t count = in.GetCount(qw_model::kMinObjectRecordBytes);
    // The loop also ends as soon as the stream fails; partitions appended so far stay in the list.
    for (uint32_t i = 0; i < count && !in.fail(); ++i) {
        std::unique_ptr<QW_DiskPartition> p = in.GetObjectAs<QW_DiskPartition>();
        if (!p) {
            in.SetFail();
            return;
        }
        items_.push_back(std::move(p));
    }
}

// -------------------------------------------------------------------- QW_Media

QW_Media::QW_Media(const QW_Media& other)
    : QW_Object(other), partitions_(other.partitions_), prefix_(other.prefix_), suffix_(other.suffix_) {}

QW_ERROR QW_Media::AddPartition(const QW_DiskPartition& partition) {
    // The media must be located first: if either value is 0 the partition is refused with reason
    // 2, carrying the media's prefix and suffix.
    if (prefix_ == 0 || suffix_ == 0)
        return QW_MakeError("QW_Media::AddPartition(1)", 2, static_cast<uint32_t>(prefix_),
                                   static_cast<uint32_t>(suffix_));
    // The partition must lie on this media: media at (1,4) and a partition at (1,5) give reason 3
    // with 1, 1, 4, 5 (media prefix, partition prefix, media suffix, partition suffix).
    if (partition.GetPrefix() != prefix_ || partition.GetSuffix() != suffix_)
        return QW_MakeError("QW_Media::AddPartition(2)", 3, static_cast<uint32_t>(prefix_),
                                   static_cast<uint32_t>(partition.GetPrefix()), static_cast<uint32_t>(suffix_),
                                   static_cast<uint32_t>(partition.GetSuffix()));
    // The list stores its own copy, so later changes to the caller's partition are not seen here.
    partitions_.Append(partition);
    return QW_ERROR();
}

QW_DiskPartition& QW_Media::GetPartition(unsigned int index) const {
    // Index 3 on a media with three partitions throws reason 1 with 3 and 3.
    if (index >= partitions_.Count())
        throw QW_MakeError("QW_Media::GetPartition", 1, index, static_cast<uint32_t>(partitions_.Count()));
    // A const method still hands out a modifiable partition, since the list holds its items
    // through pointers.
    return partitions_.At(index);
}

void QW_Media::InitializeLocation(int prefix, int suffix) {
    qw_model::InitializeLocation(prefix_, suffix_, prefix, suffix, "QW_Media::InitializeLocation: %d %d");
}

int QW_Media::operator=(const QW_Media& other) {
    if (&other == this) return 0;
    // No copy at all, object part included, when location and lists match; ListEqual ignores the
    // replaced location, so a difference only there leaves this media as it was.
    if (prefix_ == other.prefix_ && suffix_ == other.suffix_ && partitions_.Equal(other.partitions_)) return 0;
    _assign(other);
    return 1;
}

void QW_Media::_assign(const QW_Media& other) {
    if (&other == this) return;
    qw_model::CopyLocation(prefix_, suffix_, other.prefix_, other.suffix_, "QW_Media::_operator=: %d %d %d %d");
    // Deep copy through the list's assignment; the partitions held before are destroyed.
    partitions_ = other.partitions_;
    QW_Object::operator=(other);
}

void QW_Media::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    out.PutInt(prefix_);
    out.PutInt(suffix_);
    partitions_.Save(out);
}

void QW_Media::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    if (in.fail()) return;
    // A failed read of the location stops here with the partitions untouched.
    if (!qw_model::ReadLocation(in, prefix_, suffix_)) return;
    // Partitions already held are not cleared; their count is traced and the restored ones go
    // after them.
    if (partitions_.Count() != 0)
        QW_Trace("QW_Media::restoreGuts: %d", static_cast<int>(partitions_.Count()));
    partitions_.RestoreAppend(in);
}
