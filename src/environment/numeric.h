#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

// "Numeric value" of a text: its longest numeric prefix with "." as the decimal
// point; blanks, tabs and line feeds are skipped anywhere in it. "&H" and "&O"
// prefixes read hexadecimal and octal. A text without a number gives 0.
double NumericValue(std::string_view text);

// Conversion to a 16-bit integer: round half to even, and the fault "Overflow"
// (thrown as kv::Fault) outside -32768..32767 or for a value that is not finite.
std::int16_t ToInt16(double value);
// The same for 32-bit integers.
std::int32_t ToInt32(double value);

// Round half to even, as the 16-bit conversion does, without the range check.
double RoundHalfEven(double value);

// 16-bit integer of a text's numeric value (may throw "Overflow").
inline std::int16_t IntegerValue(std::string_view text) {
    return ToInt16(NumericValue(text));
}

// 16-bit arithmetic that leaves the range is the fault "Overflow".
std::int16_t Add16(std::int16_t a, std::int16_t b);

}  // namespace kv
