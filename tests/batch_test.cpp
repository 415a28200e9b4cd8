// The headless program's batch compile, run as a process on projects made in a
// temporary folder with their own registry store, special folders and PG5
// library folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application/scrambling.h"
#include "environment/paths.h"
#include "environment/test_support.h"
#include "process_runner.h"
#include "workbook/workbook_writer.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProgram;
using testing::TempDir;
using testing::WithoutLine2;

// The application file in readable form. WriteApplication scrambles it line by line. The expected
// outputs below show PumpCtl with version 2 and the Power value times ten, for example 1.5 as 15.
const std::vector<std::string> kApplication = {
    "; test plant application",
    "[TARVEL_Configurator]",
    "KVCVersion=1.2",
    "MinConfVers=3.0.0",
    "AppName=Test Plant",
    "OutputFileName=*.src",
    "OutputFilePath=PGCrtProj",
    "[SourceFile]",
    "Versions=3,5",
    "DataSheet=1",
    "[DataPoint1]",
    "DataTableName=Pumps",
    "MaxLines=50,50",
    "FixDataRow=Name,Power%Int1",
    "MacroName=PumpCtl",
    "MacroVersion=2",
};

// A project folder, the application in the PG5 2.1 library folders, and the
// folders the program is told to use instead of the machine's.
class BatchTest : public ::testing::Test {
  protected:
    // The environment points the program at folders under the temporary directory instead of the
    // machine's. The defaults select group A, and tests replace single files afterwards.
    // DamagedFilesAreReportedAndLoseNothing calls this again to restore the files between its
    // cases.
    void SetUp() override {
        root_ = tmp_.path();
        env_ = testing::IsolatedMachine(tmp_);
        project_ = tmp_.MakeDir("project");
        WriteApplication(kApplication);
        WriteSettings("[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=plant.xls\r\n[GROUPS]\r\nA=1\r\n");
        WriteWorkbook(PlantWorkbook());
    }

    // Each line is scrambled with its zero-based index and ends in CRLF, so a reorder or a missing
    // line changes every line after it.
    void WriteApplication(const std::vector<std::string>& lines) {
        std::string bytes;
        for (std::size_t i = 0; i < lines.size(); ++i)
            bytes += ScrambleLine(lines[i], static_cast<long long>(i)) + "\r\n";
        tmp_.Write("pg5libs/App/plant.ravo", bytes);
    }
    // Raw bytes, so tests can also write empty or binary settings.
    void WriteSettings(const std::string& bytes) { tmp_.Write("project/plant.kvcf", bytes); }
    static Workbook PlantWorkbook(double version = 4) {
        Workbook wb;
        Sheet global("KVC-Global");
        global.SetText(1, 1, "Version");
        global.SetNumber(1, 2, version);
        global.SetText(2, 1, "FileName");
        global.SetText(2, 2, "plant");
        Sheet pumps("Pumps");
        const std::vector<std::vector<std::string>> rows = {
            {"CLC", "Name", "Power"}, {"*", "P1", "1.5"}, {"A", "P2", "22"},
            {"B", "P3", "3"},         {"End", "", ""},
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                // Empty entries are skipped so that those cells stay empty rather than holding
                // empty texts.
                if (!rows[r][c].empty())
                    pumps.SetText(static_cast<int>(r + 1), static_cast<int>(c + 1), rows[r][c]);
            }
        }
        wb.sheets.push_back(std::move(global));
        wb.sheets.push_back(std::move(pumps));
        return wb;
    }
    void WriteWorkbook(const Workbook& wb, const std::string& name = "plant.xls") {
        std::string error;
        ASSERT_TRUE(WriteWorkbookFile(wb, project_ + sep_ + name, &error)) << error;
    }

    // The program receives the settings path and then the extra arguments. Passing extra replaces
    // both defaults, which lets tests drop or alter either switch.
    ProcessResult Compile(const std::vector<std::string>& extra = {"PG5=21265", "-cmp"}) {
        std::vector<std::string> args = {KVCONFIGC, project_ + sep_ + "plant.kvcf"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(args, env_, root_);
    }

    std::string Output() const { return ReadFile(project_ + sep_ + "plant.src"); }

    TempDir tmp_;
    std::string root_;
    std::map<std::string, std::string> env_;
    std::string project_;
    const std::string sep_ = std::string(1, kNativeSeparator);  // in the paths the program shows
};

// 80 characters in all, the rule line that frames the output header.
const std::string kRule = ";;" + std::string(78, '-');

// Builds everything except the header's second line, which tests remove with WithoutLine2 because
// it carries the program's version.
std::string ExpectedOutput(const std::string& calls, const std::string& workbook = "plant.xls") {
    return kRule + "\r\n;;\r\n;; " + workbook +
           " compiled with application file plant.ravo version 1.2\r\n" + kRule +
           "\r\n\r\n\r\n;;Sheet Pumps\r\n;;***********\r\n" + calls;
}

TEST_F(BatchTest, SuccessExitsZero) {
    ProcessResult run = Compile();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string output = Output();
    // Group A selects P2 along with the "*" line P1, while P3 belongs to group B and is left out.
    EXPECT_EQ(WithoutLine2(output), ExpectedOutput("PumpCtl(2,P1,15)\r\nPumpCtl(2,P2,220)\r\n"));
    // The version line must start right after the first rule line.
    EXPECT_EQ(output.find("\r\n;; File genereted by TARVEL Configurator version 3.0.000      "),
              kRule.size());
    // The log, one line per line, as appended.
    EXPECT_EQ(run.out, "Data file : " + project_ + sep_ +
                           "plant.xls\n\n"
                           "Compiling sheet : Pumps\n"
                           "column found : Name\n"
                           "column found : Power\n"
                           "Number of valid fixed columns found : 2\n"
                           "End mark at line : 5\n"
                           "Total scanned lines : 3\n"
                           "Total compiled lines : 2\n\n"
                           "Output file : " +
                           project_ + sep_ +
                           "plant.src\n\n"
                           "Compilation successful !\n");
    // The settings are saved before the compile.
    EXPECT_EQ(ReadFile(project_ + sep_ + "plant.kvcf"),
              "[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=plant.xls\r\n[GROUPS]\r\nA=1\r\n");
}

// Lower-case and upper-case switches, a settings path with backslashes and a space, and group B,
// which brings P3 in instead of P2.
TEST_F(BatchTest, SwitchesAndPathsInAnyCase) {
    tmp_.MakeDir("project/data");
    WriteWorkbook(PlantWorkbook(), "data/Plant Data.sxc");
    WriteSettings("[KVCONFIG]\r\nDataFile=..\\data\\Plant Data.sxc\r\n[GROUPS]\r\nB=1/3\r\n");
    ProcessResult run = Compile({"pg5=21265", "-CMP"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(WithoutLine2(Output()),
              ExpectedOutput("PumpCtl(2,P1,15)\r\nPumpCtl(2,P3,30)\r\n", "Plant Data.sxc"));
}

TEST_F(BatchTest, WarningsExitTen) {
    Workbook wb = PlantWorkbook();
    // An 11-digit Power value, which the expected output shows capped at 999999999.
    wb.sheets[1].SetText(2, 3, "99999999999");
    WriteWorkbook(wb);
    ProcessResult run = Compile();
    EXPECT_EQ(run.exit_code, 10);
    EXPECT_EQ(WithoutLine2(Output()),
              ExpectedOutput("PumpCtl(2,P1,999999999)\r\nPumpCtl(2,P2,220)\r\n"));
    EXPECT_NE(run.out.find("\n*** Warning : overflow in the value 1 of the line 1\n"),
              std::string::npos)
        << run.out;
    // The summary is the last line of standard error; standard output is the log.
    EXPECT_EQ(run.err, "kvconfigc: compile ended with 1 warning; the output file " + project_ +
                           sep_ + "plant.src is written\n");
    // The summary goes only to standard error, so standard output holds the log alone.
    EXPECT_EQ(run.out.find("kvconfigc:"), std::string::npos);
}

TEST_F(BatchTest, AFatalReportEndsWithItsFirstLine) {
    tmp_.Write("project/plant.src", "earlier output");
    Workbook wb = PlantWorkbook();
    // Renaming the Power header removes a required column, which is fatal for the compile.
    wb.sheets[1].SetText(1, 3, "Watts");
    WriteWorkbook(wb);
    ProcessResult run = Compile();
    EXPECT_EQ(run.exit_code, 10);
    EXPECT_NE(run.out.find("\n***** FATAL ERROR *****\nNumber of columns not correct : \n"
                           "Missing column : Power\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err,
              "kvconfigc: compile failed: Number of columns not correct : Missing column : "
              "Power\n");
    // A failed compile must not replace the earlier output file.
    EXPECT_EQ(Output(), "earlier output");
}

TEST_F(BatchTest, UnreadableGroupSettingsExitOneWithTheReason) {
    // A value that does not fit a number makes the group settings unreadable, and the run ends
    // with exit code 1 before any log line.
    WriteSettings("[KVCONFIG]\r\nDataFile=plant.xls\r\n[GROUPS]\r\nA=1e999\r\n");
    ProcessResult run = Compile();
    EXPECT_EQ(run.exit_code, 1);
    // No message box, as in kvconfig: only the summary line says why.
    EXPECT_EQ(run.err, "kvconfigc: batch compile not started: the group settings cannot be read\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(BatchTest, ABatchRequestThatCannotRunExitsTwo) {
    tmp_.Write("project/plant.src", "earlier output");
    for (const auto& extra :
         std::vector<std::vector<std::string>>{{"-cmp"}, {"PG5=12", "-cmp"}, {"PG5=2.1", "-cmp"}}) {
        ProcessResult run = Compile(extra);
        EXPECT_EQ(run.exit_code, 2) << extra[0];
        // Without a version switch the message shows 0, and "2.1" is shown as 2.
        const std::string number = extra.size() == 1 ? "0" : extra[0] == "PG5=12" ? "12" : "2";
        EXPECT_EQ(run.err, "exclamation: KV-Configurator\nInvalid PG5 version : " + number +
                               "\nkvconfigc: batch compile not started: Invalid PG5 version : " +
                               number + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Output(), "earlier output");
    }
    // A settings path with another extension is refused as a bad argument, also with exit code 2.
    ProcessResult run =
        RunProgram({KVCONFIGC, project_ + sep_ + "plant.txt", "PG5=21265", "-cmp"}, env_, root_);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "critical: KV-Configurator\nBad command line argument!\n" + project_ + sep_ +
                           "plant.txt\nkvconfigc: batch compile not started: Bad command line "
                           "argument! " +
                           project_ + sep_ + "plant.txt\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(BatchTest, NoSelectedGroupCompilesTheStarLinesOnly) {
    // An empty GROUPS section still compiles the "*" line.
    WriteSettings("[KVCONFIG]\r\nDataFile=plant.xls\r\n[GROUPS]\r\n");
    ProcessResult run = Compile();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(WithoutLine2(Output()), ExpectedOutput("PumpCtl(2,P1,15)\r\n"));
}

struct Refusal {
    std::string name;
    std::string message;  // standard error, exactly
};

// The summary quotes each box message with its line breaks turned into single spaces and its blank
// lines dropped.
TEST_F(BatchTest, RefusedCompilesExitTenAndKeepTheEarlierOutput) {
    const std::string path = project_ + sep_ + "plant.xls";
    const std::string head =
        "Version of the configuration file not supported !\n\nConfiguration file version : ";
    const Refusal cases[] = {
        {"missing workbook", "exclamation: TARVEL Configurator \nConfiguration File not found :\n" +
                                 project_ + sep_ +
                                 "missing.xls\nkvconfigc: compile refused: Configuration File "
                                 "not found : " +
                                 project_ + sep_ + "missing.xls\n"},
        {"bad global sheet",
         "exclamation: TARVEL Configurator \nBad ZOZE-Darize Sheet in Configuration File :\n" +
             path + "\nkvconfigc: compile refused: Bad ZOZE-Darize Sheet in Configuration File : " +
             path + "\n"},
        {"version too high", "critical: KV-Configurator\n" + head +
                                 "6\nSupported maximum version  : 5\n\nPlease update the "
                                 "library : Test Plant\n"
                                 "kvconfigc: compile refused: Version of the configuration file "
                                 "not supported ! Configuration file version : 6 Supported "
                                 "maximum version  : 5 Please update the library : Test Plant\n"},
        {"version too low", "exclamation: KV-Configurator\n" + head +
                                "2\nSupported minimum version  : 3\n\nUpdate your "
                                "configuration file.\n"
                                "kvconfigc: compile refused: Version of the configuration file "
                                "not supported ! Configuration file version : 2 Supported "
                                "minimum version  : 3 Update your configuration file.\n"},
    };
    for (const auto& c : cases) {
        // The output file and the settings are rewritten on every pass, so one case cannot leave
        // files behind for the next.
        tmp_.Write("project/plant.src", "earlier output");
        if (c.name == "missing workbook") {
            WriteSettings("[KVCONFIG]\r\nDataFile=missing.xls\r\n[GROUPS]\r\nA=1\r\n");
        } else {
            WriteSettings("[KVCONFIG]\r\nDataFile=plant.xls\r\n[GROUPS]\r\nA=1\r\n");
        }
        Workbook wb = PlantWorkbook(c.name == "version too high"  ? 6
                                    : c.name == "version too low" ? 2
                                                                  : 4);
        if (c.name == "bad global sheet")
            wb.sheets[0].SetText(2, 1, "Application");
        WriteWorkbook(wb);
        ProcessResult run = Compile();
        EXPECT_EQ(run.exit_code, 10) << c.name;
        EXPECT_EQ(run.err, c.message) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(Output(), "earlier output") << c.name;
    }
}

TEST_F(BatchTest, DamagedFilesAreReportedAndLoseNothing) {
    for (const std::string what : {"workbook", "application"}) {
        // Restores the good files that the previous pass damaged.
        SetUp();
        tmp_.Write("project/plant.src", "earlier output");
        if (what == "workbook")
            tmp_.Write("project/plant.xls", std::string("\xD0\xCF\x11\xE0 broken", 11));
        else
            tmp_.Write("pg5libs/App/plant.ravo", std::string("\x01\x02garbage\r\n\xFF\xFE", 13));
        ProcessResult run = Compile();
        EXPECT_NE(run.exit_code, 0) << what;
        // The message names what is wrong with which file.
        const std::string named =
            what == "workbook" ? "cannot open the data file : \n" + project_ + sep_ + "plant.xls\n"
                               : "RAVO file not available for application : plant\n";
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
        EXPECT_EQ(Output(), "earlier output") << what;
        // The summary ends standard error.
        const std::string summary =
            what == "workbook"
                ? "kvconfigc: compile refused: Excel Error, cannot open the data file : " +
                      project_ + sep_ + "plant.xls\n"
                : "kvconfigc: compile refused: RAVO file not available for application : plant\n";
        ASSERT_GE(run.err.size(), summary.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - summary.size()), summary) << run.err;
        // The first "kvconfigc:" on standard error must be where the summary starts, so no earlier
        // summary line appears.
        EXPECT_EQ(run.err.find("kvconfigc:"), run.err.size() - summary.size()) << run.err;
    }
}

TEST_F(BatchTest, AnApplicationNotInTheCatalogueShowsTheSearchReport) {
    Workbook wb = PlantWorkbook();
    // An application name with no matching application file, which triggers the search report.
    wb.sheets[0].SetText(2, 2, "pumps");
    WriteWorkbook(wb);
    ProcessResult run = Compile();
    EXPECT_EQ(run.exit_code, 10);
    EXPECT_EQ(run.out, "");
    const std::string message =
        "exclamation: TARVEL Configurator \nRAVO file not available for application : pumps\n";
    ASSERT_EQ(run.err.rfind(message, 0), 0u) << run.err;
    auto libs = [&](const std::string& rest) { return NativePath(root_ + "/pg5libs/" + rest); };
    const std::string report = run.err.substr(message.size());
    // After the message: the report, then the summary.
    EXPECT_EQ(report.rfind("Catalogue search report:\n", 0), 0u) << report;
    for (const std::string& line : std::vector<std::string>{
             "\nScan Directory : '" + libs("App/") + "'\n",
             "\n - Test File '" + libs("App/plant.ravo") + "' -> OK\n",
             "\nScan Directory : '" + libs("Std/") + "'\n",
             "\nScan Directory : '" + libs("Usr/") + "'\n",
             "\n1 RAVO File(s)\nkvconfigc: compile refused: RAVO file not available for "
             "application : pumps\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    // The report must use only line feeds.
    EXPECT_EQ(report.find("\r"), std::string::npos);
    // Standard error must not end with a blank line.
    EXPECT_EQ(report.substr(report.size() - 2).find("\n\n"), std::string::npos);
}

TEST_F(BatchTest, UnloadableSettingsNeedTheWindowedProgram) {
    tmp_.Write("project/plant.src", "earlier output");
    // An empty file, a wildcard data file and binary bytes all need the windowed program, and each
    // exits with code 2.
    for (const std::string content : {"", "[KVCONFIG]\r\nDataFile=*\r\n", "\x01\x02\x03"}) {
        WriteSettings(content);
        ProcessResult run = Compile();
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find("kvconfig"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("new configuration"), std::string::npos) << run.err;
        EXPECT_EQ(
            run.err.rfind("kvconfigc: the settings file " + project_ + sep_ + "plant.kvcf", 0), 0u)
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Output(), "earlier output");
        // Refusing the settings must leave the file byte for byte as it was.
        EXPECT_EQ(ReadFile(project_ + sep_ + "plant.kvcf"), content);
    }
    fs::remove(project_ + sep_ + "plant.kvcf");
    ProcessResult run = Compile();
    EXPECT_EQ(run.exit_code, 2);
    // A missing settings file is not created by the refusal.
    EXPECT_FALSE(fs::exists(project_ + sep_ + "plant.kvcf"));
}

}  // namespace
}  // namespace kv
