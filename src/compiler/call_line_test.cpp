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

// A data point whose per-line arrays hold call lines 0..5.
struct LineFixture {
    LineFixture() {
        app.dp_nbr = 1;
        app.mc.resize(2);
        testing::SizeCallLines(app.dp[1], 10, 5);
    }
    DataPoint& dp() { return app.dp[1]; }
    void Attach(Sheet sheet) {
        Workbook wb;
        wb.sheets.push_back(std::move(sheet));
        workbook.Attach(std::move(wb));
        workbook.FindSheet("S");
    }

    ApplicationDefinition app;
    testing::RecordingCompileView view;
    CompileRun run{app, view};
    RecordingDialogs dialogs;
    ProgramValues values;
    WorkbookAccess workbook{dialogs, values};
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
    f.run.clc_position = 1;
    f.run.cln_present = c.cln != nullptr;
    f.run.cln_position = c.cln != nullptr ? 2 : 0;
    EXPECT_EQ(LineIsSelected(f.run, f.workbook, f.groups, 2, c.clc) ? "yes" : "no",
              std::string(c.expected))
        << c.clc << " / " << (c.cln ? c.cln : "(no CLN)");
}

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

TEST(AddMacroParam, WorkedSequenceBreaksAtEveryEleventh) {
    LineFixture f;
    AddMacroParam(f.dp(), 1, false, ",P1");
    EXPECT_EQ(f.dp().macro_call_nb_par[1], 2);
    for (int i = 1; i <= 8; ++i)
        AddMacroParam(f.dp(), 1, true, "Q" + std::to_string(i));
    EXPECT_EQ(f.dp().macro_call_param[1], ",P1,Q1,Q2,Q3,Q4,Q5,Q6,Q7,Q8");
    EXPECT_EQ(f.dp().macro_call_nb_par[1], 10);
    AddMacroParam(f.dp(), 1, true, "Q9");
    AddMacroParam(f.dp(), 1, false, ",R");
    EXPECT_EQ(f.dp().macro_call_param[1], ",P1,Q1,Q2,Q3,Q4,Q5,Q6,Q7,Q8,\r\n\tQ9,\r\n\tR");
    EXPECT_EQ(f.dp().macro_call_nb_par[1], 11);
    for (int i = 10; i <= 20; ++i)
        AddMacroParam(f.dp(), 1, true, "Q" + std::to_string(i));
    EXPECT_EQ(f.dp().macro_call_nb_par[1], 22);
    EXPECT_NE(f.dp().macro_call_param[1].find(",Q19,\r\n\tQ20"), std::string::npos);
}

TEST(AddMacroParam, FirstParameterKeepsWhatIsAlreadyThere) {
    LineFixture f;
    f.dp().macro_call_param[2] = ",Sym_1";
    AddMacroParam(f.dp(), 2, false, ",X");
    EXPECT_EQ(f.dp().macro_call_param[2], ",Sym_1,X");
    EXPECT_EQ(f.dp().macro_call_nb_par[2], 2);
}

TEST(AddMacroParam, FirstCountedParameterGetsItsSeparator) {
    LineFixture f;
    AddMacroParam(f.dp(), 1, true, "1");
    AddMacroParam(f.dp(), 1, true, "I10");
    EXPECT_EQ(f.dp().macro_call_param[1], ",1,I10");
}

TEST(AddMacroParam, CallLineOutsideTheArraysIsAFault) {
    LineFixture f;
    EXPECT_THROW(AddMacroParam(f.dp(), 6, true, "x"), Fault);
    EXPECT_THROW(AddMacroParam(f.dp(), -1, true, "x"), Fault);
}

TEST(BuildCallLine, FixedVariableAndTextValues) {
    LineFixture f;
    DataPoint& dp = f.dp();
    FormatEntry name = Entry("Name");
    name.letter_case = 2;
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
    dp.fixed[0].position = 1;
    dp.fixed[1].position = 2;
    dp.fixed[3].position = 3;
    dp.variable[0].cleared = 2;
    dp.variable[0].occurrence_positions[1] = 4;
    dp.variable[0].occurrence_numbers[1] = 1;
    dp.variable[0].occurrence_positions[2] = 5;
    dp.variable[0].occurrence_numbers[2] = 2;
    dp.variable[1].cleared = 1;
    dp.variable[1].occurrence_positions[1] = 6;
    dp.variable[1].occurrence_numbers[1] = 7;
    f.Attach(Grid("S", {{"Name", "Addr", "Room", "In1", "In2", "Lbl7"},
                        {"pump", "1F", "Hall", " I10", "I11", "x y"}}));

    BuildCallLine(f.run, f.workbook, 2, 3);

    // The missing pair of Lbl is the 11th parameter: it starts a continuation line.
    EXPECT_EQ(dp.macro_call_param[3], ",PUMP,01Fh,,TxR_2,1, I10,2,I11,,,,,7,\"x y\",\r\n\t,\"\"");
    EXPECT_EQ(dp.macro_call_nb_par[3], 11);
    EXPECT_EQ(dp.call_text[3].symbols[0], "TxR_2");
    EXPECT_EQ(dp.call_text[3].bodies[0], "  Hall");
    EXPECT_EQ(dp.fixed[0].value, "PUMP");
    EXPECT_EQ(dp.fixed[2].value, "");
    EXPECT_FALSE(f.run.builder_fatal);
}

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
    dp.fixed[1].position = 1;
    dp.fixed[2].position = 2;
    dp.text_constants[0] = "Const ";
    dp.text_symbols[1] = "T1";
    f.Attach(Grid("S", {{"A", "B"}, {"7", "Room"}}));

    BuildCallLine(f.run, f.workbook, 2, 1);
    // The constant as it is, "7" to the width of its own column with its own flags.
    EXPECT_EQ(dp.call_text[1].bodies[1], "Const \\007\\Room");
    EXPECT_EQ(dp.call_text[1].symbols[1], "T1");
    EXPECT_EQ(dp.macro_call_param[1], "");
    EXPECT_EQ(dp.macro_call_nb_par[1], 2);
}

TEST(BuildCallLine, TextLengthFromTheSheetWinsOverPartLengths) {
    LineFixture f;
    DataPoint& dp = f.dp();
    testing::AddFixed(dp, Entry("Len", "Txt_l2"));
    FormatEntry a = Entry("A", "Txt_t2");
    a.text_length = 2;
    testing::AddFixed(dp, a);
    dp.fixed[0].position = 1;
    dp.fixed[1].position = 2;
    f.Attach(Grid("S", {{"Len", "A"}, {"5", "ab"}}));
    BuildCallLine(f.run, f.workbook, 2, 1);
    EXPECT_EQ(dp.call_text[1].bodies[2], "ab   ");
    EXPECT_EQ(dp.macro_call_param[1], ",5");
}

TEST(BuildCallLine, RidiZaziStopsAfterTheFixedValues) {
    LineFixture f;
    DataPoint& dp = f.dp();
    testing::AddFixed(dp, Entry("Id", "RidiZazi"));
    testing::AddVariable(dp, "In", 0, 1);
    dp.fixed[0].position = 1;
    f.Attach(Grid("S", {{"Id"}, {"ABC0100"}}));
    BuildCallLine(f.run, f.workbook, 2, 1);
    EXPECT_TRUE(f.run.builder_fatal);
    EXPECT_EQ(dp.macro_call_param[1], ", ");
}

TEST(BuildCallLine, IndexedValuesPerOccurrence) {
    LineFixture f;
    DataPoint& dp = f.dp();
    dp.orientation = 3;
    testing::AddFixed(dp, Entry("Name"));
    dp.fixed[0].position = 1;
    testing::AddIndexed(dp, Entry("T", "h"));
    testing::AddIndexed(dp, Entry("S"));
    dp.indexed[0].index_list = "1,2";
    dp.indexed[0].position_list = "2,4";
    dp.indexed[1].index_list = "1,2";
    dp.indexed[1].position_list = "3,5";
    f.app.mc[1].occurrence_count = 2;
    f.app.mc[1].occurrences.resize(3);
    for (auto& o : f.app.mc[1].occurrences)
        o.params.assign(6, "");
    f.run.indexed_mode = true;
    f.Attach(Grid("S", {{"Name", "T1", "S1", "T2", "S2"}, {"P", "A", "a", "B", "b"}}));

    BuildCallLine(f.run, f.workbook, 2, 1);
    EXPECT_EQ(dp.macro_call_param[1], ",P");
    EXPECT_EQ(f.app.mc[1].occurrences[1].index_value, 1);
    EXPECT_EQ(f.app.mc[1].occurrences[1].params[1], "1,0Ah,a");
    EXPECT_EQ(f.app.mc[1].occurrences[2].index_value, 2);
    EXPECT_EQ(f.app.mc[1].occurrences[2].params[1], "2,0Bh,b");

    // A row with fewer occurrences than the first cannot be read: a fault.
    dp.indexed[1].position_list = "3";
    EXPECT_THROW(BuildCallLine(f.run, f.workbook, 2, 2), Fault);
}

}  // namespace
}  // namespace kv
