#pragma once

// Small builders for the compiler's tests: data point definitions, sheets as
// grids in memory, and a compile view that records and cancels on request.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "application/application_definition.h"
#include "application/format_directives.h"
#include "compiler/compile_view.h"
#include "workbook/workbook.h"

namespace kv::testing {

// A format entry as SearchFormat would make it for a simple item.
inline FormatEntry Entry(std::string name, std::string percent = "") {
    FormatEntry e;
    e.name = std::move(name);
    e.used = !e.name.empty();
    e.percent = ParsePercentArgument(percent);
    return e;
}

inline void AddFixed(DataPoint& dp, FormatEntry e) {
    dp.fixed[static_cast<std::size_t>(dp.fixed_count++)] = std::move(e);
}
inline void AddIndexed(DataPoint& dp, FormatEntry e) {
    dp.indexed[static_cast<std::size_t>(dp.indexed_count++)] = std::move(e);
}
inline void AddVariable(DataPoint& dp, std::string name, std::int16_t p1, std::int16_t p2,
                        std::string suffix = "") {
    VariableDataRow& v = dp.variable[static_cast<std::size_t>(dp.variable_count++)];
    v.name = std::move(name);
    v.key = "K";
    v.p1 = p1;
    v.p2 = p2;
    v.suffix = std::move(suffix);
}

// A sheet from rows of cell texts (row 1 first); empty texts stay empty cells.
inline Sheet Grid(std::string name, std::initializer_list<std::vector<std::string>> rows) {
    Sheet sheet(std::move(name));
    int r = 1;
    for (const auto& row : rows) {
        int c = 1;
        for (const auto& text : row) {
            if (!text.empty())
                sheet.SetText(r, c, text);
            ++c;
        }
        ++r;
    }
    return sheet;
}

// Keeps everything like MemoryCompileView, remembers every progress label and
// asks to cancel at the n-th processing of pending events.
class RecordingCompileView : public MemoryCompileView {
  public:
    void SetLabel(CompileLabel label, std::string_view caption, Colour colour) override {
        MemoryCompileView::SetLabel(label, caption, colour);
        if (label == CompileLabel::Progress)
            progress_captions.emplace_back(caption);
    }
    void StartLog(std::string_view text) override {
        MemoryCompileView::StartLog(text);
        ++start_log_calls;
    }
    void ProcessPendingEvents() override {
        MemoryCompileView::ProcessPendingEvents();
        if (cancel_at != 0 && events_processed == cancel_at)
            cancel_requested = true;
    }
    void CloseWindow() override {
        MemoryCompileView::CloseWindow();
        ++close_count;
    }

    // The log as lines (CR LF separated).
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (true) {
            std::size_t at = log.find("\r\n", start);
            if (at == std::string::npos) {
                lines.push_back(log.substr(start));
                return lines;
            }
            lines.push_back(log.substr(start, at - start));
            start = at + 2;
        }
    }

    long long cancel_at = 0;
    int close_count = 0;
    int start_log_calls = 0;
    std::vector<std::string> progress_captions;
};

}  // namespace kv::testing
