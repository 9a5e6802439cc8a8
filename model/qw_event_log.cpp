#include "model/qw_event_log.h"

#include <iterator>

#include "foundation/qw_error.h"
#include "foundation/qw_trace.h"
#include "manage/qw_sp_requests.h"
#include "model/qw_device.h"
#include "model/qw_lun.h"
#include "model/qw_subsystem_link.h"

namespace {

// The time value 1: no entry is older, so a query from it selects every entry.
constexpr platform::Time kAnyTime{1};
const QW_DeviceFilter kAnyDevice(QW_DeviceFilter::kAnyDeviceType, QW_DeviceFilter::kAnyPrefix,
                                 QW_DeviceFilter::kAnySuffix);

}  // namespace

QW_EventLog::QW_EventLog() = default;

QW_EventLog::QW_EventLog(const std::vector<QW_EventLogEntry>& entries, int location) : location_(location) {
    for (const QW_EventLogEntry& e : entries) entries_.insert(std::make_unique<QW_EventLogEntry>(e));
    recordedCount_ = addedCount_ = entriesToSend_ = static_cast<uint32_t>(entries_.size());
}

QW_EventLog::QW_EventLog(const QW_EventLog& other)
    : QW_Object(other),
      maxEntries_(other.maxEntries_),
      subsystem_(other.subsystem_),
      location_(other.location_),
      filterTime_(other.filterTime_),
      recordedCount_(other.recordedCount_),
      addedCount_(other.addedCount_),
      restored_(other.restored_),
      entriesToSend_(other.entriesToSend_),
      reset_(other.reset_),
      extended_(other.extended_) {
    CopyEntriesFrom(other);
}

QW_EventLog::~QW_EventLog() = default;

void QW_EventLog::CopyEntriesFrom(const QW_EventLog& other) {
    EntrySet copy;
    // The source is already in order: each copy goes in at the end.
    for (const auto& e : other.entries_) copy.insert(copy.end(), std::make_unique<QW_EventLogEntry>(*e));
    entries_.swap(copy);
}

QW_EventLog& QW_EventLog::operator=(const QW_EventLog& other) {
    if (&other == this) return *this;
    CopyEntriesFrom(other);
    maxEntries_ = other.maxEntries_;
    subsystem_ = other.subsystem_;
    location_ = other.location_;
    filterTime_ = other.filterTime_;
    recordedCount_ = other.recordedCount_;
    addedCount_ = other.addedCount_;
    restored_ = other.restored_;
    entriesToSend_ = other.entriesToSend_;
    reset_ = other.reset_;
    extended_ = other.extended_;
    // Observers are told only once the new contents are in place.
    QW_Object::operator=(other);
    return *this;
}

void QW_EventLog::InitializeLocation(int /*prefix*/, int suffix) {
    if (location_ != 0) QW_Trace("QW_EventLog::InitializeLocation: %d", location_);
    location_ = suffix;
}

void QW_EventLog::DropOldestBeyond(size_t limit) {
    while (entries_.size() > limit) entries_.erase(entries_.begin());
}

int QW_EventLog::SetMaxEntries(unsigned int n) {
    if (n == 0) return 0;
    DropOldestBeyond(n);
    maxEntries_ = n;
    recordedCount_ = entriesToSend_ = static_cast<uint32_t>(entries_.size());
    return 1;
}

int QW_EventLog::SetEntriesToSend(unsigned int n) {
    entriesToSend_ = n < entries_.size() ? n : static_cast<uint32_t>(entries_.size());
    return 1;
}

const QW_EventLogEntry* QW_EventLog::GetEntryAt(unsigned int index) const {
    if (index >= entries_.size()) return nullptr;
    return std::next(entries_.begin(), index)->get();
}

// ---- queries ---------------------------------------------------------------

std::vector<QW_EventLogEntry> QW_EventLog::Select(platform::Time since,
                                                   const std::vector<QW_DeviceFilter>& filters) const {
    std::vector<QW_EventLogEntry> out;
    for (const auto& e : entries_) {
        if (e->GetTime() < since) continue;
        for (const QW_DeviceFilter& f : filters) {
            if (f.Matches(e->GetDeviceType(), e->GetPrefix(), e->GetSuffix())) {
                out.push_back(*e);
                break;
            }
        }
    }
    return out;
}

void QW_EventLog::GetEntries(std::vector<QW_EventLogEntry>& out) const {
    out.clear();
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(*e);
}

std::vector<QW_EventLogEntry> QW_EventLog::GetEntries() const {
    std::vector<QW_EventLogEntry> out;
    GetEntries(out);
    return out;
}

std::vector<QW_EventLogEntry> QW_EventLog::GetFilteredEntries() const {
    return Select(filterTime_, {kAnyDevice});
}

std::vector<QW_EventLogEntry> QW_EventLog::GetDeviceEntries(int deviceType, int prefix, int suffix) const {
    return Select(kAnyTime, {QW_DeviceFilter(deviceType, prefix, suffix)});
}

std::vector<QW_EventLogEntry> QW_EventLog::GetFilteredDeviceEntries(int deviceType, int prefix, int suffix) const {
    return Select(filterTime_, {QW_DeviceFilter(deviceType, prefix, suffix)});
}

std::vector<QW_EventLogEntry> QW_EventLog::GetFilteredLunEntries(int lunNumber) {
    const QW_LUN* lun = subsystem_ ? subsystem_->GetLUNByNumber(lunNumber) : nullptr;
    if (lun == nullptr) {
        QW_Trace("QW_EventLog::GetFilteredLunEntries");
        return {};
    }
    std::vector<QW_DeviceFilter> filters;
    const int partitions = lun->GetNumberOfPartitions();
    for (int i = 0; i < partitions; ++i) {
        const QW_DiskPartition& p = lun->GetPartition(i);
        filters.emplace_back(QW_Device::kTypeDisk, p.GetPrefix(), p.GetSuffix());
    }
    return Select(filterTime_, filters);
}

std::vector<QW_EventLogEntry> QW_EventLog::GetLunEntries(int lunNumber) {
    // The filtered query with the filter time lifted for its duration.
    const platform::Time saved = filterTime_;
    filterTime_ = kAnyTime;
    std::vector<QW_EventLogEntry> out = GetFilteredLunEntries(lunNumber);
    filterTime_ = saved;
    return out;
}

// ---- merge ------------------------------------------------------------------

void QW_EventLog::InsertEntry(const QW_EventLogEntry& entry) {
    if (maxEntries_ != 0 && entries_.size() >= maxEntries_) DropOldestBeyond(maxEntries_ - 1);
    entries_.insert(std::make_unique<QW_EventLogEntry>(entry));
    ++addedCount_;
}

void QW_EventLog::ResetTo(const QW_EventLog& polled) {
    entries_.clear();
    for (const auto& e : polled.entries_) InsertEntry(*e);
    reset_ = 1;
}

int QW_EventLog::UpdateEventLog(const QW_EventLog& polled) {
    if (&polled == this) return 0;
    reset_ = 0;
    extended_ = 0;
    if (location_ != 0 && location_ != polled.location_)
        QW_Trace("QW_EventLog::UpdateEventLog() %d %d", location_, polled.location_);

    const size_t n = polled.entries_.size();
    if (n == 0) {
        // Only a restored reply that says the sender's log is empty empties this one.
        if (polled.restored_ != 1 || polled.recordedCount_ != 0) return 0;
        if (!entries_.empty()) {
            entries_.clear();
            reset_ = 1;
        } else {
            extended_ = 1;
        }
    } else if (polled.restored_ != 0 && polled.recordedCount_ == n) {
        // The reply is the sender's whole log: find where it starts in this one.
        const QW_EventLogEntry& oldest = **polled.entries_.begin();
        auto match = entries_.begin();
        size_t position = 0;
        for (; match != entries_.end(); ++match, ++position)
            if ((*match)->_objectEqual(&oldest)) break;
        if (match == entries_.end()) {
            ResetTo(polled);
        } else {
            const size_t held = entries_.size() - position;
            if (n < held) {
                // This log holds more from the matched entry on than the
                // sender's whole log: it cannot be extended consistently, so
                // it is rebuilt from the reply rather than duplicating it.
                QW_Trace("QW_EventLog::UpdateEventLog() %d dp %d", static_cast<int>(held), static_cast<int>(n));
                ResetTo(polled);
            } else {
                for (auto it = std::next(polled.entries_.begin(), static_cast<long>(held)); it != polled.entries_.end();
                     ++it)
                    InsertEntry(**it);
                extended_ = 1;
            }
        }
    } else {
        if (polled.recordedCount_ < n)
            QW_Trace("QW_EventLog::UpdateEventLog() %d < %d", static_cast<int>(polled.recordedCount_),
                     static_cast<int>(n));
        for (const auto& e : polled.entries_) InsertEntry(*e);
    }

    recordedCount_ = entriesToSend_ = static_cast<uint32_t>(entries_.size());
    QW_Object::operator=(polled);
    return 1;
}

QW_ERROR QW_EventLog::Clear() {
    if (subsystem_ == nullptr) return QW_MakeError("QW_EventLog::Clear()", 17);
    QW_ClearLogRequest request("", "", location_);
    return subsystem_->GetSubsystemLink()->SendToAllHostConnections(&request);
}

void QW_EventLog::ForgetEntries() {
    entries_.clear();
    recordedCount_ = 0;
    SetTimeStamp(platform::Time::Now());
}

// ---- changes and persistence --------------------------------------------------

void QW_EventLog::CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) {
    if (!(since < GetTimeStamp())) return;
    uint32_t changed = 0;
    for (const auto& e : entries_)
        if (since < e->GetTimeStamp()) ++changed;
    entriesToSend_ = changed;
    list.push_back(this);
}

void QW_EventLog::saveGuts(platform::OutStream& out) const {
    QW_Object::saveGuts(out);
    const size_t held = entries_.size();
    size_t k = entriesToSend_;
    if (k > held) {
        QW_Trace("QW_EventLog::saveGuts() %d %d", static_cast<int>(k), static_cast<int>(held));
        k = held;
    }
    out.PutUInt(static_cast<uint32_t>(k));
    for (auto it = std::next(entries_.begin(), static_cast<long>(held - k)); it != entries_.end(); ++it)
        out.PutObject(it->get());
    out.PutUInt(maxEntries_);
    out.PutUInt(static_cast<uint32_t>(location_));
    out.PutUInt(recordedCount_);
    entriesToSend_ = static_cast<uint32_t>(held);
}

void QW_EventLog::restoreGuts(platform::InStream& in) {
    QW_Object::restoreGuts(in);
    const uint32_t k = in.GetUInt();
    // A back reference ('@' and an index) is the shortest record.
    if (in.CheckCount(k, 5)) {
        for (uint32_t i = 0; i < k && in.good(); ++i) {
            std::unique_ptr<QW_EventLogEntry> e = in.GetObjectAs<QW_EventLogEntry>();
            if (e) entries_.insert(std::move(e));
        }
    }
    maxEntries_ = in.GetUInt();
    location_ = QW_Device::DeviceSuffixConvert(in.GetUInt());
    recordedCount_ = in.GetUInt();
    restored_ = 1;
    // A peer's log is held to this log's bound like any other.
    if (maxEntries_ != 0) DropOldestBeyond(maxEntries_);
    // A restored log sends what it holds, so that saving it again gives the same log.
    entriesToSend_ = static_cast<uint32_t>(entries_.size());
}
