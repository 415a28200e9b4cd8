#include "workbook/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kv {

std::string GeneralNumberText(double value) {
    if (value == 0.0 || !std::isfinite(value)) return "0";
    char buf[64];
    // 15 significant digits, then the shortest form of that.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string s(buf);
    std::size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string mantissa = s.substr(0, e);
    bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    if (exponent >= 15 || exponent < -5) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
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

std::string DateText(double serial) {
    // Days since 1899-12-30, written as DD.MM.YYYY; outside years 1..9999 the number.
    if (!(serial >= -693593.0 && serial < 2958466.0)) return GeneralNumberText(serial);
    long days = static_cast<long>(std::floor(serial));
    // Civil-from-days (Howard Hinnant), shifted from 1970-01-01 (serial 25569).
    long z = days - 25569 + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    long d = doy - (153 * mp + 2) / 5 + 1;
    long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02ld.%02ld.%04ld", d, m, y);
    return buf;
}

}  // namespace kv
