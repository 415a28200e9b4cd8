#pragma once

#include <functional>
#include <memory>

#include "application/application_definition.h"
#include "application/catalogue.h"
#include "environment/pg5_discovery.h"
#include "startup/startup.h"
#include "ui/compile_command.h"
#include "ui/settings_file.h"
#include "ui/workbook_checks.h"

namespace kv {

// The program-wide state that the start-up's later steps fill and the commands
// use, owned by the program's entry point for the whole run.
struct ProgramState {
    Pg5DirectoryTable pg5;
    ApplicationCatalogue catalogue;
    ApplicationDefinition app;
    GroupSettings groups;
    WorkbookState workbook;
};

// Sets the start-up steps that need no window, the same in both programs:
// loading the settings, PG5 discovery, the catalogue, the group table, and the
// batch compile (group settings, then the compile command). `window` and
// `show_compile_window` are the program's own (see CompileCommandContext); both
// must outlive the start-up. A program sets its window steps itself.
void InstallCoreSteps(StartupHooks& hooks, ProgramState& state, MainWindowHooks& window,
                      std::function<void(const CompileRunner&)> show_compile_window = {});

}  // namespace kv
