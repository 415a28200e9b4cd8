/*
 * Tests the start-up: SetProgramValues fills the program directory, help file, version text and
 * status texts, and RunStartup decides from the arguments which steps run. The Startup fixture
 * builds a StartupContext from its own temporary program, work and config folders, a file-backed
 * registry, recording dialogs and hooks. RecordAll replaces each step hook with one that appends a
 * name to `steps`, so a test compares the recorded order. The flags settings_load, group_settings
 * and compile_success choose what those hooks return. A step left without a hook shows up as
 * kExitUnavailable together with the step's name.
 */
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "environment/paths.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Trailing spaces are trimmed and a native separator is appended. status_cycle is reset from 7 to
// 0. Entries 0 and 5 have fixed texts, 1 to 4 only need to be non-empty, and 6 stays empty.
TEST(SetProgramValues, FillsTheStartValues) {
    ProgramValues values;
    values.status_cycle = 7;
    SetProgramValues(values, "/opt/kvconfig  ");
    const std::string folder = std::string("/opt/kvconfig") + kNativeSeparator;
    EXPECT_EQ(values.program_directory, folder);
    EXPECT_EQ(values.help_file, folder + "kvconfig-manual.html");
    EXPECT_EQ(values.version_text, "3.0.000");
    EXPECT_EQ(values.status_cycle, 0);
    EXPECT_EQ(values.status_texts[0], "Tarvel Configurator for SAIA-PCD");
    EXPECT_EQ(values.status_texts[5],
              "The Tarvel Configurator can be adapted to various applications.");
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(values.status_texts[i].empty()) << i;
    EXPECT_EQ(values.status_texts[6], "");
    SetProgramValues(values, "/opt/kvconfig/");
    // A path that already ends in a separator gets no second one.
    EXPECT_EQ(values.program_directory, "/opt/kvconfig/");  // a separator of either kind kept
}

// With no manual anywhere the path beside the program is still given. Once the manual exists under
// ../share/doc/kvconfig relative to bin, that relative path is chosen and it must read back the
// written content. A manual written beside the program then takes precedence again.
TEST(SetProgramValues, HelpFindsTheManualBesideTheProgramOrWhereItIsInstalled) {
    TempDir prefix;
    const std::string bin = prefix.MakeDir("bin");
    ProgramValues values;
    SetProgramValues(values, bin);
    EXPECT_EQ(values.help_file,
              NativePath(bin + "/kvconfig-manual.html"));  // neither: the usual place
    const std::string installed = prefix.Write("share/doc/kvconfig/kvconfig-manual.html", "m");
    SetProgramValues(values, bin);
    EXPECT_EQ(values.help_file,
              bin + kNativeSeparator + "../share/doc/kvconfig/kvconfig-manual.html");
    EXPECT_EQ(ReadFile(values.help_file), "m");
    prefix.Write("bin/kvconfig-manual.html", "beside");
    SetProgramValues(values, bin);
    EXPECT_EQ(values.help_file, NativePath(bin + "/kvconfig-manual.html"));
}

// Runs the start-up with hooks that record the order of the steps.
class Startup : public ::testing::Test {
  protected:
    // file_ops is set after construction so a test can swap the file-system calls; it stays
    // nullptr unless a test sets it.
    StartupResult Run(std::vector<std::string> arguments) {
        StartupContext context{values,         dialogs,     registry, std::move(arguments),
                               program.path(), work.path(), hooks};
        context.file_ops = file_ops;
        return RunStartup(context);
    }
    // The lambdas read the fixture flags when they run. load_settings records values.settings_path
    // as it is at that moment, so a test sees the path that was resolved before loading.
    void RecordAll() {
        hooks.show_start_info = [this](StartupContext&) { steps.push_back("start info"); };
        hooks.load_settings = [this](StartupContext& c) {
            steps.push_back("load settings " + c.values.settings_path);
            return settings_load;
        };
        hooks.find_pg5_directories = [this](StartupContext&) { steps.push_back("pg5"); };
        hooks.search_application_files = [this](StartupContext&) { steps.push_back("catalogue"); };
        hooks.init_groups = [this](StartupContext&) { steps.push_back("groups"); };
        hooks.read_group_settings = [this](StartupContext&) {
            steps.push_back("group settings");
            return group_settings;
        };
        hooks.compile = [this](StartupContext&) {
            steps.push_back("compile");
            return compile_success;
        };
        hooks.show_main_window = [this](StartupContext&) {
            steps.push_back("main window");
            return 0;
        };
    }

    // `work` is the folder relative arguments resolve against: plant.kvcf becomes work /
    // "plant.kvcf". `program` is where KVConfig.ini is looked for.
    TempDir program;
    TempDir work;
    TempDir config;
    // The registry is kept in a file in the config folder, so each fixture starts with an empty
    // store.
    Registry registry{config / "registry.ini"};
    ProgramValues values;
    RecordingDialogs dialogs;
    StartupHooks hooks;
    FileSystemOps* file_ops = nullptr;
    std::vector<std::string> steps;
    bool settings_load = true;
    bool group_settings = true;
    bool compile_success = true;
};

// A settings file with a PG5 version and -cmp runs every batch step and neither shows the start
// information nor opens the main window. The project name is the file name without its extension,
// and no message box appears.
TEST_F(Startup, BatchCompileRunsEveryStepInOrder) {
    RecordAll();
    StartupResult r = Run({"plant.kvcf", "PG5=21265", "-cmp"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.command_kind, CommandKind::Settings);
    const std::string settings = work / "plant.kvcf";
    EXPECT_EQ(steps, (std::vector<std::string>{"load settings " + settings, "pg5", "catalogue",
                                               "groups", "group settings", "compile"}));
    EXPECT_EQ(values.settings_path, settings);
    EXPECT_EQ(values.project_directory, work.path());
    EXPECT_EQ(values.project_name, "plant");
    EXPECT_EQ(values.command_kind, CommandKind::Settings);
    EXPECT_TRUE(values.batch);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// A failed compile gives 10. Unreadable group settings give 1 and stop before the compile.
// Settings that do not load fall back to the main window with 0 and leave batch false. The file
// name is passed in quotes here and still reaches the settings load.
TEST_F(Startup, BatchExitCodes) {
    struct Case {
        const char* name;
        bool load, groups, success;
        int exit_code;
        const char* last_step;
    } cases[] = {
        {"success without warnings", true, true, true, 0, "compile"},
        {"warnings or failure", true, true, false, 10, "compile"},
        {"group settings unreadable", true, false, true, 1, "group settings"},
        {"settings not loaded: the window instead", false, true, true, 0, "main window"},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty record and hooks reinstalled under that case's flags.
        steps.clear();
        settings_load = c.load;
        group_settings = c.groups;
        compile_success = c.success;
        RecordAll();
        StartupResult r = Run({"\"plant.kvcf\"", "PG5=21265", "-cmp"});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        ASSERT_FALSE(steps.empty()) << c.name;
        EXPECT_EQ(steps.back(), c.last_step) << c.name;
        EXPECT_EQ(values.settings_load_failed, !c.load) << c.name;
        EXPECT_EQ(values.batch, c.load) << c.name;
    }
}

// A workbook with a PG5 version but no -cmp is kept in native form. No settings path is set, so
// there is no load step and no start information.
TEST_F(Startup, InteractiveStartsOpenTheMainWindow) {
    RecordAll();
    StartupResult r = Run({"/data/w.xls", "PG5=21265"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(values.workbook_path, NativePath("/data/w.xls"));
    EXPECT_EQ(values.settings_path, "");
    EXPECT_EQ(steps, (std::vector<std::string>{"pg5", "catalogue", "groups", "main window"}));
}

// With no arguments, or a settings file alone without a PG5 version, only the start information
// runs and the command kind stays None.
TEST_F(Startup, WithoutAUsableArgumentOnlyTheStartInformation) {
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"plant.kvcf"}}) {
        steps.clear();
        RecordAll();
        StartupResult r = Run(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.command_kind, CommandKind::None);
        EXPECT_EQ(steps, std::vector<std::string>{"start info"});
    }
}

TEST_F(Startup, ABatchRequestThatCannotRunIsRefusedByItsHook) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool batch_refused;
    } cases[] = {
        {"missing PG5 version", {"plant.kvcf", "-cmp"}, true},
        {"bad PG5 version", {"w.xls", "PG5=30", "-CMP"}, true},
        {"bad argument", {"foo", "PG5=21265", "-cmp"}, true},
        {"no batch request", {"foo", "PG5=21265"}, false},
        {"no PG5 version, no batch request", {"plant.kvcf"}, false},
        {"too short for a switch", {"-cmp"}, false},
        {"nothing", {}, false},
    };
    // Each case runs twice: first without refuse_batch, then with a hook that returns 2.
    // batch_refused is reported the same way both times.
    for (const auto& c : cases) {
        // Without the hook: the start information, exit code 0 (kvconfig).
        steps.clear();
        RecordAll();
        StartupResult r = Run(c.arguments);
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_EQ(r.command_kind, CommandKind::None) << c.name;
        EXPECT_EQ(r.batch_refused, c.batch_refused) << c.name;
        EXPECT_EQ(steps, std::vector<std::string>{"start info"}) << c.name;
        // With it: the hook's exit code instead of the start information.
        steps.clear();
        hooks.refuse_batch = [this](StartupContext&) {
            steps.push_back("refuse batch");
            return 2;
        };
        r = Run(c.arguments);
        EXPECT_EQ(r.exit_code, c.batch_refused ? 2 : 0) << c.name;
        EXPECT_EQ(r.batch_refused, c.batch_refused) << c.name;
        EXPECT_EQ(steps, std::vector<std::string>{c.batch_refused ? "refuse batch" : "start info"})
            << c.name;
        // Cleared so the next case's first run is again without the hook.
        hooks.refuse_batch = nullptr;
    }
}

// Without any hooks, a batch request reports "batch compile" and settings without -cmp report
// "main window", both with kExitUnavailable. No arguments still end with 0 and no unavailable
// step.
TEST_F(Startup, StepsWithoutAHookAreNotPretended) {
    // Nothing set: a batch request cannot compile and says so.
    StartupResult r = Run({"plant.kvcf", "PG5=21265", "-cmp"});
    EXPECT_EQ(r.exit_code, kExitUnavailable);
    EXPECT_EQ(r.unavailable_step, "batch compile");
    r = Run({"plant.kvcf", "PG5=21265"});
    EXPECT_EQ(r.exit_code, kExitUnavailable);
    EXPECT_EQ(r.unavailable_step, "main window");
    r = Run({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.unavailable_step, "");
}

// -cpt writes a .ravo file beside the plain file, shows one information box and runs none of the
// start-up steps. A missing input gives kExitScrambleFailed.
TEST_F(Startup, ScramblesAndEnds) {
    RecordAll();
    const std::string plain = work.Write("plant.txt", "[General]\r\nAppName=Test\r\n");
    StartupResult r = Run({plain, "-cpt"});
    EXPECT_TRUE(r.scrambled);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(ReadFile(work / "plant.ravo").empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, Icon::Information);

    r = Run({work / "missing.txt", "-cpt"});
    EXPECT_TRUE(r.scrambled);
    EXPECT_EQ(r.exit_code, kExitScrambleFailed);
    EXPECT_TRUE(steps.empty());

    // The write goes through the context's file-system calls: a failed one keeps
    // the earlier file.
    struct FailingRename : FileSystemOps {
        // Only the rename fails, with EIO; every other call keeps the base behaviour.
        int Rename(const std::string&, const std::string&) override {
            errno = EIO;
            return -1;
        }
    } failing;
    file_ops = &failing;
    const std::string earlier = ReadFile(work / "plant.ravo");
    work.Write("plant.txt", "[General]\r\nAppName=Changed\r\n");
    r = Run({plain, "-cpt"});
    EXPECT_EQ(r.exit_code, kExitScrambleFailed);
    EXPECT_EQ(ReadFile(work / "plant.ravo"), earlier);
    // The sorted listing shows no temporary file was left beside the two files.
    EXPECT_EQ(work.List(), (std::vector<std::string>{"plant.ravo", "plant.txt"}));
}

// A first run with an empty registry sets the expected extension to .xls and stores it in the
// registry. After DataSheet and OpenOffice are changed, the next run takes both new values.
TEST_F(Startup, ReadsTheOfficeSettingsFirst) {
#if defined(_WIN32)
    GTEST_SKIP() << "the registry store file is the Linux form (registry_win_test covers Windows)";
#endif
    RecordAll();
    Run({});
    EXPECT_EQ(values.expected_extension, ".xls");
    EXPECT_EQ(registry.RegGetString(kHkeyLocalMachine, kProgramKey, "DataSheet"), ".xls");
    registry.RegSetString(kHkeyLocalMachine, kProgramKey, "DataSheet", ".sxc", dialogs);
    registry.RegSetString(kHkeyLocalMachine, kProgramKey, "OpenOffice", "1", dialogs);
    Run({});
    EXPECT_EQ(values.expected_extension, ".sxc");
    EXPECT_EQ(values.use_openoffice, 1);
}

// A KVConfig.ini in the program folder overrides the given arguments. Its backslash path is taken
// relative to the program folder, and one box shows the command with the program path put in
// front.
TEST_F(Startup, ShowsTheCommandFromKVConfigIni) {
    RecordAll();
    program.Write("KVConfig.ini", "[VERavudirozudu]\r\nCommand=\\test\\plant.kvcf PG5=21265\r\n");
    StartupResult r = Run({"ignored.xls", "PG5=21"});
    EXPECT_EQ(r.command_kind, CommandKind::Settings);
    EXPECT_EQ(values.settings_path, program / "test/plant.kvcf");
    EXPECT_EQ(values.project_directory, program / "test");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "Command Line from text file = " + program.path() + "\\test\\plant.kvcf PG5=21265");
}

}  // namespace
}  // namespace kv
