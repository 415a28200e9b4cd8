/*
 * Runs the core start-up steps end to end against a temporary PG5 2.1 installation. The fixture
 * writes a PG5Global.ini that names a libs folder, a scrambled application file in it, a workbook
 * and a settings file. It then installs the core steps with a compile window that counts its
 * calls. Each test sets the arguments, runs RunStartup, and checks the exit code, the window
 * counts and the state the steps filled.
 */
#include "startup/core_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "application/scrambling.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"
#include "workbook/workbook_writer.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempDir;

// A PG5 2.1 installation with one application, a project and the start-up with
// every core step of the program.
class CoreSteps : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string libs = dir.MakeDir("libs");
        // The documents variable points at public/Documents, and PG5 2.x's PG5Global.ini lies
        // under its parent in SAIA-Burgess/PG5_21; its LibsDir is where the catalogue search looks
        // for App/boiler.ravo.
        dir.Write("public/SAIA-Burgess/PG5_21/LocalDir/PG5Global.ini",
                  "[Global]\r\nLibsDir=" + libs + "\r\n");
        dir.MakeDir("public/Documents");
        const std::vector<std::string> lines = {
            "[TARVEL_Configurator]", "AppName=Boiler", "KVCVersion=2",  "OutputFileName=*.src",
            "[SourceFile]",          "Versions=1,1",   "DataSheet=1",   "[DataPoint1]",
            "DataTableName=Burners", "MaxLines=20,20", "FixDataRow=Id", "MacroName=Burner",
        };
        std::string bytes;
        // Each line is scrambled with its own index as the second argument, and the lines are
        // joined with CRLF.
        for (std::size_t i = 0; i < lines.size(); ++i)
            bytes += ScrambleLine(lines[i], static_cast<long long>(i)) + "\r\n";
        dir.Write("libs/App/boiler.ravo", bytes);

        // The Burners sheet matches the application's DataTableName, with an Id column for
        // FixDataRow and one data row of group K; KVC_Global gives the version and the file name
        // Boiler.
        Workbook wb;
        Sheet global("KVC_Global");
        global.SetText(1, 1, "Version");
        global.SetNumber(1, 2, 1);
        global.SetText(2, 1, "FileName");
        global.SetText(2, 2, "Boiler");
        Sheet burners("Burners");
        burners.SetText(1, 1, "CLC");
        burners.SetText(1, 2, "Id");
        burners.SetText(2, 1, "K");
        burners.SetText(2, 2, "B1");
        burners.SetText(3, 1, "end");
        wb.sheets.push_back(global);
        wb.sheets.push_back(burners);
        dir.MakeDir("project");
        std::string error;
        ASSERT_TRUE(WriteWorkbookFile(wb, dir / "project/b.sxc", &error)) << error;
        // The settings name b.sxc as the DataFile, resolved beside the settings file, and select
        // group K with 1.
        settings =
            dir.Write("project/site.kvcf", "[KVCONFIG]\r\nDataFile=b.sxc\r\n[GROUPS]\r\nK=1\r\n");

        state = std::make_unique<ProgramState>();
        // Counts each compile window and runs the compile into the memory view, so a test can tell
        // whether the compile got that far.
        InstallCoreSteps(context.hooks, *state, window, [this](const CompileRunner& run) {
            ++windows;
            run(view);
        });
        // Returns 0 and counts the call, so a start that falls back to the main window shows in
        // main_windows.
        context.hooks.show_main_window = [this](StartupContext&) {
            ++main_windows;
            return 0;
        };
    }

    TempDir dir;
    ScopedEnv registry_env{"KVCONFIG_REGISTRY", dir / "registry.ini"};
    ScopedEnv appdata{"KVCONFIG_COMMON_APPDATA", dir / "appdata"};
    ScopedEnv documents{"KVCONFIG_COMMON_DOCUMENTS", dir / "public/Documents"};
    Registry registry{dir / "registry.ini"};
    ProgramValues values;
    RecordingDialogs dialogs;
    MainWindowHooks window;
    std::unique_ptr<ProgramState> state;
    // The program folder is a fresh empty folder and the current folder is the temporary root;
    // each test sets the arguments before RunStartup.
    StartupContext context{values, dialogs, registry, {}, dir.MakeDir("program"), dir.path(), {}};
    MemoryCompileView view;
    std::string settings;
    int windows = 0;
    int main_windows = 0;
};

TEST_F(CoreSteps, BatchCompileFindsTheApplicationInThePg5Libraries) {
#if defined(_WIN32)
    GTEST_SKIP() << "the machine's folders set by KVCONFIG_* variables are the Linux form "
                    "(the Windows example run finds PG5 through the real folders)";
#endif
    // PG5=21265 is a build number whose first two digits give PG5 2.1, the installation the
    // fixture wrote.
    context.arguments = {settings, "PG5=21265", "-cmp"};
    StartupResult result = RunStartup(context);
    EXPECT_EQ(result.exit_code, 0) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(main_windows, 0);
    EXPECT_EQ(state->catalogue.count, 1);
    EXPECT_EQ(values.workbook_path, dir / "project/b.sxc");
    EXPECT_EQ(state->groups.groups[10].selected, 1);  // K
    const std::string output = ReadFile(dir / "project/site.src");
    // The output is written beside the settings file as site.src, after the application's
    // OutputFileName=*.src, and holds the macro line built from the one Burners row.
    EXPECT_NE(output.find("\r\nBurner(0,B1)\r\n"), std::string::npos) << output << view.log;
}

TEST_F(CoreSteps, UnreadableGroupSettingsEndWithExitCodeOne) {
    // The file goes away between loading the settings and reading the groups.
    auto load = context.hooks.load_settings;
    // Loading still succeeds, but the file is removed right after it, so the following
    // group-settings step cannot read it.
    context.hooks.load_settings = [load, this](StartupContext& c) {
        bool loaded = load(c);
        std::filesystem::remove(settings);
        return loaded;
    };
    context.arguments = {settings, "PG5=21265", "-cmp"};
    StartupResult result = RunStartup(context);
    EXPECT_EQ(result.exit_code, 1);
    // The failed group read ends the run before the compile, so no compile window opens.
    EXPECT_EQ(windows, 0);
    // The exit code is the report, in both programs.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(CoreSteps, SettingsThatDoNotLoadDropTheBatchRequest) {
    // Overwrites the settings with a DataFile that cannot load; the start-up then drops the batch
    // flag and falls through to the main window hook, whose 0 becomes the exit code.
    dir.Write("project/site.kvcf", "[KVCONFIG]\r\nDataFile=**\r\n");
    context.arguments = {settings, "PG5=21265", "-cmp"};
    StartupResult result = RunStartup(context);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(main_windows, 1);
    EXPECT_EQ(windows, 0);
    EXPECT_TRUE(values.settings_load_failed);
    EXPECT_FALSE(values.batch);
}

}  // namespace
}  // namespace kv
