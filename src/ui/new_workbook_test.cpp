/*
 * Tests the new-workbook code on two levels. NewWorkbookLayout is checked cell by cell for each
 * orientation, for the global sheet and for clashing sheet names. CreateWorkbook is run end to end
 * on a temporary project, covering output formats, settings, refusals, existing files, the
 * chooser, template copy and conversion, fallbacks, permissions, write failures, outside readers
 * and a compile of the result. NewProject writes an application called "plant" from PlantLines and
 * answers the application question through a ScriptedChooser, and Create builds a new CheckContext
 * on every call.
 */
#include "ui/new_workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <optional>

#include "environment/atomic_file.h"
#include "environment/ini_file.h"
#include "environment/paths.h"
#include "ui/compile_command.h"
#include "ui/project_fixture.h"
#include "workbook/workbook_reader.h"
#include "workbook/writer_test_support.h"

namespace kv {
namespace {

using testing::Project;
using writer_testing::CellsOf;
using writer_testing::FoundCell;
using writer_testing::FoundSheet;

// ---- layout ---------------------------------------------------------------

FoundCell T(int row, int column, const std::string& text) {
    // Builds a text cell ('t') with a zero number part, the shape CellsOf reports for text.
    return {row, column, 't', text, 0};
}

// A data point Pumps with fixed rows Name and Addr (and an unused one between),
// a variable row In with p1 = 2, p3 = 1, and the given initialisation lines.
ApplicationDefinition PumpsApplication(std::int16_t orientation,
                                       const std::vector<std::string>& inits) {
    // Only data point 1 is filled; dp_nbr = 1 keeps the layout from reading any other entry.
    ApplicationDefinition app;
    app.app_name = "Test Plant";
    app.new_workbook_version = 4;
    app.dp_nbr = 1;
    DataPoint& dp = app.dp[1];
    dp.data_table_name = "Pumps";
    dp.orientation = static_cast<Orientation>(orientation);
    dp.fixed_count = 3;
    dp.fixed[0].name = "Name";
    dp.fixed[0].used = true;
    // An unused fixed row between two used ones shows that unused rows leave no gap in the header.
    dp.fixed[1].name = "";
    dp.fixed[1].used = false;
    dp.fixed[2].name = "Addr";
    dp.fixed[2].used = true;
    dp.variable_count = 1;
    dp.variable[0].name = "In";
    dp.variable[0].p1 = 2;
    dp.variable[0].p3 = 1;
    // Copies each initialisation line into the data point's fixed array, so callers must pass no
    // more lines than it holds.
    for (std::size_t k = 0; k < inits.size(); ++k)
        dp.init_lines[k] = inits[k];
    dp.init_count = static_cast<std::int16_t>(inits.size());
    return app;
}

// (line, position) as (row, column) along rows, transposed otherwise.
FoundCell At(bool along_rows, int line, int position, const std::string& text) {
    // Mirrors Put in the code under test, so expected cells can be written once for both
    // orientations.
    return along_rows ? T(line, position, text) : T(position, line, text);
}

std::vector<FoundCell> Sorted(std::vector<FoundCell> cells) {
    // Orders cells by row, then column, so the comparison does not depend on the order the
    // expected cells were pushed.
    std::sort(cells.begin(), cells.end(), [](const FoundCell& a, const FoundCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    return cells;
}

TEST(NewWorkbookLayout, DataSheetFollowsTheOrientation) {
    struct Case {
        std::int16_t orientation;
        std::vector<std::string> inits;
        bool along_rows;
        int end_line;
    };
    // end_line follows the code's rule: inits + 11 along rows, inits + 2 along columns. For
    // example, three lines give 14 and 5.
    const Case cases[] = {
        {0, {"*,Pump1,10"}, true, 12},
        {1, {"*,Pump1,10"}, false, 3},
        {2, {"*,Pump1,10"}, false, 3},
        {3, {"*,Pump1,10"}, true, 12},
        {0, {}, true, 11},
        {1, {}, false, 2},
        {0, {"*,P1", "", "A,,x"}, true, 14},
        {1, {"*,P1", "", "A,,x"}, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", " +
                     std::to_string(c.inits.size()) + " lines");
        // Sheet 0 is the global sheet; the data point's sheet is sheet 1.
        const Workbook wb = NewWorkbookLayout(PumpsApplication(c.orientation, c.inits), "plant");
        ASSERT_EQ(wb.sheets.size(), 2u);
        const FoundSheet sheet = CellsOf(wb)[1];
        EXPECT_EQ(sheet.name, "Pumps");

        std::vector<FoundCell> expected;
        // The unused fixed row does not appear: Name and Addr sit at positions 2 and 3, and In1
        // and In2 come from p1 = 2, p3 = 1.
        const char* header[] = {"CLC", "Name", "Addr", "In1", "In2"};
        for (int p = 0; p < 5; ++p)
            expected.push_back(At(c.along_rows, 1, p + 1, header[p]));
        if (c.inits.size() == 1) {
            expected.push_back(At(c.along_rows, 2, 1, "*"));
            expected.push_back(At(c.along_rows, 2, 2, "Pump1"));
            expected.push_back(At(c.along_rows, 2, 3, "10"));
        } else if (c.inits.size() == 3) {
            expected.push_back(At(c.along_rows, 2, 1, "*"));
            expected.push_back(At(c.along_rows, 2, 2, "P1"));
            // line 3 is empty; an empty element leaves its cell empty
            expected.push_back(At(c.along_rows, 4, 1, "A"));
            expected.push_back(At(c.along_rows, 4, 3, "x"));
        }
        expected.push_back(At(c.along_rows, c.end_line, 1, "*End*"));
        EXPECT_EQ(sheet.cells, Sorted(expected));
    }
}

TEST(NewWorkbookLayout, GlobalSheetNamesTheApplication) {
    ApplicationDefinition app = PumpsApplication(0, {});
    // The version is checked as a number cell ('n') holding 4, not as text.
    std::vector<FoundCell> expected = {T(1, 1, "Version"),  {1, 2, 'n', "", 4},
                                       T(2, 1, "FileName"), T(2, 2, "plant"),
                                       T(3, 1, "AppName"),  T(3, 2, "Test Plant")};
    EXPECT_EQ(CellsOf(NewWorkbookLayout(app, "plant"))[0], (FoundSheet{"KVC-Global", expected}));

    // Two user-info lines add the label at (6,1) and the lines at (6,2) and (7,2), with spaces
    // kept as given.
    app.user_info_count = 2;
    app.user_info[0] = "Made by = us";
    app.user_info[1] = " second line ";
    expected.push_back(T(6, 1, "UserInfo"));
    expected.push_back(T(6, 2, "Made by = us"));
    expected.push_back(T(7, 2, " second line "));
    EXPECT_EQ(CellsOf(NewWorkbookLayout(app, "plant"))[0], (FoundSheet{"KVC-Global", expected}));
}

TEST(NewWorkbookLayout, OneSheetPerDataPointInOrderAndNoSheetTwice) {
    ApplicationDefinition app = PumpsApplication(0, {});
    app.dp_nbr = 3;
    app.dp[2].data_table_name = "Valves";
    // The name differs from "Pumps" only in case, and the test expects it to count as the same
    // sheet.
    app.dp[3].data_table_name = "PUMPS";  // reads the sheet of data point 1
    const Workbook wb = NewWorkbookLayout(app, "plant");
    ASSERT_EQ(wb.sheets.size(), 3u);
    std::vector<int> taken;
    // dp_nbr is raised only after the first layout, so wb has three sheets and data point 4 is
    // tried only in the second call.
    app.dp_nbr = 4;
    app.dp[4].data_table_name = "kvc-global";
    // Same cells in both layouts show that data points 3 and 4 added nothing, and taken lists
    // their numbers in order.
    EXPECT_EQ(CellsOf(NewWorkbookLayout(app, "plant", &taken)), CellsOf(wb));
    EXPECT_EQ(taken, (std::vector<int>{3, 4}));
    EXPECT_EQ(wb.sheets[1].name(), "Pumps");
    EXPECT_EQ(wb.sheets[2].name(), "Valves");
    EXPECT_EQ(wb.sheets[1].At(1, 2).text, "Name");
    EXPECT_EQ(wb.sheets[2].At(1, 1).text, "CLC");
    EXPECT_EQ(wb.sheets[2].At(11, 1).text, "*End*");
}

// ---- CreateWorkbook -------------------------------------------------------

class ScriptedChooser : public ApplicationChooser {
  public:
    // Counts every call, so tests can tell whether CreateWorkbook got as far as the chooser. An
    // empty answer acts like a cancel.
    bool Choose(ApplicationChoice& choice) override {
        ++calls;
        if (!answer)
            return false;
        choice = *answer;
        return true;
    }
    std::optional<ApplicationChoice> answer = ApplicationChoice{"plant", "", ".xls"};
    int calls = 0;
};

// Extra lines are inserted at the end of the [SourceFile] section, which is how tests add a
// Template= key.
std::vector<std::string> PlantLines(const std::vector<std::string>& source_extra = {}) {
    std::vector<std::string> lines = {
        "[TARVEL_Configurator]", "KVCVersion=1.2",       "MinConfVers=3.0.0",
        "AppName=Test Plant",    "OutputFileName=*.src", "[SourceFile]",
        "Versions=3,5",          "NewFileVers=4",        "DataSheet=1"};
    lines.insert(lines.end(), source_extra.begin(), source_extra.end());
    const std::vector<std::string> rest = {"[UserInfo]",
                                           "Plant made with kvconfig",
                                           "[DataPoint1]",
                                           "DataTableName=Pumps",
                                           "MaxLines=50,50",
                                           "FixDataRow=Name,Addr",
                                           "VariableDataRow=In#inp",
                                           "inp=2,4,1,0",
                                           "MacroName=PumpCtl",
                                           "MacroVersion=2",
                                           "Init0=*,Pump1,10"};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

struct NewProject : Project {
    // Sets .xls as the expected type before writing the application, so tests that need another
    // type overwrite it before calling Create.
    explicit NewProject(const std::vector<std::string>& source_extra = {}) {
        values.expected_extension = ".xls";
        WriteApplication("plant", PlantLines(source_extra));
    }
    void Create() {
        CheckContext checks = Checks();
        NewWorkbookContext ctx{checks, groups, chooser};
        CreateWorkbook(ctx);
    }
    // The path tests expect CreateWorkbook to pick for this project with the given extension.
    std::string NewPath(const std::string& extension = ".xls") const {
        return dir / ("plant" + extension);
    }
    ScriptedChooser chooser;
};

// A failed load is reported with the loader's description and gives back an empty workbook, so
// later checks fail visibly.
Workbook Load(const std::string& path) {
    Workbook wb;
    std::string description;
    EXPECT_TRUE(LoadWorkbook(path, wb, description)) << path << ": " << description;
    return wb;
}

TEST(CreateWorkbook, WritesTheLayoutInTheFormatOfTheExtensionAndRemembersIt) {
    // Each extension is paired with the content kind that the file written under it must have.
    const std::pair<const char*, WorkbookFileKind> formats[] = {
        {".xls", WorkbookFileKind::Xls},
        {".sxc", WorkbookFileKind::OpenDocument},
        {".xlsx", WorkbookFileKind::OfficeOpenXml},
        {".ods", WorkbookFileKind::OpenDocument},
        {".xlsm", WorkbookFileKind::OfficeOpenXml}};
    // A new project per format keeps files and settings apart.
    for (const auto& [extension, kind] : formats) {
        SCOPED_TRACE(extension);
        NewProject p;
        p.values.expected_extension = extension;
        p.Create();
        const std::string path = p.NewPath(extension);
        EXPECT_EQ(p.values.workbook_path, path);
        EXPECT_TRUE(p.dialogs.boxes.empty()) << p.dialogs.Texts()[0];
        EXPECT_EQ(p.chooser.calls, 1);
        EXPECT_EQ(DetectWorkbookKind(path), kind);
        const Workbook wb = Load(path);
        ASSERT_EQ(wb.sheets.size(), 2u);
        // Whatever the format, reading the file back gives exactly the cells of the layout.
        EXPECT_EQ(CellsOf(wb), CellsOf(NewWorkbookLayout(p.app, "plant")));
        EXPECT_EQ(wb.sheets[0].At(1, 2).kind, CellKind::Number);
        EXPECT_EQ(wb.sheets[0].At(6, 2).text, "Plant made with kvconfig");
        EXPECT_EQ(wb.sheets[1].At(1, 4).text, "In1");
        // The version at (1,2) must stay a number while "10" from the initialisation line must
        // stay text, so each format must keep cell types.
        EXPECT_EQ(wb.sheets[1].At(2, 3).kind, CellKind::Text);  // "10" stays a text
        // One initialisation line puts the end mark on row 1 + 11.
        EXPECT_EQ(wb.sheets[1].At(12, 1).text, "*End*");

        // Remembered in the settings file and locked.
        EXPECT_EQ(p.window.calls,
                  (std::vector<std::string>{"LoadGroups(true)", "SetWorkbookPathEditable"}));
        std::string settings;
        ASSERT_TRUE(ReadWholeFile(p.values.settings_path, settings));
        // The settings store the file name relative to the project folder.
        EXPECT_NE(settings.find(std::string("DataFile=plant") + extension), std::string::npos)
            << settings;
    }
}

TEST(CreateWorkbook, WithoutPg5VersionTheSettingsStayAsTheyAre) {
    NewProject p;
    // With pg5_version 0 the file is still created and remembered in the values, but the main
    // window and settings are left alone.
    p.values.pg5_version = 0;
    p.Create();
    EXPECT_EQ(p.values.workbook_path, p.NewPath());
    EXPECT_TRUE(FileExists(p.NewPath()));
    EXPECT_TRUE(p.window.calls.empty());
    EXPECT_FALSE(FileExists(p.values.settings_path));
}

TEST(CreateWorkbook, WithoutProjectFolderWritesNewConfigFileInTheCurrentFolder) {
    NewProject p;
    p.values.project_directory.clear();
    p.values.expected_extension = ".sxc";  // the name is fixed whatever the type
    const std::string cwd = CurrentDirectory();
    // Without a project folder the current folder is used, so the test moves into the project
    // folder and then restores the previous one.
    ASSERT_EQ(::chdir(p.dir.path().c_str()), 0);
    p.Create();
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    const std::string path = p.dir / "NewConfigFile.xls";
    EXPECT_EQ(p.values.workbook_path, path);
    // The name and the format stay .xls even though .sxc is expected.
    EXPECT_EQ(DetectWorkbookKind(path), WorkbookFileKind::Xls);
}

TEST(CreateWorkbook, RefusalsBeforeTheChooser) {
    {
        SCOPED_TRACE("empty catalogue");
        NewProject p;
        // An empty catalogue is refused before the chooser and before any path is built.
        p.catalogue.count = 0;
        p.Create();
        ASSERT_EQ(p.dialogs.boxes.size(), 1u);
        EXPECT_EQ(p.dialogs.boxes[0].text, "No application file found !");
        EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Exclamation);
        EXPECT_EQ(p.dialogs.boxes[0].title, "TARVEL Configurator ");
        EXPECT_EQ(p.chooser.calls, 0);
    }
    {
        SCOPED_TRACE("missing project folder");
        NewProject p;
        // A project folder that does not exist is refused before the chooser, and workbook_path
        // stays empty.
        p.values.project_directory = p.dir / "gone";
        p.Create();
        ASSERT_EQ(p.dialogs.boxes.size(), 1u);
        EXPECT_EQ(p.dialogs.boxes[0].text, "Invalid directory : \r\n" + p.dir / "gone");
        EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Exclamation);
        EXPECT_EQ(p.chooser.calls, 0);
        EXPECT_TRUE(p.values.workbook_path.empty());
    }
}

TEST(CreateWorkbook, AnExistingWorkbookIsUsedOnlyWhenTheUserSaysSo) {
    // The existing file must pass the name check, so the question is "use" rather than "replace".
    for (Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "yes" : "no");
        NewProject p;
        const std::string path = p.WriteWorkbook("plant.xls", testing::PlantWorkbook());
        const std::string before = testing::ReadFile(path);
        p.dialogs.answers.push_back(answer);
        p.Create();
        ASSERT_GE(p.dialogs.boxes.size(), 1u);
        EXPECT_EQ(p.dialogs.boxes[0].text, "The file : " + path +
                                               "\ralready exist !\r\rDou you want to use this "
                                               "file ?");
        EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Question);
        EXPECT_EQ(p.dialogs.boxes[0].title, "KV-Configurator");
        EXPECT_EQ(p.dialogs.boxes[0].buttons, Buttons::YesNo);
        // The path is set for the name check whatever the answer.
        EXPECT_EQ(p.values.workbook_path, path);
        EXPECT_EQ(testing::ReadFile(path), before);  // kept either way
        // Only on Yes does the flow reach the chooser and, with the default pg5 version, the
        // settings file.
        EXPECT_EQ(p.chooser.calls, answer == Answer::Yes ? 1 : 0);
        EXPECT_EQ(FileExists(p.values.settings_path), answer == Answer::Yes);
    }
}

TEST(CreateWorkbook, AnInvalidExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    for (Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "yes" : "no");
        NewProject p;
        // A .txt file fails the name check, which shows its own message before the replace
        // question.
        p.values.expected_extension = ".txt";
        const std::string path = p.dir / "plant.txt";
        WriteFileAtomically(path, "not a workbook");
        // Answers are used in the order the boxes appear.
        p.dialogs.answers = {Answer::Ok, answer};  // the name check's message, the question
        p.Create();
        ASSERT_GE(p.dialogs.boxes.size(), 2u);
        EXPECT_EQ(p.dialogs.boxes[0].text, "Incorrect extension of configuration file :\r" + path);
        EXPECT_EQ(p.dialogs.boxes[1].text,
                  "Invalid file : " + path + "\rDou you want to replace this file ?");
        EXPECT_EQ(p.dialogs.boxes[1].icon, Icon::Question);
        EXPECT_EQ(p.dialogs.boxes[1].title, "KV-Configurator");
        if (answer == Answer::No) {
            EXPECT_EQ(testing::ReadFile(path), "not a workbook");
            EXPECT_EQ(p.chooser.calls, 0);
        } else {
            // Deleted, then nothing can be written under an extension no
            // format has: reported, and no file is left.
            EXPECT_EQ(p.chooser.calls, 1);
            // After Yes the file is deleted and the layout cannot be written under .txt, so a
            // critical message follows and no file is left behind.
            EXPECT_FALSE(FileExists(path));
            EXPECT_EQ(p.dialogs.boxes.back().icon, Icon::Critical);
            EXPECT_EQ(p.dialogs.boxes.back().text.rfind(
                          "Cannot create the configuration file : " + path + "\r\r", 0),
                      0u);
        }
    }
}

TEST(CreateWorkbook, NothingIsWrittenWhenTheChooserOrTheApplicationRefuses) {
    {
        SCOPED_TRACE("cancelled");
        NewProject p;
        // Without an answer the chooser cancels, so nothing is written and the path stays empty.
        p.chooser.answer.reset();
        p.Create();
        EXPECT_FALSE(FileExists(p.NewPath()));
        EXPECT_TRUE(p.values.workbook_path.empty());
    }
    {
        SCOPED_TRACE("application not in the catalogue");
        NewProject p;
        // A base name with no application file makes ReadSelectedApplication fail after the
        // chooser.
        p.chooser.answer->base_name = "unknown";
        p.Create();
        EXPECT_FALSE(FileExists(p.NewPath()));
        EXPECT_FALSE(p.dialogs.boxes.empty());  // the reader's message
        EXPECT_TRUE(p.values.workbook_path.empty());
    }
}

TEST(CreateWorkbook, TheChooserSetsTheApplicationAndTheExpectedType) {
    NewProject p;
    // The chooser's extension becomes the expected type, but the file name was fixed beforehand.
    p.chooser.answer->extension = ".sxc";
    p.Create();
    EXPECT_EQ(p.state.application_base_name, "plant");
    EXPECT_EQ(p.values.expected_extension, ".sxc");
    // The path was fixed before the choice.
    EXPECT_EQ(p.values.workbook_path, p.NewPath(".xls"));
    EXPECT_EQ(DetectWorkbookKind(p.NewPath(".xls")), WorkbookFileKind::Xls);
}

TEST(CreateWorkbook, CopiesTheTemplate) {
    // A template of the same kind as the target is copied byte for byte, so the files compare
    // equal.
    NewProject p({"Template=plant_template.xls"});
    const std::string tpl = p.WriteWorkbook("plant_template.xls", testing::PlantWorkbook());
    p.Create();
    EXPECT_TRUE(p.dialogs.boxes.empty());
    EXPECT_EQ(testing::ReadFile(p.NewPath()), testing::ReadFile(tpl));
    EXPECT_EQ(p.values.workbook_path, p.NewPath());
    EXPECT_EQ(p.window.calls,
              (std::vector<std::string>{"LoadGroups(true)", "SetWorkbookPathEditable"}));
}

TEST(CreateWorkbook, ATemplateOfTheOtherKindIsConvertedToTheExtensionsFormat) {
    struct Case {
        const char* template_name;
        const char* extension;
        WorkbookFileKind kind;
    };
    // Each pair of template and target kinds is converted by loading and rewriting. In the .sxc to
    // .ods case both hold the same content kind but are still converted.
    const Case cases[] = {{"plant_template.sxc", ".xls", WorkbookFileKind::Xls},
                          {"plant_template.ods", ".xls", WorkbookFileKind::Xls},
                          {"plant_template.xls", ".sxc", WorkbookFileKind::OpenDocument},
                          {"plant_template.xls", ".xlsx", WorkbookFileKind::OfficeOpenXml},
                          {"plant_template.sxc", ".xlsx", WorkbookFileKind::OfficeOpenXml},
                          {"plant_template.xlsx", ".xls", WorkbookFileKind::Xls},
                          {"plant_template.xlsx", ".ods", WorkbookFileKind::OpenDocument},
                          {"plant_template.sxc", ".ods", WorkbookFileKind::OpenDocument}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.template_name);
        NewProject p({std::string("Template=") + c.template_name});
        p.values.expected_extension = c.extension;
        p.WriteWorkbook(c.template_name, testing::PlantWorkbook());
        p.Create();
        EXPECT_TRUE(p.dialogs.boxes.empty());
        EXPECT_EQ(DetectWorkbookKind(p.NewPath(c.extension)), c.kind);
        // Conversion keeps the template's cells, not the layout's.
        EXPECT_EQ(CellsOf(Load(p.NewPath(c.extension))), CellsOf(testing::PlantWorkbook()));
    }
}

TEST(CreateWorkbook, AMissingTemplateFallsBackToTheLayout) {
    // A template that does not exist makes the copy fail; the fallback message uses an empty title
    // and the layout is written instead.
    NewProject p({"Template=missing.xls"});
    p.Create();
    ASSERT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.dialogs.boxes[0].text, "Cannot copy the template file : " + p.NewPath() +
                                           "\r\rA new configuration file will be created.");
    EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Critical);
    EXPECT_EQ(p.dialogs.boxes[0].title, "");
    EXPECT_EQ(CellsOf(Load(p.NewPath())), CellsOf(NewWorkbookLayout(p.app, "plant")));
    EXPECT_EQ(p.values.workbook_path, p.NewPath());
}

// A copy that fails the name check (an extension "DataSheet" may hold that no
// family has) is deleted; the layout cannot be written in no format either.
TEST(CreateWorkbook, ACopyFailingTheNameCheckFallsBackToTheLayout) {
    // The .sxc template is copied under .xlsb, fails the name check and is deleted, and writing
    // the layout under .xlsb then fails too.
    NewProject p({"Template=plant_template.sxc"});
    p.values.expected_extension = ".xlsb";
    p.WriteWorkbook("plant_template.sxc", testing::PlantWorkbook());
    p.Create();
    const std::string path = p.NewPath(".xlsb");
    // Three boxes in order: the name check's, the copy failure and the write failure.
    ASSERT_EQ(p.dialogs.boxes.size(), 3u);
    EXPECT_EQ(p.dialogs.boxes[0].text, "Incorrect extension of configuration file :\r" + path);
    EXPECT_EQ(p.dialogs.boxes[1].text, "Cannot copy the template file : " + path +
                                           "\r\rA new configuration file will be created.");
    EXPECT_EQ(p.dialogs.boxes[1].icon, Icon::Critical);
    EXPECT_EQ(p.dialogs.boxes[2].text.rfind("Cannot create the configuration file : " + path, 0),
              0u);
    EXPECT_FALSE(FileExists(path));
}

TEST(CreateWorkbook, WithOpenOfficeTheLayoutNeedsATemplate) {
    NewProject p({"Template=missing.xls"});
    // With use_openoffice set, a failed template copy ends with an information message instead of
    // the layout.
    p.values.use_openoffice = 1;
    p.Create();
    ASSERT_EQ(p.dialogs.boxes.size(), 2u);
    EXPECT_EQ(p.dialogs.boxes[1].text,
              "This function is not availible with the OpenOffice. You need to use a template "
              "file.");
    EXPECT_EQ(p.dialogs.boxes[1].icon, Icon::Information);
    EXPECT_EQ(p.dialogs.boxes[1].title, "");
    EXPECT_FALSE(FileExists(p.NewPath()));
    EXPECT_TRUE(p.window.calls.empty());

    // Without any template only the information message appears.
    NewProject q;
    q.values.use_openoffice = 1;
    q.Create();
    ASSERT_EQ(q.dialogs.boxes.size(), 1u);
    EXPECT_EQ(q.dialogs.boxes[0].icon, Icon::Information);
    EXPECT_FALSE(FileExists(q.NewPath()));
}

// An invalid file in the way that belongs to someone else is not deleted when
// the user says to replace it, even in a folder the user may write.
TEST(CreateWorkbook, AFileTheUserMayNotWriteIsLeftAsItWas) {
#if defined(_WIN32)
    GTEST_SKIP() << "acting as another user needs POSIX user ids";
#else
    NewProject p;
    // The folder is writable by everyone, so a deletion would not be blocked by the folder's
    // permissions.
    ASSERT_EQ(::chmod(p.dir.path().c_str(), 0777), 0);
    p.values.expected_extension = ".txt";
    const std::string path = p.dir / "plant.txt";
    WriteFileAtomically(path, "not a workbook");
    // Read-only for all and owned by the test's user, so the other user sees the file as not
    // writable.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const testing::FileFacts before = testing::FactsOf(path);
    p.dialogs.answers = {Answer::Ok, Answer::Yes};  // the name check's message, the question
    // Runs Create as another user and checks that the replace question was asked and that the
    // write was then reported as critical.
    const auto reported = testing::AsUnprivilegedUser([&] {
        p.Create();
        const auto& boxes = p.dialogs.boxes;
        return boxes.size() >= 2 &&
               boxes[1].text ==
                   "Invalid file : " + path + "\rDou you want to replace this file ?" &&
               boxes.back().icon == Icon::Critical &&
               boxes.back().text.rfind("Cannot create the configuration file : " + path, 0) == 0;
    });
    // An empty result means the switch of user could not be made, so the test is skipped instead
    // of failed.
    if (!reported)
        GTEST_SKIP() << "needs root to act as the user nobody";
    EXPECT_TRUE(*reported);
    // The file's recorded facts are unchanged, so it was neither deleted nor rewritten.
    EXPECT_EQ(testing::FactsOf(path), before);
#endif
}

TEST(CreateWorkbook, AWriteFailureIsReportedAndLeavesNoFile) {
    NewProject p;
    std::vector<std::string> lines = PlantLines();
    for (auto& line : lines) {
        // A slash in the sheet name makes the write fail in this test.
        if (line == "DataTableName=Pumps")
            line = "DataTableName=Pumps/Valves";
    }
    p.WriteApplication("plant", lines);
    p.Create();
    ASSERT_EQ(p.dialogs.boxes.size(), 1u);
    EXPECT_EQ(p.dialogs.boxes[0].icon, Icon::Critical);
    EXPECT_EQ(p.dialogs.boxes[0].title, "TARVEL Configurator ");
    EXPECT_EQ(p.dialogs.boxes[0].text.rfind(
                  "Cannot create the configuration file : " + p.NewPath() + "\r\r", 0),
              0u);
    // A failed write leaves no file behind and does not set the workbook path.
    EXPECT_FALSE(FileExists(p.NewPath()));
    EXPECT_TRUE(p.values.workbook_path.empty());
}

TEST(CreateWorkbook, NamesTheDataPointsLeftWithoutASheetAndCreatesTheRest) {
    NewProject p;
    std::vector<std::string> lines = PlantLines();
    for (auto& line : lines) {
        if (line == "DataSheet=1")
            line = "DataSheet=4";
    }
    // Data point 3 wants the sheet of data point 1, data point 4 the global one.
    const std::pair<int, std::string> more[] = {{2, "Valves"}, {3, "PUMPS"}, {4, "KVC-Global"}};
    for (const auto& [d, name] : more) {
        lines.insert(lines.end(),
                     {"[DataPoint" + std::to_string(d) + "]", "DataTableName=" + name,
                      "MaxLines=50,50", "FixDataRow=Name", "MacroName=Ctl", "MacroVersion=2"});
    }
    p.WriteApplication("plant", lines);
    p.Create();
    ASSERT_EQ(p.dialogs.boxes.size(), 1u) << ::testing::PrintToString(p.dialogs.Texts());
    const auto& box = p.dialogs.boxes[0];
    // Both skipped data points are listed with their number and name, one per line.
    EXPECT_EQ(box.text,
              "Sheet name already used, no sheet created for :\rDataPoint3 : PUMPS\r"
              "DataPoint4 : KVC-Global");
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.title, "TARVEL Configurator ");
    // The workbook holds the rest and is remembered.
    const Workbook wb = Load(p.NewPath());
    ASSERT_EQ(wb.sheets.size(), 3u);
    EXPECT_EQ(wb.sheets[1].name(), "Pumps");
    EXPECT_EQ(wb.sheets[2].name(), "Valves");
    EXPECT_EQ(p.values.workbook_path, p.NewPath());
    // Skipped sheets do not stop the workbook from being saved in the settings.
    EXPECT_EQ(ReadIniString(p.values.settings_path, "KVCONFIG", "DataFile"), "plant.xls");
}

// Readers that are not ours open a new workbook with exactly its layout.
TEST(CreateWorkbook, IndependentReadersOpenTheNewWorkbook) {
    // One project per format, all built from the same application.
    NewProject xls;
    xls.Create();
    NewProject sxc;
    sxc.values.expected_extension = ".sxc";
    sxc.Create();
    NewProject xlsx;
    xlsx.values.expected_extension = ".xlsx";
    xlsx.Create();
    NewProject ods;
    ods.values.expected_extension = ".ods";
    ods.Create();
    const auto expected = CellsOf(NewWorkbookLayout(xls.app, "plant"));

    // Each outside reader is used only when it is installed; each must find exactly the layout's
    // cells.
    if (writer_testing::HaveXlrd()) {
        const auto found = writer_testing::ReadWithXlrd(xls.NewPath());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, expected);
    }
    if (writer_testing::HaveOpenpyxl()) {
        const auto found = writer_testing::ReadWithOpenpyxl(xlsx.NewPath(".xlsx"));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, expected);
    }
    if (!writer_testing::SofficePath().empty()) {
        writer_testing::ScratchDir work;
        const std::vector<std::string> files = {xls.NewPath(), sxc.NewPath(".sxc"),
                                                xlsx.NewPath(".xlsx"), ods.NewPath(".ods")};
        const auto exported = writer_testing::ExportWithLibreOffice(files, work.path());
        ASSERT_EQ(exported.size(), 4u) << "LibreOffice failed";
        for (const auto& file : files) {
            SCOPED_TRACE(file);
            for (const auto& sheet : expected) {
                ASSERT_TRUE(exported.at(file).count(sheet.name)) << sheet.name;
                // CompareCsv returns an empty string when the exported sheet matches.
                EXPECT_EQ(writer_testing::CompareCsv(sheet, exported.at(file).at(sheet.name)), "");
            }
        }
    }
    // The test is reported as skipped when either the xls reader or the office exporter is
    // missing, even if the other checks passed.
    if (!writer_testing::HaveXlrd() || writer_testing::SofficePath().empty()) {
        GTEST_SKIP() << "xlrd or LibreOffice is not installed";
    }
}

// The layout's initialisation lines are data lines the compile turns into calls.
TEST(CreateWorkbook, TheNewWorkbookCompiles) {
    // Only the four formats both created and compiled here are covered.
    for (const char* extension : {".xls", ".sxc", ".xlsx", ".ods"}) {
        SCOPED_TRACE(extension);
        NewProject p;
        p.values.expected_extension = extension;
        p.Create();
        ASSERT_EQ(p.values.workbook_path, p.NewPath(extension));

        // The new workbook is compiled in batch mode with group A selected, as in the compile
        // tests.
        p.values.batch = true;
        p.groups.groups.Select('A');
        CheckContext checks = p.Checks();
        MemoryCompileView view;
        CompileOutcome outcome;
        // The callback runs the compile at once against an in-memory view, whose log is printed on
        // failure.
        CompileCommandContext ctx{checks, p.groups,
                                  [&](const CompileRunner& run) { outcome = run(view); }};
        StartCompile(ctx);
        EXPECT_TRUE(outcome.succeeded()) << view.log;
        EXPECT_EQ(outcome.warnings, 0) << view.log;
        const std::string output = testing::ReadFile(p.dir / "plant.src");
        EXPECT_NE(output.find("PumpCtl(2,Pump1,10"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace kv
