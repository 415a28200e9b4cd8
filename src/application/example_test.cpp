// The shipped example application: its scrambled form is what our scrambler and
// an independent one make of the plain text, and it reads as a whole application.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "application/application_reader.h"
#include "application/catalogue.h"
#include "application/scrambling.h"
#include "environment/paths.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// KV_SOURCE_DIR is defined by the build and points at the source tree, where the example files
// live.
const std::string kExamples = std::string(KV_SOURCE_DIR) + "/examples";

TEST(ExampleApplication, ShippedRavoIsThePlainTextScrambled) {
    TempDir dir;
    // The input is copied because the scrambled plant.ravo is written next to it, and this keeps
    // the output out of the source tree.
    std::filesystem::copy_file(kExamples + "/plant.txt", dir / "plant.txt");
    RecordingDialogs dialogs;
    ASSERT_TRUE(ScrambleApplicationFile(dir / "plant.txt", dialogs));
    const std::string shipped = ReadFile(kExamples + "/plant.ravo");
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(ReadFile(dir / "plant.ravo"), shipped);

#if defined(_WIN32)
    // On Windows, only the comparison with the program's own scrambler runs.
    GTEST_SKIP() << "the reference implementation runs on the build machine";
#else
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no python3";
#endif
    // The reference scrambler is run as a separate Python process, with single-quoted paths, and
    // must produce the same bytes as the shipped file.
    const std::string command = "/usr/bin/python3 '" + std::string(KV_SOURCE_DIR) +
                                "/src/application/testdata/scramble_reference.py' '" + kExamples +
                                "/plant.txt' '" + (dir / "ref.ravo") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "ref.ravo"), shipped);
}

TEST(ExampleApplication, ReadsAsAWholeApplication) {
    RecordingDialogs dialogs;
    ApplicationCatalogue catalogue;
    // ScanDirectory adds the separator that kExamples lacks, so the info path becomes the folder
    // plus the separator plus README.md.
    ScanDirectory(catalogue, kExamples, dialogs);
    ASSERT_EQ(catalogue.count, 1);
    EXPECT_EQ(catalogue.entries[1].app_name, "Heating plant");
    EXPECT_EQ(catalogue.entries[1].info_file_path, kExamples + kNativeSeparator + "README.md");

    ProgramValues program;
    program.version_text = "3.0.000";
    program.workbook_extension = ".xls";
    auto def = std::make_unique<ApplicationDefinition>();
    // The application is named "PLANT" although the file is plant.ravo. Find matches base names
    // without regard to case.
    ApplicationReadContext context{"PLANT", catalogue, program, dialogs, *def, {}};
    ASSERT_TRUE(ReadApplicationFile(context)) << dialogs.boxes.at(0).text;
    EXPECT_TRUE(dialogs.boxes.empty());
    // The default data file name is the application name followed by the workbook extension:
    // "Heating plant" + ".xls".
    EXPECT_EQ(def->default_data_file_name, "Heating plant.xls");
    // The remaining checks pick values from each of the four data parts of the example, covering
    // every placeholder kind and the indexed row layout.
    ASSERT_EQ(def->dp_nbr, 4);
    EXPECT_EQ(def->dp[1].data_table_name, "Pumps");
    EXPECT_EQ(def->dp[1].fixed[2].percent, (PercentArgument{Placeholder::Int, 1}));
    EXPECT_EQ(def->dp[1].variable[0].p2, 4);
    EXPECT_EQ(def->dp[1].text_symbols[0], "PmpTxt_");
    EXPECT_EQ(def->dp[2].fixed[1].percent, (PercentArgument{Placeholder::Ip, 0}));
    EXPECT_EQ(def->dp[2].fixed[3].percent, (PercentArgument{Placeholder::Int, 2}));
    EXPECT_EQ(def->dp[2].fixed[5].percent, (PercentArgument{Placeholder::TxtS, 0}));
    EXPECT_EQ(def->dp[2].fixed[6].percent, (PercentArgument{Placeholder::TxtT, 0}));
    EXPECT_EQ(def->dp[2].fixed[6].text_length, 20);
    EXPECT_EQ(def->dp[3].text_constants[0], "ALARM :");
    EXPECT_FALSE(def->dp[3].fixed[3].used);
    EXPECT_EQ(def->dp[4].orientation, Orientation::IndexedRows);
    EXPECT_EQ(def->dp[4].indexed_count, 2);
    EXPECT_EQ(def->dp[4].index_second, 3);
    EXPECT_EQ(def->user_info_count, 3);
}

}  // namespace
}  // namespace kv
