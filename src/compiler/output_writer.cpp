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

// The text being built, handed to the sink whenever it passes a block.
class BlockOut {
  public:
    explicit BlockOut(const OutputSink& sink) : sink_(sink) {
        // One call line may run past the block before it is handed on.
        text.reserve(kOutputBlockBytes + kOutputBlockBytes / 8);
    }
    // False when the sink failed.
    bool Spill() { return text.size() < kOutputBlockBytes || Hand(); }
    bool Hand() {
        const bool ok = sink_(text);
        text.clear();
        return ok;
    }
    std::string text;

  private:
    const OutputSink& sink_;
};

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

// False when the sink failed.
bool WriteSheet(BlockOut& block, const DataPoint& dp, const MacroIndParam* mc, CompileView* view) {
    std::string& out = block.text;
    const int n = dp.compiled_line_count;
    if (view != nullptr) {
        // The scan left Min at 1.
        view->ProgressRange(1, n + 2.0);
        view->Progress(1);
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

    const int k_count = mc != nullptr ? mc->occurrence_count : 0;
    const bool loop_lines = k_count != 0 && dp.indexed_count != 0;
    const int passes = k_count == 0 ? 1 : k_count;
    const int plus_count =
        dp.macro_plus_count < kMaxMacroLines ? dp.macro_plus_count : kMaxMacroLines;
    std::string p;
    for (int k = 1; k <= passes; ++k) {
        const IndexedOccurrence* occurrence = k_count != 0 ? &At(mc->occurrences, k) : nullptr;
        const std::string index = occurrence != nullptr ? IntText(occurrence->index_value) : "";
        if (loop_lines && !dp.macro_idx_start.empty()) {
            Line(out, ";;Indexed loop " + IntText(k) + "  Index = " + index);
            Line(out, dp.macro_idx_start + "(" + index + ")");
        }
        for (int l = 1; l <= n; ++l) {
            if (k == 1) {
                const CallText& texts = At(dp.call_text, l);
                for (int t = 0; t <= 9; ++t) {
                    const std::string& body = texts.bodies[static_cast<std::size_t>(t)];
                    if (!body.empty())
                        TextDefinition(out, dp, t, texts.symbols[static_cast<std::size_t>(t)],
                                       body);
                }
            }
            p = At(dp.macro_call_param, l);
            if (occurrence != nullptr) {
                p += ',';
                p += At(occurrence->params, l);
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
                out += IntText(dp.macro_version);
                out += p;
                out += ')';
                out += kCrLf;
            }
            if (!block.Spill())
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
    if (view != nullptr)
        view->Progress(n + 2.0);
    return true;
}

}  // namespace

std::string HeaderTimestamp(const DateTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

bool WriteOutputText(const ApplicationDefinition& app, const OutputHeader& header,
                     const OutputSink& sink, CompileView* view, std::string* last_sheet) {
    BlockOut block(sink);
    std::string& out = block.text;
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
        for (int i = 1; i <= starts; ++i)
            Line(out, app.start_macros[static_cast<std::size_t>(i)]);
        out += kCrLf;
    }

    const int dp_nbr = app.dp_nbr < kMaxDataPoints ? app.dp_nbr : kMaxDataPoints;
    for (int d = 1; d <= dp_nbr; ++d) {
        const DataPoint& dp = app.dp[static_cast<std::size_t>(d)];
        if (dp.compile_flag == 0)
            continue;
        if (last_sheet != nullptr)
            *last_sheet = dp.data_table_name;
        const MacroIndParam* mc = static_cast<std::size_t>(d) < app.mc.size()
                                      ? &app.mc[static_cast<std::size_t>(d)]
                                      : nullptr;
        if (!WriteSheet(block, dp, mc, view) || !block.Spill())
            return false;
    }

    const int ends =
        app.end_macro_count < kMaxStartEndMacros ? app.end_macro_count : kMaxStartEndMacros;
    for (int i = 1; i <= ends; ++i)
        Line(out, app.end_macros[static_cast<std::size_t>(i)]);
    return block.Hand();
}

std::string BuildOutputText(const ApplicationDefinition& app, const OutputHeader& header,
                            CompileView* view, std::string* last_sheet) {
    std::string text;
    WriteOutputText(
        app, header,
        [&text](std::string_view block) {
            text += block;
            return true;
        },
        view, last_sheet);
    return text;
}

}  // namespace kv
