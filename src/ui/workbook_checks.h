#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "application/application_definition.h"
#include "application/catalogue.h"
#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "workbook/workbook.h"

namespace kv {

// What the checks learn about the configuration workbook, kept for the run.
struct WorkbookState {
    std::int16_t workbook_version = 0;    // B1 of the global sheet
    std::string application_base_name;    // B2 of the global sheet
    bool check_passed = false;            // the last Check succeeded
    bool last_compile_succeeded = false;  // set by the compile's output phase
    std::string output_file_full_path;    // native
    std::string window_title = "TARVEL Configurator ";
};

// The main window's operations that the checks and the compile command call.
// The headless program has no window: every operation does nothing.
class MainWindowHooks {
  public:
    virtual ~MainWindowHooks() = default;
    // Copies the group check boxes into the group table (and detects changes).
    virtual void LoadGroups(bool set_changes) {}
    // `AppliName`: shows the application, workbook and output file names (the window title
    // text itself is kept in WorkbookState by the caller).
    virtual void ShowApplicationName(const std::string& application_name,
                                     const std::string& workbook_path,
                                     const std::string& project_directory,
                                     const std::string& output_file_name) {}
    // Unlocks (true) or locks the workbook path and its Browse button.
    virtual void SetWorkbookPathEditable(bool editable) {}
    // Called by the application file reader with the catalogue index (1..32).
    virtual void SetActiveInfoFile(int index) {}
};

// Everything the checks read and change, owned by the program's entry point.
struct CheckContext {
    ProgramValues& values;
    ApplicationDefinition& app;
    WorkbookState& state;
    const ApplicationCatalogue& catalogue;
    Dialogs& dialogs;
    MainWindowHooks& window;
};

// ReadApplicationFile for the application named by state.application_base_name.
bool ReadSelectedApplication(CheckContext& ctx);

// The window title text for an application name (empty: none known yet).
std::string WindowTitleText(const std::string& application_name);
// `AppliName`: sets the window title text and passes the names on to the main
// window.
void ShowApplicationName(CheckContext& ctx, const std::string& application_name,
                         const std::string& output_file_name);

// Name, extension and existence of values.workbook_path; sets the workbook
// extension.
bool CheckWorkbookName(CheckContext& ctx);

// Reads version (B1) and application base name (B2) from the global sheet of the
// workbook at `path` by the cell-text rule of values.use_openoffice. With `keep`,
// a workbook that passed gets handed over there (the compile then need not read
// the file again).
bool ReadGlobalSheet(CheckContext& ctx, const std::string& path,
                     std::unique_ptr<Workbook>* keep = nullptr);
// The same on a workbook already in memory.
bool ReadGlobalSheetOf(CheckContext& ctx, const Workbook& workbook);

// The workbook version against the application's Versions range.
bool CheckWorkbookVersion(CheckContext& ctx);

// An output file name starting with "*" takes the project name (with a PG5
// version) or the workbook's base name.
void ResolveOutputFileName(CheckContext& ctx);

// The Check command: every check, the result shown by the main window.
bool CheckWorkbook(CheckContext& ctx);

}  // namespace kv
