// The shipped example project compiled by kvconfigc, from either workbook, against
// the output checked in beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "environment/test_support.h"
#include "process_runner.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WithoutLine2;

const std::string kExamples = std::string(KV_SOURCE_DIR) + "/examples";

class ExampleProject : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleProject, CompilesToTheExpectedOutput) {
    const std::string workbook = GetParam();
    TempDir tmp;
    auto env = testing::IsolatedMachine(tmp);
    for (const char* name : {"plant.ravo", "README.md"})
        fs::copy_file(kExamples + "/" + name, tmp / ("pg5libs/App/" + std::string(name)));
    const std::string project = tmp.MakeDir("project");
    for (const char* name : {"plant.kvcf", "plant.xls", "plant.sxc"})
        fs::copy_file(kExamples + "/" + name, project + "/" + name);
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
    fs::copy_file(kExamples + "/plant.ravo", tmp / "pg5libs/App/plant.ravo");
    const std::string project = tmp.MakeDir("project");
    for (const char* name : {"plant.kvcf", "plant.xls"})
        fs::copy_file(kExamples + "/" + name, project + "/" + name);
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

INSTANTIATE_TEST_SUITE_P(BothWorkbooks, ExampleProject,
                         ::testing::Values(std::string("plant.xls"), std::string("plant.sxc")),
                         [](const auto& info) { return info.param.substr(6); });

}  // namespace
}  // namespace kv
