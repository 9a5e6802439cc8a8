// The host-connection lines of the subsystem summary.
#include <cstdio>

#include "foundation/qw_raidxx_globals.h"
#include "manage/qw_host_connection.h"

namespace {

// printf-style into a string of any length: long host or device names are
// never cut.
std::string Format(const char* format, int number, const std::string& a, const std::string& b,
                   const char* c) {
    // Measuring call: with a null buffer and size 0, snprintf writes nothing and returns the
    // length without the terminating null; a negative (encoding error) or zero result gives an
    // empty string.
    int n = std::snprintf(nullptr, 0, format, number, a.c_str(), b.c_str(), c);
    if (n <= 0) return std::string();
    // One extra byte holds the null snprintf always writes; the resize drops it, so a 60-character
    // line uses a 61-byte buffer and ends as a 60-character string.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, number, a.c_str(), b.c_str(), c);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

void QW_RAIDXX_GLOBALS::OutputConnections(const std::vector<const QW_HostConnection*>& connections,
                                          std::vector<std::string>& lines) {
    // Nulls are skipped in the count and in the numbering alike: for {a, null, b} the count line
    // says 2 and b becomes Connection #1.
    int present = 0;
    for (const QW_HostConnection* c : connections) present += c != nullptr ? 1 : 0;
    char count[96];
    std::snprintf(count, sizeof count, "There are %d connection(s) to this subsystem", present);
    lines.emplace_back(count);
    int i = 0;
    for (const QW_HostConnection* c : connections) {
        if (c == nullptr) continue;
        lines.push_back(Format("Connection #%d is located on host %s at device location %s, suffix %s",
                               i, c->GetHostName(), c->GetDeviceName(),
                               QW_RAIDXX_GLOBALS::GetSuffixAsString(c->GetSuffix())));
        lines.push_back("Description: " + c->GetDescription());
        lines.push_back("Array name: " + c->GetArrayName());
        lines.push_back("Contact person: " + c->GetContactPerson());
        ++i;
    }
}
