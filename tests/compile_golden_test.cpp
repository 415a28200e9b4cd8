// The compile end to end: real workbook files read through the workbook layer,
// compiled, and the output file compared byte for byte with a golden file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "application/format_directives.h"
#include "compiler/compile_driver.h"
#include "compiler/console_compile_view.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

const std::string kFixtures = std::string(KV_SOURCE_DIR) + "/tests/fixtures/compile/";

// Builds one format entry for a data point: `used` is true only when the name is non-empty, and
// the percent text is turned into its parsed form by ParsePercentArgument.
FormatEntry Entry(std::string name, std::string percent = "") {
    FormatEntry e;
    e.name = std::move(name);
    e.used = !e.name.empty();
    e.percent = ParsePercentArgument(percent);
    return e;
}

DataPoint& AddDataPoint(ApplicationDefinition& app, const std::string& sheet,
                        const std::string& macro, std::int16_t version) {
    // The count is raised before indexing, so the first data point added goes to slot 1 and each
    // further one to the next slot. The returned reference lets the caller fill in the rest of its
    // fields.
    ++app.dp_nbr;
    DataPoint& dp = app.dp[static_cast<std::size_t>(app.dp_nbr)];
    dp.data_table_name = sheet;
    dp.macro_name = macro;
    dp.macro_version = version;
    dp.max_lines_rows = 100;
    dp.max_lines_calls = 50;
    return dp;
}

// Holds everything one compile needs and keeps the `sheets` results after it. `dialogs` is
// declared before `workbook` so that it already exists when the workbook is built with it.
// Swapping those two members would hand the workbook an object that has not been constructed yet.
struct Project {
    explicit Project(const std::string& workbook_name)
        : workbook(dialogs, kFixtures + workbook_name, CellTextRule::Excel) {
        values.workbook_path = kFixtures + workbook_name;
        values.version_text = "3.0.000";
        app.file_path = "/usr/share/kvconfig/Pumps.ravo";
        app.app_version = "1.2";
    }
    CompileOutcome Compile(CompileView& view) {
        CompileContext ctx{.values = values,
                           .app = app,
                           .groups = groups,
                           .workbook = workbook,
                           .view = view,
                           .dialogs = dialogs,
                           .output_path = dir / "OUT.SRC"};
        // A fixed clock keeps the time written in the output header the same on every run, so the
        // output can match the golden file byte for byte.
        ctx.clock = [] { return DateTime{2026, 12, 13, 10, 20, 30}; };
        CompileOutcome outcome = RunCompile(ctx);
        // The per-sheet results are moved out of the context before it goes away, so `sheets`
        // always holds only the latest compile's results.
        sheets = std::move(ctx.sheets);
        return outcome;
    }
    std::string Output() const { return testing::ReadFile(dir / "OUT.SRC"); }

    ProgramValues values;
    ApplicationDefinition app;
    GroupTable groups;
    RecordingDialogs dialogs;
    WorkbookAccess workbook;
    testing::TempDir dir;
    std::vector<SheetResult> sheets;  // of the last compile
};

std::string Replace(std::string s, const std::string& what, const std::string& with) {
    // The search starts again just past the inserted text, so the replacement itself is never
    // searched. For example, replacing "a" with "aa" in "a" gives "aa" after one pass and then
    // stops.
    for (std::size_t at = s.find(what); at != std::string::npos;
         at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// The golden output of a workbook saved in another format: the same bytes but
// for the workbook's name in the header.
std::string Golden(const std::string& golden, const std::string& original,
                   const std::string& workbook) {
    return Replace(testing::ReadFile(kFixtures + golden), ";; " + original + " compiled",
                   ";; " + workbook + " compiled");
}

void CompileWorkedLayout(const std::string& workbook) {
    Project p(workbook);
    p.app.global_include_file = "Global.inc";
    p.app.start_macro_count = 1;
    p.app.start_macros[1] = "Init_Start";
    p.app.end_macro_count = 1;
    p.app.end_macros[1] = "Init_End";
    DataPoint& dp = AddDataPoint(p.app, "Data", "Ctl", 1);
    dp.fixed[0] = Entry("Name");
    dp.fixed[1] = Entry("Addr");
    dp.fixed_count = 2;
    dp.variable[0].name = "In";
    dp.variable[0].key = "InKey";
    dp.variable[0].p2 = 4;
    dp.variable_count = 1;
    dp.macro_plus[0] = "Idx";
    dp.macro_plus_i[0] = true;
    dp.macro_plus_count = 1;
    // Selects group 'A' with the range "1..5".
    p.groups.Select('A', true, "1..5");

    // The console view writes into an anonymous temporary file, which is then read back as the
    // log.
    std::FILE* printed = std::tmpfile();
    ASSERT_NE(printed, nullptr);
    CompileOutcome outcome;
    {
        ConsoleCompileView view(printed);
        outcome = p.Compile(view);
    }
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(p.Output(), Golden("worked_layout.golden", "worked_layout.sxc", workbook));
    ASSERT_EQ(p.sheets.size(), 1u);
    // The workbook fixture's Data sheet yields three data lines.
    EXPECT_EQ(p.sheets[0].data_lines, 3);

    std::rewind(printed);
    std::string log;
    char buf[512];
    // Reads in 512-byte chunks until fread returns 0, appending only the bytes it actually read.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, printed)) > 0;)
        log.append(buf, n);
    std::fclose(printed);
    std::string expected = testing::ReadFile(kFixtures + "worked_layout.log");
    // The log fixture has placeholders where paths appear. They are swapped for this run's
    // workbook path and temporary output path, which differ from run to run.
    expected = Replace(expected, "@WORKBOOK@", p.values.workbook_path);
    expected = Replace(expected, "@OUTPUT@", p.dir / "OUT.SRC");
    EXPECT_EQ(log, expected);
}

TEST(CompileGolden, WorkedLayoutFromAnSxcWorkbook) {
    CompileWorkedLayout("worked_layout.sxc");
}

TEST(CompileGolden, WorkedLayoutFromTheSameDataAsOds) {
    CompileWorkedLayout("worked_layout.ods");
}

void CompilePumps(const std::string& workbook) {
    Project p(workbook);
    DataPoint& dp = AddDataPoint(p.app, "Pumps", "PumpCtl", 2);
    dp.fixed[0] = Entry("Code");
    dp.fixed[1] = Entry("Val");
    dp.fixed[2] = Entry("Label", "Txt_t0");
    dp.fixed_count = 3;
    dp.text_symbols[0] = "TxtP1";
    p.groups.Select('A', true);

    MemoryCompileView view;
    EXPECT_TRUE(p.Compile(view).succeeded()) << view.log;
    EXPECT_EQ(p.Output(), Golden("pumps.golden", "pumps.xls", workbook));
}

TEST(CompileGolden, PumpsExampleFromAnXlsWorkbook) {
    CompilePumps("pumps.xls");
}

TEST(CompileGolden, PumpsExampleFromTheSameDataAsXlsx) {
    CompilePumps("pumps.xlsx");
}

void CompileIndexed(const std::string& workbook) {
    Project p(workbook);
    DataPoint& dp = AddDataPoint(p.app, "Rooms", "RoomCtl", 3);
    dp.orientation = Orientation::IndexedRows;
    dp.fixed[0] = Entry("Name");
    dp.fixed[1] = Entry("Temp", "Int1");
    dp.fixed[2] = Entry("Lbl", "Txt_x");
    dp.fixed[2].text_length = 6;
    dp.fixed[2].right_justify = true;
    dp.fixed_count = 3;
    dp.indexed[0] = Entry("Set", "h");
    dp.indexed[1] = Entry("Alm");
    dp.indexed_count = 2;
    dp.macro_idx_start = "IdxBegin";
    dp.macro_idx_end = "IdxEnd";
    dp.macro_plus[0] = "Nr";
    dp.macro_plus_i[0] = true;
    dp.macro_plus_count = 1;
    p.groups.Select('A', true, "1..5");

    MemoryCompileView view;
    EXPECT_TRUE(p.Compile(view).succeeded()) << view.log;
    EXPECT_EQ(p.Output(), Golden("indexed.golden", "indexed.sxc", workbook));
    // The console log uses CRLF line ends. Each indexed column is listed with its indices, 1,2.
    EXPECT_NE(view.log.find("\r\nIndexed columns  : Set 1,2\r\nIndexed columns  : Alm 1,2\r\n"),
              std::string::npos);
}

TEST(CompileGolden, IndexedSheetFromAnSxcWorkbook) {
    CompileIndexed("indexed.sxc");
}

TEST(CompileGolden, IndexedSheetFromTheSameDataAsOds) {
    CompileIndexed("indexed.ods");
}

// With a workbook that cannot be opened, the compile ends as WorkbookNotOpened and the view is
// closed. At least one dialog box is recorded, and the output folder stays empty.
TEST(CompileGolden, UnreadableWorkbookClosesTheWindowAndWritesNothing) {
    Project p("no_such_workbook.xls");
    AddDataPoint(p.app, "Pumps", "PumpCtl", 2);
    MemoryCompileView view;
    CompileOutcome outcome = p.Compile(view);
    EXPECT_EQ(outcome.ending, CompileEnding::WorkbookNotOpened);
    EXPECT_TRUE(view.closed);
    EXPECT_FALSE(p.dialogs.boxes.empty());
    EXPECT_EQ(p.dir.List(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kv
