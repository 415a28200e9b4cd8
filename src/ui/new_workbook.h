#pragma once

#include <string>
#include <vector>

#include "application/application_definition.h"
#include "environment/atomic_file.h"
#include "ui/application_chooser.h"
#include "ui/settings_file.h"
#include "ui/workbook_checks.h"
#include "workbook/workbook.h"

namespace kv {

struct NewWorkbookContext {
    CheckContext& checks;
    GroupSettings& groups;
    ApplicationChooser& chooser;
};

// The name of the global sheet of a new workbook and of its end marks.
inline constexpr const char* kNewGlobalSheetName = "KVC-Global";
inline constexpr const char* kNewEndMark = "*End*";

// The layout of a new configuration workbook for the application read into
// `app`: the global sheet (version as a number, the rest as texts) and one
// sheet per data point with its header line, initialisation lines and end
// mark. Orientation 0 and 3 run lines along rows (as the compile reads them),
// 1 and 2 along columns. A data point naming a sheet that an earlier one made
// (or the global sheet) adds nothing; `taken`, when given, receives its number.
Workbook NewWorkbookLayout(const ApplicationDefinition& app, const std::string& base_name,
                           std::vector<int>* taken = nullptr);

// Writes the layout for the application read into ctx.app (named by
// ctx.state.application_base_name) at `path`, in the format the path's
// extension names. A failure is reported (critical icon) and gives false. Data
// points left without a sheet of their own are named in a warning after the
// write.
// `ops`: the file-system calls of the write (tests make them fail).
bool WriteNewWorkbook(CheckContext& ctx, const std::string& path,
                      FileSystemOps& ops = DefaultFileSystemOps());

// Copies an application's template workbook `from` to `to`. A template of
// another kind (an .xls template for an .sxc path, or the reverse) is converted,
// so that the new file holds what its extension names. False when the template
// cannot be read or the file cannot be written (nothing is shown); an earlier
// file at `to` is then left as it was. `ops`: the file-system calls of the write.
bool CopyTemplate(const std::string& from, const std::string& to,
                  FileSystemOps& ops = DefaultFileSystemOps());

// Creates the workbook of a new configuration: the user picks the application,
// the application's template is copied or the layout written, and on success
// ctx.checks.values.workbook_path names the new (or kept) workbook; with a PG5
// version it is remembered in the settings file and locked. `ops`: the
// file-system calls of the writes.
void CreateWorkbook(NewWorkbookContext& ctx, FileSystemOps& ops = DefaultFileSystemOps());

}  // namespace kv
