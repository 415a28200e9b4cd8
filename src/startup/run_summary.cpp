/*
 * Turns what a headless run left behind into text for standard error: the last non-information
 * message, the compile outcome and a line taken from the compile log. ConsoleCompileWindow runs
 * the compile against a console view and stores the outcome and the log's fatal line in a
 * CompileRecord. RunSummary later reads that record together with the start-up result and picks
 * one line, testing causes in a fixed order. All the text helpers split with LinesOf. OneLine and
 * ReportLines convert from Windows-1252 to UTF-8 after splitting, while FatalReportLine keeps the
 * bytes and CompileEndSummary converts them.
 */
#include "startup/run_summary.h"

#include <unistd.h>

#include <vector>

#include "compiler/console_compile_view.h"
#include "environment/paths.h"
#include "environment/text.h"

namespace kv {
namespace {

// Both markers are compared with whole trimmed lines, so blanks around them in the log do not stop
// a match.
constexpr std::string_view kFatal = "***** FATAL ERROR *****";
constexpr std::string_view kAborted = "Compilation aborted !";

// The lines of a text ended by CR LF, lone CR or LF.
std::vector<std::string> LinesOf(std::string_view text) {
    // Starts with one empty line, so text without a break, even empty text, still gives one line;
    // a trailing break gives a last empty line, e.g. "a\r\n" gives "a" and "".
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR directly followed by LF is one break, so the LF is skipped rather than opening a
            // second empty line; "a\r\nb" gives two lines, "a\r\r\nb" three.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back().push_back(text[i]);
        }
    }
    return lines;
}

std::string Plural(long long count, const char* word) {
    // Singular only for exactly 1: 1 gives "1 warning", 2 gives "2 warnings".
    return IntText(count) + " " + word + (count == 1 ? "" : "s");
}

// The last message, or `otherwise` when there was none.
std::string MessageOr(const std::optional<std::string>& message, const std::string& otherwise) {
    if (message) {
        // The box text is folded and converted; a message made only of blanks and breaks counts as
        // none and falls back to otherwise.
        std::string line = OneLine(*message);
        if (!line.empty())
            return line;
    }
    return otherwise;
}

std::string CompileEndSummary(const RunSummaryInput& in, const CompileOutcome& outcome) {
    // Only the three aborting endings use this line; when it is empty they fall back to
    // "compilation aborted".
    const std::string fatal = Cp1252ToUtf8(in.compile.fatal_line);
    switch (outcome.ending) {
        case CompileEnding::Success:
            // RunSummary returns early for exit code 0, so Success without warnings reaches here
            // only when the run still ended non-zero.
            if (outcome.warnings > 0) {
                return "compile ended with " + Plural(outcome.warnings, "warning") +
                       "; the output file " + in.output_path + " is written";
            }
            return "compile ended without the batch success flag";
        case CompileEnding::Canceled:
            return "compile canceled; no output file is written";
        case CompileEnding::MissingDataSheet:
            return "compile failed: no data sheet of the application is in the workbook";
        case CompileEnding::WorkbookNotOpened:
            return "compile failed: " + MessageOr(in.last_message, "the workbook cannot be opened");
        case CompileEnding::Aborted:
        case CompileEnding::OverflowReport:
        case CompileEnding::WritingError:
            return "compile failed: " +
                   (fatal.empty() ? std::string("compilation aborted") : fatal);
    }
    // Reached only for an ending value outside the enumerators listed in the switch.
    return "compile failed";
}

}  // namespace

std::function<void(const CompileRunner&)> ConsoleCompileWindow(CompileRecord& record,
                                                               std::FILE* out) {
    // Captures record by reference, so it must outlive the returned function; out is only written
    // to here, never closed.
    return [&record, out](const CompileRunner& run) {
        ConsoleCompileView view(out);
#ifndef _WIN32
        // A progress line only for a person watching; never into a file or pipe.
        // (A Windows console would need its escape sequences switched on first.)
        if (::isatty(::fileno(stderr)) == 1)
            view.ShowProgressOn(stderr);
#endif
        record.outcome = run(view);
        // Runs after run returns, so FatalReportLine sees the whole log the view gathered.
        record.fatal_line = FatalReportLine(view.log);
    };
}

std::string FatalReportLine(std::string_view log) {
    const std::vector<std::string> lines = LinesOf(log);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only the first marker line is used: once one is found, this loop returns in every case.
        if (Trim(lines[i]) != kFatal)
            continue;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            std::string first = Trim(lines[j]);
            if (first.empty())
                continue;
            // Meeting the abort line before any text means the report is empty.
            if (first == kAborted)
                break;
            // The next line is added only when it directly follows and is neither blank nor the
            // abort line; Trim turns "Number of columns not correct : " into a line ending in ':',
            // which then takes "Missing column : Power".
            if (first.back() == ':' && j + 1 < lines.size()) {
                const std::string next = Trim(lines[j + 1]);
                if (!next.empty() && next != kAborted)
                    first += " " + next;
            }
            return first;
        }
        // A marker with no report after it gives empty without trying the fallback below.
        return std::string();
    }
    // A report without the line (the parameter builder's): the line before the end.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (Trim(lines[i]) != kAborted)
            continue;
        for (std::size_t j = i; j-- > 0;) {
            std::string line = Trim(lines[j]);
            if (!line.empty())
                return line;
        }
        // Only the last abort line is tried; blanks alone above it give empty.
        break;
    }
    return std::string();
}

std::string OneLine(std::string_view cp1252_text) {
    std::string joined;
    for (const std::string& line : LinesOf(cp1252_text)) {
        const std::string trimmed = Trim(line);
        if (trimmed.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += trimmed;
    }
    // Conversion runs after joining, so splitting and trimming work on the Windows-1252 bytes.
    return Cp1252ToUtf8(joined);
}

std::string ReportLines(std::string_view cp1252_report) {
    std::vector<std::string> lines = LinesOf(cp1252_report);
    std::size_t first = 0;
    while (first < lines.size() && Trim(lines[first]).empty())
        ++first;
    std::size_t end = lines.size();
    // Trailing blank lines go as well as leading ones, while blank lines inside are kept; empty
    // input gives empty text.
    while (end > first && Trim(lines[end - 1]).empty())
        --end;
    std::string shown;
    for (std::size_t i = first; i < end; ++i)
        shown += Cp1252ToUtf8(lines[i]) + "\n";
    return shown;
}

bool ApplicationNotCatalogued(const ApplicationCatalogue& catalogue,
                              const std::string& application_base_name,
                              const CompileRecord& compile) {
    // True only with no recorded outcome, a base name that was read, and Find returning 0.
    return !compile.outcome && !application_base_name.empty() &&
           catalogue.Find(application_base_name) == 0;
}

std::string RunSummary(const RunSummaryInput& in) {
    const StartupResult& result = in.result;
    // Causes are tested in order and the first that applies wins: own refusal, scrambling,
    // unavailable step, refused batch, compile outcome, group settings, then a generic refusal.
    if (result.exit_code == kExitSuccess)
        return std::string();
    if (!in.refusal.empty())
        return in.refusal;
    if (result.scrambled)
        return "scrambling failed: " + MessageOr(in.last_message, "no file written");
    if (!result.unavailable_step.empty()) {
        return "the " + result.unavailable_step +
               " is not available in this build; nothing was compiled";
    }
    if (result.batch_refused) {
        return "batch compile not started: " +
               MessageOr(in.last_message, "the command line cannot be used");
    }
    // A recorded outcome is tested before exit code 1, which kExitGroupSettings shares with
    // kExitScrambleFailed; scrambling was already caught through result.scrambled.
    if (in.compile.outcome)
        return CompileEndSummary(in, *in.compile.outcome);
    if (result.exit_code == kExitGroupSettings) {
        return "batch compile not started: " +
               MessageOr(in.last_message, "the group settings cannot be read");
    }
    // Remaining case: no compile ran, e.g. a check refused it with a message box.
    return "compile refused: " + MessageOr(in.last_message, "no reason given");
}

}  // namespace kv
