#include "workbook/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kv {

std::string GeneralNumberText(double value) {
    if (value == 0.0 || !std::isfinite(value))
        return "0";
    char buf[64];
    // A whole number below 10^15 shows all its digits; most cells are such.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return std::string(buf,
                           std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value)).ptr);
    // The shortest form that reads back as the same double; when it has at most
    // 15 significant digits it is also the value rounded to 15 digits (a double
    // is far more precise than 15 digits). Otherwise round with printf.
    auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    std::string s(buf, end);
    std::size_t significant =
        s.find('e') - (s[0] == '-' ? 1 : 0) - (s.find('.') != std::string::npos ? 1 : 0);
    if (significant > 15) {
        std::snprintf(buf, sizeof buf, "%.14e", value);
        s = buf;
    }
    std::size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string mantissa = s.substr(0, e);
    bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out;
    if (exponent >= 15 || exponent < -4) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char eb[16];
        std::snprintf(eb, sizeof eb, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += eb;
    } else if (exponent < 0) {
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            out = digits + std::string(int_len - digits.size(), '0');
        } else {
            out = digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return negative ? "-" + out : out;
}

long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Howard Hinnant's days_from_civil, shifted to 1899-12-30 (-25569 from 1970).
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

namespace {

void CivilFromDays(long days, long& y, long& m, long& d) {
    long z = days - 25569 + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

}  // namespace

std::string DateText(double serial) {
    if (!(serial >= 0.0 && serial < 2958466.0))
        return GeneralNumberText(serial);
    // Whole seconds first, so 0.99999999 becomes the next day at 00:00:00.
    long long seconds = std::llround(serial * 86400.0);
    long days = static_cast<long>(seconds / 86400);
    long time = static_cast<long>(seconds % 86400);
    if (days > 2958465)
        return GeneralNumberText(serial);
    char buf[64];
    std::string date;
    if (days > 0) {
        long y, m, d;
        if (days == 60) {
            // The day spreadsheets count although 1900 was no leap year.
            y = 1900, m = 2, d = 29;
        } else {
            // Below 61 spreadsheets count from 1899-12-31.
            CivilFromDays(days < 60 ? days + 1 : days, y, m, d);
        }
        std::snprintf(buf, sizeof buf, "%02ld.%02ld.%04ld", d, m, y);
        date = buf;
    }
    if (time == 0 && days > 0)
        return date;
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", time / 3600, time / 60 % 60, time % 60);
    return date.empty() ? std::string(buf) : date + " " + buf;
}

}  // namespace kv
