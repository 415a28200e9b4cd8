#pragma once

#include <functional>
#include <string>
#include <vector>

#include "environment/atomic_file.h"
#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "environment/registry.h"
#include "startup/command_line.h"

namespace kv {

// The manual shipped beside the program, opened by the help commands.
inline constexpr const char* kHelpFileName = "kvconfig-manual.html";

// Process exit codes of a batch compile, and of the program's own endings.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitGroupSettings = 1;   // batch: group settings unreadable
inline constexpr int kExitCompileFailed = 10;  // batch: not completed without warnings
inline constexpr int kExitScrambleFailed = 1;
// A step that the program cannot carry out (not part of this build).
inline constexpr int kExitUnavailable = 3;

struct StartupContext;

// The steps of the start-up that belong to other parts of the program. Each is
// carried out by whoever sets it; an empty one is skipped (see RunStartup for
// what that means for each).
struct StartupHooks {
    // Kind 0: shows the start information (the program ends afterwards).
    std::function<void(StartupContext&)> show_start_info;
    // Kind 0 on a batch request (" -cmp" with a bad or missing PG5 version or a
    // bad argument; the interpretation has shown its message): returns the exit
    // code, and the start information is not shown. Empty: the start information
    // and exit code 0, as for a start without a usable argument.
    std::function<int(StartupContext&)> refuse_batch;
    // Kind 2: loads values.settings_path; false when it cannot be loaded.
    std::function<bool(StartupContext&)> load_settings;
    // PG5 installation discovery, the application catalogue, the group table.
    std::function<void(StartupContext&)> find_pg5_directories;
    std::function<void(StartupContext&)> search_application_files;
    std::function<void(StartupContext&)> init_groups;
    // Batch: reads the group settings (false: unreadable), then runs the compile
    // command; true when the compile succeeded without warnings.
    std::function<bool(StartupContext&)> read_group_settings;
    std::function<bool(StartupContext&)> compile;
    // Interactive: shows the main window and returns the process exit code once
    // the program ends.
    std::function<int(StartupContext&)> show_main_window;
};

// Everything the start-up works with. The entry point owns the state and the
// state of later steps (catalogue, group table, ...), which its hooks capture.
struct StartupContext {
    ProgramValues& values;
    Dialogs& dialogs;
    Registry& registry;
    // The program's arguments, without the program itself.
    std::vector<std::string> arguments;
    // The program's folder as the platform reports it (no trailing separator) and
    // the current folder; both native.
    std::string program_directory;
    std::string current_directory;
    StartupHooks hooks;
    // The file-system calls of the scrambled file's write (tests make them fail);
    // nullptr: the real calls.
    FileSystemOps* file_ops = nullptr;
    // A settings file given alone opens with PG5 version 0 (the windowed program,
    // opened by the desktop).
    bool settings_without_pg5 = false;
};

// How the start-up ended.
struct StartupResult {
    int exit_code = kExitSuccess;
    CommandKind command_kind = CommandKind::None;
    bool scrambled = false;
    // A batch request that the command line interpretation refused (kind 0).
    bool batch_refused = false;
    // A step needed for this start has no hook in this program (for example the
    // batch compile); exit_code is then kExitUnavailable.
    std::string unavailable_step;
};

// Steps 1 to 3: program directory, help file, version text, status texts.
void SetProgramValues(ProgramValues& values, const std::string& program_directory);

// The whole start-up in its order: program values; the scrambling key; office
// settings and OpenOffice detection; command-line interpretation (" -cpt"
// scrambles and ends); settings, PG5 discovery, catalogue, group table; then the
// batch compile or the main window. Returns when the program is to end.
StartupResult RunStartup(StartupContext& context);

}  // namespace kv
