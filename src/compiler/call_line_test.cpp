/*
 * Tests range matching, line selection by groups, the continuation breaks of AddMacroParam, and
 * BuildCallLine on small grids. LineFixture sets up an application with one data point (index 1)
 * compiled into one SheetResult. Its workbook is attached from a Grid whose sheet "S" becomes the
 * current one. Tests set entries through the testing helpers and column positions in sheet.columns
 * before building, and the parameterized suites list their cases as triples.
 */
#include "compiler/call_line.h"

#include <gtest/gtest.h>

#include "compiler/compile_test_support.h"
#include "environment/fault.h"
#include "environment/recording_dialogs.h"

namespace kv {
namespace {

using testing::Entry;
using testing::Grid;

struct RangeCase {
    const char* value;
    const char* range;
    bool expected;
};

class IndexesRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(IndexesRangeTest, Matches) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(IsInIndexesRange(c.value, c.range), c.expected) << c.value << " in " << c.range;
}

// Covers reversed bounds, single numbers, fractional values, unreadable values taken as 0, and
// spaces around the numbers.
INSTANTIATE_TEST_SUITE_P(
    Values, IndexesRangeTest,
    ::testing::Values(RangeCase{"", "1..5", true}, RangeCase{"9", "", true},
                      RangeCase{"1", "1..5,8,12..10", true}, RangeCase{"5", "1..5,8,12..10", true},
                      RangeCase{"6", "1..5,8,12..10", false}, RangeCase{"8", "1..5,8,12..10", true},
                      RangeCase{"10", "1..5,8,12..10", true},
                      RangeCase{"12", "1..5,8,12..10", true},
                      RangeCase{"13", "1..5,8,12..10", false}, RangeCase{"3", "3..3", true},
                      RangeCase{"4", "3..3", false}, RangeCase{"4.5", "4..5", true},
                      RangeCase{"3abc", "3", true}, RangeCase{"abc", "0", true},
                      RangeCase{"abc", "1..5", false},
                      // A single "." reads like "..": the numbers before and after it.
                      RangeCase{"4", "3.5", true}, RangeCase{"6", "3.5", false},
                      RangeCase{"2", "..5", true}, RangeCase{"2", "5..", true},
                      RangeCase{"7", "1..99999,7", true},  // an unreadable item matches nothing
                      RangeCase{"5", " 4 .. 6 ", true}));

// Data point 1 being compiled into `sheet`.
struct LineFixture {
    // Data points are counted from 1 here, so slot 1 is the only one used.
    LineFixture() {
        app.dp_nbr = 1;
        app.dp[1].max_lines_rows = 10;
        app.dp[1].max_lines_calls = 5;
        sheet.dp_index = 1;
        run.result = &sheet;
    }
    DataPoint& dp() { return app.dp[1]; }
    SheetColumns& columns() { return sheet.columns; }
    // The sheet as the current one; the data point's text symbols as the sheet's.
    void Attach(Sheet grid) {
        Workbook wb;
        wb.sheets.push_back(std::move(grid));
        workbook.Attach(std::move(wb));
        // Grids passed to Attach must name their sheet "S" for it to become current.
        workbook.FindSheet("S");
        // The run takes its text symbols from the data point.
        run.text_symbols = app.dp[1].text_symbols;
    }

    ApplicationDefinition app;
    SheetResult sheet;
    testing::RecordingCompileView view;
    CompileRun run{app, view};
    RecordingDialogs dialogs;
    WorkbookAccess workbook{dialogs, "", CellTextRule::Excel};
    GroupTable groups;
};

struct SelectCase {
    const char* clc;
    const char* cln;       // nullptr: the sheet has no CLN column
    const char* expected;  // "yes" or "no"
};

class LineIsSelectedTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(LineIsSelectedTest, ByGroupsAndRanges) {
    const SelectCase& c = GetParam();
    LineFixture f;
    f.groups.Select('A', true, "1..5");
    f.groups.Select('C', true, "7");
    f.groups.Select('#', true);
    f.groups.Select('B', false, "1..99");
    f.Attach(Grid("S", {{"CLC", "CLN"}, {c.clc, c.cln != nullptr ? c.cln : ""}}));
    f.columns().clc = 1;
    f.columns().cln = c.cln != nullptr ? 2 : 0;
    EXPECT_EQ(LineIsSelected(f.run, f.workbook, f.groups, 2, c.clc) ? "yes" : "no",
              std::string(c.expected))
        << c.clc << " / " << (c.cln ? c.cln : "(no CLN)");
}

// "A*" is not selected: '*' selects only when it stands alone, and A's range excludes 9. "#" has
// no range, so number 1000 passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineIsSelectedTest,
    ::testing::Values(SelectCase{"*", "99", "yes"}, SelectCase{"A", nullptr, "yes"},
                      SelectCase{"a", nullptr, "yes"}, SelectCase{"B", nullptr, "no"},
                      SelectCase{"Q", nullptr, "no"}, SelectCase{"xyz", nullptr, "no"},
                      SelectCase{"BA", nullptr, "yes"}, SelectCase{"#", nullptr, "yes"},
                      SelectCase{"A", "3", "yes"}, SelectCase{"A", "6", "no"},
                      SelectCase{"A", "", "yes"}, SelectCase{"#", "1000", "yes"},
                      SelectCase{"AC", "7", "yes"}, SelectCase{"AC", "8", "no"},
                      SelectCase{"B", "3", "no"}, SelectCase{"A*", "9", "no"}));

// Traced: ",P1" sets the count to 2, and Q1..Q8 bring it to 10. Q9 reaches 11 and breaks, and the
// uncounted ",R" breaks again at 11. Q20 makes 22 and starts the next continuation.
TEST(AddMacroParam, WorkedSequenceBreaksAtEveryEleventh) {
    CallLine line;
    AddMacroParam(line, false, ",P1");
    EXPECT_EQ(line.param_count, 2);
    for (int i = 1; i <= 8; ++i)
        AddMacroParam(line, true, "Q" + std::to_string(i));
    EXPECT_EQ(line.params, ",P1,Q1,Q2,Q3,Q4,Q5,Q6,Q7,Q8");
    EXPECT_EQ(line.param_count, 10);
    AddMacroParam(line, true, "Q9");
    AddMacroParam(line, false, ",R");
    EXPECT_EQ(line.params, ",P1,Q1,Q2,Q3,Q4,Q5,Q6,Q7,Q8,\r\n\tQ9,\r\n\tR");
    EXPECT_EQ(line.param_count, 11);
    for (int i = 10; i <= 20; ++i)
        AddMacroParam(line, true, "Q" + std::to_string(i));
    EXPECT_EQ(line.param_count, 22);
    EXPECT_NE(line.params.find(",Q19,\r\n\tQ20"), std::string::npos);
}

// A symbol already in the text stays in front of the first parameter.
TEST(AddMacroParam, FirstParameterKeepsWhatIsAlreadyThere) {
    CallLine line;
    line.params = ",Sym_1";
    AddMacroParam(line, false, ",X");
    EXPECT_EQ(line.params, ",Sym_1,X");
    EXPECT_EQ(line.param_count, 2);
}

TEST(AddMacroParam, FirstCountedParameterGetsItsSeparator) {
    CallLine line;
    AddMacroParam(line, true, "1");
    AddMacroParam(line, true, "I10");
    EXPECT_EQ(line.params, ",1,I10");
}

// Name is upper-cased, Addr takes its "h" form, and Opt has no column and gives empty text. Room
// is right-justified to 6. In has two occurrences, and Lbl is quoted with room for two.
TEST(BuildCallLine, FixedVariableAndTextValues) {
    LineFixture f;
    DataPoint& dp = f.dp();
    FormatEntry name = Entry("Name");
    name.letter_case = LetterCase::Upper;
    testing::AddFixed(dp, name);
    testing::AddFixed(dp, Entry("Addr", "h"));
    FormatEntry opt = Entry("Opt");
    opt.optional = true;
    testing::AddFixed(dp, opt);
    FormatEntry txt = Entry("Room", "Txt_pi0");
    txt.text_length = 6;
    txt.right_justify = true;
    testing::AddFixed(dp, txt);
    dp.text_symbols[0] = "TxR_";
    testing::AddVariable(dp, "In", 0, 4);
    testing::AddVariable(dp, "Lbl", 0, 2, "Txt_x");
    f.columns().fixed[0] = 1;
    f.columns().fixed[1] = 2;
    f.columns().fixed[3] = 3;
    f.columns().variable[0] = {{4, 1}, {5, 2}};
    f.columns().variable[1] = {{6, 7}};
    f.Attach(Grid("S", {{"Name", "Addr", "Room", "In1", "In2", "Lbl7"},
                        {"pump", "1F", "Hall", " I10", "I11", "x y"}}));

    for (std::int16_t l = 1; l <= 3; ++l)
        BuildCallLine(f.run, f.workbook, 2, l);

    // The missing pair of Lbl is the 11th parameter: it starts a continuation line.
    ASSERT_EQ(f.sheet.lines.size(), 3u);
    const CallLine& line = f.sheet.Line(3);
    // The fixed values come first, then In's pairs. Room's text symbol TxR_2 sits among them. Lbl
    // adds its number and quoted value, and its missing pair follows after the break.
    EXPECT_EQ(line.params, ",PUMP,01Fh,,TxR_2,1, I10,2,I11,,,,,7,\"x y\",\r\n\t,\"\"");
    EXPECT_EQ(line.param_count, 11);
    EXPECT_EQ(line.texts.symbols[0], "TxR_2");
    EXPECT_EQ(line.texts.bodies[0], "  Hall");
    EXPECT_EQ(f.sheet.Line(1).texts.symbols[0], "TxR_0") << "each line its own symbol";
    EXPECT_EQ(f.run.fixed_values[0], "PUMP");
    EXPECT_EQ(f.run.fixed_values[2], "");
    EXPECT_FALSE(f.run.builder_fatal);
}

// A constant text part without a column comes before two column parts of the same text.
TEST(BuildCallLine, TextBodiesJoinPartsWithBackslash) {
    LineFixture f;
    DataPoint& dp = f.dp();
    testing::AddFixed(dp, Entry("", "Txt_c1"));
    FormatEntry a = Entry("A", "Txt_t1");
    a.text_length = 3;
    a.fill_with_zeros = true;
    a.right_justify = true;
    testing::AddFixed(dp, a);
    testing::AddFixed(dp, Entry("B", "Txt_t1"));
    f.columns().fixed[1] = 1;
    f.columns().fixed[2] = 2;
    dp.text_constants[0] = "Const ";
    dp.text_symbols[1] = "T1";
    f.Attach(Grid("S", {{"A", "B"}, {"7", "Room"}}));

    BuildCallLine(f.run, f.workbook, 2, 1);
    // The constant as it is, "7" to the width of its own column with its own flags.
    EXPECT_EQ(f.sheet.Line(1).texts.bodies[1], "Const \\007\\Room");
    EXPECT_EQ(f.sheet.Line(1).texts.symbols[1], "T1");
    // The text entries add nothing to the parameter text, yet the first append still sets the
    // count to 2.
    EXPECT_EQ(f.sheet.Line(1).params, "");
    EXPECT_EQ(f.sheet.Line(1).param_count, 2);
}

// The Len cell (5) sets the text width over the part's own width of 2, so "ab" is padded to five
// characters; only the length appears among the parameters.
TEST(BuildCallLine, TextLengthFromTheSheetWinsOverPartLengths) {
    LineFixture f;
    DataPoint& dp = f.dp();
    testing::AddFixed(dp, Entry("Len", "Txt_l2"));
    FormatEntry a = Entry("A", "Txt_t2");
    a.text_length = 2;
    testing::AddFixed(dp, a);
    f.columns().fixed[0] = 1;
    f.columns().fixed[1] = 2;
    f.Attach(Grid("S", {{"Len", "A"}, {"5", "ab"}}));
    BuildCallLine(f.run, f.workbook, 2, 1);
    EXPECT_EQ(f.sheet.Line(1).texts.bodies[2], "ab   ");
    EXPECT_EQ(f.sheet.Line(1).params, ",5");
}

// The value "ABC0100" under a "RidiZazi" entry sets builder_fatal, so the variable entry adds
// nothing.
TEST(BuildCallLine, RidiZaziStopsAfterTheFixedValues) {
    LineFixture f;
    DataPoint& dp = f.dp();
    testing::AddFixed(dp, Entry("Id", "RidiZazi"));
    testing::AddVariable(dp, "In", 0, 1);
    f.columns().fixed[0] = 1;
    f.Attach(Grid("S", {{"Id"}, {"ABC0100"}}));
    BuildCallLine(f.run, f.workbook, 2, 1);
    EXPECT_TRUE(f.run.builder_fatal);
    EXPECT_EQ(f.sheet.Line(1).params, ", ");
}

// Two occurrences, 1.0 and 2.5; T takes its "h" form and S is read as it is.
TEST(BuildCallLine, IndexedValuesPerOccurrence) {
    LineFixture f;
    DataPoint& dp = f.dp();
    dp.orientation = Orientation::IndexedRows;
    testing::AddFixed(dp, Entry("Name"));
    f.columns().fixed[0] = 1;
    testing::AddIndexed(dp, Entry("T", "h"));
    testing::AddIndexed(dp, Entry("S"));
    f.columns().indexed[0] = {{1.0, 2.5}, {2, 4}};
    f.columns().indexed[1] = {{1.0, 2.5}, {3, 5}};
    StartIndexedOccurrences(f.sheet, 2);
    EXPECT_EQ(f.sheet.occurrences[1].index_value, 0) << "set by the first call line";
    f.run.indexed_mode = true;
    f.Attach(Grid("S", {{"Name", "T1", "S1", "T2.5", "S2.5"}, {"P", "A", "a", "B", "b"}}));

    BuildCallLine(f.run, f.workbook, 2, 1);
    EXPECT_EQ(f.sheet.Line(1).params, ",P");
    EXPECT_EQ(f.sheet.occurrences[0].index_value, 1);
    EXPECT_EQ(f.sheet.occurrences[1].index_value, 2);  // rounded half to even
    EXPECT_EQ(f.sheet.Line(1).indexed, (std::vector<std::string>{"1,0Ah,a", "2.5,0Bh,b"}));

    // A row with fewer occurrences than the first cannot be read: a fault.
    f.columns().indexed[1].positions = {3};
    EXPECT_THROW(BuildCallLine(f.run, f.workbook, 2, 2), Fault);
}

}  // namespace
}  // namespace kv
