// The shipped example project compiled by kvconfigc, from either workbook, against
// the output checked in beside it.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "environment/test_support.h"
#include "process_runner.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WithoutLine2;

const std::string kExamples = std::string(KV_SOURCE_DIR) + "/examples";

// The example's application in the isolated machine's PG5 library and the
// named example files in a project folder; returns that folder.
std::string LayOutExample(TempDir& tmp, std::initializer_list<const char*> files) {
    fs::copy_file(kExamples + "/plant.ravo", tmp / "pg5libs/App/plant.ravo");
    const std::string project = tmp.MakeDir("project");
    for (const char* name : files)
        fs::copy_file(kExamples + "/" + name, project + "/" + name);
    return project;
}

class ExampleProject : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleProject, CompilesToTheExpectedOutput) {
    const std::string workbook = GetParam();
    TempDir tmp;
    auto env = testing::IsolatedMachine(tmp);
    fs::copy_file(kExamples + "/README.md", tmp / "pg5libs/App/README.md");
    const std::string project = LayOutExample(tmp, {"plant.kvcf", "plant.xls", "plant.sxc"});
    std::string settings = ReadFile(kExamples + "/plant.kvcf");
    if (workbook != "plant.xls") {
        settings.replace(settings.find("plant.xls"), 9, workbook);
        tmp.Write("project/plant.kvcf", settings);
    }

    auto run = testing::RunProgram({KVCONFIGC, project + "/plant.kvcf", "PG5=21265", "-cmp"}, env,
                                   tmp.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\n\nCompilation successful !\n"), std::string::npos) << run.out;

    std::string expected = WithoutLine2(ReadFile(kExamples + "/expected/plant.src"));
    expected.replace(expected.find("plant.xls"), 9, workbook);
    EXPECT_EQ(WithoutLine2(ReadFile(project + "/plant.src")), expected);
    // The batch run saves the settings first; the example is already in that form.
    EXPECT_EQ(ReadFile(project + "/plant.kvcf"), settings);
}

// With SOURCE_DATE_EPOCH the same inputs give the same file, byte for byte.
TEST(ExampleProjectReproducible, SourceDateEpochSetsTheHeaderTime) {
    TempDir tmp;
    auto env = testing::IsolatedMachine(tmp);
    const std::string project = LayOutExample(tmp, {"plant.kvcf", "plant.xls"});
    env["SOURCE_DATE_EPOCH"] = "1765584000";
    std::string expected = ReadFile(kExamples + "/expected/plant.src");
    const std::size_t line2 = expected.find("\r\n") + 2;
    const std::size_t time = expected.find("\r\n", line2) - 20;
    expected.replace(time, 20, "2025-12-13  00:00:00");
    for (int run = 0; run < 2; ++run) {
        auto result = testing::RunProgram({KVCONFIGC, project + "/plant.kvcf", "PG5=21265", "-cmp"},
                                          env, tmp.path());
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(ReadFile(project + "/plant.src"), expected);
    }
}

// On a terminal, standard error carries a progress line that ends cleared; the
// log on standard output is the same as when standard error is a file.
#if !defined(_WIN32)
// A POSIX pseudo-terminal; a Windows console is not one.
TEST(ExampleProjectOnATerminal, ShowsProgressOnStandardErrorOnly) {
    TempDir tmp;
    auto env = testing::IsolatedMachine(tmp);
    const std::string project = LayOutExample(tmp, {"plant.kvcf", "plant.xls"});
    const std::vector<std::string> args = {KVCONFIGC, project + "/plant.kvcf", "PG5=21265", "-cmp"};
    const auto redirected = testing::RunProgram(args, env, tmp.path());
    ASSERT_EQ(redirected.exit_code, 0) << redirected.err;
    EXPECT_EQ(redirected.err, "");

    int terminal = -1, child_side = -1;
    ASSERT_EQ(::openpty(&terminal, &child_side, nullptr, nullptr, nullptr), 0);
    const testing::ExecVectors exec(args, env);
    const std::string out_path = tmp / "stdout.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(child_side, 2);
        ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
        ::_exit(127);
    }
    ::close(child_side);
    std::string err;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(terminal, buffer, sizeof buffer)) > 0)  // EIO once the child is gone
        err.append(buffer, static_cast<std::size_t>(n));
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    EXPECT_EQ(ReadFile(out_path), redirected.out);
    EXPECT_EQ(err.rfind("\rkvconfigc: reading the workbook...\x1b[K", 0), 0u) << err;
    EXPECT_NE(err.find("\rkvconfigc: sheet 1, "), std::string::npos) << err;
    EXPECT_EQ(err.substr(err.size() - 4), "\r\x1b[K") << err;
}
#endif

INSTANTIATE_TEST_SUITE_P(BothWorkbooks, ExampleProject,
                         ::testing::Values(std::string("plant.xls"), std::string("plant.sxc")),
                         [](const auto& info) { return info.param.substr(6); });

}  // namespace
}  // namespace kv
