#pragma once

// What the headless program says about a run once it has ended: the one summary
// line at the very end of standard error, and the catalogue search report when
// the application was not in the catalogue. The run itself is unchanged; these
// pieces only watch it (the message boxes, the compile's outcome and log).

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "application/catalogue.h"
#include "compiler/compile_driver.h"
#include "environment/dialogs.h"
#include "startup/startup.h"
#include "ui/compile_command.h"

namespace kv {

// A program's dialogs port, passed through, that keeps the text of the last
// message box that was more than information: the reason a run ended.
class MessageRecorder : public Dialogs {
  public:
    explicit MessageRecorder(Dialogs& shown) : shown_(shown) {}

    Answer MessageBox(const std::string& text, Icon icon, const std::string& title,
                      Buttons buttons) override {
        if (icon != Icon::Information)
            last_message = text;
        return shown_.MessageBox(text, icon, title, buttons);
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& default_text) override {
        return shown_.InputBox(prompt, title, default_text);
    }
    void SetClipboard(const std::string& text) override { shown_.SetClipboard(text); }
    void Beep() override { shown_.Beep(); }

    // Windows-1252, as given to the message box; empty: none yet.
    std::optional<std::string> last_message;

  private:
    Dialogs& shown_;
};

// What a summary needs of the compile run, once one has run.
struct CompileRecord {
    std::optional<CompileOutcome> outcome;
    // The first line of its fatal report (Windows-1252); empty when it has none.
    std::string fatal_line;
};

// The compile window of the headless program: the run's log goes to `out` as it
// is written (ConsoleCompileView), its outcome and fatal report into `record`,
// which must outlive the returned window.
std::function<void(const CompileRunner&)> ConsoleCompileWindow(CompileRecord& record,
                                                               std::FILE* out);

// The first line of the fatal report in a compile log (CR LF lines): the line
// after "***** FATAL ERROR *****", with the next one when it ends in ":"
// ("Number of columns not correct : Missing column : Power"); without that line
// the last one before "Compilation aborted !" (the parameter builder's reports).
// Empty when the log holds no report.
std::string FatalReportLine(std::string_view log);

// A text of CR LF, lone CR or LF lines as one line in UTF-8: each line trimmed,
// empty ones dropped, the rest joined with a blank.
std::string OneLine(std::string_view cp1252_text);

// The catalogue search report as lines of UTF-8 ended by "\n", the empty lines
// it starts with dropped.
std::string ReportLines(std::string_view cp1252_report);

// True when the compile was refused because the workbook's application
// (B2 of its global sheet) is not in the catalogue.
bool ApplicationNotCatalogued(const ApplicationCatalogue& catalogue,
                              const std::string& application_base_name,
                              const CompileRecord& compile);

struct RunSummaryInput {
    const StartupResult& result;
    // The last message box that was more than information (MessageRecorder).
    const std::optional<std::string>& last_message;
    const CompileRecord& compile;
    // Native path of the output file of the compile.
    std::string output_path;
    // The program's own reason for refusing the run (UTF-8), e.g. a start that
    // needs the main window; empty: none.
    std::string refusal;
};

// Why the run ended with a non-zero exit code (result.exit_code), in one line of
// UTF-8 without the program's name and the line break; empty for exit code 0.
std::string RunSummary(const RunSummaryInput& in);

}  // namespace kv
