/*
 * Wires one run of the configurator's windows to the start-up sequence. Run builds a
 * StartupContext with the hooks from Hooks, which show the start information, send the batch
 * compile into a modal compile window and then create the main window. Each main-window command
 * (compile, check, edit, create workbook) builds a fresh CheckContext over the shared ProgramState
 * and ProgramValues, so it sees whatever the previous command left there. The LongStepRunner set
 * up in the constructor runs workbook reads off the window thread. It looks up the open compile
 * window or the main window's busy display at the moment each step runs.
 */
#include "ui/qt/gui_program.h"

#include <QApplication>

#include "ui/compile_command.h"
#include "ui/new_workbook.h"
#include "ui/qt/choose_app_window.h"
#include "ui/qt/compile_window.h"
#include "ui/qt/info_windows.h"
#include "ui/qt/qt_shell.h"
#include "ui/qt/start_form.h"
#include "workbook/workbook_access.h"

namespace kv {

GuiProgram::GuiProgram(Dialogs& dialogs_port, ShellLauncher& shell_launcher,
                       std::string registry_store)
    : registry(std::move(registry_store)), dialogs(dialogs_port), shell(shell_launcher) {
    // Looked up on each step rather than captured now, because compile_window_ is only set while
    // ShowCompileWindow is running.
    long_steps_.compile_window = [this] { return compile_window_; };
    // Before ShowMainWindow has run, form_ is null and there is nowhere to show the busy state, so
    // the call is skipped.
    long_steps_.show_busy = [this](bool busy) {
        if (form_)
            form_->ShowReading(busy);
    };
    // Every long step requested through the program's values goes through this one runner; its
    // result is true when the step finished and false when the user gave up waiting.
    values.run_long_step = [this](std::function<void()> step) {
        return long_steps_.Run(std::move(step));
    };
}

// Editor callbacks still pending hold a copy of this flag, so after this they see false and skip
// their report instead of reaching into a destroyed object.
GuiProgram::~GuiProgram() {
    *alive_ = false;
}

// A failure reported before the main window exists is dropped.
void GuiProgram::OpenerFailed(const ShellRequest& request) {
    if (form_)
        form_->OpenerFailed(request.file);
}

CheckContext GuiProgram::Checks() {
    // Without a main window, as during the batch compile, the checks report through no_window_, a
    // member that lives as long as this object.
    MainWindowHooks& window = form_ ? static_cast<MainWindowHooks&>(*form_) : no_window_;
    return CheckContext{values, state.app, state.workbook, state.catalogue, dialogs, window};
}

void GuiProgram::ShowCompileWindow(const CompileRunner& run) {
    // run is captured by reference; this holds because window.exec() does not return until the
    // window closes, so run outlives the window's use of it.
    CompileWindow window(
        values.batch, [&run](CompileView& view) { run(view); }, form_.get());
    if (form_) {
        // When the user closes the compile window, the main window is shown, raised and activated
        // again so that focus goes back to it.
        window.on_closed_by_user = [this] {
            form_->show();
            form_->raise();
            form_->activateWindow();
        };
    }
    // Published only for the span of exec, for the runner and for tests, and cleared before the
    // stack-allocated window is destroyed so no dangling pointer is left behind.
    compile_window_ = &window;
    window.exec();
    compile_window_ = nullptr;
}

// The main window's compile goes through the same ShowCompileWindow path as the batch compile.
void GuiProgram::Compile() {
    CheckContext checks = Checks();
    CompileCommandContext command{checks, state.groups,
                                  [this](const CompileRunner& run) { ShowCompileWindow(run); }};
    StartCompile(command);
}

StartForm& GuiProgram::ShowMainWindow() {
    // Each call makes a new StartForm and assigns it to form_, which destroys any earlier one.
    form_ = std::make_unique<StartForm>(StartFormContext{values, state.app, state.catalogue,
                                                         state.workbook, state.groups, dialogs,
                                                         shell, registry});
    StartForm& form = *form_;
    form.commands.compile = [this] { Compile(); };
    form.commands.check = [this] {
        CheckContext checks = Checks();
        return CheckWorkbook(checks);
    };
    form.commands.edit = [this] {
        CheckContext checks = Checks();
        WorkbookAccess access(dialogs, values.workbook_path,
                              CellTextRuleFor(values.use_openoffice));
        access.SetNameCheck([&checks] { return CheckWorkbookName(checks); });
        // A launcher set by the caller replaces the built-in one; otherwise the editor is started
        // here and watched.
        if (edit_launcher) {
            access.SetLauncher(edit_launcher);
        } else {
            // The message names the workbook the editor was started on.
            access.SetLauncher([this](const std::string& program, const std::string& path) {
                return StartEditor(
                    program, path,
                    [this, alive = alive_, started = values.workbook_path,
                     rule = CellTextRuleFor(values.use_openoffice)](int result) {
                        // A result of 32 or less is reported as a failure; any larger result stays
                        // silent.
                        if (*alive && result <= 32)
                            WorkbookAccess(dialogs, started, rule).ReportEditFailure(result);
                    });
            });
        }
        access.EditWorkbook();
    };
    form.commands.create_workbook = [this] {
        CheckContext checks = Checks();
        // An empty workbook_extension falls back to the expected extension. The reference binds to
        // a member of values, which outlives the chooser.
        const std::string& extension = values.workbook_extension.empty()
                                           ? values.expected_extension
                                           : values.workbook_extension;
        QtApplicationChooser chooser({state.catalogue, values.version_text, state.app.app_name,
                                      state.app.app_version, dialogs, registry, shell},
                                     extension, form_.get());
        NewWorkbookContext context{checks, state.groups, chooser};
        CreateWorkbook(context);
    };
    form.Load();
    form.show();
    return form;
}

StartupHooks GuiProgram::Hooks(bool wait_for_main_window) {
    StartupHooks hooks;
    // The batch compile runs before any main window exists.
    InstallCoreSteps(hooks, state, no_window_,
                     [this](const CompileRunner& run) { ShowCompileWindow(run); });
    hooks.show_start_info = [this](StartupContext&) {
        InfoWindow info({values, state.catalogue.report, dialogs, shell});
        info.exec();
    };
    // Captures the flag by value, so each set of hooks keeps the choice it was built with.
    hooks.show_main_window = [this, wait_for_main_window](StartupContext&) {
        ShowMainWindow();
        // When waiting, the event loop's exit code becomes this hook's result.
        return wait_for_main_window ? QApplication::exec() : 0;
    };
    return hooks;
}

int GuiProgram::Run(const std::vector<std::string>& arguments, const std::string& program_directory,
                    const std::string& current_directory) {
    // Hooks() is called with its default, so start-up waits in the event loop until the
    // application quits.
    StartupContext context{
        values, dialogs, registry, arguments, program_directory, current_directory, Hooks()};
    // The desktop opens a settings file as "kvconfig <file>".
    context.settings_without_pg5 = true;
    // Only the exit code of the start-up result is passed back to main.
    return RunStartup(context).exit_code;
}

}  // namespace kv
