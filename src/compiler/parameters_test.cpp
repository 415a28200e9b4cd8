#include "compiler/parameters.h"

#include <gtest/gtest.h>

#include "compiler/compile_test_support.h"
#include "environment/fault.h"

namespace kv {
namespace {

using testing::Entry;

// One data point with call lines 0..10 and text symbols, as a call line is built.
struct Fixture {
    Fixture() {
        app.dp_nbr = 1;
        for (int n = 0; n <= 10; ++n)
            run.text_symbols[n] = "Sym" + std::to_string(n) + "_";
        sheet.lines.resize(5);
        run.result = &sheet;
        run.call_line = 5;
    }
    DataPoint& dp() { return app.dp[1]; }
    CallLine& line() { return sheet.Line(5); }

    ApplicationDefinition app;
    SheetResult sheet;
    testing::RecordingCompileView view;
    // Declared last: members are built in declaration order, and the run is built from app and
    // view.
    CompileRun run{app, view};
};

struct ParameterCase {
    const char* item;  // name%percent, or a note
    FormatEntry entry;
    const char* value;
    const char* expected;
};

// Sets the entry's text length and its right-justify and fill-with-zeros flags.
FormatEntry With(FormatEntry e, std::int16_t text_length, bool rj = false, bool fz = false) {
    e.text_length = text_length;
    e.right_justify = rj;
    e.fill_with_zeros = fz;
    return e;
}

// Makes the entry take up to r values split at the separator.
FormatEntry Repeat(FormatEntry e, std::int16_t r, std::string separator = ",") {
    e.repeat_count = r;
    e.separator = std::move(separator);
    return e;
}

class BuildParameterTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(BuildParameterTest, GivesTheParameterText) {
    const ParameterCase& c = GetParam();
    Fixture f;
    FormatEntry e = c.entry;
    EXPECT_EQ(BuildParameter(f.run, c.value, e), c.expected) << c.item << " with " << c.value;
    // No table value is a short RidiZazi, so the abort request must stay unset.
    EXPECT_FALSE(f.run.builder_fatal) << c.item;
}

INSTANTIATE_TEST_SUITE_P(
    Placeholders, BuildParameterTest,
    ::testing::Values(
        ParameterCase{"Addr%h", Entry("Addr", "h"), "1F", ",01Fh"},
        ParameterCase{"Addr%h empty", Entry("Addr", "h"), "", ", "},
        ParameterCase{"Code%A", Entry("Code", "A"), "PUMPS", ",'PUMP'"},
        ParameterCase{"Code%A short", Entry("Code", "A"), "P", ",'P'"},
        ParameterCase{"Code%A empty", Entry("Code", "A"), "", ", "},
        ParameterCase{"Val", Entry("Val"), "12", ",12"},
        ParameterCase{"Val empty", Entry("Val"), "", ","},
        ParameterCase{"Val%xyz", Entry("Val", "xyz"), "7", ",7"},
        ParameterCase{"Val%h (case counts: %H is plain)", Entry("Val", "H"), "7", ",7"},
        ParameterCase{"Note%Comment", Entry("Note", "Comment"), "anything", ""},
        ParameterCase{"Note%Comm", Entry("Note", "Comm"), "anything", ""},
        ParameterCase{"Ip%IP", Entry("Ip", "IP"), "10.0.0.1", ",00A000001h"},
        ParameterCase{"Ip%IP no dot", Entry("Ip", "IP"), "12", ",12"},
        ParameterCase{"Rz%RidiZazi", Entry("Rz", "RidiZazi"), "ABC010027", ",4276803,1,2,7"},
        ParameterCase{"Rz%RidiZazi long tail", Entry("Rz", "RidiZazi"), "ABC0100212x",
                      ",4276803,1,2,12"},
        ParameterCase{"T%Int2", Entry("T", "Int2"), "12.345", ",1234"},
        ParameterCase{"T%Int not a number", Entry("T", "Int"), "abc", ","},
        ParameterCase{"T%Int12 is no placeholder", Entry("T", "Int12"), "1.5", ",1.5"},
        ParameterCase{"Lbl%Txt_t2", Entry("Lbl", "Txt_t2"), "Hall", ""},
        ParameterCase{"Tags%Txt_pi3", Entry("Tags", "Txt_pi3"), "Msg", ",Sym3_4"},
        ParameterCase{"Tags%Txt_pi3 empty", Entry("Tags", "Txt_pi3"), "", ","},
        ParameterCase{"Len%Txt_l1", Entry("Len", "Txt_l1"), "12", ",12"},
        ParameterCase{"Len%Txt_l1 not a number", Entry("Len", "Txt_l1"), "x", ",0"},
        ParameterCase{"S%Txt_s0", Entry("S", "Txt_s0"), "  Sym  ", ",Sym"},
        ParameterCase{"Name%Txt_x1 \\TL6 \\RJ", With(Entry("Name", "Txt_x1"), 6, true), "AB",
                      ",\"    AB\""},
        ParameterCase{"Name%Txt_x1 \\TL6 \\RJ \\FZ", With(Entry("Name", "Txt_x1"), 6, true, true),
                      "AB", ",\"0000AB\""},
        ParameterCase{"Name%Txt_x1 \\TL6 \\RJ long", With(Entry("Name", "Txt_x1"), 6, true),
                      "ABCDEFGH", ",\"CDEFGH\""},
        ParameterCase{"Name%Txt_x1 \\TL6 left", With(Entry("Name", "Txt_x1"), 6), "ABCDEFGH",
                      ",\"ABCDEF\""},
        ParameterCase{"Name%Txt_x no width", Entry("Name", "Txt_x"), "AB", ",\"AB\""},
        ParameterCase{"List%h$n3", Repeat(Entry("List", "h"), 3), "1,2", ",01h,02h,"},
        ParameterCase{"List%h$n3 more", Repeat(Entry("List", "h"), 3), "1,2,3,4", ",01h,02h,03h"},
        ParameterCase{"List$n2 empty", Repeat(Entry("List"), 2), "", ",,"},
        ParameterCase{"List$n2s;", Repeat(Entry("List"), 2, ";"), "a;b", ",a,b"},
        ParameterCase{"List$n2s (empty separator)", Repeat(Entry("List"), 2, ""), "a;b", ",a;b,"},
        ParameterCase{"List%A$n2s--", Repeat(Entry("List", "A"), 2, "--"), "ABCDE--X",
                      ",'ABCD','X'"}));

TEST(BuildParameter, TxtPartsAndSymbolsGoToTheCallLine) {
    Fixture f;
    // Width 8, right-justified: stored with the part, to be applied when the text is written.
    FormatEntry lbl = With(Entry("Lbl", "Txt_t2"), 8, true, false);
    BuildParameter(f.run, "Hall", lbl);
    FormatEntry tags = Entry("Tags", "Txt_pi3");
    BuildParameter(f.run, "Msg", tags);

    EXPECT_EQ(f.run.parts.count[2], 1);
    EXPECT_EQ(f.run.parts.text[2][1], "Hall");
    EXPECT_EQ(f.run.parts.length[2][1], 8);
    EXPECT_TRUE(f.run.parts.right_justify[2][1]);
    // Txt_t puts the plain symbol on the line, while Txt_pi gets the 0-based line suffix.
    EXPECT_EQ(f.line().texts.symbols[2], "Sym2_");
    EXPECT_EQ(f.run.parts.text[3][1], "Msg");
    EXPECT_EQ(f.line().texts.symbols[3], "Sym3_4");
}

TEST(BuildParameter, TxtLengthAndSymbolFromTheSheet) {
    Fixture f;
    FormatEntry len = Entry("Len", "Txt_l1");
    BuildParameter(f.run, "12", len);
    EXPECT_EQ(f.run.parts.text_length[1], 12);

    FormatEntry sym = Entry("S", "Txt_s0");
    BuildParameter(f.run, " Sym ", sym);
    EXPECT_EQ(f.run.text_symbols[0], "Sym") << "for the lines after it";
}

TEST(BuildParameter, UnnamedTextConstantAndPointerInEitherOrder) {
    // Constant first: the pointer item replaces the latest part by its (empty) value.
    {
        Fixture f;
        f.dp().text_constants[0] = "Const";
        FormatEntry c = Entry("", "Txt_c2");
        FormatEntry pi = Entry("", "Txt_pi2");
        // Entries with an empty name write no parameter text; the pointer's symbol goes onto the
        // line's params instead.
        EXPECT_EQ(BuildParameter(f.run, "", c), "");
        EXPECT_EQ(BuildParameter(f.run, "", pi), "");
        EXPECT_EQ(f.run.parts.count[2], 1);
        EXPECT_EQ(f.run.parts.text[2][1], "");
        EXPECT_EQ(f.line().params, ",Sym2_4");
        // Only the constant entry moved the counter.
        EXPECT_EQ(f.run.text_constant_counter, 1);
    }
    // Pointer first: nothing to replace; the constant becomes part 1.
    {
        Fixture f;
        f.dp().text_constants[0] = "Const";
        FormatEntry c = Entry("", "Txt_c2");
        FormatEntry pi = Entry("", "Txt_pi2");
        BuildParameter(f.run, "", pi);
        BuildParameter(f.run, "", c);
        EXPECT_EQ(f.run.parts.count[2], 1);
        // Part length -1, so the constant is later written as it stands.
        EXPECT_EQ(f.run.parts.text[2][1], "Const");
        EXPECT_EQ(f.run.parts.length[2][1], -1);
        EXPECT_EQ(f.line().params, ",Sym2_4");
        EXPECT_EQ(f.line().texts.symbols[2], "Sym2_4");
    }
}

TEST(BuildParameter, TextConstantsAreTakenInTurn) {
    Fixture f;
    f.dp().text_constants[0] = "A";
    f.dp().text_constants[1] = "B";
    // "Txt_c" without a digit is text 0, "Txt_c1" text 1; the counter, not the digit, picks the
    // constant.
    FormatEntry c0 = Entry("", "Txt_c");
    FormatEntry c1 = Entry("", "Txt_c1");
    BuildParameter(f.run, "", c0);
    BuildParameter(f.run, "", c1);
    EXPECT_EQ(f.run.parts.text[0][1], "A");
    EXPECT_EQ(f.run.parts.text[1][1], "B");
    // Past the eleventh constant the part is empty and nothing fails.
    f.run.text_constant_counter = 40;
    EXPECT_EQ(BuildParameter(f.run, "", c0), "");
    EXPECT_EQ(f.run.parts.count[0], 2);
    // The empty part still counts, as the second part of text 0.
    EXPECT_EQ(f.run.parts.text[0][2], "");
}

TEST(BuildParameter, ATwentyFirstPartIsDropped) {
    Fixture f;
    FormatEntry e = Entry("P", "Txt_t0");
    for (int i = 1; i <= 21; ++i)
        BuildParameter(f.run, "p" + std::to_string(i), e);
    // The 21st add is ignored, so part 20 keeps "p20".
    EXPECT_EQ(f.run.parts.count[0], 20);
    EXPECT_EQ(f.run.parts.text[0][20], "p20");
}

TEST(BuildParameter, CallLineOutsideTheArraysIsSkipped) {
    Fixture f;
    f.run.call_line = 99;
    FormatEntry pi = Entry("Tags", "Txt_pi1");
    EXPECT_EQ(BuildParameter(f.run, "x", pi), "");
    FormatEntry unnamed = Entry("", "Txt_pi1");
    EXPECT_EQ(BuildParameter(f.run, "", unnamed), "");
}

struct RidiCase {
    const char* value;
    const char* expected;
    bool fatal;
};

class RidiZaziTest : public ::testing::TestWithParam<RidiCase> {};

TEST_P(RidiZaziTest, CodesOrAborts) {
    Fixture f;
    // entry_index 3 is logged as row 4.
    f.run.entry_index = 3;
    EXPECT_EQ(RidiZazi(f.run, GetParam().value), GetParam().expected);
    EXPECT_EQ(f.run.builder_fatal, GetParam().fatal);
    if (GetParam().fatal) {
        EXPECT_EQ(f.view.log, "\r\n\r\nBad RidiZazi Format in row 4");
    }
}

// "ABC" gives 4276803, then "01", "002" and "7" give 1, 2 and 7; three bytes of 255 give 16777215;
// under nine characters aborts with ", ".
INSTANTIATE_TEST_SUITE_P(Values, RidiZaziTest,
                         ::testing::Values(RidiCase{"ABC010027", ",4276803,1,2,7", false},
                                           RidiCase{"\xFF\xFF\xFF"
                                                    "99999x",
                                                    ",16777215,99,999,0", false},
                                           RidiCase{"abcXYzzz1", ",6382179,0,0,1", false},
                                           RidiCase{"ABC01002", ", ", true},
                                           RidiCase{"", ", ", true}));

struct IpCase {
    const char* value;
    const char* expected;
};

class IpToHexTest : public ::testing::TestWithParam<IpCase> {};

TEST_P(IpToHexTest, Converts) {
    EXPECT_EQ(IpToHex(GetParam().value), GetParam().expected);
}

// Traced: 300 keeps its low byte 2C, -1 gives FF, an empty segment gives 00, a ten-digit first
// segment adds nothing, and a trailing dot adds no leading zero.
INSTANTIATE_TEST_SUITE_P(Values, IpToHexTest,
                         ::testing::Values(IpCase{"192.168.1.10", "0C0A8010Ah"},
                                           IpCase{"10.0.0.1", "00A000001h"}, IpCase{"12", "12"},
                                           IpCase{"", ""}, IpCase{"300.1", "02C01h"},
                                           IpCase{"1..2", "0010002h"}, IpCase{"1.2.", "0102h"},
                                           IpCase{"-1.0", "0FF00h"}, IpCase{"1.5.2", "0010502h"},
                                           IpCase{"9999999999.1", "001h"}, IpCase{".", "00h"},
                                           IpCase{"123456789.255.007", "015FF07h"},
                                           IpCase{"1 0.+2.0x1", "00A0200h"}));

// Plain digit segments take a short route; a blank in front sends the same
// number down the numeric-value route, which must agree.
TEST(IpToHex, PlainDigitsAgreeWithTheNumericValueRoute) {
    // n grows by n*3+7 through every digit count up to nine; each value is tried as is and as "00"
    // plus its last three digits, so leading zeros are covered too.
    for (long long n = 0; n <= 999999999; n = n * 3 + 7) {
        for (const std::string& digits : {std::to_string(n), "00" + std::to_string(n % 1000)}) {
            const std::string segment = digits.substr(0, 9);
            EXPECT_EQ(IpToHex(segment + "." + segment), IpToHex(" " + segment + ". " + segment))
                << segment;
        }
    }
}

struct TextCase {
    const char* t;
    // a, b, c and d are the part length, text length, first length and second length, in
    // FormatText's order.
    std::int16_t a, b, c, d;
    bool rj, fz;
    const char* expected;
};

class FormatTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatTextTest, PadsAndCuts) {
    const TextCase& c = GetParam();
    EXPECT_EQ(FormatText(c.t, c.a, c.b, c.c, c.d, c.rj, c.fz), c.expected);
}

// Traced: text length 6 wins over part length 2, giving "   abc"; "abcd" reaches cut 4 and gets no
// padding to 8; part length 4 pads "abc" with a zero, ignoring first and second lengths; an empty
// text with part length 2 becomes two blanks.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatTextTest,
    ::testing::Values(TextCase{"abc", -1, 2, 0, 0, false, false, "abc"},    // a constant
                      TextCase{"abc", 0, 6, 0, 0, false, false, "abc   "},  // text length wins
                      TextCase{"abc", 2, 6, 0, 0, true, false, "   abc"},
                      TextCase{"abc", 0, 6, 0, 0, true, true, "000abc"},
                      TextCase{"abc", 0, 2, 0, 0, false, false, "ab"},
                      TextCase{"abc", 0, 2, 0, 0, true, false, "bc"},
                      TextCase{"abc", 0, 0, 0, 9, false, false, "abc"},  // no widths
                      TextCase{"abc", 0, 0, 5, 4, false, false, "abc  "},
                      TextCase{"abcdef", 0, 0, 8, 4, false, false, "abcd"},
                      TextCase{"abcd", 0, 0, 8, 4, false, false, "abcd"},
                      TextCase{"abc", 4, 0, 9, 9, false, true, "abc0"},  // part length
                      TextCase{"abc", 3, 0, 0, 0, false, false, "abc"},
                      TextCase{"", 2, 0, 0, 0, false, false, "  "}));

TEST(FormatText, NegativeWidthIsAFault) {
    // Part and text length 0 with first length 3 make the second length -1 the cut width, which
    // raises the fault.
    EXPECT_THROW(FormatText("abc", 0, 0, 3, -1, false, false), Fault);
}

}  // namespace
}  // namespace kv
