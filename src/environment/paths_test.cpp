#include "environment/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "environment/test_support.h"

namespace kv {
namespace {

using testing::TempDir;

TEST(AddBackslash, TrimsTheCallersPathAndAppendsASeparator) {
    struct Case {
        std::string path, result, path_after;
    } cases[] = {
        {"/a/b", "/a/b/", "/a/b"},   {"/a/b/", "/a/b/", "/a/b/"}, {"C:\\p\\", "C:\\p\\", "C:\\p\\"},
        {"/a b  ", "/a b/", "/a b"}, {"/a/ ", "/a/", "/a/"},      {"", "/", ""},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(AddBackslash(path), c.result) << c.path;
        EXPECT_EQ(path, c.path_after) << c.path;
    }
}

TEST(TrimAtNul, CutsAtTheFirstNul) {
    EXPECT_EQ(TrimAtNul(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(TrimAtNul(std::string("\0", 1)), "");
    EXPECT_EQ(TrimAtNul("abc"), "abc");
}

TEST(Paths, SplitAtEitherSeparator) {
    struct Case {
        std::string path, directory, name;
        bool full;
    } cases[] = {
        {"/p/plant.kvcf", "/p", "plant.kvcf", true},
        {"C:\\p\\plant.kvcf", "C:\\p", "plant.kvcf", false},
        {"\\p/q\\r.txt", "\\p/q", "r.txt", true},
        {"plant.kvcf", "", "plant.kvcf", false},
        {"/plant.kvcf", "", "plant.kvcf", true},
        {"/p/", "/p", "", true},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(IsFullPath(c.path), c.full) << c.path;
    }
    EXPECT_EQ(LastSeparator("a\\b/c"), 3u);
    EXPECT_EQ(LastSeparator("abc"), std::string::npos);
    EXPECT_EQ(NativePath("..\\data\\w.xls"), "../data/w.xls");
}

TEST(Paths, TextAndPathConversions) {
    EXPECT_EQ(PathToText("/p/Pl\xC3\xA4ne"), "/p/Pl\xE4ne");
    EXPECT_EQ(TextToPath("/p/Pl\xE4ne"), "/p/Pl\xC3\xA4ne");
}

TEST(Paths, FileSystemQueries) {
    TempDir dir;
    const std::string file = dir.Write("sub/f.txt", "x");
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(dir.path() + "\\sub\\f.txt"));
    EXPECT_FALSE(FileExists(dir / "sub"));
    EXPECT_FALSE(FileExists(dir / "none"));
    EXPECT_TRUE(DirectoryExists(dir / "sub"));
    EXPECT_TRUE(DirectoryExists(dir.path() + "\\sub"));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_FALSE(FileExists(""));
}

TEST(Paths, ProgramAndCurrentDirectory) {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(CurrentDirectory(), buf);
    EXPECT_EQ(ProgramFileName(), "environment_tests");
    EXPECT_TRUE(FileExists(ProgramDirectory() + "/environment_tests"));
}

}  // namespace
}  // namespace kv
