#include "workbook/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace kv {

namespace {

// Writes the general-format text of `value` to `dst` (64 bytes) and returns its
// length; no string is built, as number cells are read by the million.
std::size_t WriteGeneralNumber(double value, char* dst) {
    if (value == 0.0 || !std::isfinite(value)) {
        dst[0] = '0';
        return 1;
    }
    // A whole number below 10^15 shows all its digits; most cells are such.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return static_cast<std::size_t>(
            std::to_chars(dst, dst + 64, static_cast<long long>(value)).ptr - dst);
    // A decimal with a few places, as people type them: the first whole m with
    // m / 10^k == |value| is the only decimal of at most 15 digits that reads
    // back as this double (division of two exact values rounds correctly), so
    // it is the text the general rule below would find, found without it.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e9) {
        static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
        static constexpr long long kWhole[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
        for (int k = 1; k <= 6; ++k) {
            const double m = std::nearbyint(magnitude * kScale[k]);
            if (m / kScale[k] != magnitude)
                continue;
            const auto whole = static_cast<long long>(m);
            long long fraction = whole % kWhole[k];
            if (fraction == 0)
                break;
            int places = k;
            while (fraction % 10 == 0) {
                fraction /= 10;
                --places;
            }
            char* out = dst;
            if (value < 0)
                *out++ = '-';
            out = std::to_chars(out, dst + 40, whole / kWhole[k]).ptr;
            *out++ = '.';
            char* first = out;
            out += places;
            for (char* p = out; p > first; fraction /= 10)
                *--p = static_cast<char>('0' + fraction % 10);
            return static_cast<std::size_t>(out - dst);
        }
    }
    // The shortest form that reads back as the same double; when it has at most
    // 15 significant digits it is also the value rounded to 15 digits (a double
    // is far more precise than 15 digits). Otherwise round with printf.
    char buf[64];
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
    char* out = dst;
    auto put = [&out](const char* from, std::size_t n) {
        std::memcpy(out, from, n);
        out += n;
    };
    if (negative)
        *out++ = '-';
    if (exponent >= 15 || exponent < -4) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            put(digits + 1, count - 1);
        }
        out += std::snprintf(out, 16, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    } else if (exponent < 0) {
        put("0.", 2);
        std::memset(out, '0', static_cast<std::size_t>(-exponent - 1));
        out += -exponent - 1;
        put(digits, count);
    } else {
        const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
        if (count <= int_len) {
            put(digits, count);
            std::memset(out, '0', int_len - count);
            out += int_len - count;
        } else {
            put(digits, int_len);
            *out++ = '.';
            put(digits + int_len, count - int_len);
        }
    }
    return static_cast<std::size_t>(out - dst);
}

}  // namespace

std::string GeneralNumberText(double value) {
    char buf[64];
    return std::string(buf, WriteGeneralNumber(value, buf));
}

void AssignGeneralNumberText(double value, std::string& out) {
    char buf[64];
    out.assign(buf, WriteGeneralNumber(value, buf));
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

// Whether a number format (its text) shows a date or a time: letters of days,
// months, years, hours or seconds outside quoted text, escapes and [colour]
// brackets, and more of them than digit placeholders.
bool IsDateFormatText(std::string_view f) {
    int date_chars = 0, number_chars = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '"') {
            std::size_t close = f.find('"', i + 1);
            if (close == std::string_view::npos)
                break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            std::size_t close = f.find(']', i + 1);
            if (close == std::string_view::npos)
                break;
            std::string_view inside = f.substr(i + 1, close - i - 1);
            // Elapsed times ([h]:mm) are times; colours and conditions are not.
            if (!inside.empty() && std::all_of(inside.begin(), inside.end(), [](char x) {
                    return x == 'h' || x == 'H' || x == 'm' || x == 'M' || x == 's' || x == 'S';
                })) {
                ++date_chars;
            }
            i = close;
        } else if (std::strchr("dDmMyYhHsS", c) != nullptr && c != '\0') {
            ++date_chars;
        } else if (c == '0' || c == '#' || c == '?') {
            ++number_chars;
        } else if (c == ';') {
            break;  // the first section decides
        }
    }
    // "General" has letters of neither kind.
    return date_chars > 0 && date_chars >= number_chars;
}

bool IsBuiltInDateFormat(int index) {
    return (index >= 14 && index <= 22) || (index >= 45 && index <= 47) ||
           (index >= 27 && index <= 36) || (index >= 50 && index <= 58);
}

// "2020-12-31" or "2020-12-31T14:30:00.5" as a serial day number counted the
// way spreadsheets count (with their 1900 leap day).
std::optional<double> ParseIsoDate(std::string_view v) {
    int y = 0, m = 0, d = 0;
    bool negative = !v.empty() && v.front() == '-';
    if (negative)
        v.remove_prefix(1);
    auto num = [&](int& out, char end) {
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
        if (ec != std::errc())
            return false;
        v.remove_prefix(static_cast<std::size_t>(p - v.data()));
        if (end != 0) {
            if (v.empty() || v.front() != end)
                return false;
            v.remove_prefix(1);
        }
        return true;
    };
    if (!num(y, '-') || !num(m, '-') || !num(d, 0))
        return std::nullopt;
    if (negative || m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    double serial =
        static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)));
    if (serial > 1 && serial < 61)
        serial -= 1;
    if (!v.empty() && v.front() == 'T') {
        v.remove_prefix(1);
        int hh = 0, mm = 0;
        if (!num(hh, ':') || !num(mm, ':'))
            return std::nullopt;
        std::string_view sec = v.substr(0, v.find_first_not_of("0123456789."));
        double ss = 0;
        std::from_chars(sec.data(), sec.data() + sec.size(), ss);
        serial += (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
    }
    return serial;
}

}  // namespace kv
