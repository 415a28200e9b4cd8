/*
 * Tests the settings-file functions against real files in a temporary folder. The fixture places
 * plant.kvcf directly in that folder and starts from a freshly initialized group table, so
 * relative DataFile values resolve against the temporary folder. Most tests write raw bytes, call
 * one function, then check either the group table and its saved copy or the exact bytes left on
 * disk. The round-trip tests chain SaveSettings into ReadGroupSettings or LoadSettings to show
 * that what one writes, the other reads back unchanged.
 */
#include "ui/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "environment/ini_file.h"
#include "environment/paths.h"
#include "environment/test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Ignores the result of Load. Tests use this only to compare Bytes, which returns a value uncut,
// where Get would cut it to kIniValueMax.
IniFile LoadedIni(const std::string& path) {
    IniFile ini;
    ini.Load(path);
    return ini;
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // Every test starts with 40 unselected groups that have no range and with a saved copy equal
    // to them. This is what lets the tests compare saved[] against the table.
    void SetUp() override {
        // An empty temporary path would turn settings_path into "/plant.kvcf" at the file-system
        // root, so SetUp stops here first.
        ASSERT_FALSE(temp_.path().empty());
        dir_ = temp_.path();
        values_.project_directory = dir_;
        values_.project_name = "plant";
        values_.settings_path = dir_ + "/plant.kvcf";
        values_.version_text = "3.0.000";
        InitGroups(settings_);
    }

    // The stream is opened in binary mode, so CR-only line ends, CRLF line ends and a byte-order
    // mark reach the parser unchanged. The temporary stream truncates the file and closes it
    // before the function under test reads it.
    void WriteSettings(const std::string& bytes) {
        std::ofstream(values_.settings_path, std::ios::binary) << bytes;
    }
    // Returns the raw bytes, so expectations can pin exact line ends and key order.
    std::string ReadSettings() const {
        std::ifstream in(values_.settings_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A letter missing from the table throws and fails the test, instead of returning some other
    // group.
    Group& G(char letter) {
        for (auto& g : settings_.groups) {
            if (g.letter == std::string(1, letter))
                return g;
        }
        throw std::runtime_error("no such group");
    }
    // Letters come out in table order (A to Z, then @#$&, then 0 to 9), not in file order. That is
    // why an expectation reads "CX$9".
    std::string SelectedLetters() const {
        std::string out;
        for (const auto& g : settings_.groups) {
            if (g.selected)
                out += g.letter;
        }
        return out;
    }

    testing::TempDir temp_;
    std::string dir_;
    ProgramValues values_;
    GroupSettings settings_;
};

// Group 3 is dirtied first, so the test shows that InitGroups clears a selection and a range, not
// only that a new table is blank.
TEST_F(SettingsFileTest, InitGroupsLettersAndClearState) {
    settings_.groups[3].selected = 1;
    settings_.groups[3].indexes_range = "1..2";
    InitGroups(settings_);
    std::string letters;
    for (const auto& g : settings_.groups) {
        letters += g.letter;
        EXPECT_EQ(g.selected, 0);
        EXPECT_EQ(g.indexes_range, "");
    }
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ@#$&0123456789");
    EXPECT_EQ(settings_.saved[3].indexes_range, "");
    EXPECT_EQ(settings_.saved[39].letter, "9");
}

// The native full path in `path` and the DataFile text in `stored` form one pair, checked in
// either direction.
struct PathCase {
    std::string project;
    std::string path;
    std::string stored;
};

// Trace of "/p/data/w.xls" with project "/p": the rest after the project prefix is "data/w.xls".
// Its slash becomes "\", and because it still holds a separator it gets "..\" in front. A path
// outside the project keeps its own separators ("/x/w.xls"). "/pro" is no prefix of "/project":
// the match must end at a separator. Trailing blanks or a separator on the project are trimmed
// off.
TEST(MakeRelativePath, EncodesByPlace) {
    const PathCase cases[] = {
        {"/p", "/p/w.xls", "w.xls"},
        {"/p", "/p/data/w.xls", "..\\data\\w.xls"},
        {"/p", "/p/a/b/w.xls", "..\\a\\b\\w.xls"},
        {"/p", "/x/w.xls", "/x/w.xls"},
        {"/p/", "/p/w.xls", "w.xls"},
        {"/p  ", "/p/w.xls", "w.xls"},
        // Folders differ by case only where the file system tells them apart.
        {"/P", "/p/Data/w.xls", kPathsCaseSensitive ? "/p/Data/w.xls" : "..\\Data\\w.xls"},
        {"/p/Proj", "/p/proj/w.xls", kPathsCaseSensitive ? "/p/proj/w.xls" : "w.xls"},
        {"/p/Proj", "/p/Proj/w.xls", "w.xls"},
        {"/pro", "/project/w.xls", "/project/w.xls"},
        {"C:\\P", "C:\\P\\data\\w.xls", "..\\data\\w.xls"},
        {"C:\\P", "D:\\x\\w.xls", "D:\\x\\w.xls"},
        {"/p", "/p/Z\xC3\xBCrich.xls", "Z\xFCrich.xls"},
        // What Windows-1252 cannot hold is stored as UTF-8, never as "?".
        {"/p", "/p/\xD0\x94/w.xls", "..\\\xD0\x94\\w.xls"},
        {"/p", "/x/\xE4\xB8\xAD\xC3\xBC.xls", "/x/\xE4\xB8\xAD\xC3\xBC.xls"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeRelativePath(c.project, c.path), c.stored) << c.project << " " << c.path;
    }
}

// Runs in the opposite direction from the test above. Trace of "..\data\w.xls": the first three
// characters match, and the separator at index 2 is kept, so "/p" + "\data\w.xls" made native
// gives "/p/data/w.xls". "..w.xls" has no separator at index 2, so it is joined as a bare name.
// "./a/b" is not normalized. "C:\x" counts as full and only has its separators changed.
TEST(ResolvePath, DecodesBothSeparators) {
#if defined(_WIN32)
    // A drive or a share makes a value full; "\" and "/" alike.
    const PathCase cases[] = {
        {"C:\\p", "C:\\p\\w.xls", "w.xls"},
        {"C:\\p", "C:\\p\\data\\w.xls", "..\\data\\w.xls"},
        {"C:\\p", "C:\\p\\data\\w.xls", "../data/w.xls"},
        {"C:\\p", "D:\\x\\w.xls", "D:\\x\\w.xls"},
        {"C:\\p", "D:\\x\\w.xls", "D:/x/w.xls"},
        {"C:\\p", "\\\\server\\share\\w.xls", "\\\\server\\share\\w.xls"},
        {"C:\\p", "\\\\server\\share\\w.xls", "//server/share/w.xls"},
        {"C:\\p", "C:\\p\\Z\xC3\xBCrich.xls", "Z\xFCrich.xls"},
        {"C:\\p", "C:\\p\\sub\\w.xls", "sub/w.xls"},
        {"C:\\p", "C:\\p\\\xD0\x94\\w.xls", "..\\\xD0\x94\\w.xls"},
    };
#else
    const PathCase cases[] = {
        {"/p", "/p/w.xls", "w.xls"},
        {"/p", "/p/data/w.xls", "..\\data\\w.xls"},
        {"/p", "/p/data/w.xls", "../data/w.xls"},
        {"/p", "/p/a/b/w.xls", "..\\a\\b\\w.xls"},
        {"/p", "/x/w.xls", "/x/w.xls"},
        {"/p", "/x/w.xls", "\\x\\w.xls"},
        {"/p", "/p/Z\xC3\xBCrich.xls", "Z\xFCrich.xls"},
        {"/p", "/p/..w.xls", "..w.xls"},
        // Relative values without "..\" lie in the project folder too.
        {"/p", "/p/sub/w.xls", "sub/w.xls"},
        {"/p", "/p/sub/w.xls", "sub\\w.xls"},
        {"/p", "/p/./a/b/w.xls", "./a/b/w.xls"},
        {"/p", "C:/x/w.xls", "C:\\x\\w.xls"},
        {"/p", "//server/share/w.xls", "\\\\server\\share\\w.xls"},
        // Valid UTF-8 that is not plain ASCII is read as UTF-8 (a Linux editor).
        {"/p", "/p/pl\xC3\xA4nt\xE2\x82\xAC 1.xls", "pl\xC3\xA4nt\xE2\x82\xAC 1.xls"},
        {"/p", "/p/\xD0\x94/w.xls", "..\\\xD0\x94\\w.xls"},
    };
#endif
    for (const auto& c : cases) {
        EXPECT_EQ(ResolvePath(c.project, c.stored), c.path) << c.stored;
    }
}

// Each path must come back byte for byte after MakeRelativePath and then ResolvePath. The cases
// include a bare name, a nested folder with a blank, a folder outside the project and non-ASCII
// names.
TEST(MakeRelativePath, RoundTripsThroughResolvePath) {
#if defined(_WIN32)
    const std::string project = "C:\\proj";
    const std::vector<std::string> paths = {"C:\\proj\\w.xls",
                                            "C:\\proj\\sub\\dir\\w 1.sxc",
                                            "D:\\elsewhere\\w.xls",
                                            "C:\\proj\\\xD0\x94\xD0\xB0\\w.xls",
                                            "C:\\proj\\pl\xC3\xA4nt\xE2\x82\xAC.xls",
                                            "\\\\server\\share\\w.xls"};
#else
    const std::string project = "/proj";
    const std::vector<std::string> paths = {"/proj/w.xls",
                                            "/proj/sub/dir/w 1.sxc",
                                            "/elsewhere/w.xls",
                                            "/proj/\xD0\x94\xD0\xB0/w.xls",
                                            "/proj/\xC3\x83\xC2\xA4.xls",
                                            "/proj/pl\xC3\xA4nt\xE2\x82\xAC.xls",
                                            "/Proj/w.xls"};
#endif
    for (const std::string& path : paths)
        EXPECT_EQ(ResolvePath(project, MakeRelativePath(project, path)), path);
}

// Section and key names match regardless of case. Every "*" is removed, so "***" leaves an empty
// value, which fails like a missing key. A DataFile under another section is not read. The
// workbook path is cleared before each case, which shows that a failing load leaves it unset.
TEST_F(SettingsFileTest, LoadSettingsReadsTheWorkbookPath) {
    struct Case {
        std::string file;
        bool ok;
        std::string workbook;
    };
    const Case cases[] = {
        {"", false, ""},
        {"[KVCONFIG]\r\nVersion=3.0.000\r\n", false, ""},
        {"[KVCONFIG]\r\nDataFile=***\r\n", false, ""},
        {"[KVCONFIG]\r\nDataFile=w.xls\r\n", true, "/w.xls"},
        {"[kvconfig]\r\ndatafile=*w.xls*\r\n", true, "/w.xls"},
        {"[KVCONFIG]\r\nDataFile=..\\data\\w.xls\r\n", true, "/data/w.xls"},
        {"[KVCONFIG]\nDataFile=/abs/w.sxc\n", true, "/abs/w.sxc"},
        {"[OTHER]\r\nDataFile=w.xls\r\n", false, ""},
    };
    for (const auto& c : cases) {
        WriteSettings(c.file);
        values_.workbook_path = "";
        EXPECT_EQ(LoadSettings(values_), c.ok) << c.file;
        if (c.ok) {
            // "/abs/..." is full on Linux only; on Windows it is joined on.
            std::string expected = c.workbook.rfind("/abs", 0) != 0 ? NativePath(dir_ + c.workbook)
                                   : IsFullPath(c.workbook)
                                       ? c.workbook
                                       : dir_ + kNativeSeparator + NativePath(c.workbook);
            EXPECT_EQ(values_.workbook_path, expected) << c.file;
        } else {
            EXPECT_EQ(values_.workbook_path, "") << c.file;
        }
    }
}

// A directory at the settings path fails just as a missing file does.
TEST_F(SettingsFileTest, LoadSettingsFailsWithoutAReadableFile) {
    EXPECT_FALSE(LoadSettings(values_));
    fs::create_directory(values_.settings_path);
    EXPECT_FALSE(LoadSettings(values_));
}

// "/5": the slash search starts at index 1, so the whole text is the selection, it does not
// select, and the range stays. "1/" has nothing after the slash, so there is no range, yet the
// selection still reads as positive. "0/1..4" and "x/2" set the range without selecting. Any
// positive value, such as "2" or "0.5", selects. An empty value is skipped. In every case the
// saved copy follows the table.
TEST_F(SettingsFileTest, ReadGroupSettingsParsesSelectionAndRange) {
    struct Case {
        std::string value;
        bool selected;
        std::string range;
    };
    const Case cases[] = {
        {"1", true, "old"},   {"1/1..4", true, "1..4"},     {"0/1..4", false, "1..4"},
        {"/5", false, "old"}, {"1/", true, "old"},          {"2", true, "old"},
        {"1 ", true, "old"},  {" 1 / 3..5 ", true, "3..5"}, {"\"1/7\"", true, "7"},
        {"x/2", false, "2"},  {"-1/2", false, "2"},         {"0.5", true, "old"},
        {"", false, "old"},
    };
    for (const auto& c : cases) {
        WriteSettings("[KVCONFIG]\r\nDataFile=w.xls\r\n[GROUPS]\r\nC=" + c.value + "\r\n");
        InitGroups(settings_);
        G('C').indexes_range = "old";
        ASSERT_TRUE(ReadGroupSettings(values_, settings_)) << c.value;
        EXPECT_EQ(G('C').selected != 0, c.selected) << c.value;
        EXPECT_EQ(G('C').indexes_range, c.range) << c.value;
        EXPECT_EQ(SelectedLetters(), c.selected ? "C" : "") << c.value;
        EXPECT_EQ(settings_.saved[2].indexes_range, c.range) << c.value;
    }
}

// Key letters match regardless of case ("z" reads as Z), and "Q=0" selects nothing.
TEST_F(SettingsFileTest, ReadGroupSettingsReadsEveryLetter) {
    WriteSettings(
        "[GROUPS]\r\nA=1\r\nz=1/2..3\r\n@=1\r\n#=1\r\n$=1\r\n&=1\r\n0=1\r\n9=1\r\nQ=0\r\n");
    ASSERT_TRUE(ReadGroupSettings(values_, settings_));
    EXPECT_EQ(SelectedLetters(), "AZ@#$&09");
    EXPECT_EQ(G('Z').indexes_range, "2..3");
}

// The GROUPS loop runs only when KVCONFIG/Groups is empty, so D=1 is ignored here. Letters are
// upper-cased, an unknown one such as "?" is skipped, and index 23 (X) is set every time.
TEST_F(SettingsFileTest, ReadGroupSettingsOlderGroupsKeyAlsoSelectsX) {
    struct Case {
        std::string groups;
        std::string selected;
    };
    const Case cases[] = {
        {"ab", "ABX"},
        {"C$9", "CX$9"},
        {"?", "X"},
        {"x", "X"},
    };
    for (const auto& c : cases) {
        // The older key wins over a GROUPS section.
        WriteSettings("[KVCONFIG]\r\nGroups=" + c.groups + "\r\n[GROUPS]\r\nD=1\r\n");
        InitGroups(settings_);
        ASSERT_TRUE(ReadGroupSettings(values_, settings_));
        EXPECT_EQ(SelectedLetters(), c.selected) << c.groups;
    }
}

// The failed reads leave the saved copy alone, so it still disagrees with A. With no settings path
// the read parses nothing, A stays selected, and the table is copied into saved.
TEST_F(SettingsFileTest, ReadGroupSettingsFailsOnAnUnreadableFile) {
    G('A').selected = 1;  // differs from the saved copy
    EXPECT_FALSE(ReadGroupSettings(values_, settings_));
    EXPECT_EQ(settings_.saved[0].selected, 0);
    fs::create_directory(values_.settings_path);
    EXPECT_FALSE(ReadGroupSettings(values_, settings_));
    // No settings file at all: nothing is selected, nothing fails.
    values_.settings_path.clear();
    EXPECT_TRUE(ReadGroupSettings(values_, settings_));
    EXPECT_EQ(settings_.saved[0].selected, 1);
}

// Groups are read in table order, so A is set before B throws, and C is never reached. The return
// comes before the saved copy is updated.
TEST_F(SettingsFileTest, ReadGroupSettingsFailsOnASelectionTooLargeToRead) {
    // 6D66666 (6 x 10^66666) overflows: the read fails, the groups before it stay read.
    WriteSettings("[GROUPS]\r\nA=1/2..3\r\nB=6D66666/1\r\nC=1\r\n");
    EXPECT_FALSE(ReadGroupSettings(values_, settings_));
    EXPECT_EQ(SelectedLetters(), "A");
    EXPECT_EQ(settings_.saved[0].selected, 0);
}

// Trace: KVCONFIG is emptied, then Version and DataFile are written in that order. The workbook
// under dir_/data gives "..\data\plant.xls". Only selected groups get a key: "1", or "1/" plus the
// range. The saved copy takes the whole table, which is why C's unwritten range "9" still shows up
// in saved[2].
TEST_F(SettingsFileTest, SaveSettingsWritesTheWholeFile) {
    values_.workbook_path = dir_ + "/data/plant.xls";
    G('A').selected = 1;
    G('B').selected = 1;
    G('B').indexes_range = "1..4";
    G('C').indexes_range = "9";  // not selected: its range is not kept
    G('&').selected = 1;
    settings_.modified = true;
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_EQ(ReadSettings(),
              "[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=..\\data\\plant.xls\r\n"
              "[GROUPS]\r\nA=1\r\nB=1/1..4\r\n&=1\r\n");
    EXPECT_FALSE(settings_.modified);
    EXPECT_EQ(settings_.saved[1].indexes_range, "1..4");
    EXPECT_EQ(settings_.saved[2].indexes_range, "9");
}

// Emptying KVCONFIG drops Groups and Extra alike. The older key selected A, B and X, while the old
// GROUPS value Q=1 was never read, so the rewritten GROUPS section lists only A, B and X. The User
// section passes through untouched.
TEST_F(SettingsFileTest, SaveSettingsReplacesOlderFormAndKeepsOtherSections) {
    WriteSettings(
        "[KVCONFIG]\r\nVersion=2.2.070\r\nGroups=AB\r\nDataFile=old.xls\r\nExtra=1\r\n\r\n"
        "[GROUPS]\r\nQ=1\r\n\r\n[User]\r\nNote=kept\r\n");
    values_.workbook_path = dir_ + "/w.xls";
    ASSERT_TRUE(ReadGroupSettings(values_, settings_));
    EXPECT_EQ(SelectedLetters(), "ABX");
    bool save = true;
    SaveSettings(save, values_, settings_);
    IniFile ini;
    ASSERT_TRUE(ini.Load(values_.settings_path));
    EXPECT_EQ(ini.Keys("KVCONFIG"), (std::vector<std::string>{"Version", "DataFile"}));
    EXPECT_EQ(ini.Get("KVCONFIG", "Version"), "3.0.000");
    EXPECT_EQ(ini.Get("KVCONFIG", "DataFile"), "w.xls");
    EXPECT_EQ(ini.Keys("GROUPS"), (std::vector<std::string>{"A", "B", "X"}));
    EXPECT_EQ(ini.Get("GROUPS", "X"), "1");
    EXPECT_EQ(ini.Get("User", "Note"), "kept");
}

// With nothing selected, the set-then-removed key A leaves just the "[GROUPS]" header. A workbook
// outside the folder is stored as its full path.
TEST_F(SettingsFileTest, SaveSettingsWithNoGroupKeepsAnEmptyGroupsSection) {
    values_.workbook_path = "/elsewhere/w.sxc";
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_EQ(ReadSettings(),
              "[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=/elsewhere/w.sxc\r\n[GROUPS]\r\n");
}

// Both early returns happen before any file access, and both leave the modified flag set.
TEST_F(SettingsFileTest, SaveSettingsDoesNothingWhenNotAsked) {
    G('A').selected = 1;
    settings_.modified = true;
    bool save = false;
    SaveSettings(save, values_, settings_);
    EXPECT_FALSE(fs::exists(values_.settings_path));
    EXPECT_TRUE(settings_.modified);
    // A run without a settings file never writes one.
    values_.settings_path.clear();
    save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_TRUE(settings_.modified);
    EXPECT_TRUE(fs::is_empty(dir_));
}

// The newline makes the first ini.Set fail, so the function returns before Save. Neither the file
// nor the saved copy nor the flag changes.
TEST_F(SettingsFileTest, FailedSaveLeavesTheEarlierFileWhole) {
    const std::string earlier = "[KVCONFIG]\r\nDataFile=w.xls\r\n[GROUPS]\r\nA=1/2\r\n";
    WriteSettings(earlier);
    G('B').selected = 1;
    settings_.modified = true;
    values_.version_text = "3.0\n000";  // a value the file cannot hold
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_EQ(ReadSettings(), earlier);
    EXPECT_TRUE(settings_.modified);
    EXPECT_EQ(settings_.saved[1].selected, 0);
}

// FileExists is false for a FIFO, so both reads fail. In SaveSettings, PathExists is true, so it
// returns without opening the pipe, which would never end a read.
TEST_F(SettingsFileTest, APipeInPlaceOfTheSettingsFileIsNeitherReadNorReplaced) {
#if defined(_WIN32)
    GTEST_SKIP() << "no named pipes in the file system on Windows";
#else
    ASSERT_EQ(mkfifo(values_.settings_path.c_str(), 0600), 0);
    EXPECT_FALSE(LoadSettings(values_));
    EXPECT_FALSE(ReadGroupSettings(values_, settings_));
    settings_.modified = true;
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_TRUE(fs::is_fifo(values_.settings_path));
    EXPECT_TRUE(settings_.modified);
#endif
}

// The sparse file is one byte over the limit, so ReadWholeFile refuses it. Both reads fail and the
// save returns before writing, leaving the size as it was.
TEST_F(SettingsFileTest, AnOverSizeSettingsFileIsNeitherReadNorReplaced) {
    WriteSettings("[KVCONFIG]\r\nDataFile=w.xls\r\n[GROUPS]\r\nA=1\r\n");
    fs::resize_file(values_.settings_path, kMaxIniFileBytes + 1);  // sparse
    EXPECT_FALSE(LoadSettings(values_));
    EXPECT_FALSE(ReadGroupSettings(values_, settings_));
    EXPECT_EQ(SelectedLetters(), "");
    settings_.modified = true;
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_EQ(fs::file_size(values_.settings_path), kMaxIniFileBytes + 1);
    EXPECT_TRUE(settings_.modified);
}

// FileExists is false for a directory while PathExists is true, so the save returns and the
// directory keeps its contents.
TEST_F(SettingsFileTest, SaveSettingsDoesNotReplaceWhatItCannotRead) {
    fs::create_directory(values_.settings_path);
    fs::create_directory(values_.settings_path + "/inside");
    settings_.modified = true;
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_TRUE(fs::is_directory(values_.settings_path + "/inside"));
    EXPECT_TRUE(settings_.modified);
}

// The workbook path is made native first, because LoadSettings returns a native path.
TEST_F(SettingsFileTest, SaveThenReadGivesTheSameTable) {
    values_.workbook_path = NativePath(dir_ + "/w.xls");
    G('A').selected = 1;
    G('K').selected = 1;
    G('K').indexes_range = "1..3,7";
    G('5').selected = 1;
    bool save = true;
    SaveSettings(save, values_, settings_);
    GroupSettings read;
    InitGroups(read);
    ASSERT_TRUE(ReadGroupSettings(values_, read));
    for (int i = 0; i < kGroupCount; ++i) {
        EXPECT_EQ(read.groups[i].selected, settings_.groups[i].selected) << i;
        EXPECT_EQ(read.groups[i].indexes_range, settings_.groups[i].indexes_range) << i;
    }
    ProgramValues loaded = values_;
    loaded.workbook_path.clear();
    ASSERT_TRUE(LoadSettings(loaded));
    EXPECT_EQ(loaded.workbook_path, values_.workbook_path);
}

// ProjectDirectory prefers the settings file's folder (dir_) over the moved project_directory, so
// the stored value stays relative to dir_ and loads back to the same file.
TEST_F(SettingsFileTest, PathsStayRelativeToTheSettingsFolder) {
    // An application's OutputFilePath has moved the project directory.
    values_.project_directory = "/plc/output";
    values_.workbook_path = dir_ + "/data/w.xls";
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_EQ(ReadIniString(values_.settings_path, "KVCONFIG", "DataFile"), "..\\data\\w.xls");
    values_.workbook_path.clear();
    ASSERT_TRUE(LoadSettings(values_));
    EXPECT_EQ(values_.workbook_path, NativePath(dir_ + "/data/w.xls"));
}

// Bare CR line ends are parsed as lines. The save writes CRLF, keeps the A and B values as read,
// adds C, and leaves User as it was.
TEST_F(SettingsFileTest, ACrOnlySettingsFileKeepsEveryKeyThroughASave) {
    WriteSettings(
        "[KVCONFIG]\rVersion=2.2.070\rDataFile=w.xls\r[GROUPS]\rA=1\rB=1/2..3\r"
        "[User]\rNote=kept\r");
    ASSERT_TRUE(LoadSettings(values_));
    ASSERT_TRUE(ReadGroupSettings(values_, settings_));
    G('C').selected = 1;
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_EQ(ReadSettings(),
              "[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=w.xls\r\n[GROUPS]\r\nA=1\r\n"
              "B=1/2..3\r\nC=1\r\n[User]\r\nNote=kept\r\n");
    InitGroups(settings_);
    ASSERT_TRUE(ReadGroupSettings(values_, settings_));
    EXPECT_EQ(SelectedLetters(), "ABC");
    EXPECT_EQ(G('B').indexes_range, "2..3");
    EXPECT_EQ(ReadIniString(values_.settings_path, "User", "Note"), "kept");
}

// The stored value has length − 1 bytes: 3 for "..\", then length − 10 for the folder, then 6 for
// "\w.xls". For 300 that gives 299 bytes, past the 255 that Get would return. The check uses
// Bytes, which shows the save writes it uncut.
TEST_F(SettingsFileTest, ALongDataFileIsReadAndWrittenWhole) {
    // Paths up to 4096 bytes are legal here; every length goes back as it came.
    for (std::size_t length : {std::size_t{256}, std::size_t{300}, std::size_t{4000}}) {
        const std::string folder(length - 10, 'd');
        const std::string stored = "..\\" + folder + "\\w.xls";
        WriteSettings("[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=" + stored + "\r\n[GROUPS]\r\n");
        ASSERT_TRUE(LoadSettings(values_)) << length;
        EXPECT_EQ(values_.workbook_path, NativePath(dir_ + "/" + folder + "/w.xls")) << length;
        bool save = true;
        SaveSettings(save, values_, settings_);
        EXPECT_EQ(LoadedIni(values_.settings_path).Bytes("KVCONFIG", "DataFile"), stored) << length;
    }
}

// Trace: "1/" plus 300 sevens is 302 bytes. Get cuts it to 255, leaving a 253-character range. For
// A, the cut read still equals the table's range, so WholeGroupValues keeps the 302 bytes. B's
// range was changed, so its new value is written. C is unselected and gets no key at all.
TEST_F(SettingsFileTest, AGroupValueCutOnReadingIsWrittenBackWhole) {
    // Every value but DataFile reads cut at 255 characters; one cut must not
    // replace the whole one on the next save.
    const std::string range(300, '7');
    const std::string whole = "1/" + range;
    WriteSettings("[KVCONFIG]\r\nDataFile=w.xls\r\n[GROUPS]\r\nA=" + whole + "\r\nB=" + whole +
                  "\r\nC=" + whole + "\r\n");
    ASSERT_TRUE(LoadSettings(values_));
    ASSERT_TRUE(ReadGroupSettings(values_, settings_));
    EXPECT_EQ(G('A').indexes_range, range.substr(0, 253));
    G('B').indexes_range = "1..4";  // changed: the new range is written
    G('C').selected = 0;            // unselected: no key
    bool save = true;
    SaveSettings(save, values_, settings_);
    const IniFile ini = LoadedIni(values_.settings_path);
    EXPECT_EQ(ini.Bytes("GROUPS", "A"), whole);
    EXPECT_EQ(ini.Bytes("GROUPS", "B"), "1/1..4");
    EXPECT_FALSE(ini.Has("GROUPS", "C"));
    EXPECT_EQ(ini.Get("GROUPS", "A").size(), kIniValueMax);
}

// Without a byte-order mark, the saved DataFile holds Windows-1252 wherever the name fits and
// stays UTF-8 where it does not. With a mark the file is UTF-8, so the save converts back to
// UTF-8. Each case loads, saves and loads again, and both loads must reach the same workbook.
TEST_F(SettingsFileTest, DataFileEncodings) {
    const std::string utf8_name = "pl\xC3\xA4nt\xE2\x82\xAC 1.xls";  // plänt€ 1.xls
    struct Case {
        const char* name;
        std::string file;      // the settings file's bytes
        std::string workbook;  // below the project folder
        std::string after;     // DataFile's bytes after a save
    } cases[] = {
        // A Linux editor's UTF-8 file finds its workbook; the save keeps the
        // Windows-1252 form wherever it holds the name.
        {"UTF-8 without byte-order mark", "[KVCONFIG]\nDataFile=" + utf8_name + "\n", utf8_name,
         "pl\xE4nt\x80 1.xls"},
        {"Windows-1252", "[KVCONFIG]\r\nDataFile=pl\xE4nt\x80 1.xls\r\n", utf8_name,
         "pl\xE4nt\x80 1.xls"},
        {"Cyrillic folder", "[KVCONFIG]\r\nDataFile=..\\\xD0\x94\\w.xls\r\n", "\xD0\x94/w.xls",
         "..\\\xD0\x94\\w.xls"},
        // A file with a byte-order mark holds UTF-8 only.
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[KVCONFIG]\r\nDataFile=" + utf8_name + "\r\n",
         utf8_name, utf8_name},
        {"CJK with byte-order mark",
         "\xEF\xBB\xBF[KVCONFIG]\r\nDataFile=..\\\xE4\xB8\xAD\\w.xls\r\n", "\xE4\xB8\xAD/w.xls",
         "..\\\xE4\xB8\xAD\\w.xls"},
    };
    for (const auto& c : cases) {
        WriteSettings(c.file);
        values_.workbook_path.clear();
        ASSERT_TRUE(LoadSettings(values_)) << c.name;
        EXPECT_EQ(values_.workbook_path, NativePath(dir_ + "/" + c.workbook)) << c.name;
        bool save = true;
        SaveSettings(save, values_, settings_);
        EXPECT_EQ(LoadedIni(values_.settings_path).Bytes("KVCONFIG", "DataFile"), c.after)
            << c.name;
        values_.workbook_path.clear();
        ASSERT_TRUE(LoadSettings(values_)) << c.name;
        EXPECT_EQ(values_.workbook_path, NativePath(dir_ + "/" + c.workbook)) << c.name;
    }
}

// The current directory is restored before the ASSERT, since a failing ASSERT returns from the
// test and would otherwise leave the directory at "/" for later tests. Because "sub/plant.xls"
// holds a separator, it is saved as "..\sub\plant.xls".
TEST_F(SettingsFileTest, ASlashSeparatedDataFileLiesInTheSettingsFolder) {
    WriteSettings("[KVCONFIG]\r\nDataFile=sub/plant.xls\r\n");
    const fs::path before = fs::current_path();
    fs::current_path("/");
    const bool loaded = LoadSettings(values_);
    fs::current_path(before);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(values_.workbook_path, NativePath(dir_ + "/sub/plant.xls"));
    bool save = true;
    SaveSettings(save, values_, settings_);
    EXPECT_EQ(ReadIniString(values_.settings_path, "KVCONFIG", "DataFile"), "..\\sub\\plant.xls");
}

// The project prefix differs from the workbook's folder only in case, so on this file system it is
// no match, and DataFile is stored as the full path to proj/w.xls.
TEST_F(SettingsFileTest, FoldersDifferingInCaseOnlyStayApart) {
    if (!kPathsCaseSensitive)
        GTEST_SKIP() << "one folder where case does not count";
    // The settings file in Proj, its workbook in proj beside it.
    fs::create_directories(dir_ + "/Proj");
    fs::create_directories(dir_ + "/proj");
    std::ofstream(dir_ + "/proj/w.xls") << "x";
    values_.settings_path = dir_ + "/Proj/plant.kvcf";
    values_.workbook_path = dir_ + "/proj/w.xls";
    bool save = true;
    SaveSettings(save, values_, settings_);
    values_.workbook_path.clear();
    ASSERT_TRUE(LoadSettings(values_));
    EXPECT_EQ(values_.workbook_path, dir_ + "/proj/w.xls");
    EXPECT_TRUE(fs::exists(values_.workbook_path));
}

TEST_F(SettingsFileTest, ChangeDetection) {
    struct Case {
        int selected;
        std::string range;
        bool modified;
    };
    const Case cases[] = {
        {1, "1..4", false},
        {0, "1..4", true},
        {1, "1..5", true},
        {1, "", true},
    };
    for (const auto& c : cases) {
        InitGroups(settings_);
        settings_.groups[5].selected = 1;
        settings_.groups[5].indexes_range = "a..b";
        settings_.saved = settings_.groups;
        settings_.saved[5].indexes_range = "1..4";
        settings_.groups[5].selected = static_cast<std::int16_t>(c.selected);
        settings_.groups[5].indexes_range = c.range;
        settings_.modified = false;
        DetectGroupChanges(settings_);
        EXPECT_EQ(settings_.modified, c.modified) << c.selected << " " << c.range;
    }
    // A range that differs only in case is no change; the flag is never cleared.
    InitGroups(settings_);
    settings_.saved[0].indexes_range = "a..b";
    settings_.groups[0].indexes_range = "A..B";
    settings_.modified = true;
    DetectGroupChanges(settings_);
    EXPECT_TRUE(settings_.modified);
    // Once the flag is cleared, a range differing only in case still does not set it.
    settings_.modified = false;
    DetectGroupChanges(settings_);
    EXPECT_FALSE(settings_.modified);
}

}  // namespace
}  // namespace kv
