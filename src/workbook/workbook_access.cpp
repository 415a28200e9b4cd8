#include "workbook/workbook_access.h"

#include "environment/text.h"

namespace kv {

void WorkbookAccess::Attach(Workbook workbook) {
    workbook_ = std::make_unique<Workbook>(std::move(workbook));
    sheet_ = nullptr;
}

void WorkbookAccess::CloseWorkbook() {
    workbook_.reset();
    sheet_ = nullptr;
}

bool WorkbookAccess::FindSheet(const std::string& name) {
    if (!workbook_) return false;
    const Sheet* s = workbook_->FindSheet(name);
    if (s == nullptr) return false;
    sheet_ = s;
    return true;
}

std::string WorkbookAccess::ReadCell(int line, int position, bool trim) const {
    if (sheet_ == nullptr) return {};
    bool lines_are_rows = orientation_ == 0 || orientation_ == 3;
    int row = lines_are_rows ? line : position;
    int column = lines_are_rows ? position : line;
    std::string text = CellText(sheet_->At(row, column), values_.use_openoffice);
    return trim ? Trim(text) : text;
}

}  // namespace kv
