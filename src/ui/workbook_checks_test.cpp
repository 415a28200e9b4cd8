/*
 * Tests the workbook checks against a Project fixture, which provides a project directory,
 * recorded dialog boxes, recorded window calls and the program's values. Each test builds a
 * CheckContext from the fixture with Checks(), runs one check and asserts its result. The
 * assertions cover the state it changed and the exact text, icon and title of every dialog it
 * showed. Tables of cases drive most tests, with the case's path, rule or version printed on
 * failure to show which row broke.
 */
#include "ui/workbook_checks.h"

#include <gtest/gtest.h>

#include "environment/paths.h"
#include "ui/project_fixture.h"
#include "workbook/workbook_access.h"

namespace kv {
namespace {

using testing::PlantWorkbook;
using testing::Project;

// Equals the WorkbookState default title, which dialogs carry before any check has passed.
const std::string kTitle = "TARVEL Configurator ";

// Files are written for names that must pass the existence check; other paths are never created.
TEST(CheckWorkbookName, RefusesBadNames) {
    Project p;
    std::string existing = p.dir.Write("Plant.XLS", "x");
    p.dir.Write("w.sxc", "x");
    const std::string xlsx = p.dir.Write("Plant.XLSX", "x");
    const std::string xlsm = p.dir.Write("macros.xlsm", "x");
    const std::string ods = p.dir.Write("calc.Ods", "x");
    // A directory with a workbook extension checks that existence means a file, not just any
    // entry.
    std::string folder = p.dir.MakeDir("folder.xls");
    struct Case {
        std::string path;
        std::string message;  // empty: accepted
        std::string extension;
    };
    // The extension column is what gets stored, even for refused names such as a missing ".xls";
    // an empty column means nothing was stored.
    const Case cases[] = {
        {"", "You must enter a Configuration File Name", ""},
        {"a.x", "Configuration File not found :\ra.x", ""},
        {"/tmp/noextension", "Configuration file name not valid :\r/tmp/noextension", ""},
        {"/a.b/data", "Incorrect extension of configuration file :\r/a.b/data", ""},
        {"/x/y.doc", "Incorrect extension of configuration file :\r/x/y.doc", ""},
        {p.dir / "missing.xls", "Configuration File not found :\r" + (p.dir / "missing.xls"),
         ".xls"},
        {existing, "", ".xls"},
        {p.dir / "w.sxc", "", ".sxc"},
        {folder, "Configuration File not found :\r" + folder, ".xls"},
        {xlsx, "", ".xlsx"},
        {xlsm, "", ".xlsm"},
        {ods, "", ".ods"},
        {p.dir / "missing.ods", "Configuration File not found :\r" + (p.dir / "missing.ods"),
         ".ods"},
        {"/x/y.xlsb", "Incorrect extension of configuration file :\r/x/y.xlsb", ""},
        {"/x/y.fods", "Incorrect extension of configuration file :\r/x/y.fods", ""},
        {"/x/y.xlt", "Incorrect extension of configuration file :\r/x/y.xlt", ""},
    };
    for (const auto& c : cases) {
        // Dialogs and the extension are reset per case so each row sees only its own effects.
        p.dialogs.boxes.clear();
        p.values.workbook_extension = "";
        p.values.workbook_path = c.path;
        CheckContext ctx = p.Checks();
        EXPECT_EQ(CheckWorkbookName(ctx), c.message.empty()) << c.path;
        EXPECT_EQ(p.values.workbook_extension, c.extension) << c.path;
        if (c.message.empty()) {
            EXPECT_TRUE(p.dialogs.boxes.empty()) << c.path;
            continue;
        }
        ASSERT_EQ(p.dialogs.boxes.size(), 1u) << c.path;
        EXPECT_EQ(p.dialogs.boxes[0].text, c.message);
        EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Exclamation);
        // The title is the bare default because no check has passed in this project.
        EXPECT_EQ(p.dialogs.boxes[0].title, kTitle);
    }
}

// A global sheet laid out as given; "" leaves a cell empty.
Workbook GlobalSheet(const std::string& name, const std::string& a1, const Cell& b1,
                     const std::string& a2 = "FileName", const std::string& b2 = "plant") {
    // A sheet named "Other" comes first, so the global sheet is always at index 1, which the
    // labels below rely on.
    Workbook wb;
    wb.sheets.emplace_back("Other");
    // Coordinates are row then column: (1,1) is A1, (1,2) is B1 and (2,2) is B2.
    Sheet s(name);
    if (!a1.empty())
        s.SetText(1, 1, a1);
    // B1 is set even when A1 is left empty.
    s.Set(1, 2, b1);
    if (!a2.empty())
        s.SetText(2, 1, a2);
    if (!b2.empty())
        s.SetText(2, 2, b2);
    wb.sheets.push_back(std::move(s));
    return wb;
}

// A numeric cell, for B1 versions read by value.
Cell Number(double v) {
    Cell c;
    c.kind = CellKind::Number;
    c.number = v;
    return c;
}
// A text cell, for B1 versions whose text the "Excel" rule parses.
Cell Text(const std::string& t) {
    Cell c;
    c.kind = CellKind::Text;
    c.text = t;
    return c;
}

// Version 7 and base name "old" are preset, so an expected 7 or "old" shows that the read left the
// value as it was.
TEST(ReadGlobalSheet, ReadsVersionAndApplicationByEitherRule) {
    struct Case {
        int rule;
        Workbook wb;
        bool ok;
        int version;  // expected after the read (7 = left as it was)
        std::string application;
    };
    const std::string bad = "";
    std::vector<Case> cases;
    // Both rules: labels without regard to case, sheet names either way.
    for (int rule : {0, 1}) {
        // Sheet names "KVC-Global" and "kvc_global" and labels in any case are accepted by both
        // rules.
        cases.push_back({rule, GlobalSheet("KVC-Global", "Version", Number(3)), true, 3, "plant"});
        cases.push_back({rule,
                         GlobalSheet("kvc_global", "VERSION", Number(5), "filename", "Boiler"),
                         true, 5, "Boiler"});
        // A wrong A1 label fails before anything is stored.
        cases.push_back({rule, GlobalSheet("KVC-Global", "Versio", Number(3)), false, 7, "old"});
        // A wrong A2 label fails after the version was already stored, so 3 replaces 7 while the
        // name stays "old".
        cases.push_back(
            {rule, GlobalSheet("KVC-Global", "Version", Number(3), "File", "x"), false, 3, "old"});
        // Fractional versions round half to even under both rules: 3.5 gives 4 and, below, 2.5
        // gives 2.
        cases.push_back(
            {rule, GlobalSheet("KVC-Global", "Version", Number(3.5)), true, 4, "plant"});
        cases.push_back(
            {rule, GlobalSheet("KVC-Global", "Version", Number(2.5)), true, 2, "plant"});
        // 40000 does not fit in int16; the conversion fault becomes a bad-sheet message and the
        // version stays 7.
        cases.push_back(
            {rule, GlobalSheet("KVC-Global", "Version", Number(40000)), false, 7, "old"});
        // An empty B2 passes and clears the base name.
        cases.push_back(
            {rule, GlobalSheet("KVC-Global", "Version", Number(4), "FileName", ""), true, 4, ""});
    }
    // "Excel": the leading number of B1's text; "OpenOffice": B1's value.
    cases.push_back({0, GlobalSheet("KVC-Global", "Version", Text("3,7")), true, 3, "plant"});
    // The "Excel" rule takes the whole number B1's text starts with: "3,7" gives 3 and "4.5 x"
    // gives 4.
    cases.push_back({0, GlobalSheet("KVC-Global", "Version", Text("4.5 x")), true, 4, "plant"});
    // The "OpenOffice" rule takes B1's value, which for the text "3" is 0.
    cases.push_back({1, GlobalSheet("KVC-Global", "Version", Text("3")), true, 0, "plant"});
    // No global sheet: "Excel" keeps what it had, "OpenOffice" refuses.
    cases.push_back({0, GlobalSheet("Global", "Version", Number(3)), true, 7, "old"});
    cases.push_back({1, GlobalSheet("Global", "Version", Number(3)), false, 7, "old"});

    for (const auto& c : cases) {
        Project p;
        p.values.workbook_path = "/d/plant.xls";
        p.values.use_openoffice = static_cast<std::int16_t>(c.rule);
        // The sentinels are set before the read so untouched values can be told apart from written
        // ones.
        p.state.workbook_version = 7;
        p.state.application_base_name = "old";
        CheckContext ctx = p.Checks();
        const std::string label =
            std::to_string(c.rule) + " " + c.wb.sheets[1].name() + " " + std::to_string(c.version);
        EXPECT_EQ(ReadGlobalSheetOf(ctx, c.wb), c.ok) << label;
        EXPECT_EQ(p.state.workbook_version, c.version) << label;
        EXPECT_EQ(p.state.application_base_name, c.application) << label;
        if (c.ok) {
            EXPECT_TRUE(p.dialogs.boxes.empty()) << label;
        } else {
            ASSERT_EQ(p.dialogs.boxes.size(), 1u) << label;
            EXPECT_EQ(p.dialogs.boxes[0].text,
                      "Bad ZOZE-Darize Sheet in Configuration File :\r/d/plant.xls");
            EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Exclamation);
            EXPECT_EQ(p.dialogs.boxes[0].title, kTitle);
        }
    }
}

// Both sheets qualify as the global sheet: "Excel" takes the first in order ("under"), while
// "OpenOffice" takes the one named "KVC-Global" ("dash").
TEST(ReadGlobalSheet, SheetOrderDecidesForExcelNameForOpenOffice) {
    Workbook wb;
    Sheet under("KVC_Global"), dash("KVC-Global");
    under.SetText(1, 1, "Version");
    under.SetNumber(1, 2, 3);
    under.SetText(2, 1, "FileName");
    under.SetText(2, 2, "under");
    dash.SetText(1, 1, "Version");
    dash.SetNumber(1, 2, 4);
    dash.SetText(2, 1, "FileName");
    dash.SetText(2, 2, "dash");
    wb.sheets.push_back(under);
    wb.sheets.push_back(dash);
    for (int rule : {0, 1}) {
        Project p;
        p.values.use_openoffice = static_cast<std::int16_t>(rule);
        CheckContext ctx = p.Checks();
        ASSERT_TRUE(ReadGlobalSheetOf(ctx, wb));
        EXPECT_EQ(p.state.application_base_name, rule == 0 ? "under" : "dash");
    }
}

// Both file formats are read from disk under both rules with no dialog shown.
TEST(ReadGlobalSheet, ReadsWorkbookFiles) {
    for (const char* name : {"plant.xls", "plant.sxc"}) {
        for (int rule : {0, 1}) {
            Project p;
            p.values.workbook_path = p.WriteWorkbook(name, PlantWorkbook(5, "boiler"));
            p.values.use_openoffice = static_cast<std::int16_t>(rule);
            CheckContext ctx = p.Checks();
            EXPECT_TRUE(ReadGlobalSheet(ctx, p.values.workbook_path)) << name << rule;
            EXPECT_EQ(p.state.workbook_version, 5) << name << rule;
            EXPECT_EQ(p.state.application_base_name, "boiler") << name << rule;
            EXPECT_TRUE(p.dialogs.boxes.empty()) << name << rule;
        }
    }
}

// The handed-over workbook must still hold the global sheet's B2 text read by the same rule.
TEST(ReadGlobalSheet, HandsTheLoadedWorkbookOverOnlyWhenItPassed) {
    for (int rule : {0, 1}) {
        Project p;
        p.values.workbook_path = p.WriteWorkbook("plant.xls", PlantWorkbook(5, "boiler"));
        p.values.use_openoffice = static_cast<std::int16_t>(rule);
        CheckContext ctx = p.Checks();
        std::unique_ptr<Workbook> kept;
        ASSERT_TRUE(ReadGlobalSheet(ctx, p.values.workbook_path, &kept)) << rule;
        ASSERT_NE(kept, nullptr) << rule;
        const Sheet* global = kept->FindSheet("KVC-Global");
        ASSERT_NE(global, nullptr) << rule;
        EXPECT_EQ(global->Text(2, 2, CellTextRuleFor(static_cast<std::int16_t>(rule))), "boiler")
            << rule;

        // A damaged file or a sheet without the global names hands nothing over.
        Project bad;
        // A file with invalid content fails to load, so the pointer given for keep must stay null.
        bad.values.workbook_path = bad.dir.Write("plant.xls", "not a workbook at all");
        bad.values.use_openoffice = static_cast<std::int16_t>(rule);
        CheckContext bad_ctx = bad.Checks();
        std::unique_ptr<Workbook> none;
        EXPECT_FALSE(ReadGlobalSheet(bad_ctx, bad.values.workbook_path, &none)) << rule;
        EXPECT_EQ(none, nullptr) << rule;
    }
}

// The "Excel" rule shows two dialogs: the loader's own, naming the fault, then one naming the file
// with no icon and an empty title. "OpenOffice" shows a single dialog.
TEST(ReadGlobalSheet, DamagedFileIsReportedByEitherRule) {
    for (int rule : {0, 1}) {
        Project p;
        p.values.workbook_path = p.dir.Write("plant.xls", "not a workbook at all");
        p.values.use_openoffice = static_cast<std::int16_t>(rule);
        CheckContext ctx = p.Checks();
        EXPECT_FALSE(ReadGlobalSheet(ctx, p.values.workbook_path));
        ASSERT_EQ(p.dialogs.boxes.size(), rule == 0 ? 2u : 1u) << rule;
        const auto& box = p.dialogs.boxes[0];
        EXPECT_EQ(box.icon, Icon::Exclamation);
        if (rule == 0) {
            EXPECT_EQ(box.text, "GetExcelApplication Error : Invalid file format");
            EXPECT_EQ(p.dialogs.boxes[1].text,
                      "Excel Error, cannot open the data file : \r" + p.values.workbook_path);
            EXPECT_EQ(p.dialogs.boxes[1].icon, Icon::None);
            EXPECT_EQ(p.dialogs.boxes[1].title, "");
        } else {
            EXPECT_EQ(
                box.text.rfind(
                    "OpenOffice Cannot open the file : \r" + p.values.workbook_path + "\r\r", 0),
                0u)
                << box.text;
            // The prefix plus the two line breaks is 37 characters, so this size checks that a
            // description of at least four characters follows it.
            EXPECT_GT(box.text.size(), 40u + p.values.workbook_path.size());
        }
        // Nothing was switched: the rule stays the user's choice.
        EXPECT_EQ(p.values.use_openoffice, rule);
    }
}

// The application accepts versions 3 to 5; both ends pass, and -1 checks that negative versions
// are printed with their sign.
TEST(CheckWorkbookVersion, BoundsAreInclusive) {
    struct Case {
        int version;
        std::string message;
        Icon icon;
    };
    const std::string head =
        "Version of the configuration file not supported !\r\rConfiguration file version : ";
    const Case cases[] = {
        {3, "", Icon::None},
        {4, "", Icon::None},
        {5, "", Icon::None},
        {2, head + "2\rSupported minimum version  : 3\r\rUpdate your configuration file.",
         Icon::Exclamation},
        {-1, head + "-1\rSupported minimum version  : 3\r\rUpdate your configuration file.",
         Icon::Exclamation},
        {6, head + "6\rSupported maximum version  : 5\r\rPlease update the library : Test Plant",
         Icon::Critical},
    };
    for (const auto& c : cases) {
        Project p;
        p.app.app_name = "Test Plant";
        p.app.lowest_workbook_version = 3;
        p.app.highest_workbook_version = 5;
        p.state.workbook_version = static_cast<std::int16_t>(c.version);
        CheckContext ctx = p.Checks();
        EXPECT_EQ(CheckWorkbookVersion(ctx), c.message.empty()) << c.version;
        if (c.message.empty()) {
            EXPECT_TRUE(p.dialogs.boxes.empty());
            continue;
        }
        ASSERT_EQ(p.dialogs.boxes.size(), 1u);
        EXPECT_EQ(p.dialogs.boxes[0].text, c.message);
        EXPECT_EQ(p.dialogs.boxes[0].icon, c.icon);
        // The version dialogs use the fixed title, not the window title.
        EXPECT_EQ(p.dialogs.boxes[0].title, "KV-Configurator");
    }
}

// "Boiler" is the project name; it is used only by rows with a non-zero PG5 version, and the other
// rows use the workbook's base name.
TEST(ResolveOutputFileName, StarTakesProjectOrWorkbookName) {
    struct Case {
        std::string name;
        int pg5;
        std::string workbook;
        std::string expected;
    };
    const Case cases[] = {
        {"*.src", 21, "/p/Plant.xls", "Boiler.src"},
        {"*.src", 0, "/p/Line 2.xls", "Line 2.src"},
        {"*_x.src", 0, "/p/w.xls", "w.src"},
        {"*.src", 0, "/p/a.b.xls", "a.src"},
        {"*.src", 0, "/p/Line 3.xlsx", "Line 3.src"},
        {"*.src", 0, "/p/calc.ods", "calc.src"},
        {"*.src", 0, "C:\\d\\Plant.v2.xls", "Plant.src"},
        {"*", 0, "/p/w.xls", "w"},
        {"*plain", 0, "/p/w.xls", "wplain"},
        {"out.src", 21, "/p/w.xls", "out.src"},
        {"out*.src", 0, "/p/w.xls", "out*.src"},
        {"", 0, "/p/w.xls", ""},
    };
    for (const auto& c : cases) {
        Project p;
        p.values.project_name = "Boiler";
        p.values.pg5_version = c.pg5;
        p.values.workbook_path = c.workbook;
        p.app.output_file_name = c.name;
        CheckContext ctx = p.Checks();
        ResolveOutputFileName(ctx);
        EXPECT_EQ(p.app.output_file_name, c.expected) << c.name << " " << c.workbook;
    }
}

TEST(CheckWorkbook, PassesACorrectWorkbook) {
    Project p;
    p.values.workbook_path = p.WriteWorkbook("Line 2.xls", PlantWorkbook(4));
    CheckContext ctx = p.Checks();
    // The dialog texts are printed on failure to show which step refused the workbook.
    ASSERT_TRUE(CheckWorkbook(ctx)) << ::testing::PrintToString(p.dialogs.Texts());
    EXPECT_TRUE(p.state.check_passed);
    EXPECT_EQ(p.app.output_file_name, "plant.src");  // the project name, with PG5
    EXPECT_EQ(p.state.window_title, "TARVEL Configurator for Test Plant");
    EXPECT_EQ(p.window.calls,
              (std::vector<std::string>{"ShowApplicationName(Test Plant,plant.src)"}));
    // The application file reader reported catalogue index 1 once.
    EXPECT_EQ(p.window.info_files, (std::vector<int>{1}));
    EXPECT_TRUE(p.dialogs.boxes.empty());
}

// An OutputFilePath line in the application file replaces the project directory; without one, the
// directory stays as the fixture set it.
TEST(ReadSelectedApplication, OutputFilePathReplacesTheProjectDirectory) {
    const std::string out = NativePath("/srv/out");
    struct Case {
        const char* what;
        std::vector<std::string> extra;  // lines after the plant application's
        bool read;
        std::string directory;
    };
    const Case cases[] = {
        {"PGCrtProj keeps it", {}, true, ""},
        {"a real path", {"[TARVEL_Configurator]", "OutputFilePath=/srv/out"}, true, out},
        // Taken as soon as it is read: a later failure keeps it.
        {"then a failure",
         {"[TARVEL_Configurator]", "OutputFilePath=/srv/out", "MinConfVers=9.0.0"},
         false,
         out},
    };
    for (const Case& c : cases) {
        Project p;
        // The fixture's directory is captured before the read so an unchanged directory can be
        // compared.
        const std::string project = p.values.project_directory;
        std::vector<std::string> lines = testing::kPlantApplication;
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        p.WriteApplication("plant", lines);
        p.state.application_base_name = "plant";
        CheckContext ctx = p.Checks();
        EXPECT_EQ(ReadSelectedApplication(ctx), c.read) << c.what;
        EXPECT_EQ(p.values.project_directory, c.directory.empty() ? project : c.directory)
            << c.what;
    }
}

TEST(CheckWorkbook, FailuresResetTheCheckAndTheNames) {
    struct Case {
        std::string what;
        bool name_fails;  // workbook path reset to the project folder, default name set
    };
    // The four rows fail at different steps: name, global sheet, version and application file.
    for (const Case& c : {Case{"missing", true}, Case{"bad sheet", false}, Case{"version", false},
                          Case{"application", false}}) {
        Project p;
        // Stale state from an earlier passing check must be cleared by any failure.
        p.state.check_passed = true;
        p.state.window_title = "TARVEL Configurator for Old";
        p.app.default_data_file_name = "Keep.xls";
        p.values.workbook_extension = ".sxc";
        if (c.what == "missing") {
            p.values.workbook_path = p.dir / "missing.xls";
        } else if (c.what == "bad sheet") {
            // The "OpenOffice" rule is needed here because "Excel" accepts a workbook without a
            // global sheet.
            p.values.use_openoffice = 1;
            Workbook wb = PlantWorkbook();
            wb.sheets[0].set_name("Global");
            p.values.workbook_path = p.WriteWorkbook("w.xls", wb);
        } else if (c.what == "version") {
            // Version 6 is outside the range the fixture's application accepts, so only the
            // version check fails.
            p.values.workbook_path = p.WriteWorkbook("w.xls", PlantWorkbook(6));
        } else {
            // The base name "nothing" names no application file, so the application read fails.
            p.values.workbook_path = p.WriteWorkbook("w.xls", PlantWorkbook(4, "nothing"));
        }
        CheckContext ctx = p.Checks();
        EXPECT_FALSE(CheckWorkbook(ctx)) << c.what;
        EXPECT_FALSE(p.state.check_passed) << c.what;
        EXPECT_EQ(p.state.window_title, kTitle) << c.what;
        EXPECT_EQ(p.window.calls, (std::vector<std::string>{"ShowApplicationName(,)"})) << c.what;
        // The application was read (and its info file offered) only where it exists.
        EXPECT_EQ(p.window.info_files.size(), c.what == "version" ? 1u : 0u) << c.what;
        // Each failure shows exactly one dialog.
        EXPECT_EQ(p.dialogs.boxes.size(), 1u) << c.what;
        if (c.what == "missing") {
            EXPECT_EQ(p.values.workbook_path, p.dir.path());
        }
        // Failures after the global sheet was read leave the default data name as it was.
        if (c.what == "version" || c.what == "application") {
            EXPECT_EQ(p.app.default_data_file_name, "Keep.xls") << c.what;
        } else {
            // Failures at the name or sheet step set the default name from the stored extension;
            // in the "missing" row the check stored ".xls" over the preset ".sxc".
            EXPECT_EQ(p.app.default_data_file_name, "*.xls") << c.what;
            EXPECT_TRUE(p.app.default_name_flag) << c.what;
        }
    }
}

// A fresh project has no workbook path, so the name check fails first and the path is reset to the
// project directory.
TEST(CheckWorkbook, EmptyPathIsReported) {
    Project p;
    CheckContext ctx = p.Checks();
    EXPECT_FALSE(CheckWorkbook(ctx));
    EXPECT_EQ(p.dialogs.Texts(),
              (std::vector<std::string>{"You must enter a Configuration File Name"}));
    EXPECT_EQ(p.values.workbook_path, p.dir.path());
}

}  // namespace
}  // namespace kv
