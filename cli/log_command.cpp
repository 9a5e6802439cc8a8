/*
 * Turns the log command's arguments into a selection, then writes event log entries one per line
 * in fixed columns. Parse reads at most two arguments into the count, direction, fault-only and
 * event-code fields. Both WriteEntries overloads hand WriteSelected an index-to-entry lambda, so a
 * vector and a QW_EventLog share one walk. Each chosen entry is built by AppendLogEntry into one
 * reused string, written to output_ and ended with EndLine.
 */
#include "cli/log_command.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "cli/cli_messages.h"
#include "cli/command_factory.h"
#include "cli/report_text.h"
#include "foundation/qw_event_log_entry.h"
#include "model/qw_event_log.h"

Command* CreateLogCommand(const ArgList& arguments) { return new Log(arguments); }

namespace {

const char kParseOrigin[] = "Log::Parse";

// Widths of the device, description, sense and first extended-code columns. Each column is padded
// with blanks or cut to its width, so the columns after it start at fixed offsets.
constexpr std::size_t kDeviceWidth = 20;
constexpr std::size_t kDescriptionWidth = 39;
constexpr std::size_t kSenseWidth = 8;
constexpr std::size_t kExtendedWidth = 8;

QW_DebugErrorMessage InvalidSwitch(const std::string& text) {
    return MakeCliError(kParseOrigin, std::string(climsg::InvalidSwitch()) + ": " + text);
}

// Leading decimal digits as an unsigned 32-bit number (saturating); 0 without digits.
uint32_t LeadingNumber(const std::string& text) {
    // The value is kept in 64 bits so that one more digit on top of UINT32_MAX cannot wrap before
    // the clamp. For example, "4294967296" ends at 4294967295 and "12ab" gives 12.
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) value = UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

// Lower-case hexadecimal without leading zeros, as printf's "%x".
void AppendHex(std::string& line, uint32_t value) {
    // A 32-bit value has at most 8 hexadecimal digits. They are gathered lowest first and appended
    // in reverse, and the do-while makes zero give "0".
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    while (n > 0) line += digits[--n];
}

// At most width characters of text up to its first zero byte, then blanks
// up to width.
void AppendColumn(std::string& line, std::string_view text, std::size_t width) {
    // find returns npos when there is no zero byte, so min keeps width as the limit. The rest of
    // the width becomes blanks, never a negative count: width 8 with "abc" gives "abc" and five
    // blanks.
    text = text.substr(0, std::min(text.find('\0'), width));
    line.append(text);
    line.append(width - text.size(), ' ');
}

// Writes exactly count digits, filling the buffer from its end, so 7 with count 2 gives "07".
// Higher digits are dropped, and count may not exceed the 4-character buffer.
void AppendDigits(std::string& line, int value, int count) {
    char digits[4];
    for (int i = count - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    line.append(digits, static_cast<std::size_t>(count));
}

// The local time as strftime's "%m/%d/%Y %X" in the C locale (the
// programs never change it), without strftime's cost per entry; nothing
// when the time has no local form.
void AppendStamp(std::string& line, std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) return;
    const int year = local.tm_year + 1900;
    // Only four-digit years fit the hand-built layout. Any other year falls back to strftime
    // itself, so the text still matches its format.
    if (year < 1000 || year > 9999) {
        char stamp[64] = "";
        std::strftime(stamp, sizeof stamp, "%m/%d/%Y %X", &local);
        line += stamp;
        return;
    }
    AppendDigits(line, local.tm_mon + 1, 2);
    line += '/';
    AppendDigits(line, local.tm_mday, 2);
    line += '/';
    AppendDigits(line, year, 4);
    line += ' ';
    AppendDigits(line, local.tm_hour, 2);
    line += ':';
    AppendDigits(line, local.tm_min, 2);
    line += ':';
    AppendDigits(line, local.tm_sec, 2);
}

}  // namespace

// Returns 1 for the empty text. Parse therefore relies on ParseDecimal and its zero-count check
// after this test.
int IsDecimalText(const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
    }
    return 1;
}

// substr keeps at most width characters and resize adds blanks, so the result is always exactly
// width long.
std::string PadColumn(const std::string& text, std::size_t width) {
    std::string column = text.substr(0, width);
    column.resize(width, ' ');
    return column;
}

void AppendLogEntry(std::string& line, const QW_EventLogEntry& entry) {
    // The line holds, in order, the stamp, the device, the event code in parentheses, the
    // description, the sense key and extended codes 1 and 2. Only the last field is not padded.
    AppendStamp(line, static_cast<std::time_t>(entry.GetTime().ToUnix()));
    line += ' ';
    AppendColumn(line, entry.GetCRUAsString(), kDeviceWidth);
    line += " (";
    AppendHex(line, entry.GetEventCode());
    line += ") ";
    AppendColumn(line, entry.GetDescription(), kDescriptionWidth);
    line += ' ';
    const uint32_t sense = entry.GetSenseKey2();
    // Each column cut or padded to its width, as PadColumn does.
    const std::size_t senseStart = line.size();
    // The sense key always gets at least two hex digits: sense 5 gives "[0x05]", which is padded
    // to 8 characters. From 0x10000 up, the text is longer than 8 and the resize cuts off its end,
    // including the bracket.
    line += sense < 16 ? "[0x0" : "[0x";
    AppendHex(line, sense);
    line += ']';
    line.resize(senseStart + kSenseWidth, ' ');
    line += ' ';
    const std::size_t extendedStart = line.size();
    AppendHex(line, entry.GetExtendedCode1());
    // Extended code 1 has at most 8 hex digits, so this resize only ever pads.
    line.resize(extendedStart + kExtendedWidth, ' ');
    line += ' ';
    AppendHex(line, entry.GetExtendedCode2());
}

std::string FormatLogEntry(const QW_EventLogEntry& entry) {
    std::string line;
    AppendLogEntry(line, entry);
    return line;
}

Log::Log(const ArgList& arguments)
    : Command(arguments),
      all_(climsg::LogSwitch(1)),
      oldest_(climsg::LogSwitch(2)),
      newest_(climsg::LogSwitch(3)),
      faults_(climsg::LogSwitch(4)),
      ecode_(climsg::LogSwitch(5)) {
    // The switch names come from the message table, and Parse compares arguments against these
    // same strings.
    validSwitches_ = {all_, oldest_, newest_, faults_, ecode_};
}

QW_DebugErrorMessage Log::Parse() {
    // Only the first argument picks the mode. No argument, or the all switch, keeps the defaults:
    // every entry, newest first.
    if (arguments_.empty()) return QW_DebugErrorMessage();
    const std::string& first = arguments_.front();
    if (first == all_) return QW_DebugErrorMessage();
    if (first == faults_) {
        faultEntries_ = 1;
        return QW_DebugErrorMessage();
    }
    if (first == ecode_) {
        eventCodeFilter_ = 1;
        // The filter flag is set before the argument count is checked, so a rejected event-code
        // switch still leaves it set. The code comes from LeadingNumber, so "12x" gives 12 and "x"
        // gives 0, which lets every entry through.
        if (arguments_.size() != 2) return InvalidSwitch(ecode_);
        eventCode_ = LeadingNumber(arguments_[1]);
        return QW_DebugErrorMessage();
    }
    // Any other first argument must stand alone and be longer than one character: a sign followed
    // by the count.
    if (arguments_.size() >= 2) return InvalidSwitch(arguments_[1]);
    if (first.size() == 1) return InvalidSwitch(first);

    const char sign = first[0];
    if (sign == oldest_[0]) {
        newestFirst_ = 0;
    } else if (sign == newest_[0]) {
        newestFirst_ = 1;
    } else {
        return InvalidSwitch(first);
    }
    // Every leading copy of the sign is skipped, so a doubled sign before 25 still reads as 25. A
    // text made only of signs leaves rest empty.
    std::size_t start = first.find_first_not_of(sign);
    std::string rest = start == std::string::npos ? std::string() : first.substr(start);
    if (!IsDecimalText(rest)) return InvalidSwitch(rest);
    uint32_t count = 0;
    // A zero count is refused because count_ 0 means every entry in WriteSelected.
    if (!helper_.ParseDecimal(rest, count) || count == 0) return InvalidSwitch(rest);
    count_ = count;
    return QW_DebugErrorMessage();
}

void Log::WriteEntries(const std::vector<QW_EventLogEntry>& entries) {
    WriteSelected(entries.size(), [&](std::size_t i) -> const QW_EventLogEntry& { return entries[i]; });
}

void Log::WriteEntries(const QW_EventLog& log) {
    WriteSelected(log.GetNumberOfEntries(),
                  [&](std::size_t i) -> const QW_EventLogEntry& { return *log.GetEntryAt(static_cast<unsigned int>(i)); });
}

template <class EntryAt>
void Log::WriteSelected(std::size_t held, EntryAt entryAt) {
    std::size_t count = count_;
    // A count_ of 0, or one above held, selects every held entry. For example, with held 100 and
    // count_ 10, newest first walks indices 99 down to 90.
    if (count == 0 || count > held) count = held;
    std::string line;
    for (std::size_t walked = 0; walked < count; ++walked) {
        const QW_EventLogEntry& entry = entryAt(newestFirst_ ? held - 1 - walked : walked);
        // The filters skip entries inside the counted window rather than widen it, so fewer than
        // count lines may appear. The fault filter wins when both flags are set.
        if (faultEntries_) {
            if (entry.GetExtendedCode1() == 0 && entry.GetExtendedCode2() == 0) continue;
        } else if (eventCodeFilter_) {
            if (entry.GetEventCode() < eventCode_) continue;
        }
        // One line buffer for every entry: a large log has tens of thousands.
        line.clear();
        AppendLogEntry(line, entry);
        output_ << line;
        EndLine();
    }
}
