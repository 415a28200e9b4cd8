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

constexpr const char* kFatal = "***** FATAL ERROR *****";

// The texts of a fault that is not a kv::Fault.
Fault AsFault(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return Fault(7, "Out of memory");
    if (const auto* f = dynamic_cast<const Fault*>(&e))
        return *f;
    return Fault(0, fault::Description(0));
}

class Driver {
  public:
    explicit Driver(CompileContext& ctx) : ctx_(ctx), view_(ctx.view), run_(ctx.app, ctx.view) {}

    CompileOutcome Run();
    CompileOutcome Outcome() const {
        CompileOutcome outcome{ending_, run_.warning_count, window_closed_};
        outcome.batch_success = window_closed_ && ending_ == CompileEnding::Success;
        return outcome;
    }

  private:
    // False when the run has ended (its ending is shown).
    bool CompileSheet(std::int16_t d);
    bool HeaderScan(DataPoint& dp, std::int16_t& found_fixed, std::int16_t& max_occurrences);
    bool DataScan(DataPoint& dp);
    void SizeIndexedTables(std::int16_t d, DataPoint& dp, std::int16_t max_occurrences);
    bool CheckColumns(DataPoint& dp, std::int16_t found_fixed);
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
    CompileRun run_;
    CompileEnding ending_ = CompileEnding::Success;
    bool overflow_report_ = false;
    bool window_closed_ = false;
    std::string pw_, lw_;  // position word, line word
};

CompileOutcome Driver::Run() {
    view_.ClearCancelRequest();
    run_.builder_fatal = false;
    ctx_.last_compile_succeeded = false;
    view_.RunStarted("Data file : " + PathToText(ctx_.values.workbook_path));
    view_.LogBreak();
    run_.warning_count = 0;

    const bool opened = ctx_.open_workbook ? ctx_.open_workbook() : ctx_.workbook.OpenWorkbook();
    if (!opened) {
        // The user cancelled while the workbook was being read.
        End(view_.CancelRequested() ? CompileEnding::Canceled : CompileEnding::WorkbookNotOpened);
        return Outcome();
    }

    const int dp_nbr = ctx_.app.dp_nbr < 0
                           ? 0
                           : (ctx_.app.dp_nbr > kMaxDataPoints ? kMaxDataPoints : ctx_.app.dp_nbr);
    try {
        for (int d = 1; d <= dp_nbr; ++d) {
            run_.dp_index = static_cast<std::int16_t>(d);
            if (!CompileSheet(static_cast<std::int16_t>(d)))
                return Outcome();
        }
    } catch (const std::exception& e) {
        FailureReport(AsFault(e));
        return Outcome();
    }
    ctx_.workbook.CloseWorkbook();

    bool any_found = false;
    for (int d = 1; d <= dp_nbr; ++d)
        any_found = any_found || ctx_.app.dp[static_cast<std::size_t>(d)].compile_flag != 0;
    if (any_found) {
        OutputPhase();
    } else {
        End(CompileEnding::MissingDataSheet);
    }
    return Outcome();
}

bool Driver::CompileSheet(std::int16_t d) {
    DataPoint& dp = ctx_.app.dp[static_cast<std::size_t>(d)];
    dp.compile_flag = 0;
    run_.indexed_mode = dp.orientation == 3 && dp.indexed_count != 0;
    for (int k = 0; k < dp.variable_count && k < kMaxRows; ++k)
        dp.variable[static_cast<std::size_t>(k)].cleared = 0;
    for (int k = 0; k < dp.indexed_count && k < kMaxRows; ++k) {
        FormatEntry& e = dp.indexed[static_cast<std::size_t>(k)];
        e.occurrence_count = 0;
        e.first_position = 0;
        e.index_list.clear();
        e.position_list.clear();
    }
    for (int k = 0; k < dp.fixed_count && k < kMaxRows; ++k)
        dp.fixed[static_cast<std::size_t>(k)].position = 0;

    ctx_.workbook.SetOrientation(dp.orientation);
    if (!ctx_.workbook.FindSheet(dp.data_table_name))
        return true;

    const bool rows_are_lines = dp.orientation == 0 || dp.orientation == 3;
    pw_ = rows_are_lines ? "column" : "line";
    lw_ = rows_are_lines ? "line" : "column";

    Log("Compiling sheet : " + dp.data_table_name);
    view_.SheetStarted(dp.data_table_name);
    view_.StepStarted("Check " + pw_ + "s names...");
    dp.compile_flag = 1;

    // The CLC column; then CLN, looked for only to its right.
    run_.clc_position = 0;
    for (int p = 1; p <= 255; ++p) {
        if (ctx_.workbook.ReadCell(1, p, true) == "CLC") {
            run_.clc_position = static_cast<std::int16_t>(p);
            break;
        }
    }
    if (run_.clc_position == 0) {
        Fatal({"No CLC " + pw_ + " in Configuration File"});
        Abort();
        return false;
    }
    run_.cln_present = false;
    run_.cln_position = 0;
    for (int p = run_.clc_position + 1; p <= 255; ++p) {
        if (ctx_.workbook.ReadCell(1, p, true) == "CLN") {
            run_.cln_position = static_cast<std::int16_t>(p);
            run_.cln_present = true;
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
        if (IsEndMark(ctx_.workbook.ReadCell(r, run_.clc_position, true))) {
            end_found = true;
            break;
        }
    }
    dp.max_lines_rows = ToInt16(end_found ? r - 2 : (r > last + 1 ? r : last + 1) - 2);

    std::int16_t found_fixed = 0;
    std::int16_t max_occurrences = 0;
    if (!HeaderScan(dp, found_fixed, max_occurrences))
        return false;

    if (run_.indexed_mode) {
        overflow_report_ = true;
        if (max_occurrences == 0)
            run_.indexed_mode = false;
    }
    SizeIndexedTables(d, dp, run_.indexed_mode ? max_occurrences : 0);

    if (!CheckColumns(dp, found_fixed))
        return false;
    return DataScan(dp);
}

bool Driver::HeaderScan(DataPoint& dp, std::int16_t& found_fixed, std::int16_t& max_occurrences) {
    int remaining_fixed = dp.fixed_count;
    const int fixed_count = dp.fixed_count < kMaxRows ? dp.fixed_count : kMaxRows;
    const int variable_count = dp.variable_count < kMaxRows ? dp.variable_count : kMaxRows;
    const int indexed_count = dp.indexed_count < kMaxRows ? dp.indexed_count : kMaxRows;
    view_.ProgressRange(0, 256);
    for (int p = 1; p <= 255; ++p) {
        view_.Progress(p);
        const std::string cell = ctx_.workbook.ReadCell(1, p, true);
        if (!cell.empty()) {
            bool taken = false;
            if (remaining_fixed != 0) {
                for (int k = 0; k < fixed_count; ++k) {
                    FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
                    if (e.used && EqualsNoCase(e.name, cell)) {
                        found_fixed = Add16(found_fixed, 1);
                        --remaining_fixed;
                        e.position = static_cast<std::int16_t>(p);
                        Log(pw_ + " found : " + e.name);
                        taken = true;
                        break;
                    }
                }
            }
            if (!taken) {
                for (int k = 0; k < variable_count; ++k) {
                    VariableDataRow& v = dp.variable[static_cast<std::size_t>(k)];
                    if (cell.compare(0, v.name.size(), v.name) != 0)
                        continue;
                    const int n = v.cleared + 1;
                    if (n >= static_cast<int>(v.occurrence_positions.size()))
                        fault::Raise(fault::kSubscript);
                    v.cleared = static_cast<std::int16_t>(n);
                    v.occurrence_positions[static_cast<std::size_t>(n)] =
                        static_cast<std::int16_t>(p);
                    v.occurrence_numbers[static_cast<std::size_t>(n)] =
                        ToInt16(NumericValue(std::string_view(cell).substr(v.name.size())));
                    Log("Variable " + pw_ + " found : " + v.name);
                    taken = true;
                    break;
                }
            }
            if (!taken && run_.indexed_mode) {
                for (int k = 0; k < indexed_count; ++k) {
                    FormatEntry& e = dp.indexed[static_cast<std::size_t>(k)];
                    if (!StartsWithNoCase(cell, e.name))
                        continue;
                    const std::string x =
                        NumberText(NumericValue(std::string_view(cell).substr(e.name.size())));
                    if (e.occurrence_count == 0) {
                        e.index_list = x;
                        e.position_list = IntText(p);
                        e.first_position = static_cast<std::int16_t>(p);
                    } else {
                        e.index_list += "," + x;
                        e.position_list += "," + IntText(p);
                    }
                    e.occurrence_count = Add16(e.occurrence_count, 1);
                    if (e.occurrence_count > max_occurrences)
                        max_occurrences = e.occurrence_count;
                    break;
                }
            }
        }
        if (!run_.indexed_mode && remaining_fixed == 0 && dp.variable_count == 0)
            break;
        if (Canceled())
            return false;
    }
    return true;
}

void Driver::SizeIndexedTables(std::int16_t d, DataPoint& dp, std::int16_t max_occurrences) {
    if (ctx_.app.mc.size() <= static_cast<std::size_t>(d))
        ctx_.app.mc.resize(static_cast<std::size_t>(d) + 1);
    MacroIndParam& mc = ctx_.app.mc[static_cast<std::size_t>(d)];
    mc.occurrences.clear();
    if (max_occurrences > 0) {
        // Call lines reach one line past the data lines when no end mark is found.
        const std::size_t lines =
            static_cast<std::size_t>(dp.max_lines_rows < 0 ? 0 : dp.max_lines_rows) + 2;
        mc.occurrences.resize(static_cast<std::size_t>(max_occurrences) + 1);
        for (auto& occurrence : mc.occurrences)
            occurrence.params.assign(lines, std::string());
    } else {
        mc.occurrences.resize(1);
        mc.occurrences[0].params.assign(1, std::string());
    }
    mc.occurrence_count = max_occurrences;
    mc.indexed_row_count = dp.indexed_count;
}

bool Driver::CheckColumns(DataPoint& dp, std::int16_t found_fixed) {
    const int fixed_count = dp.fixed_count < kMaxRows ? dp.fixed_count : kMaxRows;
    int optional_missing = 0;
    int valid = 0;
    bool required_missing = false;
    for (int k = 0; k < fixed_count; ++k) {
        const FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
        if (e.used && e.optional && e.position == 0)
            ++optional_missing;
        if (e.used || e.optional)
            ++valid;
        // A repeated name can make the count right while a column is missing.
        if (e.used && !e.optional && e.position == 0)
            required_missing = true;
    }
    if (valid != found_fixed + optional_missing || required_missing) {
        view_.LogLine(kFatal);
        view_.LogLine("Number of " + pw_ + "s not correct : ");
        for (int k = 0; k < fixed_count; ++k) {
            const FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
            if (e.used && !e.optional && e.position == 0)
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
        if (v.cleared < v.p1 || v.cleared > v.p2) {
            Fatal({"Invalid number of variables " + pw_ + "s : " + v.name});
            Abort();
            return false;
        }
        Log(IntText(v.cleared) + " " + pw_ + "s  with variable name : " + v.name);
    }

    if (run_.indexed_mode) {
        // Each indexed data row with the indexes found for it. A row with fewer
        // occurrences than another could not be read on every pass.
        const int indexed_count = dp.indexed_count < kMaxRows ? dp.indexed_count : kMaxRows;
        std::int16_t wanted = 0;
        for (int k = 0; k < indexed_count; ++k) {
            wanted = std::max(wanted, dp.indexed[static_cast<std::size_t>(k)].occurrence_count);
        }
        for (int k = 0; k < indexed_count; ++k) {
            const FormatEntry& e = dp.indexed[static_cast<std::size_t>(k)];
            if (e.occurrence_count == 0 || e.occurrence_count < wanted) {
                Fatal({"Indexed columns " + e.name + " not found."});
                Abort();
                return false;
            }
            Log("Indexed columns  : " + e.name + " " + e.index_list);
        }
    }
    return true;
}

bool Driver::DataScan(DataPoint& dp) {
    std::int16_t call_line = 0;
    run_.call_line = 0;
    const int last = Add16(dp.max_lines_rows, 2);
    view_.ProgressRange(1, last);
    view_.Progress(1);
    int r = 2;
    bool end_found = false;
    const std::string read_prefix = "Read " + lw_ + " : ";
    for (; r <= last; ++r) {
        view_.Progress(r);
        view_.StepStarted(read_prefix + IntText(r));
        const std::string clc = ctx_.workbook.ReadCell(r, run_.clc_position, true);
        if (!clc.empty()) {
            if (IsEndMark(clc)) {
                end_found = true;
                break;
            }
            if (LineIsSelected(run_, ctx_.workbook, ctx_.groups, static_cast<std::int16_t>(r),
                               clc)) {
                if (call_line < dp.max_lines_calls) {
                    ++call_line;
                    BuildCallLine(run_, ctx_.workbook, static_cast<std::int16_t>(r), call_line);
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
    dp.compiled_line_count = call_line;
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
        OutputHeader header;
        header.version_text = ctx_.values.version_text;
        header.timestamp = HeaderTimestamp(ctx_.clock ? ctx_.clock() : BuildTimeNow());
        header.workbook_name = FileNameOf(PathToText(ctx_.values.workbook_path));
        header.application_name = FileNameOf(PathToText(ctx_.app.file_path));
        header.application_version = ctx_.app.app_version;
        std::string error;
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
        written = WriteOutputText(ctx_.app, header, sink, &view_, &last_sheet) && file.Commit();
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        view_.LogLine(kFatal);
        view_.LogLine("Writing error of the compiled file.");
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
    if (ending != CompileEnding::WorkbookNotOpened && ending != CompileEnding::Canceled)
        ctx_.dialogs.Beep();
    ctx_.workbook.CloseWorkbook();
    CompileEnd end{ending, run_.warning_count, std::move(sheet), ctx_.values.batch};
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
        return CompileOutcome{CompileEnding::Aborted, 0, false};
    }
}

}  // namespace kv
