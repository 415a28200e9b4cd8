#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "application/application_definition.h"
#include "environment/fault.h"

namespace kv {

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

  private:
    std::vector<std::pair<std::uint8_t, std::string>> used_;
};

// The text definitions of one call line: the symbol of each and its body,
// parts joined with "\".
struct CallText {
    CallTextSlots symbols;
    CallTextSlots bodies;
};

// One call line (MacroCallParam, MacroCallNbPar and CallText of the line).
struct CallLine {
    std::string params;            // the macro call's parameters, each with its ","
    std::int16_t param_count = 0;  // counts towards the continuation every 11th
    CallText texts;
    // Indexed sheets: the indexed part of the parameters, one per occurrence.
    std::vector<std::string> indexed;
};

// One occurrence of an indexed sheet's header names.
struct IndexedOccurrence {
    std::int16_t index_value = 0;  // set as call lines are built
    std::string index_text;        // the number behind the name, as the call lines show it
};

// Where the header line put the application's columns, as positions 1..255.
struct SheetColumns {
    std::int16_t clc = 0;
    std::int16_t cln = 0;  // 0: no CLN column
    // Fixed data rows by entry; 0 = not found.
    std::array<std::int16_t, kMaxRows> fixed{};
    // Variable data rows by entry: each header cell the name starts, in header
    // order, with the number behind the name.
    struct Variable {
        std::int16_t position = 0;
        std::int16_t number = 0;
    };
    static constexpr std::size_t kMaxVariableOccurrences = 64;
    std::array<std::vector<Variable>, kMaxRows> variable;
    // Indexed data rows by entry: the numbers behind the name and their
    // positions, in header order.
    struct Indexed {
        std::vector<double> numbers;
        std::vector<std::int16_t> positions;
    };
    std::array<Indexed, kMaxRows> indexed;
};

// What the compile makes of one data sheet: all the output writer needs
// besides the application definition.
struct SheetResult {
    std::int16_t dp_index = 0;    // the data point definition, 1..20
    std::int16_t data_lines = 0;  // data lines before the end mark
    SheetColumns columns;
    std::vector<CallLine> lines;  // call lines 1..n
    // Indexed mode: occurrences 1..k; empty otherwise.
    std::vector<IndexedOccurrence> occurrences;

    // Call line 1..n; a fault outside.
    CallLine& Line(long long call_line) { return lines[Index(call_line)]; }
    const CallLine& Line(long long call_line) const { return lines[Index(call_line)]; }

  private:
    std::size_t Index(long long call_line) const {
        if (call_line < 1 || static_cast<std::size_t>(call_line) > lines.size())
            fault::Raise(fault::kSubscript);
        return static_cast<std::size_t>(call_line) - 1;
    }
};

}  // namespace kv
