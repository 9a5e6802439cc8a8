// The log command: the event log of the SP through which the invocation's
// device is reached, one entry per line in fixed columns.
//
//   log              every entry, newest first
//   log -all         the same
//   log -N / +N      the N newest (newest first) / oldest (oldest first)
//   log -fe          only entries with an extended code
//   log -ecode C     only entries with an event code of C or more
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"

class QW_EventLog;
class QW_EventLogEntry;

// 1 when every character is a decimal digit (an empty text passes).
int IsDecimalText(const std::string& text);
// The text brought to exactly width characters: blanks appended, or cut.
std::string PadColumn(const std::string& text, std::size_t width);
// One entry line without its line end.
std::string FormatLogEntry(const QW_EventLogEntry& entry);
// The same line appended to line.
void AppendLogEntry(std::string& line, const QW_EventLogEntry& entry);

class Log : public Command {
public:
    explicit Log(const ArgList& arguments);
    QW_DebugErrorMessage Parse() override;
    QW_DebugErrorMessage Execute() override;

    // Writes the chosen entries of a log held oldest first; the output file
    // must be open.
    void WriteEntries(const std::vector<QW_EventLogEntry>& entries);
    // The same for the entries a log holds, read where they are.
    void WriteEntries(const QW_EventLog& log);

    uint32_t GetEntryCount() const { return count_; }
    int IsNewestFirst() const { return newestFirst_; }
    int IsFaultEntriesOnly() const { return faultEntries_; }
    int IsEventCodeFiltered() const { return eventCodeFilter_; }
    uint32_t GetEventCode() const { return eventCode_; }

private:
    // The selection and the lines, over held entries oldest first.
    template <class EntryAt>
    void WriteSelected(std::size_t held, EntryAt entryAt);

    std::string all_;
    std::string oldest_;
    std::string newest_;
    std::string faults_;
    std::string ecode_;
    uint32_t count_ = 0;
    int newestFirst_ = 1;
    int faultEntries_ = 0;
    int eventCodeFilter_ = 0;
    uint32_t eventCode_ = 0;
};
