/*
 * Tests InterpretCommandLine row by row against expected values and messages, and tests
 * FindProgramOption and JoinArguments. Check runs one row with fresh ProgramValues and
 * RecordingDialogs. It compares the result, the recorded boxes and each value the interpretation
 * sets. The INI tests write KVConfig.ini into a temporary program folder before each row. The
 * grammar tables use Linux paths and are skipped on Windows.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "environment/ini_file.h"
#include "environment/paths.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

// Expectations name only what differs from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kv {
namespace {

using testing::TempDir;
using Messages = std::vector<std::pair<std::string, Icon>>;

// Reduces the recorded boxes to pairs of text and icon, so a whole message list compares in one
// expectation.
Messages MessagesOf(const RecordingDialogs& dialogs) {
    Messages m;
    for (const auto& b : dialogs.boxes)
        m.emplace_back(b.text, b.icon);
    return m;
}

// Positional rows fill these fields in this order, so the order must match every table: kind,
// command line, batch, version, version text, project folder, project name, workbook extension,
// messages, scramble path.
struct Expected {
    CommandKind kind = CommandKind::None;
    std::string command_line;
    // Compared with both values.batch and the result's batch_requested.
    bool batch = false;
    std::int32_t pg5 = 0;
    std::string pg5_text;
    std::string project_directory;
    std::string project_name;
    std::string workbook_extension;
    Messages messages;
    std::string scramble_path;  // non-empty: " -cpt"
};

struct Case {
    const char* name;
    std::string line;
    Expected expected;
};

const Messages kNoMessages;
// The one message a failed range check produces, holding the version as IntText writes it.
Messages Invalid(const std::string& number) {
    return {{"Invalid PG5 version : " + number, Icon::Exclamation}};
}

// The input is built from three fields, so settings_without_pg5 stays false in every row that goes
// through Check.
void Check(const Case& c, const std::string& program_directory, const std::string& cwd) {
    ProgramValues values;
    RecordingDialogs dialogs;
    CommandLineResult r = InterpretCommandLine(values, {program_directory, cwd, c.line}, dialogs);
    const Expected& e = c.expected;
    EXPECT_EQ(r.kind, e.kind) << c.name;
    EXPECT_EQ(r.scramble, !e.scramble_path.empty()) << c.name;
    EXPECT_EQ(r.scramble_path, e.scramble_path) << c.name;
    EXPECT_EQ(r.batch_requested, e.batch) << c.name;
    EXPECT_EQ(MessagesOf(dialogs), e.messages) << c.name;
    // The INI path is expected under its usual spelling joined with "/", since no folder used here
    // holds a differently spelled file.
    EXPECT_EQ(values.kvconfig_ini_path, program_directory + "/KVConfig.ini") << c.name;
    // A scramble returns before the PG5 values and the project fields are settled, so only the
    // result fields and the INI path are compared for it.
    if (!e.scramble_path.empty())
        return;
    EXPECT_EQ(values.command_line, e.command_line) << c.name;
    EXPECT_EQ(values.batch, e.batch) << c.name;
    EXPECT_EQ(values.pg5_version, e.pg5) << c.name;
    EXPECT_EQ(values.pg5_version_text, e.pg5_text) << c.name;
    EXPECT_EQ(values.project_directory, e.project_directory) << c.name;
    EXPECT_EQ(values.project_name, e.project_name) << c.name;
    EXPECT_EQ(values.workbook_extension, e.workbook_extension) << c.name;
}

// The windowed program opens a settings file given alone, as a desktop starts
// it; anything else keeps the version check.
TEST(InterpretCommandLine, ADesktopOpensASettingsFileWithoutAPg5Version) {
#if defined(_WIN32)
    // The path must be full on each platform, or the line would be joined to "/work".
    const std::string p = "C:\\p";  // a full path there
#else
    const std::string p = "/p";
#endif
    struct DesktopCase {
        std::string line;
        bool allowed;  // settings_without_pg5
        CommandKind kind;
        Messages messages;
    };
    // Only the first two rows open the file. Turning the flag off, adding a batch switch, adding a
    // PG5 key, or naming a workbook each bring back the version check.
    const DesktopCase cases[] = {
        {p + "/plant.kvcf", true, CommandKind::Settings, kNoMessages},
        {"\"" + p + "/my plant.kvcf\"", true, CommandKind::Settings, kNoMessages},
        {p + "/plant.kvcf", false, CommandKind::None, Invalid("0")},
        {p + "/plant.kvcf -cmp", true, CommandKind::None, Invalid("0")},
        {p + "/plant.kvcf PG5=12", true, CommandKind::None, Invalid("12")},
        {p + "/plant.xls", true, CommandKind::None, Invalid("0")},
    };
    TempDir program;
    for (const DesktopCase& c : cases) {
        SCOPED_TRACE(c.line);
        ProgramValues values;
        RecordingDialogs dialogs;
        CommandLineInput input{program.path(), "/work", c.line, c.allowed};
        EXPECT_EQ(InterpretCommandLine(values, input, dialogs).kind, c.kind);
        EXPECT_EQ(MessagesOf(dialogs), c.messages);
        if (c.kind == CommandKind::Settings) {
            EXPECT_EQ(values.pg5_version, 0);
            EXPECT_EQ(values.pg5_version_text, "");
            // The project folder is the part before the last separator, whichever separator the
            // line used.
            EXPECT_EQ(values.project_directory, p);
        }
    }
}

TEST(InterpretCommandLine, FollowsTheGrammar) {
#if defined(_WIN32)
    GTEST_SKIP() << "a table of Linux paths (\"/p\" is not a full path on Windows)";
#endif
    // With no KVConfig.ini present, the process line is interpreted as given.
    TempDir program;  // no KVConfig.ini in it
    // Relative paths are joined to this folder; the expected command lines show it followed by
    // "/".
    const std::string cwd = "/work/plants";
    // Rows worth noting: "only quotes" passes the empty-line test, because quotes are removed
    // after it, and then fails the version check with an empty command line. "the last PG5=
    // counts" leaves the earlier key in both path and name. "-cmp in the middle" stays inside a
    // settings path but spoils a workbook. "name shorter than .kvcf" finds ".kvcf" in a folder
    // name and gives an empty project name. Paths made on Windows count as full and come out with
    // "/" in the project folder.
    const Case cases[] = {
        {"empty line", "", {.project_directory = cwd}},
        {"blanks only", "   ", {.project_directory = cwd}},
        {"quoted settings path from PG5, batch",
         "\"C:\\p\\plant.kvcf\" PG5=21265 -cmp",
         {CommandKind::Settings, "C:\\p\\plant.kvcf", true, 21, "21265", "C:/p", "plant"}},
        {"relative settings path",
         "plant.kvcf PG5=21265",
         {CommandKind::Settings, cwd + "/plant.kvcf", false, 21, "21265", cwd, "plant"}},
        {"relative path in a subfolder",
         "sub\\plant.kvcf PG5=21265",
         {CommandKind::Settings, cwd + "/sub\\plant.kvcf", false, 21, "21265", cwd + "/sub",
          "plant"}},
        {"absolute path",
         "/srv/p/Plant.KVCF PG5=25",
         {CommandKind::Settings, "/srv/p/Plant.KVCF", false, 25, "25", "/srv/p", "Plant"}},
        {"UNC path",
         "\\\\server\\p\\plant.kvcf PG5=25",
         {CommandKind::Settings, "\\\\server\\p\\plant.kvcf", false, 25, "25", "//server/p",
          "plant"}},
        {"path with blanks, quoted",
         "\"/srv/my plants/a b.kvcf\" PG5=21265",
         {CommandKind::Settings, "/srv/my plants/a b.kvcf", false, 21, "21265", "/srv/my plants",
          "a b"}},
        {"path with blanks, whole argument",
         "/srv/my plants/a b.kvcf PG5=21265 -cmp",
         {CommandKind::Settings, "/srv/my plants/a b.kvcf", true, 21, "21265", "/srv/my plants",
          "a b"}},
        {"switch and key in any case",
         "plant.kvcf pg5=21265 -CmP",
         {CommandKind::Settings, cwd + "/plant.kvcf", true, 21, "21265", cwd, "plant"}},
        {"text after the version is dropped",
         "plant.kvcf PG5=21265 extra",
         {CommandKind::Settings, cwd + "/plant.kvcf", false, 21, "21265 extra", cwd, "plant"}},
        {"the last PG5= counts",
         "PG5=99 plant.kvcf PG5=20",
         {CommandKind::Settings, cwd + "/PG5=99 plant.kvcf", false, 20, "20", cwd, "PG5=99 plant"}},
        {"-cmp in the middle stays in the path",
         "plant.kvcf -cmp PG5=21",
         {CommandKind::Settings, cwd + "/plant.kvcf -cmp", false, 21, "21", cwd, "plant.kvcf"}},
        {"-cmp in the middle breaks a workbook",
         "plant.xls -cmp PG5=21",
         {CommandKind::None,
          "plant.xls -cmp",
          false,
          21,
          "21",
          "",
          "",
          "",
          {{"Bad command line argument!\rplant.xls -cmp", Icon::Critical}}}},
        {"workbook .xls",
         "\"/p/Plant.XLS\" PG5=21265",
         {CommandKind::Workbook, "/p/Plant.XLS", false, 21, "21265", "", "", ".xls"}},
        {"workbook .sxc, batch",
         "w.sxc PG5=29 -cmp",
         {CommandKind::Workbook, "w.sxc", true, 29, "29", "", "", ".sxc"}},
        {"workbook .xlsx",
         "/p/Plant.XLSX PG5=21",
         {CommandKind::Workbook, "/p/Plant.XLSX", false, 21, "21", "", "", ".xlsx"}},
        {"workbook .xlsm, batch",
         "m.xlsm PG5=21 -cmp",
         {CommandKind::Workbook, "m.xlsm", true, 21, "21", "", "", ".xlsm"}},
        {"workbook .ods",
         "c.ods PG5=21",
         {CommandKind::Workbook, "c.ods", false, 21, "21", "", "", ".ods"}},
        {"workbook without PG5=",
         "plant.xls",
         {.command_line = "plant.xls", .messages = Invalid("0")}},
        {"PG5=12 rejected",
         "plant.kvcf PG5=12",
         {CommandKind::None, "plant.kvcf", false, 12, "12", "", "", "", Invalid("12")}},
        {"PG5=13 accepted",
         "plant.kvcf PG5=13",
         {CommandKind::Settings, cwd + "/plant.kvcf", false, 13, "13", cwd, "plant"}},
        {"PG5=29 accepted",
         "plant.kvcf PG5=29",
         {CommandKind::Settings, cwd + "/plant.kvcf", false, 29, "29", cwd, "plant"}},
        {"PG5=30 rejected",
         "plant.kvcf PG5=30",
         {CommandKind::None, "plant.kvcf", false, 30, "30", "", "", "", Invalid("30")}},
        {"PG5=2.1 reads 2",
         "plant.kvcf PG5=2.1",
         {CommandKind::None, "plant.kvcf", false, 2, "2.1", "", "", "", Invalid("2")}},
        {"PG5= without a number",
         "plant.kvcf PG5=",
         {CommandKind::None, "plant.kvcf", false, 0, "", "", "", "", Invalid("0")}},
        {"PG5= in hexadecimal form",
         "plant.kvcf PG5=&H",
         {CommandKind::None, "plant.kvcf", false, 0, "&H", "", "", "", Invalid("0")}},
        {"unknown file type",
         "plant.txt PG5=21",
         {CommandKind::None,
          "plant.txt",
          false,
          21,
          "21",
          "",
          "",
          "",
          {{"Bad command line argument!\rplant.txt", Icon::Critical}}}},
        {"too short for a switch", "-cmp", {.command_line = "-cmp", .messages = Invalid("0")}},
        {"-cpt without a file", "-cpt", {.command_line = "-cpt", .messages = Invalid("0")}},
        {"-cpt before -cmp is no scramble",
         "x.txt -cpt -cmp",
         {CommandKind::None, "x.txt -cpt", true, 0, "", "", "", "", Invalid("0")}},
        {"only quotes", "\"\"", {.messages = Invalid("0")}},
        {"UTF-8 path",
         "/p/Pl\xC3\xA4ne.kvcf PG5=21",
         {CommandKind::Settings, "/p/Pl\xC3\xA4ne.kvcf", false, 21, "21", "/p", "Pl\xC3\xA4ne"}},
        {"UTF-8 in a message",
         "Pl\xC3\xA4ne.txt PG5=21",
         {CommandKind::None,
          "Pl\xC3\xA4ne.txt",
          false,
          21,
          "21",
          "",
          "",
          "",
          {{"Bad command line argument!\rPl\xE4ne.txt", Icon::Critical}}}},
        {"name shorter than .kvcf",
         "/p/.kvcf/x PG5=21",
         {CommandKind::Settings, "/p/.kvcf/x", false, 21, "21", "/p/.kvcf", ""}},
        {"scramble", "plant.txt -cpt", {.scramble_path = "plant.txt"}},
        {"scramble, any case, quoted, blanks",
         "\"/p/my plant.txt\"  -CPT",
         {.scramble_path = "/p/my plant.txt"}},
        {"scramble a Windows-made path", "lib\\pumps.txt -cpt", {.scramble_path = "lib/pumps.txt"}},
    };
    // Every row shares the same folders but gets fresh values and dialogs in Check, so no row
    // affects another.
    for (const auto& c : cases)
        Check(c, program.path(), cwd);
}

TEST(InterpretCommandLine, TakesTheCommandFromKVConfigIni) {
#if defined(_WIN32)
    GTEST_SKIP() << "a table of Linux paths (\"/p\" is not a full path on Windows)";
#endif
    // One program folder serves every row; Write replaces the file before each.
    TempDir program;
    const std::string dir = program.path();
    const std::string cwd = "/work";
    // Each row carries the file text and the process line. The loop copies the row's name and line
    // into its Case, so that Case starts with two empty fields.
    struct IniCase {
        const char* name;
        std::string ini;
        std::string process_line;
        Case c;
    } cases[] = {
        {"relative to the program folder",
         "[VERavudirozudu]\r\nCommand=\\test\\plant.kvcf PG5=21265\r\n",
         "",
         {"",
          "",
          {CommandKind::Settings,
           dir + "\\test\\plant.kvcf",
           false,
           21,
           "21265",
           dir + "/test",
           "plant",
           "",
           {{"Command Line from text file = " + dir + "\\test\\plant.kvcf PG5=21265",
             Icon::Information}}}}},
        {"replaces the process command line",
         "[veravudirozudu]\r\ncommand =  other.kvcf PG5=22 -cmp  \r\n",
         "ignored.kvcf PG5=21",
         {"",
          "",
          {CommandKind::Settings,
           cwd + "/other.kvcf",
           true,
           22,
           "22",
           cwd,
           "other",
           "",
           {{"Command Line from text file = other.kvcf PG5=22 -cmp", Icon::Information}}}}},
        {"empty command: no replacement",
         "[VERavudirozudu]\r\nCommand=\r\n[StartInfo]\r\nA=1\r\n",
         "p.kvcf PG5=21",
         {"", "", {CommandKind::Settings, cwd + "/p.kvcf", false, 21, "21", cwd, "p"}}},
        {"no such section",
         "[Other]\r\nCommand=x.kvcf PG5=21\r\n",
         "",
         {"", "", {.project_directory = cwd}}},
        {"scramble from the file",
         "[VERavudirozudu]\r\nCommand=\\lib\\a.txt -cpt\r\n",
         "",
         {"",
          "",
          {.messages = {{"Command Line from text file = " + dir + "\\lib\\a.txt -cpt",
                         Icon::Information}},
           .scramble_path = dir + "/lib/a.txt"}}},
    };
    // Rows are taken by reference because the loop writes into each. A leading backslash joins the
    // value to the program folder, which is a full path, so the current folder is not used.
    // Section and key match in any case, and the value is trimmed. An empty Command keeps the
    // process line and shows no message.
    for (auto& ic : cases) {
        program.Write("KVConfig.ini", ic.ini);
        ic.c.name = ic.name;
        ic.c.line = ic.process_line;
        Check(ic.c, dir, cwd);
    }
}

TEST(InterpretCommandLine, FindsKVConfigIniInAnyLetterCase) {
    TempDir program;
    const std::string ini =
        program.Write("kvconfig.INI", "[VERavudirozudu]\r\nCommand=a.xls PG5=21\r\n");
    ProgramValues values;
    RecordingDialogs dialogs;
    // The process line is empty, so the command must come from the file found under the other
    // spelling.
    CommandLineResult r = InterpretCommandLine(values, {program.path(), "/w", ""}, dialogs);
    // Where case does not count, the usual spelling already names the file.
    EXPECT_EQ(values.kvconfig_ini_path, kPathsCaseSensitive ? ini : program / "KVConfig.ini");
    EXPECT_EQ(r.kind, CommandKind::Workbook);
    EXPECT_EQ(values.command_line, "a.xls");
}

TEST(InterpretCommandLine, KVConfigIniOverTheSizeLimitIsACommandError) {
    TempDir program;
    const std::string ini =
        program.Write("KVConfig.ini", "[VERavudirozudu]\r\nCommand=a.xls PG5=21\r\n");
    // Growing the file past kMaxIniFileBytes without writing data makes Load fail, which sends the
    // call down the command-error path.
    std::filesystem::resize_file(ini, kMaxIniFileBytes + 1);  // sparse
    ProgramValues values;
    RecordingDialogs dialogs;
    // "b.xls" carries no switch, so no batch was asked for.
    CommandLineResult r = InterpretCommandLine(values, {program.path(), "/w", "b.xls"}, dialogs);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Command Error on " + ini);
    EXPECT_EQ(dialogs.boxes[0].icon, Icon::Critical);
    EXPECT_EQ(r.kind, CommandKind::None);
    EXPECT_FALSE(r.scramble);
    EXPECT_FALSE(r.batch_requested);
    // The arguments asked for a batch compile that cannot run.
    for (const char* line :
         {"b.xls PG5=21 -cmp", "\"/p/b.xls\" PG5=21 -CMP\"", "b.xls -cpt -cmp"}) {
        // A trailing quote becomes a blank and is trimmed away, so "-CMP\"" still ends the line. A
        // " -cpt" before " -cmp" does not hide the batch switch. The recorder keeps collecting
        // boxes across these calls, but only the result is checked.
        r = InterpretCommandLine(values, {program.path(), "/w", line}, dialogs);
        EXPECT_EQ(r.kind, CommandKind::None) << line;
        EXPECT_TRUE(r.batch_requested) << line;
    }
    // A switch mid-line, a switch without its blank and a longer word all fail to end the line
    // with " -cmp".
    for (const char* line : {"b.xls -cmp PG5=21", "-cmp", "b.xls PG5=21 -cmpx"}) {
        r = InterpretCommandLine(values, {program.path(), "/w", line}, dialogs);
        EXPECT_FALSE(r.batch_requested) << line;
    }
}

// Options match only whole arguments, exactly and in their case. The first option in argument
// order decides, even when a later argument is a known one.
TEST(FindProgramOption, OnlyWholeArgumentsAreOptions) {
    using O = ProgramOption;
    struct Case {
        std::vector<std::string> arguments;
        ProgramOption option;
        std::string argument;
    } cases[] = {
        {{}, O::None, ""},
        {{"/p/plant.kvcf", "PG5=21265", "-cmp"}, O::None, ""},
        {{"plant.txt", "-cpt"}, O::None, ""},
        {{"--help"}, O::Help, "--help"},
        {{"-h"}, O::Help, "-h"},
        {{"--version"}, O::Version, "--version"},
        {{"/p/plant.kvcf", "PG5=21265", "-cmp", "--help"}, O::Help, "--help"},
        {{"--version", "--help"}, O::Version, "--version"},
        {{"--foo"}, O::Unknown, "--foo"},
        {{"--"}, O::Unknown, "--"},
        {{"--HELP"}, O::Unknown, "--HELP"},
        {{"--help=x"}, O::Unknown, "--help=x"},
        {{"--name.kvcf", "PG5=21265", "-cmp"}, O::Unknown, "--name.kvcf"},
        {{"--foo", "--help"}, O::Unknown, "--foo"},
        // Part of an argument, or a path: no option.
        {{"./--name.kvcf", "PG5=21265", "-cmp"}, O::None, ""},
        {{"/p/my --help.kvcf", "PG5=21265"}, O::None, ""},
        {{"-help"}, O::None, ""},
        {{"-H"}, O::None, ""},
        {{"-v"}, O::None, ""},
        {{"-"}, O::None, ""},
        {{" --help"}, O::None, ""},
    };
    for (const auto& c : cases) {
        const ProgramOptionRequest r = FindProgramOption(c.arguments);
        // The joined arguments only label a row in the failure output.
        const std::string name = JoinArguments(c.arguments);
        EXPECT_EQ(r.option, c.option) << name;
        EXPECT_EQ(r.argument, c.argument) << name;
    }
}

TEST(JoinArguments, JoinsWithSingleBlanks) {
    EXPECT_EQ(JoinArguments(std::vector<std::string>{}), "");
    EXPECT_EQ(JoinArguments(std::vector<std::string>{"/p/my plant.kvcf", "PG5=21265", "-cmp"}),
              "/p/my plant.kvcf PG5=21265 -cmp");
    const char* argv[] = {"kvconfigc", "a", "", "b"};
    // The program name is skipped, and the empty argument still adds its blank.
    EXPECT_EQ(JoinArguments(4, argv), "a  b");
}

}  // namespace
}  // namespace kv
