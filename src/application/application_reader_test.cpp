/*
 * Exercises ReadApplicationFile end to end against scrambled application files written into a
 * temporary directory. The ReaderTest fixture owns the catalogue, program values, recording
 * dialogs and definition. Install scrambles plain text, writes it and appends a catalogue entry;
 * Read then builds a fresh context and calls the reader. The fixture's definition is never reset
 * between reads, so later reads inside one test see what earlier ones left, and several tests rely
 * on that. Failures are checked through the recorded message boxes, beeps and
 * definition.reader_error.
 */
#include "application/application_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "application/scrambling.h"
#include "environment/paths.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::TempDir;

// Scrambles each "\n"-separated line with its zero-based line number and ends it with "\r\n". A
// trailing "\n" adds no empty last line, because the loop stops once i reaches the size: "a\nb\n"
// and "a\nb" both give two lines, numbered 0 and 1.
std::string Scramble(const std::string& plain_lines) {
    std::string out;
    long long n = 0;
    std::size_t i = 0;
    while (i < plain_lines.size()) {
        std::size_t j = plain_lines.find('\n', i);
        if (j == std::string::npos)
            j = plain_lines.size();
        out += ScrambleLine(plain_lines.substr(i, j - i), n++) + "\r\n";
        i = j + 1;
    }
    return out;
}

// Smallest header the reader accepts. Its minimum version equals the fixture's program version
// 3.0.000, Versions holds the comma the reader needs, and DataSheet=1 means exactly one data point
// section must follow, which callers append as "[DataPoint1]\n".
const char* const kHeader =
    "[TARVEL_Configurator]\n"
    "KVCVersion=1.4.2\n"
    "MinConfVers=3.0.000\n"
    "AppName=Plant\n"
    "OutputFileName=plant.src\n"
    "OutputFilePath=PGCrtProj\n"
    "[SourceFile]\n"
    "Versions=1,3\n"
    "DataSheet=1\n";

// Each test gets a new fixture, but within a test the definition, catalogue and dialogs carry over
// between reads unless a test resets them by hand.
class ReaderTest : public ::testing::Test {
  protected:
    ReaderTest() {
        // version_text matches kHeader's MinConfVers, so the header passes the version check.
        // project_directory is checked later to show that the reader leaves program values
        // untouched.
        program.version_text = "3.0.000";
        program.workbook_extension = ".xls";
        program.project_directory = "/project";
    }

    // Installs plain text (lines separated by "\n") as a scrambled application file.
    std::string Install(const std::string& plain, const std::string& base = "plant") {
        // Always writes base + ".ravo" into the same directory, so installing twice under one base
        // reuses the path held by the first catalogue entry.
        std::string path = dir.Write(base + ".ravo", Scramble(plain));
        AddEntry(path, base);
        return path;
    }
    void AddEntry(const std::string& path, const std::string& base) {
        // The count is raised before use, so entries are 1-based: the first installed file is
        // entry 1, which is the index the reader passes to set_active_info_file.
        ++catalogue.count;
        catalogue.entries[catalogue.count].file_path = path;
        catalogue.entries[catalogue.count].file_base_name = base;
        catalogue.entries[catalogue.count].app_name = base;
    }

    // The info-file callback records each catalogue index it receives. The caption is changed so
    // tests can tell that the reader's boxes use context.window_title.
    bool Read(const std::string& base = "plant") {
        ApplicationReadContext context{
            base, catalogue, program, dialogs, def, [this](int i) { info_calls.push_back(i); }};
        context.window_title = "TARVEL Configurator for Plant";
        return ReadApplicationFile(context);
    }
    // def.dp is indexed from 1, as DP(1..dp_nbr).
    const DataPoint& Dp(int n) const { return def.dp[n]; }
    // Reads one data point section below the header and returns DP(1).
    const DataPoint& ReadSection(const std::string& keys) {
        // The returned reference aliases def.dp[1], so the next ReadSection overwrites what it
        // shows. Each call also adds another "plant" entry, but the first entry has the same path
        // and wins the lookup.
        Install(std::string(kHeader) + "[DataPoint1]\n" + keys);
        // When the read fails, the text of the first message box, if any, is streamed into the
        // failure.
        EXPECT_TRUE(Read()) << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text);
        return Dp(1);
    }

    TempDir dir;
    RecordingDialogs dialogs;
    ApplicationCatalogue catalogue;
    ProgramValues program;
    ApplicationDefinition def;
    std::vector<int> info_calls;
};

TEST_F(ReaderTest, ReadsACompleteFile) {
    Install(
        "; plant application\n"
        "[TARVEL_Configurator]\n"
        "KVCVersion=1.4.2\n"
        "MinConfVers= 2.0.000 \n"
        "AppName=Heating plant\n"
        "HelpFile=plant.pdf\n"
        "OutputFileName=plant.src\n"
        "OutputFilePath=pgcrtproj\n"
        "\n"
        "[DataGeneral]\n"
        "StartMacro=Start_Init, Start_Com\n"
        "EndMacro=End_All\n"
        "[SourceFile]\n"
        "Versions=2 , 5\n"
        "NewFileVers=4\n"
        "Template=templates\\plant.xls\n"
        "DataFileName=*\n"
        "DataSheet=2\n"
        "IncludeFile=plant.inc\n"
        "[UserInfo]\n"
        "Line one = kept  \n"
        ";not kept\n"
        "no equals sign\n"
        "[DataPoint1]\n"
        "DataTableName=Pumps\n"
        "Orientation=0\n"
        "MaxLines=300,40\n"
        "TextConstant=a, b\n"
        "TextSymbol=Sym1 \\RAM,Sym2\n"
        "TextLength=8\n"
        "FixDataRow=Name \\UC\\TL8, Address%R, Mode$opt\n"
        "VariableDataRow=Alarm#AL%note, Bad, Warn#WA\n"
        "AL=1,2,3,4\n"
        "wa=7\n"
        "MacroName=Pump\n"
        "MacroVersion=3\n"
        "MacroPlus=Mode%i, Speed\n"
        "MacroPlus=Extra\n"
        "BeforeMacro=; pumps\n"
        "AfterMacro=; end of pumps\n"
        "IncludeFile=pump.inc\n"
        "Init0=Name\n"
        "Init2=Mode\n"
        "[DataPoint2]\n"
        "DataTableName=Valves\n"
        "Orientation=3\n"
        "IndexedDataRow=Pos\\RJ, Limit\n"
        "Index=1,8\n"
        "MacroIdxStart=LOOP\n"
        "MacroIdxEnd=ENDLOOP\n");
    ASSERT_TRUE(Read()) << dialogs.boxes.at(0).text;
    EXPECT_TRUE(dialogs.boxes.empty());
    // The callback receives the 1-based catalogue index of the matched entry.
    EXPECT_EQ(info_calls, std::vector<int>{1});

    EXPECT_EQ(def.file_path, dir / "plant.ravo");
    EXPECT_EQ(def.app_version, "1.4.2");
    // The value is trimmed: " 2.0.000 " becomes "2.0.000".
    EXPECT_EQ(def.min_program_version, "2.0.000");
    EXPECT_EQ(def.app_name, "Heating plant");
    EXPECT_EQ(def.output_file_name, "plant.src");
    // output_file_path keeps the raw "pgcrtproj", while the project keyword, matched in any case,
    // leaves output_directory empty.
    EXPECT_EQ(def.output_file_path, "pgcrtproj");
    EXPECT_EQ(def.output_directory, "") << "PGCrtProj leaves the project directory";
    // StartMacro items are split on commas, trimmed and stored from index 1.
    ASSERT_EQ(def.start_macro_count, 2);
    EXPECT_EQ(def.start_macros[1], "Start_Init");
    EXPECT_EQ(def.start_macros[2], "Start_Com");
    ASSERT_EQ(def.end_macro_count, 1);
    EXPECT_EQ(def.end_macros[1], "End_All");
    // "2 , 5" is trimmed around each number.
    EXPECT_EQ(def.lowest_workbook_version, 2);
    EXPECT_EQ(def.highest_workbook_version, 5);
    EXPECT_EQ(def.new_workbook_version, 4);
    // Template is joined to the application file's folder, and its backslash becomes a path
    // separator.
    EXPECT_EQ(def.template_path, dir / "templates/plant.xls");
    // DataFileName=* builds AppName plus the workbook extension ("Heating plant" + ".xls") and
    // sets default_name_flag.
    EXPECT_EQ(def.default_data_file_name, "Heating plant.xls");
    EXPECT_TRUE(def.default_name_flag);
    EXPECT_EQ(def.dp_nbr, 2);
    EXPECT_EQ(def.global_include_file, "plant.inc");
    // UserInfo keeps lines raw, trailing blanks and lines without '=' included, and drops those
    // starting with ';'. Lines are stored from index 0.
    ASSERT_EQ(def.user_info_count, 2);
    EXPECT_EQ(def.user_info[0], "Line one = kept  ");
    EXPECT_EQ(def.user_info[1], "no equals sign");

    const DataPoint& p = Dp(1);
    EXPECT_EQ(p.data_table_name, "Pumps");
    EXPECT_EQ(p.max_lines_rows, 300);
    EXPECT_EQ(p.max_lines_calls, 40);
    // TextConstant items are not trimmed, so " b" keeps its blank.
    EXPECT_EQ(p.text_constants[0], "a");
    EXPECT_EQ(p.text_constants[1], " b");
    // The "\RAM" marker is removed from the symbol name and sets the matching text_symbol_ram
    // flag.
    EXPECT_EQ(p.text_symbols[0], "Sym1");
    EXPECT_TRUE(p.text_symbol_ram[0]);
    EXPECT_EQ(p.text_symbols[1], "Sym2");
    EXPECT_FALSE(p.text_symbol_ram[1]);
    // A single TextLength value fills both halves of all ten pairs.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(p.text_length_first[k], 8);
        EXPECT_EQ(p.text_length_second[k], 8);
    }
    ASSERT_EQ(p.fixed_count, 3);
    EXPECT_EQ(p.fixed[0].name, "Name");
    // "\UC\TL8" gives upper case and a text length of 8.
    EXPECT_EQ(p.fixed[0].letter_case, LetterCase::Upper);
    EXPECT_EQ(p.fixed[0].text_length, 8);
    EXPECT_EQ(p.fixed[1].name, "Address");
    EXPECT_EQ(p.fixed[1].percent.family, Placeholder::Plain);
    // The "$opt" suffix marks the row optional.
    EXPECT_TRUE(p.fixed[2].optional);
    // "Bad" has no '#' key and is dropped, which leaves two variable rows.
    ASSERT_EQ(p.variable_count, 2);
    EXPECT_EQ(p.variable[0].name, "Alarm");
    EXPECT_EQ(p.variable[0].key, "AL");
    EXPECT_EQ(p.variable[0].suffix, "note");
    // The AL key line fills p1..p4 in order. The lower-case "wa" line still matches key WA, and
    // its single value lands in p4.
    EXPECT_EQ(p.variable[0].p1, 1);
    EXPECT_EQ(p.variable[0].p2, 2);
    EXPECT_EQ(p.variable[0].p3, 3);
    EXPECT_EQ(p.variable[0].p4, 4);
    EXPECT_EQ(p.variable[1].name, "Warn");
    EXPECT_EQ(p.variable[1].p4, 7);
    EXPECT_EQ(p.macro_name, "Pump");
    EXPECT_EQ(p.macro_version, 3);
    // MacroPlus lines add to one list, so two items plus one make three. "%i" is stripped from the
    // name and sets macro_plus_i for that item.
    ASSERT_EQ(p.macro_plus_count, 3);
    EXPECT_EQ(p.macro_plus[0], "Mode");
    EXPECT_TRUE(p.macro_plus_i[0]);
    EXPECT_EQ(p.macro_plus[2], "Extra");
    ASSERT_EQ(p.before_macro_count, 1);
    // BeforeMacro keeps the leading ';' that UserInfo would drop.
    EXPECT_EQ(p.before_macro[0], "; pumps");
    ASSERT_EQ(p.after_macro_count, 1);
    EXPECT_EQ(p.include_file, "pump.inc");
    // init_count follows the last Init line read, as its index plus one: Init2, read last, gives
    // 3.
    EXPECT_EQ(p.init_count, 3);
    EXPECT_EQ(p.init_lines[0], "Name");
    EXPECT_EQ(p.init_lines[2], "Mode");

    const DataPoint& v = Dp(2);
    // Orientation=3 maps to IndexedRows.
    EXPECT_EQ(v.orientation, Orientation::IndexedRows);
    ASSERT_EQ(v.indexed_count, 2);
    EXPECT_EQ(v.indexed[0].name, "Pos");
    EXPECT_TRUE(v.indexed[0].right_justify);
    EXPECT_EQ(v.index_first, 1);
    EXPECT_EQ(v.index_second, 8);
    EXPECT_EQ(v.macro_idx_start, "LOOP");
    EXPECT_EQ(v.macro_idx_end, "ENDLOOP");
    // Without a MaxLines line, the calls count stays 0.
    EXPECT_EQ(v.max_lines_calls, 0);
}

// Every reader failure shows exactly one box with the exclamation icon and the context's caption,
// beeps once, and leaves the same text in reader_error.
TEST_F(ReaderTest, FailuresShowTheirMessage) {
    struct Case {
        std::string name;
        std::string plain;
        std::string message;
    };
    auto repeat = [](const std::string& item, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (i ? "," : "") + item;
        return s;
    };
    const std::string internal = "Read RAVO File Internal Error : ";
    const std::string section = std::string(kHeader) + "[DataPoint1]\n";
    // A data point section seen before DataSheet counts as DataSheet 0, and a second DataSheet
    // line (DataSheet=2 after kHeader's 1) replaces the first. The other cases push counts past
    // what the reader accepts: DataSheet 21, 33 start or end macros, 66 rows of each kind, 34
    // MacroPlus items summed over two lines, 34 before or after lines and 12 text constants.
    const Case cases[] = {
        {"data point before DataSheet",
         "[TARVEL_Configurator]\nAppName=P\n[DataPoint1]\n[SourceFile]\nDataSheet=1\n",
         internal + "DataSheet number = 0"},
        {"DataSheet of 0", "[SourceFile]\nDataSheet=0\n[DataPoint0]\n",
         internal + "DataSheet number = 0"},
        {"too many data points", std::string(kHeader) + "[DataPoint1]\n[DataPoint2]\n",
         internal + "Too many DataPoint sectors"},
        {"DataSheet above 20", "[SourceFile]\nDataSheet=21\n",
         "Compilation aborted !\r\nTo many datasheet max = 20"},
        {"DataSheet overflow", "[SourceFile]\nDataSheet=99999\n", internal + "Overflow"},
        {"Versions without comma", "[SourceFile]\nVersions=3\n",
         internal + "Invalid procedure call or argument"},
        {"negative data point", std::string(kHeader) + "[DataPoint-1]\n",
         internal + "Subscript out of range"},
        {"33 start macros", "[DataGeneral]\nStartMacro=" + repeat("m", 33) + "\n",
         internal + "Subscript out of range"},
        {"33 end macros", "[DataGeneral]\nEndMacro=" + repeat("m", 33) + "\n",
         internal + "Subscript out of range"},
        {"66 fixed rows", section + "FixDataRow=" + repeat("c", 66) + "\n",
         internal + "Subscript out of range"},
        {"66 variable rows", section + "VariableDataRow=" + repeat("n#k", 66) + "\n",
         internal + "Subscript out of range"},
        {"66 indexed rows", section + "Orientation=3\nIndexedDataRow=" + repeat("c", 66) + "\n",
         internal + "Subscript out of range"},
        {"34 macro plus items",
         section + "MacroPlus=" + repeat("p", 20) + "\nMacroPlus=" + repeat("p", 14) + "\n",
         internal + "Subscript out of range"},
        {"34 before-macro lines", section + "BeforeMacro=" + repeat("b", 34) + "\n",
         internal + "Subscript out of range"},
        {"34 after-macro lines", section + "AfterMacro=" + repeat("a", 34) + "\n",
         internal + "Subscript out of range"},
        {"12 text constants", section + "TextConstant=" + repeat("t", 12) + "\n",
         internal + "Subscript out of range"},
        {"negative Init", section + "Init-1=x\n", internal + "Subscript out of range"},
        {"no DataSheet", "[TARVEL_Configurator]\nAppName=P\n", internal + "DataSheet number = 0"},
        {"missing data point section", std::string(kHeader) + "DataSheet=2\n[DataPoint1]\n",
         internal + "DataPoint2 not found"},
        {"program too old",
         std::string(kHeader) + "[TARVEL_Configurator]\nMinConfVers=9.0.000\n[DataPoint1]\n", ""},
    };
    // Dialogs and catalogue are reset per case, so the new file is entry 1 and only its box is
    // counted. def carries over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = RecordingDialogs{};
        catalogue = ApplicationCatalogue{};
        Install(c.plain);
        EXPECT_FALSE(Read());
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        // An empty message marks the case whose text TooOldProgramMessage checks.
        if (!c.message.empty()) {
            EXPECT_EQ(dialogs.boxes[0].text, c.message);
        }
        EXPECT_EQ(def.reader_error, dialogs.boxes[0].text);
        EXPECT_EQ(dialogs.boxes[0].icon, Icon::Exclamation);
        EXPECT_EQ(dialogs.boxes[0].title, "TARVEL Configurator for Plant");
        EXPECT_EQ(dialogs.beeps, 1);
    }
}

// Indices 0..100 hold 101 lines; a 102nd line fails with a subscript error.
TEST_F(ReaderTest, UserInformationHoldsAtMost101Lines) {
    std::string plain = std::string(kHeader) + "[DataPoint1]\n[UserInfo]\n";
    for (int i = 0; i < 101; ++i)
        plain += "info " + std::to_string(i) + "\n";
    Install(plain);
    ASSERT_TRUE(Read());
    EXPECT_EQ(def.user_info[100], "info 100");
    // Resetting the catalogue makes the rewritten plant.ravo entry 1 again.
    dialogs = RecordingDialogs{};
    catalogue = ApplicationCatalogue{};
    Install(plain + "one too many\n");
    EXPECT_FALSE(Read());
    EXPECT_EQ(dialogs.boxes.at(0).text, "Read RAVO File Internal Error : Subscript out of range");
}

TEST_F(ReaderTest, TooOldProgramMessage) {
    // The second TARVEL_Configurator section's MinConfVers=9.0.000 replaces kHeader's 3.0.000. The
    // message names AppName and KVCVersion from kHeader and separates its lines with a bare "\r".
    Install(std::string(kHeader) + "[TARVEL_Configurator]\nMinConfVers=9.0.000\n[DataPoint1]\n");
    program.version_text = "2.2.070";
    EXPECT_FALSE(Read());
    EXPECT_EQ(dialogs.boxes.at(0).text,
              "Application file \"Plant\" Version 1.4.2\r"
              "Minimum TARVEL Configurator version required is : 9.0.000\r"
              "Please update the TARVEL Configurator.");
}

TEST_F(ReaderTest, EmptyMinimumVersionAlwaysPasses) {
    // An empty MinConfVers passes even against 0.0.001, and the section head matches in lower
    // case.
    Install(std::string(kHeader) + "[tarvel_configurator]\nMinConfVers=\n[DataPoint1]\n");
    program.version_text = "0.0.001";
    EXPECT_TRUE(Read());
}

// Negative sizes fail while arrays are sized, giving a "Redim Error" text that names the statement
// and its value instead of the internal-error prefix. DataSheet=-1 lands here, while DataSheet=0
// gives "DataSheet number = 0".
TEST_F(ReaderTest, SizingFailureIsARedimError) {
    struct Case {
        std::string plain;
        std::string message;
    };
    const Case cases[] = {
        {std::string(kHeader) + "[DataPoint1]\nMaxLines=10,-1\n",
         "Redim Error : \r\nReDim DP(I).MacroCallParam(DP(I).MaxLines) As String ; i = 1 "
         "DP(I).MaxLines = -1\r\nSubscript out of range"},
        {"[SourceFile]\nDataSheet=-1\n",
         "Redim Error : \r\nReDim MC(DP_Nbr) As MACRO_IND_PARAM ; DP_Nbr = -1\r\n"
         "Subscript out of range"},
    };
    for (const Case& c : cases) {
        dialogs = RecordingDialogs{};
        catalogue = ApplicationCatalogue{};
        Install(c.plain);
        EXPECT_FALSE(Read());
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, c.message);
        EXPECT_EQ(dialogs.boxes[0].icon, Icon::Exclamation);
    }
}

// An unknown base name fails before the info-file callback is ever reached.
TEST_F(ReaderTest, ApplicationNotInTheCatalogue) {
    Install(std::string(kHeader) + "[DataPoint1]\n");
    EXPECT_FALSE(Read("other"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "RAVO file not available for application : other");
    EXPECT_EQ(dialogs.boxes[0].icon, Icon::Exclamation);
    EXPECT_EQ(dialogs.boxes[0].title, "TARVEL Configurator for Plant");
    EXPECT_TRUE(info_calls.empty());
}

TEST_F(ReaderTest, BaseNameMatchesWithoutCaseAndTheFirstEntryWins) {
    std::string first = Install(std::string(kHeader) + "[DataPoint1]\n", "Plant");
    // This second entry would fail, since DataSheet=30 is above 20. Success therefore shows that
    // the first entry matching "PLANT" without regard to case is the one read.
    AddEntry(dir.Write("usr/plant.ravo", Scramble("[SourceFile]\nDataSheet=30\n")), "plant");
    ASSERT_TRUE(Read("PLANT"));
    EXPECT_EQ(def.file_path, first);
}

TEST_F(ReaderTest, BatchModeLeavesTheInfoFileAlone) {
    Install(std::string(kHeader) + "[DataPoint1]\n");
    program.batch = true;
    ASSERT_TRUE(Read());
    EXPECT_TRUE(info_calls.empty());
}

// A missing path and a directory with the application file's extension both fail to open, with one
// message and one beep. The catalogue is not reset here, but each case looks up its own base name.
TEST_F(ReaderTest, FileThatCannotBeOpened) {
    dir.MakeDir("folder.ravo");
    const std::pair<std::string, std::string> cases[] = {
        {"missing", dir / "missing.ravo"},
        {"folder", dir / "folder.ravo"},
    };
    for (const auto& [base, path] : cases) {
        dialogs = RecordingDialogs{};
        AddEntry(path, base);
        EXPECT_FALSE(Read(base));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, "Can't open RAVO file :\r" + path);
        EXPECT_EQ(dialogs.beeps, 1);
    }
}

TEST_F(ReaderTest, MaxLinesForms) {
    // A single value is not taken as the row count: "300" and an empty value both give 500 for
    // rows and for calls. Only two values are used as given.
    const std::tuple<std::string, int, int> cases[] = {
        {"MaxLines=300\n", 500, 500},
        {"MaxLines=300,40\n", 300, 40},
        {"MaxLines=\n", 500, 500},
        {"", 0, 0},
    };
    // All cases share one def, so the last case also shows that a reread resets max-lines values
    // instead of keeping the 500/500 left before it.
    for (const auto& [line, rows, calls] : cases) {
        const DataPoint& p = ReadSection(line);
        EXPECT_EQ(p.max_lines_rows, rows) << line;
        EXPECT_EQ(p.max_lines_calls, calls) << line;
    }
}

TEST_F(ReaderTest, ListsAndRawLists) {
    const DataPoint& p = ReadSection(
        "FixDataRow=a, b ,c\n"
        "TextConstant=a, b\n"
        "TextSymbol=s0,s1,s2,s3,s4,s5,s6,s7,s8,s9,s10,s11\n"
        "BeforeMacro=one\n"
        "BeforeMacro=two, three\n"
        "VariableDataRow=,x#,#y\n");
    // FixDataRow items are trimmed.
    ASSERT_EQ(p.fixed_count, 3);
    EXPECT_EQ(p.fixed[0].name, "a");
    EXPECT_EQ(p.fixed[1].name, "b");
    EXPECT_EQ(p.fixed[2].name, "c");
    EXPECT_EQ(p.text_constants[0], "a");
    EXPECT_EQ(p.text_constants[1], " b");
    // Only ten text symbols are kept: s10 and s11 are dropped without an error, unlike a twelfth
    // TextConstant.
    EXPECT_EQ(p.text_symbols[9], "s9");
    EXPECT_EQ(p.text_symbols[10], "");
    // BeforeMacro lines accumulate, and their items are trimmed.
    ASSERT_EQ(p.before_macro_count, 3);
    EXPECT_EQ(p.before_macro[0], "one");
    EXPECT_EQ(p.before_macro[1], "two");
    EXPECT_EQ(p.before_macro[2], "three");
    // The empty item is dropped, while "x#" and "#y" stay with an empty key or an empty name.
    ASSERT_EQ(p.variable_count, 2);
    EXPECT_EQ(p.variable[0].name, "x");
    EXPECT_EQ(p.variable[0].key, "");
    EXPECT_EQ(p.variable[1].name, "");
    EXPECT_EQ(p.variable[1].key, "y");
}

// An empty value gives no items, not one empty item.
TEST_F(ReaderTest, EmptyListValuesHoldNoItems) {
    const DataPoint& p = ReadSection("FixDataRow=\nMacroPlus=\nBeforeMacro=\n");
    EXPECT_EQ(p.fixed_count, 0);
    EXPECT_EQ(p.macro_plus_count, 0);
    EXPECT_EQ(p.before_macro_count, 0);
}

TEST_F(ReaderTest, TextLengthForms) {
    // TextLength=9 first fills all ten pairs. The next line writes 1,2 and 3,4 into pairs 0 and 1,
    // and slot 10 stays 0.
    const DataPoint& a = ReadSection("TextLength=9\nTextLength=1,2,3,4\n");
    EXPECT_EQ(a.text_length_first[0], 1);
    EXPECT_EQ(a.text_length_second[0], 2);
    EXPECT_EQ(a.text_length_first[1], 3);
    EXPECT_EQ(a.text_length_second[1], 4);
    EXPECT_EQ(a.text_length_first[2], 9);
    EXPECT_EQ(a.text_length_second[9], 9);
    EXPECT_EQ(a.text_length_first[10], 0);

    // An odd last value fills the first of its pair only.
    const DataPoint& b = ReadSection("TextLength=5\nTextLength=1,2,3\n");
    // 1,2 then 3 gives first[1]=3, while second[1] keeps the 5 from the earlier line.
    EXPECT_EQ(b.text_length_first[1], 3);
    EXPECT_EQ(b.text_length_second[1], 5);

    std::string many = "TextLength=";
    for (int i = 1; i <= 24; ++i)
        many += std::to_string(i) + (i < 24 ? "," : "\n");
    // 24 values fill pairs 0..9 with 1..20; values 21..24 are dropped without an error.
    const DataPoint& c = ReadSection(many);
    EXPECT_EQ(c.text_length_first[9], 19);
    EXPECT_EQ(c.text_length_second[9], 20);
    EXPECT_EQ(c.text_length_first[10], 0);
}

// Index and IndexedDataRow count only after Orientation=3 in the same section, and an Index with
// three values is ignored. Switching Orientation away from 3 ends with no indexed rows.
TEST_F(ReaderTest, IndexAndIndexedRowsNeedTheIndexedLayoutFirst) {
    const DataPoint& a = ReadSection("Index=1,2\nIndexedDataRow=x\nOrientation=3\n");
    EXPECT_EQ(a.index_first, 0);
    EXPECT_EQ(a.indexed_count, 0);
    const DataPoint& b = ReadSection("Orientation=3\nIndex=1,2,3\n");
    EXPECT_EQ(b.index_first, 0);
    const DataPoint& c = ReadSection("Orientation=3\nIndex=1,2\nIndexedDataRow=x, y\n");
    EXPECT_EQ(c.index_first, 1);
    EXPECT_EQ(c.index_second, 2);
    EXPECT_EQ(c.indexed_count, 2);
    const DataPoint& d =
        ReadSection("Orientation=3\nIndexedDataRow=x\nOrientation=1\nIndexedDataRow=y\n");
    EXPECT_EQ(d.indexed_count, 0);
}

TEST_F(ReaderTest, InitLines) {
    // Init3 then Init1 gives 2, the last index plus one; Init100 is not stored.
    const DataPoint& a = ReadSection("Init3=x\nInit1=y\nInit100=ignored\n");
    EXPECT_EQ(a.init_count, 2);
    EXPECT_EQ(a.init_lines[3], "x");
    EXPECT_EQ(a.init_lines[1], "y");
    EXPECT_EQ(a.init_lines[100], "");
    // Any key holding "Init" counts; its number starts at the fifth character.
    const DataPoint& b = ReadSection("Init5=x\nMyInit=z\n");
    // "MyInit" takes its number from "it", which gives index 0, and the count then follows that
    // line.
    EXPECT_EQ(b.init_count, 1);
    EXPECT_EQ(b.init_lines[0], "z");
}

TEST_F(ReaderTest, VariableRowParameters) {
    // Lamp and Horn share key "On", so the one "ON" line, matched without regard to case, gives
    // both rows p1=1 and p4=2. With five values, the last goes to p4 and the fourth is not kept.
    // "Lamp " with its blank matches no key.
    const DataPoint& p = ReadSection(
        "VariableDataRow=Lamp#On, Horn#On, Valve#Pos\n"
        "Lamp =9\n"
        "ON=1,2\n"
        "pos=1,2,3,4,5\n");
    EXPECT_EQ(p.variable[0].p1, 1);
    EXPECT_EQ(p.variable[0].p4, 2);
    EXPECT_EQ(p.variable[1].p1, 1);
    EXPECT_EQ(p.variable[1].p4, 2);
    EXPECT_EQ(p.variable[2].p1, 1);
    EXPECT_EQ(p.variable[2].p2, 2);
    EXPECT_EQ(p.variable[2].p3, 3);
    EXPECT_EQ(p.variable[2].p4, 5);
}

TEST_F(ReaderTest, KeysWithABlankBeforeTheEqualsSignMatchNothing) {
    // The blank makes "MacroName " a different key, so X is ignored, while the upper-case key
    // still matches.
    const DataPoint& p = ReadSection("MacroName =X\nMACRONAME=Y\n");
    EXPECT_EQ(p.macro_name, "Y");
}

TEST_F(ReaderTest, OutputFilePathNamesTheDirectoryThatReplacesTheProject) {
    // PGCrtProj, pg4crtproj and an empty value leave output_directory empty; any other value
    // becomes a native path.
    const std::tuple<std::string, std::string> cases[] = {
        {"PGCrtProj", ""},
        {"pg4crtproj", ""},
        {"", ""},
        {"D:\\out", NativePath("D:/out")},
        {"/srv/out", NativePath("/srv/out")},
    };
    for (const auto& [value, directory] : cases) {
        // The stale value shows that the reader overwrites output_directory on each read rather
        // than keeping it.
        def.output_directory = "/stale";
        catalogue = ApplicationCatalogue{};
        Install("[TARVEL_Configurator]\nOutputFilePath=" + value + "\n" + kHeader +
                "[DataPoint1]\n");
        // kHeader sets PGCrtProj again, which leaves the directory as the value made it.
        ASSERT_TRUE(Read());
        EXPECT_EQ(def.output_directory, directory) << value;
        EXPECT_EQ(program.project_directory, "/project") << "the reader changes no program value";
    }
}

TEST_F(ReaderTest, DataFileNameWithoutStar) {
    // Without '*', the value is taken literally, and default_name_flag is cleared even though it
    // was set before the read.
    Install(std::string(kHeader) + "DataFileName=site.sxc\n[DataPoint1]\n");
    def.default_name_flag = true;
    ASSERT_TRUE(Read());
    EXPECT_EQ(def.default_data_file_name, "site.sxc");
    EXPECT_FALSE(def.default_name_flag);
}

TEST_F(ReaderTest, SecondReadKeepsWhatTheNewFileDoesNotName) {
    // Orientation and text constants survive a reread of a file that does not name them, while
    // macro_name and the fixed rows are cleared.
    Install(std::string(kHeader) +
                "[DataPoint1]\nOrientation=3\nTextConstant=k\nMacroName=M\nFixDataRow=a\n",
            "first");
    ASSERT_TRUE(Read("first"));
    Install(std::string(kHeader) + "[DataPoint1]\n", "second");
    ASSERT_TRUE(Read("second"));
    EXPECT_EQ(Dp(1).orientation, Orientation::IndexedRows);
    EXPECT_EQ(Dp(1).text_constants[0], "k");
    EXPECT_EQ(Dp(1).macro_name, "");
    EXPECT_EQ(Dp(1).fixed_count, 0);
}

TEST_F(ReaderTest, KeyLinesBeforeTheFirstSectionAreIgnored) {
    Install(std::string(kHeader) + "[DataPoint1]\n", "first");
    ASSERT_TRUE(Read("first"));
    // Read again after a file that ended inside a data point section.
    Install("MacroName=stray\n" + std::string(kHeader) + "[DataPoint1]\n", "second");
    ASSERT_TRUE(Read("second"));
    EXPECT_EQ(Dp(1).macro_name, "");
}

TEST_F(ReaderTest, SearchFormatErrorsDoNotStopTheRead) {
    // The bad "\TL99999" format shows its own box, but the read continues and succeeds with both
    // rows kept.
    const DataPoint& p = ReadSection("FixDataRow=a\\TL99999, b\n");
    EXPECT_EQ(p.fixed_count, 2);
    EXPECT_EQ(p.fixed[1].name, "b");
    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{"Error in SearchFormat function : Overflow"});
}

// Damaged files end in a message and a false result, never in a crash or a hang.
TEST_F(ReaderTest, DamagedFiles) {
    // The fixed seed keeps the noise the same on every run.
    std::mt19937 random(12345);
    std::string noise;
    for (int i = 0; i < 200000; ++i)
        noise.push_back(static_cast<char>(random() & 0xFF));

    std::string full = Scramble(std::string(kHeader) +
                                "DataSheet=3\n[DataPoint1]\nMacroName=A\n"
                                "[DataPoint2]\nMacroName=B\n[DataPoint3]\n");
    std::string truncated = full.substr(0, full.size() - 20);  // inside DataPoint2

    // The 100000 commas make far more text constants than the twelve refused above, so this file
    // fails on a subscript error.
    std::string long_line =
        Scramble(std::string(kHeader) + "[DataPoint1]\nFixDataRow=" + std::string(100000, 'x') +
                 "\nTextConstant=" + std::string(100000, ',') + "\n");
    // The reader has to get through the 100000-comma parameter line; the later DataSheet=25, above
    // 20, then makes the read fail.
    std::string long_params = Scramble(
        std::string(kHeader) + "[DataPoint1]\nVariableDataRow=a#k\nk=" + std::string(100000, ',') +
        "\n" + "[SourceFile]\nDataSheet=25\n");
    // 5000 foreign sections and 5000 repeated DataPoint1 heads come first, followed by a
    // DataPoint2 head that DataSheet=1 does not allow.
    std::string sections;
    for (int i = 0; i < 5000; ++i)
        sections += "[Section" + std::to_string(i) + "]\nKey=1\n";
    sections += "[SourceFile]\nDataSheet=1\n";
    for (int i = 0; i < 5000; ++i)
        sections += "[DataPoint1]\nFixDataRow=a,b\n";
    sections += "[DataPoint2]\n";

    const std::pair<std::string, std::string> cases[] = {
        {"random", noise},
        {"truncated", truncated},
        {"long lines", long_line},
        {"long parameter list", long_params},
        {"sections", Scramble(sections)},
        {"plain text", std::string(kHeader) + "[DataPoint1]\n"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        dialogs = RecordingDialogs{};
        catalogue = ApplicationCatalogue{};
        AddEntry(dir.Write("damaged.ravo", bytes), "damaged");
        EXPECT_FALSE(Read("damaged"));
        ASSERT_FALSE(dialogs.boxes.empty());
        // Only the last box is checked, since a damaged file can show more than one, as a format
        // error does.
        EXPECT_EQ(dialogs.boxes.back().icon, Icon::Exclamation);
    }
}

TEST_F(ReaderTest, LongLinesAreReadWhole) {
    // A 100000-character value comes back at full length.
    const DataPoint& p = ReadSection("MacroName=" + std::string(100000, 'm') + "\n");
    EXPECT_EQ(p.macro_name.size(), 100000u);
}

}  // namespace
}  // namespace kv
