/*
 * Prepares and runs the compile command. In window mode it reloads the groups first, and it saves
 * the settings when a PG5 version is set. Then the workbook name, global sheet, application,
 * version and project directory checks run, and any refusal returns nullopt. It builds the output
 * path, asks before overwriting when no PG5 version is given, and hands a CompileRunner to the
 * compile window or runs it at once with a console view on stdout. A FileStamp taken before the
 * global sheet is read lets the runner reuse the workbook that read loaded while the file is
 * unchanged.
 */
#include "ui/compile_command.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "compiler/console_compile_view.h"
#include "environment/paths.h"
#include "environment/text.h"
#include "workbook/workbook_access.h"

namespace kv {

namespace {

// Size and modification time of a file; nothing when it cannot be read.
struct FileStamp {
    // Compared with the defaulted ==, so size and time must both match.
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time{};
    bool operator==(const FileStamp&) const = default;
};

// The error-code overloads turn an unreadable or missing file into nullopt instead of an
// exception.
std::optional<FileStamp> StampOf(const std::string& path) {
    std::error_code ec;
    const SystemPath file = ToSystemPath(path);
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(file, ec);
    if (ec)
        return std::nullopt;
    stamp.time = std::filesystem::last_write_time(file, ec);
    if (ec)
        return std::nullopt;
    return stamp;
}

}  // namespace

std::optional<CompileOutcome> StartCompile(CompileCommandContext& ctx) {
    CheckContext& checks = ctx.checks;
    ProgramValues& values = checks.values;
    WorkbookState& state = checks.state;

    if (!values.batch)
        checks.window.LoadGroups(true);
    if (values.pg5_version != 0) {
        bool save = true;
        SaveSettings(save, values, ctx.groups);
    }
    if (!CheckWorkbookName(checks))
        return std::nullopt;
    // After a passed Check the global sheet is not read again. The workbook the
    // read loaded serves the compile as well while the file stays as it was
    // (a large workbook is not read twice).
    std::unique_ptr<Workbook> loaded;
    // Taken before the read, so a change during or after it makes the later stamp differ and the
    // workbook is opened again.
    const std::optional<FileStamp> stamp = StampOf(values.workbook_path);
    // After a passed Check nothing is loaded, and open_workbook then opens the file itself.
    if (!state.check_passed && !ReadGlobalSheet(checks, values.workbook_path, &loaded))
        return std::nullopt;
    if (!ReadSelectedApplication(checks))
        return std::nullopt;
    if (!CheckWorkbookVersion(checks))
        return std::nullopt;

    const std::string directory = PathToText(values.project_directory);
    // Text shorter than three characters counts as not found even if the folder exists; "/a", for
    // example, is refused.
    if (directory.size() < 3 || !DirectoryExists(values.project_directory)) {
        checks.dialogs.Message("Project directory not found :\r" + directory, Icon::Exclamation,
                               state.window_title);
        return std::nullopt;
    }
    ResolveOutputFileName(checks);
    std::string output = values.project_directory;
    // A separator is added only when missing, so "/p" and "/p/" give the same output path.
    if (!IsSeparator(output.back()))
        output += kNativeSeparator;
    state.output_file_full_path = output + NativePath(TextToPath(checks.app.output_file_name));

    // Asked only when no PG5 version is set; Cancel stops before any run.
    if (values.pg5_version == 0 && FileExists(state.output_file_full_path)) {
        checks.dialogs.Beep();
        Answer answer =
            checks.dialogs.Message(PathToText(state.output_file_full_path) +
                                       "\rfile already exist !\r\rDo you want to "
                                       "overwrite it ?",
                                   Icon::Exclamation, state.window_title, Buttons::OkCancel);
        if (answer == Answer::Cancel)
            return std::nullopt;
    }
    if (!values.batch) {
        ShowApplicationName(checks, checks.app.app_name, checks.app.output_file_name);
        // After an earlier successful compile with a PG5 version, the workbook path can no longer
        // be edited.
        if (values.pg5_version != 0 && state.last_compile_succeeded) {
            checks.window.SetWorkbookPathEditable(false);
        }
    }

    std::optional<CompileOutcome> ran;
    // Captures by reference. show_compile_window calls run before it returns, so `loaded`, `stamp`
    // and `ran` still exist.
    CompileRunner run = [&](CompileView& view) {
        WorkbookAccess workbook(checks.dialogs, values.workbook_path,
                                CellTextRuleFor(values.use_openoffice), values.run_long_step);
        CompileContext compile{
            .values = values,
            .app = checks.app,
            .groups = ctx.groups.groups,
            .workbook = workbook,
            .view = view,
            .dialogs = checks.dialogs,
            .output_path = state.output_file_full_path,
            .clock = BuildTimeNow,
            .open_workbook =
                [&] {
                    // The loaded workbook is reused only when it exists, the stamp was read and
                    // the file's current stamp equals it. It is released in every case, so a
                    // second open reads the file.
                    if (loaded && stamp && StampOf(values.workbook_path) == stamp) {
                        workbook.Attach(std::move(*loaded));
                        loaded.reset();
                        return true;
                    }
                    loaded.reset();
                    return workbook.OpenWorkbook();
                },
            .file_ops = nullptr};
        CompileOutcome outcome = RunCompile(compile);
        // Copied back so the next command and the window see the result.
        state.last_compile_succeeded = compile.last_compile_succeeded;
        ran = outcome;
        return outcome;
    };
    if (ctx.show_compile_window) {
        ctx.show_compile_window(run);
    } else {
        ConsoleCompileView view(stdout);
        run(view);
    }
    // Stays nullopt when the window closed without calling run.
    return ran;
}

}  // namespace kv
