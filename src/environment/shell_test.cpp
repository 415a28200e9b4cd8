/*
 * Tests the shell logic without starting any program, through a FakeLauncher that records each
 * ShellRequest and returns a fixed launcher result. One test checks which show mode reaches the
 * launcher; another checks the error record left for each failing result. It looks at the record's
 * number, description and source. A last test checks that OpenDocument passes its arguments
 * through and treats a result of 32 as failure.
 */
#include "environment/shell.h"

#include <gtest/gtest.h>

#include <vector>

#include "environment/paths.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempDir;

// Keeps a copy of every request in call order and returns the result given to its constructor, so
// a test controls success or failure.
class FakeLauncher : public ShellLauncher {
  public:
    explicit FakeLauncher(int result) : result_(result) {}
    int Execute(const ShellRequest& request) override {
        requests.push_back(request);
        return result_;
    }
    std::vector<ShellRequest> requests;

  private:
    int result_;
};

// Strips the last extension from the program's file name and adds ".GShell"; for example
// "environment_tests.exe" becomes "environment_tests.GShell", and a name with no dot is kept
// whole.
std::string ExpectedSource() {
    std::string name = ProgramFileName();
    return name.substr(0, name.rfind('.') == std::string::npos ? name.size() : name.rfind('.')) +
           ".GShell";
}

// The expected show mode becomes 1 only when both parameters and directory are empty (given 10 or
// 0); otherwise the given mode is passed on, even 0.
TEST(GShell, ShowsTheTargetNormallyWithoutParametersAndDirectory) {
    struct Case {
        const char* parameters;
        const char* directory;
        int show_mode_given;
        int show_mode_used;
    } cases[] = {
        {"", "", 10, 1}, {"", "", 0, 1}, {"-x", "", 10, 10}, {"", "/tmp", 3, 3}, {"a", "/", 0, 0},
    };
    for (const auto& c : cases) {
        FakeLauncher launcher(42);
        // The record starts filled with stale values so the test can see that a success resets it
        // to number 0 and an empty description.
        ShellError error{99, "stale", "stale"};
        EXPECT_TRUE(GShell("https://example.org", c.show_mode_given, c.parameters, c.directory,
                           "open", &error, launcher));
        ASSERT_EQ(launcher.requests.size(), 1u);
        const ShellRequest& r = launcher.requests[0];
        EXPECT_EQ(r.show_mode, c.show_mode_used) << c.parameters << "|" << c.directory;
        EXPECT_EQ(r.parameters, c.parameters);
        EXPECT_EQ(r.directory, c.directory);
        EXPECT_EQ(r.verb, "open");
        EXPECT_EQ(r.file, "https://example.org");
        EXPECT_EQ(error.number, 0);
        EXPECT_EQ(error.description, "");
    }
}

// Each launcher result from 0 to 32 is a failure; results with no listed mapping, such as 1 and
// 20, get kUserErrorBase + 1048 + the result and a generic description.
TEST(GShell, LeavesAnErrorRecordForEachFailure) {
    const std::int32_t base = -2147221504;  // 0x80040000
    struct Case {
        int result;
        std::int32_t number;
        const char* description;
    } cases[] = {
        {0, 7, "Out of memory"},
        {8, 7, "Out of memory"},
        {2, 53, "File not found"},
        {3, 76, "Path not found"},
        {5, 75, "Path/file access error"},
        {11, base + 1048 + 11, "The executable file is invalid or corrupt"},
        {26, 75, "A sharing violation occurred."},
        {27, base + 1048 + 27, "This file type does not have a valid file association."},
        {28, 286, "The file could not be opened due to time out. Please try again in a moment."},
        {29, 285,
         "The file could not be opened because the DDE transaction failed. Please try again in "
         "a moment."},
        {30, 285,
         "The file could not be opened because the target application is busy. Please try "
         "again in a moment."},
        {31, base + 1048 + 31, "No application is associated with this file type."},
        {32, 48, "The specified dynamic-link library was not found."},
        {1, base + 1048 + 1,
         "An error occurred occurred whilst trying to open or print the selected file."},
        {20, base + 1048 + 20,
         "An error occurred occurred whilst trying to open or print the selected file."},
    };
    EXPECT_EQ(kUserErrorBase, base);
    for (const auto& c : cases) {
        FakeLauncher launcher(c.result);
        ShellError error;
        EXPECT_FALSE(GShell("x.txt", 1, "", "", "open", &error, launcher)) << c.result;
        EXPECT_EQ(error.number, c.number) << c.result;
        EXPECT_EQ(error.description, c.description) << c.result;
        EXPECT_EQ(error.source, ExpectedSource()) << c.result;
    }
    // The source is pinned to the test program's own name, so this fails if the test binary is
    // renamed.
    EXPECT_EQ(ExpectedSource(), "environment_tests.GShell");
    // 33 is the first success.
    FakeLauncher ok(33);
    // A null error pointer is accepted on success.
    EXPECT_TRUE(GShell("x.txt", 1, "", "", "open", nullptr, ok));
}

// The verb's case and a Windows-style path reach the launcher unchanged.
TEST(OpenDocument, PassesEverythingOnAndTestsTheResult) {
    FakeLauncher ok(33);
    EXPECT_TRUE(OpenDocument("Open", "C:\\info\\pumps.txt", "p", "d", 1, ok));
    ASSERT_EQ(ok.requests.size(), 1u);
    EXPECT_EQ(ok.requests[0].verb, "Open");
    EXPECT_EQ(ok.requests[0].file, "C:\\info\\pumps.txt");
    EXPECT_EQ(ok.requests[0].parameters, "p");
    EXPECT_EQ(ok.requests[0].directory, "d");
    FakeLauncher failing(32);
    EXPECT_FALSE(OpenDocument("Open", "x", "", "", 1, failing));
}

}  // namespace
}  // namespace kv
