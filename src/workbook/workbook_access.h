#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "workbook/workbook.h"

namespace kv {

// The workbook access layer: OpenWorkbook loads the configuration workbook once
// (values.workbook_path) and every ReadCell is served from memory.
class WorkbookAccess {
public:
    WorkbookAccess(Dialogs& dialogs, const ProgramValues& values)
        : dialogs_(dialogs), values_(values) {}

    // Loads the workbook at values.workbook_path; reports its own failure.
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
    // Opens the workbook for the user (xdg-open or soffice).
    void EditWorkbook();

    // Uses a workbook already in memory (tests, checks).
    void Attach(Workbook workbook);
    bool is_open() const { return workbook_ != nullptr; }
    const Workbook* workbook() const { return workbook_.get(); }

private:
    Dialogs& dialogs_;
    const ProgramValues& values_;
    std::unique_ptr<Workbook> workbook_;
    const Sheet* sheet_ = nullptr;
    std::int16_t orientation_ = 0;
};

}  // namespace kv
