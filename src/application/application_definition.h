#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv {

// Layout of a data sheet: the Orientation key. 0 and 3 read a data line along a
// row, 1 and 2 along a column; 3 is the indexed layout. Other numbers from the
// file are kept and read along columns.
enum class Orientation : std::int16_t { Rows = 0, Columns = 1, ColumnsToo = 2, IndexedRows = 3 };

// Whether a data line is a workbook row (a position then a column).
constexpr bool RowsAreLines(Orientation o) {
    return o == Orientation::Rows || o == Orientation::IndexedRows;
}

// The case directive of a column item.
enum class LetterCase : std::uint8_t { AsIs, Lower /* "\LC" */, Upper /* "\UC" */ };

// The placeholder a "%" argument names; Plain for any other text.
enum class Placeholder : std::uint8_t {
    Plain,
    Hex,       // "h"
    Ascii,     // "A"
    RidiZazi,  // "RidiZazi"
    Ip,        // "IP"
    Comment,   // "Comm", "Comment"
    TxtC,      // the families below take one digit behind their name
    TxtPi,
    TxtT,
    TxtX,
    TxtS,
    TxtL,
    Int,
};

// A "%" argument as SearchFormat reads it once: the placeholder and its digit
// (0 when none follows).
struct PercentArgument {
    Placeholder family = Placeholder::Plain;
    std::uint8_t digit = 0;
    bool operator==(const PercentArgument&) const = default;
};

// One item of FixDataRow or IndexedDataRow, as SearchFormat makes it.
struct FormatEntry {
    std::string name;
    bool used = false;
    PercentArgument percent;
    LetterCase letter_case = LetterCase::AsIs;
    bool right_justify = false;
    bool fill_with_zeros = false;
    std::int16_t text_length = 0;
    bool optional = false;
    std::int16_t repeat_count = 0;
    std::string separator = ",";
};

// One item of VariableDataRow: name#key with its parameters.
struct VariableDataRow {
    std::string name;
    std::string key;
    std::int16_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    std::string suffix;  // text after "%"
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
    Orientation orientation = Orientation::Rows;
    std::string data_table_name;
    std::int16_t max_lines_rows = 0;  // data lines looked at for the end mark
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
    std::int16_t before_macro_count = 0;
    std::array<std::string, kMaxMacroLines> before_macro;
    std::int16_t after_macro_count = 0;
    std::array<std::string, kMaxMacroLines> after_macro;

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
    // A real OutputFilePath (not PGCrtProj or PG4CrtProj) as a native path, the
    // project directory it replaces; empty when there is none.
    std::string output_directory;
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

    // The reader's position carried between reads (see the reader).
    std::string current_section;
    std::int16_t current_dp = 0;
};

}  // namespace kv
