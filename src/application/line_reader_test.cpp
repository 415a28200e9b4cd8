/*
 * Gtest cases for LineReader. They cover how CR, LF and CR LF split lines, including empty lines
 * and embedded NUL bytes, and a CR LF pair split between two read chunks. They also cover the
 * refusal of folders, pipes, missing files and missing folders, with the fault number Open reports
 * for each.
 */
#include "application/line_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "environment/fault.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::TempDir;

// Collects every line of a file and expects Open to succeed.
std::vector<std::string> Lines(const std::string& path) {
    LineReader reader;
    EXPECT_TRUE(reader.Open(path));
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line))
        lines.push_back(line);
    return lines;
}

TEST(LineReader, LineBreaks) {
    TempDir dir;
    using V = std::vector<std::string>;
    // "a\n\r\nb" is LF then CR LF, giving an empty middle line. The NUL case shows bytes are kept
    // as they are.
    const std::pair<std::string, V> cases[] = {
        {"", V{}},
        {"a", V{"a"}},
        {"a\r\n", V{"a"}},
        {"a\r\nb", V{"a", "b"}},
        {"a\n\nb\n", V{"a", "", "b"}},
        {"a\r\rb\r", V{"a", "", "b"}},
        {"\r\n\r\n", V{"", ""}},
        {"a\n\r\nb", V{"a", "", "b"}},
        {std::string("x\0y\r\n", 5), V{std::string("x\0y", 3)}},
    };
    for (const auto& [bytes, lines] : cases) {
        EXPECT_EQ(Lines(dir.Write("f", bytes)), lines);
    }
}

TEST(LineReader, CrLfAcrossTheReadBuffer) {
    TempDir dir;
    // The CR ends the first 64 KiB chunk and its LF starts the next one.
    const std::string first(64 * 1024 - 1, 'a');
    const std::string bytes = first + "\r\nb\r\n" + std::string(200000, 'c');
    const auto lines = Lines(dir.Write("f", bytes));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2].size(), 200000u);
}

TEST(LineReader, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    dir.MakeDir("folder");
#if !defined(_WIN32)
    // A blocking open of a pipe with no writer would wait. The non-blocking open returns, and
    // fstat then refuses the pipe.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
#endif
    const std::pair<std::string, int> cases[] = {
        {dir / "folder", fault::kPathFileAccess},
#if !defined(_WIN32)
        {dir / "pipe", fault::kPathFileAccess},
#endif
        {dir / "missing", fault::kFileNotFound},
        {dir / "no/such/file", fault::kPathNotFound},
        {"", fault::kFileNotFound},
    };
    for (const auto& [path, number] : cases) {
        LineReader reader;
        int got = 0;
        EXPECT_FALSE(reader.Open(path, &got)) << path;
        EXPECT_EQ(got, number) << path;
        std::string line;
        // After a failed Open, Next must return false rather than read.
        EXPECT_FALSE(reader.Next(line));
    }
}

}  // namespace
}  // namespace kv
