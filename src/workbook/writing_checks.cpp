/*
 * Checks a workbook model before any writer builds a file from it, and stops at the first problem
 * found. Sheets are checked in order; for each sheet its name is checked first, then that name
 * against every earlier sheet's name, then every cell's number. On failure it returns false and
 * writes the message to *error only when the caller passed a non-null pointer, so callers that
 * just need the answer may pass nullptr.
 */
#include "workbook/writing_checks.h"

#include <cmath>

#include "environment/text.h"

namespace kv {

namespace {

// Lets every failing check report through one call, whether or not the caller wants the text.
void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

}  // namespace

bool CheckWorkbookForWriting(const Workbook& workbook, std::size_t max_name_length,
                             std::string* error) {
    if (workbook.sheets.empty()) {
        SetError(error, "The workbook has no sheet.");
        return false;
    }
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        const Sheet& sheet = workbook.sheets[i];
        const std::string& name = sheet.name();
        // The || chain stops at name.empty(), so front() and back() are never called on an empty
        // name; a name of exactly max_name_length bytes still passes.
        const bool bad_name = name.empty() || name.size() > max_name_length ||
                              name.find_first_of(":\\/?*[]") != std::string::npos ||
                              name.front() == '\'' || name.back() == '\'';
        if (bad_name) {
            SetError(error, "Sheet name not valid : \"" + name + "\"");
            return false;
        }
        // Compares each name only with the names before it, so the message names the second of two
        // clashing sheets, e.g. "Data" after "DATA".
        for (std::size_t j = 0; j < i; ++j) {
            if (EqualsNoCase(workbook.sheets[j].name(), name)) {
                SetError(error, "Sheet name used twice : \"" + name + "\"");
                return false;
            }
        }
        for (int row = 1; row <= sheet.row_count(); ++row) {
            for (int column = 1; column <= sheet.column_count(row); ++column) {
                const Cell& cell = sheet.At(row, column);
                // Only Number cells are tested, so NaN or infinity stored under another cell kind
                // is not caught here.
                if (cell.kind == CellKind::Number && !std::isfinite(cell.number)) {
                    SetError(error, "Sheet \"" + name + "\", row " + IntText(row) + ", column " +
                                        IntText(column) + ": the number is not finite");
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace kv
