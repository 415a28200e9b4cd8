/*
 * Decides which data lines of a sheet are compiled and builds each call line's parameter text from
 * a row's cells. LineIsSelected matches the letters of the CLC cell against the group table. When
 * a CLN column exists, it also checks the line number against the group's ranges through
 * IsInIndexesRange. BuildCallLine resets the call line's slots in the data point and reads every
 * fixed value first. It then formats them with AppendParameter and appends them through
 * AddMacroParam, joins the collected text parts, adds variable occurrences and, in indexed mode,
 * fills each occurrence's parameter text. The run carries the shared buffers and parts, and
 * builder_fatal stops the build after the fixed values.
 */
#include "compiler/call_line.h"

#include <algorithm>
#include <vector>

#include "compiler/parameters.h"
#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/text.h"

namespace kv {

namespace {

// Returns every piece between commas, empty ones included. Empty text gives one empty item, and
// "a,,b" gives three.
std::vector<std::string_view> SplitComma(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(',', start);
        if (at == std::string_view::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Without a dot the item is one number compared exactly.
bool ItemMatches(std::string_view item, double v) {
    std::size_t first_dot = item.find('.');
    if (first_dot == std::string_view::npos)
        return NumericValue(item) == v;
    // "3.5" reads like "3..5": the text before the first and after the last ".".
    double lo = NumericValue(item.substr(0, first_dot));
    // Only the high bound goes through ToInt16, so a high bound beyond the 16-bit range makes the
    // item unreadable.
    double hi = ToInt16(NumericValue(item.substr(item.rfind('.') + 1)));
    // Reversed bounds are accepted: for "12..10", hi is 10 and lo is 12, so the last branch tests
    // 10 <= v <= 12.
    if (hi > lo)
        return lo <= v && v <= hi;
    if (hi == lo)
        return v == lo;
    return hi <= v && v <= lo;
}

}  // namespace

bool IsEndMark(std::string_view clc) {
    return EqualsNoCase(clc, "*End*") || EqualsNoCase(clc, "End");
}

// An unreadable value counts as 0, so "abc" matches the range "0". The first item that matches
// decides.
bool IsInIndexesRange(std::string_view value, std::string_view range) {
    if (value.empty() || range.empty())
        return true;
    double v = 0.0;
    try {
        v = NumericValue(value);
    } catch (const Fault&) {
        v = 0.0;
    }
    for (std::string_view item : SplitComma(range)) {
        try {
            if (ItemMatches(item, v))
                return true;
        } catch (const Fault&) {
            // An item that cannot be read matches nothing.
        }
    }
    return false;
}

bool LineIsSelected(const CompileRun& run, const WorkbookAccess& workbook, const GroupTable& groups,
                    std::int16_t line, std::string_view clc) {
    // Letters are compared in upper case, so "a" selects group A.
    const std::string c = ToUpper(clc);
    if (c == "*")
        return true;
    // The CLN cell is read only when the sheet has that column; an empty number then accepts any
    // range.
    const std::string n = run.cln_present ? workbook.ReadCell(line, run.cln_position, true) : "";
    // Each character of the CLC is tried against each group with that one-letter name. Any
    // character that passes selects the line, so "BA" is selected through A even though B is not
    // selected.
    for (char ch : c) {
        for (const Group& g : groups) {
            if (g.letter.size() != 1 || g.letter[0] != ch)
                continue;
            // An unselected group ends the search for this character; later groups with the same
            // letter are not consulted.
            if (g.selected == 0)
                break;
            if (!run.cln_present)
                return true;
            if (IsInIndexesRange(n, g.indexes_range))
                return true;
        }
    }
    return false;
}

// The counter starts at 2 with the first parameter. Counted parameters raise it, and when it
// reaches a multiple of 11 the text breaks with ",", CR LF, TAB. Uncounted text carries its own
// leading comma and leaves the counter unchanged.
void AddMacroParam(DataPoint& dp, std::int16_t call_line, bool counted, std::string_view text) {
    std::string& s = At(dp.macro_call_param, call_line);
    std::int16_t& c = At(dp.macro_call_nb_par, call_line);
    // An uncounted first parameter sets the counter to 2 without counting itself, just like a
    // counted one.
    if (c == 0) {
        // The first parameter of the line: appended, so that a symbol already put
        // there stays; a counted one gets its separator like every other.
        c = 2;
        if (counted)
            s += ',';
        s.append(text);
        return;
    }
    if (counted)
        c = Add16(c, 1);
    // Example: after ",P1" and Q1..Q8 the counter is 10. Q9 makes it 11 and starts a continuation
    // line. A following uncounted ",R" also breaks, because the counter still stands at 11.
    if (c % 11 != 0) {
        if (counted)
            s += ',';
        s.append(text);
        return;
    }
    if (!counted && text.empty())
        return;  // nothing to break the line for
    s += ",\r\n\t";
    // At a break, uncounted text loses its first character, its own separator, because the break
    // already supplies the comma.
    s.append(counted ? text : text.substr(1));
}

void BuildCallLine(CompileRun& run, const WorkbookAccess& workbook, std::int16_t line,
                   std::int16_t call_line) {
    DataPoint& dp = run.dp();
    // Stored on the run before any builder below is called.
    run.call_line = call_line;
    std::string& param_text = At(dp.macro_call_param, call_line);
    param_text.clear();
    // Lines of a sheet are alike: room for what the line before took saves
    // growing the text step by step.
    if (call_line > 0)
        param_text.reserve(dp.macro_call_param[static_cast<std::size_t>(call_line) - 1].size());
    // A fresh line also when a run follows another on the same definition.
    At(dp.macro_call_nb_par, call_line) = 0;
    // call_text is grown to as many slots as macro_call_param, so both are indexed by the same
    // call line.
    if (dp.call_text.size() < dp.macro_call_param.size())
        dp.call_text.resize(dp.macro_call_param.size());
    CallText& texts = At(dp.call_text, call_line);
    texts.symbols.ClearTexts();
    texts.bodies.ClearTexts();

    const int fixed_count = dp.fixed_count;
    std::vector<std::string_view>& values = run.fixed_values;
    // A negative fixed count is treated as none.
    values.resize(static_cast<std::size_t>(std::max(fixed_count, 0)));
    for (int k = 0; k < fixed_count; ++k) {
        run.entry_index = static_cast<std::int16_t>(k);
        FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
        std::string_view& value = values[static_cast<std::size_t>(k)];
        if (!e.used) {
            value = e.value;
            continue;
        }
        // An optional entry without a column (position 0) gives empty text.
        if (e.optional && e.position == 0) {
            e.value.clear();
            value = e.value;
        } else if (e.letter_case == 1 || e.letter_case == 2) {
            workbook.ReadCellInto(line, e.position, false, e.value);
            if (e.letter_case == 1) {
                ToLowerInPlace(e.value);
            } else {
                ToUpperInPlace(e.value);
            }
            value = e.value;
        } else {
            // Most texts are used as the cell holds them: no copy.
            value = workbook.CellView(line, e.position, e.value);
        }
    }

    run.text_constant_counter = 0;
    run.parts.Clear();

    std::string& p = run.param_buffer;
    // A second pass, so every fixed value of the line is in run.fixed_values before
    // AppendParameter, which receives the run, formats any of them.
    for (int k = 0; k < fixed_count; ++k) {
        run.entry_index = static_cast<std::int16_t>(k);
        FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
        p.clear();
        AppendParameter(run, values[static_cast<std::size_t>(k)], e, p);
        // Uncounted: AppendParameter puts the separator into p itself.
        AddMacroParam(dp, call_line, false, p);
        // A fatal value stops the build here, so no text bodies and no variable occurrences are
        // added.
        if (run.builder_fatal)
            return;
    }

    // Parts 1..count of each text are formatted to their width and joined with a backslash, e.g.
    // "Const ", "007" and "Room" give "Const \007\Room".
    for (int n = 0; n < TextParts::kTexts; ++n) {
        if (run.parts.count[n] <= 0)
            continue;
        std::string& body = texts.bodies[static_cast<std::size_t>(n)];
        for (int j = 1; j <= run.parts.count[n]; ++j) {
            std::string f =
                FormatText(run.parts.text[n][j], run.parts.length[n][j], run.parts.text_length[n],
                           dp.text_length_first[n], dp.text_length_second[n],
                           run.parts.right_justify[n][j], run.parts.fill_with_zeros[n][j]);
            if (j > 1)
                body += '\\';
            body += f;
            run.current_value = std::move(f);
        }
    }

    const int variable_count = dp.variable_count;
    for (int k = 0; k < variable_count; ++k) {
        const VariableDataRow& v = dp.variable[static_cast<std::size_t>(k)];
        const bool quoted = v.suffix == "Txt_x";
        // Each of the first `cleared` occurrences adds two counted parameters: its occurrence
        // number, then its cell value.
        const int n = v.cleared;
        for (int m = 1; m <= n; ++m) {
            // An occurrence without a position slot raises a subscript fault.
            if (m >= static_cast<int>(v.occurrence_positions.size()))
                fault::Raise(fault::kSubscript);
            AddMacroParam(dp, call_line, true, IntText(v.occurrence_numbers[m]));
            workbook.ReadCellInto(line, v.occurrence_positions[m], false, run.current_value);
            if (quoted) {
                p.assign(1, '"');
                p += run.current_value;
                p += '"';
                AddMacroParam(dp, call_line, true, p);
            } else {
                AddMacroParam(dp, call_line, true, run.current_value);
            }
        }
        // Each missing occurrence up to p2 is one counted append whose text starts with its own
        // comma. It stands for an empty number and an empty value while counting once.
        for (int m = n + 1; m <= v.p2; ++m) {
            AddMacroParam(dp, call_line, true, quoted ? ",\"\"" : ",");
        }
    }

    if (!run.indexed_mode)
        return;
    MacroIndParam& mc = At(run.app.mc, run.dp_index);
    const int indexed_count = dp.indexed_count;
    std::vector<std::vector<std::string_view>> positions;
    positions.reserve(static_cast<std::size_t>(indexed_count));
    for (int k = 0; k < indexed_count; ++k)
        positions.push_back(SplitComma(dp.indexed[static_cast<std::size_t>(k)].position_list));
    // The first indexed entry's list gives the occurrences; each index value is the element
    // rounded to 16 bits, so "2.5" gives 2.
    const std::vector<std::string_view> elements = SplitComma(dp.indexed[0].index_list);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        IndexedOccurrence& occurrence = At(mc.occurrences, static_cast<long long>(i) + 1);
        occurrence.index_value = ToInt16(NumericValue(elements[i]));
        std::string& param = At(occurrence.params, call_line);
        param.assign(elements[i]);
        for (int k = 0; k < indexed_count; ++k) {
            const auto& list = positions[static_cast<std::size_t>(k)];
            // Every entry's position list must be at least as long as the element list; a shorter
            // one raises a subscript fault.
            if (i >= list.size())
                fault::Raise(fault::kSubscript);
            std::int16_t position = ToInt16(NumericValue(list[i]));
            std::string& value = run.cell_buffer;
            workbook.ReadCellInto(line, position, false, value);
            run.current_value = value;
            // AppendParameter adds the value after the element text, e.g. "1", then "0Ah", then
            // "a".
            AppendParameter(run, value, dp.indexed[static_cast<std::size_t>(k)], param);
        }
    }
}

}  // namespace kv
