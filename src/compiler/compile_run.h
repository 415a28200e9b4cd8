#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/application_definition.h"
#include "compiler/compile_view.h"
#include "compiler/sheet_result.h"

namespace kv {

// The parts of texts 0..9 that one call line collects (parts 1..20 of each).
struct TextParts {
    static constexpr int kTexts = 10;
    static constexpr int kParts = 20;

    std::array<std::int16_t, kTexts> count{};
    std::array<std::array<std::string, kParts + 1>, kTexts> text;
    // Width directive of each part: the entry's text length, -1 for a text constant.
    std::array<std::array<std::int16_t, kParts + 1>, kTexts> length{};
    // The justify and fill flags of the column each part came from.
    std::array<std::array<bool, kParts + 1>, kTexts> right_justify{};
    std::array<std::array<bool, kParts + 1>, kTexts> fill_with_zeros{};
    // Width set for text n by a "Txt_l" value.
    std::array<std::int16_t, kTexts> text_length{};

    // Empty again for the next call line.
    void Clear();
    // Adds a part to text n; false (nothing stored) when it already has 20.
    bool Add(int n, std::string_view part, std::int16_t part_length, bool rj, bool fz);
};

// The state of one compile run shared by the driver and the builders of call
// lines and parameters: the current data point, its result and call line, the
// text parts of the line being built, the warnings and the builder's request to
// abort. The definition is only read.
struct CompileRun {
    CompileRun(const ApplicationDefinition& app_definition, CompileView& compile_view)
        : app(app_definition), view(compile_view) {}

    const ApplicationDefinition& app;
    CompileView& view;
    SheetResult* result = nullptr;  // of the current data point

    std::int16_t dp_index = 1;     // current data point, 1..20
    std::int16_t call_line = 0;    // 1-based number of the call line being built
    std::int16_t entry_index = 0;  // 0-based index of the format entry being built
    std::int16_t warning_count = 0;
    bool builder_fatal = false;
    TextParts parts;
    int text_constant_counter = 0;
    std::string current_value;
    // Buffers kept from call line to call line, so that building one allocates
    // nothing once they have grown.
    std::string param_buffer;
    std::string cell_buffer;
    // The values of the current line's fixed entries: views of the workbook's
    // texts, or of their own buffers (a case directive, an optional column).
    std::vector<std::string_view> fixed_values;
    std::vector<std::string> fixed_buffers;
    // The current sheet's text symbols: a "Txt_s" value replaces one for the
    // lines after it.
    std::array<std::string, kMaxTextItems> text_symbols;

    bool indexed_mode = false;

    const DataPoint& dp() const { return app.dp.at(static_cast<std::size_t>(dp_index)); }
    SheetResult& sheet() {
        if (result == nullptr)
            fault::Raise(fault::kSubscript);
        return *result;
    }
    const SheetColumns& columns() const {
        if (result == nullptr)
            fault::Raise(fault::kSubscript);
        return result->columns;
    }

    // A warning: a log line, repaint, one more warning.
    void Warn(std::string_view message);
};

}  // namespace kv
