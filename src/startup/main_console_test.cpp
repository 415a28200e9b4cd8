// Runs kvconfigc itself, copied into a folder of its own so that KVConfig.ini
// beside it belongs to the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "environment/paths.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Copies the built kvconfigc into a temporary folder of its own, runs it with a separate work
// folder, and captures its output and exit code.
class Kvconfigc : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = program_dir_ / std::filesystem::path(KVCONFIGC).filename().string();
        std::filesystem::copy_file(KVCONFIGC, program_);
        // The copy gets full owner permissions so that it can be executed.
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    }
    // Runs the program in the work folder; returns its exit code.
    int Run(const std::vector<std::string>& arguments) {
        // The program path goes first, as the argument vector's first element.
        std::vector<std::string> args = {program_};
        args.insert(args.end(), arguments.begin(), arguments.end());
#if defined(_WIN32)
        // The registry and special folders are the Wine prefix's own.
        const std::map<std::string, std::string> env;
#else
        // The registry store goes into the work folder and the folder variables are blanked, so
        // the run does not pick up the caller's settings.
        const std::map<std::string, std::string> env = {
            {"KVCONFIG_REGISTRY", work_ / "registry.ini"},
            {"HOME", work_.path()},
            {"XDG_CONFIG_HOME", ""},
            {"WINEPREFIX", ""},
            {"KVCONFIG_COMMON_APPDATA", ""},
            {"KVCONFIG_COMMON_DOCUMENTS", ""}};
#endif
        const testing::ProcessResult run =
            testing::RunProgram(args, env, out_dir_.path(), work_.path());
        out = run.out;
        err = run.err;
        return run.exit_code;
    }

    TempDir program_dir_;
    TempDir work_;
    TempDir out_dir_;
    std::string program_;
    std::string out, err;
    const std::string version_line = "kvconfigc - KV-Configurator Version 3.0.000\n";
};

TEST_F(Kvconfigc, WithoutArgumentsPrintsTheStartInformation) {
    // Without KVConfig.ini only the version line is printed.
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(out, version_line);
    EXPECT_EQ(err, "");

    // The INI comment line is dropped, the CP1252 byte comes out as its two-byte UTF-8 form, and
    // the CRLF endings become LF.
    program_dir_.Write(
        "KVConfig.ini",
        "[StartInfo]\r\nLine1 = Welcome~ to the \xE9tude\r\n; note\r\nSecond line\r\n"
        "[Other]\r\nX=1\r\n");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(out, "Line1=Welcome to the \xC3\xA9tude\nSecond line\n" + version_line);
    EXPECT_EQ(err, "");
}

TEST_F(Kvconfigc, AnUnusableArgumentShowsItsMessageAndTheStartInformation) {
    // A file without " -cmp" is no batch request: its message box goes to standard error, yet the
    // start information is still shown and the exit code is 0.
    EXPECT_EQ(Run({"plant.xls"}), 0);
    EXPECT_EQ(err, "exclamation: KV-Configurator\nInvalid PG5 version : 0\n");
    EXPECT_EQ(out, version_line);
    // A .txt file given without " -cpt" is reported as a bad argument.
    EXPECT_EQ(Run({"plant.txt", "PG5=21"}), 0);
    EXPECT_EQ(err, "critical: KV-Configurator\nBad command line argument!\nplant.txt\n");
}

TEST_F(Kvconfigc, RefusesInteractiveStarts) {
    // plant.kvcf does not exist, so the settings cannot be loaded and the main-window refusal
    // points to kvconfig with exit code 2.
    EXPECT_EQ(Run({"plant.kvcf", "PG5=21265"}), 2);
    EXPECT_NE(err.find("start it with kvconfig"), std::string::npos) << err;
    EXPECT_EQ(out, "");
    // One line, the summary.
    EXPECT_EQ(Run({"plant.xls", "PG5=21265"}), 2);
    // A workbook without " -cmp" gets the other refusal text, and standard error holds that
    // summary line alone.
    EXPECT_EQ(err,
              "kvconfigc: without \" -cmp\" as the last argument this configuration opens in "
              "the main window; start it with kvconfig instead\n");
    EXPECT_EQ(out, "");
}

TEST_F(Kvconfigc, AnswersHelpAndVersionOnStandardOutput) {
    // A KVConfig.ini command is not even read.
    program_dir_.Write("KVConfig.ini", "[VERavudirozudu]\r\nCommand=a.xls PG5=21 -cmp\r\n");
    const std::vector<std::string> helps[] = {
        {"--help"}, {"-h"}, {"/p/plant.kvcf", "PG5=21265", "-cmp", "--help"}};
    for (const auto& arguments : helps) {
        EXPECT_EQ(Run(arguments), 0) << arguments.back();
        EXPECT_EQ(out.rfind("Usage: kvconfigc SETTINGS.kvcf PG5=BUILD -cmp", 0), 0u) << out;
        EXPECT_NE(out.find("\nExit codes:\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n  10  "), std::string::npos) << out;
        EXPECT_NE(out.find("\nEnvironment:\n"), std::string::npos) << out;
        EXPECT_NE(out.find("PG5 library folders"), std::string::npos) << out;
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(out, version_line);
    EXPECT_EQ(err, "");
    // Nothing of the start-up ran.
    EXPECT_FALSE(std::filesystem::exists(work_ / "registry.ini"));
}

TEST_F(Kvconfigc, RefusesUnknownOptions) {
    // Only exact options match: the bare "--", an upper-case spelling and an option with a value
    // are all refused.
    for (const std::string option : {"--foo", "--", "--HELP", "--version=2"}) {
        EXPECT_EQ(Run({option}), 2) << option;
        EXPECT_EQ(out, "") << option;
        const std::string line = "kvconfigc: unknown option " + option +
                                 " (see kvconfigc --help; a file of that name is given as ./" +
                                 option + ")\nUsage: kvconfigc SETTINGS.kvcf PG5=BUILD -cmp";
        EXPECT_EQ(err.rfind(line, 0), 0u) << err;
        EXPECT_NE(err.find("\nEnvironment:\n  KVCONFIG_REGISTRY "), std::string::npos) << err;
    }
    // A file name that begins with "--" is taken for an option and refused.
    EXPECT_EQ(Run({"--name.kvcf", "PG5=21265", "-cmp"}), 2);
    EXPECT_EQ(err.rfind("kvconfigc: unknown option --name.kvcf ", 0), 0u) << err;
    EXPECT_FALSE(std::filesystem::exists(work_ / "registry.ini"));
}

TEST_F(Kvconfigc, AFileNamedLikeAnOptionIsGivenWithItsFolder) {
    work_.Write("--name.kvcf", "");  // empty: it cannot be loaded
    // The "./" prefix gets the name past the option check; the empty file cannot be loaded, so the
    // refusal names its path resolved against the work folder.
    EXPECT_EQ(Run({"./--name.kvcf", "PG5=21265", "-cmp"}), 2);
    EXPECT_EQ(err, "kvconfigc: the settings file " + NativePath(work_.path() + "/./--name.kvcf") +
                       " cannot be loaded (missing, empty or without a DataFile); "
                       "a new configuration is made in the main window: start it with "
                       "kvconfig\n");
    EXPECT_EQ(out, "");
}

TEST_F(Kvconfigc, ABatchRequestThatCannotRunExitsTwoAfterItsMessage) {
    // Each case is a batch request that cannot start: a missing PG5 version, version 30
    // (upper-case -CMP is still a batch request), and a file of unknown type.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // standard error without the summary line
        std::string summary;
    } cases[] = {
        {{"x.kvcf", "-cmp"},
         "exclamation: KV-Configurator\nInvalid PG5 version : 0\n",
         "Invalid PG5 version : 0"},
        {{"x.xls", "PG5=30", "-CMP"},
         "exclamation: KV-Configurator\nInvalid PG5 version : 30\n",
         "Invalid PG5 version : 30"},
        {{"foo", "PG5=21265", "-cmp"},
         "critical: KV-Configurator\nBad command line argument!\nfoo\n",
         "Bad command line argument! foo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.arguments), 2) << c.summary;
        // Each failure shows its box first, then a summary line that repeats the box text on one
        // line.
        EXPECT_EQ(err, c.message + "kvconfigc: batch compile not started: " + c.summary + "\n");
        // No start information: standard output is the compile log's.
        EXPECT_EQ(out, "");
    }
    // The same from the command of KVConfig.ini.
    program_dir_.Write("KVConfig.ini", "[VERavudirozudu]\r\nCommand=w.xls PG5=30 -cmp\r\n");
    // The command comes from KVConfig.ini and is first shown in an information box, then fails
    // like the same command given as arguments.
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(err,
              "information: KV-Configurator\nCommand Line from text file = w.xls PG5=30 -cmp\n"
              "exclamation: KV-Configurator\nInvalid PG5 version : 30\n"
              "kvconfigc: batch compile not started: Invalid PG5 version : 30\n");
    EXPECT_EQ(out, "");
}

TEST_F(Kvconfigc, ScramblesAndEnds) {
    work_.Write("my plant.txt", "[General]\r\nAppName=Test\r\n");
    // The .txt file is scrambled into a .ravo file beside it; the success box goes to standard
    // error and the exit code is 0.
    EXPECT_EQ(Run({"my plant.txt", "-cpt"}), 0);
    EXPECT_FALSE(ReadFile(work_ / "my plant.ravo").empty());
    EXPECT_EQ(err.rfind("information: TARVEL Configurator \nCryptage successful !\n", 0), 0u)
        << err;
    EXPECT_EQ(out, "");
    // A missing input file gives a non-zero exit code, with the box followed by the "scrambling
    // failed" summary line.
    EXPECT_NE(Run({"missing.txt", "-CPT"}), 0);
    EXPECT_EQ(err,
              "exclamation: TARVEL Configurator \nFile not found\n"
              "kvconfigc: scrambling failed: File not found\n");
}

TEST_F(Kvconfigc, TakesTheCommandFromKVConfigIni) {
    program_dir_.Write("KVConfig.ini",
                       "[VERavudirozudu]\r\nCommand=\\test\\plant.kvcf PG5=21265\r\n");
    // A command path that begins with a backslash is joined to the program folder; without " -cmp"
    // the start is refused with 2.
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(err.rfind("information: KV-Configurator\nCommand Line from text file = " +
                            program_dir_.path() + "\\test\\plant.kvcf PG5=21265\n",
                        0),
              0u)
        << err;
}

TEST_F(Kvconfigc, RemembersTheWorkbookTypeInItsRegistryStore) {
#if defined(_WIN32)
    GTEST_SKIP() << "the registry store file is the Linux form (registry_win_test covers Windows)";
#endif
    // Even a start that only shows the start information writes DataSheet=.xls into the registry
    // store.
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(ReadFile(work_ / "registry.ini"),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvel\\KVConfig]\r\nDataSheet=.xls\r\n");
}

}  // namespace
}  // namespace kv
