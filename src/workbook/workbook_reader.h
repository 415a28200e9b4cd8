#pragma once

#include <string>

#include "workbook/workbook.h"

namespace kv {

enum class WorkbookFileKind { Unknown, Xls, OpenDocument, FlatOpenDocument, OfficeOpenXml };

// The kind of file a workbook path holds, from its content: an OLE2 compound
// file (.xls), a zip holding "[Content_Types].xml" (.xlsx/.xlsm), another zip
// (.sxc/.ods) or, for .fods, flat XML.
WorkbookFileKind DetectWorkbookKind(const std::string& path);

// Loads the whole workbook at `path` (native path; a "\" counts as a separator). The kind comes
// from the content; a path whose extension names the other family is refused (an Excel extension
// holding an OpenDocument zip, an OpenOffice one holding an .xls or .xlsx file), while either Excel
// kind reads under any Excel extension. On failure returns false with the classic description of
// the fault: "File not found", "Path/File access error" (a folder), "Permission denied" (unreadable
// or encrypted), "Invalid file format" (damaged, not a workbook), "Out of memory" (larger than the
// readers' limits). Never throws.
bool LoadWorkbook(const std::string& path, Workbook& out, std::string& description);

}  // namespace kv
