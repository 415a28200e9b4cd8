#pragma once

#include <string>
#include <string_view>

namespace kv {

// Configuration workbooks come in two families: Excel (.xls, .xlsx, .xlsm) and
// OpenOffice (.sxc, .ods). A family decides the cell-text rule, the messages
// and the file dialogs' filters; the extension itself stays what the path says.
enum class WorkbookFamily { None, Excel, OpenOffice };

// The family of an extension (with its dot, any case); None for any other.
WorkbookFamily FamilyOfExtension(std::string_view extension);

// The configuration workbook extension a path ends with, in lower case
// (".xls", ".xlsx", ".xlsm", ".sxc", ".ods"), or empty when it ends with none.
std::string ConfigurationWorkbookExtension(std::string_view path);

// The file dialog filter ("description|patterns") of an extension's family;
// "*" + extension for an extension of no family.
std::string FamilyFilter(const std::string& extension);

}  // namespace kv
