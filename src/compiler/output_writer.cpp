/*
 * Renders the compiled sheets as CR LF output text: a header comment block, the global include and
 * the start macros, then for each sheet its title, include, before-macros, text definitions, one
 * macro call per call line and index pass, and after-macros, and finally the end macros.
 * OutputWriter builds the text in text_ and hands it to the sink in blocks of about
 * kOutputBlockBytes, so Start, then Sheet for each sheet, then Finish must be called in that
 * order. WriteOutputText drives that order and records the sheet in hand, and BuildOutputText
 * collects every block into one string.
 */
#include "compiler/output_writer.h"

#include <cstdio>

#include "environment/fault.h"
#include "environment/text.h"

namespace kv {

namespace {

constexpr std::string_view kCrLf = "\r\n";

void Line(std::string& out, std::string_view text) {
    out.append(text);
    out.append(kCrLf);
}

// Writes the symbol's EQU line, a TEXT line, and one quoted line per backslash-separated part of
// the body. For example, "ab\cd" gives "ab" and "cd"; a trailing backslash adds no empty part, but
// a leading one gives "".
void TextDefinition(std::string& out, const DataPoint& dp, int t, const std::string& symbol,
                    std::string_view body) {
    out += symbol;
    out += dp.text_symbol_ram[static_cast<std::size_t>(t)] ? "\tEQU\tRAM X" : "\tEQU\tX";
    out += kCrLf;
    out += "TEXT\t";
    out += symbol;
    out += "\t\"\"";
    out += kCrLf;
    while (!body.empty()) {
        std::size_t cut = body.find('\\');
        std::string_view part = body.substr(0, cut);
        out += "\t\t\t\"";
        out += part;
        out += '"';
        out += kCrLf;
        body = cut == std::string_view::npos ? std::string_view{} : body.substr(cut + 1);
    }
    out += kCrLf;
}

}  // namespace

std::string HeaderTimestamp(const DateTime& t) {
    char text[40];
    // Fixed-width fields, with two spaces between the date and the time.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

OutputWriter::OutputWriter(const OutputSink& sink, CompileView* view) : sink_(sink), view_(view) {
    // One call line may run past the block before it is handed on.
    text_.reserve(kOutputBlockBytes + kOutputBlockBytes / 8);
}

bool OutputWriter::Spill() {
    // Below one block nothing is handed on, and the call counts as a success; otherwise text_ is
    // cleared even when the sink fails.
    if (text_.size() < kOutputBlockBytes)
        return true;
    const bool ok = sink_(text_);
    text_.clear();
    return ok;
}

// Only appends to text_ and never calls the sink, so it cannot fail here.
bool OutputWriter::Start(const ApplicationDefinition& app, const OutputHeader& header) {
    std::string& out = text_;
    const std::string rule = ";;" + std::string(78, '-');
    Line(out, rule);
    Line(out, ";; File genereted by TARVEL Configurator version " + header.version_text + "      " +
                  header.timestamp);
    Line(out, ";;");
    Line(out, ";; " + header.workbook_name + " compiled with application file " +
                  header.application_name + " version " + header.application_version);
    Line(out, rule);
    out += kCrLf;

    if (!app.global_include_file.empty()) {
        Line(out, "$include " + app.global_include_file);
        out += kCrLf;
    }
    const int starts =
        app.start_macro_count < kMaxStartEndMacros ? app.start_macro_count : kMaxStartEndMacros;
    if (starts > 0) {
        // The start macros are read from index 1, up to the capped count.
        for (int i = 1; i <= starts; ++i)
            Line(out, app.start_macros[static_cast<std::size_t>(i)]);
        out += kCrLf;
    }
    return true;
}

bool OutputWriter::Sheet(const DataPoint& dp, const SheetResult& sheet) {
    std::string& out = text_;
    const int n = static_cast<int>(sheet.lines.size());
    if (view_ != nullptr) {
        // The scan left Min at 1.
        view_->ProgressRange(1, n + 2.0);
        view_->Progress(1);
    }
    const std::string title = "Sheet " + dp.data_table_name;
    out += kCrLf;
    Line(out, ";;" + title);
    Line(out, ";;" + std::string(title.size(), '*'));
    if (!dp.include_file.empty()) {
        Line(out, "$include " + dp.include_file);
        out += kCrLf;
    }
    for (int i = 0; i < dp.before_macro_count && i < kMaxMacroLines; ++i) {
        Line(out, dp.before_macro[static_cast<std::size_t>(i)]);
        out += kCrLf;
    }

    const int k_count = static_cast<int>(sheet.occurrences.size());
    // Begin and end markers for each index pass are written only when the sheet has occurrences
    // and the data point is indexed.
    const bool loop_lines = k_count != 0 && dp.indexed_count != 0;
    // Without occurrences there is a single pass with no index and no indexed argument.
    const int passes = k_count == 0 ? 1 : k_count;
    const int plus_count =
        dp.macro_plus_count < kMaxMacroLines ? dp.macro_plus_count : kMaxMacroLines;
    std::string p;
    for (int k = 1; k <= passes; ++k) {
        const std::string index =
            k_count != 0 ? IntText(sheet.occurrences[static_cast<std::size_t>(k) - 1].index_value)
                         : "";
        if (loop_lines && !dp.macro_idx_start.empty()) {
            Line(out, ";;Indexed loop " + IntText(k) + "  Index = " + index);
            Line(out, dp.macro_idx_start + "(" + index + ")");
        }
        for (int l = 1; l <= n; ++l) {
            const CallLine& line = sheet.lines[static_cast<std::size_t>(l) - 1];
            // Text definitions are written on the first pass only, so each symbol is defined once
            // even though the calls repeat for every pass.
            if (k == 1) {
                for (int t = 0; t <= 9; ++t) {
                    const std::string& body = line.texts.bodies[static_cast<std::size_t>(t)];
                    if (!body.empty())
                        TextDefinition(out, dp, t, line.texts.symbols[static_cast<std::size_t>(t)],
                                       body);
                }
            }
            p = line.params;
            if (k_count != 0) {
                // Every line needs one indexed value per occurrence; a shorter list raises the
                // subscript fault.
                if (static_cast<std::size_t>(k) > line.indexed.size())
                    fault::Raise(fault::kSubscript);
                p += ',';
                p += line.indexed[static_cast<std::size_t>(k) - 1];
            }
            for (int j = 0; j < plus_count; ++j) {
                p += ',';
                p += dp.macro_plus[static_cast<std::size_t>(j)];
                if (dp.macro_plus_i[static_cast<std::size_t>(j)])
                    p += IntText(l - 1);
            }
            if (!dp.macro_name.empty()) {
                out += dp.macro_name;
                out += '(';
                // The parameters follow the version directly; no separator is added here.
                out += IntText(dp.macro_version);
                out += p;
                out += ')';
                out += kCrLf;
            }
            // Spilling after each call line keeps text_ near one block, and a failing sink stops
            // the sheet.
            if (!Spill())
                return false;
        }
        if (loop_lines && !dp.macro_idx_end.empty()) {
            Line(out, dp.macro_idx_end + "(" + index + ")");
            out += kCrLf;
        }
        if (k_count != 0)
            out += kCrLf;
    }
    for (int i = 0; i < dp.after_macro_count && i < kMaxMacroLines; ++i) {
        Line(out, dp.after_macro[static_cast<std::size_t>(i)]);
        out += kCrLf;
    }
    if (view_ != nullptr)
        view_->Progress(n + 2.0);
    return Spill();
}

// The end macros are 1-based like the start macros. Whatever remains, even an empty text, is
// handed to the sink unconditionally.
bool OutputWriter::Finish(const ApplicationDefinition& app) {
    const int ends =
        app.end_macro_count < kMaxStartEndMacros ? app.end_macro_count : kMaxStartEndMacros;
    for (int i = 1; i <= ends; ++i)
        Line(text_, app.end_macros[static_cast<std::size_t>(i)]);
    const bool ok = sink_(text_);
    text_.clear();
    return ok;
}

bool WriteOutputText(const ApplicationDefinition& app, const std::vector<SheetResult>& sheets,
                     const OutputHeader& header, const OutputSink& sink, CompileView* view,
                     std::string* last_sheet) {
    OutputWriter writer(sink, view);
    if (!writer.Start(app, header))
        return false;
    for (const SheetResult& sheet : sheets) {
        // at() throws for a dp_index outside the application's data points.
        const DataPoint& dp = app.dp.at(static_cast<std::size_t>(sheet.dp_index));
        // Set before the sheet is written, so after a failure it names the sheet that was being
        // written.
        if (last_sheet != nullptr)
            *last_sheet = dp.data_table_name;
        if (!writer.Sheet(dp, sheet))
            return false;
    }
    return writer.Finish(app);
}

std::string BuildOutputText(const ApplicationDefinition& app,
                            const std::vector<SheetResult>& sheets, const OutputHeader& header,
                            CompileView* view, std::string* last_sheet) {
    std::string text;
    WriteOutputText(
        app, sheets, header,
        [&text](std::string_view block) {
            text += block;
            return true;
        },
        view, last_sheet);
    return text;
}

}  // namespace kv
