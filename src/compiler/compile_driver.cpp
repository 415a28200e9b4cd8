/*
 * Runs one compile: it opens the workbook, scans each defined data sheet in data-point order, and
 * writes the compiled sheets to the output file. RunCompile builds a Driver whose Steps walk the
 * data points. For each sheet, CompileSheet finds the CLC and CLN positions and the end mark,
 * HeaderScan maps fixed, variable and indexed header names to positions, CheckColumns validates
 * them, and DataScan passes each selected line to BuildCallLine through the shared CompileRun.
 * Every SheetResult collects in results_ and moves into ctx.sheets however the run ended. Every
 * way out of the run goes through End, and Outcome turns its record into the returned
 * CompileOutcome.
 */
#include "compiler/compile_driver.h"

#include <algorithm>
#include <new>
#include <vector>

#include "compiler/call_line.h"
#include "compiler/compile_run.h"
#include "compiler/output_writer.h"
#include "compiler/parameters.h"
#include "environment/atomic_file.h"
#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/paths.h"
#include "environment/text.h"

namespace kv {

namespace {

// Banner logged as the first line of every fatal report, before the lines that explain it.
constexpr const char* kFatal = "***** FATAL ERROR *****";

// The texts of a fault that is not a kv::Fault.
Fault AsFault(const std::exception& e) {
    // Out of memory gets its own code and text, a kv::Fault passes through unchanged, and any
    // other exception falls back to the generic description of code 0.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return Fault(7, "Out of memory");
    if (const auto* f = dynamic_cast<const Fault*>(&e))
        return *f;
    return Fault(0, fault::Description(0));
}

// Holds the state of one run and is built once per RunCompile. Control flows Steps, CompileSheet,
// HeaderScan, CheckColumns, DataScan, then OutputPhase, and each ending goes through End.
class Driver {
  public:
    explicit Driver(CompileContext& ctx) : ctx_(ctx), view_(ctx.view), run_(ctx.app, ctx.view) {}

    // Clears the previous run's sheets first, then moves in whatever this run collected, so a run
    // that aborts midway still leaves its partial results in ctx.sheets.
    CompileOutcome Run() {
        ctx_.sheets.clear();
        CompileOutcome outcome = Steps();
        ctx_.sheets = std::move(results_);
        return outcome;
    }
    CompileOutcome Outcome() const {
        CompileOutcome outcome{ending_, run_.warning_count, window_closed_};
        // True only when End recorded a closed window and the ending is Success. A batch run that
        // ends with warnings keeps its window open and so gets false.
        outcome.batch_success = window_closed_ && ending_ == CompileEnding::Success;
        return outcome;
    }

  private:
    CompileOutcome Steps();
    // False when the run has ended (its ending is shown).
    bool CompileSheet(std::int16_t d);
    bool HeaderScan(const DataPoint& dp, SheetResult& sheet, std::int16_t& found_fixed,
                    std::int16_t& max_occurrences);
    bool DataScan(const DataPoint& dp, SheetResult& sheet);
    bool CheckColumns(const DataPoint& dp, const SheetColumns& columns, std::int16_t found_fixed);
    void OutputPhase();

    void Fatal(std::initializer_list<std::string> lines);
    void FailureReport(const Fault& f);
    // Every ending: the run is over, the workbook released, the window told.
    void End(CompileEnding ending, std::string sheet = {});
    // An abort while scanning names the sheet being scanned.
    void Abort() { End(CompileEnding::Aborted, run_.dp().data_table_name); }

    void Log(const std::string& line) { view_.LogLine(line); }
    bool Canceled() {
        view_.ProcessPendingEvents();
        if (!view_.CancelRequested())
            return false;
        End(CompileEnding::Canceled);
        return true;
    }

    CompileContext& ctx_;
    CompileView& view_;
    // Shared with line selection and the call-line builder: the current data point index, indexed
    // mode, warning count and the sheet being filled.
    CompileRun run_;
    std::vector<SheetResult> results_;  // the compiled sheets, in output order
    CompileEnding ending_ = CompileEnding::Success;
    // Set once a sheet is scanned in indexed mode and never cleared during the run. From then on,
    // any fault caught in Steps is reported as an indexed-rows overflow, even on a later plain
    // sheet.
    bool overflow_report_ = false;
    // Copied from PresentEnding by End, then read by Outcome and OutputPhase.
    bool window_closed_ = false;
    std::string pw_, lw_;  // position word, line word
};

CompileOutcome Driver::Steps() {
    // Each run starts with no cancel request, no builder fault and no warnings, so a second run on
    // the same context starts clean.
    view_.ClearCancelRequest();
    run_.builder_fatal = false;
    ctx_.last_compile_succeeded = false;
    view_.RunStarted("Data file : " + PathToText(ctx_.values.workbook_path));
    view_.LogBreak();
    run_.warning_count = 0;

    // A caller's opener takes precedence; that is how an in-memory workbook is attached.
    const bool opened = ctx_.open_workbook ? ctx_.open_workbook() : ctx_.workbook.OpenWorkbook();
    if (!opened) {
        // The user cancelled while the workbook was being read.
        End(view_.CancelRequested() ? CompileEnding::Canceled : CompileEnding::WorkbookNotOpened);
        return Outcome();
    }

    // Clamped into 0..kMaxDataPoints. For example, -1 gives no sheets at all, so the run ends with
    // MissingDataSheet.
    const int dp_nbr = ctx_.app.dp_nbr < 0
                           ? 0
                           : (ctx_.app.dp_nbr > kMaxDataPoints ? kMaxDataPoints : ctx_.app.dp_nbr);
    try {
        // Data points are indexed from 1. A CompileSheet that returns false has already called
        // End, so only the outcome is left to return.
        for (int d = 1; d <= dp_nbr; ++d) {
            run_.dp_index = static_cast<std::int16_t>(d);
            if (!CompileSheet(static_cast<std::int16_t>(d)))
                return Outcome();
        }
    } catch (const std::exception& e) {
        // Faults raised anywhere in the sheet scans land here, and FailureReport picks the report
        // and ends the run.
        FailureReport(AsFault(e));
        return Outcome();
    }
    // The output phase reads only results_, so the workbook is released before it starts.
    ctx_.workbook.CloseWorkbook();

    // A sheet that FindSheet did not find adds no result, so a run where no sheet matched has
    // nothing to write.
    if (!results_.empty()) {
        OutputPhase();
    } else {
        End(CompileEnding::MissingDataSheet);
    }
    return Outcome();
}

bool Driver::CompileSheet(std::int16_t d) {
    const DataPoint& dp = ctx_.app.dp[static_cast<std::size_t>(d)];
    // Indexed mode needs the indexed orientation and at least one indexed row defined. It can
    // still be turned off below when the header has no indexed position.
    run_.indexed_mode = dp.orientation == Orientation::IndexedRows && dp.indexed_count != 0;

    const bool rows_are_lines = RowsAreLines(dp.orientation);
    // Sets how lines map to the sheet, so each ReadCell below takes (line, position) whatever the
    // orientation.
    ctx_.workbook.SetLinesAreRows(rows_are_lines);
    // A sheet absent from the workbook is skipped with no log line, and the run goes on with the
    // next data point.
    if (!ctx_.workbook.FindSheet(dp.data_table_name))
        return true;

    // With rows as lines, header positions are columns and data lines are lines; otherwise the two
    // words swap.
    pw_ = rows_are_lines ? "column" : "line";
    lw_ = rows_are_lines ? "line" : "column";

    Log("Compiling sheet : " + dp.data_table_name);
    view_.SheetStarted(dp.data_table_name);
    view_.StepStarted("Check " + pw_ + "s names...");
    // The result is added before scanning, so an aborted sheet still appears in the results.
    // run_.result is repointed here because the emplace may move earlier elements.
    SheetResult& sheet = results_.emplace_back();
    sheet.dp_index = d;
    run_.result = &sheet;
    run_.text_symbols = dp.text_symbols;
    SheetColumns& columns = sheet.columns;

    // The CLC column; then CLN, looked for only to its right.
    for (int p = 1; p <= 255; ++p) {
        // Exact, case-sensitive match on the read text: "clc" is not a CLC marker.
        if (ctx_.workbook.ReadCell(1, p, true) == "CLC") {
            columns.clc = static_cast<std::int16_t>(p);
            break;
        }
    }
    // No line can be selected without CLC, so this is fatal and the whole run aborts.
    if (columns.clc == 0) {
        Fatal({"No CLC " + pw_ + " in Configuration File"});
        Abort();
        return false;
    }
    // The search starts right of CLC, so a CLN at its left is never found and columns.cln stays 0.
    for (int p = columns.clc + 1; p <= 255; ++p) {
        if (ctx_.workbook.ReadCell(1, p, true) == "CLN") {
            columns.cln = static_cast<std::int16_t>(p);
            break;
        }
    }

    // The end mark.
    const int last = Add16(dp.max_lines_rows, 2);
    view_.ProgressRange(2, last);
    view_.Progress(2);
    int r = 2;
    bool end_found = false;
    for (; r <= last; ++r) {
        view_.Progress(r);
        view_.StepStarted("Search last configuration file line : " + IntText(r));
        if (IsEndMark(ctx_.workbook.ReadCell(r, columns.clc, true))) {
            end_found = true;
            break;
        }
    }
    sheet.data_lines = ToInt16(end_found ? r - 2 : (r > last + 1 ? r : last + 1) - 2);

    std::int16_t found_fixed = 0;
    std::int16_t max_occurrences = 0;
    if (!HeaderScan(dp, sheet, found_fixed, max_occurrences))
        return false;

    // From the first indexed sheet on, faults get the overflow report. A header with no indexed
    // position makes this sheet compile as plain.
    if (run_.indexed_mode) {
        overflow_report_ = true;
        if (max_occurrences == 0)
            run_.indexed_mode = false;
    }
    StartIndexedOccurrences(sheet, run_.indexed_mode ? max_occurrences : 0);

    if (!CheckColumns(dp, columns, found_fixed))
        return false;
    return DataScan(dp, sheet);
}

bool Driver::HeaderScan(const DataPoint& dp, SheetResult& sheet, std::int16_t& found_fixed,
                        std::int16_t& max_occurrences) {
    SheetColumns& columns = sheet.columns;
    // Counts down on every fixed match, even a repeated name, so it can reach 0 while a column is
    // still missing; CheckColumns catches that.
    int remaining_fixed = dp.fixed_count;
    // Each table is read at most kMaxRows entries deep.
    const int fixed_count = dp.fixed_count < kMaxRows ? dp.fixed_count : kMaxRows;
    const int variable_count = dp.variable_count < kMaxRows ? dp.variable_count : kMaxRows;
    const int indexed_count = dp.indexed_count < kMaxRows ? dp.indexed_count : kMaxRows;
    view_.ProgressRange(0, 256);
    for (int p = 1; p <= 255; ++p) {
        view_.Progress(p);
        const std::string cell = ctx_.workbook.ReadCell(1, p, true);
        if (!cell.empty()) {
            bool taken = false;
            // Fixed names match the whole cell regardless of case. The first defined entry with
            // that name takes the position, so a repeated header writes the same slot again.
            if (remaining_fixed != 0) {
                for (int k = 0; k < fixed_count; ++k) {
                    const FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
                    if (e.used && EqualsNoCase(e.name, cell)) {
                        found_fixed = Add16(found_fixed, 1);
                        --remaining_fixed;
                        columns.fixed[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(p);
                        Log(pw_ + " found : " + e.name);
                        taken = true;
                        break;
                    }
                }
            }
            if (!taken) {
                // Variable names are case-sensitive prefixes, and the rest of the cell is the
                // occurrence number, so In12 records number 12 at this position. A number beyond
                // 16 bits raises a fault that Steps reports.
                for (int k = 0; k < variable_count; ++k) {
                    const VariableDataRow& v = dp.variable[static_cast<std::size_t>(k)];
                    if (cell.compare(0, v.name.size(), v.name) != 0)
                        continue;
                    auto& found = columns.variable[static_cast<std::size_t>(k)];
                    // Once kMaxVariableOccurrences positions are found, a subscript fault is
                    // raised instead.
                    if (found.size() >= SheetColumns::kMaxVariableOccurrences)
                        fault::Raise(fault::kSubscript);
                    found.push_back(SheetColumns::Variable{
                        static_cast<std::int16_t>(p),
                        ToInt16(NumericValue(std::string_view(cell).substr(v.name.size())))});
                    Log("Variable " + pw_ + " found : " + v.name);
                    taken = true;
                    break;
                }
            }
            // Tried last and only in indexed mode: a case-insensitive prefix with the suffix
            // parsed as a number. For T3, S3, T5, S5, both rows get numbers 3 and 5, and
            // max_occurrences becomes 2.
            if (!taken && run_.indexed_mode) {
                for (int k = 0; k < indexed_count; ++k) {
                    const FormatEntry& e = dp.indexed[static_cast<std::size_t>(k)];
                    if (!StartsWithNoCase(cell, e.name))
                        continue;
                    SheetColumns::Indexed& found = columns.indexed[static_cast<std::size_t>(k)];
                    found.numbers.push_back(
                        NumericValue(std::string_view(cell).substr(e.name.size())));
                    found.positions.push_back(static_cast<std::int16_t>(p));
                    const auto count = static_cast<std::int16_t>(found.positions.size());
                    if (count > max_occurrences)
                        max_occurrences = count;
                    break;
                }
            }
        }
        // Stops early only when nothing is left to collect: all fixed names matched and no
        // variable or indexed names to look for.
        if (!run_.indexed_mode && remaining_fixed == 0 && dp.variable_count == 0)
            break;
        // Cancel is polled once per header position, so a cancel seen at the third poll stops the
        // scan at position 3.
        if (Canceled())
            return false;
    }
    return true;
}

bool Driver::CheckColumns(const DataPoint& dp, const SheetColumns& columns,
                          std::int16_t found_fixed) {
    const int fixed_count = dp.fixed_count < kMaxRows ? dp.fixed_count : kMaxRows;
    int optional_missing = 0;
    int valid = 0;
    bool required_missing = false;
    // Example: Name and Addr found with an optional Opt absent gives valid 3, found_fixed 2 and
    // optional_missing 1, so 3 equals 2 + 1 and the header passes.
    for (int k = 0; k < fixed_count; ++k) {
        const FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
        const bool missing = columns.fixed[static_cast<std::size_t>(k)] == 0;
        if (e.used && e.optional && missing)
            ++optional_missing;
        if (e.used || e.optional)
            ++valid;
        // A repeated name can make the count right while a column is missing.
        if (e.used && !e.optional && missing)
            required_missing = true;
    }
    if (valid != found_fixed + optional_missing || required_missing) {
        view_.LogLine(kFatal);
        view_.LogLine("Number of " + pw_ + "s not correct : ");
        for (int k = 0; k < fixed_count; ++k) {
            const FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
            if (e.used && !e.optional && columns.fixed[static_cast<std::size_t>(k)] == 0)
                view_.LogLine("Missing " + pw_ + " : " + e.name);
        }
        Abort();
        return false;
    }
    view_.LogLine("Number of valid fixed " + pw_ +
                  "s found : " + IntText(found_fixed + optional_missing));
    if (optional_missing != 0)
        view_.LogLine(IntText(optional_missing) + " optionnal " + pw_ + " not present.");

    const int variable_count = dp.variable_count < kMaxRows ? dp.variable_count : kMaxRows;
    for (int k = 0; k < variable_count; ++k) {
        const VariableDataRow& v = dp.variable[static_cast<std::size_t>(k)];
        const auto found = static_cast<int>(columns.variable[static_cast<std::size_t>(k)].size());
        // Each variable row needs between p1 and p2 positions. Rows are checked in definition
        // order, so earlier rows are logged before a failing one.
        if (found < v.p1 || found > v.p2) {
            Fatal({"Invalid number of variables " + pw_ + "s : " + v.name});
            Abort();
            return false;
        }
        Log(IntText(found) + " " + pw_ + "s  with variable name : " + v.name);
    }

    if (run_.indexed_mode) {
        // Each indexed data row with the indexes found for it. A row with fewer
        // occurrences than another could not be read on every pass.
        const int indexed_count = dp.indexed_count < kMaxRows ? dp.indexed_count : kMaxRows;
        // The largest index count over all indexed rows: T1, S1, S2 gives 2, so T with one index
        // fails.
        std::size_t wanted = 0;
        for (int k = 0; k < indexed_count; ++k)
            wanted = std::max(wanted, columns.indexed[static_cast<std::size_t>(k)].numbers.size());
        for (int k = 0; k < indexed_count; ++k) {
            const FormatEntry& e = dp.indexed[static_cast<std::size_t>(k)];
            const std::vector<double>& numbers =
                columns.indexed[static_cast<std::size_t>(k)].numbers;
            if (numbers.empty() || numbers.size() < wanted) {
                Fatal({"Indexed columns " + e.name + " not found."});
                Abort();
                return false;
            }
            std::string line = "Indexed columns  : " + e.name + " ";
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                if (i > 0)
                    line += ',';
                line += NumberText(numbers[i]);
            }
            Log(line);
        }
    }
    return true;
}

bool Driver::DataScan(const DataPoint& dp, SheetResult& sheet) {
    std::int16_t call_line = 0;
    run_.call_line = 0;
    const int last = Add16(sheet.data_lines, 2);
    // Room for max_lines_calls calls or data_lines+1, whichever is smaller, and never negative.
    sheet.lines.reserve(static_cast<std::size_t>(
        std::max(0, std::min<int>(dp.max_lines_calls, sheet.data_lines + 1))));
    view_.ProgressRange(1, last);
    view_.Progress(1);
    int r = 2;
    bool end_found = false;
    const std::string read_prefix = "Read " + lw_ + " : ";
    for (; r <= last; ++r) {
        view_.Progress(r);
        view_.StepStarted(read_prefix + IntText(r));
        const std::string clc = ctx_.workbook.ReadCell(r, sheet.columns.clc, true);
        // An empty CLC cell is not offered for selection but is still polled for cancel.
        if (!clc.empty()) {
            if (IsEndMark(clc)) {
                end_found = true;
                break;
            }
            if (LineIsSelected(run_, ctx_.workbook, ctx_.groups, static_cast<std::int16_t>(r),
                               clc)) {
                if (call_line < dp.max_lines_calls) {
                    ++call_line;
                    // Calls are numbered from 1 in compile order.
                    BuildCallLine(run_, ctx_.workbook, static_cast<std::int16_t>(r), call_line);
                    // The builder logs its own fatal text and sets the flag; here the run only
                    // ends.
                    if (run_.builder_fatal) {
                        Abort();
                        return false;
                    }
                } else {
                    run_.Warn("*** Warning : " + lw_ + " " + IntText(r) +
                              " was not compiled, limit reached.");
                }
            }
        }
        if (Canceled())
            return false;
    }
    if (!end_found && r < last + 1)
        r = last + 1;
    if (end_found) {
        Log("End mark at " + lw_ + " : " + IntText(r));
        --r;
    } else {
        run_.Warn("*** Warning : end mark not found !");
    }
    view_.Progress(last);
    view_.LogLine("Total scanned " + lw_ + "s : " + IntText(r - 1));
    view_.LogLine("Total compiled " + lw_ + "s : " + IntText(call_line));
    view_.LogBreak();
    return true;
}

void Driver::OutputPhase() {
    view_.OutputStarted();
    Log("Output file : " + PathToText(ctx_.output_path));

    std::string last_sheet;
    bool written = false;
    try {
        // Header texts: program version, run time, workbook and application file names, and
        // application version.
        OutputHeader header;
        header.version_text = ctx_.values.version_text;
        // A caller's clock wins, which keeps the header time fixed.
        header.timestamp = HeaderTimestamp(ctx_.clock ? ctx_.clock() : BuildTimeNow());
        header.workbook_name = FileNameOf(PathToText(ctx_.values.workbook_path));
        header.application_name = FileNameOf(PathToText(ctx_.app.file_path));
        header.application_version = ctx_.app.app_version;
        std::string error;
        // Replacement file-system calls let a caller make the write fail.
        FileSystemOps& ops = ctx_.file_ops != nullptr ? *ctx_.file_ops : DefaultFileSystemOps();
        // Destroyed uncommitted (a failure, a fault) it removes its temporary file.
        AtomicFileWriter file;
        // The file is made when the first block is ready, so that a small output
        // that fails still reports its last sheet and its whole progress.
        auto sink = [&](std::string_view block) {
            if (!file.is_open() && !file.Open(NativePath(ctx_.output_path), &error, ops))
                return false;
            return file.Write(block);
        };
        // Committed only when the whole text was written. A false result or an exception leaves it
        // uncommitted, and the earlier output file stays as it was.
        written =
            WriteOutputText(ctx_.app, results_, header, sink, &view_, &last_sheet) && file.Commit();
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        view_.LogLine(kFatal);
        view_.LogLine("Writing error of the compiled file.");
        // last_sheet names the sheet that was being written when the failure came.
        End(CompileEnding::WritingError, last_sheet);
        return;
    }
    End(CompileEnding::Success);
    // A batch run without warnings has closed its window: nothing waits.
    ctx_.last_compile_succeeded = !window_closed_;
}

void Driver::Fatal(std::initializer_list<std::string> lines) {
    view_.LogLine(kFatal);
    for (const auto& line : lines)
        view_.LogLine(line);
}

void Driver::FailureReport(const Fault& f) {
    view_.LogLine(kFatal);
    // Before any indexed sheet, the fault is a reading error with its own description. After one,
    // every fault gets the overflow report on the current sheet.
    if (!overflow_report_) {
        view_.LogLine("Configuration File Reading Error : " + f.description());
        Abort();
        return;
    }
    view_.LogLine("Overflow when redim Indexed Rows.");
    End(CompileEnding::OverflowReport, run_.dp().data_table_name);
}

// Every ending in one place: what the user sees of it is the view's
// (PresentEnding); here only what the run itself does.
void Driver::End(CompileEnding ending, std::string sheet) {
    ending_ = ending;
    // No beep when the workbook never opened or the user cancelled.
    if (ending != CompileEnding::WorkbookNotOpened && ending != CompileEnding::Canceled)
        ctx_.dialogs.Beep();
    // Closing here covers endings reached before the close in Steps.
    ctx_.workbook.CloseWorkbook();
    CompileEnd end{ending, run_.warning_count, std::move(sheet), ctx_.values.batch};
    // PresentEnding decides from the ending, warnings and batch flag whether the window closes;
    // the view is told after that.
    window_closed_ = PresentEnding(end).close_window;
    view_.Finished(end);
}

}  // namespace

CompileOutcome RunCompile(CompileContext& ctx) {
    try {
        Driver driver(ctx);
        return driver.Run();
    } catch (const std::exception&) {
        // Only an ending itself failing (out of memory) gets here.
        ctx.workbook.CloseWorkbook();
        // Reported as Aborted with no warnings and the window left open.
        return CompileOutcome{CompileEnding::Aborted, 0, false};
    }
}

}  // namespace kv
