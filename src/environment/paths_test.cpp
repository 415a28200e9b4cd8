/*
 * Tests the path helpers on the platform being built: splitting, trimming, full-path and native
 * forms, prefix comparison with and without case, text conversion, and queries on a temporary
 * folder and on the running test program. Tables are split with #if where Windows and Linux
 * differ. Every expectation streams its input, so a failure names its case.
 */
#include "environment/paths.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "environment/test_support.h"

namespace kv {
namespace {

using testing::TempDir;

TEST(AddBackslash, TrimsTheCallersPathAndAppendsASeparator) {
    struct Case {
        // path_after is what the caller's own string holds after the call, since AddBackslash
        // trims its argument in place.
        std::string path, result, path_after;
    } cases[] = {
#if defined(_WIN32)
        {"C:\\a\\b", "C:\\a\\b\\", "C:\\a\\b"},
        {"C:/a/b/", "C:/a/b/", "C:/a/b/"},
        {"C:\\a b  ", "C:\\a b\\", "C:\\a b"},
        {"\\\\srv\\share ", "\\\\srv\\share\\", "\\\\srv\\share"},
        {"", "\\", ""},
#else
        {"/a/b", "/a/b/", "/a/b"},
        {"/a/b/", "/a/b/", "/a/b/"},
        {"C:\\p\\", "C:\\p\\", "C:\\p\\"},
        {"/a b  ", "/a b/", "/a b"},
        {"/a/ ", "/a/", "/a/"},
        {"", "/", ""},
#endif
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, because the call changes its argument.
        std::string path = c.path;
        EXPECT_EQ(AddBackslash(path), c.result) << c.path;
        EXPECT_EQ(path, c.path_after) << c.path;
    }
}

TEST(TrimAtNul, CutsAtTheFirstNul) {
    // The length 7 keeps the embedded NUL; built from a plain literal, the string would already
    // end there.
    EXPECT_EQ(TrimAtNul(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(TrimAtNul(std::string("\0", 1)), "");
    EXPECT_EQ(TrimAtNul("abc"), "abc");
}

TEST(Paths, SplitAtEitherSeparator) {
    struct Case {
        std::string path, directory, name;
    } cases[] = {
        {"/p/plant.kvcf", "/p", "plant.kvcf"},
        {"C:\\p\\plant.kvcf", "C:\\p", "plant.kvcf"},
        {"\\p/q\\r.txt", "\\p/q", "r.txt"},
        {"plant.kvcf", "", "plant.kvcf"},
        {"/plant.kvcf", "", "plant.kvcf"},
        {"/p/", "/p", ""},
        {"", "", ""},
    };
    // A trailing separator leaves an empty name, and a separator at the start an empty folder.
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
    // The backslash at 1 is passed over for the later slash at 3.
    EXPECT_EQ(LastSeparator("a\\b/c"), 3u);
    EXPECT_EQ(LastSeparator("abc"), std::string::npos);
}

// Which paths are full, and the form the file system gets.
TEST(Paths, FullPathsAndNativeForm) {
    struct Case {
        std::string path;
        bool full;
    } cases[] = {
#if defined(_WIN32)
        {"C:\\p\\plant.kvcf", true},
        {"C:/p/plant.kvcf", true},
        {"\\\\srv\\share\\p.kvcf", true},
        {"//srv/share/p.kvcf", true},
        {"\\p\\plant.kvcf", false},
        {"/p/plant.kvcf", false},
        {"C:plant.kvcf", false},
        {"plant.kvcf", false},
        {"", false},
#else
        {"/p/plant.kvcf", true},
        {"\\p/q\\r.txt", true},
        {"/", true},
        {"C:\\p\\plant.kvcf", false},
        {"plant.kvcf", false},
        {"", false},
#endif
    };
    // On Linux a path starting with "\" counts as full, while one starting with a drive letter
    // does not.
    for (const auto& c : cases)
        EXPECT_EQ(IsFullPath(c.path), c.full) << c.path;
#if defined(_WIN32)
    EXPECT_EQ(NativePath("../data/w.xls"), "..\\data\\w.xls");
    EXPECT_EQ(FromSystemPath(ToSystemPath("C:/d\xc3\xa9j\xc3\xa0/f.txt")),
              "C:\\d\xc3\xa9j\xc3\xa0\\f.txt");
    EXPECT_EQ(ToSystemPath("C:/d\xc3\xa9j\xc3\xa0/f.txt").wstring(), L"C:\\d\u00e9j\u00e0\\f.txt");
#else
    // Only separators change; ".." and the names stay as written.
    EXPECT_EQ(NativePath("..\\data\\w.xls"), "../data/w.xls");
#endif
}

TEST(PathPrefixLength, ComparesFoldersByTheFileSystemsRule) {
    struct Case {
        std::string path, prefix;
        std::size_t sensitive, insensitive;  // the result with and without case
    };
    const std::size_t no = std::string::npos;
    // A path that ends before the prefix does gives npos in both modes. Lengths count path bytes:
    // the two-byte ä makes the prefix 10 bytes long.
    const Case cases[] = {
        {"/p/Proj/w.xls", "/p/Proj/", 8, 8},
        {"/p/proj/w.xls", "/p/Proj/", no, 8},
        {"/p/Proj", "/p/Proj/", no, no},
        {"C:\\P\\w.xls", "C:/P/", 5, 5},
        {"c:\\p\\w.xls", "C:\\P\\", no, 5},
        {"/x/Pl\xC3\xA4ne/w", "/x/PL\xC3\x84NE/", no, 10},  // ä and Ä
        {"/x/\xD0\x94/w", "/x/\xD0\x94/", 6, 6},            // Cyrillic, no folding
        {"/x/\xD0\xB4/w", "/x/\xD0\x94/", no, no},
        {"/x/\xC3/w", "/x/\xC3/", 5, 5},  // a byte that is no UTF-8 matches itself only
        {"/x/\xC3/w", "/x/\xC3\x83/", no, no},
        {"/any", "", 0, 0},
    };
    for (const auto& c : cases) {
        // Both flags are passed explicitly, so each mode is tested on any platform; the default is
        // checked after the loop.
        EXPECT_EQ(PathPrefixLength(c.path, c.prefix, true), c.sensitive)
            << c.path << " " << c.prefix;
        EXPECT_EQ(PathPrefixLength(c.path, c.prefix, false), c.insensitive)
            << c.path << " " << c.prefix;
    }
#if defined(_WIN32)
    EXPECT_FALSE(kPathsCaseSensitive);
#else
    EXPECT_TRUE(kPathsCaseSensitive);
#endif
}

TEST(Paths, TextAndPathConversions) {
    // The UTF-8 pair for ä becomes one Windows-1252 byte, and the reverse call restores it.
    EXPECT_EQ(PathToText("/p/Pl\xC3\xA4ne"), "/p/Pl\xE4ne");
    EXPECT_EQ(TextToPath("/p/Pl\xE4ne"), "/p/Pl\xC3\xA4ne");
}

TEST(Paths, FileSystemQueries) {
    TempDir dir;
    const std::string file = dir.Write("sub/f.txt", "x");
    EXPECT_TRUE(FileExists(file));
    // The backslash form finds the same file, because queries go through NativePath.
    EXPECT_TRUE(FileExists(dir.path() + "\\sub\\f.txt"));
    // A folder does not count as a file, and a file does not count as a folder below.
    EXPECT_FALSE(FileExists(dir / "sub"));
    EXPECT_FALSE(FileExists(dir / "none"));
    EXPECT_TRUE(DirectoryExists(dir / "sub"));
    EXPECT_TRUE(DirectoryExists(dir.path() + "\\sub"));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_FALSE(FileExists(""));
}

TEST(Paths, ProgramAndCurrentDirectory) {
#if defined(_WIN32)
    const std::string program = "environment_tests.exe";
    EXPECT_EQ(CurrentDirectory(), FromSystemPath(std::filesystem::current_path()));
#else
    const std::string program = "environment_tests";
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    // CurrentDirectory must match getcwd exactly.
    EXPECT_EQ(CurrentDirectory(), buf);
#endif
    EXPECT_EQ(ProgramFileName(), program);
    // ProgramDirectory must name the folder that holds the test binary.
    EXPECT_TRUE(FileExists(ProgramDirectory() + "/" + program));
}

}  // namespace
}  // namespace kv
