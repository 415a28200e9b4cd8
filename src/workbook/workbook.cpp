#include "workbook/workbook.h"

#include "environment/text.h"
#include "workbook/number_format.h"

namespace kv {

namespace {
const Cell kEmpty{};
}

const Cell& Sheet::At(int row, int column) const {
    if (row < 1 || column < 1 || row > static_cast<int>(rows_.size())) return kEmpty;
    const auto& r = rows_[row - 1];
    if (column > static_cast<int>(r.size())) return kEmpty;
    return r[column - 1];
}

void Sheet::Set(int row, int column, Cell cell) {
    if (row < 1 || column < 1) return;
    if (row > static_cast<int>(rows_.size())) rows_.resize(row);
    auto& r = rows_[row - 1];
    if (column > static_cast<int>(r.size())) r.resize(column);
    r[column - 1] = std::move(cell);
}

void Sheet::SetText(int row, int column, std::string text) {
    Cell c;
    c.kind = CellKind::Text;
    c.text = std::move(text);
    Set(row, column, std::move(c));
}

void Sheet::SetNumber(int row, int column, double value) {
    Cell c;
    c.kind = CellKind::Number;
    c.number = value;
    Set(row, column, std::move(c));
}

int Sheet::column_count(int row) const {
    if (row < 1 || row > static_cast<int>(rows_.size())) return 0;
    return static_cast<int>(rows_[row - 1].size());
}

const Sheet* Workbook::FindSheet(std::string_view name) const {
    for (const auto& s : sheets) {
        if (EqualsNoCase(s.name(), name)) return &s;
    }
    return nullptr;
}

std::string CellText(const Cell& cell, int use_openoffice) {
    if (use_openoffice != 0 && cell.has_shown) return cell.shown;
    switch (cell.kind) {
        case CellKind::Empty: return {};
        case CellKind::Text: return cell.text;
        case CellKind::Number:
            return cell.is_date ? DateText(cell.number) : GeneralNumberText(cell.number);
        case CellKind::Boolean:
            if (use_openoffice != 0) return cell.number != 0 ? "TRUE" : "FALSE";
            return cell.number != 0 ? "True" : "False";
        case CellKind::Error: return {};
    }
    return {};
}

}  // namespace kv
