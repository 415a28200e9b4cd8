#include "workbook/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    EXPECT_EQ(DaysFromCivil(1900, 3, 1), 61);
    EXPECT_EQ(DaysFromCivil(2020, 12, 31), 44196);
    EXPECT_EQ(DaysFromCivil(2000, 2, 29), 36585);
}

}  // namespace
}  // namespace kv
