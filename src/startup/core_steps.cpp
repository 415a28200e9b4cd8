#include "startup/core_steps.h"

#include "environment/paths.h"

namespace kv {

void InstallCoreSteps(StartupContext& context, ProgramState& state, MainWindowHooks& window,
                      std::function<void(const CompileRunner&)> show_compile_window) {
    StartupHooks& hooks = context.hooks;
    hooks.load_settings = [](StartupContext& c) { return LoadSettings(c.values); };
    hooks.find_pg5_directories = [&state](StartupContext& c) {
        FindPG5Directories(state.pg5, state.catalogue.report, c.values.pg5_version,
                           c.values.pg5_version_text, c.registry, c.dialogs);
    };
    hooks.search_application_files = [&state](StartupContext& c) {
        SearchApplicationFiles(state.catalogue, state.pg5, c.values, c.dialogs);
    };
    hooks.init_groups = [&state](StartupContext&) { InitGroups(state.groups); };
    hooks.read_group_settings = [&state](StartupContext& c) {
        if (ReadGroupSettings(c.values, state.groups))
            return true;
        // The batch run ends here; say why before the exit code does.
        c.dialogs.Message("The group settings cannot be read from the settings file :\r" +
                              PathToText(c.values.settings_path),
                          Icon::Critical, state.workbook.window_title);
        return false;
    };
    hooks.compile = [&state, &window, show = std::move(show_compile_window)](StartupContext& c) {
        CheckContext checks{c.values,        state.app, state.workbook,
                            state.catalogue, c.dialogs, window};
        CompileCommandContext command{checks, state.groups, show};
        StartCompile(command);
    };
}

}  // namespace kv
