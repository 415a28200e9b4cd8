#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

// What the command line named.
enum class CommandKind : std::int16_t {
    None,      // nothing usable: start information
    Workbook,  // a configuration workbook
    Settings,  // a settings file
};

// The program-wide values set at start-up and read by the rest of the system.
// Owned by the program's entry point and passed by reference.
struct ProgramValues {
    std::string program_directory;  // native path, ends with a separator
    std::string help_file;
    std::string version_text;  // e.g. "3.0.000"
    std::array<std::string, 7> status_texts;
    std::int16_t status_cycle = 0;

    std::string workbook_path;  // native
    std::string settings_path;  // native
    bool settings_load_failed = false;
    CommandKind command_kind = CommandKind::None;
    std::string kvconfig_ini_path;
    std::string command_line;
    bool batch = false;
    std::int32_t pg5_version = 0;
    std::string pg5_version_text;
    std::string workbook_extension;  // ".xls", ".xlsx", ".xlsm", ".sxc" or ".ods"
    std::string project_directory;   // native
    std::string project_name;

    // Office preferences (read at start-up).
    std::int16_t use_openoffice = 0;
    bool openoffice_available = false;
    std::string expected_extension = ".xls";

    // Runs a long step (reading a workbook file) and tells whether it finished.
    // The windowed program runs it on another thread and keeps its windows
    // painted meanwhile; it may stop waiting when the user cancels, and the step
    // then finishes unseen, so it must own everything it touches. Empty: the
    // step runs here and always finishes.
    std::function<bool(std::function<void()> step)> run_long_step;
};

}  // namespace kv
