#pragma once

#include <string>
#include <string_view>

#include "environment/atomic_file.h"
#include "workbook/workbook.h"

namespace kv {

// The file formats a new workbook can be written in.
enum class WorkbookFormat { Unknown, Xls, Sxc, Ods, Xlsx, Xlsm };

// The format the path's extension names (".xls", ".sxc", ".ods", ".xlsx", ".xlsm",
// without regard to case), else Unknown.
WorkbookFormat WorkbookFormatOf(std::string_view path);

// Writes the workbook in the format its path's extension names, atomically.
// False (with *error) for another extension or when the writer fails. `ops`:
// the file-system calls (tests make them fail).
bool WriteWorkbookFile(const Workbook& workbook, const std::string& path, std::string* error,
                       FileSystemOps& ops = DefaultFileSystemOps());

}  // namespace kv
