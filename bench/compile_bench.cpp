// Compile benchmark: a workbook of 20 sheets x 5,000 data lines x 40 columns in
// memory, compiled from scan to output file. Reports compiled cells per second
// and how the time splits into reading cells, building call lines and writing
// the output; a run with a fifth of the lines shows whether the cost per cell
// stays the same (no step worse than linear). Times are processor time.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "application/format_directives.h"
#include "compiler/compile_driver.h"
#include "compiler/output_writer.h"
#include "environment/atomic_file.h"
#include "environment/recording_dialogs.h"

namespace {

using kv::FormatEntry;

// Processor time of this process: the machine may be shared, wall time is not
// the program's own.
struct Clock {
    using time_point = std::clock_t;
    // std::clock measures processor time of this process only.
    static time_point now() { return std::clock(); }
};
// Ticks are converted to seconds through CLOCKS_PER_SEC.
double Seconds(std::clock_t d) {
    return static_cast<double>(d) / CLOCKS_PER_SEC;
}

constexpr int kSheets = 20;
constexpr int kColumns = 40;  // CLC, CLN, 30 fixed, 8 variable
constexpr int kFixed = 30;
constexpr int kVariable = 8;

// The format argument cycles through kPercents every 10 columns, so F0, F10 and F20 share one.
// Only entries whose parsed family is TxtX get a text length of 8.
FormatEntry Fixed(int k) {
    static const char* const kPercents[] = {"",   "h",      "Int2",    "A",       "Txt_x",
                                            "IP", "Txt_t0", "Comment", "Txt_pi1", "Int"};
    FormatEntry e;
    e.name = "F" + std::to_string(k);
    e.used = true;
    e.percent = kv::ParsePercentArgument(kPercents[k % 10]);
    e.text_length = e.percent.family == kv::Placeholder::TxtX ? 8 : 0;
    return e;
}

std::string Value(int k, int r) {
    switch (k % 10) {
        case 1:
            return "1F" + std::to_string(r % 100);
        case 2:
            return std::to_string(r) + ".25";
        case 5:
            return "192.168." + std::to_string(r % 256) + ".1";
        default:
            return "V" + std::to_string(k) + "_" + std::to_string(r);
    }
}

struct Setup {
    kv::ApplicationDefinition app;
    kv::Workbook workbook;
};

// Each sheet is laid out as: row 1 headers, rows 2..lines+1 data, and row lines+2 "End". Columns
// run 1 CLC, 2 CLN, 3..32 fixed and 33..40 inputs, which is 2 + 30 + 8 = kColumns. Data points are
// filled at indexes 1..kSheets.
Setup Make(int lines) {
    Setup s;
    s.app.dp_nbr = kSheets;
    s.app.file_path = "/bench/Bench.ravo";
    for (int d = 1; d <= kSheets; ++d) {
        kv::DataPoint& dp = s.app.dp[d];
        dp.data_table_name = "S" + std::to_string(d);
        dp.macro_name = "Macro";
        dp.macro_version = 1;
        // The row limit leaves 10 rows beyond the data lines.
        dp.max_lines_rows = static_cast<std::int16_t>(lines + 10);
        dp.max_lines_calls = static_cast<std::int16_t>(lines);
        dp.text_symbols[0] = "T0_";
        dp.text_symbols[1] = "T1_";
        for (int k = 0; k < kFixed; ++k)
            dp.fixed[k] = Fixed(k);
        dp.fixed_count = kFixed;
        dp.variable[0].name = "In";
        dp.variable[0].p2 = kVariable;
        dp.variable_count = 1;

        kv::Sheet sheet(dp.data_table_name);
        sheet.SetText(1, 1, "CLC");
        sheet.SetText(1, 2, "CLN");
        for (int k = 0; k < kFixed; ++k)
            sheet.SetText(1, 3 + k, dp.fixed[k].name);
        for (int v = 1; v <= kVariable; ++v)
            sheet.SetText(1, 2 + kFixed + v, "In" + std::to_string(v));
        for (int r = 2; r <= lines + 1; ++r) {
            // CLC alternates "A" on even rows and "*" on odd ones, and CLN takes r % 7, so 0..6.
            sheet.SetText(r, 1, r % 2 == 0 ? "A" : "*");
            sheet.SetNumber(r, 2, r % 7);
            for (int k = 0; k < kFixed; ++k)
                sheet.SetText(r, 3 + k, Value(k, r));
            for (int v = 1; v <= kVariable; ++v)
                sheet.SetText(r, 2 + kFixed + v, "I" + std::to_string(r + v));
        }
        sheet.SetText(lines + 2, 1, "End");
        s.workbook.sheets.push_back(std::move(sheet));
    }
    return s;
}

// Three timings are taken: a read-only pass over the cells the compile reads, the whole compile,
// and a write-only pass. Building is then the remainder of the compile time.
void Run(int lines) {
    Setup setup = Make(lines);
    kv::ProgramValues values;
    values.workbook_path = "/bench/Bench.xls";
    values.version_text = "3.0.000";
    kv::RecordingDialogs dialogs;
    kv::WorkbookAccess workbook(dialogs, values.workbook_path, kv::CellTextRule::Excel);
    kv::MemoryCompileView view;
    kv::GroupTable groups;
    // The range "0..6" holds every CLN value the sheets carry.
    groups.Select('A', true, "0..6");
    const std::string out =
        (std::filesystem::temp_directory_path() / "kv_compile_bench.src").string();

    // Reading alone: the cells the compile reads, through the same layer.
    workbook.Attach(setup.workbook);
    auto t0 = Clock::now();
    std::size_t bytes = 0;
    for (int d = 1; d <= kSheets; ++d) {
        workbook.FindSheet(setup.app.dp[d].data_table_name);
        // The header scan covers 255 columns, not only the 40 that are filled.
        for (int p = 1; p <= 255; ++p)
            bytes += workbook.ReadCell(1, p, true).size();  // header
        // The loop runs to lines + 2 so that it reaches the "End" row.
        for (int r = 2; r <= lines + 2; ++r)
            bytes += workbook.ReadCell(r, 1, true).size();  // end mark
        for (int r = 2; r <= lines + 2; ++r) {
            bytes += workbook.ReadCell(r, 1, true).size() + workbook.ReadCell(r, 2, true).size();
            for (int c = 3; c <= kColumns; ++c)
                bytes += workbook.ReadCell(r, c, false).size();
        }
    }
    const double reading = Seconds(Clock::now() - t0);

    kv::CompileContext ctx{.values = values,
                           .app = setup.app,
                           .groups = groups,
                           .workbook = workbook,
                           .view = view,
                           .dialogs = dialogs,
                           .output_path = out};
    // Opening the workbook only re-attaches the in-memory one, so no file load enters the compile
    // time.
    ctx.open_workbook = [&] {
        workbook.Attach(setup.workbook);
        return true;
    };
    auto t1 = Clock::now();
    kv::CompileOutcome outcome = kv::RunCompile(ctx);
    const double total = Seconds(Clock::now() - t1);

    // Writing alone: the same output text built and written again.
    auto t2 = Clock::now();
    // The header is fixed, so the output text is the same on every run.
    kv::OutputHeader header{"3.0.000", "2026-12-13  00:00:00", "Bench.xls", "Bench.ravo", ""};
    std::size_t output_bytes = 0;
    kv::AtomicFileWriter file;
    // The sink counts each block before handing it on. Its return value is Write's, so a failed
    // write ends WriteOutputText.
    const auto sink = [&](std::string_view block) {
        output_bytes += block.size();
        return file.Write(block);
    };
    // The file is committed only if it opened and every block was written; it is removed
    // afterwards either way.
    if (file.Open(out) && kv::WriteOutputText(setup.app, ctx.sheets, header, sink))
        file.Commit();
    const double writing = Seconds(Clock::now() - t2);
    std::filesystem::remove(out);

    // With 1,000 lines this is 20 × 1,000 × 40 = 800,000 cells.
    const double cells = static_cast<double>(kSheets) * lines * kColumns;
    // This is derived, so any overlap or noise in the other two timings lands here.
    const double building = total - reading - writing;
    std::printf(
        "%d sheets x %d lines x %d columns: %s, %d warnings, log %zu bytes, output %zu bytes\n",
        kSheets, lines, kColumns, outcome.succeeded() ? "success" : "FAILED", outcome.warnings,
        view.log.size(), output_bytes);
    std::printf("  compile %.3f s, %.0f cells/s (%.1f ns per cell)\n", total, cells / total,
                total / cells * 1e9);
    std::printf(
        "  reading %.3f s (%.0f%%), building %.3f s (%.0f%%), writing %.3f s (%.0f%%)  [%zu bytes "
        "read]\n",
        reading, 100 * reading / total, building, 100 * building / total, writing,
        100 * writing / total, bytes);
}

}  // namespace

int main() {
    // If the cost does not grow faster than the work, ns per cell stays about equal between these
    // two runs.
    Run(1000);
    Run(5000);
    return 0;
}
