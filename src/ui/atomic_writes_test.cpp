// Every file the program writes (output source file, settings file, registry
// store, new workbook, copied template, scrambled application file) is written
// atomically: whichever file-system step fails, the earlier file stays byte for
// byte and no temporary file is left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/scrambling.h"
#include "compiler/compile_driver.h"
#include "compiler/compile_test_support.h"
#include "environment/recording_dialogs.h"
#include "environment/registry.h"
#include "environment/test_support.h"
#include "ui/new_workbook.h"
#include "ui/project_fixture.h"
#include "ui/settings_file.h"
#include "workbook/workbook_writer.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// The five file-system steps, failed one at a time by FailingOps.
enum class Step { Open, Write, Flush, Close, Rename };

// The returned name labels the trace of each failing run; "?" is reached by no listed value.
const char* StepName(Step step) {
    switch (step) {
        case Step::Open:
            return "open";
        case Step::Write:
            return "write";
        case Step::Flush:
            return "flush";
        case Step::Close:
            return "close";
        case Step::Rename:
            return "rename";
    }
    return "?";
}

// The order in which ExpectEveryFailureKeepsTheEarlierFile fails the steps.
constexpr Step kSteps[] = {Step::Open, Step::Write, Step::Flush, Step::Close, Step::Rename};

// The real calls, except one step that fails; counts the calls so that a test
// knows the writer went through the seam at all.
class FailingOps : public FileSystemOps {
  public:
    // With nullopt no step fails and every call goes to the base class.
    explicit FailingOps(std::optional<Step> step) : step_(step) {}
    // Failing here comes before the base call, so no temporary file exists yet.
    int CreateTemporary(std::string& t) override {
        ++calls;
        if (step_ == Step::Open)
            return Fail(ENOSPC);
        return FileSystemOps::CreateTemporary(t);
    }
    // Under Step::Write the first call passes at most 7 bytes and every later call fails. For
    // example, a 30-byte buffer gets 7 bytes written and the next write returns -1 with ENOSPC,
    // leaving a partly written temporary file.
    long Write(int fd, const char* data, std::size_t size) override {
        ++calls;
        // Part of the data reaches the file before the disk is full.
        if (step_ == Step::Write && writes_++ > 0)
            return Fail(ENOSPC);
        if (step_ == Step::Write)
            size = std::min<std::size_t>(size, 7);
        return FileSystemOps::Write(fd, data, size);
    }
    int Flush(int fd) override {
        ++calls;
        return step_ == Step::Flush ? Fail(EIO) : FileSystemOps::Flush(fd);
    }
    // The descriptor is really closed before the failure is reported, so the writer sees a failed
    // close on a closed file.
    int Close(int fd) override {
        ++calls;
        const int r = FileSystemOps::Close(fd);
        return step_ == Step::Close ? Fail(EIO) : r;
    }
    // EXDEV is the error given when the rename fails.
    int Rename(const std::string& from, const std::string& to) override {
        ++calls;
        return step_ == Step::Rename ? Fail(EXDEV) : FileSystemOps::Rename(from, to);
    }
    // Counts calls to every override, so success can prove the writer used these calls at all.
    int calls = 0;

  private:
    // Sets errno and returns -1, as the system calls do.
    static int Fail(int err) {
        errno = err;
        return -1;
    }
    std::optional<Step> step_;
    int writes_ = 0;
};

// Sorted so the comparison does not depend on directory order.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One writer under test: it writes `path` through `ops` and says whether it
// reported success.
struct Writer {
    const char* name;
    std::function<bool(const std::string& path, FileSystemOps& ops)> write;
    const char* file_name;
    // Files the writer itself puts beside the one it writes (its input).
    std::vector<std::string> beside = {};
};

// The writer's own input files plus the target, sorted. Any leftover temporary file makes the
// listing differ.
std::vector<std::string> ExpectedFiles(const Writer& writer) {
    std::vector<std::string> names = writer.beside;
    names.push_back(writer.file_name);
    std::sort(names.begin(), names.end());
    return names;
}

// Each step gets a fresh folder holding a CRLF earlier content. The writer must report failure,
// the content must match byte for byte, and the folder must hold only the expected names.
void ExpectEveryFailureKeepsTheEarlierFile(const Writer& writer) {
    for (Step step : kSteps) {
        SCOPED_TRACE(std::string(writer.name) + ", failing " + StepName(step));
        TempDir dir;
        const std::string earlier = "earlier content\r\nkept whole\r\n";
        const std::string path = dir.Write(writer.file_name, earlier);
        FailingOps ops(step);
        EXPECT_FALSE(writer.write(path, ops));
        EXPECT_EQ(ReadFile(path), earlier);
        EXPECT_EQ(FilesIn(dir.path()), ExpectedFiles(writer));
    }
    // The same writer without a failure goes through the seam and replaces the file.
    TempDir dir;
    const std::string path = dir.Write(writer.file_name, "earlier");
    FailingOps ops(std::nullopt);
    EXPECT_TRUE(writer.write(path, ops)) << writer.name;
    EXPECT_GT(ops.calls, 0) << writer.name << " bypasses the file-system seam";
    EXPECT_NE(ReadFile(path), "earlier") << writer.name;
    EXPECT_EQ(FilesIn(dir.path()), ExpectedFiles(writer));
}

// ---- output source file ---------------------------------------------------------

bool CompileTo(const std::string& path, FileSystemOps& ops) {
    // Builds one data point over a three-row "Data" sheet and compiles it to `path`.
    ApplicationDefinition app;
    app.file_path = "/apps/Pumps.ravo";
    app.dp_nbr = 1;
    DataPoint& dp = app.dp[1];
    dp.data_table_name = "Data";
    dp.macro_name = "Ctl";
    dp.macro_version = 1;
    dp.max_lines_rows = 10;
    dp.max_lines_calls = 10;
    testing::AddFixed(dp, testing::Entry("Name"));
    Workbook wb;
    wb.sheets.push_back(testing::Grid("Data", {{"CLC", "Name"}, {"*", "Pump1"}, {"End"}}));

    ProgramValues values;
    values.version_text = "3.0.000";
    values.workbook_path = "/data/Plant.xls";
    GroupTable groups;
    RecordingDialogs dialogs;
    WorkbookAccess workbook(dialogs, values.workbook_path, CellTextRule::Excel);
    MemoryCompileView view;
    CompileContext ctx{values, app, groups, workbook, view, dialogs, path};
    // A fixed clock, and open_workbook attaches the in-memory workbook instead of reading a file.
    ctx.clock = [] { return DateTime{2026, 12, 13, 10, 20, 30}; };
    ctx.open_workbook = [&] {
        workbook.Attach(wb);
        return true;
    };
    ctx.file_ops = &ops;
    const CompileOutcome outcome = RunCompile(ctx);
    // Any failure here must be a writing error and must clear last_compile_succeeded.
    if (!outcome.succeeded()) {
        EXPECT_EQ(outcome.ending, CompileEnding::WritingError);
        EXPECT_FALSE(ctx.last_compile_succeeded);
    }
    return outcome.succeeded();
}

TEST(AtomicWrites, OutputFile) {
    ExpectEveryFailureKeepsTheEarlierFile({"output file", CompileTo, "plant.src"});
}

// ---- settings file ----------------------------------------------------------------

bool SaveSettingsTo(const std::string& path, FileSystemOps& ops) {
    ProgramValues values;
    values.version_text = "3.0.000";
    // The project directory is the target's folder, so the settings file and workbook lie in the
    // test folder.
    values.project_directory = std::filesystem::path(path).parent_path().string();
    values.settings_path = path;
    values.workbook_path = values.project_directory + "/plant.xls";
    GroupSettings settings;
    InitGroups(settings);
    settings.groups.Select('B', true, "1..3");
    // modified marks a pending change; SaveSettings clears it only when the save succeeds.
    settings.modified = true;
    const GroupTable saved_before = settings.saved;
    bool save = true;
    SaveSettings(save, values, settings, ops);
    const bool saved = !settings.modified;
    // A failed save keeps the change pending, to be saved again.
    if (!saved) {
        // On failure the saved groups are unchanged.
        EXPECT_TRUE(settings.saved == saved_before);
    }
    return saved;
}

TEST(AtomicWrites, SettingsFile) {
    ExpectEveryFailureKeepsTheEarlierFile({"settings file", SaveSettingsTo, "plant.kvcf"});
}

// ---- registry store ---------------------------------------------------------------

bool SetRegistryValue(const std::string& path, FileSystemOps& ops) {
    Registry registry(path, ops);
    RecordingDialogs dialogs;
    registry.RegSetString(kHkeyLocalMachine, kProgramKey, "UseOpenOffice", "1", dialogs);
    // Success is judged by no box at all; a failure must give exactly one error box.
    if (dialogs.boxes.empty())
        return true;
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Error in Registery Set String Macro.");
    return false;
}

TEST(AtomicWrites, RegistryStore) {
#if defined(_WIN32)
    GTEST_SKIP() << "the registry store file is the Linux form (registry_win_test covers Windows)";
#endif
    ExpectEveryFailureKeepsTheEarlierFile({"registry value", SetRegistryValue, "registry.ini"});
}

// ---- new workbook -----------------------------------------------------------------

bool WriteLayout(const std::string& path, FileSystemOps& ops) {
    testing::Project project;
    project.state.application_base_name = "plant";
    CheckContext ctx = project.Checks();
    const bool written = WriteNewWorkbook(ctx, path, ops);
    // The written flag and an empty dialog list must agree.
    EXPECT_EQ(written, project.dialogs.boxes.empty());
    if (!written) {
        EXPECT_EQ(project.dialogs.boxes[0].text.rfind("Cannot create the configuration file : ", 0),
                  0u);
    }
    return written;
}

bool WriteWorkbookAt(const std::string& path, FileSystemOps& ops) {
    std::string error;
    const bool written = WriteWorkbookFile(testing::PlantWorkbook(), path, &error, ops);
    // An empty error text goes with success.
    EXPECT_EQ(written, error.empty()) << error;
    return written;
}

TEST(AtomicWrites, NewWorkbookInEveryFormat) {
    ExpectEveryFailureKeepsTheEarlierFile({"new workbook .xls", WriteLayout, "plant.xls"});
    ExpectEveryFailureKeepsTheEarlierFile({"new workbook .sxc", WriteLayout, "plant.sxc"});
    ExpectEveryFailureKeepsTheEarlierFile({"new workbook .ods", WriteLayout, "plant.ods"});
    ExpectEveryFailureKeepsTheEarlierFile({"workbook file .xls", WriteWorkbookAt, "w.xls"});
    ExpectEveryFailureKeepsTheEarlierFile({"workbook file .sxc", WriteWorkbookAt, "w.sxc"});
    ExpectEveryFailureKeepsTheEarlierFile({"workbook file .ods", WriteWorkbookAt, "w.ods"});
}

// ---- template of a new workbook ---------------------------------------------------

// A writer that copies a template of the given extension (elsewhere) to its path;
// a template of the other kind is converted.
auto CopyTemplateFrom(const std::string& template_extension) {
    // The template goes to its own folder through the default calls, so only the copy uses `ops`.
    // ".xls" to "plant.sxc" converts instead of copying.
    return [template_extension](const std::string& path, FileSystemOps& ops) {
        TempDir templates;
        const std::string from = templates / ("plant" + template_extension);
        std::string error;
        EXPECT_TRUE(WriteWorkbookFile(testing::PlantWorkbook(), from, &error)) << error;
        return CopyTemplate(from, path, ops);
    };
}

TEST(AtomicWrites, TemplateCopiedOrConverted) {
    ExpectEveryFailureKeepsTheEarlierFile({"template .xls", CopyTemplateFrom(".xls"), "plant.xls"});
    ExpectEveryFailureKeepsTheEarlierFile({"template .ods", CopyTemplateFrom(".ods"), "plant.ods"});
    ExpectEveryFailureKeepsTheEarlierFile(
        {"template .xls to .sxc", CopyTemplateFrom(".xls"), "plant.sxc"});
}

// ---- scrambled application file ---------------------------------------------------

// Scrambles a plain application file written beside `path` (same name, .txt).
bool ScrambleBeside(const std::string& path, FileSystemOps& ops) {
    // For "plant.ravo" the input is "plant.txt". It is written with a plain stream, bypassing
    // `ops`, and is listed in `beside`.
    const std::string plain = path.substr(0, path.rfind('.')) + ".txt";
    std::ofstream(plain, std::ios::binary) << "[General]\r\nAppName=Plant\r\n";
    RecordingDialogs dialogs;
    const bool written = ScrambleApplicationFile(plain, dialogs, ops);
    // One box shows on success and on failure; a failure's box carries the error text.
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    if (!written && !dialogs.boxes.empty()) {
        EXPECT_EQ(dialogs.boxes[0].text, "Cryptage error !");
    }
    return written;
}

TEST(AtomicWrites, ScrambledApplicationFile) {
    ExpectEveryFailureKeepsTheEarlierFile(
        {"scrambled application file", ScrambleBeside, "plant.ravo", {"plant.txt"}});
}

}  // namespace
}  // namespace kv
