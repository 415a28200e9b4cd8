/*
 * Tests the line-by-line scrambling: building the key with its length and character checks, the
 * per-character rule through known vectors and round trips, the ".ravo" output path, and
 * whole-file conversion with its messages. Reference restates the rule on its own, so the
 * whole-file output can be compared byte for byte. One test also compares against an external
 * script when python3 is present. The file tests use a TempDir fixture and RecordingDialogs, which
 * capture message boxes instead of showing them.
 */
#include "application/scrambling.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// A plain restatement of the rule, written apart from the production code.
std::string Reference(const std::string& plain_file_bytes) {
    // A literal copy of the program keyword, so these comparisons also check the constant the
    // production code uses.
    const std::string keyword = "Mgl_MizwmpsmfqIkvztsh-2";
    std::string out;
    std::size_t line = 0;
    std::size_t i = 0;
    // Each pass takes one line, ending at a CR, an LF or the end of the bytes. Empty input gives
    // no lines and so empty output. A break at the very end adds no extra empty line, because i
    // then equals the size and the loop stops.
    while (i < plain_file_bytes.size()) {
        std::size_t j = plain_file_bytes.find_first_of("\r\n", i);
        std::string text =
            plain_file_bytes.substr(i, j == std::string::npos ? std::string::npos : j - i);
        std::size_t k = line % keyword.size();
        for (unsigned char c : text) {
            unsigned key = static_cast<unsigned char>(keyword[k]);
            // A plain code below 128 gets the key code added: 'A' (65) with 'M' (77) gives 142.
            // Any higher byte becomes key + 127, so its own value is lost.
            out.push_back(static_cast<char>(c < 128 ? c + key : key + 127));
            k = (k + 1) % keyword.size();
        }
        // Every line, including a last one without a break in the input, ends in CR LF in the
        // output.
        out += "\r\n";
        ++line;
        if (j == std::string::npos)
            break;
        i = j + 1;
        // A CR directly followed by LF is one break. A lone CR or a lone LF is a break of its own,
        // so "\r\r" yields an empty line between.
        if (plain_file_bytes[j] == '\r' && i < plain_file_bytes.size() &&
            plain_file_bytes[i] == '\n')
            ++i;
    }
    return out;
}

// The program keyword has 23 characters, hence last_index 22 and the final table entry '2'.
TEST(ScramblingKey, ProgramKeywordBuildsWithoutMessages) {
    RecordingDialogs dialogs;
    EXPECT_TRUE(PrepareScramblingKey(dialogs));
    EXPECT_TRUE(dialogs.boxes.empty());
    const ScramblingKey& key = ProgramScramblingKey();
    EXPECT_EQ(key.last_index, 22);
    EXPECT_EQ(key.table[0], 'M');
    EXPECT_EQ(key.table[22], '2');
}

TEST(ScramblingKey, KeywordChecks) {
    struct Case {
        std::string keyword;
        bool ok;
        std::string message;
        int last_index;
    };
    // Lengths 2 and 25 fail while 3 and 24 pass. In the byte case the length (5) is accepted and
    // last_index is set to 4 before the character check fails.
    const Case cases[] = {
        {"ab", false, "Keyword lenght error", -1},
        {std::string(25, 'x'), false, "Keyword lenght error", -1},
        {"abc", true, "", 2},
        {std::string(24, 'x'), true, "", 23},
        {"ab\xE9"
         "cd",
         false, "Keyword char error", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        RecordingDialogs dialogs;
        ScramblingKey key;
        EXPECT_EQ(PrepareScramblingKey(c.keyword, key, dialogs), c.ok);
        EXPECT_EQ(key.last_index, c.last_index);
        if (c.ok) {
            EXPECT_TRUE(dialogs.boxes.empty());
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].text, c.message);
            EXPECT_EQ(dialogs.boxes[0].icon, Icon::Exclamation);
            EXPECT_EQ(dialogs.boxes[0].title, "TARVEL Configurator ");
        }
    }
}

// The bad byte is stored as its unsigned code (233) before filling stops, so table[3] keeps its
// zero.
TEST(ScramblingKey, CharErrorKeepsTableUpToTheBadCharacter) {
    RecordingDialogs dialogs;
    ScramblingKey key;
    PrepareScramblingKey(
        "ab\xE9"
        "cd",
        key, dialogs);
    EXPECT_EQ(key.table[0], 'a');
    EXPECT_EQ(key.table[2], 0xE9);
    EXPECT_EQ(key.table[3], 0);
}

TEST(ScrambleLine, KnownVectors) {
    // 'A' (65) + 'M' (77) at position 0; + 'g' (103) at position 1; line 23 wraps to 0.
    EXPECT_EQ(ScrambleLine("A", 0), "\x8E");
    EXPECT_EQ(ScrambleLine("A", 1), "\xA8");
    EXPECT_EQ(ScrambleLine("AA", 22), std::string("\x73\x8E"));  // '2' (50) then 'M'
    EXPECT_EQ(ScrambleLine("A", 23), ScrambleLine("A", 0));
    // An empty line scrambles to empty text whatever its line number.
    EXPECT_EQ(ScrambleLine("", 5), "");
}

// Every plain code 0..127 survives the round trip. The line numbers cover the wrap at 23 and
// values far beyond the 16-bit range.
TEST(ScrambleLine, RoundTripForEveryPlainCode) {
    std::string all;
    for (int c = 0; c < 128; ++c)
        all.push_back(static_cast<char>(c));
    for (long long n : {0LL, 1LL, 22LL, 23LL, 24LL, 1000LL, 123456789LL}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(UnscrambleLine(ScrambleLine(all, n), n), all);
    }
}

// No scrambled byte may be CR or LF. The output is written and read back as CR LF lines, and such
// a byte would split a line.
TEST(ScrambleLine, ScrambledLinesHoldNoLineBreaks) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    for (long long n = 0; n < 23; ++n) {
        EXPECT_EQ(ScrambleLine(all, n).find_first_of("\r\n"), std::string::npos);
    }
}

TEST(ScrambleLine, LinePeriodIsTheKeywordLength) {
    const std::string text = "[TARVEL_Configurator]";
    EXPECT_EQ(ScrambleLine(text, 4), ScrambleLine(text, 27));
    EXPECT_NE(ScrambleLine(text, 4), ScrambleLine(text, 5));
}

// 0xE9 and 0x80 are both scrambled to key + 127, so both unscramble to 0x7F.
TEST(ScrambleLine, HighCodesComeBackAs127) {
    EXPECT_EQ(UnscrambleLine(ScrambleLine("a\xE9z\x80", 3), 3), "a\x7Fz\x7F");
}

TEST(UnscrambleLine, CharactersBelowTheirKeyAreDropped) {
    // Plain "A" at position 0 is 65 - 77 < 0: dropped, and the position still moves on.
    EXPECT_EQ(UnscrambleLine("A\xA8", 0), std::string(1, static_cast<char>(0xA8 - 'g')));
    // '!' (33) lies below each of the first three keys, so all three characters are dropped.
    EXPECT_EQ(UnscrambleLine("!!!", 0), "");
}

// A default-built key has last_index -1, the unbuilt state.
TEST(UnscrambleLine, UnbuiltKeyLeavesTextAlone) {
    ScramblingKey key;
    EXPECT_EQ(UnscrambleLine("abc", 3, key), "abc");
    EXPECT_EQ(ScrambleLine("abc", 3, key), "abc");
}

// Only the file name's last extension is replaced. A dot in a folder name is ignored, and a
// ".ravo" name maps to itself.
TEST(ScrambledFilePath, ReplacesTheFileNameExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"/p/plant.txt", "/p/plant.ravo"},
        {"/p/plant", "/p/plant.ravo"},
        {"/p/plant.v2.txt", "/p/plant.v2.ravo"},
        {"/p.d/plant", "/p.d/plant.ravo"},
        {"plant.txt", "plant.ravo"},
        {"plant.ravo", "plant.ravo"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ScrambledFilePath(in), out) << in;
}

// Each test gets a fresh temporary folder and its own recording of message boxes.
class ScrambleFile : public ::testing::Test {
  protected:
    TempDir dir;
    RecordingDialogs dialogs;
};

TEST_F(ScrambleFile, WritesTheRavoFileBesideTheInput) {
    const std::string plain =
        "[TARVEL_Configurator]\r\nAppName=Plant\r\n;comment\r\n\r\nKVCVersion=1.0\r\n";
    std::string input = dir.Write("plant.txt", plain);
    ASSERT_TRUE(ScrambleApplicationFile(input, dialogs));
    EXPECT_EQ(ReadFile(dir / "plant.ravo"), Reference(plain));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The success text is the fixed message, a CR, then the full output path.
    EXPECT_EQ(dialogs.boxes[0].text, "Cryptage successful !\r" + dir / "plant.ravo");
    EXPECT_EQ(dialogs.boxes[0].icon, Icon::Information);
    EXPECT_EQ(dialogs.boxes[0].title, "TARVEL Configurator ");
}

TEST_F(ScrambleFile, LineEndingsOfTheInputDoNotMatter) {
    const std::string expected = Reference("a=1\r\nb=2\r\n\r\nc\r\n");
    // CR LF with no final break, LF only, and CR only all give the same bytes as the CR LF form.
    for (const std::string plain : {"a=1\r\nb=2\r\n\r\nc", "a=1\nb=2\n\nc\n", "a=1\rb=2\r\rc\r"}) {
        std::string input = dir.Write("x.txt", plain);
        ASSERT_TRUE(ScrambleApplicationFile(input, dialogs));
        EXPECT_EQ(ReadFile(dir / "x.ravo"), expected);
    }
}

TEST_F(ScrambleFile, NameWithoutExtensionGetsRavoAppended) {
    std::string input = dir.Write("plant", "x\r\n");
    ASSERT_TRUE(ScrambleApplicationFile(input, dialogs));
    EXPECT_EQ(ReadFile(dir / "plant.ravo"), Reference("x\r\n"));
}

TEST_F(ScrambleFile, EmptyInputGivesEmptyOutput) {
    std::string input = dir.Write("empty.txt", "");
    ASSERT_TRUE(ScrambleApplicationFile(input, dialogs));
    EXPECT_EQ(ReadFile(dir / "empty.ravo"), "");
    // rfind at 0 checks only the start of the message, since the path follows it.
    EXPECT_EQ(dialogs.boxes.at(0).text.rfind("Cryptage successful !", 0), 0u);
}

// The old content is longer than the new, so a file overwritten in place would keep a tail; the
// test shows it is replaced whole.
TEST_F(ScrambleFile, ExistingOutputIsReplaced) {
    dir.Write("p.ravo", "old contents that are longer than the new ones");
    std::string input = dir.Write("p.txt", "n\r\n");
    ASSERT_TRUE(ScrambleApplicationFile(input, dialogs));
    EXPECT_EQ(ReadFile(dir / "p.ravo"), Reference("n\r\n"));
}

TEST_F(ScrambleFile, FilesThatCannotBeOpenedAreReportedAndNothingIsWritten) {
    dir.MakeDir("folder.txt");
    dir.MakeDir("taken.ravo");
    dir.Write("taken.txt", "x\r\n");
    struct Case {
        std::string input;
        std::string message;
    };
    // A missing input, a folder as input, an output name taken by a folder, and a missing folder,
    // each reported by its fault description.
    const Case cases[] = {
        {dir / "missing.txt", "File not found"},
        {dir / "folder.txt", "Path/File access error"},
        {dir / "taken.txt", "Path/File access error"},  // output is a folder
        {dir / "nofolder/p.txt", "Path not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        RecordingDialogs d;
        EXPECT_FALSE(ScrambleApplicationFile(c.input, d));
        ASSERT_EQ(d.boxes.size(), 1u);
        EXPECT_EQ(d.boxes[0].text, c.message);
        EXPECT_EQ(d.boxes[0].icon, Icon::Exclamation);
        EXPECT_EQ(d.boxes[0].title, "TARVEL Configurator ");
    }
    // The folder holds only what the test made: no output and no temporary file was left behind.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder.txt", "taken.ravo", "taken.txt"}));
}

// plant.ravo maps to itself as output, so converting it is refused and its bytes stay as they
// were.
TEST_F(ScrambleFile, RavoInputIsRefusedAndKeptWhole) {
    const std::string bytes = ScrambleLine("AppName=x", 0) + "\r\n";
    std::string input = dir.Write("plant.ravo", bytes);
    EXPECT_FALSE(ScrambleApplicationFile(input, dialogs));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "File already open");
    EXPECT_EQ(ReadFile(input), bytes);
}

#if !defined(_WIN32)
// Folder permissions as POSIX has them.
TEST_F(ScrambleFile, ReadOnlyFolderIsPermissionDenied) {
    // Root ignores folder permission bits, so the write would not fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    std::string sub = dir.MakeDir("ro");
    std::string input = dir.Write("ro/p.txt", "x\r\n");
    ::chmod(sub.c_str(), 0555);
    EXPECT_FALSE(ScrambleApplicationFile(input, dialogs));
    ::chmod(sub.c_str(), 0755);
    EXPECT_EQ(dialogs.boxes.at(0).text, "Permission denied");
}
#endif

// An independent implementation of the rule in Python gives the same bytes.
TEST_F(ScrambleFile, MatchesAnIndependentImplementation) {
#if defined(_WIN32)
    GTEST_SKIP() << "the reference implementation runs on the build machine";
#else
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no python3";
#endif
    std::string plain = "[TARVEL_Configurator]\r\nAppName=Pump plant\r\n\r\n;x\r\n";
    // One line holds every byte from 1 to 255 except CR and LF, so high codes are compared too.
    for (int c = 1; c < 256; ++c) {
        if (c != '\r' && c != '\n')
            plain.push_back(static_cast<char>(c));
    }
    plain += "\r\n";
    // Forty more lines push the line numbers past 23, so starting positions wrap several times.
    for (int i = 0; i < 40; ++i)
        plain += "Line " + std::to_string(i) + "=value\r\n";
    std::string input = dir.Write("plant.txt", plain);
    const std::string script =
        std::string(KV_SOURCE_DIR) + "/src/application/testdata/scramble_reference.py";
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + input + "' '" + (dir / "ref.ravo") + "'";
    // The script writes its own output to ref.ravo; a non-zero exit fails the test before the
    // comparison.
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(ScrambleApplicationFile(input, dialogs));
    EXPECT_EQ(ReadFile(dir / "plant.ravo"), ReadFile(dir / "ref.ravo"));
}

}  // namespace
}  // namespace kv
