/*
 * Builds and writes the workbook of a new configuration. NewWorkbookLayout assembles a global
 * sheet and one data sheet per data point, using Put to place each (line, position) as a row or a
 * column depending on the data point's orientation. CopyTemplate copies an application's template,
 * converting it when its content kind does not match the target extension, and WriteNewWorkbook
 * writes the layout and reports any failure. CreateWorkbook drives the user-facing flow: it fixes
 * the target path, deals with a file already there, asks the chooser, reads the chosen
 * application, copies the template or writes the layout, and finally records the path. With a pg5
 * version it then also reloads groups, saves the settings and locks the path field, in that order.
 */
#include "ui/new_workbook.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "environment/atomic_file.h"
#include "environment/paths.h"
#include "environment/text.h"
#include "workbook/workbook_reader.h"
#include "workbook/workbook_writer.h"

namespace kv {

namespace {

// Title of the two yes/no questions CreateWorkbook asks about an existing file; its other messages
// use the window title or an empty title.
constexpr const char* kQuestionTitle = "KV-Configurator";

void Put(Sheet& sheet, bool along_rows, int line, int position, std::string text) {
    if (along_rows) {
        sheet.SetText(line, position, std::move(text));
    } else {
        sheet.SetText(position, line, std::move(text));
    }
}

// Rows 1 to 3 hold label and value pairs, with the version stored as a number so readers see a
// numeric cell. User-info lines start at row 6, column 2.
Sheet GlobalSheet(const ApplicationDefinition& app, const std::string& base_name) {
    Sheet sheet(kNewGlobalSheetName);
    sheet.SetText(1, 1, "Version");
    sheet.SetNumber(1, 2, app.new_workbook_version);
    sheet.SetText(2, 1, "FileName");
    sheet.SetText(2, 2, base_name);
    sheet.SetText(3, 1, "AppName");
    sheet.SetText(3, 2, app.app_name);
    // The count is clamped to 0..kMaxUserInfoLines, so a negative count writes nothing and the
    // "UserInfo" label appears only when at least one line follows.
    const int lines = std::clamp<int>(app.user_info_count, 0, kMaxUserInfoLines);
    if (lines > 0)
        sheet.SetText(6, 1, "UserInfo");
    for (int i = 0; i < lines; ++i)
        sheet.SetText(6 + i, 2, app.user_info[i]);
    return sheet;
}

Sheet DataSheet(const DataPoint& dp) {
    Sheet sheet(dp.data_table_name);
    const bool along_rows = RowsAreLines(dp.orientation);

    Put(sheet, along_rows, 1, 1, "CLC");
    // Header positions run on without gaps: an unused fixed row takes no position. Example: Name,
    // unused, Addr gives Name at 2 and Addr at 3.
    int position = 2;
    for (int i = 0; i < std::clamp<int>(dp.fixed_count, 0, kMaxRows); ++i) {
        if (dp.fixed[i].used)
            Put(sheet, along_rows, 1, position++, dp.fixed[i].name);
    }
    for (int e = 0; e < std::clamp<int>(dp.variable_count, 0, kMaxRows); ++e) {
        const VariableDataRow& row = dp.variable[e];
        // A variable row expands to p1 names numbered from p3: name In with p1 = 2 and p3 = 1
        // gives In1 and In2. A p1 of 0 or less adds none.
        for (int i = 0; i < row.p1; ++i) {
            Put(sheet, along_rows, 1, position++, row.name + IntText(row.p3 + i));
        }
    }

    // The number of lines is clamped the same way, and the clamped count also fixes where the end
    // mark goes.
    const int inits = std::clamp<int>(dp.init_count, 0, kMaxInitLines);
    for (int k = 0; k < inits; ++k) {
        const std::string& text = dp.init_lines[k];
        std::size_t start = 0;
        // An empty text skips the loop, leaving its line empty while still using up line k+2.
        for (int j = 0; !text.empty(); ++j) {
            // With no comma left, comma is npos, and npos minus start exceeds the remaining
            // length, so substr takes the rest of the text. Example "A,,x": "A" at position 1,
            // nothing at 2, "x" at 3.
            const std::size_t comma = text.find(',', start);
            std::string element = text.substr(start, comma - start);
            // An empty element leaves its cell empty, as an empty text would.
            if (!element.empty())
                Put(sheet, along_rows, k + 2, j + 1, std::move(element));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }

    // Nine empty lines before the end mark along rows, none along columns.
    Put(sheet, along_rows, along_rows ? inits + 11 : inits + 2, 1, kNewEndMark);
    return sheet;
}

// The error_code overload reports failures such as a missing file or a denied permission through
// ec instead of throwing, and ec is then ignored.
void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(ToSystemPath(path), ec);
}

}  // namespace

// Data points are numbered from 1, and at most kMaxDataPoints of them are laid out, in order,
// after the global sheet.
Workbook NewWorkbookLayout(const ApplicationDefinition& app, const std::string& base_name,
                           std::vector<int>* taken) {
    Workbook workbook;
    workbook.sheets.push_back(GlobalSheet(app, base_name));
    for (int d = 1; d <= std::min<int>(app.dp_nbr, kMaxDataPoints); ++d) {
        const DataPoint& dp = app.dp[d];
        // A workbook holds one sheet of a name; the first lays it out.
        if (!dp.data_table_name.empty() && workbook.FindSheet(dp.data_table_name)) {
            if (taken)
                taken->push_back(d);
            continue;
        }
        workbook.sheets.push_back(DataSheet(dp));
    }
    return workbook;
}

// The target format comes from the destination's extension and the kind from the template's
// content, so a template whose extension misleads is still judged by what it holds.
bool CopyTemplate(const std::string& from, const std::string& to, FileSystemOps& ops) {
    const WorkbookFormat wanted = WorkbookFormatOf(to);
    const WorkbookFileKind kind = DetectWorkbookKind(from);
    // An .sxc template is converted for an .ods path: its XML is of another age.
    const bool same_kind =
        (wanted == WorkbookFormat::Xls && kind == WorkbookFileKind::Xls) ||
        (wanted == WorkbookFormat::Sxc && kind == WorkbookFileKind::OpenDocument) ||
        (wanted == WorkbookFormat::Ods && kind == WorkbookFileKind::OpenDocument &&
         WorkbookFormatOf(from) != WorkbookFormat::Sxc) ||
        ((wanted == WorkbookFormat::Xlsx || wanted == WorkbookFormat::Xlsm) &&
         kind == WorkbookFileKind::OfficeOpenXml);
    // Converts only when the kinds differ and both are known. If either is unknown, the template
    // is copied byte for byte.
    if (!same_kind && kind != WorkbookFileKind::Unknown && wanted != WorkbookFormat::Unknown) {
        Workbook workbook;
        std::string description;
        // The loader's description is dropped; a failed load or a failed write both give false.
        return LoadWorkbook(from, workbook, description) &&
               WriteWorkbookFile(workbook, to, nullptr, ops);
    }
    std::string bytes;
    return ReadWholeFile(from, bytes) && WriteFileAtomically(to, bytes, nullptr, ops);
}

// The layout's taken list is filled while the layout is built, but the warning about it is shown
// only after a successful write. Each entry adds a line like "DataPoint3 : PUMPS".
bool WriteNewWorkbook(CheckContext& ctx, const std::string& path, FileSystemOps& ops) {
    std::string error;
    std::vector<int> taken;
    if (WriteWorkbookFile(NewWorkbookLayout(ctx.app, ctx.state.application_base_name, &taken), path,
                          &error, ops)) {
        if (!taken.empty()) {
            std::string text = "Sheet name already used, no sheet created for :";
            for (int d : taken)
                text += "\rDataPoint" + IntText(d) + " : " + ctx.app.dp[d].data_table_name;
            ctx.dialogs.Message(text, Icon::Exclamation, ctx.state.window_title);
        }
        return true;
    }
    // The writer's error text follows the path after a blank line.
    ctx.dialogs.Message(
        "Cannot create the configuration file : " + PathToText(path) + "\r\r" + error,
        Icon::Critical, ctx.state.window_title);
    return false;
}

// Each return below leaves the work done so far in place. In particular, workbook_path may already
// have been set to the existing file before the user declines.
void CreateWorkbook(NewWorkbookContext& ctx, FileSystemOps& ops) {
    CheckContext& checks = ctx.checks;
    ProgramValues& values = checks.values;
    Dialogs& dialogs = checks.dialogs;
    const std::string& title = checks.state.window_title;

    // With no application files in the catalogue nothing else runs, including the chooser.
    if (checks.catalogue.count < 1) {
        dialogs.Message("No application file found !", Icon::Exclamation, title);
        return;
    }

    std::string new_path;
    // With a project folder the name is project_name plus workbook_extension, or
    // expected_extension when workbook_extension is empty. Without one it is always
    // NewConfigFile.xls in the current folder, whatever type is expected.
    if (!values.project_directory.empty()) {
        if (!DirectoryExists(values.project_directory)) {
            dialogs.Message("Invalid directory : \r\n" + PathToText(values.project_directory),
                            Icon::Exclamation, title);
            return;
        }
        std::string directory = values.project_directory;
        const std::string& extension = values.workbook_extension.empty()
                                           ? values.expected_extension
                                           : values.workbook_extension;
        new_path = AddBackslash(directory) + values.project_name + extension;
    } else {
        std::string directory = CurrentDirectory();
        new_path = AddBackslash(directory) + "NewConfigFile.xls";
    }
    const std::string path_text = PathToText(new_path);

    bool keep_existing = false;
    if (FileExists(new_path)) {
        // CheckWorkbookName works on values.workbook_path, so the path is set before the check; it
        // stays set even when the user declines.
        values.workbook_path = new_path;
        if (CheckWorkbookName(checks)) {
            const Answer answer = dialogs.Message("The file : " + path_text +
                                                      "\ralready exist !\r\rDou you want to use "
                                                      "this file ?",
                                                  Icon::Question, kQuestionTitle, Buttons::YesNo);
            if (answer != Answer::Yes)
                return;
            // Keeping the file skips both the template copy and the layout write, while still
            // going through the chooser and the application read.
            keep_existing = true;
        } else {
            const Answer answer = dialogs.Message(
                "Invalid file : " + path_text + "\rDou you want to replace this file ?",
                Icon::Question, kQuestionTitle, Buttons::YesNo);
            if (answer != Answer::Yes)
                return;
            // A file the user may not write is not the user's to delete: the
            // write below refuses it and says so.
            if (FileWritable(new_path))
                RemoveQuietly(new_path);
        }
    }

    // The chooser runs after the path is fixed, so the extension it returns affects later checks
    // but not the file name chosen above.
    ApplicationChoice choice;
    if (!ctx.chooser.Choose(choice))
        return;
    checks.state.application_base_name = choice.base_name;
    if (!choice.extension.empty())
        values.expected_extension = choice.extension;

    // This fills checks.app; on failure the reader has already shown its message and nothing is
    // written.
    if (!ReadSelectedApplication(checks))
        return;

    if (!keep_existing) {
        bool done = false;
        if (!checks.app.template_path.empty()) {
            // A copy that fails the name check is removed, so only a checked copy is ever kept.
            if (CopyTemplate(checks.app.template_path, new_path, ops)) {
                values.workbook_path = new_path;
                done = CheckWorkbookName(checks);
                if (!done)
                    RemoveQuietly(new_path);
            }
            // Any template failure is reported with an empty title and falls through to writing
            // the layout.
            if (!done) {
                dialogs.Message("Cannot copy the template file : " + path_text +
                                    "\r\rA new configuration file will be created.",
                                Icon::Critical, "");
            }
        }
        if (!done) {
            // When use_openoffice is set the layout is not written, so without a working template
            // nothing is created.
            if (values.use_openoffice != 0) {
                dialogs.Message(
                    "This function is not availible with the OpenOffice. You need to use a "
                    "template file.",
                    Icon::Information, "");
                return;
            }
            if (!WriteNewWorkbook(checks, new_path, ops))
                return;
        }
    }

    // Set again here, because the layout path never passed through the assignments above.
    values.workbook_path = new_path;
    if (values.pg5_version == 0)
        return;
    // The main window reloads its groups before the settings are saved, and the path field is
    // locked afterwards.
    checks.window.LoadGroups(true);
    bool save = true;
    SaveSettings(save, values, ctx.groups, ops);
    checks.window.SetWorkbookPathEditable(false);
}

}  // namespace kv
