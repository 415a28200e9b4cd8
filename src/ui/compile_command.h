#pragma once

#include <functional>
#include <optional>

#include "compiler/compile_driver.h"
#include "compiler/compile_view.h"
#include "ui/settings_file.h"
#include "ui/workbook_checks.h"

namespace kv {

// Runs the compile in the view the compile window gives it.
using CompileRunner = std::function<CompileOutcome(CompileView& view)>;

struct CompileCommandContext {
    CheckContext& checks;
    GroupSettings& groups;
    // Shows the compile window modally: the window calls `run` with its view when
    // it becomes active and this returns when the window has closed. Empty: the
    // headless view, the log on standard output.
    std::function<void(const CompileRunner& run)> show_compile_window;
};

// The compile command: saves the settings (with a PG5 version), checks the
// workbook and its application, settles the output file (asking before
// replacing one when no PG5 version is given) and shows the compile window.
// Every refusal has been reported when it returns. The run's outcome, or nullopt
// when no run started; the run also leaves the last compile succeeded flag and
// the output file.
std::optional<CompileOutcome> StartCompile(CompileCommandContext& ctx);

}  // namespace kv
