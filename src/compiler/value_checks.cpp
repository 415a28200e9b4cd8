/*
 * Turns cell texts into the fixed-point integers that macro calls receive, and tells whether a
 * text is a number. IsNumber trims blanks, then accepts either an "&H"/"&O" radix form or a
 * decimal that ParseDecimal splits into sign, digits and a power of ten. ScaleNumber first tries a
 * fast path for plain decimals of up to 15 digits, which scale exactly in 64 bits. Anything else
 * is parsed again and compared with the 32-bit bounds divided by the scale. It is then scaled on
 * its decimal digits by ScaledTruncated, so no binary rounding creeps in. Overflows and faults
 * become warnings on the CompileRun and the substitute texts "999999999" or "-999999999".
 */
#include "compiler/value_checks.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/text.h"

namespace kv {

namespace {

// A decimal number split into its parts: sign, digits without the point, and
// the power of ten of the last digit.
struct Decimal {
    bool negative = false;
    // Leading zeros are kept and the value is digits times 10^exponent: "1.5E-1" gives digits "15"
    // and exponent -2.
    std::string digits;
    long long exponent = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Only spaces and tabs are trimmed; any other whitespace leaves the text a non-number.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Needs "&", an optional H or O marker and at least one digit; without a marker the digits must be
// octal, so "&17" passes and "&H" or "&8" does not.
bool IsRadixNumber(std::string_view s) {
    if (s.size() < 2 || s[0] != '&')
        return false;
    std::size_t i = 1;
    bool hex = false;
    if (s[1] == 'h' || s[1] == 'H') {
        hex = true;
        ++i;
    } else if (s[1] == 'o' || s[1] == 'O') {
        ++i;
    }
    if (i >= s.size())
        return false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        bool ok = hex ? (IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                      : (c >= '0' && c <= '7');
        if (!ok)
            return false;
    }
    return true;
}

// At least one digit is needed on either side of the point, so "." and "-" fail; any character
// left over, as in "1 2", also fails.
std::optional<Decimal> ParseDecimal(std::string_view s) {
    Decimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        d.negative = s[i++] == '-';
    bool any = false;
    long long fraction = 0;
    while (i < s.size() && IsDigit(s[i])) {
        d.digits.push_back(s[i++]);
        any = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            d.digits.push_back(s[i++]);
            ++fraction;
            any = true;
        }
    }
    if (!any)
        return std::nullopt;
    long long exp = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negative = s[i++] == '-';
        // E and D both mark the exponent, and digits must follow its sign, so "1e" and "1e+" are
        // not numbers.
        if (i >= s.size() || !IsDigit(s[i]))
            return std::nullopt;
        while (i < s.size() && IsDigit(s[i])) {
            // Accumulation stops growing past 100000, which keeps the long long from overflowing
            // while still pushing such exponents out of double range.
            if (exp < 100000)
                exp = exp * 10 + (s[i] - '0');
            ++i;
        }
        if (negative)
            exp = -exp;
    }
    if (i != s.size())
        return std::nullopt;
    // Each digit after the point lowers the exponent by one: "12.345" gives digits "12345",
    // fraction 3, exponent -3.
    d.exponent = exp - fraction;
    return d;
}

double ToDouble(const Decimal& d) {
    // The digits and exponent are rebuilt as text so that from_chars rounds only once; when it
    // reports out of range, "1e400" becomes infinity and "1e-400" zero.
    std::string text = d.digits + "e" + std::to_string(d.exponent);
    double v = 0.0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large: beyond any bound; too small: zero.
        bool tiny = d.exponent < 0;
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return d.negative ? -v : v;
}

// value * 10^decimals truncated towards zero, computed on the decimal digits so
// that 0.29 with two decimals is 29 and not 28.
long long ScaledTruncated(const Decimal& d, int decimals) {
    // shift is how many places the digits move: a negative shift drops trailing digits, which
    // truncates towards zero, and a positive one appends zeros. For "0.29" with 2 decimals the
    // exponent is -2, so the shift is 0 and digits "029" give 29.
    long long shift = d.exponent + decimals;
    std::string digits = d.digits;
    if (shift < 0) {
        long long drop = -shift;
        if (drop >= static_cast<long long>(digits.size()))
            return 0;
        digits.resize(digits.size() - static_cast<std::size_t>(drop));
    } else {
        // An upward shift of more than 30 places raises the overflow fault, which ScaleNumber
        // turns into a warning.
        if (shift > 30)
            fault::Raise(fault::kOverflow);
        digits.append(static_cast<std::size_t>(shift), '0');
    }
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    digits.erase(0, first);
    // Thirteen significant digits already exceed the 32-bit range, so longer strings raise the
    // fault before the accumulation below could overflow.
    if (digits.size() > 12)
        fault::Raise(fault::kOverflow);
    long long v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return d.negative ? -v : v;
}

}  // namespace

bool IsNumber(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    if (s.empty())
        return false;
    // Radix forms are tried first because ParseDecimal rejects the leading "&".
    if (IsRadixNumber(s))
        return true;
    return ParseDecimal(s).has_value();
}

std::string ScaleNumber(CompileRun& run, std::string_view value, int decimals,
                        std::int16_t call_line, std::int16_t entry_index) {
    std::string_view s = TrimBlanks(value);
    // An empty or blank cell gives the empty parameter without a warning.
    if (s.empty())
        return {};
    // The clamp keeps kPowers[decimals] inside the table: -1 decimals behaves as 0 and 12 as 9.
    if (decimals < 0)
        decimals = 0;
    if (decimals > 9)
        decimals = 9;
    static constexpr long long kPowers[] = {1LL,
                                            10LL,
                                            100LL,
                                            1000LL,
                                            10000LL,
                                            100000LL,
                                            1000000LL,
                                            10000000LL,
                                            100000000LL,
                                            1000000000LL,
                                            10000000000LL,
                                            100000000000LL,
                                            1000000000000LL,
                                            10000000000000LL,
                                            100000000000000LL,
                                            1000000000000000LL};
    // A plain decimal of up to 15 digits (most values) is exact in 64 bits:
    // scaled and truncated without the decimal machinery below. Values near or
    // beyond the limits take the full route, which reports them.
    {
        std::size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
        long long mantissa = 0;
        int digits = 0;
        int places = -1;  // digits after the point; -1 before it
        // The loop stops after a 16th digit, so digits > 15 sends the text to the full route; a
        // second point, an exponent or any other character also ends the loop early.
        for (; i < s.size() && digits <= 15; ++i) {
            const char c = s[i];
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + (c - '0');
                ++digits;
                if (places >= 0)
                    ++places;
            } else if (c == '.' && places < 0) {
                places = 0;
            } else {
                break;
            }
        }
        // The fast path needs the whole text consumed and 1 to 15 digits: "12.345" gives mantissa
        // 12345 and places 3.
        if (i == s.size() && digits > 0 && digits <= 15) {
            if (places < 0)
                places = 0;
            const bool negative = s[0] == '-';
            const double magnitude =
                static_cast<double>(mantissa) / static_cast<double>(kPowers[places]);
            const double scale = static_cast<double>(kPowers[decimals]);
            // The bound is checked in doubles before the integer arithmetic so that mantissa times
            // a power of ten cannot overflow. "2147484" with 3 decimals fails it and goes on to be
            // reported below.
            const bool in_range =
                negative ? -magnitude >= -2147483648.0 / scale : magnitude <= 2147483647.0 / scale;
            if (in_range) {
                // The integer mantissa is scaled exactly: "12.345" with 2 decimals is 12345 / 10 =
                // 1234, and "5." with 2 decimals is 5 * 100 = 500.
                long long scaled = decimals >= places ? mantissa * kPowers[decimals - places]
                                                      : mantissa / kPowers[places - decimals];
                if (negative)
                    scaled = -scaled;
                if (scaled >= -2147483648LL && scaled <= 2147483647LL)
                    return IntText(scaled);
            }
        }
    }
    // A text that is neither a radix form nor a decimal, such as "12abc" or "1,5", gives the empty
    // parameter without a warning.
    bool radix = IsRadixNumber(s);
    std::optional<Decimal> decimal;
    if (!radix) {
        decimal = ParseDecimal(s);
        if (!decimal)
            return {};
    }
    const double scale = static_cast<double>(kPowers[decimals]);
    // The bounds are compared with the unscaled value, so a value past them by even a fraction
    // that truncation would drop is reported: "2147483.6475" with 3 decimals gives "999999999".
    const double upper = 2147483647.0 / scale;
    const double lower = -2147483648.0 / scale;
    auto where = [&] { return IntText(entry_index) + " of the line " + IntText(call_line); };
    try {
        // Radix texts are scaled in doubles ("&H1F" is 31); decimals are scaled on their digits by
        // ScaledTruncated.
        double x = radix ? NumericValue(s) : ToDouble(*decimal);
        if (x > upper) {
            run.Warn("*** Warning : overflow in the value " + where());
            return "999999999";
        }
        if (x < lower) {
            run.Warn("*** Warning : overflow in the value " + where());
            return "-999999999";
        }
        long long scaled = radix ? static_cast<long long>(std::trunc(x * scale))
                                 : ScaledTruncated(*decimal, decimals);
        // A scaled result still outside 32 bits raises the fault and is reported as an error in
        // the value.
        if (scaled > 2147483647LL || scaled < -2147483648LL)
            fault::Raise(fault::kOverflow);
        return IntText(scaled);
    } catch (const Fault& f) {
        run.Warn("*** Warning : error in the value " + where() + "\r\n" + f.description());
        return "999999999";
    }
}

}  // namespace kv
