/*
 * Tests, on POSIX, that GShell and OpenDocument hand their target to whatever xdg-open is first on
 * PATH. The fixture installs a shell script that writes three lines to a log file: its argument
 * count, its first argument and its working directory. Each test then compares that log with the
 * path, argument and folder it expects. The failure table checks which error numbers come back
 * when the opener exits with a failure or when the target cannot be reached.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "environment/paths.h"
#include "environment/shell.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempDir;

// A stand-in for xdg-open that records its arguments and folder and exits with a
// chosen code.
class XdgOpen : public ::testing::Test {
  protected:
    // The script's exit code becomes the opener's result, and the chmod to 0755 is what lets the
    // PATH lookup run it.
    void Install(int exit_code) {
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(pwd)\" > '" + log_ +
                             "'\nexit " + std::to_string(exit_code) + "\n";
        std::string path = bin_.Write("xdg-open", script);
        ::chmod(path.c_str(), 0755);
    }
    std::string Log() const { return ReadFile(log_); }

    TempDir bin_;
    TempDir files_;
    // log_ and path_ are initialised from bin_ and files_, so these members must stay declared in
    // this order; PATH holds only bin_ until the fixture is destroyed.
    std::string log_ = files_ / "log.txt";
    ScopedEnv path_{"PATH", bin_.path()};
};

// The file name holds spaces, a semicolon, quotes and a command substitution, and the log must
// still show one argument equal to the full path. With no directory given, the opener runs in the
// current directory.
TEST_F(XdgOpen, GetsThePathAsOneArgument) {
    Install(0);
    const std::string doc = files_.Write("my info; $(rm -rf x) 'q'.txt", "info");
    EXPECT_TRUE(OpenDocument("Open", doc, "", "", 1));
    EXPECT_EQ(Log(), "1\n" + doc + "\n" + CurrentDirectory() + "\n");
}

// The backslash in the relative name ends up as "/" under files_, and the opener runs inside the
// given directory.
TEST_F(XdgOpen, TakesRelativePathsFromTheDirectory) {
    Install(0);
    files_.Write("sub/doc.txt", "x");
    ShellError error;
    EXPECT_TRUE(GShell("sub\\doc.txt", 1, "", files_.path(), "open", &error));
    EXPECT_EQ(Log(), "1\n" + files_.path() + "/sub/doc.txt\n" + files_.path() + "\n");
}

// A web address with a space and "&" arrives as one unchanged argument, whatever show mode is
// passed.
TEST_F(XdgOpen, PassesWebAddressesUnchanged) {
    Install(0);
    EXPECT_TRUE(GShell("https://example.org/a b?x=1&y=2", 10, "", "", "open"));
    EXPECT_EQ(Log(), "1\nhttps://example.org/a b?x=1&y=2\n" + CurrentDirectory() + "\n");
}

// The file is handed over as a full path, so the opener never sees an argument that starts with
// "-".
TEST_F(XdgOpen, NeverTakesAFileNameForAnOption) {
    Install(0);
    files_.Write("-help", "x");
    EXPECT_TRUE(GShell("-help", 1, "", files_.path(), "open"));
    EXPECT_EQ(Log(), "1\n" + files_.path() + "/-help\n" + files_.path() + "\n");
}

// The expected numbers for exit codes 2 and 4 and for missing targets are the same ones that
// shell_test.cpp's table gives for launcher results 2, 3 and 31.
TEST_F(XdgOpen, MapsFailuresToShellResults) {
    const std::string doc = files_.Write("doc.txt", "x");
    struct Case {
        const char* name;
        int exit_code;  // -1: no opener installed
        std::string file, directory, verb;
        int number;
    } cases[] = {
        {"opener reports a missing file", 2, doc, "", "open", 53},
        {"opener fails", 4, doc, "", "open", kUserErrorBase + 1048 + 31},
        {"missing file", 0, files_ / "none.txt", "", "open", 53},
        {"missing folder", 0, files_ / "no/none.txt", "", "open", 76},
        {"missing directory", 0, "doc.txt", files_ / "nowhere", "open", 76},
        {"empty file", 0, "", "", "open", 53},
        {"unsupported verb", 0, doc, "", "print", kUserErrorBase + 1048 + 31},
        {"no opener", -1, doc, "", "open", 53},
    };
    for (const auto& c : cases) {
        // The previous case's script is removed first, so the "no opener" case really runs with an
        // empty bin_.
        std::remove((bin_ / "xdg-open").c_str());
        if (c.exit_code >= 0)
            Install(c.exit_code);
        ShellError error;
        EXPECT_FALSE(GShell(c.file, 1, "", c.directory, c.verb, &error)) << c.name;
        EXPECT_EQ(error.number, c.number) << c.name;
    }
}

}  // namespace
}  // namespace kv
