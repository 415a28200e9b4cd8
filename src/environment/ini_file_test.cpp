/*
 * Checks the INI reader and writer against the profile-function rules. Case tables are written to
 * temporary files, and the tests compare what the free functions return or leave on disk. The
 * IniFile tests drive the class directly through Parse, the queries, the changes, and Serialize or
 * Save. Each table row carries a name that is printed when its expectation fails. The size tests
 * build sections and files just below and above kIniSectionLimit and kMaxIniFileBytes.
 */
#include "environment/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

TEST(ReadIniString, FollowsTheProfileReadingRules) {
    // Longer than the 255 characters a read returns, to show the cut.
    const std::string long_value(300, 'x');
    struct Case {
        const char* name;
        std::string content;
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"plain", "[S]\r\nK=V\r\n", "S", "K", "V"},
        {"section and key in any case", "[Sec]\nKey=v\n", "sEC", "KEY", "v"},
        {"value keeps its case", "[S]\nK=MiXeD\n", "s", "k", "MiXeD"},
        {"blanks and tabs around names and values", "  [ S ]  \n \t K \t=  v w \t\n", " S ", " K ",
         "v w"},
        {"double quotes removed", "[S]\nK=\"a b\"\n", "S", "K", "a b"},
        {"single quotes removed", "[S]\nK='a b'\n", "S", "K", "a b"},
        {"unmatched quotes kept", "[S]\nK=\"a b'\n", "S", "K", "\"a b'"},
        {"a lone quote kept", "[S]\nK=\"\n", "S", "K", "\""},
        {"inner quotes kept", "[S]\nK=say \"hi\"\n", "S", "K", "say \"hi\""},
        {"empty quotes", "[S]\nK=\"\"\n", "S", "K", ""},
        {"empty value", "[S]\nK=\n", "S", "K", ""},
        {"value with =", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"no inline comments", "[S]\nK=a ; b\n", "S", "K", "a ; b"},
        {"missing section", "[S]\nK=V\n", "T", "K", ""},
        {"missing key", "[S]\nK=V\n", "S", "L", ""},
        {"key of the next section", "[A]\nK=1\n[B]\nL=2\n", "B", "K", ""},
        {"key of the previous section", "[A]\nK=1\n[B]\nL=2\n", "A", "L", ""},
        {"line without =", "[S]\nK\n", "S", "K", ""},
        {"comment is no key", "[S]\n;K=1\n", "S", "K", ""},
        {"comment before the key", "[S]\n; K=1\nK=2\n", "S", "K", "2"},
        {"first key wins", "[S]\nK=1\nk=2\n", "S", "K", "1"},
        {"first section wins", "[S]\nA=1\n[s]\nA=2\nB=3\n", "S", "B", ""},
        {"keys before any section are not found", "K=1\n[S]\n", "S", "K", ""},
        {"CR line ends", "[S]\rK=V\r", "S", "K", "V"},
        {"a stray CR stays in the line", "[S]\nK=a\rb\n", "S", "K", "a\rb"},
        {"CR and LF lines mixed", "[S]\r\nA=1\nK=2\r\n", "S", "K", "2"},
        {"last line without line end", "[S]\r\nK=V", "S", "K", "V"},
        {"255 characters at most", "[S]\nK=" + long_value + "\n", "S", "K", std::string(255, 'x')},
        {"quotes removed before the limit", "[S]\nK=\"" + long_value + "\"\n", "S", "K",
         std::string(255, 'x')},
        {"Windows-1252 bytes", "[S\xE9]\nK\xC4=\xE9t\xE9\n", "s\xC9", "k\xE4", "\xE9t\xE9"},
        {"UTF-8 file with a byte-order mark", "\xEF\xBB\xBF[S]\nK=\xC3\xA9t\xC3\xA9\n", "S", "K",
         "\xE9t\xE9"},
        {"text after the section's bracket", "[S] ; old\nK=V\n", "S", "K", "V"},
        {"empty file", "", "S", "K", ""},
        {"a NUL ends the value", std::string("[S]\nK=ab\0cd\n", 12), "S", "K", "ab"},
    };
    // One folder serves every row; each row writes t.ini again before reading it.
    TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.Write("t.ini", c.content);
        EXPECT_EQ(ReadIniString(path, c.section, c.key), c.expected) << c.name;
    }
}

TEST(ReadIniString, MissingFileOrFolderReadsEmpty) {
    TempDir dir;
    EXPECT_EQ(ReadIniString(dir / "none.ini", "S", "K"), "");
    // A folder path reads as empty, like a missing file.
    EXPECT_EQ(ReadIniString(dir.path(), "S", "K"), "");
}

TEST(ReadIniString, AcceptsBackslashSeparators) {
    TempDir dir;
    dir.Write("sub/t.ini", "[S]\nK=V\n");
    // Builds the path with backslash separators after the folder part.
    std::string windows_style = dir.path() + "\\sub\\t.ini";
    EXPECT_EQ(ReadIniString(windows_style, "S", "K"), "V");
}

TEST(ReadIniSection, JoinsTheLinesWithCrLf) {
    struct Case {
        const char* name;
        std::string content;
        const char* section;
        std::string expected;
    } cases[] = {
        {"lines of the section only",
         "[A]\r\nx=0\r\n[S]\r\nA=1\r\n\r\n; note\r\nB = 2\r\nplain text\r\n[T]\r\nC=3\r\n", "s",
         "A=1\r\nB=2\r\nplain text"},
        {"tildes removed", "[S]\nA=x~y~\n~B~=1\n", "S", "A=xy\r\nB=1"},
        {"quotes stay", "[S]\nA=\"q\"\n", "S", "A=\"q\""},
        {"one line, no line break after it", "[S]\nA=1\n", "S", "A=1"},
        {"empty section", "[S]\n\n;c\n[T]\nA=1\n", "S", ""},
        {"missing section", "[T]\nA=1\n", "S", ""},
        {"a line that is only a tilde", "[S]\n~\n", "S", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.Write("t.ini", c.content);
        EXPECT_EQ(ReadIniSection(path, c.section), c.expected) << c.name;
    }
    EXPECT_EQ(ReadIniSection(dir / "missing.ini", "S"), "");
}

TEST(ReadIniSection, TooLongForTheBufferReadsEmpty) {
    // The section's buffer form (each line and its NUL) must stay below 32765.
    TempDir dir;
    // With its NUL a line takes line_length + 1: 32764 stays below 32765, while 32765 and 40001 do
    // not.
    for (std::size_t line_length : {32763u, 32764u, 40000u}) {
        // line_length counts the "K=" prefix, so the line is exactly that long.
        std::string line = "K=" + std::string(line_length - 2, 'v');
        std::string path = dir.Write("t.ini", "[S]\r\n" + line + "\r\n");
        bool fits = line_length + 1 < kIniSectionLimit;
        EXPECT_EQ(ReadIniSection(path, "S"), fits ? line : "") << line_length;
    }
    // Many short lines add up the same way: 3276 lines of "K=12345" (8 with NUL)
    // take 26208; 4096 lines take 32768.
    for (int count : {3276, 4096}) {
        std::string content = "[S]\n";
        for (int i = 0; i < count; ++i)
            content += "K=12345\n";
        std::string path = dir.Write("t.ini", content);
        // Only the 4096-line section exceeds the limit and reads empty.
        EXPECT_EQ(ReadIniSection(path, "S").empty(), count == 4096) << count;
    }
}

TEST(WriteIniString, ChangesOnlyWhatItMust) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"new file", "", "S", "K", "V", "[S]\r\nK=V\r\n"},
        {"replaces the value and keeps the rest byte for byte", "; head\n[A]\nx = 1\n\n[B]\ny=2\n",
         "a", "X", "5", "; head\n[A]\nx=5\n\n[B]\ny=2\n"},
        {"adds a key after the section's last line", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z",
         "3", "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"adds a key to an empty section", "[A]\r\n[B]\r\n", "A", "z", "3",
         "[A]\r\nz=3\r\n[B]\r\n"},
        {"adds a section at the end", "[A]\r\nx=1", "B", "y", "2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"leading blanks of the value dropped", "", "S", "K", "  v ", "[S]\r\nK=v \r\n"},
        {"empty value", "[S]\r\nK=1\r\n", "S", "K", "", "[S]\r\nK=\r\n"},
        {"a line without = becomes the key", "[S]\r\nK\r\n", "S", "K", "1", "[S]\r\nK=1\r\n"},
        {"comments are not keys", "[S]\r\n;K=1\r\n", "S", "K", "2", "[S]\r\n;K=1\r\nK=2\r\n"},
        {"names trimmed", "", " S ", " K ", "v", "[S]\r\nK=v\r\n"},
        {"UTF-8 file stays UTF-8", "\xEF\xBB\xBF[S]\r\n", "S", "K", "\xE9",
         "\xEF\xBB\xBF[S]\r\nK=\xC3\xA9\r\n"},
        {"CR line ends become CR LF beside the lines added", "[A]\rx=1\r[B]\ry=2", "A", "z", "3",
         "[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=2"},
        {"a CR-only file changed in place", "[A]\rx=1\r", "A", "x", "2", "[A]\r\nx=2\r\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The path is the same for every row; removing the file first lets the "new file" row
        // start without one.
        std::string path = dir / "t.ini";
        std::remove(path.c_str());
        // An empty before text means the file is not created at all.
        if (!c.before.empty())
            dir.Write("t.ini", c.before);
        EXPECT_TRUE(WriteIniString(path, c.section, c.key, c.value)) << c.name;
        // The whole file is compared, so any change to an untouched line fails the row.
        EXPECT_EQ(ReadFile(path), c.after) << c.name;
        // Only t.ini remains, so saving leaves no other file in the folder.
        EXPECT_EQ(dir.List(), std::vector<std::string>{"t.ini"}) << c.name;
    }
}

TEST(WriteIniString, ReadsBackWhatItWrote) {
    TempDir dir;
    std::string path = dir / "t.ini";
    // Values with inner blanks, "=", ";", Windows-1252 bytes and exactly 255 characters all read
    // back unchanged.
    const std::string values[] = {"plain", "with blanks  inside", "a=b",
                                  "x;y",   "\xE9\xFC\x80",        std::string(255, 'z')};
    for (const auto& v : values) {
        // Each write replaces the value of the same key in the same file.
        ASSERT_TRUE(WriteIniString(path, "Section", "Key", v));
        // Section and key are read in a different case than they were written.
        EXPECT_EQ(ReadIniString(path, "SECTION", "key"), v);
    }
}

TEST(WriteIniString, RefusesWhatWouldBreakTheFile) {
    struct Case {
        const char* name;
        std::string section, key, value;
    } cases[] = {
        {"line break in the value", "S", "K", "a\r\n[Evil]\r\nX=1"},
        {"lone LF in the value", "S", "K", "a\nb"},
        {"NUL in the value", "S", "K", std::string("a\0b", 3)},
        {"line break in the key", "S", "K\nL", "v"},
        {"line break in the section", "S]\n[T", "K", "v"},
        {"= in the key", "S", "K=L", "v"},
        {"key like a section", "S", "[T]", "v"},
        {"key like a comment", "S", ";K", "v"},
        {"empty key", "S", " ", "v"},
        {"empty section", "", "K", "v"},
    };
    TempDir dir;
    // Every refusal must leave these bytes untouched.
    const std::string before = "[S]\r\nK=1\r\n";
    std::string path = dir.Write("t.ini", before);
    for (const auto& c : cases) {
        // Each row is refused before anything is written, so the next row sees the same file.
        EXPECT_FALSE(WriteIniString(path, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ReadFile(path), before) << c.name;
    }
}

TEST(WriteIniString, FailsWhereItCannotWrite) {
    TempDir dir;
    // The folder is missing, so the load finds nothing and saving fails; no file is left behind.
    EXPECT_FALSE(WriteIniString(dir / "missing/t.ini", "S", "K", "V"));
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
    dir.MakeDir("folder.ini");
    // A folder with an .ini name exists but cannot be loaded, so LoadForChange refuses before any
    // write.
    EXPECT_FALSE(WriteIniString(dir / "folder.ini", "S", "K", "V"));
}

TEST(IniFile, ParsesOnceAndAnswersMany) {
    IniFile ini;
    // Key and text lines under [General], and a comment and a quoted value under [Groups].
    ini.Parse(
        "; top\r\n[General]\r\nName = Plant \r\nCount=3\r\nbare line\r\n[Groups]\r\nA=1\r\n;B=2\r\n"
        "C=\"3\"\r\n");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"General", "Groups"}));
    // Comments and bare lines are left out of Keys.
    EXPECT_EQ(ini.Keys("groups"), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(ini.HasSection("GENERAL"));
    EXPECT_FALSE(ini.HasSection("Other"));
    EXPECT_TRUE(ini.Has("General", "count"));
    // A bare line is found by name but has no value.
    EXPECT_FALSE(ini.Has("General", "bare line"));
    EXPECT_FALSE(ini.Has("Groups", "B"));
    EXPECT_EQ(ini.Get("General", "Name"), "Plant");
    EXPECT_EQ(ini.Get("Groups", "C"), "3");
    // Value keeps the quotes that Get removes.
    EXPECT_EQ(ini.Value("Groups", "C"), "\"3\"");
    EXPECT_EQ(ini.Value("Groups", "B"), std::nullopt);
    // Section includes the text line too, with values trimmed.
    EXPECT_EQ(ini.Section("General"), "Name=Plant\r\nCount=3\r\nbare line");
}

TEST(IniFile, KeepsLongValuesWhole) {
    IniFile ini;
    const std::string v(1000, 'q');
    ini.Parse("[S]\nK=" + v + "\n");
    EXPECT_EQ(ini.Value("S", "K"), v);
    // Get cuts the same value to 255 characters.
    EXPECT_EQ(ini.Get("S", "K").size(), kIniValueMax);
}

TEST(IniFile, CrOnlyFileKeepsEveryKeyThroughChanges) {
    TempDir dir;
    // Every line ends in a CR alone.
    const std::string path = dir.Write("t.ini", "[A]\rx=1\r[B]\ry=2\r[C]\rz=3\r");
    ASSERT_TRUE(WriteIniString(path, "B", "new", "4"));
    ASSERT_TRUE(WriteIniString(path, "C", "w", "5"));
    // After the first write every CR has become CR LF, so the keys added beside the old lines
    // still read as separate lines.
    EXPECT_EQ(ReadFile(path), "[A]\r\nx=1\r\n[B]\r\ny=2\r\nnew=4\r\n[C]\r\nz=3\r\nw=5\r\n");
    IniFile ini;
    // Reading back confirms that no line joined its neighbour.
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(ini.Get("A", "x"), "1");
    EXPECT_EQ(ini.Get("B", "y"), "2");
    EXPECT_EQ(ini.Get("C", "w"), "5");
}

TEST(IniFile, BytesAreTheStoredValueWhole) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> bytes;
        std::string get;
    } cases[] = {
        {"absent", "[S]\r\nOther=1\r\n", std::nullopt, ""},
        {"line without =", "[S]\r\nK\r\n", std::nullopt, ""},
        {"blanks and quotes", "[S]\r\nK =  \"a b\" \r\n", "a b", "a b"},
        {"longer than 255", "[S]\r\nK=" + std::string(300, 'q') + "\r\n", std::string(300, 'q'),
         std::string(255, 'q')},
        {"cut at a NUL", std::string("[S]\r\nK=ab\0c\r\n", 14), "ab", "ab"},
        {"Windows-1252 bytes", "[S]\r\nK=Z\xFCrich\r\n", "Z\xFCrich", "Z\xFCrich"},
        // A UTF-8 file: the bytes keep what Windows-1252 lacks.
        {"UTF-8 file", "\xEF\xBB\xBF[S]\r\nK=\xD0\x94\xC3\xBC\r\n", "\xD0\x94\xC3\xBC", "?\xFC"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.Parse(c.file);
        // Section and key are given in lower case against the upper-case names in the file.
        EXPECT_EQ(ini.Bytes("s", "k"), c.bytes) << c.name;
        // Get returns the Windows-1252 form, while Bytes keeps the file's bytes.
        EXPECT_EQ(ini.Get("s", "k"), c.get) << c.name;
    }
}

TEST(IniFile, SetBytesStoresTheValueUnchanged) {
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        std::string after;
    } cases[] = {
        {"new key", "[S]\r\n", "Z\xFCrich", "[S]\r\nK=Z\xFCrich\r\n"},
        {"new section", "", "a", "[S]\r\nK=a\r\n"},
        {"replaced", "[S]\r\nK=old\r\n", "new", "[S]\r\nK=new\r\n"},
        {"the same bytes change nothing", "[S]\r\nK = v \r\n", "v", "[S]\r\nK = v \r\n"},
        {"UTF-8 file not encoded again", "\xEF\xBB\xBF[S]\r\n", "\xD0\x94",
         "\xEF\xBB\xBF[S]\r\nK=\xD0\x94\r\n"},
        {"whole beyond 255", "", std::string(400, 'w'),
         "[S]\r\nK=" + std::string(400, 'w') + "\r\n"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.Parse(c.file);
        // Each row starts from a fresh IniFile parsed from its own text.
        ASSERT_TRUE(ini.SetBytes("S", "K", c.bytes)) << c.name;
        EXPECT_EQ(ini.Serialize(), c.after) << c.name;
        // Bytes returns exactly what SetBytes stored, even beyond 255 characters.
        EXPECT_EQ(ini.Bytes("S", "K"), c.bytes) << c.name;
    }
    IniFile ini;
    // A line break in the value is refused, and nothing is added.
    EXPECT_FALSE(ini.SetBytes("S", "K", "a\r\n[T]"));
    EXPECT_EQ(ini.Serialize(), "");
}

TEST(IniFile, LoadFailsForAMissingFile) {
    TempDir dir;
    IniFile ini;
    EXPECT_FALSE(ini.Load(dir / "none.ini"));
    // A folder does not load as a file.
    EXPECT_FALSE(ini.Load(dir.path()));
    // An existing empty file loads, unlike a missing one.
    EXPECT_TRUE(ini.Load(dir.Write("t.ini", "")));
}

TEST(IniFile, ChangesAndSaves) {
    TempDir dir;
    IniFile ini;
    ini.Parse("[S]\r\nA=1\r\nB=2\r\n");
    EXPECT_TRUE(ini.Remove("s", "a"));
    // The key is gone after the first Remove, so a second one finds nothing.
    EXPECT_FALSE(ini.Remove("s", "a"));
    // T does not exist yet, so it is added at the end together with its key.
    EXPECT_TRUE(ini.Set("T", "C", "3"));
    std::string path = dir / "out.ini";
    std::string error;
    // The error text is printed if saving fails.
    ASSERT_TRUE(ini.Save(path, &error)) << error;
    EXPECT_EQ(ReadFile(path), "[S]\r\nB=2\r\n[T]\r\nC=3\r\n");
}

TEST(IniFile, HandlesLargeFiles) {
    // Thousands of sections and keys load and answer without trouble.
    std::string content;
    // 3000 sections of one header and five keys each make 18000 lines.
    for (int s = 0; s < 3000; ++s) {
        content += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 5; ++k)
            content += "Key" + std::to_string(k) + "=" + std::to_string(s * 10 + k) + "\r\n";
    }
    IniFile ini;
    ini.Parse(content);
    // The last key of the last section holds 2999 * 10 + 4 = 29994; the names are given in lower
    // case.
    EXPECT_EQ(ini.Get("section2999", "key4"), "29994");
    EXPECT_EQ(ini.Sections().size(), 3000u);
}

// A file over the limit (made sparse, so nothing is written) reads as one that
// cannot be read: the readers see nothing and the writers leave it alone.
TEST(IniFile, FileOverTheSizeLimitReadsAsUnreadable) {
    TempDir dir;
    const std::string path = dir.Write("big.ini", "[S]\r\nK=V\r\n");
    // One byte over the limit: 16 MiB + 1.
    std::filesystem::resize_file(path, kMaxIniFileBytes + 1);
    IniFile ini;
    EXPECT_FALSE(ini.Load(path));
    EXPECT_FALSE(ini.Has("S", "K"));
    EXPECT_EQ(ReadIniString(path, "S", "K"), "");
    EXPECT_EQ(ReadIniSection(path, "S"), "");
    // The write fails because the file exists but cannot be loaded.
    EXPECT_FALSE(WriteIniString(path, "S", "K", "W"));
    // Its size and first bytes show that the file was left as it was.
    EXPECT_EQ(std::filesystem::file_size(path), kMaxIniFileBytes + 1);
    EXPECT_EQ(ReadFile(path).substr(0, 10), "[S]\r\nK=V\r\n");

    // A file of exactly kMaxIniFileBytes still loads.
    std::filesystem::resize_file(path, kMaxIniFileBytes);
    EXPECT_TRUE(ini.Load(path));
    EXPECT_TRUE(ini.Has("S", "K"));
}

}  // namespace
}  // namespace kv
