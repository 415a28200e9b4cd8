#include "workbook/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    // is far more precise than 15 digits). Otherwise round with printf. Built in
    // place: number cells are read by the million.
    char* end = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific).ptr;
    *end = '\0';
    char digits[40];
    std::size_t count = 0;
    auto collect = [&] {
        count = 0;
        for (const char* p = buf; *p != 'e' && *p != '\0'; ++p) {
            if (*p >= '0' && *p <= '9')
                digits[count++] = *p;
        }
    };
    collect();
    if (count > 15) {
        std::snprintf(buf, sizeof buf, "%.14e", value);
        collect();
    }
    const bool negative = buf[0] == '-';
    const char* e = std::strchr(buf, 'e');
    const int exponent = e != nullptr ? std::atoi(e + 1) : 0;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    std::string out;
    out.reserve(32);
    if (negative)
        out += '-';
    if (exponent >= 15 || exponent < -4) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, count - 1);
        }
        char eb[16];
        std::snprintf(eb, sizeof eb, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += eb;
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, count);
    } else {
        const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
        if (count <= int_len) {
            out.append(digits, count);
            out.append(int_len - count, '0');
        } else {
            out.append(digits, int_len);
            out += '.';
            out.append(digits + int_len, count - int_len);
        }
    }
    return out;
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
