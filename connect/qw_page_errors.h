// The errors the page classes raise: values of the access library, whose
// application-and-revision text is the library's banner, and the texts of
// their descriptions.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/qw_error.h"

// An error value of the library: its banner, the origin and the description
// given, and the four debug values.
QW_DebugErrorMessage QW_PageError(const char* origin, const char* description, uint32_t debug1 = 0,
                                  uint32_t debug2 = 0, uint32_t debug3 = 0, uint32_t debug4 = 0);

// Descriptions of the page errors.
namespace qw_page_text {
inline constexpr char kValueOutOfRange[] = "Value out of range";
inline constexpr char kInvalidEnclosureCount[] = "Invalid number of enclosures";
inline constexpr char kInvalidLCCCount[] = "Invalid number of LCCs";
inline constexpr char kInvalidPowerSupplyCount[] = "Invalid number of power supplies";
inline constexpr char kInvalidFanCount[] = "Invalid number of fans";
inline constexpr char kInvalidSPSCount[] = "Invalid number of stand-by power supplies";
inline constexpr char kInvalidDiskCount[] = "Invalid number of disks";
inline constexpr char kInvalidFeatureCount[] = "Invalid number of Pg 37 features";
inline constexpr char kInvalidParameterCount[] = "Invalid number of Pg 37 parameters";
}  // namespace qw_page_text
