/*
 * Chooses a workbook writer by the path's extension and hands it the workbook, path, error slot
 * and file-system calls. WorkbookFormatOf checks the ending without regard to case, and
 * WriteWorkbookFile dispatches on the result. An .xlsm path goes to the .xlsx writer with its
 * extra flag set, and an unknown extension is refused before any writer runs.
 */
#include "workbook/workbook_writer.h"

#include "environment/text.h"
#include "workbook/sxc_writer.h"
#include "workbook/xls_writer.h"
#include "workbook/xlsx_writer.h"

namespace kv {

namespace {

// error may be null; callers that pass none get only the false result.
void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

}  // namespace

WorkbookFormat WorkbookFormatOf(std::string_view path) {
    if (EndsWithNoCase(path, ".xls"))
        return WorkbookFormat::Xls;
    if (EndsWithNoCase(path, ".sxc"))
        return WorkbookFormat::Sxc;
    if (EndsWithNoCase(path, ".ods"))
        return WorkbookFormat::Ods;
    if (EndsWithNoCase(path, ".xlsx"))
        return WorkbookFormat::Xlsx;
    if (EndsWithNoCase(path, ".xlsm"))
        return WorkbookFormat::Xlsm;
    return WorkbookFormat::Unknown;
}

bool WriteWorkbookFile(const Workbook& workbook, const std::string& path, std::string* error,
                       FileSystemOps& ops) {
    switch (WorkbookFormatOf(path)) {
        case WorkbookFormat::Xls:
            return WriteXlsWorkbook(workbook, path, error, ops);
        case WorkbookFormat::Sxc:
            return WriteSxcWorkbook(workbook, path, error, ops);
        case WorkbookFormat::Ods:
            return WriteOdsWorkbook(workbook, path, error, ops);
        case WorkbookFormat::Xlsx:
            return WriteXlsxWorkbook(workbook, path, error, ops);
        case WorkbookFormat::Xlsm:
            return WriteXlsxWorkbook(workbook, path, error, ops, true);
        case WorkbookFormat::Unknown:
            break;
    }
    SetError(error, "No workbook format has the extension of " + path);
    return false;
}

}  // namespace kv
