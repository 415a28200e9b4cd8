#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "workbook/workbook.h"

namespace kv {

// The file formats a new workbook can be written in.
enum class WorkbookFormat { Unknown, Xls, Sxc, Ods };

// The format the path's extension names (".xls", ".sxc", ".ods", without
// regard to case), else Unknown.
WorkbookFormat WorkbookFormatOf(std::string_view path);

// Writes the workbook in the format its path's extension names, atomically.
// False (with *error) for another extension or when the writer fails.
bool WriteWorkbookFile(const Workbook& workbook, const std::string& path, std::string* error);

// Checks every writer makes before it builds anything: at least one sheet,
// sheet names not empty, at most `max_name_length` characters, none of
// : \ / ? * [ ], not starting or ending with "'", and no name twice (without
// regard to case); every number finite. False with *error naming the first
// problem.
bool CheckWorkbookForWriting(const Workbook& workbook, std::size_t max_name_length,
                             std::string* error);

}  // namespace kv
