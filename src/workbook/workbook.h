#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

enum class CellKind : std::uint8_t { Empty, Text, Number, Boolean, Error };

// One cell as a reader found it. Texts are Windows-1252.
struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0.0;  // Number: the value; Boolean: 0 or 1; Error: the error code
    std::string text;     // Text: the stored text
    std::string shown;    // the text the cell shows, where the file stores one (.sxc/.ods)
    bool has_shown = false;
    bool is_date = false;  // a number formatted as a date
};

// One sheet: its name and its cells by 1-based row and column.
class Sheet {
public:
    explicit Sheet(std::string name = {}) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // The cell at (row, column), or an empty cell outside what the file holds.
    const Cell& At(int row, int column) const;
    void Set(int row, int column, Cell cell);
    // Convenience for tests and writers.
    void SetText(int row, int column, std::string text);
    void SetNumber(int row, int column, double value);

    int row_count() const { return static_cast<int>(rows_.size()); }
    int column_count(int row) const;

private:
    std::string name_;
    std::vector<std::vector<Cell>> rows_;  // rows_[row-1][column-1]
};

// Sheets in file order.
struct Workbook {
    std::vector<Sheet> sheets;
    // First sheet whose name matches without regard to case, or nullptr.
    const Sheet* FindSheet(std::string_view name) const;
};

// Cell text by the cell-text rule: use_openoffice 0 ("Excel") or 1 ("OpenOffice").
std::string CellText(const Cell& cell, int use_openoffice);

}  // namespace kv
