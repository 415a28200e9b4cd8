/*
 * Tests RunCompile end to end on in-memory workbooks. The Compile fixture holds an application
 * definition, a grid workbook, groups, a recording view and dialogs, and a temporary output
 * folder. Dp defines data points, Sheets sets the grids, and Run builds a CompileContext with a
 * fixed clock and an opener that attaches the grids, then copies back the sheets and the success
 * flag. Each test checks the log text, the view's final captions and buttons, the collected
 * SheetResults, and the written file, which Body returns without its header. Two FileSystemOps
 * overrides make output writes fail.
 */
#include "compiler/compile_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "compiler/compile_test_support.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::Entry;
using testing::Grid;

// The rule line that opens and closes the five-line output header.
constexpr const char* kRule =
    ";;------------------------------------------------------------------------------";

// One compile: an application with data points, a workbook of grids in memory,
// groups, a recording view and an output folder.
struct Compile {
    // Group A is selected for every compile: in the worked layout, lines marked A or * compile and
    // the line marked B does not.
    Compile() {
        app.file_path = "/apps/Pumps.ravo";
        app.app_version = "1.2";
        values.workbook_path = "/data/Plant.xls";
        values.version_text = "3.0.000";
        groups.Select('A', true, "1..5");
    }

    // Raising dp_nbr to d keeps every defined point in range. The macro Ctl with version 1 is why
    // every call line starts Ctl(1,.
    DataPoint& Dp(int d, const std::string& sheet, std::int16_t rows = 10,
                  std::int16_t calls = 10) {
        if (app.dp_nbr < d)
            app.dp_nbr = static_cast<std::int16_t>(d);
        DataPoint& dp = app.dp[static_cast<std::size_t>(d)];
        dp.data_table_name = sheet;
        dp.macro_name = "Ctl";
        dp.macro_version = 1;
        dp.max_lines_rows = rows;
        dp.max_lines_calls = calls;
        return dp;
    }

    void Sheets(std::vector<Sheet> sheets) {
        Workbook wb;
        wb.sheets = std::move(sheets);
        workbook_data = std::move(wb);
    }

    // The clock is fixed so the header timestamp can be compared. The opener fails when
    // workbook_opens is false and otherwise attaches the grids.
    CompileOutcome Run() {
        CompileContext ctx{.values = values,
                           .app = app,
                           .groups = groups,
                           .workbook = workbook,
                           .view = view,
                           .dialogs = dialogs,
                           .output_path = dir / "out.src"};
        ctx.clock = [] { return DateTime{2026, 12, 13, 10, 20, 30}; };
        ctx.open_workbook = [this] {
            if (!workbook_opens)
                return false;
            workbook.Attach(workbook_data);
            return true;
        };
        ctx.file_ops = file_ops;
        CompileOutcome outcome = RunCompile(ctx);
        // The context lives only for this call, so its results are copied out.
        last_compile_succeeded = ctx.last_compile_succeeded;
        sheets = std::move(ctx.sheets);
        return outcome;
    }
    // The last run's result of its n-th compiled sheet (0 first).
    const SheetResult& Sheet(std::size_t n) const { return sheets.at(n); }

    std::string Output() const { return testing::ReadFile(dir / "out.src"); }
    bool OutputExists() const { return std::filesystem::exists(dir / "out.src"); }
    // The output after its five header lines and the empty line.
    std::string Body() const {
        std::string out = Output();
        std::size_t at = 0;
        // Each of the six lines ends in CRLF, so at moves two past every CRLF found.
        for (int i = 0; i < 6 && at != std::string::npos; ++i)
            at = out.find("\r\n", at) + 2;
        return out.substr(at);
    }

    ApplicationDefinition app;
    ProgramValues values;
    GroupTable groups;
    RecordingDialogs dialogs;
    WorkbookAccess workbook{dialogs, "", CellTextRule::Excel};  // attached by the run
    Workbook workbook_data;
    bool workbook_opens = true;
    testing::RecordingCompileView view;
    testing::TempDir dir;
    FileSystemOps* file_ops = nullptr;
    bool last_compile_succeeded = false;
    std::vector<SheetResult> sheets;
};

// Fixed columns Name and Addr, variable column In (0..4) on sheet "Data".
void WorkedLayout(Compile& c) {
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddFixed(dp, Entry("Name"));
    testing::AddFixed(dp, Entry("Addr"));
    testing::AddVariable(dp, "In", 0, 4);
    c.Sheets({Grid("Data", {{"CLC", "CLN", "Name", "Addr", "In1", "In2"},
                            {"A", "3", "Pump1", "10", "I10", "I11"},
                            {"*", "9", "Pump2", "20", "I20", ""},
                            {"B", "1", "Pump3", "30", "", ""},
                            {"End"}})});
}

// Ends every line with CRLF, as the output file does.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += "\r\n";
    }
    return s;
}

// Follows one sheet from header scan to file: Name and Addr at positions 3 and 4, and In1 and In2
// as two variable occurrences. Each call pairs an occurrence number with its value and pads to the
// four occurrences In allows, so Pump1 ends 1,I10,2,I11 and then four empty fields.
TEST(RunCompile, WorkedLayoutFromLogToFile) {
    Compile c;
    WorkedLayout(c);
    CompileOutcome outcome = c.Run();

    EXPECT_EQ(outcome.ending, CompileEnding::Success);
    EXPECT_EQ(outcome.warnings, 0);
    ASSERT_EQ(c.sheets.size(), 1u);
    const SheetResult& sheet = c.Sheet(0);
    EXPECT_EQ(sheet.dp_index, 1);
    EXPECT_EQ(sheet.data_lines, 3);
    EXPECT_EQ(sheet.lines.size(), 2u);
    EXPECT_EQ(sheet.columns.clc, 1);
    EXPECT_EQ(sheet.columns.fixed[0], 3);
    EXPECT_EQ(sheet.columns.fixed[1], 4);
    EXPECT_EQ(sheet.columns.variable[0].size(), 2u);
    EXPECT_EQ(c.app.dp[1].max_lines_rows, 10) << "the definition is left as it was";

    EXPECT_EQ(c.view.log,
              "Data file : /data/Plant.xls\r\n"
              "\r\nCompiling sheet : Data"
              "\r\ncolumn found : Name"
              "\r\ncolumn found : Addr"
              "\r\nVariable column found : In"
              "\r\nVariable column found : In"
              "\r\nNumber of valid fixed columns found : 2"
              "\r\n2 columns  with variable name : In"
              "\r\nEnd mark at line : 5"
              "\r\nTotal scanned lines : 3"
              "\r\nTotal compiled lines : 2\r\n"
              "\r\nOutput file : " +
                  (c.dir / "out.src") + "\r\n\r\nCompilation successful !");

    EXPECT_EQ(
        c.Output(),
        Lines({kRule,
               ";; File genereted by TARVEL Configurator version 3.0.000      2026-12-13  10:20:30",
               ";;", ";; Plant.xls compiled with application file Pumps.ravo version 1.2", kRule,
               "", "", ";;Sheet Data", ";;**********", "Ctl(1,Pump1,10,1,I10,2,I11,,,,)",
               "Ctl(1,Pump2,20,1,I20,2,,,,,)"}));

    EXPECT_EQ(c.view.button_caption, "Close");
    EXPECT_TRUE(c.view.button_enabled);
    EXPECT_TRUE(c.view.button_focused);
    EXPECT_FALSE(c.view.busy);
    EXPECT_FALSE(c.view.closed);
    EXPECT_EQ(c.view.sheet_label.caption, "");
    EXPECT_EQ(c.view.progress_label.caption, "Compilation successful !");
    EXPECT_EQ(c.view.progress_label.colour, Colour::Blue);
    // A successful run resets the bar to its minimum.
    EXPECT_EQ(c.view.progress_value, c.view.progress_min);
    EXPECT_TRUE(c.last_compile_succeeded);
    // Success beeps once, and the workbook is closed by the end.
    EXPECT_EQ(c.dialogs.beeps, 1);
    EXPECT_FALSE(c.workbook.is_open());
}

// Runs the same fixture twice: the reset at the start of each run must give byte-identical output.
// The wide In range produces an output line ending in a comma followed by a tab-indented line,
// which the last check looks for.
TEST(RunCompile, ASecondRunGivesTheSameOutput) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddFixed(dp, Entry("Name"));
    testing::AddVariable(dp, "In", 0, 12);
    c.Sheets({Grid("Data", {{"CLC", "Name", "In1"}, {"*", "P", "I1"}, {"End"}})});
    ASSERT_TRUE(c.Run().succeeded());
    const std::string first = c.Output();
    ASSERT_TRUE(c.Run().succeeded());
    EXPECT_EQ(c.Output(), first);
    EXPECT_NE(first.find(",\r\n\t"), std::string::npos);
}

TEST(RunCompile, ProgressLabelsFollowTheSteps) {
    Compile c;
    WorkedLayout(c);
    c.Run();
    const auto& p = c.view.progress_captions;
    auto has = [&](const std::string& s) { return std::find(p.begin(), p.end(), s) != p.end(); };
    EXPECT_TRUE(has("Check columns names..."));
    EXPECT_TRUE(has("Search last configuration file line : 2"));
    EXPECT_TRUE(has("Search last configuration file line : 5"));
    EXPECT_FALSE(has("Search last configuration file line : 6"));
    EXPECT_TRUE(has("Read line : 4"));
    EXPECT_TRUE(has("Read line : 5"));
    EXPECT_FALSE(has("Read line : 6"));
}

// In the Columns orientation the header runs down the first column and each data line is a column.
// CLC and Name head rows 1 and 2, columns 2 and 3 hold P1 and P2, and column 4 ends the sheet, so
// every log word swaps.
TEST(RunCompile, OrientationOneReadsTransposedWithSwappedWords) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    dp.orientation = Orientation::Columns;
    testing::AddFixed(dp, Entry("Name"));
    c.Sheets({Grid("Data", {{"CLC", "*", "*", "end"}, {"Name", "P1", "P2"}})});
    EXPECT_TRUE(c.Run().succeeded());
    EXPECT_NE(c.view.log.find("\r\nline found : Name\r\nNumber of valid fixed lines found : 1"),
              std::string::npos);
    EXPECT_NE(c.view.log.find("\r\nEnd mark at column : 4\r\nTotal scanned columns : 2"
                              "\r\nTotal compiled columns : 2"),
              std::string::npos);
    EXPECT_EQ(c.Body(), Lines({"", ";;Sheet Data", ";;**********", "Ctl(1,P1)", "Ctl(1,P2)"}));
}

// Each CLC text is tried as the first data line. Recognised marks, whatever their case, blanks or
// surrounding asterisks, leave no calls; the others do not end the sheet, and both data lines
// compile.
TEST(RunCompile, EndMarksAndGroupLetters) {
    struct Case {
        const char* clc;
        bool ends;
    };
    for (Case k : {Case{"End", true}, Case{"end", true}, Case{"*END*", true}, Case{"*end*", true},
                   Case{" End ", true}, Case{"Ende", false}, Case{"*End", false}}) {
        Compile c;
        DataPoint& dp = c.Dp(1, "Data");
        testing::AddFixed(dp, Entry("Name"));
        c.groups.Select('E', true);
        c.Sheets({Grid("Data", {{"CLC", "Name"}, {k.clc, "X"}, {"*", "Y"}, {"End"}})});
        c.Run();
        EXPECT_EQ(c.Sheet(0).lines.size(), k.ends ? 0u : 2u) << k.clc;
    }
}

TEST(RunCompile, HeaderMarkers) {
    // Case counts for CLC; blanks around it do not; CLN only right of CLC.
    {
        Compile c;
        testing::AddFixed(c.Dp(1, "Data"), Entry("Name"));
        c.Sheets({Grid("Data", {{"clc", "Name"}, {"*", "X"}, {"End"}})});
        EXPECT_EQ(c.Run().ending, CompileEnding::Aborted);
        EXPECT_NE(
            c.view.log.find("\r\n***** FATAL ERROR *****\r\nNo CLC column in Configuration File"
                            "\r\n\r\nCompilation aborted !"),
            std::string::npos);
        EXPECT_EQ(c.view.sheet_label.caption, "Error in the data sheet name : Data");
        EXPECT_EQ(c.view.sheet_label.colour, Colour::Red);
        EXPECT_EQ(c.view.progress_label.caption, "Compilation aborted !");
        EXPECT_EQ(c.view.button_caption, "OK");
        EXPECT_FALSE(c.OutputExists());
        EXPECT_FALSE(c.workbook.is_open());
    }
    {
        Compile c;
        testing::AddFixed(c.Dp(1, "Data"), Entry("Name"));
        // CLN stands at position 1 and CLC at position 2, so CLN is never found.
        c.Sheets({Grid("Data", {{"CLN", " CLC ", "Name"}, {"99", "A", "X"}, {"End"}})});
        EXPECT_TRUE(c.Run().succeeded());
        // CLN left of CLC is not seen: group A takes the line whatever its number.
        EXPECT_EQ(c.Sheet(0).lines.size(), 1u);
    }
}

// Dp 1 names a sheet the workbook lacks; Dp 2 asks for data and finds DATA. The output heading
// uses the definition's spelling.
TEST(RunCompile, MissingSheetsAreSkippedSilently) {
    Compile c;
    testing::AddFixed(c.Dp(1, "Absent"), Entry("Name"));
    testing::AddFixed(c.Dp(2, "data"), Entry("Name"));
    c.Sheets({Grid("DATA", {{"CLC", "Name"}, {"*", "X"}, {"End"}})});
    EXPECT_TRUE(c.Run().succeeded());
    EXPECT_EQ(c.view.log.find("Absent"), std::string::npos);
    EXPECT_EQ(c.Body(), Lines({"", ";;Sheet data", ";;**********", "Ctl(1,X)"}));
}

// Covers both no data points at all and data points whose sheets are all absent. Either way
// nothing is written and the run beeps once.
TEST(RunCompile, NoSheetFoundEndsWithMissingDataSheet) {
    for (int dp_nbr : {0, 2}) {
        Compile c;
        if (dp_nbr > 0) {
            c.Dp(1, "One");
            c.Dp(2, "Two");
        }
        c.Sheets({Grid("Other", {{"CLC"}})});
        EXPECT_EQ(c.Run().ending, CompileEnding::MissingDataSheet);
        EXPECT_EQ(c.view.log,
                  "Data file : /data/Plant.xls\r\n\r\n\r\n*** Error : missing data sheet !");
        EXPECT_EQ(c.view.sheet_label.caption, "Error in the data file : missing data sheet !");
        EXPECT_EQ(c.view.sheet_label.colour, Colour::Red);
        EXPECT_EQ(c.view.progress_label.caption, "Compilation aborted !");
        EXPECT_EQ(c.view.button_caption, "OK");
        EXPECT_EQ(c.dialogs.beeps, 1);
        EXPECT_FALSE(c.OutputExists());
    }
}

// A workbook that does not open ends the run before any sheet and closes the window.
TEST(RunCompile, WorkbookThatDoesNotOpenClosesTheWindow) {
    Compile c;
    WorkedLayout(c);
    c.workbook_opens = false;
    CompileOutcome outcome = c.Run();
    EXPECT_EQ(outcome.ending, CompileEnding::WorkbookNotOpened);
    EXPECT_TRUE(outcome.window_closed);
    EXPECT_TRUE(c.view.closed);
    EXPECT_FALSE(c.view.busy);
    EXPECT_FALSE(c.OutputExists());
}

TEST(RunCompile, SelectedLinesBeyondTheCallLimitAreWarnings) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data", 10, 1);
    testing::AddFixed(dp, Entry("Name"));
    c.Sheets(
        {Grid("Data", {{"CLC", "Name"}, {"*", "X"}, {"*", "Y"}, {"", "Z"}, {"*", "W"}, {"End"}})});
    CompileOutcome outcome = c.Run();
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.warnings, 2);
    EXPECT_NE(
        c.view.log.find(
            "\r\n*** Warning : line 3 was not compiled, limit reached."
            "\r\n*** Warning : line 5 was not compiled, limit reached."
            "\r\nEnd mark at line : 6\r\nTotal scanned lines : 4\r\nTotal compiled lines : 1"),
        std::string::npos);
    EXPECT_EQ(c.view.sheet_label.caption, "2 warnings");
    EXPECT_EQ(c.view.sheet_label.colour, Colour::Red);
    EXPECT_EQ(c.Body(), Lines({"", ";;Sheet Data", ";;**********", "Ctl(1,X)"}));
}

TEST(RunCompile, NoEndMarkIsOneWarningAndTheScanReadsOneLineFurther) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data", 3, 10);
    testing::AddFixed(dp, Entry("Name"));
    // Lines 2..5 are searched for the end mark; the data scan reads line 6 too.
    c.Sheets({Grid("Data", {{"CLC", "Name"},
                            {"*", "a"},
                            {"*", "b"},
                            {"*", "c"},
                            {"*", "d"},
                            {"*", "e"},
                            {"*", "f"}})});
    CompileOutcome outcome = c.Run();
    EXPECT_EQ(outcome.warnings, 1);
    EXPECT_EQ(c.Sheet(0).data_lines, 4);
    EXPECT_EQ(c.Sheet(0).lines.size(), 5u);
    EXPECT_NE(c.view.log.find("\r\n*** Warning : end mark not found !\r\nTotal scanned lines : 6"
                              "\r\nTotal compiled lines : 5\r\n"),
              std::string::npos);
    EXPECT_EQ(c.view.sheet_label.caption, "1 warning");
}

// Out allows 1 to 4 and finds one, so it passes and is logged first; In allows 0 to 4 but finds
// five.
TEST(RunCompile, VariableCountOutsideItsRangeIsFatal) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddFixed(dp, Entry("Name"));
    testing::AddVariable(dp, "Out", 1, 4);
    testing::AddVariable(dp, "In", 0, 4);
    c.Sheets({Grid("Data", {{"CLC", "Name", "In1", "In2", "In3", "In4", "In5", "Out1"}, {"End"}})});
    EXPECT_EQ(c.Run().ending, CompileEnding::Aborted);
    EXPECT_NE(
        c.view.log.find("\r\n1 columns  with variable name : Out"
                        "\r\n***** FATAL ERROR *****\r\nInvalid number of variables columns : In"
                        "\r\n\r\nCompilation aborted !"),
        std::string::npos);
}

// Each case builds a header, one selected line and an end mark, then looks for a part of the log.
TEST(RunCompile, FixedColumnChecks) {
    struct Case {
        const char* note;
        std::vector<std::string> header;
        bool ok;
        const char* expected;  // part of the log
    };
    // In the optional case Opt is defined but absent: 3 valid entries against 2 found plus 1
    // optional missing. In the repeated case Name matches twice, so 2 found equals 2 valid while
    // Addr is missing.
    const std::vector<Case> cases = {
        {"all there",
         {"CLC", "Name", "Addr"},
         true,
         "\r\nNumber of valid fixed columns found : 2\r\n"},
        {"optional missing", {"CLC", "Name", "Addr"}, true, "\r\n1 optionnal column not present."},
        {"required missing",
         {"CLC", "Name"},
         false,
         "\r\n***** FATAL ERROR *****\r\nNumber of columns not correct : \r\nMissing column : "
         "Addr\r\n\r\nCompilation aborted !"},
        // A repeated name used to make the count right and hide the missing column.
        {"repeated name hides a missing one",
         {"CLC", "Name", "name"},
         false,
         "\r\nNumber of columns not correct : \r\nMissing column : Addr\r\n"},
    };
    for (const Case& k : cases) {
        Compile c;
        DataPoint& dp = c.Dp(1, "Data");
        testing::AddFixed(dp, Entry("Name"));
        testing::AddFixed(dp, Entry("Addr"));
        // Only this case defines the optional entry, so only it logs one optional not present.
        if (std::string(k.note) == "optional missing") {
            FormatEntry opt = Entry("Opt");
            opt.optional = true;
            testing::AddFixed(dp, opt);
        }
        Sheet sheet("Data");
        for (std::size_t i = 0; i < k.header.size(); ++i)
            sheet.SetText(1, static_cast<int>(i) + 1, k.header[i]);
        sheet.SetText(2, 1, "*");
        sheet.SetText(3, 1, "End");
        c.Sheets({sheet});
        CompileOutcome outcome = c.Run();
        EXPECT_EQ(outcome.succeeded(), k.ok) << k.note;
        EXPECT_NE(c.view.log.find(k.expected), std::string::npos) << k.note << "\n" << c.view.log;
    }
}

// With no fixed columns the call starts directly with the variable pairs. In allows up to 2, so
// the single I10 is followed by one empty pair.
TEST(RunCompile, SheetWithoutFixedColumnsStartsWithASeparator) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddVariable(dp, "In", 1, 2);
    c.Sheets({Grid("Data", {{"CLC", "In1"}, {"*", "I10"}, {"End"}})});
    EXPECT_TRUE(c.Run().succeeded()) << c.view.log;
    EXPECT_EQ(c.Body(), Lines({"", ";;Sheet Data", ";;**********", "Ctl(1,1,I10,,)"}));
}

// Two unnamed text entries come first. Each compiled line gets its own numbered symbol, Msg0 then
// Msg1, defined with its text block just before its call.
TEST(RunCompile, UnnamedTextPointerFirstKeepsItsSymbol) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddFixed(dp, Entry("", "Txt_pi0"));
    testing::AddFixed(dp, Entry("", "Txt_c0"));
    testing::AddFixed(dp, Entry("Name"));
    dp.text_symbols[0] = "Msg";
    dp.text_constants[0] = "Alarm";
    c.Sheets({Grid("Data", {{"CLC", "Name"}, {"*", "P1"}, {"*", "P2"}, {"End"}})});
    EXPECT_TRUE(c.Run().succeeded()) << c.view.log;
    EXPECT_EQ(c.Body(),
              Lines({"", ";;Sheet Data", ";;**********", "Msg0\tEQU\tX", "TEXT\tMsg0\t\"\"",
                     "\t\t\t\"Alarm\"", "", "Ctl(1,Msg0,P1)", "Msg1\tEQU\tX", "TEXT\tMsg1\t\"\"",
                     "\t\t\t\"Alarm\"", "", "Ctl(1,Msg1,P2)"}));
}

// An absent optional column leaves an empty field at its place in each call.
TEST(RunCompile, OptionalColumnMissingGivesEmptyValues) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddFixed(dp, Entry("Name"));
    FormatEntry opt = Entry("Opt");
    opt.optional = true;
    testing::AddFixed(dp, opt);
    c.Sheets({Grid("Data", {{"CLC", "Name"}, {"*", "X"}, {"*", "Y"}, {"End"}})});
    EXPECT_TRUE(c.Run().succeeded());
    EXPECT_EQ(c.Body(), Lines({"", ";;Sheet Data", ";;**********", "Ctl(1,X,)", "Ctl(1,Y,)"}));
}

// The cancel is seen at the third poll of the header scan. The view ends with the cancel captions,
// and no output is written.
TEST(RunCompile, CancelDuringTheHeaderScan) {
    Compile c;
    WorkedLayout(c);
    c.view.cancel_at = 3;
    CompileOutcome outcome = c.Run();
    EXPECT_EQ(outcome.ending, CompileEnding::Canceled);
    EXPECT_EQ(c.view.LogLines().back(), "Compilation canceled !");
    EXPECT_EQ(c.view.progress_label.caption, "Compilation canceled by the user !");
    EXPECT_EQ(c.view.progress_label.colour, Colour::Blue);
    EXPECT_EQ(c.view.progress_value, 0);
    EXPECT_EQ(c.view.button_caption, "OK");
    EXPECT_FALSE(c.view.busy);
    EXPECT_FALSE(c.OutputExists());
    EXPECT_FALSE(c.workbook.is_open());
}

TEST(RunCompile, CancelDuringTheDataScanLeavesTheEarlierOutput) {
    Compile c;
    WorkedLayout(c);
    c.dir.Write("out.src", "earlier");
    c.view.cancel_at = 256;  // 255 header positions, then the first data line
    EXPECT_EQ(c.Run().ending, CompileEnding::Canceled);
    EXPECT_EQ(c.view.progress_value, 1);
    EXPECT_NE(
        c.view.log.find("\r\n2 columns  with variable name : In\r\n\r\nCompilation canceled !"),
        std::string::npos);
    // The output phase never ran, so the earlier file is untouched.
    EXPECT_EQ(c.Output(), "earlier");
}

// Three batch cases. A clean success closes the window and reports batch success. A success with
// warnings keeps the window open and sets last_compile_succeeded. An abort for a missing CLC
// leaves the button enabled.
TEST(RunCompile, BatchEndings) {
    {
        Compile c;
        WorkedLayout(c);
        c.values.batch = true;
        CompileOutcome outcome = c.Run();
        EXPECT_TRUE(outcome.succeeded());
        EXPECT_TRUE(outcome.window_closed);
        EXPECT_TRUE(c.view.closed);
        EXPECT_TRUE(outcome.batch_success);
        EXPECT_FALSE(c.last_compile_succeeded);
    }
    {
        Compile c;
        DataPoint& dp = c.Dp(1, "Data", 10, 0);  // every line a warning
        testing::AddFixed(dp, Entry("Name"));
        c.Sheets({Grid("Data", {{"CLC", "Name"}, {"*", "X"}, {"End"}})});
        c.values.batch = true;
        CompileOutcome outcome = c.Run();
        EXPECT_TRUE(outcome.succeeded());
        EXPECT_FALSE(outcome.window_closed);
        EXPECT_FALSE(c.view.closed);
        EXPECT_FALSE(outcome.batch_success);
        EXPECT_TRUE(c.last_compile_succeeded);
        EXPECT_TRUE(c.view.button_enabled);
    }
    {
        Compile c;
        c.Dp(1, "Data");
        c.Sheets({Grid("Data", {{"Name"}})});
        c.values.batch = true;
        // The button starts disabled, so the check shows that the abort enables it.
        c.view.button_enabled = false;
        const CompileOutcome outcome = c.Run();
        EXPECT_EQ(outcome.ending, CompileEnding::Aborted);
        EXPECT_FALSE(outcome.batch_success);
        EXPECT_TRUE(c.view.button_enabled);  // the user can close the window
    }
}

// The call-line builder rejects a data line's value and logs its report; the run aborts and no
// file is written.
TEST(RunCompile, BadRidiZaziAbortsTheRun) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddFixed(dp, Entry("Name"));
    testing::AddFixed(dp, Entry("Id", "RidiZazi"));
    c.Sheets({Grid(
        "Data", {{"CLC", "Name", "Id"}, {"*", "P", "ABC010027"}, {"*", "Q", "ABC0100"}, {"End"}})});
    EXPECT_EQ(c.Run().ending, CompileEnding::Aborted);
    EXPECT_NE(c.view.log.find("\r\n\r\nBad RidiZazi Format in row 2\r\n\r\nCompilation aborted !"),
              std::string::npos);
    EXPECT_FALSE(c.OutputExists());
}

// In99999 gives occurrence number 99999, which does not fit 16 bits. The fault arrives before any
// indexed sheet, so it gets the reading error report.
TEST(RunCompile, RunTimeFailureGivesTheReadingErrorReport) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddVariable(dp, "In", 0, 4);
    c.Sheets({Grid("Data", {{"CLC", "In99999"}, {"End"}})});
    EXPECT_EQ(c.Run().ending, CompileEnding::Aborted);
    EXPECT_NE(
        c.view.log.find("\r\n***** FATAL ERROR *****\r\nConfiguration File Reading Error : Overflow"
                        "\r\n\r\nCompilation aborted !"),
        std::string::npos);
    EXPECT_FALSE(c.workbook.is_open());
}

// Idx compiles first and turns on the overflow report. The same fault on the plain sheet Data then
// gets the overflow texts naming Data, and batch success stays false.
TEST(RunCompile, RunTimeFailureAfterAnIndexedSheetGivesTheOverflowReport) {
    Compile c;
    DataPoint& first = c.Dp(1, "Idx");
    first.orientation = Orientation::IndexedRows;
    testing::AddFixed(first, Entry("Name"));
    testing::AddIndexed(first, Entry("T"));
    DataPoint& second = c.Dp(2, "Data");
    testing::AddVariable(second, "In", 0, 4);
    c.Sheets({Grid("Idx", {{"CLC", "Name", "T1"}, {"*", "P", "1"}, {"End"}}),
              Grid("Data", {{"CLC", "In99999"}, {"End"}})});
    c.values.batch = true;
    const CompileOutcome outcome = c.Run();
    EXPECT_EQ(outcome.ending, CompileEnding::OverflowReport);
    EXPECT_FALSE(outcome.batch_success);
    EXPECT_NE(c.view.log.find("\r\n***** FATAL ERROR *****\r\nOverflow when redim Indexed Rows."),
              std::string::npos);
    EXPECT_EQ(c.view.sheet_label.caption, "Overflow when redim Indexed Rows of data sheet : Data");
    EXPECT_EQ(c.view.sheet_label.colour, Colour::Red);
    EXPECT_EQ(c.view.progress_label.caption, "Compilation aborted !");
    EXPECT_EQ(c.view.button_caption, "OK");
    EXPECT_FALSE(c.workbook.is_open());
    EXPECT_FALSE(c.OutputExists());
}

// T3, S3, T5, S5 give two occurrences, with indexes 3 and 5. Each occurrence writes its calls
// between LoopStart and LoopEnd with its index as the argument.
TEST(RunCompile, IndexedSheetWritesOneLoopPerOccurrence) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Idx");
    dp.orientation = Orientation::IndexedRows;
    testing::AddFixed(dp, Entry("Name"));
    testing::AddFixed(dp, Entry("Lbl", "Txt_t0"));
    dp.text_symbols[0] = "TxL";
    testing::AddIndexed(dp, Entry("T", "h"));
    testing::AddIndexed(dp, Entry("S"));
    dp.macro_idx_start = "LoopStart";
    dp.macro_idx_end = "LoopEnd";
    c.Sheets({Grid("Idx", {{"CLC", "Name", "Lbl", "T3", "S3", "T5", "S5"},
                           {"*", "P", "Hall", "A", "a", "B", "b"},
                           {"*", "Q", "", "C", "c", "D", "d"},
                           {"End"}})});
    EXPECT_TRUE(c.Run().succeeded()) << c.view.log;
    EXPECT_NE(c.view.log.find("\r\nIndexed columns  : T 3,5\r\nIndexed columns  : S 3,5\r\n"),
              std::string::npos);
    EXPECT_EQ(c.Sheet(0).occurrences.size(), 2u);
    EXPECT_EQ(c.Body(), Lines({"",
                               ";;Sheet Idx",
                               ";;*********",
                               ";;Indexed loop 1  Index = 3",
                               "LoopStart(3)",
                               "TxL\tEQU\tX",
                               "TEXT\tTxL\t\"\"",
                               "\t\t\t\"Hall\"",
                               "",
                               "Ctl(1,P,3,0Ah,a)",
                               "Ctl(1,Q,3,0Ch,c)",
                               "LoopEnd(3)",
                               "",
                               "",
                               ";;Indexed loop 2  Index = 5",
                               "LoopStart(5)",
                               "Ctl(1,P,5,0Bh,b)",
                               "Ctl(1,Q,5,0Dh,d)",
                               "LoopEnd(5)",
                               "",
                               ""}));
}

TEST(RunCompile, IndexedRowMissingFromTheHeaderIsFatal) {
    {
        // The first row lacks an index that the second has.
        Compile c;
        DataPoint& dp = c.Dp(1, "Idx");
        dp.orientation = Orientation::IndexedRows;
        testing::AddIndexed(dp, Entry("T"));
        testing::AddIndexed(dp, Entry("S"));
        c.Sheets({Grid("Idx", {{"CLC", "T1", "S1", "S2"}, {"*"}, {"End"}})});
        EXPECT_EQ(c.Run().ending, CompileEnding::Aborted);
        EXPECT_NE(
            c.view.log.find("\r\n***** FATAL ERROR *****\r\nIndexed columns T not found.\r\n"),
            std::string::npos);
    }
    // Name is fixed, T has indexes 1 and 2 and S only index 1, so T is logged and S fails.
    Compile c;
    DataPoint& dp = c.Dp(1, "Idx");
    dp.orientation = Orientation::IndexedRows;
    testing::AddFixed(dp, Entry("Name"));
    testing::AddIndexed(dp, Entry("T"));
    testing::AddIndexed(dp, Entry("S"));
    c.Sheets({Grid("Idx", {{"CLC", "Name", "T1", "T2", "S1"}, {"*", "P"}, {"End"}})});
    EXPECT_EQ(c.Run().ending, CompileEnding::Aborted);
    EXPECT_NE(c.view.log.find("\r\nIndexed columns  : T 1,2\r\n***** FATAL ERROR *****"
                              "\r\nIndexed columns S not found.\r\n"),
              std::string::npos);
}

// The indexed orientation with no indexed header position falls back to plain calls with no loop
// macros.
TEST(RunCompile, IndexedSheetWithoutOccurrencesIsWrittenPlain) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Idx");
    dp.orientation = Orientation::IndexedRows;
    testing::AddFixed(dp, Entry("Name"));
    testing::AddIndexed(dp, Entry("T"));
    dp.macro_idx_start = "LoopStart";
    dp.macro_idx_end = "LoopEnd";
    c.Sheets({Grid("Idx", {{"CLC", "Name"}, {"*", "P"}, {"End"}})});
    EXPECT_TRUE(c.Run().succeeded()) << c.view.log;
    EXPECT_EQ(c.Body(), Lines({"", ";;Sheet Idx", ";;*********", "Ctl(1,P)"}));
}

// Fails the n-th write of the output.
class FailingOps : public FileSystemOps {
  public:
    // Sets ENOSPC and returns -1 on each call.
    long Write(int fd, const char* data, std::size_t size) override {
        errno = ENOSPC;
        return -1;
    }
};

// Every write fails in batch mode: the earlier file stays, no temporary file is left beside it,
// and the window stays open with Close.
TEST(RunCompile, WritingErrorKeepsTheEarlierOutput) {
    Compile c;
    WorkedLayout(c);
    c.dir.Write("out.src", "earlier");
    FailingOps ops;
    c.file_ops = &ops;
    c.values.batch = true;
    CompileOutcome outcome = c.Run();
    EXPECT_EQ(outcome.ending, CompileEnding::WritingError);
    EXPECT_EQ(c.Output(), "earlier");
    // Only out.src is listed, so the temporary file was removed.
    EXPECT_EQ(c.dir.List(), std::vector<std::string>{"out.src"});
    EXPECT_NE(c.view.log.find("\r\nOutput file : " + (c.dir / "out.src") +
                              "\r\n***** FATAL ERROR *****\r\nWriting error of the compiled file."),
              std::string::npos);
    EXPECT_EQ(c.view.sheet_label.caption, "Writing error on the data sheet : Data");
    EXPECT_EQ(c.view.sheet_label.colour, Colour::Red);
    EXPECT_EQ(c.view.progress_label.caption, "Compilation aborted !");
    EXPECT_EQ(c.view.button_caption, "Close");
    EXPECT_FALSE(outcome.batch_success);
    EXPECT_FALSE(c.last_compile_succeeded);
}

// Real calls, except the n-th write (counted from 1), which fails.
class FailingNthWrite : public FileSystemOps {
  public:
    explicit FailingNthWrite(int n) : n_(n) {}
    long Write(int fd, const char* data, std::size_t size) override {
        // writes counts calls from 1, so n 0 never fails.
        if (++writes == n_) {
            errno = ENOSPC;
            return -1;
        }
        return FileSystemOps::Write(fd, data, size);
    }
    int writes = 0;

  private:
    int n_;
};

// The output takes three writes. failing 0 writes everything and checks the body; failing 1 to 3
// stops at that write and leaves the earlier file with nothing beside it.
TEST(RunCompile, AnOutputOfSeveralBlocksIsWrittenWholeOrNotAtAll) {
    constexpr int kLines = 10000;
    // About 2.1 MB of output: three blocks.
    for (int failing : {0, 1, 2, 3}) {
        SCOPED_TRACE(failing);
        Compile c;
        DataPoint& dp = c.Dp(1, "Data", kLines, kLines);
        testing::AddFixed(dp, Entry("Name"));
        Sheet sheet("Data");
        sheet.SetText(1, 1, "CLC");
        sheet.SetText(1, 2, "Name");
        std::string body = Lines({"", ";;Sheet Data", ";;**********"});
        for (int r = 2; r <= kLines + 1; ++r) {
            // Names over 200 characters make the output large enough to need several writes.
            const std::string name = "P" + std::to_string(r) + std::string(200, 'n');
            sheet.SetText(r, 1, "*");
            sheet.SetText(r, 2, name);
            body += "Ctl(1," + name + ")\r\n";
        }
        sheet.SetText(kLines + 2, 1, "End");
        c.Sheets({std::move(sheet)});
        c.dir.Write("out.src", "earlier");
        FailingNthWrite ops(failing);
        c.file_ops = &ops;
        const CompileOutcome outcome = c.Run();
        EXPECT_EQ(c.dir.List(), std::vector<std::string>{"out.src"});
        if (failing == 0) {
            EXPECT_EQ(outcome.ending, CompileEnding::Success);
            EXPECT_EQ(ops.writes, 3);
            // EXPECT_TRUE on == keeps a failure from printing megabytes of text.
            EXPECT_TRUE(c.Body() == body);
        } else {
            EXPECT_EQ(outcome.ending, CompileEnding::WritingError);
            EXPECT_EQ(ops.writes, failing);
            EXPECT_EQ(c.Output(), "earlier");
            EXPECT_EQ(c.view.sheet_label.caption, "Writing error on the data sheet : Data");
        }
    }
}

TEST(RunCompile, ACancelWhileTheWorkbookIsReadEndsAsCanceled) {
    Compile c;
    WorkedLayout(c);
    CompileContext ctx{.values = c.values,
                       .app = c.app,
                       .groups = c.groups,
                       .workbook = c.workbook,
                       .view = c.view,
                       .dialogs = c.dialogs,
                       .output_path = c.dir / "out.src"};
    // The windows stop waiting for a read the user cancels: the load fails unseen.
    ctx.open_workbook = [&] {
        c.view.cancel_requested = true;
        return false;
    };
    CompileOutcome outcome = RunCompile(ctx);
    EXPECT_EQ(outcome.ending, CompileEnding::Canceled);
    EXPECT_FALSE(outcome.window_closed);
    EXPECT_FALSE(c.view.closed);
    EXPECT_EQ(c.view.log,
              "Data file : " + c.values.workbook_path + "\r\n\r\n\r\nCompilation canceled !");
    EXPECT_EQ(c.view.progress_label.caption, "Compilation canceled by the user !");
    EXPECT_EQ(c.view.button_caption, "OK");
    EXPECT_FALSE(c.view.busy);
    // No dialog box is shown for the cancelled load.
    EXPECT_TRUE(c.dialogs.boxes.empty());
    EXPECT_FALSE(c.OutputExists());
}

// The folder does not exist, so opening the output on the first block fails and the sink returns
// false.
TEST(RunCompile, OutputFolderMissingIsAWritingError) {
    Compile c;
    WorkedLayout(c);
    CompileContext ctx{.values = c.values,
                       .app = c.app,
                       .groups = c.groups,
                       .workbook = c.workbook,
                       .view = c.view,
                       .dialogs = c.dialogs,
                       .output_path = c.dir / "no/such/out.src"};
    ctx.open_workbook = [&] {
        c.workbook.Attach(c.workbook_data);
        return true;
    };
    EXPECT_EQ(RunCompile(ctx).ending, CompileEnding::WritingError);
}

// Malformed or huge cell values are still written and at most warn: one warning in all, and the
// run succeeds.
TEST(RunCompile, BadValuesNeverStopTheRun) {
    Compile c;
    DataPoint& dp = c.Dp(1, "Data");
    testing::AddFixed(dp, Entry("N", "Int1"));
    testing::AddFixed(dp, Entry("Ip", "IP"));
    testing::AddFixed(dp, Entry("T", "Txt_x"));
    testing::AddFixed(dp, Entry("L", "Txt_l0"));
    const std::string huge(100000, 'x');
    c.Sheets({Grid("Data", {{"CLC", "N", "Ip", "T", "L"},
                            {"*", "abc", "999.300.1.-4", huge, "99999999"},
                            {"*", "1e999", "1.2.3.4.5.6", "", "-5"},
                            {"End"}})});
    CompileOutcome outcome = c.Run();
    EXPECT_TRUE(outcome.succeeded()) << c.view.log;
    EXPECT_EQ(outcome.warnings, 1);
    EXPECT_NE(c.Output().find("Ctl(1,,0E72C01FCh,\"" + huge + "\",0)\r\n"), std::string::npos);
    EXPECT_NE(c.Output().find("Ctl(1,999999999,0010203040506h,\"\",-5)\r\n"), std::string::npos)
        << c.Output().substr(c.Output().size() - 200);
}

}  // namespace
}  // namespace kv
