// QW_EventLog: one SP's event log as the model holds it, a time-ordered set
// of event-log entries bounded by a maximum count. Polls bring either the
// newest entries (appended) or the agent's whole log (matched against what
// is already held); queries select the entries of one device or of the
// disks of one LUN.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/qw_event_log_entry.h"
#include "foundation/qw_object.h"
#include "manage/qw_device_filter.h"
#include "platform/time.h"

class QW_ERROR;
class QW_SPSubsystemLink;

class QW_EventLog : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_EventLog)

public:
    static constexpr uint32_t kDefaultMaxEntries = 16800;

    QW_EventLog();
    // Copies of the entries; the counters all equal the number of entries.
    QW_EventLog(const std::vector<QW_EventLogEntry>& entries, int location);
    // Every field, the subsystem pointer included; the entries are copied.
    QW_EventLog(const QW_EventLog& other);
    ~QW_EventLog() override;

    // Plain assignment: entries, maximum, subsystem, location, filter time and
    // counters are copied first, then the time stamp is taken and the
    // observers are told, so that they read the new values.
    QW_EventLog& operator=(const QW_EventLog& other);

    virtual void InitializeLocation(int prefix, int suffix);

    // Settings and counters.
    int SetMaxEntries(unsigned int n);
    unsigned int GetMaxEntries() const { return maxEntries_; }
    int SetEntriesToSend(unsigned int n);
    unsigned int GetEntriesToSend() const { return entriesToSend_; }
    // Before a save of the SP that carries the log: a log that has entries
    // to send sends all it holds.
    void _sendAllWhenSending() const {
        if (entriesToSend_ != 0) entriesToSend_ = static_cast<uint32_t>(entries_.size());
    }
    unsigned int GetNumberOfEntries() const { return static_cast<unsigned int>(entries_.size()); }
    int GetLocation() const { return location_; }
    unsigned int GetRecordedCount() const { return recordedCount_; }
    unsigned int GetAddedCount() const { return addedCount_; }
    int WasRestored() const { return restored_; }
    int WasReset() const { return reset_; }
    int WasExtended() const { return extended_; }
    void SetSubsystem(QW_SPSubsystemLink* subsystem) { subsystem_ = subsystem; }
    QW_SPSubsystemLink* GetSubsystem() const { return subsystem_; }
    void SetFilterTime(platform::Time t) { filterTime_ = t; }
    platform::Time GetFilterTime() const { return filterTime_; }

    // Queries: copies of the selected entries, oldest first.
    void GetEntries(std::vector<QW_EventLogEntry>& out) const;
    std::vector<QW_EventLogEntry> GetEntries() const;
    std::vector<QW_EventLogEntry> GetFilteredEntries() const;
    std::vector<QW_EventLogEntry> GetDeviceEntries(int deviceType, int prefix, int suffix) const;
    std::vector<QW_EventLogEntry> GetFilteredDeviceEntries(int deviceType, int prefix, int suffix) const;
    std::vector<QW_EventLogEntry> GetLunEntries(int lunNumber);
    std::vector<QW_EventLogEntry> GetFilteredLunEntries(int lunNumber);

    // Asks the array to clear this SP's log; the local entries stay until
    // the next poll reports the empty log.
    QW_ERROR Clear();
    // The array's log was just cleared (on the agent, which keeps the model
    // the array answers from): no entries, none recorded, stamped now;
    // observers are not told.
    void ForgetEntries();

    // Merges a polled log; 1 when this log was updated.
    int UpdateEventLog(const QW_EventLog& polled);
    // This log is thrown away right after its next merge into another: that
    // merge takes the entries it keeps instead of copying them (a log of a
    // full array holds many thousands). Neither copied nor streamed.
    void LendEntriesToNextMerge() { lends_ = true; }

    // The entry at a position, oldest first (nullptr beyond the end).
    const QW_EventLogEntry* GetEntryAt(unsigned int index) const;

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    // Kept sorted by the entries' order, oldest first; equal entries in the
    // order they arrived. The entries themselves never move, so pointers to
    // them stay valid while they are held.
    using EntryList = std::vector<std::unique_ptr<QW_EventLogEntry>>;

    void CopyEntriesFrom(const QW_EventLog& other);
    // Inserts copies of the polled entries (ascending) one after another:
    // when the log is full, its oldest entry makes room for each. An entry
    // the log already holds is not inserted again; the first accountedOnly
    // entries only stand for held entries and are never inserted.
    // The entries come from lender's list, in its order, when lender is
    // given: those inserted are taken from it rather than copied.
    void InsertEntries(std::vector<const QW_EventLogEntry*> incoming, size_t accountedOnly = 0,
                       QW_EventLog* lender = nullptr);
    void DropOldestBeyond(size_t limit);
    void ResetTo(const QW_EventLog& polled, QW_EventLog* lender);
    // The entries not older than since that match at least one filter.
    std::vector<QW_EventLogEntry> Select(platform::Time since, const std::vector<QW_DeviceFilter>& filters) const;

    EntryList entries_;
    uint32_t maxEntries_ = kDefaultMaxEntries;
    QW_SPSubsystemLink* subsystem_ = nullptr;  // not owned, not streamed
    int location_ = 0;
    platform::Time filterTime_{1};
    uint32_t recordedCount_ = 0;
    uint32_t addedCount_ = 0;
    int restored_ = 0;
    mutable uint32_t entriesToSend_ = 0;  // a save resets it to the number of entries
    int reset_ = 0;
    int extended_ = 0;
    bool lends_ = false;
};
