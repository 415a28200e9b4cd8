#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "environment/fault.h"

namespace kv {

// One item of FixDataRow or IndexedDataRow, as SearchFormat makes it.
struct FormatEntry {
    std::string name;
    bool used = false;
    std::string percent_argument;
    std::int16_t letter_case = 0;  // 0 none, 1 lower ("\LC"), 2 upper ("\UC")
    bool right_justify = false;
    bool fill_with_zeros = false;
    std::int16_t text_length = 0;
    bool optional = false;
    std::int16_t repeat_count = 0;
    std::string separator = ",";

    // Filled by the compile.
    std::int16_t position = 0;  // where the name was found in the header line, 0 = not found
    std::string value;          // cell text of the current data line, after the case directive
    // Indexed data rows: the occurrences found in the header line, in header order.
    std::int16_t first_position = 0;
    std::int16_t occurrence_count = 0;
    std::string index_list;     // the numbers behind the name, joined with ","
    std::string position_list;  // their positions, joined with ","
};

// One item of VariableDataRow: name#key with its parameters.
struct VariableDataRow {
    std::string name;
    std::string key;
    std::int16_t cleared = 0;  // cleared by the reader, used by the compile
    std::int16_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    std::string suffix;  // text after "%"

    // Filled by the compile: occurrence n (1..cleared) of the name in the header
    // line, its position and the number behind the name.
    std::array<std::int16_t, 65> occurrence_positions{};
    std::array<std::int16_t, 65> occurrence_numbers{};
};

inline constexpr int kCallTexts = 11;  // symbol texts and bodies 0..10

// Texts of one kind on one call line, by number 0..10. A line uses one or two
// of the eleven and a large sheet has a hundred thousand lines: only the texts
// used take room. A reference stays valid until another text is made.
class CallTextSlots {
  public:
    // Text n, made empty when first asked for.
    std::string& operator[](std::size_t n) {
        for (auto& [slot, text] : used_) {
            if (slot == n)
                return text;
        }
        if (n >= static_cast<std::size_t>(kCallTexts))
            fault::Raise(fault::kSubscript);
        return used_.emplace_back(static_cast<std::uint8_t>(n), std::string()).second;
    }
    // Text n, empty when it was never made.
    const std::string& operator[](std::size_t n) const {
        for (const auto& [slot, text] : used_) {
            if (slot == n)
                return text;
        }
        static const std::string kNone;
        return kNone;
    }
    // Every text empty again, its room kept.
    void ClearTexts() {
        for (auto& used : used_)
            used.second.clear();
    }

  private:
    std::vector<std::pair<std::uint8_t, std::string>> used_;
};

// Texts of one call line (layout and filling belong to the compile): the symbol
// of each text definition and its body, parts joined with "\".
struct CallText {
    CallTextSlots symbols;
    CallTextSlots bodies;
};

// One occurrence of an indexed sheet: its index value and, per call line, the
// indexed part of the parameter text.
struct IndexedOccurrence {
    std::int16_t index_value = 0;
    std::vector<std::string> params;
};

// Per-data-point state of the indexed layout (belongs to the compile).
struct MacroIndParam {
    std::int16_t occurrence_count = 0;           // 0: the sheet is not in indexed mode
    std::vector<IndexedOccurrence> occurrences;  // 1..occurrence_count (0 unused)
    std::int16_t indexed_row_count = 0;
};

inline constexpr int kMaxDataPoints = 20;
inline constexpr int kMaxRows = 65;        // fixed, variable, indexed data rows
inline constexpr int kMaxMacroLines = 33;  // macro plus, before- and after-macro
inline constexpr int kMaxTextItems = 11;   // text symbols, constants, lengths (0..10)
inline constexpr int kMaxInitLines = 101;  // Init0..Init100
inline constexpr int kMaxStartEndMacros = 32;
inline constexpr int kMaxUserInfoLines = 101;

// One data point definition DP(n).
struct DataPoint {
    std::int16_t orientation = 0;
    std::int16_t compile_flag = 0;
    std::string data_table_name;
    std::int16_t max_lines_rows = 0;  // the compile replaces it by the data lines found
    std::int16_t max_lines_calls = 0;

    std::int16_t fixed_count = 0;
    std::array<FormatEntry, kMaxRows> fixed;
    std::int16_t variable_count = 0;
    std::array<VariableDataRow, kMaxRows> variable;
    std::int16_t indexed_count = 0;
    std::array<FormatEntry, kMaxRows> indexed;
    std::int16_t index_first = 0, index_second = 0;

    std::string macro_name;
    std::int16_t macro_version = 0;
    std::int16_t macro_plus_count = 0;
    std::array<std::string, kMaxMacroLines> macro_plus;
    std::array<bool, kMaxMacroLines> macro_plus_i{};
    std::string include_file;
    std::int16_t compiled_line_count = 0;
    std::int16_t before_macro_count = 0;
    std::array<std::string, kMaxMacroLines> before_macro;
    std::int16_t after_macro_count = 0;
    std::array<std::string, kMaxMacroLines> after_macro;

    // Per call line, indexes 0..max_lines_calls; sized by the reader, filled by the compile.
    std::vector<std::string> macro_call_param;
    std::vector<std::int16_t> macro_call_nb_par;
    std::vector<CallText> call_text;

    std::array<std::string, kMaxTextItems> text_symbols;
    std::array<bool, kMaxTextItems> text_symbol_ram{};
    std::array<std::int16_t, kMaxTextItems> text_length_first{};
    std::array<std::int16_t, kMaxTextItems> text_length_second{};
    std::array<std::string, kMaxTextItems> text_constants;
    std::array<std::string, kMaxInitLines> init_lines;
    std::int16_t init_count = 0;
    std::string macro_idx_start;
    std::string macro_idx_end;
};

// Everything ReadApplicationFile fills. DP has indexes 0..20; 1..dp_nbr are used.
struct ApplicationDefinition {
    std::string file_path;  // full path of the application file read (native)
    std::string app_name;
    std::string app_version;
    std::string min_program_version;
    std::string output_file_name;
    std::string output_file_path;
    std::int16_t start_macro_count = 0;
    std::array<std::string, kMaxStartEndMacros + 1> start_macros;  // 1..32
    std::int16_t end_macro_count = 0;
    std::array<std::string, kMaxStartEndMacros + 1> end_macros;  // 1..32
    std::int16_t lowest_workbook_version = 0;
    std::int16_t highest_workbook_version = 0;
    std::int16_t new_workbook_version = 0;
    std::string template_path;
    std::string default_data_file_name;
    bool default_name_flag = false;
    std::int16_t dp_nbr = 0;
    std::string global_include_file;
    std::int16_t user_info_count = 0;
    std::array<std::string, kMaxUserInfoLines> user_info;
    std::string reader_error;

    std::array<DataPoint, kMaxDataPoints + 1> dp;
    // MC: indexes 0..dp_nbr, created anew by the DataSheet key.
    std::vector<MacroIndParam> mc;

    // The reader's position carried between reads (see the reader).
    std::string current_section;
    std::int16_t current_dp = 0;
};

}  // namespace kv
