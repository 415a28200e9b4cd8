#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "application/application_definition.h"
#include "compiler/compile_view.h"
#include "compiler/group_table.h"
#include "compiler/sheet_result.h"
#include "environment/atomic_file.h"
#include "environment/date_time.h"
#include "environment/dialogs.h"
#include "environment/program_values.h"
#include "workbook/workbook_access.h"

namespace kv {

// Everything one compile run reads and writes. The caller (the compile command,
// the compile window, tests) owns every part and builds the context for a run:
//
//   CompileContext ctx{values, app, groups, workbook, view, dialogs, output_path};
//   CompileOutcome outcome = RunCompile(ctx);
//
// `app` must have been filled by ReadApplicationFile (DP, DP_Nbr); the run only
// reads it and keeps its results apart, a SheetResult per compiled data sheet in
// output order (ctx.sheets). values.workbook_path names the workbook that
// `workbook.OpenWorkbook()` loads. values.version_text goes into the output
// header; values.batch decides whether a success without warnings closes the
// window (the outcome's batch_success).
struct CompileContext {
    ProgramValues& values;
    const ApplicationDefinition& app;
    const GroupTable& groups;
    WorkbookAccess& workbook;
    CompileView& view;
    Dialogs& dialogs;         // the beep
    std::string output_path;  // native full path of the output file
    std::function<DateTime()> clock = BuildTimeNow;
    // Opens the workbook; empty: workbook.OpenWorkbook(). A caller whose workbook
    // is already attached in memory gives one that returns true.
    std::function<bool()> open_workbook = {};
    // The file-system calls of the output write (tests make them fail).
    FileSystemOps* file_ops = nullptr;
    // Cleared at the start of the run, set by a successful output phase (not when
    // a batch run without warnings closes the window by itself).
    bool last_compile_succeeded = false;
    // Set by the run: the results of the compiled data sheets in output order, as
    // far as the run got.
    std::vector<SheetResult> sheets = {};
};

struct CompileOutcome {
    CompileEnding ending = CompileEnding::WorkbookNotOpened;
    std::int16_t warnings = 0;
    bool window_closed = false;  // the run closed the compile window itself
    // A batch run that compiled without warnings (the batch success flag): the
    // process ends with success.
    bool batch_success = false;
    bool succeeded() const { return ending == CompileEnding::Success; }
};

// One compile run, from opening the workbook to the written output file, shown
// step by step in ctx.view. Never throws; every failure ends in its report.
CompileOutcome RunCompile(CompileContext& ctx);

}  // namespace kv
