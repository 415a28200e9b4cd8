/*
 * Validates the configuration workbook the user chose before a compile can use it. CheckWorkbook
 * runs the steps in order: the name check, the global sheet read, the application file it names,
 * the version range, and then the output name resolution. All steps share one CheckContext. The
 * global sheet read stores the version and application base name in WorkbookState, and
 * ReadSelectedApplication and CheckWorkbookVersion read them from there, so that order is
 * required. Refusals are reported through ctx.dialogs and return false, and a failed check leaves
 * the window showing no application.
 */
#include "ui/workbook_checks.h"

#include "application/application_reader.h"

#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/paths.h"
#include "environment/text.h"
#include "workbook/workbook_access.h"
#include "workbook/workbook_family.h"
#include "workbook/workbook_reader.h"

namespace kv {

namespace {

constexpr const char* kVersionTitle = "KV-Configurator";

// Uses the current window title as the dialog title, so warnings before a passing check carry the
// bare title without an application name.
void Warn(CheckContext& ctx, const std::string& text) {
    ctx.dialogs.Message(text, Icon::Exclamation, ctx.state.window_title);
}

// Returns false so callers can report and fail in one return statement.
bool BadGlobalSheet(CheckContext& ctx) {
    Warn(ctx,
         "Bad ZOZE-Darize Sheet in Configuration File :\r" + PathToText(ctx.values.workbook_path));
    return false;
}

}  // namespace

// With the "Excel" rule a workbook without a global sheet keeps the values read
// before.
bool ReadGlobalSheetOf(CheckContext& ctx, const Workbook& workbook) {
    // use_openoffice 0 selects the "Excel" rule and 1 selects "OpenOffice"; the rule decides both
    // how the sheet is found and how B1 is read.
    const CellTextRule rule = CellTextRuleFor(ctx.values.use_openoffice);
    const bool excel = rule == CellTextRule::Excel;
    GlobalSheetCells cells = ReadGlobalSheetCells(workbook, rule);
    // The "OpenOffice" rule treats a missing global sheet as a bad sheet.
    if (!cells.found)
        return excel ? true : BadGlobalSheet(ctx);
    // The conversions can throw Fault, for example when B1 holds 40000, which is outside the int16
    // range; this is caught below and reported as a bad sheet with the old version kept.
    try {
        if (!EqualsNoCase(cells.a1, "Version"))
            return BadGlobalSheet(ctx);
        // "Excel" takes the number B1's text starts with, "OpenOffice" its value.
        ctx.state.workbook_version = excel ? IntegerValue(cells.b1) : ToInt16(cells.b1_value);
        if (!EqualsNoCase(cells.a2, "FileName"))
            return BadGlobalSheet(ctx);
        // An empty B2 is accepted and stored as an empty base name.
        ctx.state.application_base_name = cells.b2;
        return true;
    } catch (const Fault&) {
        return BadGlobalSheet(ctx);
    }
}

// "Test Plant" gives "TARVEL Configurator for Test Plant"; an empty name gives the bare prefix
// with its trailing space, the same text WorkbookState starts with.
std::string WindowTitleText(const std::string& application_name) {
    std::string title = "TARVEL Configurator ";
    if (!application_name.empty())
        title += "for " + application_name;
    return title;
}

void ShowApplicationName(CheckContext& ctx, const std::string& application_name,
                         const std::string& output_file_name) {
    // The title is kept in state because Warn uses it as the title of later dialogs.
    ctx.state.window_title = WindowTitleText(application_name);
    ctx.window.ShowApplicationName(application_name, ctx.values.workbook_path,
                                   ctx.values.project_directory, output_file_name);
}

bool CheckWorkbookName(CheckContext& ctx) {
    std::string path = PathToText(ctx.values.workbook_path);
    if (path.empty()) {
        Warn(ctx, "You must enter a Configuration File Name");
        return false;
    }
    // Anything shorter than four characters, such as "a.x", is reported as not found without
    // asking the file system.
    if (path.size() < 4) {
        Warn(ctx, "Configuration File not found :\r" + path);
        return false;
    }
    // The last dot is used, so "/a.b/data" takes ".b/data" as its extension and fails on the
    // extension rather than the name.
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        Warn(ctx, "Configuration file name not valid :\r" + path);
        return false;
    }
    const std::string extension = path.substr(dot);
    // The stored extension is the family's form of it, e.g. ".XLS" becomes ".xls". It is stored
    // before the existence check, so a missing file still sets it.
    if (FamilyOfExtension(extension) != WorkbookFamily::None) {
        ctx.values.workbook_extension = ConfigurationWorkbookExtension(extension);
    } else {
        Warn(ctx, "Incorrect extension of configuration file :\r" + path);
        return false;
    }
    // A directory such as "folder.xls" does not count as an existing file here.
    if (FileExists(ctx.values.workbook_path))
        return true;
    Warn(ctx, "Configuration File not found :\r" + path);
    return false;
}

bool ReadGlobalSheet(CheckContext& ctx, const std::string& path, std::unique_ptr<Workbook>* keep) {
    // With keep set, the loaded workbook is handed over only after the global sheet passed; any
    // failure leaves *keep untouched.
    if (ctx.values.use_openoffice == 0) {
        // The file itself is read, so a failure here is the file's, not a missing
        // Excel: no switch to the other rule. The loader's message names the
        // fault; the one the compile gives for the same failure names the file.
        WorkbookAccess access(ctx.dialogs, path, CellTextRule::Excel, ctx.values.run_long_step);
        if (!access.LoadWorkbookOrReport()) {
            // An abandoned load returns false without adding a message of its own.
            if (access.abandoned())
                return false;
            ctx.dialogs.Message("Excel Error, cannot open the data file : \r" + PathToText(path));
            return false;
        }
        const bool read = ReadGlobalSheetOf(ctx, *access.workbook());
        if (read && keep != nullptr)
            *keep = access.ReleaseWorkbook();
        return read;
    }
    // The "OpenOffice" branch loads into its own Workbook; the loader's description of the failure
    // is appended to the message.
    auto workbook = std::make_unique<Workbook>();
    std::string description;
    bool abandoned = false;
    if (!LoadWorkbookFile(ctx.values.run_long_step, path, *workbook, description, &abandoned)) {
        if (abandoned)
            return false;
        ctx.dialogs.Message(
            "OpenOffice Cannot open the file : \r" + PathToText(path) + "\r\r" + description,
            Icon::Exclamation);
        return false;
    }
    const bool read = ReadGlobalSheetOf(ctx, *workbook);
    if (read && keep != nullptr)
        *keep = std::move(workbook);
    return read;
}

bool ReadSelectedApplication(CheckContext& ctx) {
    // The lambda forwards the catalogue index the reader reports to the main window.
    ApplicationReadContext read{ctx.state.application_base_name,
                                ctx.catalogue,
                                ctx.values,
                                ctx.dialogs,
                                ctx.app,
                                [&ctx](int index) { ctx.window.SetActiveInfoFile(index); },
                                ctx.state.window_title};
    const bool read_ok = ReadApplicationFile(read);
    // Taken over as soon as the file names it, also when a later line fails.
    if (!ctx.app.output_directory.empty())
        ctx.values.project_directory = ctx.app.output_directory;
    return read_ok;
}

bool CheckWorkbookVersion(CheckContext& ctx) {
    const std::int16_t version = ctx.state.workbook_version;
    const std::string head =
        "Version of the configuration file not supported !\r\rConfiguration file version : " +
        IntText(version) + "\r";
    // Both bounds are inclusive. A version below the range asks for a newer workbook; one above it
    // names the application's library as what must be updated.
    if (version < ctx.app.lowest_workbook_version) {
        ctx.dialogs.Message(
            head + "Supported minimum version  : " + IntText(ctx.app.lowest_workbook_version) +
                "\r\rUpdate your configuration file.",
            Icon::Exclamation, kVersionTitle);
        return false;
    }
    if (version > ctx.app.highest_workbook_version) {
        ctx.dialogs.Message(
            head + "Supported maximum version  : " + IntText(ctx.app.highest_workbook_version) +
                "\r\rPlease update the library : " + ctx.app.app_name,
            Icon::Critical, kVersionTitle);
        return false;
    }
    return true;
}

void ResolveOutputFileName(CheckContext& ctx) {
    std::string& name = ctx.app.output_file_name;
    // Only names starting with "*" are rewritten; "out*.src" and an empty name stay as they are.
    if (name.empty() || name[0] != '*')
        return;
    if (ctx.values.pg5_version != 0) {
        // With a PG5 version, "*.src" and project name "Boiler" give "Boiler.src".
        name = PathToText(ctx.values.project_name) + name.substr(1);
        return;
    }
    std::string base = FileNameOf(PathToText(ctx.values.workbook_path));
    // The base ends at the first dot, so "/p/a.b.xls" gives "a".
    base = base.substr(0, base.find('.'));
    // Without a "." the rest of the name follows the base as it is.
    std::size_t dot = name.find('.');
    // With a dot, everything between "*" and the dot is dropped: "*_x.src" with workbook "w.xls"
    // gives "w.src", while "*plain" gives "wplain".
    name = base + (dot == std::string::npos ? name.substr(1) : name.substr(dot));
}

bool CheckWorkbook(CheckContext& ctx) {
    // Cleared first so every early return leaves the check marked as failed.
    ctx.state.check_passed = false;
    bool named = CheckWorkbookName(ctx) && !ctx.values.workbook_path.empty();
    bool read = named && ReadGlobalSheet(ctx, ctx.values.workbook_path);
    if (!read) {
        // Only a failed name check resets the workbook path to the project directory. The default
        // data name then uses whatever extension is stored, which may be one left from before.
        if (!named)
            ctx.values.workbook_path = ctx.values.project_directory;
        ctx.app.default_data_file_name = "*" + ctx.values.workbook_extension;
        ctx.app.default_name_flag = true;
    } else if (ReadSelectedApplication(ctx) && CheckWorkbookVersion(ctx)) {
        ResolveOutputFileName(ctx);
        ShowApplicationName(ctx, ctx.app.app_name, ctx.app.output_file_name);
        ctx.state.check_passed = true;
        return true;
    }
    ShowApplicationName(ctx, "", "");
    return false;
}

}  // namespace kv
