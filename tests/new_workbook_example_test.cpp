// A new workbook for the shipped example application, laid out by CreateWorkbook,
// compiled by kvconfigc: its initialisation lines become call lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "environment/recording_dialogs.h"
#include "environment/test_support.h"
#include "process_runner.h"
#include "ui/new_workbook.h"
#include "workbook/workbook_reader.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;

// The shipped examples folder; its plant.ravo is the application this test compiles.
const std::string kExamples = std::string(KV_SOURCE_DIR) + "/examples";

// Stands in for the user's application choice. It always picks plant, 3.0.000 and .xls, and
// returns true so that CreateWorkbook goes on.
class ChooseThePlant : public ApplicationChooser {
  public:
    bool Choose(ApplicationChoice& choice) override {
        choice = {"plant", "3.0.000", ".xls"};
        return true;
    }
};

// The parameter is the workbook extension, either .xls or .sxc.
class NewExampleWorkbook : public ::testing::TestWithParam<std::string> {};

TEST_P(NewExampleWorkbook, CompilesWithoutErrors) {
    const std::string extension = GetParam();
    TempDir tmp;
    auto env = testing::IsolatedMachine(tmp);
    // The copy goes into pg5libs/App, which IsolatedMachine has already created. The catalogue
    // entry below points at it.
    const std::string application = tmp / "pg5libs/App/plant.ravo";
    fs::copy_file(kExamples + "/plant.ravo", application);
    const std::string project = tmp.MakeDir("project");

    // expected_extension comes from the parameter, so the workbook should be written as
    // project/plant plus that extension.
    ProgramValues values;
    values.version_text = "3.0.000";
    values.project_directory = project;
    values.project_name = "plant";
    values.settings_path = project + "/plant.kvcf";
    values.pg5_version = 21;
    values.pg5_version_text = "21265";
    values.expected_extension = extension;
    ApplicationCatalogue catalogue;
    // The only entry sits at index 1, which matches a count of 1.
    catalogue.count = 1;
    catalogue.entries[1] = CatalogueEntry{"Heating plant", "3.0.000", "", "plant", application};
    ApplicationDefinition app;
    WorkbookState state;
    RecordingDialogs dialogs;
    MainWindowHooks window;
    GroupSettings groups;
    // Groups A and B are selected on top of InitGroups' defaults.
    InitGroups(groups);
    groups.groups.Select('A');
    groups.groups.Select('B');
    CheckContext checks{values, app, state, catalogue, dialogs, window};
    ChooseThePlant chooser;
    NewWorkbookContext context{checks, groups, chooser};
    CreateWorkbook(context);

    const std::string workbook = NativePath(project + "/plant" + extension);
    // gtest evaluates the streamed boxes[0] only when the assertion fails, and then at least one
    // box exists.
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
    ASSERT_EQ(values.workbook_path, workbook);
    // For .xls the file's kind must be Xls; for .sxc it must be OpenDocument.
    EXPECT_EQ(DetectWorkbookKind(workbook),
              extension == ".xls" ? WorkbookFileKind::Xls : WorkbookFileKind::OpenDocument);

    // This is the same batch compile that a user runs. PG5=21265 matches pg5_version_text.
    auto run = testing::RunProgram({KVCONFIGC, project + "/plant.kvcf", "PG5=21265", "-cmp"}, env,
                                   tmp.path());
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::string output = ReadFile(project + "/plant.src");
    // Each entry is a fragment of a call line, matched anywhere in the output. The TEXT entry
    // includes its CRLF line breaks and tabs.
    for (const char* call : {"Pump(2,P101,01A0h,125,PmpTxt_0,1,I100,", "Pump(2,P201,01B0h,42,",
                             "Valve(1,V101,0C0A80A15h,02C0h,8550,'AUTO',VlvTxt_V101)",
                             "TEXT\tVlvTxt_V201\t\"\"\r\n\t\t\t\"Radiator mixer      \"\r\n",
                             "Valve(1,V201,", "Alarm(1,AL_BOILER_HOT,"}) {
        EXPECT_NE(output.find(call), std::string::npos) << call << "\n" << output;
    }
}

// The name generator drops the leading dot, so the tests are named xls and sxc.
INSTANTIATE_TEST_SUITE_P(BothFormats, NewExampleWorkbook,
                         ::testing::Values(std::string(".xls"), std::string(".sxc")),
                         [](const auto& info) { return info.param.substr(1); });

}  // namespace
}  // namespace kv
