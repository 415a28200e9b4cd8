/*
 * Checks NumericValue against a table of texts covering blanks, signs, fractions, exponents, radix
 * prefixes and texts without a number, then the integer conversions and their overflow fault.
 * Every expectation streams its input, so a failing case names itself.
 */
#include "environment/numeric.h"

#include <gtest/gtest.h>

#include <cmath>

#include "environment/fault.h"

namespace kv {
namespace {

TEST(NumericValue, ReadsTheNumericPrefix) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"12", 12},
        {"  12  ", 12},
        {"1 2", 12},
        {"1\t2\n3", 123},
        {"21265", 21265},
        {"2.1", 2.1},
        {"-3.5x", -3.5},
        {"+7", 7},
        {".5", 0.5},
        {"1e3", 1000},
        {"1E", 1},
        {"1,5", 1},
        {"&H10", 16},
        {"&HFFFF", -1},
        {"&O17", 15},
        {"3.", 3},
        {"12abc34", 12},
        {"1D2", 100},
        {"-", 0},
        {"+", 0},
        {"-12", -12},
        {"007", 7},
        {"9007199254740993", 9007199254740992},
        {"12345678901234567", 12345678901234568},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
    // Plain whole numbers take a short path: the sign of zero stays as the full read keeps it.
    EXPECT_TRUE(std::signbit(NumericValue("-0")));
    EXPECT_TRUE(std::signbit(NumericValue("-0.0")));
    EXPECT_FALSE(std::signbit(NumericValue("+0")));
}

// 2.5 to 2 and -2.5 to -2 show ties going to the even neighbour, not away from zero.
TEST(ToInt16, RoundsHalfToEvenAndChecksTheRange) {
    EXPECT_EQ(ToInt16(2.5), 2);
    EXPECT_EQ(ToInt16(3.5), 4);
    EXPECT_EQ(ToInt16(-2.5), -2);
    EXPECT_EQ(ToInt16(32767.4), 32767);
    EXPECT_EQ(ToInt16(-32768), -32768);
    // Each value must throw; reaching ADD_FAILURE means the call returned. 32767.5 fails because
    // it rounds up to 32768.
    for (double bad : {32767.5, 32768.0, -32769.0, 1e300}) {
        try {
            ToInt16(bad);
            ADD_FAILURE() << bad;
        } catch (const Fault& f) {
            // Overflow is fault number 6, described as "Overflow".
            EXPECT_EQ(f.number(), 6);
            EXPECT_EQ(f.description(), "Overflow");
        }
    }
    EXPECT_THROW(Add16(32767, 1), Fault);
}

TEST(NumericValue, RadixPrefixesAndLimits) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"&H7FFF", 32767},  {"&H8000", -32768},
        {"&H10000", 65536}, {"&H80000000", -2147483648.0},
        {"&HFFFFFFFF", -1}, {"&H0000000000000000000000001", 1},
        {"&Hxyz", 0},       {"&17", 15},
        {"1e-999", 0},
    };
    // The long "&H000...1" shows that leading zeros do not count toward the digit limit, and
    // "&Hxyz" that a prefix without digits gives 0.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
    // "&H100000000" is just above 32 bits, "&HFFFFFFFFFFFFFFFFF" has 17 significant digits, and
    // the last two exceed a double.
    for (const char* overflow : {"&H100000000", "&HFFFFFFFFFFFFFFFFF", "1e999", "-1e400"}) {
        try {
            NumericValue(overflow);
            ADD_FAILURE() << overflow;
        } catch (const Fault& f) {
            EXPECT_EQ(f.number(), 6) << overflow;
        }
    }
}

}  // namespace
}  // namespace kv
