/*
 * Tests StartCompile through a small harness that builds a CompileCommandContext from a Project,
 * runs the compile window's runner against an in-memory view and records both the runner's outcome
 * and what StartCompile returned. Cases cover a batch run that writes the output and the settings,
 * an interactive run that drives the main window, refusals that show one message and never open
 * the compile window, a stored workbook path longer than 255 characters, the overwrite question
 * when pg5_version is 0, silent replacement with a pg5 version, and skipping checks that already
 * passed.
 */
#include "ui/compile_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "environment/ini_file.h"
#include "ui/project_fixture.h"

namespace kv {
namespace {

using testing::PlantWorkbook;
using testing::Project;
using testing::ReadFile;

// Runs StartCompile with a compile window that keeps its view in memory.
struct CompileCommand {
    // Holds the project by reference, so the Project must outlive the harness; Start may be called
    // more than once on the same project.
    explicit CompileCommand(Project& project) : p(project) {}

    // Each call takes a new CheckContext from the Project's current values, so changes made to the
    // project between calls are seen. `started` stays empty when StartCompile refuses.
    void Start() {
        CheckContext checks = p.Checks();
        // The callback stands for opening the compile window: it counts the opening and runs the
        // compile at once against `view`, so nothing is shown on screen.
        CompileCommandContext ctx{checks, p.groups, [this](const CompileRunner& run) {
                                      ++windows;
                                      outcome = run(view);
                                  }};
        started = StartCompile(ctx);
    }

    Project& p;
    MemoryCompileView view;
    CompileOutcome outcome;
    std::optional<CompileOutcome> started;  // what StartCompile returned
    // Number of times the compile window was opened; 0 means StartCompile stopped before the
    // compile.
    int windows = 0;
};

// A batch run with group A selected must open the window once, report batch success and write
// plant.src next to the workbook.
TEST(StartCompile, BatchCompileWritesOutputAndSettings) {
    Project p;
    p.values.batch = true;
    p.values.workbook_path = p.WriteWorkbook("w.xls", PlantWorkbook(4));
    p.groups.groups.Select('A');
    CompileCommand c(p);
    c.Start();
    // On failure, prints the texts of any message boxes, which usually name the refusal.
    ASSERT_EQ(c.windows, 1) << ::testing::PrintToString(p.dialogs.Texts());
    EXPECT_TRUE(c.outcome.succeeded());
    ASSERT_TRUE(c.started);
    EXPECT_TRUE(c.started->batch_success);
    EXPECT_EQ(p.state.output_file_full_path, p.dir / "plant.src");
    std::string output = ReadFile(p.dir / "plant.src");
    // Data lines become macro calls separated by CR LF; the search tolerates other text around
    // them.
    EXPECT_NE(output.find("PumpCtl(2,P1)\r\nPumpCtl(2,P2)\r\n"), std::string::npos) << output;
    // The settings are saved before the compile, with a PG5 version.
    EXPECT_EQ(ReadIniString(p.values.settings_path, "KVCONFIG", "DataFile"), "w.xls");
    // The settings hold the workbook name relative to the project folder and the group selection
    // as "1".
    EXPECT_EQ(ReadIniString(p.values.settings_path, "GROUPS", "A"), "1");
    // No main window in a batch run.
    EXPECT_TRUE(p.window.calls.empty());
    EXPECT_TRUE(p.window.info_files.empty());
    EXPECT_TRUE(p.dialogs.boxes.empty());
}

// With batch left false, the compile reports through the main window and records its success in
// the shared state.
TEST(StartCompile, InteractiveCompileTalksToTheMainWindow) {
    Project p;
    p.values.workbook_path = p.WriteWorkbook("w.xls", PlantWorkbook(4));
    CompileCommand c(p);
    c.Start();
    ASSERT_EQ(c.windows, 1);
    EXPECT_TRUE(p.state.last_compile_succeeded);
    ASSERT_TRUE(c.started);
    EXPECT_FALSE(c.started->batch_success);
    EXPECT_EQ(p.window.calls,
              (std::vector<std::string>{"LoadGroups(true)",
                                        "ShowApplicationName(Test Plant,plant.src)"}));
    EXPECT_EQ(p.state.window_title, "TARVEL Configurator for Test Plant");
    // One information file, numbered 1, is shown in the main window.
    EXPECT_EQ(p.window.info_files, (std::vector<int>{1}));
    // After a successful compile the next one locks the workbook path again.
    p.window.calls.clear();
    // The second Start sees last_compile_succeeded from the first and adds the call that changes
    // whether the path field can be edited.
    c.Start();
    EXPECT_EQ(p.window.calls, (std::vector<std::string>{"LoadGroups(true)",
                                                        "ShowApplicationName(Test Plant,plant.src)",
                                                        "SetWorkbookPathEditable"}));
}

TEST(StartCompile, RefusalsStopBeforeTheCompileWindow) {
    // Each case names what goes wrong and the start of the single message it must produce.
    struct Case {
        std::string what;
        std::string message;
    };
    const Case cases[] = {
        {"no workbook", "You must enter a Configuration File Name"},
        {"bad sheet", "Bad ZOZE-Darize Sheet in Configuration File :\r"},
        {"no application", "RAVO file not available for application : nothing"},
        {"version", "Version of the configuration file not supported !\r\r"},
        {"short project directory", "Project directory not found :\r/x"},
        {"missing project directory", "Project directory not found :\r/no/such/folder"},
    };
    // A new Project per case keeps one case's files and dialogs from leaking into the next.
    for (const auto& c : cases) {
        Project p;
        p.values.batch = true;
        // Version 9 drives the unsupported-version case and the application name "nothing" the
        // missing-application case; every other case uses version 4 and "plant".
        Workbook wb = PlantWorkbook(c.what == "version" ? 9 : 4,
                                    c.what == "no application" ? "nothing" : "plant");
        // Putting "Release" in cell (1,1) of the global sheet breaks the global-sheet read.
        if (c.what == "bad sheet")
            wb.sheets[0].SetText(1, 1, "Release");
        // Without a workbook path the name check refuses first.
        if (c.what != "no workbook")
            p.values.workbook_path = p.WriteWorkbook("w.xls", wb);
        if (c.what == "short project directory")
            p.values.project_directory = "/x";
        if (c.what == "missing project directory")
            p.values.project_directory = "/no/such/folder";
        CompileCommand cc(p);
        cc.Start();
        EXPECT_EQ(cc.windows, 0) << c.what;
        EXPECT_FALSE(cc.started) << c.what;
        ASSERT_EQ(p.dialogs.boxes.size(), 1u) << c.what;
        // rfind(prefix, 0) == 0 checks that the box text starts with the expected message, because
        // some messages append further detail.
        EXPECT_EQ(p.dialogs.boxes[0].text.rfind(c.message, 0), 0u) << p.dialogs.boxes[0].text;
        // A refusal must come before anything is written.
        EXPECT_FALSE(std::filesystem::exists(p.dir / "plant.src")) << c.what;
    }
}

TEST(StartCompile, AWorkbookPathLongerThan255CharactersStaysWhole) {
    // Three folders of 100 characters: the stored value is 315 characters long.
    const std::string a(100, 'a'), b(100, 'b'), c(100, 'c');
    // Three 100-character folders plus separators and the file name put the stored value well past
    // 255 characters.
    const std::string stored = "..\\" + a + "\\" + b + "\\" + c + "\\w.xls";
    // The same long value is checked with the workbook present (the compile runs) and missing (a
    // refusal naming the full resolved path).
    for (bool present : {true, false}) {
        Project p;
        p.values.batch = true;
        const std::string settings =
            "[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=" + stored + "\r\n[GROUPS]\r\nA=1\r\n";
        // Writes the settings file directly, so LoadSettings reads the long DataFile value from
        // disk.
        p.dir.Write("plant.kvcf", settings);
        if (present) {
            p.dir.MakeDir(a + "/" + b + "/" + c);
            p.WriteWorkbook(a + "/" + b + "/" + c + "/w.xls", PlantWorkbook(4));
        }
        // Settings and groups are loaded before Start, as they would be at program start, so the
        // compile works from the value read.
        ASSERT_TRUE(LoadSettings(p.values));
        ASSERT_TRUE(ReadGroupSettings(p.values, p.groups));
        CompileCommand cc(p);
        cc.Start();
        EXPECT_EQ(cc.windows, present ? 1 : 0);
        EXPECT_EQ(cc.started && cc.started->batch_success, present)
            << ::testing::PrintToString(p.dialogs.Texts());
        // Saved before the compile, the value is the one read, refused or not.
        EXPECT_EQ(ReadFile(p.values.settings_path), settings);
        if (!present) {
            ASSERT_EQ(p.dialogs.boxes.size(), 1u);
            // The missing-file message names the path resolved against the project folder, all
            // three long folders included.
            EXPECT_EQ(p.dialogs.boxes[0].text, "Configuration File not found :\r" +
                                                   p.dir / (a + "/" + b + "/" + c + "/w.xls"));
        }
    }
}

TEST(StartCompile, AsksBeforeReplacingAnOutputFileWithoutPg5) {
    // Cancel must leave the earlier output in place and open no window; Ok must open the window
    // and let the compile replace the file.
    for (Answer answer : {Answer::Cancel, Answer::Ok}) {
        Project p;
        // With pg5_version 0 the compile asks before overwriting and saves no settings.
        p.values.pg5_version = 0;
        p.values.workbook_path = p.WriteWorkbook("Line 2.xls", PlantWorkbook(4));
        // The existing output takes the workbook's base name, space included, so the question must
        // quote that exact path.
        std::string output = p.dir.Write("Line 2.src", "earlier");
        p.dialogs.answers.push_back(answer);
        CompileCommand c(p);
        c.Start();
        ASSERT_EQ(p.dialogs.boxes.size(), 1u);
        const auto& box = p.dialogs.boxes[0];
        EXPECT_EQ(box.text, output + "\rfile already exist !\r\rDo you want to overwrite it ?");
        EXPECT_EQ(box.icon, Icon::Exclamation);
        EXPECT_EQ(box.buttons, Buttons::OkCancel);
        EXPECT_EQ(box.title, "TARVEL Configurator ");
        // The question is preceded by at least one beep.
        EXPECT_EQ(p.dialogs.beeps >= 1, true);
        EXPECT_EQ(c.windows, answer == Answer::Ok ? 1 : 0);
        EXPECT_EQ(ReadFile(output) == "earlier", answer == Answer::Cancel);
        // Without a PG5 version nothing is saved.
        EXPECT_FALSE(std::filesystem::exists(p.values.settings_path));
    }
}

// Here the project keeps its default pg5 version, so an existing output is overwritten with no
// question.
TEST(StartCompile, WithPg5TheOutputIsReplacedWithoutAsking) {
    Project p;
    p.values.workbook_path = p.WriteWorkbook("w.xls", PlantWorkbook(4));
    p.dir.Write("plant.src", "earlier");
    CompileCommand c(p);
    c.Start();
    EXPECT_EQ(c.windows, 1);
    EXPECT_TRUE(p.dialogs.boxes.empty());
    // The file no longer holds "earlier", so the compile rewrote it.
    EXPECT_NE(ReadFile(p.dir / "plant.src"), "earlier");
}

// With check_passed set and the workbook version and base name already in the state, the broken
// global sheet is never read again.
TEST(StartCompile, APassedCheckIsNotRepeated) {
    Project p;
    Workbook wb = PlantWorkbook(4);
    wb.sheets[0].SetText(1, 1, "Release");  // would fail the global-sheet read
    p.values.workbook_path = p.WriteWorkbook("w.xls", wb);
    p.state.check_passed = true;
    p.state.workbook_version = 4;
    p.state.application_base_name = "plant";
    CompileCommand c(p);
    c.Start();
    EXPECT_EQ(c.windows, 1);
    // No message appears, so neither the name check nor the sheet check ran a second time.
    EXPECT_TRUE(p.dialogs.boxes.empty()) << ::testing::PrintToString(p.dialogs.Texts());
}

}  // namespace
}  // namespace kv
