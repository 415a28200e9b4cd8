// kvconfigc: the headless program. Message boxes go to standard error, the start
// information and the compile log to standard output.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "environment/console_dialogs.h"
#include "environment/ini_file.h"
#include "environment/paths.h"
#include "environment/process_signals.h"
#include "environment/registry.h"
#include "environment/text.h"
#include "kv_version.h"
#include "startup/core_steps.h"
#include "startup/startup.h"

namespace {

constexpr int kExitRefused = 2;

void Print(std::FILE* out, const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), out);
    std::fflush(out);
}

// The start text of KVConfig.ini, one line per line, then the program and version.
void PrintStartInfo(const kv::ProgramValues& values) {
    std::string text;
    if (kv::FileExists(values.kvconfig_ini_path)) {
        text = kv::ReadIniSection(values.kvconfig_ini_path, "StartInfo");
    }
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            shown.push_back(text[i]);
        }
    }
    if (!shown.empty())
        shown.push_back('\n');
    Print(stdout, kv::Cp1252ToUtf8(shown) + "kvconfigc - KV-Configurator Version " +
                      values.version_text + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    kv::PrepareProcessSignals();
    kv::ProgramValues values;
    kv::ConsoleDialogs dialogs(stderr, "KV-Configurator");
    kv::Registry registry(kv::Registry::DefaultStorePath());

    kv::StartupContext context{
        values, dialogs, registry, {}, kv::ProgramDirectory(), kv::CurrentDirectory(), {}};
    for (int i = 1; i < argc; ++i)
        context.arguments.emplace_back(argv[i]);

    context.hooks.show_start_info = [](kv::StartupContext& c) { PrintStartInfo(c.values); };
    // The compile state is large: keep it off the stack.
    auto state = std::make_unique<kv::ProgramState>();
    kv::MainWindowHooks no_window;
    kv::InstallCoreSteps(context, *state, no_window);
    // No windows here: an interactive start belongs to kvconfig.
    context.hooks.show_main_window = [](kv::StartupContext& c) {
        if (c.values.settings_load_failed) {
            Print(stderr, "kvconfigc: the settings file " + c.values.settings_path +
                              " cannot be loaded (missing, empty or without a DataFile); a new "
                              "configuration is made in the main window: start it with "
                              "kvconfig.\n");
        } else {
            Print(stderr,
                  "kvconfigc: without \" -cmp\" as the last argument this configuration "
                  "opens in the main window; start it with kvconfig instead.\n");
        }
        return kExitRefused;
    };

    kv::StartupResult result = kv::RunStartup(context);
    if (!result.unavailable_step.empty() && result.unavailable_step != "main window") {
        Print(stderr, "kvconfigc: the " + result.unavailable_step +
                          " is not available in this build; nothing was compiled.\n");
    }
    // Nothing is left to save: freeing a large compile's state string by string
    // takes a tenth of the run, and the system takes it all back at once.
    std::fflush(nullptr);
    std::_Exit(result.exit_code);
}
