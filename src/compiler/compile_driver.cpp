#include "compiler/compile_driver.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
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

DateTime LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::optional<DateTime> DateTimeFromEpoch(std::string_view epoch) {
    if (epoch.empty() || epoch.size() > 12)
        return std::nullopt;
    long long seconds = 0;
    for (char c : epoch) {
        if (c < '0' || c > '9')
            return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
#if defined(_WIN32)
    if (gmtime_s(&utc, &t) != 0)
        return std::nullopt;
#else
    if (gmtime_r(&t, &utc) == nullptr)
        return std::nullopt;
#endif
    if (utc.tm_year + 1900 > 9999)  // the header has four digits for the year
        return std::nullopt;
    return DateTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                    utc.tm_hour,        utc.tm_min,     utc.tm_sec};
}

DateTime BuildTimeNow() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        if (auto t = DateTimeFromEpoch(epoch))
            return *t;
    }
    return LocalNow();
}

namespace {

constexpr const char* kFatal = "***** FATAL ERROR *****";
constexpr const char* kAborted = "Compilation aborted !";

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

    CompileOutcome Run() {
        ctx_.sheets.clear();
        CompileOutcome outcome = Steps();
        ctx_.sheets = std::move(results_);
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

    // Endings.
    void Fatal(std::initializer_list<std::string> lines);
    void AbortEnding();
    void ShortAbortEnding();
    void CancelEnding();
    void MissingDataSheetEnding();
    void FailureReport(const Fault& f);

    void Label(CompileLabel label, const std::string& caption, Colour colour = Colour::Black) {
        view_.SetLabel(label, caption, colour);
        view_.Repaint();
    }
    void Log(const std::string& line) {
        view_.LogLine(line);
        view_.Repaint();
    }
    bool Canceled() {
        view_.ProcessPendingEvents();
        if (!view_.CancelRequested())
            return false;
        CancelEnding();
        return true;
    }
    std::string SheetName() { return run_.dp().data_table_name; }

    CompileContext& ctx_;
    CompileView& view_;
    CompileRun run_;
    std::vector<SheetResult> results_;  // the compiled sheets, in output order
    CompileEnding ending_ = CompileEnding::Success;
    bool overflow_report_ = false;
    bool window_closed_ = false;
    double progress_min_ = 0;
    std::string pw_, lw_;  // position word, line word
};

CompileOutcome Driver::Steps() {
    view_.ClearCancelRequest();
    run_.builder_fatal = false;
    ctx_.last_compile_succeeded = false;
    view_.SetBusy(true);
    view_.SetButtonCaption("Cancel");
    view_.StartLog("Data file : " + PathToText(ctx_.values.workbook_path));
    view_.LogBreak();
    view_.Repaint();
    run_.warning_count = 0;
    Label(CompileLabel::Sheet, "");
    Label(CompileLabel::Progress, "");

    const bool opened = ctx_.open_workbook ? ctx_.open_workbook() : ctx_.workbook.OpenWorkbook();
    if (!opened) {
        // The user cancelled while the workbook was being read.
        if (view_.CancelRequested()) {
            CancelEnding();
            return CompileOutcome{ending_, 0, false};
        }
        view_.CloseWindow();
        view_.SetBusy(false);
        return CompileOutcome{CompileEnding::WorkbookNotOpened, 0, true};
    }

    const int dp_nbr = ctx_.app.dp_nbr < 0
                           ? 0
                           : (ctx_.app.dp_nbr > kMaxDataPoints ? kMaxDataPoints : ctx_.app.dp_nbr);
    try {
        for (int d = 1; d <= dp_nbr; ++d) {
            run_.dp_index = static_cast<std::int16_t>(d);
            if (!CompileSheet(static_cast<std::int16_t>(d))) {
                return CompileOutcome{ending_, run_.warning_count, window_closed_};
            }
        }
    } catch (const std::exception& e) {
        FailureReport(AsFault(e));
        return CompileOutcome{ending_, run_.warning_count, window_closed_};
    }
    ctx_.workbook.CloseWorkbook();

    if (!results_.empty()) {
        OutputPhase();
    } else {
        MissingDataSheetEnding();
    }
    return CompileOutcome{ending_, run_.warning_count, window_closed_};
}

bool Driver::CompileSheet(std::int16_t d) {
    const DataPoint& dp = ctx_.app.dp[static_cast<std::size_t>(d)];
    run_.indexed_mode = dp.orientation == Orientation::IndexedRows && dp.indexed_count != 0;

    const bool rows_are_lines = RowsAreLines(dp.orientation);
    ctx_.workbook.SetLinesAreRows(rows_are_lines);
    if (!ctx_.workbook.FindSheet(dp.data_table_name))
        return true;

    pw_ = rows_are_lines ? "column" : "line";
    lw_ = rows_are_lines ? "line" : "column";

    Log("Compiling sheet : " + dp.data_table_name);
    Label(CompileLabel::Sheet, "Data sheet name : " + dp.data_table_name);
    Label(CompileLabel::Progress, "Check " + pw_ + "s names...");
    SheetResult& sheet = results_.emplace_back();
    sheet.dp_index = d;
    run_.result = &sheet;
    run_.text_symbols = dp.text_symbols;
    SheetColumns& columns = sheet.columns;

    // The CLC column; then CLN, looked for only to its right.
    for (int p = 1; p <= 255; ++p) {
        if (ctx_.workbook.ReadCell(1, p, true) == "CLC") {
            columns.clc = static_cast<std::int16_t>(p);
            break;
        }
    }
    if (columns.clc == 0) {
        Fatal({"No CLC " + pw_ + " in Configuration File"});
        AbortEnding();
        return false;
    }
    for (int p = columns.clc + 1; p <= 255; ++p) {
        if (ctx_.workbook.ReadCell(1, p, true) == "CLN") {
            columns.cln = static_cast<std::int16_t>(p);
            break;
        }
    }

    // The end mark.
    const int last = Add16(dp.max_lines_rows, 2);
    progress_min_ = 2;
    view_.SetProgressRange(2, last);
    view_.SetProgressValue(2);
    int r = 2;
    bool end_found = false;
    for (; r <= last; ++r) {
        view_.SetProgressValue(r);
        Label(CompileLabel::Progress, "Search last configuration file line : " + IntText(r));
        if (IsEndMark(ctx_.workbook.ReadCell(r, columns.clc, true))) {
            end_found = true;
            break;
        }
    }
    sheet.data_lines = ToInt16(end_found ? r - 2 : (r > last + 1 ? r : last + 1) - 2);
    Label(CompileLabel::Sheet, "Data sheet name : " + dp.data_table_name);

    std::int16_t found_fixed = 0;
    std::int16_t max_occurrences = 0;
    if (!HeaderScan(dp, sheet, found_fixed, max_occurrences))
        return false;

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
    int remaining_fixed = dp.fixed_count;
    const int fixed_count = dp.fixed_count < kMaxRows ? dp.fixed_count : kMaxRows;
    const int variable_count = dp.variable_count < kMaxRows ? dp.variable_count : kMaxRows;
    const int indexed_count = dp.indexed_count < kMaxRows ? dp.indexed_count : kMaxRows;
    progress_min_ = 0;
    view_.SetProgressRange(0, 256);
    for (int p = 1; p <= 255; ++p) {
        view_.SetProgressValue(p);
        const std::string cell = ctx_.workbook.ReadCell(1, p, true);
        if (!cell.empty()) {
            bool taken = false;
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
                for (int k = 0; k < variable_count; ++k) {
                    const VariableDataRow& v = dp.variable[static_cast<std::size_t>(k)];
                    if (cell.compare(0, v.name.size(), v.name) != 0)
                        continue;
                    auto& found = columns.variable[static_cast<std::size_t>(k)];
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
        if (!run_.indexed_mode && remaining_fixed == 0 && dp.variable_count == 0)
            break;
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
        view_.Repaint();
        AbortEnding();
        return false;
    }
    view_.LogLine("Number of valid fixed " + pw_ +
                  "s found : " + IntText(found_fixed + optional_missing));
    if (optional_missing != 0)
        view_.LogLine(IntText(optional_missing) + " optionnal " + pw_ + " not present.");
    view_.Repaint();

    const int variable_count = dp.variable_count < kMaxRows ? dp.variable_count : kMaxRows;
    for (int k = 0; k < variable_count; ++k) {
        const VariableDataRow& v = dp.variable[static_cast<std::size_t>(k)];
        const auto found = static_cast<int>(columns.variable[static_cast<std::size_t>(k)].size());
        if (found < v.p1 || found > v.p2) {
            Fatal({"Invalid number of variables " + pw_ + "s : " + v.name});
            AbortEnding();
            return false;
        }
        Log(IntText(found) + " " + pw_ + "s  with variable name : " + v.name);
    }

    if (run_.indexed_mode) {
        // Each indexed data row with the indexes found for it. A row with fewer
        // occurrences than another could not be read on every pass.
        const int indexed_count = dp.indexed_count < kMaxRows ? dp.indexed_count : kMaxRows;
        std::size_t wanted = 0;
        for (int k = 0; k < indexed_count; ++k)
            wanted = std::max(wanted, columns.indexed[static_cast<std::size_t>(k)].numbers.size());
        for (int k = 0; k < indexed_count; ++k) {
            const FormatEntry& e = dp.indexed[static_cast<std::size_t>(k)];
            const std::vector<double>& numbers =
                columns.indexed[static_cast<std::size_t>(k)].numbers;
            if (numbers.empty() || numbers.size() < wanted) {
                Fatal({"Indexed columns " + e.name + " not found."});
                AbortEnding();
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
    sheet.lines.reserve(static_cast<std::size_t>(
        std::max(0, std::min<int>(dp.max_lines_calls, sheet.data_lines + 1))));
    progress_min_ = 1;
    view_.SetProgressRange(1, last);
    view_.SetProgressValue(1);
    int r = 2;
    bool end_found = false;
    const std::string read_prefix = "Read " + lw_ + " : ";
    for (; r <= last; ++r) {
        view_.SetProgressValue(r);
        Label(CompileLabel::Progress, read_prefix + IntText(r));
        const std::string clc = ctx_.workbook.ReadCell(r, sheet.columns.clc, true);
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
                        AbortEnding();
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
    view_.SetProgressValue(last);
    view_.LogLine("Total scanned " + lw_ + "s : " + IntText(r - 1));
    view_.LogLine("Total compiled " + lw_ + "s : " + IntText(call_line));
    view_.LogBreak();
    view_.Repaint();
    return true;
}

void Driver::OutputPhase() {
    view_.SetButtonCaption("Close");
    Label(CompileLabel::Sheet, "Write output file...");
    Label(CompileLabel::Progress, "");
    view_.SetProgressValue(progress_min_);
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
        written =
            WriteOutputText(ctx_.app, results_, header, sink, &view_, &last_sheet) && file.Commit();
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        view_.LogLine(kFatal);
        view_.LogLine("Writing error of the compiled file.");
        view_.SetLabel(CompileLabel::Sheet, "Writing error on the data sheet : " + last_sheet,
                       Colour::Black);
        ending_ = CompileEnding::WritingError;
        ShortAbortEnding();
        return;
    }

    view_.SetProgressValue(1);
    ctx_.dialogs.Beep();
    view_.LogParagraph("Compilation successful !");
    view_.Repaint();
    Label(CompileLabel::Progress, "Compilation successful !", Colour::Blue);
    const std::int16_t w = run_.warning_count;
    ending_ = CompileEnding::Success;
    if (w == 0) {
        Label(CompileLabel::Sheet, "");
        if (ctx_.values.batch) {
            view_.SetBusy(false);
            ctx_.values.batch = false;
            ctx_.values.batch_success = true;
            view_.CloseWindow();
            window_closed_ = true;
            return;
        }
    } else {
        Label(CompileLabel::Sheet, IntText(w) + (w == 1 ? " warning" : " warnings"), Colour::Red);
    }
    view_.FocusButton();
    ctx_.last_compile_succeeded = true;
    ctx_.values.batch = false;
    ctx_.values.batch_success = false;
    view_.SetButtonEnabled(true);
    view_.SetBusy(false);
}

void Driver::Fatal(std::initializer_list<std::string> lines) {
    view_.LogLine(kFatal);
    for (const auto& line : lines)
        view_.LogLine(line);
    view_.Repaint();
}

void Driver::FailureReport(const Fault& f) {
    view_.LogLine(kFatal);
    if (!overflow_report_) {
        view_.LogLine("Configuration File Reading Error : " + f.description());
        AbortEnding();
        return;
    }
    view_.LogLine("Overflow when redim Indexed Rows.");
    view_.SetLabel(CompileLabel::Sheet,
                   "Overflow when redim Indexed Rows of data sheet : " + SheetName(),
                   Colour::Black);
    ending_ = CompileEnding::OverflowReport;
    ShortAbortEnding();
    // The scan is over: release the workbook and let the button close the window.
    ctx_.workbook.CloseWorkbook();
    view_.SetButtonCaption("OK");
}

void Driver::AbortEnding() {
    ending_ = CompileEnding::Aborted;
    ctx_.dialogs.Beep();
    view_.LogParagraph(kAborted);
    view_.Repaint();
    Label(CompileLabel::Sheet, "Error in the data sheet name : " + SheetName(), Colour::Red);
    Label(CompileLabel::Progress, kAborted, Colour::Red);
    view_.SetButtonCaption("OK");
    ctx_.workbook.CloseWorkbook();
    view_.SetBusy(false);
    // A batch run's button is disabled: without this the window could not be closed.
    view_.SetButtonEnabled(true);
}

void Driver::ShortAbortEnding() {
    ctx_.dialogs.Beep();
    view_.Repaint();
    view_.SetLabelColour(CompileLabel::Sheet, Colour::Red);
    view_.Repaint();
    Label(CompileLabel::Progress, kAborted, Colour::Red);
    view_.FocusButton();
    view_.SetBusy(false);
    ctx_.values.batch = false;
    ctx_.values.batch_success = false;
    view_.SetButtonEnabled(true);
}

void Driver::CancelEnding() {
    ending_ = CompileEnding::Canceled;
    view_.LogParagraph("Compilation canceled !");
    view_.Repaint();
    Label(CompileLabel::Progress, "Compilation canceled by the user !", Colour::Blue);
    view_.SetProgressValue(progress_min_);
    view_.SetButtonCaption("OK");
    view_.SetBusy(false);
    ctx_.workbook.CloseWorkbook();
    view_.SetButtonEnabled(true);
}

void Driver::MissingDataSheetEnding() {
    ending_ = CompileEnding::MissingDataSheet;
    ctx_.dialogs.Beep();
    view_.LogParagraph("*** Error : missing data sheet !");
    view_.Repaint();
    Label(CompileLabel::Sheet, "Error in the data file : missing data sheet !", Colour::Red);
    Label(CompileLabel::Progress, kAborted, Colour::Red);
    view_.SetButtonCaption("OK");
    ctx_.workbook.CloseWorkbook();
    view_.SetBusy(false);
    view_.SetButtonEnabled(true);
}

}  // namespace

CompileOutcome RunCompile(CompileContext& ctx) {
    try {
        Driver driver(ctx);
        return driver.Run();
    } catch (const std::exception&) {
        // Only an ending itself failing (out of memory) gets here.
        ctx.workbook.CloseWorkbook();
        ctx.view.SetBusy(false);
        return CompileOutcome{CompileEnding::Aborted, 0, false};
    }
}

}  // namespace kv
