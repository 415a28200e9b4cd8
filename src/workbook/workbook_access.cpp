/*
 * Loads a workbook file into memory, optionally through a long-step runner the user can give up
 * on, then serves cell texts from a current sheet, mapping a line and position to a row and column
 * under the cell-text rule. Load closes any open workbook first and installs the new one only on
 * success. sheet_ points into workbook_, so Attach, CloseWorkbook and ReleaseWorkbook all clear
 * it. Failure messages depend on the rule: the Excel choice shows the loader's description and
 * then a path message, the OpenOffice choice only the path message. The file also starts an editor
 * for the workbook and reads four cells of the global sheet.
 */
#include "workbook/workbook_access.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "environment/paths.h"
#include "environment/text.h"
#include "workbook/workbook_reader.h"

namespace kv {

namespace {

constexpr char kCr[] = "\r";

// On Windows the program argument is ignored and the shell picks the editor. Elsewhere the program
// is handed to XdgOpenLauncher. The launcher's result is returned unchanged, and EditWorkbook
// treats 32 or less as a failure.
int DefaultLaunch(const std::string& program, const std::string& path) {
#if defined(_WIN32)
    // The file's association picks Excel or the office suite.
    (void)program;
    ShellExecuteLauncher launcher;
#else
    XdgOpenLauncher launcher(program);
#endif
    ShellRequest request;
    request.verb = "open";
    request.file = PathToText(path);
    return launcher.Execute(request);
}

}  // namespace

void WorkbookAccess::Attach(Workbook workbook) {
    workbook_ = std::make_unique<Workbook>(std::move(workbook));
    // The old sheet pointer would dangle into the replaced workbook.
    sheet_ = nullptr;
}

bool LoadWorkbookFile(const LongStep& run_long_step, const std::string& path, Workbook& out,
                      std::string& description, bool* abandoned) {
    if (abandoned != nullptr)
        *abandoned = false;
    // With no runner the load happens here, straight into `out`, and it cannot be abandoned.
    if (!run_long_step)
        return LoadWorkbook(path, out, description);
    // The step may outlive this call (the wait given up): it owns its data.
    struct Job {
        std::string path;
        Workbook workbook;
        std::string description;
        bool loaded = false;
    };
    auto job = std::make_shared<Job>();
    job->path = path;
    const bool finished = run_long_step(
        [job] { job->loaded = LoadWorkbook(job->path, job->workbook, job->description); });
    // Given up: `out` is left untouched and the description is emptied, so callers report nothing.
    if (!finished) {
        if (abandoned != nullptr)
            *abandoned = true;
        description.clear();
        return false;
    }
    description = std::move(job->description);
    // `out` changes only on success, so a failed load never leaves a half-read workbook in it.
    if (job->loaded)
        out = std::move(job->workbook);
    return job->loaded;
}

bool WorkbookAccess::Load(std::string& description) {
    // Closing first means a failed load leaves no workbook open, even one that was attached
    // before.
    CloseWorkbook();
    auto wb = std::make_unique<Workbook>();
    if (!LoadWorkbookFile(run_long_step_, NativePath(path_), *wb, description, &abandoned_)) {
        last_error_ = description;
        return false;
    }
    last_error_.clear();
    workbook_ = std::move(wb);
    return true;
}

bool WorkbookAccess::LoadWorkbookOrReport() {
    std::string description;
    if (Load(description))
        return true;
    // The user gave up waiting, so no message is shown.
    if (abandoned_)
        return false;
    dialogs_.Message("GetExcelApplication Error : " + description, Icon::Exclamation);
    return false;
}

bool WorkbookAccess::OpenWorkbook() {
    const std::string path = PathToText(path_);
    // OpenOffice choice: one message with the path, and no description or icon argument. The Excel
    // choice below shows two: the loader's description with an exclamation icon, then the path
    // message.
    if (rule_ == CellTextRule::OpenOffice) {
        std::string description;
        if (Load(description))
            return true;
        if (abandoned_)
            return false;
        dialogs_.Message(std::string("OpenOffice Error, cannot open the data file : ") + kCr +
                         path);
        return false;
    }
    if (LoadWorkbookOrReport())
        return true;
    if (abandoned_)
        return false;
    dialogs_.Message(std::string("Excel Error, cannot open the data file : ") + kCr + path);
    return false;
}

std::unique_ptr<Workbook> WorkbookAccess::ReleaseWorkbook() {
    sheet_ = nullptr;
    return std::move(workbook_);
}

void WorkbookAccess::CloseWorkbook() {
    workbook_.reset();
    sheet_ = nullptr;
}

bool WorkbookAccess::FindSheet(const std::string& name) {
    if (!workbook_)
        return false;
    const Sheet* s = workbook_->FindSheet(name);
    if (s == nullptr)
        return false;
    sheet_ = s;
    return true;
}

std::string WorkbookAccess::ReadCell(int line, int position, bool trim) const {
    std::string text;
    ReadCellInto(line, position, trim, text);
    return text;
}

void WorkbookAccess::ReadCellInto(int line, int position, bool trim, std::string& out) const {
    const std::string_view text = CellView(line, position, out);
    // TextView either built the text in `out` and returned a view over it, or returned a view into
    // the sheet's own storage. Only the second case needs a copy.
    if (text.data() != out.data())
        out.assign(text);
    if (trim)
        TrimInPlace(out);
}

std::string_view WorkbookAccess::CellView(int line, int position, std::string& buffer) const {
    // Without a current sheet the result is an empty view over the cleared buffer.
    if (sheet_ == nullptr) {
        buffer.clear();
        return buffer;
    }
    int row = lines_are_rows_ ? line : position;
    int column = lines_are_rows_ ? position : line;
    return sheet_->TextView(row, column, rule_, buffer);
}

std::string WorkbookAccess::FindOffice() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // PATH is split at ':' and empty entries are skipped. The first directory holding a regular
    // file named soffice wins. Errors go to `ec`, so a bad entry throws nothing and is just not a
    // match.
    if (const char* env = std::getenv("PATH")) {
        std::string_view rest(env);
        while (true) {
            std::size_t colon = rest.find(':');
            std::string dir(rest.substr(0, colon));
            if (!dir.empty()) {
                fs::path candidate = fs::path(dir) / "soffice";
                if (fs::is_regular_file(candidate, ec))
                    return candidate.string();
            }
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    const char* fallback = "/usr/lib/libreoffice/program/soffice";
    if (fs::is_regular_file(fallback, ec))
        return fallback;
    return {};
}

void WorkbookAccess::EditWorkbook() {
    // A failed name check stops before soffice is searched for or anything is launched.
    if (name_check_ && !name_check_())
        return;
    const Launch& launch = launch_ ? launch_ : Launch(&DefaultLaunch);
    const std::string native = NativePath(path_);
    if (rule_ == CellTextRule::OpenOffice) {
        std::string office = FindOffice();
        if (office.empty()) {
            dialogs_.Message("OpenOffice Service Manager not supported.", Icon::Exclamation);
            return;
        }
        // A shell result of 32 or less is a failure and gets the rule's message.
        if (int result = launch(office, native); result <= 32)
            ReportEditFailure(result);
        return;
    }
    if (int result = launch("xdg-open", native); result <= 32)
        ReportEditFailure(result);
}

void WorkbookAccess::ReportEditFailure(int shell_result) {
    const std::string path = PathToText(path_);
    // Only the OpenOffice message adds the shell error's description, after a blank line. The
    // Excel message names just the path.
    if (rule_ == CellTextRule::OpenOffice) {
        dialogs_.Message(std::string("OpenOffice Cannot open the file : ") + kCr + path + kCr +
                             kCr + ShellErrorFor(shell_result).description,
                         Icon::Exclamation);
        return;
    }
    dialogs_.Message(std::string("Excel is not installed or cannot open the file : ") + kCr + path,
                     Icon::Exclamation);
}

GlobalSheetCells ReadGlobalSheetCells(const Workbook& workbook, CellTextRule rule) {
    GlobalSheetCells g;
    const Sheet* sheet = nullptr;
    // OpenOffice rule: "KVC-Global" anywhere beats "KVC_Global". Excel rule: the first sheet in
    // order named either way. With sheets "kvc_global" then "KVC-GLOBAL", Excel takes the first
    // and OpenOffice the second.
    if (rule == CellTextRule::OpenOffice) {
        sheet = workbook.FindSheet("KVC-Global");
        if (sheet == nullptr)
            sheet = workbook.FindSheet("KVC_Global");
    } else {
        for (const auto& s : workbook.sheets) {
            if (EqualsNoCase(s.name(), "KVC-Global") || EqualsNoCase(s.name(), "KVC_Global")) {
                sheet = &s;
                break;
            }
        }
    }
    if (sheet == nullptr)
        return g;
    g.found = true;
    g.sheet_name = sheet->name();
    g.a1 = sheet->Text(1, 1, rule);
    g.b1 = sheet->Text(1, 2, rule);
    g.a2 = sheet->Text(2, 1, rule);
    g.b2 = sheet->Text(2, 2, rule);
    // The slot's kind is checked without building a Cell. A text B1 such as "7" leaves b1_value at
    // 0.
    const CellSlot* b1 = sheet->SlotAt(1, 2);
    if (b1 != nullptr && (b1->kind == CellKind::Number || b1->kind == CellKind::Boolean)) {
        g.b1_value = sheet->At(1, 2).number;
    }
    return g;
}

}  // namespace kv
