/*
 * Formats report values as text: numbers padded to two digits, three-part revisions, numbers as
 * unsigned 32-bit values, and fixed-width fields cut at their first zero byte.
 */
#include "cli/report_text.h"

namespace clireport {

std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    return value >= 0 && value < 10 ? "0" + text : text;
}

std::string RevisionText(int major, int minor, int pass) {
    return std::to_string(major) + "." + TwoDigits(minor) + "." + TwoDigits(pass);
}

std::string Unsigned(int64_t value) { return std::to_string(static_cast<uint32_t>(value)); }

std::string FieldText(const std::string& field) { return field.substr(0, field.find('\0')); }

}  // namespace clireport
