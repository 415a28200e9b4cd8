/*
 * Drives the program's start until it is to end. RunStartup fills the shared ProgramValues,
 * interprets the command line and branches: a scramble request ends at once, kind None shows start
 * information or refuses a batch, and kinds Workbook and Settings set a path. Then the discovery
 * hooks run, and either the batch compile or the main window decides the exit code. Steps owned
 * elsewhere arrive through StartupHooks; a missing hook is skipped, except that the batch compile
 * and the main window then end with kExitUnavailable and the step's name.
 */
#include "startup/startup.h"

#include "application/scrambling.h"
#include "environment/paths.h"
#include "kv_version.h"
#include "workbook/office_detection.h"

namespace kv {

void SetProgramValues(ProgramValues& values, const std::string& program_directory) {
    // A local copy goes to AddBackslash, so the caller's string is not touched by it.
    std::string directory = program_directory;
    values.program_directory = AddBackslash(directory);
    values.help_file = values.program_directory + kHelpFileName;
    // Installed, the manual lives with the documentation rather than the program.
    const std::string installed =
        values.program_directory + "../share/doc/kvconfig/" + kHelpFileName;
    // The installed manual is used only when the one beside the program is missing and the
    // installed one exists; otherwise help_file keeps the path beside the program even if that
    // file is absent.
    if (!FileExists(values.help_file) && FileExists(installed))
        values.help_file = installed;
    values.version_text = KV_VERSION_TEXT;
    values.status_cycle = 0;
    // Texts 1 to 4 are the maker's data.
    values.status_texts = {
        "Tarvel Configurator for SAIA-PCD",
        "Tarvel Configurator Team, Example Street 1, 1000 Example City",
        "Phone +00 123 456 789",
        "www.example.com/kvconfig",
        "kvconfig@example.com",
        "The Tarvel Configurator can be adapted to various applications.",
        "",
    };
}

StartupResult RunStartup(StartupContext& context) {
    ProgramValues& values = context.values;
    Dialogs& dialogs = context.dialogs;
    StartupResult result;

    // These run before the command line is read, so even a scramble request has program values and
    // a scrambling key.
    SetProgramValues(values, context.program_directory);
    PrepareScramblingKey(dialogs);
    LoadOfficeSettings(values, context.registry, dialogs);
    DetectOpenOffice(values, context.registry);

    // Cleared before interpretation, so nothing left from an earlier start-up carries over; only
    // the Workbook or Settings branch sets a path again.
    values.workbook_path.clear();
    values.settings_path.clear();
    values.settings_load_failed = false;

    CommandLineInput input{context.program_directory, context.current_directory,
                           JoinArguments(context.arguments), context.settings_without_pg5};
    CommandLineResult command = InterpretCommandLine(values, input, dialogs);
    if (command.scramble) {
        // Set on success and on failure alike; RunSummary tests it before the exit code, which as
        // kExitScrambleFailed equals kExitGroupSettings.
        result.scrambled = true;
        FileSystemOps& ops = context.file_ops ? *context.file_ops : DefaultFileSystemOps();
        result.exit_code = ScrambleApplicationFile(command.scramble_path, dialogs, ops)
                               ? kExitSuccess
                               : kExitScrambleFailed;
        return result;
    }
    // Stored only after the scramble branch, so a scramble run leaves result.command_kind at None.
    values.command_kind = command.kind;
    result.command_kind = command.kind;

    switch (command.kind) {
        case CommandKind::None:
            // Set even when no refuse_batch hook exists; the start information is then shown and
            // the exit code stays 0.
            result.batch_refused = command.batch_requested;
            if (result.batch_refused && context.hooks.refuse_batch) {
                result.exit_code = context.hooks.refuse_batch(context);
                return result;
            }
            if (context.hooks.show_start_info)
                context.hooks.show_start_info(context);
            return result;
        case CommandKind::Workbook:
            values.workbook_path = NativePath(values.command_line);
            break;
        case CommandKind::Settings:
            values.settings_path = NativePath(values.command_line);
            // A missing load_settings hook counts as loaded; only a hook returning false marks the
            // failure.
            if (context.hooks.load_settings && !context.hooks.load_settings(context)) {
                values.settings_load_failed = true;
            }
            break;
    }

    // Each of these three runs only when set, and none can end the start-up.
    if (context.hooks.find_pg5_directories)
        context.hooks.find_pg5_directories(context);
    if (context.hooks.search_application_files)
        context.hooks.search_application_files(context);
    if (context.hooks.init_groups)
        context.hooks.init_groups(context);

    // A batch request whose settings could not be loaded falls back to the window.
    if (values.settings_load_failed)
        values.batch = false;

    if (values.batch) {
        // Both batch hooks are needed; with either missing nothing runs and the result names the
        // batch compile.
        if (!context.hooks.read_group_settings || !context.hooks.compile) {
            result.exit_code = kExitUnavailable;
            result.unavailable_step = "batch compile";
            return result;
        }
        // Group settings are read before compiling; unreadable settings give exit code 1 and no
        // compile.
        if (!context.hooks.read_group_settings(context)) {
            result.exit_code = kExitGroupSettings;
            return result;
        }
        // Any false from the compile gives 10, including a compile that ended with warnings.
        result.exit_code = context.hooks.compile(context) ? kExitSuccess : kExitCompileFailed;
        return result;
    }

    // An interactive start without a main window hook ends with exit code 3.
    if (!context.hooks.show_main_window) {
        result.exit_code = kExitUnavailable;
        result.unavailable_step = "main window";
        return result;
    }
    // The main window's return value becomes the exit code unchanged.
    result.exit_code = context.hooks.show_main_window(context);
    return result;
}

}  // namespace kv
