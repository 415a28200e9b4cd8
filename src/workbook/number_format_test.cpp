/*
 * Checks the general number text and the date text against fixed tables of expected strings. It
 * also compares GeneralNumberText over 200000 pseudo-random doubles with FifteenDigitText, an
 * independent rebuild of the same text from printf's 15-significant-digit rounding. Each random
 * result must also read back to the same 15-digit rounding and stay within the digit count.
 */
#include "workbook/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

namespace kv {
namespace {

TEST(GeneralNumberText, Table) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-7, "-7"},
        {42, "42"},
        {3.5, "3.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},  // 15 significant digits hide the binary error
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1234567.891, "1234567.891"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1E+15"},
        {1234567890123456, "1.23456789012346E+15"},
        {9.999999999999999e14, "1E+15"},  // rounding carries into the exponent
        {1e20, "1E+20"},
        {-2.5e100, "-2.5E+100"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "1E-05"},
        {1.5e-5, "1.5E-05"},
        {-0.000001, "-1E-06"},
        {1e-300, "1E-300"},
        {2147483648.0, "2147483648"},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::nan(""), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeneralNumberText(c.value), c.text) << c.value;
}

// Whatever path a number takes, its text is the value rounded to 15
// significant digits: it reads back to a number with the same 15-digit
// rounding, and has no more digits than that.
// The general text built straight from the 15-digit rounding, as a check of
// the product's shorter routes.
std::string FifteenDigitText(double v) {
    char b[64];
    // "%.14e" prints one digit before the point and fourteen after, so printf does the
    // 15-significant-digit rounding; 1234567890123456 prints as "1.23456789012346e+15".
    std::snprintf(b, sizeof b, "%.14e", v);
    const bool negative = b[0] == '-';
    const char* p = b + (negative ? 1 : 0);
    std::string digits;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += *p;
    }
    const int exponent = std::atoi(p + 1);
    // Trailing zeros go, but one digit always stays: 1e15 leaves "1", and 0.5 leaves "5".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = negative ? "-" : "";
    // The same thresholds as the header: exponent 14 stays plain (999999999999999), 15 and -5
    // switch to E form.
    if (exponent >= 15 || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char e[16];
        // The exponent has at least two digits and its sign: 1e-5 gives "E-05", 1e-300 gives
        // "E-300".
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += e;
    } else if (exponent < 0) {
        // Zeros between the point and the first digit: 0.00012345 has exponent -4 and digits
        // "12345", giving "0." + "000" + "12345".
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // Exponent e means e + 1 digits before the point: 1234567.891 has exponent 6, so "1234567"
        // then ".891".
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        // Short digit strings are padded to the whole part: 1e14 leaves digits "1" with whole 15,
        // so fourteen zeros follow.
        if (digits.size() <= whole)
            out += digits + std::string(whole - digits.size(), '0');
        else
            out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return out;
}

TEST(GeneralNumberText, AlwaysTheFifteenDigitRounding) {
    // The fixed seed makes any failing value reproducible.
    std::mt19937_64 random(7);
    auto round15 = [](double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.14e", v);
        return std::string(b);
    };
    for (int i = 0; i < 200000; ++i) {
        double v;
        switch (i % 4) {
            case 0:  // any bit pattern
                // Raw bit patterns also produce NaNs, infinities and subnormals; the non-finite
                // ones are dropped below.
                v = std::bit_cast<double>(random());
                break;
            case 1:  // decimals as people type them
                v = static_cast<double>(static_cast<std::int64_t>(random() % 2000000) - 1000000) /
                    std::pow(10.0, static_cast<double>(random() % 8));
                break;
            case 2:  // results of arithmetic
                v = (static_cast<double>(random() % 100000) / 7.0) * 0.1;
                break;
            default:  // 15 and 16 digits
                // Up to sixteen digits with one after the point, right at the border of 15-digit
                // rounding.
                v = static_cast<double>(random() % 9999999999999999ull) / 10.0;
                break;
        }
        // Zero and non-finite values are covered by the table instead.
        if (!std::isfinite(v) || v == 0)
            continue;
        std::string text = GeneralNumberText(v);
        ASSERT_EQ(text, FifteenDigitText(v)) << v;
        double back = std::strtod(text.c_str(), nullptr);
        // Reading the text back and rounding again must land on the same 15 digits.
        ASSERT_EQ(round15(back), round15(v)) << text;
        std::size_t digits = 0;
        for (char c : text.substr(0, text.find('E')))
            digits += c >= '0' && c <= '9';
        // Plain forms starting "0." also count the zero before the point and up to four zeros
        // ahead of the first significant digit.
        ASSERT_LE(digits, 15u + (text.rfind("0.", 0) == 0 || text.rfind("-0.", 0) == 0 ? 5u : 0u))
            << text;
    }
}

TEST(DateText, Table) {
    struct Case {
        double serial;
        const char* text;
    };
    const Case cases[] = {
        {44196, "31.12.2020"},
        {36526, "01.01.2000"},
        {36526.5, "01.01.2000 12:00:00"},
        {44196.999999, "01.01.2021"},  // rounds to the next midnight
        {44196 + 1.0 / 86400, "31.12.2020 00:00:01"},
        {0.75, "18:00:00"},
        {0, "00:00:00"},
        {1, "01.01.1900"},
        {59, "28.02.1900"},
        {60, "29.02.1900"},  // the leap day spreadsheets count
        {61, "01.03.1900"},
        {2958465, "31.12.9999"},
        {2958466, "2958466"},
        {-1, "-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateText(c.serial), c.text) << c.serial;
}

TEST(DaysFromCivil, MatchesSerials) {
    EXPECT_EQ(DaysFromCivil(1899, 12, 30), 0);
    // From serial 61 on, the civil count matches the spreadsheet serials; below it they differ by
    // the counted 1900 leap day.
    EXPECT_EQ(DaysFromCivil(1900, 3, 1), 61);
    EXPECT_EQ(DaysFromCivil(2020, 12, 31), 44196);
    EXPECT_EQ(DaysFromCivil(2000, 2, 29), 36585);
}

}  // namespace
}  // namespace kv
