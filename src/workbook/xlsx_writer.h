#pragma once

#include <string>

#include "environment/atomic_file.h"
#include "workbook/workbook.h"

namespace kv {

// The whole file in memory: an Office Open XML workbook (.xlsx) with one
// worksheet part per sheet, texts in the shared strings, numbers with their exact
// value, dates in a date format. False (with *error) when a sheet name is
// unusable (Excel's 31 characters at most), repeated, or a number is not finite.
// `macros`: the content type of an .xlsm workbook (which holds no macro yet).
bool BuildXlsxFile(const Workbook& workbook, std::string& bytes, std::string* error,
                   bool macros = false);

// Writes the workbook at `path` (native) through a temporary file beside it,
// renamed over `path` only when complete. `ops`: the file-system calls.
bool WriteXlsxWorkbook(const Workbook& workbook, const std::string& path, std::string* error,
                       FileSystemOps& ops = DefaultFileSystemOps(), bool macros = false);

}  // namespace kv
