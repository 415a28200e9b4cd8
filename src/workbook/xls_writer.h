#pragma once

#include <string>

#include "environment/atomic_file.h"
#include "workbook/workbook.h"

namespace kv {

// The largest sheet an .xls (BIFF8) file can hold, and its longest cell text.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxColumns = 256;
inline constexpr std::size_t kXlsMaxTextLength = 32767;
inline constexpr std::size_t kXlsMaxSheetNameLength = 31;

// The whole .xls file in memory: a BIFF8 "Workbook" stream in an OLE2 compound
// file. Texts are stored 8-bit when every character is Latin-1, else UTF-16.
// False (with *error) when the workbook holds what an .xls file cannot: no sheet,
// an unusable or repeated sheet name, a cell beyond 65536 rows or 256 columns,
// a text longer than 32767 characters, a number that is not finite.
bool BuildXlsFile(const Workbook& workbook, std::string& bytes, std::string* error);

// Writes the workbook as an .xls file at `path` (native). The file is written
// to a temporary file beside it and renamed over `path` only when complete, so
// a failure leaves an earlier file as it was. `ops`: the file-system calls.
bool WriteXlsWorkbook(const Workbook& workbook, const std::string& path, std::string* error,
                      FileSystemOps& ops = DefaultFileSystemOps());

}  // namespace kv
