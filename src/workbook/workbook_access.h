#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "environment/dialogs.h"
#include "environment/shell.h"
#include "workbook/workbook.h"

namespace kv {

// Runs a long step (reading a workbook file) and tells whether it finished; see
// ProgramValues::run_long_step. Empty: the step runs here and always finishes.
using LongStep = std::function<bool(std::function<void()> step)>;

// The cell-text rule of the office preference (ProgramValues::use_openoffice).
constexpr CellTextRule CellTextRuleFor(std::int16_t use_openoffice) {
    return use_openoffice != 0 ? CellTextRule::OpenOffice : CellTextRule::Excel;
}

// The workbook access layer: OpenWorkbook loads the configuration workbook at
// `path` once and every ReadCell is served from memory. `rule` also picks the
// office suite whose messages and editor the layer uses.
class WorkbookAccess {
  public:
    WorkbookAccess(Dialogs& dialogs, std::string path, CellTextRule rule,
                   LongStep run_long_step = {})
        : dialogs_(dialogs),
          path_(std::move(path)),
          rule_(rule),
          run_long_step_(std::move(run_long_step)) {}

    // Loads the workbook at the path; reports its own failure:
    // "OpenOffice Error, cannot open the data file : " CR path (use OpenOffice),
    // else the LoadWorkbookOrReport message and then
    // "Excel Error, cannot open the data file : " CR path.
    bool OpenWorkbook();
    // Never fails.
    void CloseWorkbook();
    // True when the sheet exists (name without regard to case, first in sheet
    // order); it becomes the current sheet.
    bool FindSheet(const std::string& name);
    // How the current data sheet lies: a line is a row and a position a column,
    // or (false) the other way round.
    void SetLinesAreRows(bool lines_are_rows) { lines_are_rows_ = lines_are_rows; }
    // The cell's text by the cell-text rule; empty outside
    // the sheet or without a current sheet; blanks trimmed when `trim`.
    std::string ReadCell(int line, int position, bool trim) const;
    // The same into `out`, reusing its storage.
    void ReadCellInto(int line, int position, bool trim, std::string& out) const;
    // The same, untrimmed, without a copy where the sheet holds the text as it
    // is; otherwise made in `buffer`. Valid while the workbook and the buffer are.
    std::string_view CellView(int line, int position, std::string& buffer) const;
    // Opens the workbook for the user: the shell's opener (xdg-open) for the Excel
    // choice, soffice for the OpenOffice choice. Runs the name check first.
    void EditWorkbook();

    // `GetExcelApplication` (no Excel runs here): loads the path for the
    // global-sheet read; on failure shows "GetExcelApplication Error : " and
    // the fault's description (exclamation icon) and returns false.
    bool LoadWorkbookOrReport();
    // The description of the last loading failure ("File not found", "Invalid
    // file format", ...).
    const std::string& last_error() const { return last_error_; }

    // Uses a workbook already in memory (tests, checks).
    void Attach(Workbook workbook);
    bool is_open() const { return workbook_ != nullptr; }
    const Workbook* workbook() const { return workbook_.get(); }
    // Hands the loaded workbook over (null when none is open) and closes.
    std::unique_ptr<Workbook> ReleaseWorkbook();

    // EditWorkbook's failure message for a shell result at most 32: also for an
    // editor that started but then failed (the windows watch how it ends).
    void ReportEditFailure(int shell_result);

    // The name check that EditWorkbook runs first (it reports its own messages).
    void SetNameCheck(std::function<bool()> check) { name_check_ = std::move(check); }
    // Starts programs for EditWorkbook (tests replace it). Argument: the program
    // ("xdg-open" or the path of soffice) and the native workbook path; returns a
    // shell result (above 32 on success).
    using Launch = std::function<int(const std::string& program, const std::string& path)>;
    void SetLauncher(Launch launch) { launch_ = std::move(launch); }
    // Where soffice is: on PATH, else /usr/lib/libreoffice/program/soffice, else
    // empty.
    static std::string FindOffice();

    // The last load was given up by the user (see LongStep);
    // nothing has been reported then.
    bool abandoned() const { return abandoned_; }

  private:
    bool Load(std::string& description);

    Dialogs& dialogs_;
    std::string path_;  // native
    CellTextRule rule_;
    LongStep run_long_step_;
    std::unique_ptr<Workbook> workbook_;
    const Sheet* sheet_ = nullptr;
    bool lines_are_rows_ = true;
    std::string last_error_;
    bool abandoned_ = false;
    std::function<bool()> name_check_;
    Launch launch_;
};

// LoadWorkbook through `run_long_step` (off the window's thread in the windowed
// program). False with `abandoned` set when the user gave up waiting.
bool LoadWorkbookFile(const LongStep& run_long_step, const std::string& path, Workbook& out,
                      std::string& description, bool* abandoned = nullptr);

// What the workbook checks read from the global sheet ("KVC-Global", else
// "KVC_Global") of a loaded workbook.
struct GlobalSheetCells {
    bool found = false;
    std::string sheet_name;
    std::string a1, b1, a2, b2;  // by the cell-text rule
    double b1_value = 0;         // B1 as a number: a number or boolean cell's value, else 0
};
// Excel rule: the first sheet in sheet order named either way; OpenOffice rule:
// "KVC-Global" if there is one, else "KVC_Global". Names match without regard
// to case.
GlobalSheetCells ReadGlobalSheetCells(const Workbook& workbook, CellTextRule rule);

}  // namespace kv
