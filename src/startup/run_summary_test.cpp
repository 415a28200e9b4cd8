/*
 * Tests the run-summary pieces against fixed inputs: MessageRecorder over a recording dialogs
 * double, the log and text scanners with case tables, and RunSummary with a table pairing start-up
 * results, messages and compile records with the expected line. ConsoleCompileWindow runs a fake
 * compile writing to a temporary file, checking both the printed log and the record it fills.
 * Table tests stream each case's name into the failure so a failing row can be told apart.
 */
#include "startup/run_summary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

TEST(MessageRecorder, PassesEveryBoxOnAndKeepsTheLastThatIsMoreThanInformation) {
    // shown records every box, beep, clipboard text and prompt, so the forwarding can be checked
    // after all calls.
    RecordingDialogs shown;
    MessageRecorder recorder(shown);
    // Before any box last_message is nullopt, not an empty string.
    EXPECT_FALSE(recorder.last_message);
    // An Information box is forwarded but leaves last_message unset.
    recorder.Message("Command Line from text file = x", Icon::Information);
    EXPECT_FALSE(recorder.last_message);
    recorder.Message("Invalid PG5 version : 0", Icon::Exclamation);
    // A later Information box does not replace the Exclamation text kept before it.
    recorder.Message("Cryptage successful !", Icon::Information);
    EXPECT_EQ(recorder.last_message, "Invalid PG5 version : 0");
    // Icon::None counts as more than information, since only Information is skipped.
    recorder.Message("Registry error", Icon::None);
    EXPECT_EQ(recorder.last_message, "Registry error");
    // The queued answer must come back through the recorder, and a question box's text is kept
    // like any other.
    shown.answers.push_back(Answer::Cancel);
    EXPECT_EQ(recorder.Message("Overwrite ?", Icon::Exclamation, "T", Buttons::OkCancel),
              Answer::Cancel);
    EXPECT_EQ(recorder.last_message, "Overwrite ?");
    recorder.Beep();
    recorder.SetClipboard("report");
    shown.inputs.push_back("typed");
    EXPECT_EQ(recorder.InputBox("Name ?", "T", "d"), "typed");
    // All five boxes reached the shown port in order, the Information ones included; index 4 is
    // the OkCancel box.
    EXPECT_EQ(shown.Texts(), (std::vector<std::string>{
                                 "Command Line from text file = x", "Invalid PG5 version : 0",
                                 "Cryptage successful !", "Registry error", "Overwrite ?"}));
    EXPECT_EQ(shown.boxes[4].title, "T");
    EXPECT_EQ(shown.boxes[4].buttons, Buttons::OkCancel);
    EXPECT_EQ(shown.beeps, 1);
    EXPECT_EQ(shown.clipboard, "report");
    EXPECT_EQ(shown.prompts, std::vector<std::string>{"Name ?"});
}

TEST(FatalReportLine, TakesTheFirstLineOfTheReport) {
    // A common log start that the cases extend with CR LF breaks.
    const std::string start = "Data file : /p/w.xls\r\n\r\nCompiling sheet : Pumps";
    // Cases cover no marker, one report line, colon joining, a colon line with only a blank after
    // it, no abort line, the marker alone, the fallback to the line before the abort, and
    // Windows-1252 bytes kept unconverted.
    struct Case {
        const char* name;
        std::string log;
        std::string line;
    } cases[] = {
        {"no report", start + "\r\nTotal compiled lines : 2\r\n\r\nCompilation successful !", ""},
        {"empty log", "", ""},
        {"one line",
         start + "\r\n***** FATAL ERROR *****\r\nNo CLC column in Configuration File"
                 "\r\n\r\nCompilation aborted !",
         "No CLC column in Configuration File"},
        {"a line ending in a colon takes the next one",
         start + "\r\n***** FATAL ERROR *****\r\nNumber of columns not correct : \r\n"
                 "Missing column : Power\r\nMissing column : Name\r\n\r\nCompilation aborted !",
         "Number of columns not correct : Missing column : Power"},
        {"a colon line with nothing after it",
         start + "\r\n***** FATAL ERROR *****\r\nNumber of columns not correct : \r\n\r\n"
                 "Compilation aborted !",
         "Number of columns not correct :"},
        {"the writing error, without the aborted line",
         start + "\r\nOutput file : /p/w.src\r\n***** FATAL ERROR *****\r\n"
                 "Writing error of the compiled file.",
         "Writing error of the compiled file."},
        {"the fatal line alone", start + "\r\n***** FATAL ERROR *****", ""},
        {"the parameter builder's report",
         start + "\r\ncolumn found : Name\r\n\r\nBad RidiZazi Format in row 3\r\n\r\n"
                 "Compilation aborted !",
         "Bad RidiZazi Format in row 3"},
        {"Windows-1252 kept",
         start + "\r\n***** FATAL ERROR *****\r\nMissing column : D\xE9"
                 "bit",
         "Missing column : D\xE9"
         "bit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FatalReportLine(c.log), c.line) << c.name;
}

TEST(OneLine, JoinsTheLinesOfAMessage) {
    EXPECT_EQ(OneLine(""), "");
    EXPECT_EQ(OneLine("Invalid PG5 version : 0"), "Invalid PG5 version : 0");
    // A lone CR splits like CR LF, and the break becomes one blank.
    EXPECT_EQ(OneLine("Configuration File not found :\r/p/missing.xls"),
              "Configuration File not found : /p/missing.xls");
    // Blank lines vanish rather than adding blanks, while the two blanks inside "Maximum  :" stay,
    // since only line ends are trimmed.
    EXPECT_EQ(OneLine("Version not supported !\r\n\r\nFile version : 6\rMaximum  : 5\n\n"),
              "Version not supported ! File version : 6 Maximum  : 5");
    // A line of blanks only is dropped and each other line is trimmed at both ends.
    EXPECT_EQ(OneLine("  \r\n Bad command line argument!\r x \r"), "Bad command line argument! x");
    // Each byte above 0x7F becomes a two-byte UTF-8 sequence after joining.
    EXPECT_EQ(OneLine("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
}

TEST(ReportLines, PrintsTheSearchReportLineByLine) {
    EXPECT_EQ(ReportLines(""), "");
    // The leading blank line goes, the inner blank line stays as an empty line, and a "\n" is
    // added to the last line that had none.
    EXPECT_EQ(ReportLines("\r\nSearch RAVO Files in the VERavudirozudu Directory ...\r\n"
                          "Scan Directory : '/opt/'\r\n - Test File '/opt/a.ravo' -> OK\r\n"
                          "\r\n1 RAVO File(s)"),
              "Search RAVO Files in the VERavudirozudu Directory ...\n"
              "Scan Directory : '/opt/'\n - Test File '/opt/a.ravo' -> OK\n\n1 RAVO File(s)\n");
    // Trailing blank lines are dropped too, and each kept line is converted.
    EXPECT_EQ(ReportLines("\r\n\r\nA\xE9\r\n\r\n"), "A\xC3\xA9\n");
}

TEST(ApplicationNotCatalogued, OnlyWhenTheCompileWasRefusedForIt) {
    // With one base name in the catalogue, any other name is not found.
    ApplicationCatalogue catalogue;
    catalogue.count = 1;
    catalogue.entries[1].file_base_name = "plant";
    CompileRecord none;
    CompileRecord ran;
    ran.outcome = CompileOutcome{CompileEnding::Success, 0, true};
    // No outcome and an unknown name: refused for the catalogue.
    EXPECT_TRUE(ApplicationNotCatalogued(catalogue, "other", none));
    // A name differing only in case is found, so it is not reported.
    EXPECT_FALSE(ApplicationNotCatalogued(catalogue, "PLANT", none));
    // The global sheet was not read: the refusal came earlier.
    EXPECT_FALSE(ApplicationNotCatalogued(catalogue, "", none));
    // A recorded outcome means the compile ran, so the catalogue cannot have refused it.
    EXPECT_FALSE(ApplicationNotCatalogued(catalogue, "other", ran));
}

TEST(RunSummary, SaysWhyTheRunEndedWithItsExitCode) {
    struct Case {
        const char* name;
        StartupResult result;
        std::optional<std::string> message;
        std::optional<CompileOutcome> outcome;
        std::string fatal;
        std::string refusal;
        std::string summary;
    };
    // Each result built here has kind Settings unless changed, so only its flags and exit code
    // steer the summary.
    auto exit = [](int code) {
        StartupResult r;
        r.exit_code = code;
        r.command_kind = CommandKind::Settings;
        return r;
    };
    // A refused batch request: kind None, exit code 2 and batch_refused set.
    StartupResult refused = exit(2);
    refused.command_kind = CommandKind::None;
    refused.batch_refused = true;
    // Exit code 1 with scrambled set, which RunSummary tests before the group-settings check that
    // also uses 1.
    StartupResult scramble = exit(1);
    scramble.scrambled = true;
    StartupResult unavailable = exit(kExitUnavailable);
    unavailable.unavailable_step = "batch compile";
    using E = CompileEnding;
    // Contains a lone CR, so each use shows the message folded into one line.
    const std::string seen = "Configuration File not found :\r/p/missing.xls";
    // Exit code 0 rows give an empty summary even with a message or outcome present; the others
    // cover each branch of RunSummary and each CompileEnding.
    const Case cases[] = {
        {"success", exit(0), seen, CompileOutcome{E::Success, 0, true}, "", "", ""},
        {"start information", exit(0), "Invalid PG5 version : 0", std::nullopt, "", "", ""},
        {"warnings", exit(10), std::nullopt, CompileOutcome{E::Success, 2, false}, "", "",
         "compile ended with 2 warnings; the output file /p/plant.src is written"},
        {"one warning", exit(10), std::nullopt, CompileOutcome{E::Success, 1, false}, "", "",
         "compile ended with 1 warning; the output file /p/plant.src is written"},
        {"fatal report", exit(10), std::nullopt, CompileOutcome{E::Aborted, 0, false},
         "No CLC column in Configuration File", "",
         "compile failed: No CLC column in Configuration File"},
        {"fatal report in Windows-1252", exit(10), std::nullopt,
         CompileOutcome{E::Aborted, 0, false},
         "Missing column : D\xE9"
         "bit",
         "",
         "compile failed: Missing column : D\xC3\xA9"
         "bit"},
        {"aborted without a report", exit(10), std::nullopt, CompileOutcome{E::Aborted, 0, false},
         "", "", "compile failed: compilation aborted"},
        {"overflow report", exit(10), std::nullopt, CompileOutcome{E::OverflowReport, 0, false},
         "Overflow when redim Indexed Rows.", "",
         "compile failed: Overflow when redim Indexed Rows."},
        {"writing error", exit(10), std::nullopt, CompileOutcome{E::WritingError, 0, false},
         "Writing error of the compiled file.", "",
         "compile failed: Writing error of the compiled file."},
        {"canceled", exit(10), std::nullopt, CompileOutcome{E::Canceled, 0, false}, "", "",
         "compile canceled; no output file is written"},
        {"missing data sheet", exit(10), std::nullopt,
         CompileOutcome{E::MissingDataSheet, 0, false}, "", "",
         "compile failed: no data sheet of the application is in the workbook"},
        {"workbook not opened", exit(10), "cannot open the data file : \r/p/plant.xls",
         CompileOutcome{E::WorkbookNotOpened, 0, true}, "", "",
         "compile failed: cannot open the data file : /p/plant.xls"},
        {"refused by a check", exit(10), seen, std::nullopt, "", "",
         "compile refused: Configuration File not found : /p/missing.xls"},
        {"refused without a message", exit(10), std::nullopt, std::nullopt, "", "",
         "compile refused: no reason given"},
        {"group settings", exit(1),
         "The group settings cannot be read from the settings file :\r/p/plant.kvcf", std::nullopt,
         "", "",
         "batch compile not started: The group settings cannot be read from the settings "
         "file : /p/plant.kvcf"},
        {"batch request refused", refused, "Invalid PG5 version : 0", std::nullopt, "", "",
         "batch compile not started: Invalid PG5 version : 0"},
        {"bad argument", refused, "Bad command line argument!\rfoo", std::nullopt, "", "",
         "batch compile not started: Bad command line argument! foo"},
        {"the program's own refusal", exit(2), "Registry error", std::nullopt, "",
         "start it with kvconfig", "start it with kvconfig"},
        {"scrambling failed", scramble, "Fichier introuvable", std::nullopt, "", "",
         "scrambling failed: Fichier introuvable"},
        {"unavailable", unavailable, std::nullopt, std::nullopt, "", "",
         "the batch compile is not available in this build; nothing was compiled"},
    };
    for (const auto& c : cases) {
        // Built per case; the input holds references to it and to c.message, so both must live
        // through the call.
        CompileRecord compile{c.outcome, c.fatal};
        EXPECT_EQ(RunSummary({c.result, c.message, compile, "/p/plant.src", c.refusal}), c.summary)
            << c.name;
    }
}

TEST(ConsoleCompileWindow, PrintsTheLogAndKeepsTheOutcome) {
    testing::TempDir dir;
    // The window writes into a temporary file so the printed log can be read back.
    const std::string path = dir / "log.txt";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    CompileRecord record;
    auto window = ConsoleCompileWindow(record, out);
    // The fake compile returns 3 warnings while Finished was given 0, showing the record keeps the
    // returned outcome.
    window([](CompileView& view) {
        view.RunStarted("Data file : w.xls");
        view.LogLine("***** FATAL ERROR *****");
        view.LogLine("No CLC column in Configuration File");
        view.Finished(CompileEnd{CompileEnding::Aborted, 0, "Data", false});
        return CompileOutcome{CompileEnding::Aborted, 3, false};
    });
    // Closed before reading, so buffered output reaches the file.
    std::fclose(out);
    ASSERT_TRUE(record.outcome);
    EXPECT_EQ(record.outcome->ending, CompileEnding::Aborted);
    EXPECT_EQ(record.outcome->warnings, 3);
    // The fatal line comes from the view's log, not from the outcome.
    EXPECT_EQ(record.fatal_line, "No CLC column in Configuration File");
    // The expected text shows LF line ends and, after Finished with an Aborted ending, a blank
    // line and the abort line.
    EXPECT_EQ(testing::ReadFile(path),
              "Data file : w.xls\n***** FATAL ERROR *****\nNo CLC column in Configuration "
              "File\n\nCompilation aborted !\n");
}

}  // namespace
}  // namespace kv
