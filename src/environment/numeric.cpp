/*
 * Turns text into numbers the way the header describes, and converts doubles to 16- and 32-bit
 * integers, raising fault::kOverflow for anything out of range. NumericValue first tries a short
 * path for plain signed whole numbers of up to 16 characters. Any other text has its blanks, tabs
 * and line feeds removed, then goes to RadixValue for "&" prefixes or is rebuilt into a clean
 * decimal string that std::from_chars reads. ToInt16, ToInt32 and Add16 raise that same fault for
 * every range failure.
 */
#include "environment/numeric.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "environment/fault.h"

namespace kv {
namespace {

// Carriage returns are not skipped, so "1\r2" reads as 1.
bool IsSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The text without the characters that the reader skips.
std::string Compact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!IsSkipped(c))
            out.push_back(c);
    }
    return out;
}

// Reads digits of the given radix from pos and stops at the first character that is not one, so
// "&H1G" gives 1 and "&Hxyz" gives 0. The result is then reinterpreted by width: &HFFFF becomes -1
// as a 16-bit value, &H10000 stays 65536 as a 32-bit value, and anything above 32 bits is an
// overflow.
double RadixValue(const std::string& s, std::size_t pos, int radix) {
    // Hexadecimal and octal literals are 16-bit (or 32-bit with a trailing &) two's
    // complement values.
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; pos < s.size(); ++pos) {
        char c = s[pos];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            break;
        }
        // In octal an 8 or 9 ends the number, as any other non-digit would.
        if (d >= radix)
            break;
        v = v * radix + d;
        // Leading zeros do not count towards the 64 bits.
        if (v != 0 && ++digits > 16)
            fault::Raise(fault::kOverflow);
    }
    if (v <= 0xFFFF)
        return static_cast<double>(static_cast<std::int16_t>(v));
    if (v <= 0xFFFFFFFFull)
        return static_cast<double>(static_cast<std::int32_t>(v));
    fault::Raise(fault::kOverflow);
}

}  // namespace

double NumericValue(std::string_view text) {
    // Most values are short plain numbers: read them without building strings.
    if (!text.empty() && text.size() <= 16) {
        std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
        if (i < text.size()) {
            // With at most 16 characters the int64 cannot overflow, since 16 decimal digits stay
            // far below its limit.
            std::int64_t v = 0;
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                v = v * 10 + (text[i] - '0');
            // Only when every character after the sign is a digit; "-", "12 " or "1.5" fall
            // through to the full read.
            if (i == text.size()) {
                const double d = static_cast<double>(v);
                // Negating after the conversion keeps "-0" as negative zero, as the from_chars
                // path does for "-0.0".
                return text[0] == '-' ? -d : d;
            }
        }
    }
    const std::string s = Compact(text);
    std::size_t i = 0;
    // "&" alone has no radix letter and falls through to the decimal read, giving 0; "&17" without
    // a letter reads octal from the first digit.
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'h' || s[1] == 'H')
            return RadixValue(s, 2, 16);
        if (s[1] == 'o' || s[1] == 'O')
            return RadixValue(s, 2, 8);
        return RadixValue(s, 1, 8);
    }
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        number.push_back(s[i++]);
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        number.push_back(s[i++]);
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        number.push_back(s[i++]);
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            number.push_back(s[i++]);
            digits = true;
        }
    }
    // No digit before or after the point, as in "-", "." or "abc": the text has no number.
    if (!digits)
        return 0.0;
    // "D" is taken as an exponent letter and rewritten to "e" for from_chars; the exponent is kept
    // only with at least one digit, so "1E" and "1e+" read as 1.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exponent.push_back(s[j++]);
        bool exp_digits = false;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            exponent.push_back(s[j++]);
            exp_digits = true;
        }
        if (exp_digits)
            number += exponent;
    }
    // std::from_chars is exact and does not depend on the C locale.
    double value = 0.0;
    const char* first = number.data();
    // from_chars rejects a leading "+", while a leading "-" is part of its grammar.
    if (*first == '+')
        ++first;
    auto result = std::from_chars(first, number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a double: an overflow like the platform's; too small: zero.
        bool tiny = number.find("e-") != std::string::npos;
        if (!tiny)
            fault::Raise(fault::kOverflow);
        return 0.0;
    }
    return value;
}

// std::nearbyint follows the current rounding mode; in the default mode 2.5 gives 2 and 3.5 gives
// 4.
double RoundHalfEven(double value) {
    return std::nearbyint(value);
}

std::int16_t ToInt16(double value) {
    // NaN must be rejected here, since both range comparisons below are false for it.
    if (!std::isfinite(value))
        fault::Raise(fault::kOverflow);
    double r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
    // Rounding comes before the check, so 32767.4 becomes 32767 and passes while 32767.5 becomes
    // 32768 and fails.
    if (r < -32768.0 || r > 32767.0)
        fault::Raise(fault::kOverflow);
    return static_cast<std::int16_t>(r);
}

std::int32_t ToInt32(double value) {
    if (!std::isfinite(value))
        fault::Raise(fault::kOverflow);
    double r = std::nearbyint(value);
    if (r < -2147483648.0 || r > 2147483647.0)
        fault::Raise(fault::kOverflow);
    return static_cast<std::int32_t>(r);
}

namespace {
std::int16_t Checked(int v) {
    if (v < -32768 || v > 32767)
        fault::Raise(fault::kOverflow);
    return static_cast<std::int16_t>(v);
}
}  // namespace

std::int16_t Add16(std::int16_t a, std::int16_t b) {
    // The sum is formed in int, where two 16-bit values cannot overflow, and only then
    // range-checked: 32767 + 1 gives 32768 and raises.
    return Checked(int{a} + int{b});
}

}  // namespace kv
