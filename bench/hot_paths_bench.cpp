// Micro-benchmarks (Google Benchmark) of the compile's hot paths: one cell
// read, one parameter built and formatted, one parameter appended to a call
// line, one text sized, one indexes-range check, and the whole output text of
// a large compile built in memory.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "application/format_directives.h"
#include "compiler/call_line.h"
#include "compiler/compile_run.h"
#include "compiler/compile_view.h"
#include "compiler/output_writer.h"
#include "compiler/parameters.h"
#include "environment/program_values.h"
#include "environment/recording_dialogs.h"
#include "workbook/workbook_access.h"

namespace {

// Even columns hold numbers (r * 0.125 + c), and odd columns hold texts padded with spaces on both
// sides.
kv::Workbook SheetOf(int lines, int columns) {
    kv::Workbook wb;
    wb.sheets.emplace_back("Data");
    kv::Sheet& s = wb.sheets.back();
    for (int r = 1; r <= lines; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (c % 2 == 0)
                s.SetNumber(r, c, r * 0.125 + c);
            else
                s.SetText(r, c, "  Point " + std::to_string(r) + "." + std::to_string(c) + " ");
        }
    }
    return wb;
}

// Argument 0 reads the text columns and 1 the number columns. After every 1,000 rows c moves on by
// 2 and wraps within 1..40 while keeping its parity: 1 → 3, 39 → 1, 40 → 2.
void BM_ReadCell(benchmark::State& state) {
    kv::RecordingDialogs dialogs;
    kv::WorkbookAccess access(dialogs, "/bench/Bench.xls", kv::CellTextRule::Excel);
    access.Attach(SheetOf(1000, 40));
    access.FindSheet("Data");
    const bool number = state.range(0) != 0;
    int r = 1, c = number ? 2 : 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(access.ReadCell(r, c, true));
        if (++r > 1000) {
            r = 1;
            c = (c + 2 - 1) % 40 + 1;
        }
    }
}
BENCHMARK(BM_ReadCell)->Arg(0)->Arg(1)->ArgNames({"number"});

struct RunFixture {
    kv::ApplicationDefinition app;
    kv::SheetResult sheet;
    kv::MemoryCompileView view;
    kv::CompileRun run{app, view};
    RunFixture() {
        app.dp_nbr = 1;
        sheet.lines.resize(7);
        run.result = &sheet;
        run.text_symbols[0] = "Txt_";
        run.dp_index = 1;
        run.call_line = 7;
    }
};

kv::FormatEntry EntryOf(const char* percent, std::int16_t length = 0) {
    kv::FormatEntry e;
    e.name = "Col";
    e.used = true;
    e.percent = kv::ParsePercentArgument(percent);
    e.text_length = length;
    return e;
}

// Argument: the percent argument family.
void BM_BuildParameter(benchmark::State& state) {
    static const char* const kPercents[] = {"", "h", "Int2", "IP", "A", "Txt_pi0"};
    static const char* const kValues[] = {"P101",          "1A0",    "12.345",
                                          "192.168.10.21", "MANUAL", "Boiler pump 1"};
    // i indexes both the format and the value array; only argument 5 ("Txt_pi0") gets a text
    // length, of 24.
    const auto i = static_cast<std::size_t>(state.range(0));
    RunFixture f;
    kv::FormatEntry entry = EntryOf(kPercents[i], i == 5 ? 24 : 0);
    for (auto _ : state) {
        // Clearing parts makes every iteration start from the same empty state instead of growing
        // across iterations.
        f.run.parts.Clear();
        benchmark::DoNotOptimize(kv::BuildParameter(f.run, kValues[i], entry));
    }
    state.SetLabel(std::string("%") + kPercents[i]);
}
BENCHMARK(BM_BuildParameter)->DenseRange(0, 5);

void BM_FormatValueInt(benchmark::State& state) {
    RunFixture f;
    const kv::FormatEntry entry = EntryOf("Int1");
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::FormatValue(f.run, "4.25", entry));
}
BENCHMARK(BM_FormatValueInt);

// A call line of 40 parameters, built one parameter at a time.
void BM_AddMacroParam(benchmark::State& state) {
    // The line is reused, and clear keeps the vector's capacity, so allocation is paid mainly in
    // the first iteration.
    kv::CallLine line;
    for (auto _ : state) {
        line.params.clear();
        line.param_count = 0;
        for (int p = 0; p < 40; ++p)
            kv::AddMacroParam(line, true, ",0x1A0h");
        benchmark::DoNotOptimize(line.params.data());
    }
    // Each iteration appends 40 parameters, which the items rate reports.
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_AddMacroParam);

void BM_FormatText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::FormatText("Boiler pump 1", 0, 24, 0, 0, false, false));
}
BENCHMARK(BM_FormatText);

// This is the same call as above on a shorter text with a width of 8 and the last two flags set.
void BM_FormatTextRightZeros(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::FormatText("421", 0, 8, 0, 0, true, true));
}
BENCHMARK(BM_FormatTextRightZeros);

void BM_IsInIndexesRange(benchmark::State& state) {
    int v = 0;
    // These values hit each kind of range: 1 is in 1..5, 7 is listed alone, 25 and 50 are in
    // 20..50, and 63 is outside.
    const std::string values[] = {"1", "7", "25", "50", "63"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kv::IsInIndexesRange(values[v], "1..5,7,20..50"));
        v = (v + 1) % 5;
    }
}
BENCHMARK(BM_IsInIndexesRange);

// The output text of 20 sheets x N call lines, each with a text definition.
void BM_WriteOutputText(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    kv::ApplicationDefinition app;
    app.dp_nbr = 20;
    // sheets is indexed from 0 while app.dp is indexed from d, hence d - 1 below.
    std::vector<kv::SheetResult> sheets(20);
    for (int d = 1; d <= 20; ++d) {
        kv::DataPoint& dp = app.dp[d];
        dp.data_table_name = "Data" + std::to_string(d);
        dp.macro_name = "Point";
        dp.macro_version = 1;
        dp.max_lines_rows = static_cast<std::int16_t>(lines);
        dp.max_lines_calls = static_cast<std::int16_t>(lines);
        kv::SheetResult& sheet = sheets[static_cast<std::size_t>(d) - 1];
        sheet.dp_index = static_cast<std::int16_t>(d);
        sheet.lines.resize(static_cast<std::size_t>(lines));
        for (int l = 1; l <= lines; ++l) {
            kv::CallLine& line = sheet.Line(l);
            for (int p = 0; p < 38; ++p)
                kv::AddMacroParam(line, true, ",0" + std::to_string(l * 40 + p) + "h");
            line.texts.symbols[0] = "Txt_" + std::to_string(l - 1);
            line.texts.bodies[0] = "Point " + std::to_string(l) + " of the plant     ";
        }
    }
    const kv::OutputHeader header{"3.0.000", "2026-12-13  00:00:00", "bench.xls", "bench.ravo", ""};
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Blocks counted and dropped, as the compile hands them to the file.
        bytes = 0;
        kv::WriteOutputText(app, sheets, header, [&bytes](std::string_view block) {
            bytes += block.size();
            benchmark::DoNotOptimize(block.data());
            return true;
        });
    }
    // Every iteration writes the same text, so the last iteration's byte count times the number of
    // iterations is the total.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteOutputText)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
