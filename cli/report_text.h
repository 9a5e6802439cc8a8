// Small value formats shared by the report commands.
#pragma once

#include <cstdint>
#include <string>

namespace clireport {

// The number with a leading "0" when below 10 ("7" -> "07", "12" -> "12").
std::string TwoDigits(int value);
// A revision as major, ".", minor, ".", pass, minor and pass with a leading
// "0" when below 10 (7, 3, 12 -> "7.03.12").
std::string RevisionText(int major, int minor, int pass);
// The value as an unsigned 32-bit decimal number (a negative int prints as
// the large number its bits make).
std::string Unsigned(int64_t value);
// A text field as the array fills it: up to its first zero byte. Fixed-width
// fields arrive padded with zero bytes, which no report may carry.
std::string FieldText(const std::string& field);

}  // namespace clireport
