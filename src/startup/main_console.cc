// kvconfigc: the headless program. Message boxes go to standard error, the start
// information and the compile log to standard output.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "environment/console.h"
#include "environment/console_dialogs.h"
#include "environment/ini_file.h"
#include "environment/paths.h"
#include "environment/process_signals.h"
#include "environment/registry.h"
#include "environment/text.h"
#include "kv_version.h"
#include "startup/command_line.h"
#include "startup/core_steps.h"
#include "startup/run_summary.h"
#include "startup/startup.h"

namespace {

// Exit code 2, the refusal listed in the help text.
constexpr int kExitRefused = 2;
constexpr const char* kProgram = "kvconfigc";

void Print(std::FILE* out, const std::string& utf8) {
    // Converts the UTF-8 text to the console's byte form for that stream and flushes after every
    // write, so standard error and standard output keep their order on a shared terminal.
    const std::string bytes = kv::ConsoleBytes(out, utf8);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
}

std::string VersionLine(const std::string& version_text) {
    return std::string(kProgram) + " - KV-Configurator Version " + version_text + "\n";
}

// The start text of KVConfig.ini, one line per line, then the program and version.
void PrintStartInfo(const kv::ProgramValues& values) {
    std::string text;
    if (kv::FileExists(values.kvconfig_ini_path)) {
        text = kv::ReadIniSection(values.kvconfig_ini_path, "StartInfo");
    }
    // The newline is added only after a non-empty section, so a missing KVConfig.ini or section
    // prints the version line alone.
    std::string shown = kv::LfLineBreaks(text);
    if (!shown.empty())
        shown.push_back('\n');
    // The section text is converted from CP1252 before printing, and the version line is appended
    // to it.
    Print(stdout, kv::Cp1252ToUtf8(shown) + VersionLine(values.version_text));
}

const char* const kHelp =
    "Usage: kvconfigc SETTINGS.kvcf PG5=BUILD -cmp   compile a project (batch)\n"
    "       kvconfigc WORKBOOK.xls PG5=BUILD -cmp    compile a workbook (.xls, .xlsx, .xlsm,\n"
    "                                                .sxc, .ods)\n"
    "       kvconfigc APPLICATION.txt -cpt           scramble an application file\n"
    "       kvconfigc                                show the start information\n"
    "       kvconfigc --help | -h | --version\n"
    "\n"
    "The headless KV-Configurator: the compile log goes to standard output, messages\n"
    "to standard error, ended by one summary line when the run did not succeed.\n"
    "PG5=BUILD is PG5's build number, its first two digits the version (21265: PG5\n"
    "2.1); \" -cmp\" and \" -cpt\" must be the last argument.\n"
    "A file whose name begins with \"--\" is named with its folder: ./--plant.kvcf.\n"
    "A start without \" -cmp\" opens the main window: use kvconfig for it.\n"
    "\n"
    "Exit codes:\n"
    "   0  compiled without warnings, scrambled, or start information shown\n"
    "   1  the group settings cannot be read, or the scrambling failed\n"
    "   2  refused: an unknown option, a batch request with a bad or missing PG5\n"
    "      version or argument, or a start that needs the main window (kvconfig)\n"
    "  10  the compile ended with warnings, failed, was canceled or was refused\n"
    "\n"
    "Application files (.ravo) are searched in the program's folder, then in\n"
    "<program folder>/../share/kvconfig, then in the PG5 library folders (App, Std,\n"
    "Usr) that LibsDir names in the PG5Global.ini of the PG5 version given.\n"
    "\n"
    "Environment:\n"
    "  KVCONFIG_REGISTRY          the registry store\n"
    "                             (default $XDG_CONFIG_HOME/kvconfig/registry.ini)\n"
    "  KVCONFIG_COMMON_APPDATA    the common application data folder\n"
    "                             (default <wine prefix>/drive_c/ProgramData)\n"
    "  KVCONFIG_COMMON_DOCUMENTS  the common documents folder; PG5 2.x's PG5Global.ini\n"
    "                             lies under its parent in SAIA-Burgess/PG5_<version>\n";

}  // namespace

int main(int argc, char** argv) {
    kv::PrepareProcessSignals();
    std::vector<std::string> arguments = kv::ProgramArguments(argc, argv);

    // Options are whole arguments, answered before anything else runs.
    const kv::ProgramOptionRequest option = kv::FindProgramOption(arguments);
    // Options are answered before any start-up step runs, so neither the registry store nor
    // KVConfig.ini is touched for them.
    switch (option.option) {
        case kv::ProgramOption::Help:
            Print(stdout, kHelp);
            return kv::kExitSuccess;
        case kv::ProgramOption::Version:
            Print(stdout, VersionLine(KV_VERSION_TEXT));
            return kv::kExitSuccess;
        case kv::ProgramOption::Unknown:
            // An unknown option refuses the run and prints the whole help text on standard error
            // after the message.
            Print(stderr, std::string(kProgram) + ": unknown option " + option.argument +
                              " (see kvconfigc --help; a file of that name is given as ./" +
                              option.argument + ")\n" + kHelp);
            return kExitRefused;
        case kv::ProgramOption::None:
            break;
    }

    kv::ProgramValues values;
    kv::ConsoleDialogs console(stderr, "KV-Configurator");
    // Every message box is shown; the last one that is more than information
    // gives the reason of the summary line.
    kv::MessageRecorder dialogs(console);
    kv::Registry registry(kv::Registry::DefaultStorePath());

    // The hooks member starts empty and is filled below; any hook left unset is not installed by
    // this program.
    kv::StartupContext context{values,
                               dialogs,
                               registry,
                               std::move(arguments),
                               kv::ProgramDirectory(),
                               kv::CurrentDirectory(),
                               {}};

    context.hooks.show_start_info = [](kv::StartupContext& c) { PrintStartInfo(c.values); };
    // The compile state is large: keep it off the stack.
    auto state = std::make_unique<kv::ProgramState>();
    kv::MainWindowHooks no_window;
    kv::CompileRecord compile;
    // The window hooks stay empty in this program; the console compile window records the run into
    // `compile` and writes its log to standard output, and RunSummary reads that record after the
    // start-up.
    kv::InstallCoreSteps(context.hooks, *state, no_window,
                         kv::ConsoleCompileWindow(compile, stdout));
    // A batch request that cannot run has shown its message; it is no start
    // without an argument.
    context.hooks.refuse_batch = [](kv::StartupContext&) { return kExitRefused; };
    // No windows here: an interactive start belongs to kvconfig.
    std::string refusal;
    // The refusal text is kept for the summary line rather than shown as a box, and its wording
    // depends on whether the settings failed to load.
    context.hooks.show_main_window = [&refusal](kv::StartupContext& c) {
        if (c.values.settings_load_failed) {
            refusal = "the settings file " + c.values.settings_path +
                      " cannot be loaded (missing, empty or without a DataFile); a new "
                      "configuration is made in the main window: start it with kvconfig";
        } else {
            refusal =
                "without \" -cmp\" as the last argument this configuration opens in the main "
                "window; start it with kvconfig instead";
        }
        return kExitRefused;
    };

    kv::StartupResult result = kv::RunStartup(context);

    // When the workbook's application was not found in the catalogue, the search report goes to
    // standard error so the searched folders can be checked.
    if (kv::ApplicationNotCatalogued(state->catalogue, state->workbook.application_base_name,
                                     compile)) {
        Print(stderr, "Catalogue search report:\n" + kv::ReportLines(state->catalogue.report));
    }
    // RunSummary combines the exit code, the last message above information, the compile record,
    // the output path and the refusal; an empty result means the run succeeded and no line is
    // printed.
    const std::string summary = kv::RunSummary(
        {result, dialogs.last_message, compile, state->workbook.output_file_full_path, refusal});
    if (!summary.empty())
        Print(stderr, std::string(kProgram) + ": " + summary + "\n");
    // Nothing is left to save: freeing a large compile's state string by string
    // takes a tenth of the run, and the system takes it all back at once.
    std::fflush(nullptr);
    // std::_Exit runs no destructors and does not flush stdio, which is why every stream is
    // flushed just before it.
    std::_Exit(result.exit_code);
}
