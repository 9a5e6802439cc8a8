#include "model/qw_event_log.h"

#include <algorithm>
#include <iterator>
#include <tuple>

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

bool HeldLess(const std::unique_ptr<QW_EventLogEntry>& a, const std::unique_ptr<QW_EventLogEntry>& b) {
    return *a < *b;
}

// Entries equal in their order are equal as entries when these fields are
// equal too: together they are every field that equality compares.
auto Rest(const QW_EventLogEntry& e) {
    return std::make_tuple(e.GetSP(), e.GetEventCode(), e.GetExtendedCode1(), e.GetExtendedCode2());
}

}  // namespace

QW_EventLog::QW_EventLog() = default;

QW_EventLog::QW_EventLog(const std::vector<QW_EventLogEntry>& entries, int location) : location_(location) {
    entries_.reserve(entries.size());
    for (const QW_EventLogEntry& e : entries) entries_.push_back(std::make_unique<QW_EventLogEntry>(e));
    // Equal entries keep the order in which they were given.
    if (!std::is_sorted(entries_.begin(), entries_.end(), HeldLess))
        std::stable_sort(entries_.begin(), entries_.end(), HeldLess);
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
    EntryList copy;
    copy.reserve(other.entries_.size());
    for (const auto& e : other.entries_) copy.push_back(std::make_unique<QW_EventLogEntry>(*e));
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
    if (entries_.size() > limit)
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - limit));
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
    return entries_[index].get();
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

namespace {

// Hands out the entries a merge inserts: copies, or, from a log that is
// thrown away afterwards, the entries themselves. Taken in the lender's
// order, so one forward walk over its list finds each.
class EntrySource {
public:
    explicit EntrySource(std::vector<std::unique_ptr<QW_EventLogEntry>>* lender) : lender_(lender) {}
    std::unique_ptr<QW_EventLogEntry> Take(const QW_EventLogEntry* e) {
        if (lender_ != nullptr) {
            while (next_ < lender_->size() && (*lender_)[next_].get() != e) ++next_;
            if (next_ < lender_->size() && (*lender_)[next_]->ObserverCount() == 0) {
                std::unique_ptr<QW_EventLogEntry> taken = std::move((*lender_)[next_++]);
                // Just what a copy would be: a new object with a time stamp
                // of its own and no expansion items.
                taken->ClearExpansionDescriptors();
                taken->SetTimeStamp(platform::Time::Now());
                return taken;
            }
        }
        return std::make_unique<QW_EventLogEntry>(*e);
    }

private:
    std::vector<std::unique_ptr<QW_EventLogEntry>>* lender_;
    size_t next_ = 0;
};

}  // namespace

void QW_EventLog::InsertEntries(std::vector<const QW_EventLogEntry*> incoming, size_t accountedOnly,
                                QW_EventLog* lender) {
    EntrySource source(lender != nullptr ? &lender->entries_ : nullptr);
    const size_t held = entries_.size();
    const size_t n = incoming.size();
    accountedOnly = std::min(accountedOnly, n);

    // Leave out what the log already holds: each held entry answers for one
    // equal incoming entry, so that a log never holds an entry more often
    // than the sender does, nor less often. The first accountedOnly incoming
    // entries are what the log holds already by position: they use up the
    // held entries they equal first and are never inserted themselves. Both
    // sides are in order; equal entries are equal in their order too, so only
    // groups of entries with the same order are compared.
    {
        std::vector<const QW_EventLogEntry*> fresh;
        fresh.reserve(n - accountedOnly);
        auto keep = [&](size_t i) {
            if (i >= accountedOnly) fresh.push_back(incoming[i]);
        };
        auto from = entries_.begin();
        for (size_t c = 0; c < n;) {
            const QW_EventLogEntry& key = *incoming[c];
            size_t d = c + 1;
            while (d < n && !(key < *incoming[d])) ++d;
            from = std::lower_bound(from, entries_.end(), key,
                                    [](const std::unique_ptr<QW_EventLogEntry>& e, const QW_EventLogEntry& k) {
                                        return *e < k;
                                    });
            auto to = from;
            while (to != entries_.end() && !(key < **to)) ++to;
            if (from == to) {
                for (size_t i = c; i < d; ++i) keep(i);
            } else if (d - c == 1 && to - from == 1) {
                if (!(*from)->_objectEqual(&key)) keep(c);
            } else {
                // Many entries with the same order: match them by the remaining
                // fields, earlier incoming copies first among equal ones.
                std::vector<const QW_EventLogEntry*> own;
                for (auto it = from; it != to; ++it) own.push_back(it->get());
                std::vector<size_t> theirs;
                for (size_t i = c; i < d; ++i) theirs.push_back(i);
                auto byRest = [](const QW_EventLogEntry* a, const QW_EventLogEntry* b) { return Rest(*a) < Rest(*b); };
                std::sort(own.begin(), own.end(), byRest);
                std::stable_sort(theirs.begin(), theirs.end(),
                                 [&](size_t a, size_t b) { return byRest(incoming[a], incoming[b]); });
                std::vector<char> known(d - c, 0);
                for (size_t i = 0, j = 0; i < own.size() && j < theirs.size();) {
                    const auto mine = Rest(*own[i]);
                    const auto other = Rest(*incoming[theirs[j]]);
                    if (mine < other) {
                        ++i;
                    } else if (other < mine) {
                        ++j;
                    } else {
                        known[theirs[j] - c] = 1;
                        ++i;
                        ++j;
                    }
                }
                for (size_t i = c; i < d; ++i)
                    if (!known[i - c]) keep(i);
            }
            from = to;
            c = d;
        }
        incoming.swap(fresh);
    }

    // One insertion after another: a full log first drops its oldest entry,
    // which may be one inserted earlier in this same update. The inserted
    // entries arrive in order, so the oldest is always either the oldest
    // remaining own entry or the oldest remaining inserted one (own first
    // among equals, as an insertion goes after the equal entries held).
    const size_t m = incoming.size();
    size_t ownDropped = 0;
    size_t newDropped = 0;
    size_t size = held;
    for (size_t i = 0; i < m; ++i) {
        if (maxEntries_ != 0) {
            while (size >= maxEntries_) {
                const bool ownOldest =
                    ownDropped < held && (newDropped == i || !(*incoming[newDropped] < *entries_[ownDropped]));
                if (ownOldest) {
                    ++ownDropped;
                } else {
                    ++newDropped;
                }
                --size;
            }
        }
        ++size;
        ++addedCount_;
    }

    // What remains: the own entries from ownDropped on and the inserted ones
    // from newDropped on, merged in order. Only these are copied.
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(ownDropped));
    if (newDropped == m) return;
    if (entries_.empty() || !(*incoming[newDropped] < *entries_.back())) {
        // The usual case: everything new is newer than what is held.
        entries_.reserve(entries_.size() + (m - newDropped));
        for (size_t i = newDropped; i < m; ++i) entries_.push_back(source.Take(incoming[i]));
        return;
    }
    EntryList merged;
    merged.reserve(entries_.size() + (m - newDropped));
    auto own = entries_.begin();
    size_t i = newDropped;
    while (own != entries_.end() && i < m) {
        if (*incoming[i] < **own) {
            merged.push_back(source.Take(incoming[i++]));
        } else {
            merged.push_back(std::move(*own++));
        }
    }
    for (; own != entries_.end(); ++own) merged.push_back(std::move(*own));
    for (; i < m; ++i) merged.push_back(source.Take(incoming[i]));
    entries_.swap(merged);
}

namespace {

// The entries of a log from a position on, oldest first.
std::vector<const QW_EventLogEntry*> From(const std::vector<std::unique_ptr<QW_EventLogEntry>>& entries, size_t first) {
    std::vector<const QW_EventLogEntry*> out;
    out.reserve(entries.size() - std::min(first, entries.size()));
    for (size_t i = first; i < entries.size(); ++i) out.push_back(entries[i].get());
    return out;
}

}  // namespace

void QW_EventLog::ResetTo(const QW_EventLog& polled, QW_EventLog* lender) {
    entries_.clear();
    InsertEntries(From(polled.entries_, 0), 0, lender);
    reset_ = 1;
}

int QW_EventLog::UpdateEventLog(const QW_EventLog& polled) {
    if (&polled == this) return 0;
    reset_ = 0;
    extended_ = 0;
    // A lending log is the decoded reply, never a log the model holds; its
    // owner drops it after this merge.
    QW_EventLog* lender = polled.lends_ ? const_cast<QW_EventLog*>(&polled) : nullptr;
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
        const QW_EventLogEntry& oldest = *polled.entries_.front();
        size_t position = 0;
        while (position < entries_.size() && !entries_[position]->_objectEqual(&oldest)) ++position;
        if (position == entries_.size()) {
            ResetTo(polled, lender);
        } else {
            const size_t held = entries_.size() - position;
            if (n < held) {
                // This log holds more from the matched entry on than the
                // sender's whole log: it cannot be extended consistently, so
                // it is rebuilt from the reply rather than duplicating it.
                QW_Trace("QW_EventLog::UpdateEventLog() %d dp %d", static_cast<int>(held), static_cast<int>(n));
                ResetTo(polled, lender);
            } else {
                // The reply's first entries stand for the held ones from the
                // match on; only its newer entries can go in.
                InsertEntries(From(polled.entries_, 0), held, lender);
                extended_ = 1;
            }
        }
    } else {
        if (polled.recordedCount_ < n)
            QW_Trace("QW_EventLog::UpdateEventLog() %d < %d", static_cast<int>(polled.recordedCount_),
                     static_cast<int>(n));
        InsertEntries(From(polled.entries_, 0), 0, lender);
    }

    recordedCount_ = entriesToSend_ = static_cast<uint32_t>(entries_.size());
    if (lender != nullptr) {
        // What was taken leaves no empty places behind; the lender lends once.
        std::erase(lender->entries_, nullptr);
        lender->lends_ = false;
    }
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
    for (size_t i = held - k; i < held; ++i) out.PutObject(entries_[i].get());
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
        // Room for the whole reply at once rather than a chain of ever
        // larger copies of the pointer table. A count a source-backed
        // stream cannot check yet reserves no more than a full log.
        entries_.reserve(entries_.size() + std::min<uint32_t>(k, kDefaultMaxEntries));
        for (uint32_t i = 0; i < k && in.good(); ++i) {
            std::unique_ptr<QW_EventLogEntry> e = in.GetObjectAs<QW_EventLogEntry>();
            if (!e) {
                // A nil entry is no entry: the log would come out short.
                in.SetFail();
                break;
            }
            entries_.push_back(std::move(e));
        }
        // Entries held before come first among equals, then the new ones in arrival order.
        if (!std::is_sorted(entries_.begin(), entries_.end(), HeldLess))
            std::stable_sort(entries_.begin(), entries_.end(), HeldLess);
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
