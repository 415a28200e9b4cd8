/*
 * Fills the start-up hooks that need no window with lambdas that hand the start-up context's
 * values, registry and dialogs, together with the shared ProgramState, to the settings, PG5
 * discovery, catalogue, group and compile functions. The lambdas capture `state` and `window` by
 * reference, so both must outlive every call of these hooks.
 */
#include "startup/core_steps.h"

#include <optional>

namespace kv {

void InstallCoreSteps(StartupHooks& hooks, ProgramState& state, MainWindowHooks& window,
                      std::function<void(const CompileRunner&)> show_compile_window) {
    hooks.load_settings = [](StartupContext& c) { return LoadSettings(c.values); };
    hooks.find_pg5_directories = [&state](StartupContext& c) {
        FindPG5Directories(state.pg5, state.catalogue.report, c.values.pg5_version,
                           c.values.pg5_version_text, c.registry, c.dialogs);
    };
    hooks.search_application_files = [&state](StartupContext& c) {
        SearchApplicationFiles(state.catalogue, state.pg5, c.values, c.dialogs);
    };
    hooks.init_groups = [&state](StartupContext&) { InitGroups(state.groups); };
    // Unreadable: no message, the exit code says it.
    hooks.read_group_settings = [&state](StartupContext& c) {
        return ReadGroupSettings(c.values, state.groups);
    };
    // The window callback is moved into the closure, so the hook owns its own copy for as long as
    // the hook lives.
    hooks.compile = [&state, &window, show = std::move(show_compile_window)](StartupContext& c) {
        CheckContext checks{c.values,        state.app, state.workbook,
                            state.catalogue, c.dialogs, window};
        CompileCommandContext command{checks, state.groups, show};
        const std::optional<CompileOutcome> outcome = StartCompile(command);
        // The step succeeds only when StartCompile gave an outcome and that outcome's batch
        // succeeded; an empty optional counts as failure.
        return outcome && outcome->batch_success;
    };
}

}  // namespace kv
