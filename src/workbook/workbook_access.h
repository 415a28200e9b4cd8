#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "environment/shell.h"
#include "workbook/workbook.h"

namespace kv {

// The workbook access layer: OpenWorkbook loads the configuration workbook once
// (values.workbook_path) and every ReadCell is served from memory.
class WorkbookAccess {
  public:
    WorkbookAccess(Dialogs& dialogs, const ProgramValues& values)
        : dialogs_(dialogs), values_(values) {}

    // Loads the workbook at values.workbook_path; reports its own failure:
    // "OpenOffice Error, cannot open the data file : " CR path (use OpenOffice),
    // else the LoadWorkbookOrReport message and then
    // "Excel Error, cannot open the data file : " CR path.
    bool OpenWorkbook();
    // Never fails.
    void CloseWorkbook();
    // True when the sheet exists (name without regard to case, first in sheet
    // order); it becomes the current sheet.
    bool FindSheet(const std::string& name);
    // Orientation of the current data point: 0 and 3 map line to row, position to
    // column; 1 and 2 the other way round.
    void SetOrientation(std::int16_t orientation) { orientation_ = orientation; }
    // The cell's text by the cell-text rule of values.use_openoffice; empty outside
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

    // `GetExcelApplication` (no Excel runs here): loads values.workbook_path for
    // the global-sheet read; on failure shows "GetExcelApplication Error : " and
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

    // The last load was given up by the user (see ProgramValues::run_long_step);
    // nothing has been reported then.
    bool abandoned() const { return abandoned_; }

  private:
    bool Load(std::string& description);

    Dialogs& dialogs_;
    const ProgramValues& values_;
    std::unique_ptr<Workbook> workbook_;
    const Sheet* sheet_ = nullptr;
    std::int16_t orientation_ = 0;
    std::string last_error_;
    bool abandoned_ = false;
    std::function<bool()> name_check_;
    Launch launch_;
};

// LoadWorkbook through values.run_long_step (off the window's thread in the
// windowed program). False with `abandoned` set when the user gave up waiting.
bool LoadWorkbookFile(const ProgramValues& values, const std::string& path, Workbook& out,
                      std::string& description, bool* abandoned = nullptr);

// What the workbook checks read from the global sheet ("KVC-Global", else
// "KVC_Global") of a loaded workbook.
struct GlobalSheetCells {
    bool found = false;
    std::string sheet_name;
    std::string a1, b1, a2, b2;  // by the cell-text rule of use_openoffice
    double b1_value = 0;         // B1 as a number: a number or boolean cell's value, else 0
};
// Excel rule (use_openoffice 0): the first sheet in sheet order named either way;
// OpenOffice rule: "KVC-Global" if there is one, else "KVC_Global". Names match
// without regard to case.
GlobalSheetCells ReadGlobalSheetCells(const Workbook& workbook, int use_openoffice);

}  // namespace kv
