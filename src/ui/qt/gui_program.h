#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "environment/registry.h"
#include "environment/shell.h"
#include "startup/core_steps.h"
#include "startup/startup.h"
#include "ui/compile_command.h"
#include "ui/qt/long_step.h"
#include "ui/workbook_checks.h"

namespace kv {

class CompileWindow;
class StartForm;

// The state of one run of kvconfig and the windows' steps of its start-up:
// the start information, the batch compile in the compile window, the main
// window. Tests build one with their own dialogs and shell.
class GuiProgram {
  public:
    GuiProgram(Dialogs& dialogs, ShellLauncher& shell, std::string registry_store);
    ~GuiProgram();

    // The start-up with this program's hooks; returns the process exit code.
    // `arguments` are the program's arguments without the program itself.
    int Run(const std::vector<std::string>& arguments, const std::string& program_directory,
            const std::string& current_directory);

    // The hooks as Run uses them: the core steps both programs share, and this
    // program's windows (the main window is shown, not waited for, when
    // `wait_for_main_window` is false: tests drive it themselves).
    StartupHooks Hooks(bool wait_for_main_window = true);

    // Creates and loads the main window and shows it.
    StartForm& ShowMainWindow();
    StartForm* Form() { return form_.get(); }
    // The compile window while one is open (tests look at it).
    CompileWindow* ActiveCompileWindow() { return compile_window_; }

    ProgramValues values;

  private:
    // The compile state is large: kept off the stack.
    std::unique_ptr<ProgramState> owned_state_ = std::make_unique<ProgramState>();

  public:
    ProgramState& state = *owned_state_;
    Registry registry;
    Dialogs& dialogs;
    ShellLauncher& shell;
    // Starts the editor of the workbook (program, native path; a shell result).
    // Empty: started and watched here; a failure is reported when it ends.
    std::function<int(const std::string&, const std::string&)> edit_launcher;

    // The shell's opener of `request` has failed (Info, Help: the main window
    // says so; web addresses stay silent).
    void OpenerFailed(const ShellRequest& request);

  private:
    CheckContext Checks();
    void Compile();
    // Shows the compile window modally around `run` (the batch compile and the
    // main window's Compile alike).
    void ShowCompileWindow(const CompileRunner& run);
    MainWindowHooks no_window_;
    // Reads workbooks off the window thread (values.run_long_step).
    LongStepRunner long_steps_;
    // False once the program has gone: a late report from an editor is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<StartForm> form_;
    CompileWindow* compile_window_ = nullptr;
};

}  // namespace kv
