/*
 * Turns a version text a.b.c into one number and compares versions by that number. VersionValue
 * splits the text at every dot, checks the first three parts with IsNumber and weighs them 100000,
 * 1000 and 1. VersionAtLeast compares two such values, and any text that cannot be valued counts
 * as 0.
 */
#include "environment/version.h"

#include <string>
#include <vector>

#include "environment/fault.h"
#include "environment/numeric.h"

namespace kv {
namespace {

// Takes leading blanks, an optional sign, digits with at most one dot, and then only blanks. " 2 "
// passes, while "2 3", "1e3", "-" and an empty part fail.
bool IsNumber(std::string_view s) {
    // A part "is a number" when it holds digits, optionally around blanks and one ".".
    bool digit = false;
    bool dot = false;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !dot) {
            dot = true;
        } else if (c == ' ') {
            while (i < s.size() && s[i] == ' ')
                ++i;
            return digit && i == s.size();
        } else {
            return false;
        }
    }
    return digit;
}

}  // namespace

double VersionValue(std::string_view version) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Splits at every dot, so an empty part between two dots ("2..0") is kept and then fails
    // IsNumber.
    while (true) {
        std::size_t p = version.find('.', start);
        parts.push_back(version.substr(start, p == std::string_view::npos ? p : p - start));
        if (p == std::string_view::npos)
            break;
        start = p + 1;
    }
    if (parts.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (!IsNumber(parts[i]))
            return 0;
    }
    try {
        // For "2.2.270" this gives 200000 + 2000 + 270 = 202270. Parts past the third are never
        // read.
        return 100000 * NumericValue(parts[0]) + 1000 * NumericValue(parts[1]) +
               NumericValue(parts[2]);
    } catch (const Fault&) {
        // A part too large for a number is no number either.
        return 0;
    }
}

bool VersionAtLeast(std::string_view minimum, std::string_view version) {
    // An empty minimum passes before either text is valued. A minimum that cannot be valued counts
    // as 0, so any version meets it.
    if (minimum.empty())
        return true;
    return VersionValue(version) >= VersionValue(minimum);
}

}  // namespace kv
