#pragma once

#include <string>

namespace kv {

// A number in general format: integers without decimals, otherwise up to 15
// significant digits in the shortest form, "." as decimal point, exponent form
// (1E+15, 1E-05) for very large or very small magnitudes.
std::string GeneralNumberText(double value);
// A date serial number (days since 1899-12-30) as a short date.
std::string DateText(double serial);

}  // namespace kv
