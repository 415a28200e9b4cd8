/*
 * Checks ScaleNumber and IsNumber against tables of cell texts. Each ScaleCase runs ScaleNumber on
 * a fresh CompileRun over an empty ApplicationDefinition and a recording view, then compares the
 * returned text and the warning count. The cases cover truncation towards zero, exact decimal
 * scaling, the 32-bit edges and their substitutes, clamped decimals, radix forms and texts that
 * are not numbers. A separate test checks the wording of the overflow warnings in the view's log.
 */
#include "compiler/value_checks.h"

#include <gtest/gtest.h>

#include "compiler/compile_test_support.h"

namespace kv {
namespace {

struct ScaleCase {
    const char* value;
    int decimals;
    const char* expected;
    // The number of warnings the run must record; each substituted case in the table expects
    // exactly one.
    int warnings;
};

class ScaleNumberTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleNumberTest, ScalesTruncatesAndSubstitutes) {
    const ScaleCase& c = GetParam();
    ApplicationDefinition app;
    testing::RecordingCompileView view;
    CompileRun run(app, view);
    EXPECT_EQ(ScaleNumber(run, c.value, c.decimals, 1, 0), c.expected) << c.value;
    EXPECT_EQ(run.warning_count, c.warnings) << c.value;
}

// "2" with 9 decimals gives 2000000000, within range, but "3" and "5" overflow; "7" with -1
// decimals is clamped to 0 and with 12 to 9, which overflows.
INSTANTIATE_TEST_SUITE_P(
    Values, ScaleNumberTest,
    ::testing::Values(
        ScaleCase{"12.345", 2, "1234", 0}, ScaleCase{"-12.345", 2, "-1234", 0},
        ScaleCase{"2147483647", 0, "2147483647", 0}, ScaleCase{"2147483648", 0, "999999999", 1},
        ScaleCase{"-2147483648", 0, "-2147483648", 0}, ScaleCase{"-2147483649", 0, "-999999999", 1},
        ScaleCase{"2147484", 3, "999999999", 1}, ScaleCase{"-2147484", 3, "-999999999", 1},
        ScaleCase{"2147483.647", 3, "2147483647", 0}, ScaleCase{"0.9", 0, "0", 0},
        ScaleCase{"-0.9", 0, "0", 0},
        // Decimal scaling: no binary artefacts such as 0.29 * 100 = 28.99...
        ScaleCase{"0.29", 2, "29", 0}, ScaleCase{"1.15", 2, "115", 0},
        ScaleCase{"4.35", 2, "435", 0}, ScaleCase{"1e2", 1, "1000", 0},
        ScaleCase{"1.5E-1", 2, "15", 0}, ScaleCase{" 7 ", 1, "70", 0}, ScaleCase{"+3", 0, "3", 0},
        ScaleCase{"&H1F", 0, "31", 0}, ScaleCase{"5", 9, "999999999", 1},
        ScaleCase{"1e400", 0, "999999999", 1}, ScaleCase{"1e-400", 0, "0", 0},
        // Plain decimals: more places than asked are cut, fewer are filled.
        ScaleCase{".5", 1, "5", 0}, ScaleCase{"5.", 2, "500", 0}, ScaleCase{"-0.5", 0, "0", 0},
        ScaleCase{"1.23456789", 3, "1234", 0}, ScaleCase{"-1.23456789", 9, "-1234567890", 0},
        ScaleCase{"0.000000000000001", 9, "0", 0}, ScaleCase{"2147483.6475", 3, "999999999", 1},
        ScaleCase{"-2147483.648", 3, "-2147483648", 0},
        ScaleCase{"-2147483.6481", 3, "-999999999", 1},
        ScaleCase{"123456789012345", 0, "999999999", 1},
        ScaleCase{"1234567890123456", 0, "999999999", 1},
        // Plain whole numbers up to nine digits, at the edges of the range.
        ScaleCase{"-0", 0, "0", 0}, ScaleCase{"214748364", 1, "2147483640", 0},
        ScaleCase{"-214748364", 1, "-2147483640", 0}, ScaleCase{"214748365", 1, "999999999", 1},
        ScaleCase{"-214748365", 1, "-999999999", 1}, ScaleCase{"-000000012", 2, "-1200", 0},
        ScaleCase{"0000000012", 2, "1200", 0}, ScaleCase{"2", 9, "2000000000", 0},
        ScaleCase{"3", 9, "999999999", 1}, ScaleCase{"7", -1, "7", 0},
        ScaleCase{"7", 12, "999999999", 1},
        // Not numbers: empty parameter, no warning.
        ScaleCase{"abc", 1, "", 0}, ScaleCase{"", 0, "", 0}, ScaleCase{"12abc", 0, "", 0},
        ScaleCase{"1,5", 0, "", 0}, ScaleCase{".", 0, "", 0}, ScaleCase{"1e", 0, "", 0}));

TEST(ScaleNumber, WarningsNameTheEntryAndTheLine) {
    ApplicationDefinition app;
    testing::RecordingCompileView view;
    CompileRun run(app, view);
    ScaleNumber(run, "99999999999", 0, 7, 2);
    ScaleNumber(run, "-99999999999", 0, 7, 5);
    EXPECT_EQ(run.warning_count, 2);
    EXPECT_EQ(view.log,
              "\r\n*** Warning : overflow in the value 2 of the line 7"
              "\r\n*** Warning : overflow in the value 5 of the line 7");
}

TEST(IsNumber, AcceptsTheUsualForms) {
    // Blanks around a number are allowed, "1." and ".5" need digits on only one side of the point,
    // and D works as an exponent marker like E.
    for (const char* yes : {"1", "-1", "1.", ".5", "1e5", "1D-2", "&HFF", "&O17", "  3  "}) {
        EXPECT_TRUE(IsNumber(yes)) << yes;
    }
    // " " trims to empty, "1 2" fails because inner blanks are not trimmed, "&HG" has a non-hex
    // digit and "1e+" has no exponent digits.
    for (const char* no : {"", " ", "-", "1..2", "&H", "&HG", "1 2", "x1", "1e+"}) {
        EXPECT_FALSE(IsNumber(no)) << no;
    }
}

}  // namespace
}  // namespace kv
