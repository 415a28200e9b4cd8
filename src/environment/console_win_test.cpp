#include "environment/console.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kv {
namespace {

// Standard output redirected to a file or a pipe, as PG5 reads the log.
TEST(ConsoleBytesWin, AFileGetsWindows1252) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ConsoleBytes(f, "Pl\xC3\xA4ne \xE2\x82\xAC \xE2\x86\x92 x"), "Pl\xE4ne \x80 ? x");
    EXPECT_EQ(ConsoleBytes(f, ""), "");
    std::fclose(f);
}

TEST(ProgramArgumentsWin, ComeFromTheWideCommandLine) {
    char name[] = "environment_tests.exe";
    char* argv[] = {name, nullptr};
    // The test program is started without arguments beyond its own options.
    for (const std::string& argument : ProgramArguments(1, argv))
        EXPECT_EQ(argument.rfind("--gtest", 0), 0u) << argument;
}

}  // namespace
}  // namespace kv
